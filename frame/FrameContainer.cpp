/*
 * Gives one DTM a single COM object that answers for several frame interfaces, each implemented by
 * a small face object inside it. A face method passes its name and arguments to Take, which
 * records the call and returns the scripted answer; where a document is validated, Check runs
 * before that. The method then clears its [out] argument, stops on a scripted failure and
 * otherwise lets FrameCore act on the project, a scripted result going before the core's own. The
 * faces share the container's reference count, core and node tag. A TakenCall has to outlive a
 * lock on the core's mutex, because its destructor takes that mutex.
 */
#include "frame/FrameContainer.h"

namespace frame {

namespace {

// The answer of a call without an [out] argument.
HRESULT Notified(const Answer& answer) { return answer.hr; }

}  // namespace

// --- the shared part of the faces ------------------------------------------------------------

template <class Itf>
HRESULT ContainerFace<Itf>::QueryInterface(REFIID riid, void** ppv) {
  // Queries on a face go to the container, so asking any face for IUnknown gives the same pointer,
  // as COM identity requires, and the switched-off interfaces stay hidden from here too. The body
  // needs the complete CFrameContainer, which the header only declares ahead of this template.
  return owner->QueryInterface(riid, ppv);
}
template <class Itf>
ULONG ContainerFace<Itf>::AddRef() {
  // A face has no count of its own: a reference to one face keeps the container and its other
  // faces alive.
  return owner->AddRef();
}
template <class Itf>
ULONG ContainerFace<Itf>::Release() {
  return owner->Release();
}
template <class Itf>
TakenCall ContainerFace<Itf>::Take(FrameInterface itf, const wchar_t* method, std::vector<std::wstring> arguments) {
  // The record carries the tag of the DTM this container belongs to, even when the call's
  // systemTag argument names another DTM.
  return owner->Core().Take(itf, method, owner->Node(), std::move(arguments));
}
template <class Itf>
bool ContainerFace<Itf>::Check(const wchar_t* call, BSTR document, const wchar_t* schema) {
  // A failed check is stored as a fault under this container's node. The callers ignore the
  // returned bool, so an invalid document does not change the answer the DTM gets.
  return owner->Core().CheckDocument(owner->Node(), call, ArgumentText(document), schema);
}
template <class Itf>
FrameCore& ContainerFace<Itf>::Core() {
  return owner->Core();
}
template <class Itf>
const std::wstring& ContainerFace<Itf>::Node() {
  return owner->Node();
}

// The node a call with a system tag is about: the DTM with that tag, or else the DTM the container
// belongs to (a DTM names itself with its own tag).
#define NODE_OF(systemTag) \
  (Core().ObjectOf(ArgumentText(systemTag)) ? ArgumentText(systemTag) : Node())

// --- IFdtContainer -----------------------------------------------------------------------------

STDMETHODIMP ContainerOfFrame::SaveRequest(BSTR systemTag, VARIANT_BOOL* result) {
  // The call is recorded, and a scripted delay, gate or callback has run, before the result
  // pointer is looked at. A call with a null pointer therefore still shows up in the records.
  auto a = Take(FrameInterface::Container, L"SaveRequest", {ArgumentText(systemTag)});
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  // A scripted failure ends the call before the core is asked, so the project stays as it was and
  // the caller finds VARIANT_FALSE in its [out] argument.
  if (FAILED(a.hr)) return a.hr;
  *result = Core().SaveRequest(NODE_OF(systemTag), a.result);
  // The scripted code is returned rather than S_OK, so a test can also script another success
  // code. The refusal of a save is told through the result, not through the HRESULT.
  return a.hr;
}

STDMETHODIMP ContainerOfFrame::LockDataSet(BSTR systemTag, VARIANT_BOOL* result) {
  // The object a lives until the method returns. Its destructor marks the call as finished, so a
  // test that waits with WaitForCalls wakes up after the lock flag has been set, not before.
  auto a = Take(FrameInterface::Container, L"LockDataSet", {ArgumentText(systemTag)});
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  if (FAILED(a.hr)) return a.hr;
  *result = Core().LockDataSet(NODE_OF(systemTag), a.result);
  return a.hr;
}

STDMETHODIMP ContainerOfFrame::UnlockDataSet(BSTR systemTag, VARIANT_BOOL* result) {
  auto a = Take(FrameInterface::Container, L"UnlockDataSet", {ArgumentText(systemTag)});
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  // From here a scripted result is handed on to the core instead of being returned directly: the
  // core keeps its lock flag in step with the answer it was told to give.
  if (FAILED(a.hr)) return a.hr;
  *result = Core().UnlockDataSet(NODE_OF(systemTag), a.result);
  return a.hr;
}

STDMETHODIMP ContainerOfFrame::GetXmlSchemaPath(BSTR* result) {
  auto a = Take(FrameInterface::Container, L"GetXmlSchemaPath", {});
  if (!result) return E_POINTER;
  *result = nullptr;
  if (FAILED(a.hr)) return a.hr;
  // A scripted text replaces the folder. Without one the answer follows the schema set in use at
  // this moment, for example the schema root plus /1.2.1 for SchemaSet::Fdt121, and an empty text
  // for SchemaSet::None.
  HRESULT hr = ReturnText(a.text ? *a.text : Core().SchemaFolder(), result);
  // A failure to hand out the text outranks the scripted code; otherwise a scripted success code
  // gets through unchanged.
  return FAILED(hr) ? hr : a.hr;
}

// --- IDtmEvents --------------------------------------------------------------------------------

STDMETHODIMP DtmEventsOfFrame::OnParameterChanged(BSTR systemTag, FdtXmlDocument parameter) {
  // A pure notification: the record is its whole effect. The temporary TakenCall lives to the end
  // of the return expression, so its code is read before the call is marked finished.
  return Notified(Take(FrameInterface::DtmEvents, L"OnParameterChanged", {ArgumentText(systemTag), ArgumentText(parameter)}));
}
STDMETHODIMP DtmEventsOfFrame::OnErrorMessage(BSTR systemTag, BSTR errorMessage) {
  return Notified(Take(FrameInterface::DtmEvents, L"OnErrorMessage", {ArgumentText(systemTag), ArgumentText(errorMessage)}));
}
STDMETHODIMP DtmEventsOfFrame::OnProgress(BSTR systemTag, BSTR title, SHORT percent, VARIANT_BOOL show) {
  return Notified(Take(FrameInterface::DtmEvents, L"OnProgress",
                       {ArgumentText(systemTag), ArgumentText(title), ArgumentText(percent), ArgumentText(show)}));
}
STDMETHODIMP DtmEventsOfFrame::OnUploadFinished(FdtUUIDString invokeId, VARIANT_BOOL success) {
  return Notified(Take(FrameInterface::DtmEvents, L"OnUploadFinished", {ArgumentText(invokeId), ArgumentText(success)}));
}
STDMETHODIMP DtmEventsOfFrame::OnDownloadFinished(FdtUUIDString invokeId, VARIANT_BOOL success) {
  return Notified(Take(FrameInterface::DtmEvents, L"OnDownloadFinished", {ArgumentText(invokeId), ArgumentText(success)}));
}
STDMETHODIMP DtmEventsOfFrame::OnApplicationClosed(FdtUUIDString invokeId) {
  auto a = Take(FrameInterface::DtmEvents, L"OnApplicationClosed", {ArgumentText(invokeId)});
  // With a scripted failure the control stays in the node's list and can still be closed by its
  // invoke id.
  if (FAILED(a.hr)) return a.hr;
  // The user interface has gone: the frame forgets it without asking it again.
  Core().ForgetControl(ArgumentText(invokeId));
  return a.hr;
}
STDMETHODIMP DtmEventsOfFrame::OnFunctionChanged(BSTR systemTag) {
  return Notified(Take(FrameInterface::DtmEvents, L"OnFunctionChanged", {ArgumentText(systemTag)}));
}
STDMETHODIMP DtmEventsOfFrame::OnChannelFunctionChanged(BSTR systemTag, FdtXPath channelPath) {
  return Notified(Take(FrameInterface::DtmEvents, L"OnChannelFunctionChanged", {ArgumentText(systemTag), ArgumentText(channelPath)}));
}
STDMETHODIMP DtmEventsOfFrame::OnPrint(BSTR systemTag, FdtXmlDocument functionCall) {
  // The check comes first, so that a fault in the document is already stored when the call becomes
  // visible as finished to a waiting test.
  Check(L"IDtmEvents::OnPrint", functionCall, L"DTMFunctionCallSchema.xml");
  return Notified(Take(FrameInterface::DtmEvents, L"OnPrint", {ArgumentText(systemTag), ArgumentText(functionCall)}));
}
STDMETHODIMP DtmEventsOfFrame::OnNavigation(BSTR systemTag) {
  return Notified(Take(FrameInterface::DtmEvents, L"OnNavigation", {ArgumentText(systemTag)}));
}
STDMETHODIMP DtmEventsOfFrame::OnOnlineStateChanged(BSTR systemTag, VARIANT_BOOL onlineState) {
  auto a = Take(FrameInterface::DtmEvents, L"OnOnlineStateChanged", {ArgumentText(systemTag), ArgumentText(onlineState)});
  if (FAILED(a.hr)) return a.hr;
  // NODE_OF asks the core for an object, which takes the core's mutex. The tag is worked out
  // before the lock below, since a std::mutex must not be locked twice by one thread.
  std::wstring tag = NODE_OF(systemTag);
  // Declared after a on purpose of order: locals die in reverse, so this lock is released before
  // a's destructor calls Finish, which locks the mutex again. Swapping the two would deadlock.
  std::lock_guard<std::mutex> lock(Core().Mutex());
  // Only VARIANT_TRUE, which is -1, counts as online; a DTM that passes 1 is stored as offline. A
  // tag that is not in the project is ignored.
  if (ProjectNode* node = Core().FindLocked(tag)) node->online = onlineState == VARIANT_TRUE;
  return a.hr;
}
STDMETHODIMP DtmEventsOfFrame::OnPreparedToRelease(BSTR systemTag) {
  auto a = Take(FrameInterface::DtmEvents, L"OnPreparedToRelease", {ArgumentText(systemTag)});
  if (FAILED(a.hr)) return a.hr;
  // The flag false selects the signal for the release of the DTM itself. It wakes a frame thread
  // that stands in WaitForSignal for this node, or stays set for a later wait.
  Core().Signal(NODE_OF(systemTag), false);
  return a.hr;
}
STDMETHODIMP DtmEventsOfFrame::OnPreparedToReleaseCommunication(BSTR systemTag) {
  auto a = Take(FrameInterface::DtmEvents, L"OnPreparedToReleaseCommunication", {ArgumentText(systemTag)});
  if (FAILED(a.hr)) return a.hr;
  // The flag true selects the separate signal for the release of the communication, so that
  // neither of the two can be mistaken for the other.
  Core().Signal(NODE_OF(systemTag), true);
  return a.hr;
}
STDMETHODIMP DtmEventsOfFrame::OnInvokedFunctionFinished(FdtUUIDString invokeId, VARIANT_BOOL success) {
  return Notified(Take(FrameInterface::DtmEvents, L"OnInvokedFunctionFinished", {ArgumentText(invokeId), ArgumentText(success)}));
}
STDMETHODIMP DtmEventsOfFrame::OnScanResponse(FdtUUIDString invokeId, FdtXmlDocument response) {
  Check(L"IDtmEvents::OnScanResponse", response, L"DTMTopologyScanSchema.xml");
  return Notified(Take(FrameInterface::DtmEvents, L"OnScanResponse", {ArgumentText(invokeId), ArgumentText(response)}));
}

STDMETHODIMP DtmEvents2OfFrame::OnStateChanged(BSTR systemTag, FdtXmlDocument xmldoc) {
  Check(L"IDtmEvents2::OnStateChanged", xmldoc, L"DTMStateSchema.xml");
  return Notified(Take(FrameInterface::DtmEvents2, L"OnStateChanged", {ArgumentText(systemTag), ArgumentText(xmldoc)}));
}

// --- IDtmAuditTrailEvents -----------------------------------------------------------------------

STDMETHODIMP AuditTrailOfFrame::OnStartTransaction(BSTR systemTag, VARIANT_BOOL* result) {
  auto a = Take(FrameInterface::AuditTrailEvents, L"OnStartTransaction", {ArgumentText(systemTag)});
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  if (FAILED(a.hr)) return a.hr;
  std::wstring tag = NODE_OF(systemTag);
  std::lock_guard<std::mutex> lock(Core().Mutex());
  // Without a scripted result a known node is granted its transaction, an unknown one is refused.
  // The state is a flag and not a depth: two starts in a row are both granted, and the first end
  // closes them together.
  ProjectNode* node = Core().FindLocked(tag);
  *result = a.result.value_or(node ? VARIANT_TRUE : VARIANT_FALSE);
  // A scripted VARIANT_FALSE leaves the flag alone, so a transaction that was already open stays
  // open.
  if (node && *result == VARIANT_TRUE) node->auditTransaction = true;
  return a.hr;
}

STDMETHODIMP AuditTrailOfFrame::OnAuditTrailEvent(BSTR systemTag, FdtXmlDocument logEntry) {
  Check(L"IDtmAuditTrailEvents::OnAuditTrailEvent", logEntry, L"DTMAuditTrailSchema.xml");
  auto a = Take(FrameInterface::AuditTrailEvents, L"OnAuditTrailEvent", {ArgumentText(systemTag), ArgumentText(logEntry)});
  if (FAILED(a.hr)) return a.hr;
  std::wstring tag = NODE_OF(systemTag);
  std::lock_guard<std::mutex> lock(Core().Mutex());
  // The entry is kept in order of arrival whether or not a transaction is open, and also when the
  // check above found a fault in it.
  if (ProjectNode* node = Core().FindLocked(tag)) node->auditTrail.push_back(ArgumentText(logEntry));
  return a.hr;
}

STDMETHODIMP AuditTrailOfFrame::OnEndTransaction(BSTR systemTag, VARIANT_BOOL* result) {
  auto a = Take(FrameInterface::AuditTrailEvents, L"OnEndTransaction", {ArgumentText(systemTag)});
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  if (FAILED(a.hr)) return a.hr;
  std::wstring tag = NODE_OF(systemTag);
  std::lock_guard<std::mutex> lock(Core().Mutex());
  ProjectNode* node = Core().FindLocked(tag);
  // Only a transaction that was started can end.
  *result = a.result.value_or(node && node->auditTransaction ? VARIANT_TRUE : VARIANT_FALSE);
  // After start, end, end the unscripted results are true, true, false: the first end clears the
  // flag that the second one looks for.
  if (node && *result == VARIANT_TRUE) node->auditTransaction = false;
  return a.hr;
}

// --- IFdtActiveX, IFdtDialog -----------------------------------------------------------------------

STDMETHODIMP ActiveXOfFrame::OpenActiveXControlRequest(BSTR systemTag, FdtXmlDocument functionCall, VARIANT_BOOL* result) {
  Check(L"IFdtActiveX::OpenActiveXControlRequest", functionCall, L"DTMFunctionCallSchema.xml");
  auto a = Take(FrameInterface::ActiveX, L"OpenActiveXControlRequest", {ArgumentText(systemTag), ArgumentText(functionCall)});
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  // Past this point the core may create and initialize the control within this call, and the
  // control may call back into the container meanwhile. No lock is held here.
  if (FAILED(a.hr)) return a.hr;
  *result = Core().OpenControl(NODE_OF(systemTag), ArgumentText(functionCall), a.result);
  return a.hr;
}

STDMETHODIMP ActiveXOfFrame::CloseActiveXControlRequest(FdtUUIDString invokeId, VARIANT_BOOL* result) {
  auto a = Take(FrameInterface::ActiveX, L"CloseActiveXControlRequest", {ArgumentText(invokeId)});
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  // A scripted result goes into CloseControl, which then does not ask the control but still drops
  // it from its node when that result is VARIANT_TRUE.
  if (FAILED(a.hr)) return a.hr;
  *result = Core().CloseControl(ArgumentText(invokeId), a.result);
  return a.hr;
}

STDMETHODIMP DialogOfFrame::UserDialog(BSTR systemTag, FdtXmlDocument userMessage, FdtXmlDocument* result) {
  Check(L"IFdtDialog::UserDialog", userMessage, L"FDTUserMessageSchema.xml");
  auto a = Take(FrameInterface::Dialog, L"UserDialog", {ArgumentText(systemTag), ArgumentText(userMessage)});
  if (!result) return E_POINTER;
  *result = nullptr;
  if (FAILED(a.hr)) return a.hr;
  std::wstring answer;
  // A scripted text is the complete answer document and the user's message is not even parsed.
  // Otherwise the core writes the answer into the message, with the scripted button if there is
  // one.
  if (a.text) {
    answer = *a.text;
  } else {
    HRESULT hr = Core().AnswerUserMessage(ArgumentText(userMessage), a.button, &answer);
    if (FAILED(hr)) return hr;
  }
  HRESULT hr = ReturnText(answer, result);
  return FAILED(hr) ? hr : a.hr;
}

// --- IFdtTopology --------------------------------------------------------------------------------

STDMETHODIMP TopologyOfFrame::GetParentNodes(BSTR systemTag, FdtXmlDocument* result) {
  auto a = Take(FrameInterface::Topology, L"GetParentNodes", {ArgumentText(systemTag)});
  if (!result) return E_POINTER;
  *result = nullptr;
  if (FAILED(a.hr)) return a.hr;
  std::vector<std::wstring> parents;
  {
    std::lock_guard<std::mutex> lock(Core().Mutex());
    ProjectNode* node = Core().FindLocked(ArgumentText(systemTag));
    // An unknown tag is an invalid argument, unless the script supplies the answer. A known node
    // without a parent is no error: it gives a list with no tags.
    if (!node && !a.text) return E_INVALIDARG;
    if (node && !node->parent.empty()) parents.push_back(node->parent);
  }
  // The list is built from the copied tags after the lock has been released. SystemTagList does
  // not run when a text was scripted.
  HRESULT hr = ReturnText(a.text ? *a.text : FrameCore::SystemTagList(parents), result);
  return FAILED(hr) ? hr : a.hr;
}

STDMETHODIMP TopologyOfFrame::GetChildNodes(BSTR systemTag, FdtXPath channelPath, FdtXmlDocument* result) {
  auto a = Take(FrameInterface::Topology, L"GetChildNodes", {ArgumentText(systemTag), ArgumentText(channelPath)});
  if (!result) return E_POINTER;
  *result = nullptr;
  if (FAILED(a.hr)) return a.hr;
  // ObjectOf is empty for an unknown tag and also for a node whose DTM has not been created yet;
  // both are refused, while a DTM without children gets an empty list.
  if (!a.text && !Core().ObjectOf(ArgumentText(systemTag))) return E_INVALIDARG;
  HRESULT hr = ReturnText(
      a.text ? *a.text : FrameCore::SystemTagList(Core().ChildrenOf(ArgumentText(systemTag), ArgumentText(channelPath))),
      result);
  return FAILED(hr) ? hr : a.hr;
}

STDMETHODIMP TopologyOfFrame::CreateChild(FdtXmlDocument deviceType, FdtXPath channelPath, BSTR* result) {
  auto a = Take(FrameInterface::Topology, L"CreateChild", {ArgumentText(deviceType), ArgumentText(channelPath)});
  if (!result) return E_POINTER;
  *result = nullptr;
  if (FAILED(a.hr)) return a.hr;
  // The parent is the DTM whose container is asked: the channel path is one of its channels.
  std::wstring tag = a.text ? *a.text : Core().CreateChild(Node(), ArgumentText(channelPath), ArgumentText(deviceType));
  // The core reports a refused child with an empty tag. A scripted empty text is not a refusal and
  // is handed out as it is.
  if (tag.empty() && !a.text) return E_FAIL;
  HRESULT hr = ReturnText(tag, result);
  return FAILED(hr) ? hr : a.hr;
}

STDMETHODIMP TopologyOfFrame::DeleteChild(BSTR systemTag, FdtXPath channelPath, VARIANT_BOOL* result) {
  auto a = Take(FrameInterface::Topology, L"DeleteChild", {ArgumentText(systemTag), ArgumentText(channelPath)});
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  // Unlike the data set calls, a scripted result here bypasses the core: with a scripted
  // VARIANT_TRUE the child stays in the project.
  if (FAILED(a.hr)) return a.hr;
  *result = a.result ? *a.result : Core().DeleteChild(Node(), ArgumentText(systemTag), ArgumentText(channelPath));
  return a.hr;
}

STDMETHODIMP TopologyOfFrame::GetDtmForSystemTag(BSTR systemTag, IDtm** result) {
  auto a = Take(FrameInterface::Topology, L"GetDtmForSystemTag", {ArgumentText(systemTag)});
  if (!result) return E_POINTER;
  *result = nullptr;
  if (FAILED(a.hr)) return a.hr;
  std::wstring tag = ArgumentText(systemTag);
  // The assignment queries the DTM for IDtm and takes a reference, outside the lock. An unknown
  // tag, or an object without IDtm, ends as an invalid argument.
  _com_ptr_t<IDtm> dtm = Core().ObjectOf(tag);
  if (!dtm) return E_INVALIDARG;
  {
    std::lock_guard<std::mutex> lock(Core().Mutex());
    // Counts the loans of this DTM for ReleaseDtmForSystemTag. The node is looked up again because
    // the lock was not held during the query.
    if (ProjectNode* node = Core().FindLocked(tag)) ++node->handedOut;
  }
  *result = dtm.Detach();
  // Detach has passed the reference to the caller, who must release it. The loan count is
  // bookkeeping beside it.
  return a.hr;
}

STDMETHODIMP TopologyOfFrame::GetDtmInfoList(FdtXmlDocument* result) {
  auto a = Take(FrameInterface::Topology, L"GetDtmInfoList", {});
  if (!result) return E_POINTER;
  *result = nullptr;
  if (FAILED(a.hr)) return a.hr;
  // The DTMs of the project, as a system-tag list.
  std::vector<std::wstring> tags;
  {
    std::lock_guard<std::mutex> lock(Core().Mutex());
    tags = Core().TagsLocked();
  }
  // The tags were copied under the lock, so the document is a snapshot: a child added after that
  // is not in it.
  HRESULT hr = ReturnText(a.text ? *a.text : FrameCore::SystemTagList(tags), result);
  return FAILED(hr) ? hr : a.hr;
}

STDMETHODIMP TopologyOfFrame::MoveChild(BSTR systemTag, FdtXPath destinationchannelPath, VARIANT_BOOL* result) {
  auto a = Take(FrameInterface::Topology, L"MoveChild", {ArgumentText(systemTag), ArgumentText(destinationchannelPath)});
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  if (FAILED(a.hr)) return a.hr;
  std::lock_guard<std::mutex> lock(Core().Mutex());
  ProjectNode* node = Core().FindLocked(ArgumentText(systemTag));
  // A DTM can move its own direct children. For a node of another parent a scripted VARIANT_TRUE
  // is still answered, but nothing is moved.
  bool mine = node && node->parent == Node();
  *result = a.result.value_or(mine ? VARIANT_TRUE : VARIANT_FALSE);
  // Only the channel changes; tag and parent stay, so the child is afterwards listed under the new
  // channel path of the same parent.
  if (mine && *result == VARIANT_TRUE) node->channelPath = ArgumentText(destinationchannelPath);
  return a.hr;
}

STDMETHODIMP TopologyOfFrame::ReleaseDtmForSystemTag(BSTR systemTag, VARIANT_BOOL* result) {
  auto a = Take(FrameInterface::Topology, L"ReleaseDtmForSystemTag", {ArgumentText(systemTag)});
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  if (FAILED(a.hr)) return a.hr;
  std::lock_guard<std::mutex> lock(Core().Mutex());
  ProjectNode* node = Core().FindLocked(ArgumentText(systemTag));
  // Only a DTM that was handed out can be given back.
  bool handedOut = node && node->handedOut > 0;
  *result = a.result.value_or(handedOut ? VARIANT_TRUE : VARIANT_FALSE);
  // Lowers the loan count without touching a COM reference. After one GetDtmForSystemTag the count
  // goes from 1 to 0, and a second unscripted release is refused. The test on handedOut keeps a
  // scripted VARIANT_TRUE from taking it below zero.
  if (handedOut && *result == VARIANT_TRUE) --node->handedOut;
  return a.hr;
}

// --- the frame interfaces outside the FDT set ---------------------------------------------------

STDMETHODIMP ScanEventsOfFrame::OnScanResponse(FdtUUIDString invokeId, FdtXmlDocument response) {
  // Without a schema name the check accepts a document of any schema in the frame's folder instead
  // of one particular schema.
  Check(L"IFrameScanEvents::OnScanResponse", response, nullptr);
  return Notified(Take(FrameInterface::ScanEvents, L"OnScanResponse", {ArgumentText(invokeId), ArgumentText(response)}));
}
STDMETHODIMP ScanEventsOfFrame::OnScanHardwareResponse(FdtUUIDString invokeId, FdtXmlDocument response) {
  Check(L"IFrameScanEvents::OnScanHardwareResponse", response, nullptr);
  return Notified(Take(FrameInterface::ScanEvents, L"OnScanHardwareResponse", {ArgumentText(invokeId), ArgumentText(response)}));
}

// The two texts are recorded in the order given, under the method's own name, and the project is
// left unchanged.
STDMETHODIMP NavigationOfFrame::NavigationA(BSTR first, BSTR second) {
  return Notified(Take(FrameInterface::Navigation, L"NavigationA", {ArgumentText(first), ArgumentText(second)}));
}
STDMETHODIMP NavigationOfFrame::NavigationD(BSTR first, BSTR second) {
  return Notified(Take(FrameInterface::Navigation, L"NavigationD", {ArgumentText(first), ArgumentText(second)}));
}
STDMETHODIMP NavigationOfFrame::NavigationC(BSTR first, BSTR second) {
  return Notified(Take(FrameInterface::Navigation, L"NavigationC", {ArgumentText(first), ArgumentText(second)}));
}
STDMETHODIMP NavigationOfFrame::NavigationB(BSTR first, BSTR second) {
  return Notified(Take(FrameInterface::Navigation, L"NavigationB", {ArgumentText(first), ArgumentText(second)}));
}

// --- the container ---------------------------------------------------------------------------------

CFrameContainer::CFrameContainer(std::shared_ptr<FrameCore> core, std::wstring node)
    : core_(std::move(core)), node_(std::move(node)) {
  // The faces are members, so this plain back pointer cannot outlive its target. It has to be set
  // before a face is handed out, because a face reaches its count, core and tag through it.
  container_.owner = this;
  events_.owner = this;
  events2_.owner = this;
  audit_.owner = this;
  activeX_.owner = this;
  dialog_.owner = this;
  topology_.owner = this;
  scan_.owner = this;
  navigation_.owner = this;
}

CFrameContainer* CFrameContainer::Create(std::shared_ptr<FrameCore> core, std::wstring node) {
  // The caller owns the initial reference and has to attach it, not add another. The shared core
  // lives on for as long as the DTM holds one of the faces.
  return new CFrameContainer(std::move(core), std::move(node));
}

HRESULT CFrameContainer::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IUnknown* face = nullptr;
  // Reads the switch at the time of the query. Switching an interface off hides it from later
  // queries, while a face pointer the DTM already holds goes on working. IDispatch leads to the
  // container face and so disappears together with it.
  auto offer = [&](FrameInterface itf, IUnknown* p) {
    if (core_->Enabled(itf)) face = p;
  };
  if (riid == IID_IUnknown) face = this;
  else if (riid == IID_IFdtContainer || riid == IID_IDispatch) offer(FrameInterface::Container, &container_);
  else if (riid == IID_IDtmEvents) offer(FrameInterface::DtmEvents, &events_);
  else if (riid == IID_IDtmEvents2) offer(FrameInterface::DtmEvents2, &events2_);
  else if (riid == IID_IDtmAuditTrailEvents) offer(FrameInterface::AuditTrailEvents, &audit_);
  else if (riid == IID_IFdtActiveX) offer(FrameInterface::ActiveX, &activeX_);
  else if (riid == IID_IFdtDialog) offer(FrameInterface::Dialog, &dialog_);
  else if (riid == IID_IFdtTopology) offer(FrameInterface::Topology, &topology_);
  // The two ids in use are read at each query: they are settings.
  else if (riid == IID_IFrameScanEvents) offer(FrameInterface::ScanEvents, &scan_);
  else if (riid == IID_IFrameNavigation) offer(FrameInterface::Navigation, &navigation_);
  // An unknown id and a switched-off interface look the same to the DTM, and the pointer has
  // already been cleared.
  if (!face) return E_NOINTERFACE;
  face->AddRef();
  *ppv = face;
  return S_OK;
}

ULONG CFrameContainer::AddRef() { return ++refs_; }

ULONG CFrameContainer::Release() {
  // The count is copied first, because refs_ no longer exists once the object has deleted itself.
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

}  // namespace frame
