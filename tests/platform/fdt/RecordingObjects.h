// Test objects that implement the FDT interfaces and the shared interfaces. Every call is
// recorded as one line (the method's name and its arguments) with the thread it ran on;
// out-parameters are filled so that a caller can see them arrive.
#pragma once

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/fdt/Fdt.h"

namespace fdt_test {

// Plays the frame, channel, event sink, DTM and control roles of FDT without behaviour of their
// own, so a test can check which method a call reached and with which arguments. An object's
// QueryInterface picks one of its interfaces through RecordingObject::Query, and a method called
// there passes its name and arguments through FDT_NOTE to the object's Recorder. The recorder
// turns them into one line, fills out-parameters on the way and returns S_OK. Lines and received
// pointers share one mutex, so calls may arrive on several threads while a test reads copies.
struct RecordedCall {
  // Name and arguments joined by single spaces: SetLanguage with 1033 gives "SetLanguage 1033
  // out". An out-parameter appears as the word "out", not as the value written to it.
  std::wstring line;
  std::thread::id thread;
};

// An interface argument shows in a line only as "itf" or "null"; the pointer itself has to be
// looked up in Received, where null arguments leave no entry. With two interface arguments of
// which the first is null, the second is therefore entry 0.
class Recorder {
 public:
  // Returns a copy made under the lock, so a test can walk it while other threads keep recording.
  // Calls made later do not appear in it.
  std::vector<RecordedCall> Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  // Also drops the references held on received pointers, which lowers those objects' counts. The
  // out interface stays set.
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
    received_.clear();
  }
  // The interface pointers received as arguments, in order (each with a reference held).
  std::vector<CComPtr<IUnknown>> Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  // What an interface out-parameter receives (queried for the parameter's interface).
  void SetOutInterface(IUnknown* itf) { outInterface_ = itf; }

  // The arguments are formatted from left to right by the comma fold, one Format overload per
  // argument type. An argument type without a matching overload does not compile.
  template <class... A>
  HRESULT Note(const wchar_t* method, A... args) {
    std::wstring line = method;
    ((line += L" ", line += Format(method, args)), ...);
    // Taken only after formatting, because Format for an interface pointer locks the same
    // non-recursive mutex; locking earlier would deadlock. A pointer can therefore show up in
    // Received shortly before its call's line shows up in Calls.
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back({line, std::this_thread::get_id()});
    // Success whatever the arguments were, so callers see S_OK from each method that records
    // through here.
    return S_OK;
  }

 private:
  // A null BSTR and an empty one stay distinguishable: null gives "(null)", empty gives nothing
  // after the separating space.
  std::wstring Format(const wchar_t*, BSTR text) { return text ? std::wstring(text) : L"(null)"; }
  std::wstring Format(const wchar_t*, LONG value) { return std::to_wstring(value); }
  // VARIANT_BOOL is a SHORT, so flags land here too: VARIANT_TRUE is written as "-1" and
  // VARIANT_FALSE as "0".
  std::wstring Format(const wchar_t*, SHORT value) { return std::to_wstring(value); }
  // Text is written out; for other types only the type number is kept, so a VT_I4 holding 7 gives
  // "vt3" and its value is not recorded.
  std::wstring Format(const wchar_t*, VARIANT data) {
    return data.vt == VT_BSTR ? std::wstring(data.bstrVal) : L"vt" + std::to_wstring(data.vt);
  }
  // Takes pointers to derived interfaces as well, through the implicit conversion to IUnknown.
  std::wstring Format(const wchar_t*, IUnknown* itf) {
    if (!itf) return L"null";
    std::lock_guard<std::mutex> lock(mutex_);
    // The CComPtr built here adds a reference, so the object's count stays raised until Clear or
    // the recorder's end. Tests that compare counts have to allow for it.
    received_.emplace_back(itf);
    return L"itf";
  }
  // The out overloads write through the pointer without testing it, so a caller must pass a valid
  // address.
  std::wstring Format(const wchar_t*, VARIANT_BOOL* out) {
    *out = VARIANT_TRUE;
    return L"out";
  }
  // The fixed 42 lets a caller tell a delivered value from a variable left at zero.
  std::wstring Format(const wchar_t*, LONG* out) {
    *out = 42;
    return L"out";
  }
  // The method name goes into the text, so GetParentNodes yields "GetParentNodes result" and a
  // reply from the wrong method is noticed. This overload is why each Format takes the name. The
  // string is newly allocated and belongs to the caller, who frees it with SysFreeString.
  std::wstring Format(const wchar_t* method, BSTR* out) {
    *out = SysAllocString((std::wstring(method) + L" result").c_str());
    return L"out";
  }
  // Limited to types derived from IUnknown; __uuidof(I) then asks for exactly the interface the
  // parameter is declared with.
  template <class I, std::enable_if_t<std::is_base_of_v<IUnknown, I>, int> = 0>
  std::wstring Format(const wchar_t*, I** out) {
    *out = nullptr;
    // The reference added by QueryInterface passes to the caller. Its result is not forwarded:
    // with no out interface set, the caller gets S_OK and a null pointer.
    if (outInterface_) outInterface_->QueryInterface(__uuidof(I), reinterpret_cast<void**>(out));
    return L"out";
  }

