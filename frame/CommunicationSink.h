// The least a communication sink (the DTM's side of a channel) is, for the callers of the stand-in
// channel that are not a DTM: the frame's tests and the benchmark. IUnknown with its own reference
// count (the sink deletes itself on its last release), IDispatch without type information, and the
// answers of IFdtCommunicationEvents (with events2 also IFdtCommunicationEvents2), each handed to
// Answer on the thread the channel calls on. A derived sink says what an answer does.
#pragma once

#include <atomic>

#include "platform/fdt/Fdt.h"

namespace frame {

// One answer as the channel gave it. The texts are the call's arguments: valid during Answer only.
struct SinkAnswer {
  // "OnAbort", "OnConnectResponse", "OnConnectResponse2", "OnDisconnectResponse",
  // "OnTransactionResponse"
  const wchar_t* method = L"";
  BSTR invokeId = nullptr;           // null for OnAbort
  BSTR reference = nullptr;          // OnAbort's communication reference; null otherwise
  BSTR response = nullptr;           // null for OnAbort
  BSTR parentInformation = nullptr;  // OnConnectResponse2's; null otherwise
};

class CommunicationSink : public IFdtCommunicationEvents, public IFdtCommunicationEvents2 {
 public:
  explicit CommunicationSink(bool events2 = false) : events2_(events2) {}
  CommunicationSink(const CommunicationSink&) = delete;
  CommunicationSink& operator=(const CommunicationSink&) = delete;

  ULONG References() const { return refs_.load(); }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IFdtCommunicationEvents) {
      *ppv = static_cast<IFdtCommunicationEvents*>(this);
    } else if (events2_ && riid == IID_IFdtCommunicationEvents2) {
      *ppv = static_cast<IFdtCommunicationEvents2*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG count = --refs_;
    if (count == 0) delete this;
    return count;
  }

  // Late-bound calls answer E_NOTIMPL: there is no type information.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  STDMETHODIMP OnAbort(FdtUUIDString communicationReference) override {
    SinkAnswer answer;
    answer.method = L"OnAbort";
    answer.reference = communicationReference;
    return Answer(answer);
  }
  STDMETHODIMP OnConnectResponse(FdtUUIDString invokeId, FdtXmlDocument response) override {
    return Answer(Response(L"OnConnectResponse", invokeId, response));
  }
  STDMETHODIMP OnDisconnectResponse(FdtUUIDString invokeId, FdtXmlDocument response) override {
    return Answer(Response(L"OnDisconnectResponse", invokeId, response));
  }
  STDMETHODIMP OnTransactionResponse(FdtUUIDString invokeId, FdtXmlDocument response) override {
    return Answer(Response(L"OnTransactionResponse", invokeId, response));
  }
  STDMETHODIMP OnConnectResponse2(FdtUUIDString invokeId, FdtXmlDocument parentInformation,
                                  FdtXmlDocument response) override {
    SinkAnswer answer = Response(L"OnConnectResponse2", invokeId, response);
    answer.parentInformation = parentInformation;
    return Answer(answer);
  }

 protected:
  virtual ~CommunicationSink() = default;
  // What the sink does with an answer; its result is the callback's.
  virtual HRESULT Answer(const SinkAnswer& answer) = 0;

 private:
  static SinkAnswer Response(const wchar_t* method, BSTR invokeId, BSTR response) {
    SinkAnswer answer;
    answer.method = method;
    answer.invokeId = invokeId;
    answer.response = response;
    return answer;
  }

  const bool events2_;
  std::atomic<ULONG> refs_{0};
};

}  // namespace frame
