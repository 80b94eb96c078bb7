// The edit sessions of the user interfaces: the requests they ask for through the parameter access
// (_ManageEditSession, the parameter reads and post-edit writes, their cancellation) and what the
// worker does with them.
#include <memory>

#include "DeviceModel/AuditService.h"
#include "DeviceModel/CommandAssembler.h"
#include "DeviceModel/CommunicationOptimizer.h"
#include "DeviceModel/CommunicationService.h"
#include "DeviceModel/DocumentationService.h"
#include "DeviceModel/HARTDeviceModel.h"
#include "DeviceModel/HARTIdentificationService.h"
#include "DeviceModel/OnlineConsistencyService.h"
#include "DeviceModel/Parameters.h"
#include "DeviceModel/UIService.h"
#include "DeviceModel/VirtualMemory.h"
#include "documents/MethodPageLayoutBuilder.h"
#include "dtmbase/DTMStateMachine.h"
#include "dtmbase/PersistenceManager.h"
#include "dtmbase/UIManager.h"
#include "dtmcore/CoreCodes.h"
#include "dtmcore/DTMCoreImpl.h"
#include "dtmcore/EditSessionPredicate.h"
#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/ErrorCodes.h"
#include "foundation/Conversions.h"
#include "foundation/LanguageSupport.h"
#include "foundation/Logger.h"
#include "foundation/NamespaceManager.h"
#include "foundation/StringUtilities.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"

namespace {

using namespace core_codes;

// Takes what a user interface asks for on the calling thread, turns it into a heap-allocated
// CommandRequest and hands it to m_RequestQueue; ProcessEditSessionRequest later carries it out.
// _ManageEditSession is the general entry with a sub-kind and a text, while ReadParameter and
// PostEditAction post reads and writes under the caller's ProgID so that they can be cancelled per
// user interface. The communication optimizer is shared by both sides: it is asked before a read
// is queued, told after one is queued, and cleared when reads are cancelled. Work on the online
// memory needs a communicating state and a passed identity check; other memories are served from
// the device model alone.
const char kSourceFile[] = ".\\EditSession";


// The sub-kinds of an edit-session request.
enum EditSubKind : LONG {
  // _ManageEditSession receives these numbers as a plain LONG from its caller, so a changed value
  // changes what existing callers ask for. The value 10 has no entry; a sub-kind without a case is
  // still queued, and the worker then does nothing specific for it.
  kClearOptimizer = 0,
  kConsistencyControl = 1,
  kCommitEdit = 2,
  kRevertEdit = 3,
  kReadParameter = 4,
  kWriteParameter = 5,
  kCancelReads = 6,
  kCancelWrites = 7,
  kPrintDocumentation = 8,
  kRegisterUserDocumentation = 9,
  kLogAuditEvent = 11,
  kPreEditActions = 12,
  kPostEditAction = 13,
  kHartExchange = 14,
};
constexpr wchar_t kCancelConsistencyUpload[] = L"CancelConsistencyUpload";

// The requests of the communication service.
constexpr LONG kServiceRead = 0;
constexpr LONG kServiceWrite = 1;
constexpr LONG kServiceExchange = 2;

// The parameter event of a value stored (here: marked unavailable).
constexpr LONG kValueEvent = 100;

// The page that the user interfaces show while an edit action runs, and its end.
constexpr LONG kEditActionPageCode = 1600;
constexpr LONG kEditActionEndCode = 1601;
constexpr wchar_t kMethodPageTemplate[] =
    L"<MethodPage>\t<UILayoutDescription>\t</UILayoutDescription>\t<ControlData>\t</ControlData>\t<Response>\t"
    L"</Response></MethodPage>";
constexpr wchar_t kEditActionRunKey[] = L"DTMCOREIMPL_EDITACTION_RUN";
constexpr wchar_t kPreEditDisconnectKey[] = L"PREEDIT_ACTION_DEVICE_DISCONNECT";
constexpr wchar_t kPostEditDisconnectKey[] = L"POSTEDIT_ACTION_DEVICE_DISCONNECT";

// The data set's state after an offline commit: valid and modified.
constexpr LONG kDataSetValidModified = 1;

// The caller owns the returned request until it passes it to PostRequest. The name decides who can
// cancel it: the ProgID for requests of ReadParameter and PostEditAction, an empty text for those
// of _ManageEditSession.
CommandRequest* NewEditRequest(LONG memoryId, LONG subKind, const _bstr_t& text, const _bstr_t& name) {
  auto* request = new CommandRequest;
  request->kind = kEditSessionRequest;
  request->memoryId = memoryId;
  request->subKind = subKind;
  request->text = text;
  request->name = name;
  request->caller = L"";
  return request;
}

// A BSTR argument that may be null.
_bstr_t Text(BSTR value) { return value ? _bstr_t(value) : _bstr_t(L""); }

}  // namespace

