// CCommunicationEventsProxy: the COM sink that the communication provider hands the parent channel
// with its connect request. It lives in the provider's events thread, a single-threaded apartment,
// so whatever thread the channel answers from, its calls run there, one at a time; it forwards
// each to the provider and answers S_OK, also once it no longer points to a provider.
//
// The provider and the proxy meet through a CCommunicationEventsLink that both share. The proxy
// can outlive its provider (the channel holds the sink as long as it likes), so the link, not the
// provider, holds what the two have in common: the provider's faces, cleared when the provider
// goes, and the flag that tells the events thread that the sink is gone.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "communication/CommunicationEvents.h"
#include "platform/com/AtlCom.h"
#include "platform/fdt/Fdt.h"
#include "platform/win32/Synchronization.h"

class CCommunicationEventsLink {
 public:
  CCommunicationEventsLink(_IFdtCommunicationEvents* provider, _IFdtCommunicationEvents2* provider2);
  ~CCommunicationEventsLink();
  CCommunicationEventsLink(const CCommunicationEventsLink&) = delete;
  CCommunicationEventsLink& operator=(const CCommunicationEventsLink&) = delete;

  // One call into the provider: while it lives, the provider's faces it took stay valid (the
  // provider's destruction waits for it). Both faces are null when the link was cleared.
  class Call {
   public:
    explicit Call(CCommunicationEventsLink& link);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    _IFdtCommunicationEvents* Provider() const { return m_Provider; }
    _IFdtCommunicationEvents2* Provider2() const { return m_Provider2; }

   private:
    CCommunicationEventsLink& m_Link;
    _IFdtCommunicationEvents* m_Provider = nullptr;
    _IFdtCommunicationEvents2* m_Provider2 = nullptr;
  };

  // Clears the provider's faces, so that no further call reaches the provider. With waitForCalls
  // it also waits for the calls that are running to end, dispatching the calling thread's messages
  // meanwhile (a running call may be waiting for this thread). A thread that is itself inside a
  // call must not wait.
  void Clear(bool waitForCalls);

  // The sink is destroyed: the events thread need not wait for it any longer.
  void MarkSinkDestroyed() { m_SinkDestroyed.store(true); }
  bool IsSinkDestroyed() const { return m_SinkDestroyed.load(); }

 private:
  CRITICAL_SECTION m_Lock;
  _IFdtCommunicationEvents* m_Provider;
  _IFdtCommunicationEvents2* m_Provider2;
  LONG m_Calls = 0;      // calls running now
  HANDLE m_NoCalls;      // manual-reset event, signalled while no call runs
  std::atomic<bool> m_SinkDestroyed{false};
};

// IDispatch of one face of the sink, for a channel that binds late: the face's members by name
// and dispatch id as the FDT interface description gives them; every argument is taken as text.
// There is no type information here.
template <class Itf>
class CCommunicationEventsDispatch : public Itf {
 public:
  STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override;
  STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
  STDMETHOD(Invoke)(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                    VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

 protected:
  ~CCommunicationEventsDispatch() = default;
  // The member's call with its arguments, first argument first.
  virtual HRESULT InvokeMember(Itf* face, DISPID member, const std::vector<_bstr_t>& args) = 0;
};

class CCommunicationEventsProxy : public CComObjectRootEx<CComSingleThreadModel>,
                                  public CCommunicationEventsDispatch<IFdtCommunicationEvents>,
                                  public CCommunicationEventsDispatch<IFdtCommunicationEvents2> {
 public:
  BEGIN_COM_MAP(CCommunicationEventsProxy)
  COM_INTERFACE_ENTRY2(IDispatch, IFdtCommunicationEvents)
  COM_INTERFACE_ENTRY(IFdtCommunicationEvents)
  COM_INTERFACE_ENTRY(IFdtCommunicationEvents2)
  END_COM_MAP()

  // Set once, before the sink is handed out.
  void SetLink(std::shared_ptr<CCommunicationEventsLink> link) { m_Link = std::move(link); }
  // Tells the link that the sink is gone.
  void FinalRelease();

  // IFdtCommunicationEvents
  STDMETHOD(OnAbort)(FdtUUIDString communicationReference) override;
  STDMETHOD(OnConnectResponse)(FdtUUIDString invokeId, FdtXmlDocument response) override;
  STDMETHOD(OnDisconnectResponse)(FdtUUIDString invokeId, FdtXmlDocument response) override;
  STDMETHOD(OnTransactionResponse)(FdtUUIDString invokeId, FdtXmlDocument response) override;
  // IFdtCommunicationEvents2
  STDMETHOD(OnConnectResponse2)(FdtUUIDString invokeId, FdtXmlDocument parentInformation,
                                FdtXmlDocument response) override;

 private:
  HRESULT InvokeMember(IFdtCommunicationEvents* face, DISPID member, const std::vector<_bstr_t>& args) override;
  HRESULT InvokeMember(IFdtCommunicationEvents2* face, DISPID member, const std::vector<_bstr_t>& args) override;

  std::shared_ptr<CCommunicationEventsLink> m_Link;
};