  // Guards calls_ and received_; mutable so that the const readers can lock it.
  mutable std::mutex mutex_;
  std::vector<RecordedCall> calls_;
  std::vector<CComPtr<IUnknown>> received_;
  // Borrowed without a reference, so the object must outlive its use here. It is not covered by
  // mutex_ and has to be set before calls come in from other threads.
  IUnknown* outInterface_ = nullptr;
};

// Reference counting and QueryInterface over a list of (id, face) pairs; IUnknown and IDispatch
// give the first face. The objects live on the stack or in a test fixture and are not deleted by
// their last Release.
class RecordingObject {
 public:
  virtual ~RecordingObject() = default;
  Recorder recorder;
  // Starts at 1 for the owner of the object. A caller that balances its AddRef and Release calls
  // brings it back to 1, which a test can check directly.
  std::atomic<ULONG> refs{1};

 protected:
  // The face must already be cast to the interface named by iid. A class with several COM bases
  // holds several IUnknown subobjects, so the cast both resolves the ambiguity and selects the
  // vtable the caller expects.
  struct Face {
    const IID* iid;
    IUnknown* face;
  };
  // Serves the QueryInterface of each class below. The list must not be empty, since its first
  // entry is read without a check.
  HRESULT Query(REFIID riid, void** ppv, std::initializer_list<Face> faces) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // COM identity requires the same IUnknown pointer whichever interface is asked, which a fixed
    // first entry gives. As it also answers IDispatch, the first interface listed must derive from
    // IDispatch.
    if (riid == IID_IUnknown || riid == IID_IDispatch) *ppv = faces.begin()->face;
    for (const Face& f : faces)
      if (riid == *f.iid) *ppv = f.face;
    // An unknown id leaves the caller's pointer null and the count unchanged.
    if (!*ppv) return E_NOINTERFACE;
    // One count covers all faces, so a reference taken through one interface may be released
    // through another.
    ++refs;
    return S_OK;
  }
};

// Expanded inside each final class rather than inherited, because RecordingObject does not derive
// from IUnknown and its methods could not override the interfaces' ones. One definition overrides
// the same virtual in all interface bases of the class. With no type information and Invoke
// refusing, callers have to use the vtable and not late binding.
#define FDT_TEST_OBJECT_BASE                                                                           \
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }                                         \
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }                                        \
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {                                                \
    *count = 0;                                                                                        \
    return S_OK;                                                                                       \
  }                                                                                                    \
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }                     \
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }    \
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { \
    return E_NOTIMPL;                                                                                  \
  }

// Forms the whole body of a method, return included. FDT_NOTE(OnNavigation, systemTag) becomes
// return recorder.Note(L"OnNavigation", systemTag), and __VA_OPT__ drops the comma when there are
// no arguments. The name is not checked against the enclosing method, so a copied line needs its
// name changed.
#define FDT_NOTE(Method, ...) return recorder.Note(L## #Method __VA_OPT__(, ) __VA_ARGS__)

