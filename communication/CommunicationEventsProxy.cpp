/*
 * Carries the parent channel's answers from the COM sink into the provider, whose lifetime is
 * independent of the sink's. Every sink entry point opens a Call on the shared link, which copies
 * the provider's faces under the lock and counts itself as running; Clear empties the faces and
 * can wait until that count is back at zero. A late-bound channel comes in through Invoke, which
 * turns its arguments into text and passes them to InvokeMember, and from there they reach the
 * same entry points as a direct call. SetLink has to come before the first callback, since without
 * a link the entry points drop what they receive.
 */
#include "communication/CommunicationEventsProxy.h"

#include "dtmbase/AutoLock.h"
#include "dtmbase/WorkerQueue.h"
#include "platform/com/Variant.h"
#include "platform/fdt/InterfaceDescription.h"

// ------------------------------------------------------------------------------------------------
// CCommunicationEventsLink

CCommunicationEventsLink::CCommunicationEventsLink(_IFdtCommunicationEvents* provider,
                                                   _IFdtCommunicationEvents2* provider2)
    : m_Provider(provider), m_Provider2(provider2), m_NoCalls(CreateEventW(nullptr, TRUE, TRUE, nullptr)) {
  InitializeCriticalSection(&m_Lock);
}

CCommunicationEventsLink::~CCommunicationEventsLink() {
  DeleteCriticalSection(&m_Lock);
  CloseHandle(m_NoCalls);
}

CCommunicationEventsLink::Call::Call(CCommunicationEventsLink& link) : m_Link(link) {
  CAutoLock lock(&m_Link.m_Lock);
  m_Provider = m_Link.m_Provider;
  m_Provider2 = m_Link.m_Provider2;
  // A call that finds the link cleared is not counted, so it cannot hold up a Clear that is
  // already waiting.
  if (!m_Provider && !m_Provider2) return;
  if (m_Link.m_Calls++ == 0) ResetEvent(m_Link.m_NoCalls);
}

CCommunicationEventsLink::Call::~Call() {
  // Tests the copies taken in the constructor, not the link's faces: Clear may have emptied those
  // meanwhile, and the count must still go down for a call that raised it.
  if (!m_Provider && !m_Provider2) return;
  CAutoLock lock(&m_Link.m_Lock);
  if (--m_Link.m_Calls == 0) SetEvent(m_Link.m_NoCalls);
}

void CCommunicationEventsLink::Clear(bool waitForCalls) {
  {
    // Emptying the faces and reading the count under one lock leaves no gap: a Call has either
    // been counted by now or will find both faces null. The wait comes after the lock is released,
    // because a Call's destructor needs it to signal the event.
    CAutoLock lock(&m_Lock);
    m_Provider = nullptr;
    m_Provider2 = nullptr;
    if (m_Calls == 0 || !waitForCalls) return;
  }
  // No call enters any more; the ones running end by themselves, perhaps only once this thread
  // has served what they sent it.
  Threading::WaitWithMessagePump(1, &m_NoCalls, FALSE, INFINITE);
}

// ------------------------------------------------------------------------------------------------
// CCommunicationEventsDispatch

namespace {

// The number of parameters the description names (a comma-separated list).
UINT ParameterCount(const platform::fdt::MemberDescription& member) {
  if (!member.parameters || !*member.parameters) return 0;
  // One more than the commas: "a,b" has one comma and gives 2.
  UINT count = 1;
  for (const wchar_t* p = member.parameters; *p; ++p) count += *p == L',';
  return count;
}

}  // namespace

template <class Itf>
STDMETHODIMP CCommunicationEventsDispatch<Itf>::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}

template <class Itf>
STDMETHODIMP CCommunicationEventsDispatch<Itf>::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo) *ppTInfo = nullptr;
  return E_NOTIMPL;  // the interface description stands in for the type library
}

template <class Itf>
STDMETHODIMP CCommunicationEventsDispatch<Itf>::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID,
                                                              DISPID* rgDispId) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  const platform::fdt::InterfaceDescription* description = platform::fdt::FindInterfaceDescription(__uuidof(Itf));
  if (!description) return E_NOTIMPL;
  return platform::fdt::GetIDsOfNames(*description, rgszNames, cNames, rgDispId);
}