bool CDTMCoreImpl::IsCommunicating() { return CDTMStateMachine::IsCommunicationState(GetState()); }

// Null is an ordinary answer here, given without a device model or communication service. Callers
// then work without duplicate filtering: a read is queued each time it is asked for.
ICommunicationOptimizer* CDTMCoreImpl::CommunicationOptimizer() {
  if (!m_DeviceModel) return nullptr;
  ICommunication* communication = m_DeviceModel->GetCommunicationService();
  return communication ? communication->GetCommunicationOptimizer() : nullptr;
}

// Takes ownership in both outcomes. A refused request is deleted here, which also runs an armed
// pageEnd and so closes its page; an accepted one belongs to the queue and may already be running,
// so the caller must not touch the pointer after this call.
bool CDTMCoreImpl::PostRequest(CommandRequest* request, bool atHead) {
  const bool posted = atHead ? m_RequestQueue.EnqueueFront(request) : m_RequestQueue.Enqueue(request);
  if (!posted) delete request;
  return posted;
}

void CDTMCoreImpl::EndEditActionPage() {
  if (CUIManager* manager = GetUIManager()) manager->NotifyAll(kEditActionEndCode, L"");
}

// Runs on the calling thread, before the request is queued, so the page is announced while the
// action still waits its turn. The page is made from an empty template that the builder fills with
// one generic view and a caption in the current language.
void CDTMCoreImpl::ShowEditActionPage(CommandRequest* request) {
  CNullNamespaceManager noNamespaces;
  IXMLDOMDocument2Ptr page = GetXMLLoader()->LoadFromString(kMethodPageTemplate, false, noNamespaces);
  CMethodPageLayoutBuilder builder(page);
  builder.CreateGenericView(1, 0, false, 0);
  builder.AddCaptionControl(1, CStringUtilities::Trim(GetLanguageSupport()->GetText(kEditActionRunKey)));
  const _bstr_t xml = builder.GetXML();
  // The close is armed before the page is shown: from now on the request ends it exactly once.
  request->pageEnd = std::make_unique<CFinalAction>([this] { EndEditActionPage(); });
  if (CUIManager* manager = GetUIManager()) manager->NotifyAll(kEditActionPageCode, xml);
}