// The frame's container with the interfaces the DTM queries on it.
class FrameObject final : public RecordingObject,
                          public IFdtContainer,
                          public IFdtDialog,
                          public IDtmEvents,
                          public IDtmEvents2,
                          public IDtmAuditTrailEvents,
                          public IFdtActiveX,
                          public IFdtTopology,
                          public IFrameScanEvents,
                          public IFrameNavigation {
 public:
  FDT_TEST_OBJECT_BASE
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // The list has to follow the base classes: an interface added above but not here would answer
    // E_NOINTERFACE. IFdtContainer comes first and so is the object's identity.
    return Query(riid, ppv,
                 {{&IID_IFdtContainer, static_cast<IFdtContainer*>(this)},
                  {&IID_IFdtDialog, static_cast<IFdtDialog*>(this)},
                  {&IID_IDtmEvents, static_cast<IDtmEvents*>(this)},
                  {&IID_IDtmEvents2, static_cast<IDtmEvents2*>(this)},
                  {&IID_IDtmAuditTrailEvents, static_cast<IDtmAuditTrailEvents*>(this)},
                  {&IID_IFdtActiveX, static_cast<IFdtActiveX*>(this)},
                  {&IID_IFdtTopology, static_cast<IFdtTopology*>(this)},
                  {&IID_IFrameScanEvents, static_cast<IFrameScanEvents*>(this)},
                  {&IID_IFrameNavigation, static_cast<IFrameNavigation*>(this)}});
  }
  using IFdtContainer::QueryInterface;

  // IFdtContainer
  STDMETHODIMP SaveRequest(BSTR systemTag, VARIANT_BOOL* result) override { FDT_NOTE(SaveRequest, systemTag, result); }
  // No lock state is kept. A second lock, or an unlock without a lock, answers VARIANT_TRUE as
  // well.
  STDMETHODIMP LockDataSet(BSTR systemTag, VARIANT_BOOL* result) override { FDT_NOTE(LockDataSet, systemTag, result); }
  STDMETHODIMP UnlockDataSet(BSTR systemTag, VARIANT_BOOL* result) override {
    FDT_NOTE(UnlockDataSet, systemTag, result);
  }
  STDMETHODIMP GetXmlSchemaPath(BSTR* result) override { FDT_NOTE(GetXmlSchemaPath, result); }
  // IFdtDialog
  STDMETHODIMP UserDialog(BSTR systemTag, FdtXmlDocument userMessage, FdtXmlDocument* result) override {
    // Shows nothing and answers at once with "UserDialog result".
    FDT_NOTE(UserDialog, systemTag, userMessage, result);
  }
  // IDtmEvents
  STDMETHODIMP OnParameterChanged(BSTR systemTag, FdtXmlDocument parameter) override {
    FDT_NOTE(OnParameterChanged, systemTag, parameter);
  }
  STDMETHODIMP OnErrorMessage(BSTR systemTag, BSTR errorMessage) override {
    FDT_NOTE(OnErrorMessage, systemTag, errorMessage);
  }
  STDMETHODIMP OnProgress(BSTR systemTag, BSTR title, SHORT percent, VARIANT_BOOL show) override {
    // A call with percent 50 and show set gives "OnProgress", the tag, the title, then "50 -1".
    FDT_NOTE(OnProgress, systemTag, title, percent, show);
  }
  STDMETHODIMP OnUploadFinished(FdtUUIDString invokeId, VARIANT_BOOL success) override {
    FDT_NOTE(OnUploadFinished, invokeId, success);
  }
  STDMETHODIMP OnDownloadFinished(FdtUUIDString invokeId, VARIANT_BOOL success) override {
    FDT_NOTE(OnDownloadFinished, invokeId, success);
  }
  STDMETHODIMP OnApplicationClosed(FdtUUIDString invokeId) override { FDT_NOTE(OnApplicationClosed, invokeId); }
  STDMETHODIMP OnFunctionChanged(BSTR systemTag) override { FDT_NOTE(OnFunctionChanged, systemTag); }
  STDMETHODIMP OnChannelFunctionChanged(BSTR systemTag, FdtXPath channelPath) override {
    FDT_NOTE(OnChannelFunctionChanged, systemTag, channelPath);
  }
  STDMETHODIMP OnPrint(BSTR systemTag, FdtXmlDocument functionCall) override {
    FDT_NOTE(OnPrint, systemTag, functionCall);
  }
  STDMETHODIMP OnNavigation(BSTR systemTag) override { FDT_NOTE(OnNavigation, systemTag); }
  STDMETHODIMP OnOnlineStateChanged(BSTR systemTag, VARIANT_BOOL onlineState) override {
    FDT_NOTE(OnOnlineStateChanged, systemTag, onlineState);
  }
  STDMETHODIMP OnPreparedToRelease(BSTR systemTag) override { FDT_NOTE(OnPreparedToRelease, systemTag); }
  STDMETHODIMP OnPreparedToReleaseCommunication(BSTR systemTag) override {
    FDT_NOTE(OnPreparedToReleaseCommunication, systemTag);
  }
  STDMETHODIMP OnInvokedFunctionFinished(FdtUUIDString invokeId, VARIANT_BOOL success) override {
    FDT_NOTE(OnInvokedFunctionFinished, invokeId, success);
  }
  // One implementation serves IDtmEvents and IFrameScanEvents (same name and signature).
  STDMETHODIMP OnScanResponse(FdtUUIDString invokeId, FdtXmlDocument response) override {
    // The line does not tell through which of the two interfaces the call came.
    FDT_NOTE(OnScanResponse, invokeId, response);
  }
  // IDtmEvents2
  STDMETHODIMP OnStateChanged(BSTR systemTag, FdtXmlDocument xmldoc) override {
    FDT_NOTE(OnStateChanged, systemTag, xmldoc);
  }
  // IDtmAuditTrailEvents
  STDMETHODIMP OnStartTransaction(BSTR systemTag, VARIANT_BOOL* result) override {
    FDT_NOTE(OnStartTransaction, systemTag, result);
  }
  STDMETHODIMP OnAuditTrailEvent(BSTR systemTag, FdtXmlDocument logEntry) override {
    FDT_NOTE(OnAuditTrailEvent, systemTag, logEntry);
  }
  STDMETHODIMP OnEndTransaction(BSTR systemTag, VARIANT_BOOL* result) override {
    FDT_NOTE(OnEndTransaction, systemTag, result);
  }
  // IFdtActiveX
  STDMETHODIMP OpenActiveXControlRequest(BSTR systemTag, FdtXmlDocument functionCall, VARIANT_BOOL* result) override {
    // No control is created; the request is merely accepted with VARIANT_TRUE.
    FDT_NOTE(OpenActiveXControlRequest, systemTag, functionCall, result);
  }
  STDMETHODIMP CloseActiveXControlRequest(FdtUUIDString invokeId, VARIANT_BOOL* result) override {
    FDT_NOTE(CloseActiveXControlRequest, invokeId, result);
  }
  // IFdtTopology; GetDtmForSystemTag answers the recorder's out interface.
  STDMETHODIMP GetParentNodes(BSTR systemTag, FdtXmlDocument* result) override {
    FDT_NOTE(GetParentNodes, systemTag, result);
  }
  STDMETHODIMP GetChildNodes(BSTR systemTag, FdtXPath channelPath, FdtXmlDocument* result) override {
    FDT_NOTE(GetChildNodes, systemTag, channelPath, result);
  }
  STDMETHODIMP CreateChild(FdtXmlDocument deviceType, FdtXPath channelPath, BSTR* result) override {
    FDT_NOTE(CreateChild, deviceType, channelPath, result);
  }
  STDMETHODIMP DeleteChild(BSTR systemTag, FdtXPath channelPath, VARIANT_BOOL* result) override {
    FDT_NOTE(DeleteChild, systemTag, channelPath, result);
  }
  STDMETHODIMP GetDtmForSystemTag(BSTR systemTag, IDtm** result) override {
    // The tag is recorded but does not choose the object: each tag gets the same one, queried for
    // IDtm. The line ends in "out" even if the pointer stays null.
    FDT_NOTE(GetDtmForSystemTag, systemTag, result);
  }
  STDMETHODIMP GetDtmInfoList(FdtXmlDocument* result) override { FDT_NOTE(GetDtmInfoList, result); }
  STDMETHODIMP MoveChild(BSTR systemTag, FdtXPath destinationchannelPath, VARIANT_BOOL* result) override {
    FDT_NOTE(MoveChild, systemTag, destinationchannelPath, result);
  }
  STDMETHODIMP ReleaseDtmForSystemTag(BSTR systemTag, VARIANT_BOOL* result) override {
    // Releases nothing. A pointer obtained from GetDtmForSystemTag is still the caller's to
    // release.
    FDT_NOTE(ReleaseDtmForSystemTag, systemTag, result);
  }
  // IFrameScanEvents
  STDMETHODIMP OnScanHardwareResponse(FdtUUIDString invokeId, FdtXmlDocument response) override {
    FDT_NOTE(OnScanHardwareResponse, invokeId, response);
  }
  // IFrameNavigation
  STDMETHODIMP NavigationA(BSTR first, BSTR second) override { FDT_NOTE(NavigationA, first, second); }
  // The four navigation methods share one signature, so a call that reaches the wrong vtable entry
  // still works and only the recorded name gives it away.
  STDMETHODIMP NavigationD(BSTR first, BSTR second) override { FDT_NOTE(NavigationD, first, second); }
  STDMETHODIMP NavigationC(BSTR first, BSTR second) override { FDT_NOTE(NavigationC, first, second); }
  STDMETHODIMP NavigationB(BSTR first, BSTR second) override { FDT_NOTE(NavigationB, first, second); }
};

