/*
 * Answers the calls made on the child DTM by passing them to FrameCore::Take and turning what
 * comes back into an HRESULT and an out-parameter. The two faces keep no reference count of their
 * own: they send IUnknown to the CChildDtm that contains them, and its QueryInterface picks the
 * face. Accepted InitNew and SetParameters calls write to the ProjectNode under the core's mutex,
 * and GetParameters falls back on the document stored there. The container from Environment stays
 * in the object until PrepareToRelease, so the release event needs an accepted Environment first.
 */
#include "frame/ChildDtm.h"

namespace frame {

template <class Itf>
HRESULT ChildFace<Itf>::QueryInterface(REFIID riid, void** ppv) {
  // Asking the owner keeps COM identity: IUnknown requested through either face gives the same
  // pointer.
  return owner->QueryInterface(riid, ppv);
}
template <class Itf>
ULONG ChildFace<Itf>::AddRef() {
  return owner->AddRef();
}
template <class Itf>
ULONG ChildFace<Itf>::Release() {
  // The last release deletes the owner and with it this face, which is its member; nothing of the
  // face may be used afterwards.
  return owner->Release();
}

HRESULT ChildDtmFace::Answered(const wchar_t* method, std::vector<std::wstring> arguments, VARIANT_BOOL* result) {
  // The core gets the call before result is checked, so a call with a null result reaches it too.
  auto a = owner->Core().Take(FrameInterface::ChildDtm, method, owner->Node(), std::move(arguments));
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  // A failed answer leaves VARIANT_FALSE in *result; a successful one without a scripted result
  // counts as VARIANT_TRUE.
  if (FAILED(a.hr)) return a.hr;
  *result = a.result.value_or(VARIANT_TRUE);
  return a.hr;
}

STDMETHODIMP ChildDtmFace::Environment(BSTR systemTag, IFdtContainer* container, VARIANT_BOOL* result) {
  HRESULT hr = Answered(L"Environment", {ArgumentText(systemTag)}, result);
  // The smart pointer takes its own reference. A refused or failed call leaves the earlier
  // container in place.
  if (SUCCEEDED(hr) && *result == VARIANT_TRUE) owner->container = container;
  return hr;
}
STDMETHODIMP ChildDtmFace::InitNew(FdtXmlDocument deviceType, VARIANT_BOOL* result) {
  HRESULT hr = Answered(L"InitNew", {ArgumentText(deviceType)}, result);
  if (SUCCEEDED(hr) && *result == VARIANT_TRUE) {
    // The lock covers both the lookup and the write, since the node pointer is used only while the
    // mutex is held. A node that is not found changes nothing in the answer.
    std::lock_guard<std::mutex> lock(owner->Core().Mutex());
    if (ProjectNode* node = owner->Core().FindLocked(owner->Node())) node->deviceType = ArgumentText(deviceType);
  }
  return hr;
}
STDMETHODIMP ChildDtmFace::Config(FdtXmlDocument userInfo, VARIANT_BOOL* result) {
  return Answered(L"Config", {ArgumentText(userInfo)}, result);
}
STDMETHODIMP ChildDtmFace::SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result) {
  // Only whether a pointer was passed is noted, as "communication" or an empty text; the pointer
  // itself is not kept.
  return Answered(L"SetCommunication", {communication ? L"communication" : L""}, result);
}
STDMETHODIMP ChildDtmFace::PrepareToRelease(VARIANT_BOOL* result) {
  HRESULT hr = Answered(L"PrepareToRelease", {}, result);
  if (SUCCEEDED(hr) && *result == VARIANT_TRUE) {
    // Ready at once: it tells the frame before it lets go of the container.
    if (_com_ptr_t<IDtmEvents> events = owner->container) events->OnPreparedToRelease(_bstr_t(owner->Node().c_str()));
    // Gives back the reference from Environment. A second accepted call finds no container and
    // sends no event.
    owner->container = nullptr;
  }
  return hr;
}
STDMETHODIMP ChildDtmFace::PrepareToReleaseCommunication(VARIANT_BOOL* result) {
  return Answered(L"PrepareToReleaseCommunication", {}, result);
}
STDMETHODIMP ChildDtmFace::ReleaseCommunication(VARIANT_BOOL* result) {
  return Answered(L"ReleaseCommunication", {}, result);
}
STDMETHODIMP ChildDtmFace::PrepareToDelete(VARIANT_BOOL* result) { return Answered(L"PrepareToDelete", {}, result); }
STDMETHODIMP ChildDtmFace::SetLanguage(LONG languageId, VARIANT_BOOL* result) {
  return Answered(L"SetLanguage", {ArgumentText(languageId)}, result);
}
STDMETHODIMP ChildDtmFace::GetFunctions(FdtXmlDocument operationState, FdtXmlDocument* result) {
  auto a = owner->Core().Take(FrameInterface::ChildDtm, L"GetFunctions", owner->Node(), {ArgumentText(operationState)});
  if (!result) return E_POINTER;
  *result = nullptr;
  if (FAILED(a.hr)) return a.hr;
  HRESULT hr = a.text ? ReturnText(*a.text, result) : S_OK;
  // A text that cannot be handed out overrides the scripted code; otherwise that code goes through
  // unchanged, S_FALSE for example.
  return FAILED(hr) ? hr : a.hr;
}
STDMETHODIMP ChildDtmFace::InvokeFunctionRequest(FdtUUIDString invokeId, FdtXmlDocument functionCall, VARIANT_BOOL* result) {
  return Answered(L"InvokeFunctionRequest", {ArgumentText(invokeId), ArgumentText(functionCall)}, result);
}
STDMETHODIMP ChildDtmFace::PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result) {
  return Answered(L"PrivateDialogEnabled", {ArgumentText(enabled)}, result);
}