// The HRESULT tells only whether the call itself went through; whether the request was taken is in
// accepted, which starts as false and stays so on each early return that does not set it. Thus a
// full queue gives S_OK with accepted false.
HRESULT CDTMCoreImpl::_ManageEditSession(LONG memoryId, LONG subKind, BSTR text, VARIANT_BOOL* accepted) {
  if (accepted) *accepted = VARIANT_FALSE;
  const bool done = TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::_ManageEditSession", kSourceFile), [&] {
    if (m_ShuttingDown) {
      GetLogger()->Log(LOG_LEVEL_LIBRARY_TRACE, CDTMStateMachine::GetStateName(GetState()),
                       L"CDTMCoreImpl::_ManageEditSession - shutting down!!!", L"", L"");
      return;
    }
    // The queue is started on first use, so a DTM whose user interfaces never ask for anything
    // needs no worker for them.
    if (!m_RequestQueue.IsRunning()) m_RequestQueue.Start(this, &CDTMCoreImpl::ProcessRequest);
    const _bstr_t payload = Text(text);
    // This cancellation is carried out at once on the calling thread and not queued, because it
    // would otherwise wait behind the very work it is to stop. It also stands before the queue
    // limit, so a full queue cannot hold it up.
    if (subKind == kConsistencyControl && payload == kCancelConsistencyUpload) {
      if (m_DeviceModel)
        if (COnlineConsistencyService* consistency = m_DeviceModel->GetOnlineConsistencyService()) {
          consistency->CancelOnlineConsistency();
          // Online requests run only while this state is 1, so setting it to 0 takes back an
          // earlier positive result; the next online request goes through EnsureDeviceIdentity
          // before it may continue.
          m_IdentityCheckState = 0;
        }
      return;
    }
    // The limit is inclusive: with m_MaxQueueItems at 50, the call that finds 50 waiting requests
    // is turned away. ReadParameter and PostEditAction do not make this check and rely on the
    // queue's own answer.
    if (m_RequestQueue.GetCount() >= static_cast<size_t>(m_MaxQueueItems)) return;

    bool answer = true;
    // The unique_ptr covers the paths that leave without queueing, including exceptions while the
    // page is built. release() must come only in the PostRequest call, which deletes a refused
    // request itself; otherwise it would be freed twice.
    std::unique_ptr<CommandRequest> request(NewEditRequest(memoryId, subKind, payload, L""));
    if (IsOnlineMemoryId(memoryId) && (subKind == kCancelReads || subKind == kCancelWrites)) {
      // The predicate without a name matches each queued request of the sub-kind, so this also
      // removes reads or writes that ReadParameter and PostEditAction queued under a ProgID. The
      // request built above is not needed and is freed on return.
      m_RequestQueue.RemoveIf(CManageEditSessionPredicate(subKind == kCancelReads ? kReadParameter : kWriteParameter));
      // The removed reads are still noted in the optimizer as asked for. Without the clearing,
      // NeedsRead could go on answering false for values that nobody will fetch any more.
      if (subKind == kCancelReads) ClearCommunicationOptimizer();
      if (accepted) *accepted = VARIANT_TRUE;
      return;
    }
    bool atHead = false;
    switch (subKind) {
      case kClearOptimizer:
        ClearCommunicationOptimizer();
        atHead = true;
        break;
      case kReadParameter:
        if (ICommunicationOptimizer* optimizer = CommunicationOptimizer()) {
          const ULONG parameterId = CConversions::to_ulong(payload);
          // For example, with payload "1234" and a parameter 1234 that needs no read, the caller
          // gets accepted true and the queue stays unchanged. If it does need one, the request
          // goes to the tail and 1234 is added to the optimizer only once the queue has taken it.
          if (!optimizer->NeedsRead(parameterId)) {
            // The value is current: nothing to read, and the read counts as done.
            if (accepted) *accepted = VARIANT_TRUE;
            return;
          }
          // Only a read that is queued is known to the optimizer; a refused one is tried next time.
          answer = PostRequest(request.release(), false);
          if (answer) optimizer->Add(parameterId);
          if (accepted) *accepted = answer ? VARIANT_TRUE : VARIANT_FALSE;
          return;
        }
        // Reached only without an optimizer: the read then goes to the tail through the common
        // posting below, with no check for duplicates.
        break;
      case kWriteParameter:
        // The write changes the device's value, so what the optimizer holds for the command of
        // this parameter is no longer current. Invalidating it before the write is queued lets a
        // following read be queued again; placing the write at the head puts it before the reads
        // already waiting.
        if (ICommunicationOptimizer* optimizer = CommunicationOptimizer())
          optimizer->InvalidateCommand(CConversions::to_ulong(payload));
        atHead = true;
        break;
      case kPrintDocumentation:
        atHead = true;
        break;
      case kPreEditActions: {
        // The flag starts as "0", so a missing user interface service, view data that does not
        // load or a missing ViewData element all mean that there are no pre-edit actions. Only the
        // exact text "1" continues; otherwise the call ends with accepted false and no page is
        // shown.
        _bstr_t flag = L"0";
        IUIService* ui = m_DeviceModel ? m_DeviceModel->GetUIService() : nullptr;
        if (ui) {
          CNullNamespaceManager noNamespaces;
          IXMLDOMDocument2Ptr viewData =
              GetXMLLoader()->LoadFromString(ui->GetViewData(memoryId, payload), false, noNamespaces);
          IXMLDOMNodePtr element = viewData ? viewData->selectSingleNode(L"//ViewData") : nullptr;
          if (element) flag = CXMLUtilities::GetAttributeValue(element, L"", L"preEditActionFlag");
        }
        if (!(flag == L"1")) return;
        ShowEditActionPage(request.get());
        break;
      }
      case kPostEditAction: {
        if (!m_DeviceModel) return;
        const LONG parameterId = CConversions::to_int(payload);
        // Ids that count as online are mapped to the one online memory; another id is used as it
        // stands. The worker receives the original memoryId, not the mapped one.
        IVirtualMemory* memory =
            m_DeviceModel->GetParameters()->GetMemory(IsOnlineMemoryId(memoryId) ? kOnlineMemoryId : memoryId);
        auto* parameter = dynamic_cast<CPrimitiveParameter*>(memory->GetParameter(parameterId));
        // The cast gives null for an unknown parameter and for one that is not primitive. Both end
        // here, as does a parameter without a post-edit action, before a page is shown that would
        // have nothing to wait for.
        if (!parameter || parameter->GetPostEditAction() == 0) return;
        ShowEditActionPage(request.get());
        break;
      }
      default:
        break;
    }
    // A refused request is dropped (closing its page, if it showed one) and answers false.
    answer = PostRequest(request.release(), atHead);
    if (accepted) *accepted = answer ? VARIANT_TRUE : VARIANT_FALSE;
  });
  return done ? S_OK : E_FAIL;
}