// A communication channel (the frame's parent channel of a DTM).
class ChannelObject final : public RecordingObject, public IFdtCommunication {
 public:
  FDT_TEST_OBJECT_BASE
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // With a single face, IUnknown, IDispatch and IFdtCommunication all give the same pointer.
    return Query(riid, ppv, {{&IID_IFdtCommunication, static_cast<IFdtCommunication*>(this)}});
  }
  using IFdtCommunication::QueryInterface;

  STDMETHODIMP Abort(FdtXmlDocument fieldbusFrame) override { FDT_NOTE(Abort, fieldbusFrame); }
  STDMETHODIMP ConnectRequest(IFdtCommunicationEvents* callBack, FdtUUIDString invokeId, FdtUUIDString protocolId,
                              FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result) override {
    // The callback is kept in Received but not called. A test that wants a connect response takes
    // the sink from there and calls it itself.
    FDT_NOTE(ConnectRequest, callBack, invokeId, protocolId, fieldbusFrame, result);
  }
  STDMETHODIMP DisconnectRequest(FdtUUIDString invokeId, FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result) override {
    FDT_NOTE(DisconnectRequest, invokeId, fieldbusFrame, result);
  }
  STDMETHODIMP TransactionRequest(FdtUUIDString invokeId, FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result) override {
    // Accepted at once; no response follows from here, as no sink is called.
    FDT_NOTE(TransactionRequest, invokeId, fieldbusFrame, result);
  }
  STDMETHODIMP GetSupportedProtocols(FdtXmlDocument* result) override { FDT_NOTE(GetSupportedProtocols, result); }
  STDMETHODIMP SequenceBegin(FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result) override {
    // The order of the sequence calls is not enforced, so a test has to read it from the recorded
    // lines.
    FDT_NOTE(SequenceBegin, fieldbusFrame, result);
  }
  STDMETHODIMP SequenceStart(FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result) override {
    FDT_NOTE(SequenceStart, fieldbusFrame, result);
  }
  STDMETHODIMP SequenceEnd(FdtXmlDocument fieldbusFrame, VARIANT_BOOL* result) override {
    FDT_NOTE(SequenceEnd, fieldbusFrame, result);
  }
};