// Late-bound entry of one face. The argument count must match the description exactly, because
// InvokeMember indexes the text vector without checking its size.
template <class Itf>
STDMETHODIMP CCommunicationEventsDispatch<Itf>::Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags,
                                                       DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO*,
                                                       UINT* puArgErr) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  const platform::fdt::InterfaceDescription* description = platform::fdt::FindInterfaceDescription(__uuidof(Itf));
  const platform::fdt::MemberDescription* member = description ? description->FindMember(dispIdMember) : nullptr;
  // The flag is tested as a bit, so a caller that combines method with property-get is accepted
  // too.
  if (!member || !(wFlags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  if (!pDispParams) pDispParams = &none;
  if (pDispParams->cNamedArgs) return DISP_E_NONAMEDARGS;
  if (pDispParams->cArgs != ParameterCount(*member)) return DISP_E_BADPARAMCOUNT;
  std::vector<_bstr_t> args;
  // rgvarg holds the arguments last first.
  for (UINT i = pDispParams->cArgs; i > 0; --i) {
    VARIANT text;
    VariantInit(&text);
    // Converts into a separate variant and leaves the caller's argument as it was. With two
    // arguments the loop reads rgvarg[1] first and rgvarg[0] second, so the vector ends up in
    // declaration order; the index reported on a mismatch is the one in rgvarg.
    if (FAILED(VariantChangeType(&text, &pDispParams->rgvarg[i - 1], 0, VT_BSTR))) {
      if (puArgErr) *puArgErr = i - 1;
      return DISP_E_TYPEMISMATCH;
    }
    // Attaches the converted string instead of copying it, so the vector frees it and the variant
    // needs no clearing.
    args.emplace_back(text.bstrVal, false);
  }
  if (pVarResult) VariantInit(pVarResult);
  return InvokeMember(static_cast<Itf*>(this), dispIdMember, args);
}

// The template's members are defined in this source file, so both faces the sink uses must be
// instantiated here for the linker to find them.
template class CCommunicationEventsDispatch<IFdtCommunicationEvents>;
template class CCommunicationEventsDispatch<IFdtCommunicationEvents2>;

// ------------------------------------------------------------------------------------------------
// CCommunicationEventsProxy
//
// The provider's entry points catch every failure themselves; the frame always hears S_OK.

void CCommunicationEventsProxy::FinalRelease() {
  // The link is null when the object goes before SetLink was called.
  if (m_Link) m_Link->MarkSinkDestroyed();
}

STDMETHODIMP CCommunicationEventsProxy::OnAbort(FdtUUIDString communicationReference) {
  if (!m_Link) return S_OK;
  // Stays alive until the method returns, so the provider cannot finish its destruction during the
  // forwarded call. The texts are copied because the caller keeps ownership of its strings.
  CCommunicationEventsLink::Call call(*m_Link);
  if (call.Provider()) call.Provider()->AbortReceived(_bstr_t(communicationReference, true));
  return S_OK;
}

STDMETHODIMP CCommunicationEventsProxy::OnConnectResponse(FdtUUIDString invokeId, FdtXmlDocument response) {
  if (!m_Link) return S_OK;
  CCommunicationEventsLink::Call call(*m_Link);
  if (call.Provider()) call.Provider()->ConnectResponseReceived(_bstr_t(invokeId, true), _bstr_t(response, true));
  return S_OK;
}

STDMETHODIMP CCommunicationEventsProxy::OnDisconnectResponse(FdtUUIDString invokeId, FdtXmlDocument response) {
  if (!m_Link) return S_OK;
  CCommunicationEventsLink::Call call(*m_Link);
  if (call.Provider()) call.Provider()->DisconnectResponseReceived(_bstr_t(invokeId, true), _bstr_t(response, true));
  return S_OK;
}

STDMETHODIMP CCommunicationEventsProxy::OnTransactionResponse(FdtUUIDString invokeId, FdtXmlDocument response) {
  if (!m_Link) return S_OK;
  CCommunicationEventsLink::Call call(*m_Link);
  if (call.Provider()) call.Provider()->TransactionResponseReceived(_bstr_t(invokeId, true), _bstr_t(response, true));
  return S_OK;
}

STDMETHODIMP CCommunicationEventsProxy::OnConnectResponse2(FdtUUIDString invokeId, FdtXmlDocument parentInformation,
                                                           FdtXmlDocument response) {
  if (!m_Link) return S_OK;
  CCommunicationEventsLink::Call call(*m_Link);
  if (call.Provider2()) {
    call.Provider2()->ConnectResponse2Received(_bstr_t(invokeId, true), _bstr_t(parentInformation, true),
                                               _bstr_t(response, true));
  }
  return S_OK;
}

// The face pointer serves just to select the overload: dispatch id 1 is OnAbort on this face and
// OnConnectResponse2 on the other.
HRESULT CCommunicationEventsProxy::InvokeMember(IFdtCommunicationEvents*, DISPID member,
                                                const std::vector<_bstr_t>& args) {
  switch (member) {
    case 1:
      return OnAbort(args[0]);
    case 2:
      return OnConnectResponse(args[0], args[1]);
    case 3:
      return OnDisconnectResponse(args[0], args[1]);
    case 4:
      return OnTransactionResponse(args[0], args[1]);
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

HRESULT CCommunicationEventsProxy::InvokeMember(IFdtCommunicationEvents2*, DISPID member,
                                                const std::vector<_bstr_t>& args) {
  if (member != 1) return DISP_E_MEMBERNOTFOUND;
  return OnConnectResponse2(args[0], args[1], args[2]);
}