// Nobody waits for the outcome, so errors end here and do not reach the queue's thread. Where a
// branch does not dismiss the request's pageEnd, for instance because the connection was lost
// while the request waited, the page is closed when the request is destroyed.
void CDTMCoreImpl::ProcessEditSessionRequest(CommandRequest* request) {
  if (!request || !m_DeviceModel) return;
  // The state is taken again when the request runs, since it may have changed while the request
  // was queued. An online request that finds no communication is dropped, except for printing,
  // which needs no device.
  const bool communicating = IsCommunicating();
  try {
    if (IsOnlineMemoryId(request->memoryId)) {
      if (communicating) {
        // The actions close the page themselves, whatever they meet.
        if (request->subKind == kPreEditActions) {
          // Responsibility for closing passes from the request to RunPreEditActions, which arms
          // its own action first thing. Without Dismiss the page would be ended a second time when
          // the request is destroyed.
          if (request->pageEnd) request->pageEnd->Dismiss();
          RunPreEditActions(request->memoryId, request->text);
        } else if (request->subKind == kPostEditAction) {
          if (request->pageEnd) request->pageEnd->Dismiss();
          RunPostEditActions(request->memoryId, CConversions::to_int(request->text));
        }
        ExecuteManageEditSessionFromOnlineView(request->subKind, request->text);
      } else if (request->subKind == kPrintDocumentation) {
        if (IDocumentationService* documentation = m_DeviceModel->GetDocumentationService())
          documentation->RequestPrinting(CConversions::to_long(request->text));
      }
      return;
    }
    switch (request->subKind) {
      case kPrintDocumentation:
        if (IDocumentationService* documentation = m_DeviceModel->GetDocumentationService())
          documentation->RequestPrinting(CConversions::to_long(request->text));
        break;
      case kCommitEdit:
        CommitOfflineEdit(request->memoryId);
        break;
      case kRevertEdit:
        RevertEdit(request->memoryId);
        break;
      case kRegisterUserDocumentation: {
        CNullNamespaceManager noNamespaces;
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(request->text, false, noNamespaces);
        // Text that does not load or that lacks DocumentationData registers nothing. The function
        // id comes from the root's functionId attribute, and what is stored is the data element's
        // XML, including its own tag.
        if (!document) break;
        const _bstr_t functionId = CXMLUtilities::GetAttributeValue(document, L"//UserDocumentation", L"functionId");
        IXMLDOMNodePtr data = document->selectSingleNode(L"//UserDocumentation/DocumentationData");
        if (!data) break;
        if (IDocumentationService* documentation = m_DeviceModel->GetDocumentationService())
          documentation->RegisterFunctionDocumentation(CConversions::to_long(functionId), data->Getxml());
        break;
      }
      case kLogAuditEvent:
        // The event is written only inside a transaction that was really started, and
        // StopAuditTransaction belongs to that success alone.
        if (IAuditService* audit = m_DeviceModel->GetAuditService())
          if (audit->StartAuditTransaction()) {
            audit->LogStandardAuditEvent(request->text);
            audit->StopAuditTransaction();
          }
        break;
      default:
        break;
    }
  } catch (...) {
    // The user interface asked and does not wait for an answer; a failed request is dropped.
  }
}