STDMETHODIMP ChildParameterFace::GetParameters(FdtXPath parameterPath, FdtXmlDocument* result) {
  auto a = owner->Core().Take(FrameInterface::ChildParameter, L"GetParameters", owner->Node(), {ArgumentText(parameterPath)});
  if (!result) return E_POINTER;
  *result = nullptr;
  if (FAILED(a.hr)) return a.hr;
  std::wstring document;
  if (a.text) {
    document = *a.text;
  } else {
    // The document is copied under the lock, and the BSTR is made after the lock has ended.
    // Without a node the document stays empty and goes out as a null BSTR.
    std::lock_guard<std::mutex> lock(owner->Core().Mutex());
    if (ProjectNode* node = owner->Core().FindLocked(owner->Node())) document = node->parameters;
  }
  HRESULT hr = ReturnText(document, result);
  return FAILED(hr) ? hr : a.hr;
}

STDMETHODIMP ChildParameterFace::SetParameters(FdtXPath parameterPath, FdtXmlDocument xmlDocument, VARIANT_BOOL* result) {
  auto a = owner->Core().Take(FrameInterface::ChildParameter, L"SetParameters", owner->Node(),
                                {ArgumentText(parameterPath), ArgumentText(xmlDocument)});
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  if (FAILED(a.hr)) return a.hr;
  *result = a.result.value_or(VARIANT_TRUE);
  if (*result == VARIANT_TRUE) {
    std::lock_guard<std::mutex> lock(owner->Core().Mutex());
    // The whole document is replaced whatever parameterPath says.
    if (ProjectNode* node = owner->Core().FindLocked(owner->Node())) node->parameters = ArgumentText(xmlDocument);
  }
  return a.hr;
}

CChildDtm::CChildDtm(std::shared_ptr<FrameCore> core, std::wstring node) : core_(std::move(core)), node_(std::move(node)) {
  dtm_.owner = this;
  parameter_.owner = this;
}

CChildDtm* CChildDtm::Create(std::shared_ptr<FrameCore> core, std::wstring node) {
  // The count starts at 1, so the caller owns the first reference and has to release it.
  return new CChildDtm(std::move(core), std::move(node));
}

HRESULT CChildDtm::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IUnknown* face = nullptr;
  // IUnknown is answered even with both interfaces disabled. IDispatch belongs to the IDtm face
  // and disappears together with it.
  if (riid == IID_IUnknown) face = this;
  else if ((riid == IID_IDtm || riid == IID_IDispatch) && core_->Enabled(FrameInterface::ChildDtm)) face = &dtm_;
  else if (riid == IID_IDtmParameter && core_->Enabled(FrameInterface::ChildParameter)) face = &parameter_;
  if (!face) return E_NOINTERFACE;
  face->AddRef();
  *ppv = face;
  return S_OK;
}

ULONG CChildDtm::AddRef() { return ++refs_; }

ULONG CChildDtm::Release() {
  // The count is kept in a local because refs_ no longer exists after the delete.
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

}  // namespace frame
