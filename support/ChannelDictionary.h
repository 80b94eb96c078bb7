// CChannelDictionary: the support library's collection of a DTM's FDT channels, by name and by
// position. Free-threaded: the DTM fills it on its own threads while the frame reads it on its.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/com/AtlCom.h"
#include "support/DtmPelliumClasses.h"

// IDispatch of each face, for callers that bind late (a frame written in a scripting language):
// the members of the face by name and dispatch id. Each face answers its own members.
template <class Itf>
class DictionaryDispatch : public Itf {
 public:
  STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo** ppTInfo) override {
    if (ppTInfo) *ppTInfo = nullptr;
    return E_NOTIMPL;  // there are no type libraries here
  }
  STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
  STDMETHOD(Invoke)(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                    VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

 protected:
  ~DictionaryDispatch() = default;
  // The member's call with the arguments in their order; its failure is reported as an exception.
  virtual HRESULT InvokeMember(Itf* face, DISPID member, WORD flags, const std::vector<VARIANT*>& args,
                               VARIANT* result, UINT* argError) = 0;
};

class CChannelDictionary : public CComObjectRootEx<CComMultiThreadModel>,
                           public CComCoClass<CChannelDictionary, &CLSID_CChannelDictionary>,
                           public DictionaryDispatch<IFdtChannelCollection>,
                           public DictionaryDispatch<IChannelDictionary> {
 public:
  static HRESULT WINAPI UpdateRegistry(BOOL bRegister);
  DECLARE_NOT_AGGREGATABLE(CChannelDictionary)

  BEGIN_COM_MAP(CChannelDictionary)
  COM_INTERFACE_ENTRY(IFdtChannelCollection)
  COM_INTERFACE_ENTRY(IChannelDictionary)
  COM_INTERFACE_ENTRY2(IDispatch, IFdtChannelCollection)
  END_COM_MAP()

  void FinalRelease();

  // IFdtChannelCollection. Item: a BSTR index is a name, any index that converts to VT_I4 a
  // position counted from 1; an unknown name or a position out of range answers E_INVALIDARG,
  // an index of another type DISP_E_TYPEMISMATCH, each with a null channel.
  STDMETHOD(get_Item)(VARIANT* pvarIndex, IFdtChannel** ppRes) override;
  STDMETHOD(get_Count)(LONG* plCount) override;
  // An IEnumVARIANT over the channels present now (VT_DISPATCH items, their IFdtChannel faces).
  STDMETHOD(get__NewEnum)(IUnknown** ppEnumVariant) override;

  // IChannelDictionary
  STDMETHOD(Add)(BSTR name, IUnknown* channel) override;
  STDMETHOD(RemoveAll)() override;

 private:
  HRESULT InvokeMember(IFdtChannelCollection* face, DISPID member, WORD flags, const std::vector<VARIANT*>& args,
                       VARIANT* result, UINT* argError) override;
  HRESULT InvokeMember(IChannelDictionary* face, DISPID member, WORD flags, const std::vector<VARIANT*>& args,
                       VARIANT* result, UINT* argError) override;

  std::vector<std::pair<std::wstring, IFdtChannelPtr>> m_channels;  // in the order of entry
};