// False means that the device identity was not confirmed. True does not promise a successful
// exchange: an error in the communication is logged by TryAndLog and its result is not passed on.
bool CDTMCoreImpl::ExecuteManageEditSessionFromOnlineView(LONG subKind, const _bstr_t& text) {
  if (subKind == kConsistencyControl) return true;
  if (subKind == kPrintDocumentation) {
    if (m_DeviceModel)
      if (IDocumentationService* documentation = m_DeviceModel->GetDocumentationService())
        documentation->RequestPrinting(CConversions::to_long(text));
    return true;
  }
  // Consistency control and printing have returned by now, as they do not talk to the device here.
  // Whatever remains must pass this check first, so that nothing is read from or written to a
  // device that was not identified.
  EnsureDeviceIdentity();
  if (m_IdentityCheckState != 1) return false;
  TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::ExecuteManageEditSessionFromOnlineView", kSourceFile), [&] {
    ICommunication* communication = m_DeviceModel ? m_DeviceModel->GetCommunicationService() : nullptr;
    if (!communication) return;
    switch (subKind) {
      case kReadParameter:
        communication->HandleCommunicationRequest(
            CCommunicationServiceRequest(kServiceRead, static_cast<LONG>(CConversions::to_ulong(text)), L""));
        break;
      case kWriteParameter:
        communication->HandleCommunicationRequest(
            CCommunicationServiceRequest(kServiceWrite, static_cast<LONG>(CConversions::to_ulong(text)), L""));
        break;
      case kHartExchange:
        // Reads and writes turn the text into a parameter id, whereas an exchange hands the text
        // over unchanged for the communication service to interpret.
        communication->HandleCommunicationRequest(CCommunicationServiceRequest(kServiceExchange, text, L""));
        break;
      default:
        break;
    }
  });
  return true;
}

void CDTMCoreImpl::RunPreEditActions(LONG memoryId, const _bstr_t& text) {
  // The page closes however the actions end.
  CFinalAction end([this] { EndEditActionPage(); });
  IIdentificationService* identification = m_DeviceModel ? m_DeviceModel->GetIdentificationService() : nullptr;
  // The device may have been exchanged or unplugged while the request was queued, so the connected
  // type is checked right before the actions. A missing identification service counts as not
  // connected and gives the same error message.
  if (identification && identification->IsExpectedDeviceTypeConnected()) {
    if (IUIService* ui = m_DeviceModel->GetUIService()) ui->ExecutePreEditActions(memoryId, text);
  } else {
    SignalError(GetLanguageSupport()->GetText(kPreEditDisconnectKey));
  }
}