// The sink a communication client hands to ConnectRequest.
class SinkObject final : public RecordingObject, public IFdtCommunicationEvents, public IFdtCommunicationEvents2 {
 public:
  FDT_TEST_OBJECT_BASE
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // Both event interfaces write to one recorder, so the order of calls across them is preserved.
    return Query(riid, ppv,
                 {{&IID_IFdtCommunicationEvents, static_cast<IFdtCommunicationEvents*>(this)},
                  {&IID_IFdtCommunicationEvents2, static_cast<IFdtCommunicationEvents2*>(this)}});
  }
  using IFdtCommunicationEvents::QueryInterface;

  STDMETHODIMP OnAbort(FdtUUIDString communicationReference) override { FDT_NOTE(OnAbort, communicationReference); }
  STDMETHODIMP OnConnectResponse(FdtUUIDString invokeId, FdtXmlDocument response) override {
    FDT_NOTE(OnConnectResponse, invokeId, response);
  }
  STDMETHODIMP OnDisconnectResponse(FdtUUIDString invokeId, FdtXmlDocument response) override {
    FDT_NOTE(OnDisconnectResponse, invokeId, response);
  }
  STDMETHODIMP OnTransactionResponse(FdtUUIDString invokeId, FdtXmlDocument response) override {
    FDT_NOTE(OnTransactionResponse, invokeId, response);
  }
  STDMETHODIMP OnConnectResponse2(FdtUUIDString invokeId, FdtXmlDocument parentInformation,
                                  FdtXmlDocument response) override {
    // The parent information precedes the response in the line, which exposes a caller that swaps
    // the two.
    FDT_NOTE(OnConnectResponse2, invokeId, parentInformation, response);
  }
};