void CDTMCoreImpl::RunPostEditActions(LONG memoryId, LONG parameterId) {
  CFinalAction end([this] { EndEditActionPage(); });
  IIdentificationService* identification = m_DeviceModel ? m_DeviceModel->GetIdentificationService() : nullptr;
  if (identification && identification->IsExpectedDeviceTypeConnected()) {
    if (IUIService* ui = m_DeviceModel->GetUIService()) ui->ExecutePostEditAction(memoryId, parameterId);
  } else {
    SignalError(GetLanguageSupport()->GetText(kPostEditDisconnectKey));
  }
}

// Only the offline memory is committed here; the worker passes on each id that is not online, and
// the others return without effect.
void CDTMCoreImpl::CommitOfflineEdit(LONG memoryId) {
  if (memoryId != static_cast<LONG>(kOfflineMemoryId) || !m_DeviceModel) return;
  IParameterBufferAdministration* buffer =
      m_DeviceModel->GetParameters()->GetMemory(kOfflineMemoryId)->GetBufferAdministration();
  if (!buffer) return;
  // Must be asked before CommitEdit, because afterwards the changes are no longer uncommitted. The
  // answer decides below whether the data set is marked modified and saved.
  const bool changed = buffer->HasUncommittedChanges();
  buffer->CommitEdit();
  // Cached audit events are committed even when the buffer reported no changes; only the data
  // set's state and the saving depend on that.
  if (IAuditService* audit = m_DeviceModel->GetAuditService())
    if (audit->StartAuditTransaction()) {
      audit->CommitCachedAuditTrailEvents();
      audit->StopAuditTransaction();
    }
  if (!changed) return;
  SetDataSetState(kDataSetValidModified);
  if (CPersistenceManager* persistence = GetPersistenceManager()) {
    persistence->SetDirty();
    persistence->SaveIfDirty();
  }
}

// Unlike the commit, this accepts any memory, with online ids mapped to the online memory. The
// cached audit events are discarded along with the edits, even if the memory has no buffer, so
// that the trail does not report changes that were taken back.
void CDTMCoreImpl::RevertEdit(LONG memoryId) {
  if (!m_DeviceModel) return;
  if (IParameterBufferAdministration* buffer =
          m_DeviceModel->GetParameters()->GetMemory(IsOnlineMemoryId(memoryId) ? kOnlineMemoryId : memoryId)
              ->GetBufferAdministration())
    buffer->RevertEdit();
  if (IAuditService* audit = m_DeviceModel->GetAuditService()) audit->DiscardCachedAuditTrailEvents();
}

// --- parameter reads and post-edit writes -----------------------------------------------------------

HRESULT CDTMCoreImpl::ReadParameter(LONG memoryId, BSTR progId, LONG parameterId, VARIANT_BOOL atHead,
                                    VARIANT_BOOL* queued) {
  if (queued) *queued = VARIANT_FALSE;
  const bool done = TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::ReadParameter", kSourceFile), [&] {
    // The exception leaves the lambda and turns into E_FAIL, while a read that is merely not
    // needed or not possible returns S_OK with queued false.
    if (!m_DeviceModel) throw CBaseException(L"", DTM_E_NOT_INITIALIZED, L"No device model");
    IVirtualMemory* online = m_DeviceModel->GetParameters()->GetMemory(kOnlineMemoryId);
    CPrimitiveParameter* parameter = online->GetPrimitiveParameter(parameterId);
    // A value that does not expire stays valid once it is held, so there is nothing to fetch and
    // queued stays false.
    if (!parameter->GetValueExpires()) return;
    if (!IsCommunicating()) {
      // Without communication the value cannot be refreshed. It is marked unavailable before the
      // event is fired, so that a listener reacting to the event already finds the new state.
      parameter->SetValueAvailable(false);
      online->FireEvent(kValueEvent, static_cast<ULONG>(parameterId));
      return;
    }
    ICommunicationOptimizer* optimizer = CommunicationOptimizer();
    const bool needsRead = !optimizer || optimizer->NeedsRead(parameterId);
    bool posted = false;
    if (needsRead) {
      // The ProgID goes into the request's name, which CancelEditRequests compares. The parameter
      // id travels as decimal text, for example 1234 as "1234", and the worker turns it back into
      // a number.
      posted = PostRequest(NewEditRequest(memoryId, kReadParameter, CConversions::to_long_string(parameterId),
                                          Text(progId)),
                           atHead == VARIANT_TRUE);
      if (posted) {
        if (optimizer) optimizer->Add(parameterId);
        if (queued) *queued = VARIANT_TRUE;
        return;
      }
    }
    // The value the user interface asked for will not come: its command's reply is not valid.
    if (needsRead || !IsCommunicating()) {
      if (auto* commands = dynamic_cast<ICommandBasedCommunication*>(m_DeviceModel->GetCommunicationService()))
        commands->GetCommandAssembler()->InvalidateReplyParameters(
            commands->GetCommandIdentifierForParameterRead(parameterId));
    }
  });
  return done ? S_OK : E_FAIL;
}