// A DTM: the FDT main interface, its parameters and two shared interfaces of its user interfaces.
class DtmObject final : public RecordingObject,
                        public IDtm,
                        public IDtmParameter,
                        public IParameterAccess,
                        public IMethodInteraction {
 public:
  FDT_TEST_OBJECT_BASE
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return Query(riid, ppv,
                 {{&IID_IDtm, static_cast<IDtm*>(this)},
                  {&IID_IDtmParameter, static_cast<IDtmParameter*>(this)},
                  {&IID_IParameterAccess, static_cast<IParameterAccess*>(this)},
                  {&IID_IMethodInteraction, static_cast<IMethodInteraction*>(this)}});
  }
  using IDtm::QueryInterface;

  // IDtm
  STDMETHODIMP Environment(BSTR systemTag, IFdtContainer* container, VARIANT_BOOL* result) override {
    // The container is held through Received, so its count stays one higher until this recorder is
    // cleared or destroyed.
    FDT_NOTE(Environment, systemTag, container, result);
  }
  STDMETHODIMP InitNew(FdtXmlDocument deviceType, VARIANT_BOOL* result) override {
    FDT_NOTE(InitNew, deviceType, result);
  }
  STDMETHODIMP Config(FdtXmlDocument userInfo, VARIANT_BOOL* result) override { FDT_NOTE(Config, userInfo, result); }
  STDMETHODIMP SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result) override {
    // A null channel is accepted too and recorded as "null", with no entry in Received.
    FDT_NOTE(SetCommunication, communication, result);
  }
  STDMETHODIMP PrepareToRelease(VARIANT_BOOL* result) override { FDT_NOTE(PrepareToRelease, result); }
  STDMETHODIMP PrepareToReleaseCommunication(VARIANT_BOOL* result) override {
    FDT_NOTE(PrepareToReleaseCommunication, result);
  }
  // Does not drop the reference kept from SetCommunication; that takes a Clear of the recorder.
  STDMETHODIMP ReleaseCommunication(VARIANT_BOOL* result) override { FDT_NOTE(ReleaseCommunication, result); }
  STDMETHODIMP PrepareToDelete(VARIANT_BOOL* result) override { FDT_NOTE(PrepareToDelete, result); }
  STDMETHODIMP SetLanguage(LONG languageId, VARIANT_BOOL* result) override {
    FDT_NOTE(SetLanguage, languageId, result);
  }
  STDMETHODIMP GetFunctions(FdtXmlDocument operationState, FdtXmlDocument* result) override {
    FDT_NOTE(GetFunctions, operationState, result);
  }
  STDMETHODIMP InvokeFunctionRequest(FdtUUIDString invokeId, FdtXmlDocument functionCall,
                                     VARIANT_BOOL* result) override {
    FDT_NOTE(InvokeFunctionRequest, invokeId, functionCall, result);
  }
  STDMETHODIMP PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result) override {
    FDT_NOTE(PrivateDialogEnabled, enabled, result);
  }
  // IDtmParameter
  STDMETHODIMP GetParameters(FdtXPath parameterPath, FdtXmlDocument* result) override {
    FDT_NOTE(GetParameters, parameterPath, result);
  }
  STDMETHODIMP SetParameters(FdtXPath parameterPath, FdtXmlDocument xmlDocument, VARIANT_BOOL* result) override {
    FDT_NOTE(SetParameters, parameterPath, xmlDocument, result);
  }
  // IParameterAccess
  STDMETHODIMP GetLayoutDescription(BSTR progId, LONG memoryId, BSTR* layout) override {
    FDT_NOTE(GetLayoutDescription, progId, memoryId, layout);
  }
  STDMETHODIMP GetViewDataOfView(BSTR progId, LONG memoryId, LONG viewId, BSTR* viewData) override {
    // Ids are written in parameter order: memory 1 and view 2 give "1 2" after the program id, so
    // swapped ids show.
    FDT_NOTE(GetViewDataOfView, progId, memoryId, viewId, viewData);
  }
  STDMETHODIMP GetViewData(LONG memoryId, BSTR listOfControls, BSTR* viewData) override {
    FDT_NOTE(GetViewData, memoryId, listOfControls, viewData);
  }
  STDMETHODIMP GetParameterDescription(LONG memoryId, LONG parameterId, LONG* parameterType,
                                       BSTR* controlData) override {
    // Fills two out-parameters: the type becomes 42, the data "GetParameterDescription result",
    // and the line ends in "out out".
    FDT_NOTE(GetParameterDescription, memoryId, parameterId, parameterType, controlData);
  }
  STDMETHODIMP SetEngineeringValue(LONG memoryId, LONG parameterId, BSTR value, BSTR* result) override {
    FDT_NOTE(SetEngineeringValue, memoryId, parameterId, value, result);
  }
  STDMETHODIMP ReadParameter(LONG memoryId, BSTR progId, LONG parameterId, VARIANT_BOOL atHead,
                             VARIANT_BOOL* queued) override {
    // Nothing is queued. With atHead set the line ends in "-1 out": the flag passed in, then the
    // answer.
    FDT_NOTE(ReadParameter, memoryId, progId, parameterId, atHead, queued);
  }
  STDMETHODIMP PostEditAction(LONG memoryId, BSTR progId, LONG parameterId, VARIANT_BOOL atHead,
                              VARIANT_BOOL* queued) override {
    FDT_NOTE(PostEditAction, memoryId, progId, parameterId, atHead, queued);
  }
  STDMETHODIMP CancelEditRequests(BSTR progId, VARIANT_BOOL all, VARIANT_BOOL* result) override {
    FDT_NOTE(CancelEditRequests, progId, all, result);
  }
  STDMETHODIMP CancelPostEditRequests(BSTR progId, VARIANT_BOOL all, VARIANT_BOOL* result) override {
    FDT_NOTE(CancelPostEditRequests, progId, all, result);
  }
  STDMETHODIMP ManageEditSession(LONG memoryId, LONG kind, BSTR text, VARIANT_BOOL* accepted) override {
    FDT_NOTE(ManageEditSession, memoryId, kind, text, accepted);
  }
  // Answers 42 for any function call text.
  STDMETHODIMP MapFunctionId(BSTR functionCall, LONG* value) override { FDT_NOTE(MapFunctionId, functionCall, value); }
  STDMETHODIMP GetViewLayoutDescription(BSTR progId, LONG memoryId, LONG viewId, BSTR* layout) override {
    FDT_NOTE(GetViewLayoutDescription, progId, memoryId, viewId, layout);
  }
  // IMethodInteraction
  STDMETHODIMP ExecuteMethod(BSTR callerProgId, BSTR methodName, VARIANT_BOOL* accepted) override {
    FDT_NOTE(ExecuteMethod, callerProgId, methodName, accepted);
  }
  STDMETHODIMP CancelMethod(BSTR text, VARIANT_BOOL* result) override { FDT_NOTE(CancelMethod, text, result); }
  STDMETHODIMP SetMethodResponse(BSTR response, VARIANT_BOOL* result) override {
    FDT_NOTE(SetMethodResponse, response, result);
  }
};

// A DTM's user interface control.
class ControlObject final : public RecordingObject, public IDtmActiveXControl, public IUpdateUI {
 public:
  FDT_TEST_OBJECT_BASE
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return Query(riid, ppv,
                 {{&IID_IDtmActiveXControl, static_cast<IDtmActiveXControl*>(this)},
                  {&IID_IUpdateUI, static_cast<IUpdateUI*>(this)}});
  }
  using IDtmActiveXControl::QueryInterface;

  STDMETHODIMP Init(FdtUUIDString invokeId, FdtXmlDocument functionCall, IDtm* dtm, VARIANT_BOOL* result) override {
    // The DTM pointer is recorded as "itf" and held in Received, after the two texts and before
    // "out".
    FDT_NOTE(Init, invokeId, functionCall, dtm, result);
  }
  STDMETHODIMP PrepareToRelease(VARIANT_BOOL* result) override { FDT_NOTE(PrepareToRelease, result); }
  // Code 5 with the text "abc" gives "UpdateUI 5 abc"; with an empty VARIANT it gives "UpdateUI 5
  // vt0".
  STDMETHODIMP UpdateUI(LONG code, VARIANT data) override { FDT_NOTE(UpdateUI, code, data); }
};

}  // namespace fdt_test