HRESULT CDTMCoreImpl::PostEditAction(LONG memoryId, BSTR progId, LONG parameterId, VARIANT_BOOL atHead,
                                     VARIANT_BOOL* queued) {
  if (queued) *queued = VARIANT_FALSE;
  const bool done = TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::PostEditAction", kSourceFile), [&] {
    if (!m_DeviceModel) throw CBaseException(L"", DTM_E_NOT_INITIALIZED, L"No device model");
    CPrimitiveParameter* parameter =
        m_DeviceModel->GetParameters()->GetMemory(kOnlineMemoryId)->GetPrimitiveParameter(parameterId);
    // Decided before anything is built: a value that never expires is never written here.
    if (!parameter->GetValueExpires()) return;
    // Done before posting, so that the optimizer does not treat the old value as current once the
    // write is queued. It stays invalidated even if the queue refuses the request; that costs at
    // most one additional read.
    if (ICommunicationOptimizer* optimizer = CommunicationOptimizer()) optimizer->InvalidateCommand(parameterId);
    if (PostRequest(NewEditRequest(memoryId, kWriteParameter, CConversions::to_long_string(parameterId), Text(progId)),
                    atHead == VARIANT_TRUE)) {
      if (queued) *queued = VARIANT_TRUE;
    }
  });
  return done ? S_OK : E_FAIL;
}

HRESULT CDTMCoreImpl::CancelEditRequests(BSTR progId, VARIANT_BOOL all, VARIANT_BOOL* result) {
  if (result) *result = VARIANT_FALSE;
  const bool done = TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::CancelEditRequests", kSourceFile), [&] {
    if (m_RequestQueue.IsRunning()) {
      // With all set, the name is ignored and each queued read goes. Otherwise only requests with
      // this ProgID match; a null ProgID becomes an empty text and so selects the reads posted by
      // _ManageEditSession. VARIANT_TRUE is -1, so a caller passing 1 gets the selection by name.
      m_RequestQueue.RemoveIf(CManageEditSessionPredicate(kReadParameter, Text(progId), all == VARIANT_TRUE));
      ClearCommunicationOptimizer();
    }
    // True is answered also when the queue is not running, since then there is nothing left to
    // cancel. A request that the worker has already taken from the queue is not affected.
    if (result) *result = VARIANT_TRUE;
  });
  return done ? S_OK : E_FAIL;
}

HRESULT CDTMCoreImpl::CancelPostEditRequests(BSTR progId, VARIANT_BOOL all, VARIANT_BOOL* result) {
  if (result) *result = VARIANT_FALSE;
  const bool done = TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::CancelPostEditRequests", kSourceFile), [&] {
    if (m_RequestQueue.IsRunning()) {
      // Only waiting writes are removed. Reads stay queued, though clearing the optimizer makes it
      // forget them, so the same parameter may be queued for reading once more.
      m_RequestQueue.RemoveIf(CManageEditSessionPredicate(kWriteParameter, Text(progId), all == VARIANT_TRUE));
      ClearCommunicationOptimizer();
    }
    if (result) *result = VARIANT_TRUE;
  });
  return done ? S_OK : E_FAIL;
}
