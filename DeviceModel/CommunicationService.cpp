/*
 * Moves single parameters between the selected memory and the device. A read or write first
 * decides under the parameter lock whether a transfer is due, releases the lock, lets the selector
 * name the command and hands it to ExecuteReadCommand or ExecuteWriteCommand, which a subclass
 * implements. Errors are collected as a CBaseException and end in FailTransfer, which reports them
 * and throws. The optimizer is shared by these paths: a finished read takes its id out, a failure
 * empties it. The ExecutePossible functions run the device methods of all plain parameters in a
 * transaction and are meant to be called around its exchange.
 */
#include "DeviceModel/CommunicationService.h"

#include <set>
#include <stdexcept>

#include "DeviceModel/CommandAssembler.h"
#include "DeviceModel/CommandSelection.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/CommunicationOptimizer.h"
#include "DeviceModel/HARTCommand.h"
#include "DeviceModel/Operations.h"
#include "DeviceModel/Parameters.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "dtmbase/AutoLock.h"
#include "dtmbase/DTMNotification.h"
#include "dtmbase/UIManager.h"
#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/LanguageSupport.h"
#include "platform/com/Format.h"
#include "platform/win32/Utf16.h"

namespace {

const char kSourceFile[] = ".\\CommunicationService";

_bstr_t Location(const wchar_t* function, LONG line) { return FormatLocation(function, kSourceFile, line); }

_bstr_t Formatted(const _bstr_t& format, const platform::FormatArg& argument) {
  return platform::FormatW(format.length() ? format.wstr().c_str() : L"", argument).c_str();
}

}  // namespace

// The assembler and the optimizer start out null. The code below therefore tests the optimizer
// before each use, and new code has to do the same.
CCommunicationService::CCommunicationService(ICommonServices* commonServices, IParameters* parameters,
                                             IDTMNotification* notification, IContainerServices* containerServices,
                                             CUIManager* uiManager)
    : m_Parameters(parameters),
      m_Notification(notification),
      m_UserDialog(containerServices),
      m_CommandSelector(std::make_unique<CCommandSelector>(commonServices)),
      m_CommonServices(commonServices),
      m_UIManager(uiManager) {}

CCommunicationService::~CCommunicationService() {
  // Left to themselves, the members would go in reverse order of declaration, the optimizer first.
  // Here it goes last, although CCommunicationOptimizer keeps plain pointers to the other two; its
  // destructor may therefore touch nothing but its own lock.
  m_CommandAssembler.reset();
  m_CommandSelector.reset();
  m_Optimizer.reset();
}

void CCommunicationService::Log(LONG levelCode, const _bstr_t& message, const _bstr_t& extra) {
  if (m_CommonServices && m_CommonServices->GetLogger()) m_CommonServices->GetLogger()->Log(levelCode, message, extra);
}

// The callers in this class take the parameter lock before the call and keep it while they use the
// reference.
IVirtualMemory& CCommunicationService::SelectedMemory() {
  IVirtualMemory* memory = m_Parameters->GetSelectedMemory();
  if (!memory) throw std::runtime_error(platform::ToUtf8(GetText(L"UNKNOWN_VIRTUAL_MEMORY").wstr()));
  return *memory;
}

// --- reading and writing ----------------------------------------------------------------------------

void CCommunicationService::FailTransfer(CBaseException& error, LONG parameterId, bool write, const _bstr_t& location) {
  _bstr_t message;
  {
    // The lock covers only the search for the parameter and its label. It is released before the
    // frame is notified, so a slow or re-entering receiver does not run inside this scope.
    CAutoLock lock(m_Parameters->GetCriticalSection());
    // Asks for the pointer instead of calling SelectedMemory, whose exception for a missing memory
    // would replace the error being reported. Without a memory the message names the id alone.
    IVirtualMemory* memory = m_Parameters->GetSelectedMemory();
    // The sign is tested before the cast, since -1 would turn into the id 4294967295.
    CParameterBase* parameter =
        memory && parameterId >= 0 && memory->Contains(static_cast<ULONG>(parameterId))
            ? memory->GetParameter(static_cast<ULONG>(parameterId))
            : nullptr;
    if (parameter) {
      message = Formatted(GetText(write ? L"ERROR_WRITING_PARAM" : L"COMMUNICATION_SERVICE_ERROR_READING_PARAM"),
                          GetText(parameter->GetLabel()).wstr());
    } else {
      message = Formatted(GetText(L"COMMUNICATION_SERVICE_PARAM_NOT_EXIST"), parameterId);
    }
  }
  Log(CDeviceModelLogger::kError, write ? L"Error writing parameter" : L"Error reading parameter", message);
  if (m_Notification) m_Notification->SignalError(message);
  // Ids may be covered by a command that has now failed. If they stayed in the set, later reads of
  // the batch would be skipped although their values never arrived.
  if (ICommunicationOptimizer* optimizer = GetCommunicationOptimizer()) optimizer->Clear();
  throw CBaseException(location, error);
}

bool CCommunicationService::IsInSelectedMemory(LONG parameterId) {
  CAutoLock lock(m_Parameters->GetCriticalSection());
  // A negative id answers false before a memory is asked for; for other ids a missing memory is an
  // exception, not a false.
  return parameterId >= 0 && SelectedMemory().Contains(static_cast<ULONG>(parameterId));
}

void CCommunicationService::ReadParameter(LONG parameterId) {
  bool completed = false;
  CBaseException error = TryAndTranslate(CODE_LOCATION(L"CCommunicationService::ReadParameter", kSourceFile), [&] {
    // An id that only a command carries is read by that command, without the parameter's tests.
    if (m_CommandSelector->HasReadCommand(parameterId) && !IsInSelectedMemory(parameterId)) {
      ExecuteReadCommand(GetCommandIdentifierForParameterRead(parameterId));
      completed = true;
      return;
    }
    bool transfer = false;
    {
      // Only the tests run in this scope. The exchange follows after its end, so that this
      // function does not keep other threads from the parameters while the device answers.
      CAutoLock lock(m_Parameters->GetCriticalSection());
      // Throws for an id the memory lacks or that is no primitive parameter.
      CPrimitiveParameter* parameter = SelectedMemory().GetPrimitiveParameter(static_cast<ULONG>(parameterId));
      const LONG handling = parameter->GetHandling();
      // A parameter that fails one of these tests is no error: nothing is sent and the read still
      // counts as completed.
      transfer = parameter->IsVisible() && m_CommandSelector->HasReadCommand(parameterId) &&
                 (handling == PARAMETER_HANDLING_READ_ONLY || handling == PARAMETER_HANDLING_READ_WRITE);
    }
    if (transfer) ExecuteReadCommand(GetCommandIdentifierForParameterRead(parameterId));
    completed = true;
  });
  if (completed) {
    // Coverage of an id ends with its read, even when the tests left it without an exchange. The
    // next NeedsRead for it then finds it new and asks for the command again.
    if (ICommunicationOptimizer* optimizer = GetCommunicationOptimizer()) optimizer->Remove(static_cast<ULONG>(parameterId));
  }
  if (error.IsSet()) FailTransfer(error, parameterId, false, Location(L"CCommunicationService::ReadParameter", __LINE__));
}

void CCommunicationService::WriteParameter(LONG parameterId, bool reReadDependents) {
  CBaseException error = TryAndTranslate(CODE_LOCATION(L"CCommunicationService::WriteParameter", kSourceFile), [&] {
    // An id outside the selected memory has no parameter object and so no list of dependents,
    // which is why this branch ends without re-reading, whatever the caller asked for.
    if (m_CommandSelector->HasWriteCommand(parameterId) && !IsInSelectedMemory(parameterId)) {
      ExecuteWriteCommand(GetCommandIdentifierForParameterWrite(parameterId));
      return;
    }
    bool transfer = false;
    {
      CAutoLock lock(m_Parameters->GetCriticalSection());
      CPrimitiveParameter* parameter = SelectedMemory().GetPrimitiveParameter(static_cast<ULONG>(parameterId));
      const LONG handling = parameter->GetHandling();
      // Unlike the read, this does not ask whether a command exists. A writable parameter without
      // a write command gets as far as the selector, whose exception then makes the write fail
      // instead of being passed over silently.
      transfer = parameter->IsVisible() && handling != PARAMETER_HANDLING_READ_ONLY && handling != PARAMETER_HANDLING_NONE;
    }
    if (!transfer) return;
    ExecuteWriteCommand(GetCommandIdentifierForParameterWrite(parameterId));
    // This is still inside the guarded step. A dependent that cannot be read makes the whole call
    // fail, although the device already has the written value, and the frame is told of the failed
    // read first and of the failed write after it.
    if (reReadDependents) ReReadDependentParameters(parameterId);
  });
  if (error.IsSet()) FailTransfer(error, parameterId, true, Location(L"CCommunicationService::WriteParameter", __LINE__));
}

void CCommunicationService::ReReadDependentParameters(LONG parameterId) {
  CAutoFlag reReading(m_ReReading);
  // Ids are collected instead of pointers, because the reads below run after the lock is released
  // and look each parameter up again.
  std::vector<ULONG> dependents;
  {
    CAutoLock lock(m_Parameters->GetCriticalSection());
    CPrimitiveParameter* parameter = SelectedMemory().GetPrimitiveParameter(static_cast<ULONG>(parameterId));
    for (CPrimitiveParameter* dependent : parameter->GetDependents())
      if (dependent) dependents.push_back(static_cast<ULONG>(dependent->GetId()));
  }
  if (dependents.empty()) return;
  ICommunicationOptimizer* optimizer = GetCommunicationOptimizer();
  if (!optimizer) {
    // Without an optimizer each dependent costs its own exchange, even when one reply would carry
    // several of them.
    for (ULONG id : dependents) ReadParameter(static_cast<LONG>(id));
    return;
  }
  // All decisions are made before the first read, because ReadParameter takes its id out of the
  // coverage. Say 10 and 11 share one reply: NeedsRead(10) is true and covers both, NeedsRead(11)
  // is false, and one exchange serves both. Reading 10 between the two questions would uncover it,
  // make the reply look new for 11 and send the same command twice.
  std::set<ULONG> toRead;
  for (ULONG id : dependents) {
    if (optimizer->NeedsRead(id)) {
      // NeedsRead covers only the plain parameter items of the reply. An id that the reply reaches
      // through an indexed item gets covered here.
      optimizer->Add(id);
      toRead.insert(id);
    }
  }
  for (ULONG id : toRead) ReadParameter(static_cast<LONG>(id));
}

void CCommunicationService::HandleCommunicationRequest(const CCommunicationServiceRequest& request) {
  switch (request.kind) {
    case COMMUNICATION_REQUEST_READ:
      ReadParameter(request.parameterId);
      return;
    case COMMUNICATION_REQUEST_WRITE:
      WriteParameter(request.parameterId, true);
      return;
    default:
      // COMMUNICATION_REQUEST_COMMAND ends here as well. The caller gets no exception, so the log
      // line is the only sign that nothing was done.
      Log(CDeviceModelLogger::kError, L"Unknown request", L"CCommunicationService::HandleCommunicationRequest");
  }
}

ICommunicationOptimizer* CCommunicationService::GetCommunicationOptimizer() { return m_Optimizer.get(); }

// Pointers obtained earlier from GetCommunicationOptimizer are dead after this call. The argument
// must not be the optimizer already held, which would be deleted and yet stay stored.
void CCommunicationService::SetCommunicationOptimizer(ICommunicationOptimizer* optimizer) { m_Optimizer.reset(optimizer); }

void CCommunicationService::SetActionExecutor(IOperations* operations) { m_ActionExecutor = operations; }

CCommandIdentifier CCommunicationService::GetCommandIdentifierForParameterRead(LONG parameterId) {
  return m_CommandSelector->GetCommandIdentifierForParameter(parameterId, false);
}

CCommandIdentifier CCommunicationService::GetCommandIdentifierForParameterWrite(LONG parameterId) {
  return m_CommandSelector->GetCommandIdentifierForParameter(parameterId, true);
}

// --- the communicating state -------------------------------------------------------------------------

void CCommunicationService::SetIsCommunicating(bool communicating) {
  TryAndLog(L"", CATCH_LOCATION(kSourceFile), [&] {
    try {
      // The change and its notification under one lock, so that the user interfaces receive the
      // changes of several threads in the order in which they were made.
      std::lock_guard<std::mutex> lock(m_CommunicatingLock);
      // The exchange returns the former state, so the calls true, true, false give two broadcasts,
      // not three. The state is stored before the broadcast and stays changed if that fails. The
      // mutex is not re-entrant: a receiver running on this thread must not call
      // SetIsCommunicating.
      if (m_Communicating.exchange(communicating) == communicating) return;
      if (m_UIManager)
        m_UIManager->NotifyAll(1, communicating ? L"<DTMInfo isCommunicating='1' />" : L"<DTMInfo isCommunicating='0' />");
    } catch (...) {
      Log(CDeviceModelLogger::kError, L"Unknown Error", L"CCommunicationService::SetIsCommunicating");
    }
  });
}

// --- actions ---------------------------------------------------------------------------------------------

bool CCommunicationService::ExecuteAction(ActionKind kind, LONG parameterId) {
  static const wchar_t* const kLocations[] = {
      L"CCommunicationService::ExecutePreReadAction", L"CCommunicationService::ExecutePostReadAction",
      L"CCommunicationService::ExecutePreWriteAction", L"CCommunicationService::ExecutePostWriteAction"};
  // The kind serves as the index, so the texts must keep the order of the ActionKind enumerators;
  // the same holds for the table in ExecutePossibleActions.
  const wchar_t* location = kLocations[static_cast<int>(kind)];
  // Loaded once, so that the null test and the later call use the same pointer even if another
  // thread sets a new executor in between. The executor is not owned and must live until its
  // method has returned.
  IOperations* executor = m_ActionExecutor.load();
  if (!executor) return true;
  LONG methodId = 0;
  CBaseException error = TryAndTranslate(CodeLocation{location, kSourceFile, __LINE__}, [&] {
    CAutoLock lock(m_Parameters->GetCriticalSection());
    CParameterBase* parameter = SelectedMemory().GetParameter(static_cast<ULONG>(parameterId));
    auto* actions = dynamic_cast<IParameterAction*>(parameter);
    // A parameter without the action interface leaves methodId at 0. That means there is nothing
    // to run, and the answer below is true.
    if (!actions) return;
    switch (kind) {
      case ActionKind::PreRead: methodId = actions->GetPreReadAction(); break;
      case ActionKind::PostRead: methodId = actions->GetPostReadAction(); break;
      case ActionKind::PreWrite: methodId = actions->GetPreWriteAction(); break;
      case ActionKind::PostWrite: methodId = actions->GetPostWriteAction(); break;
    }
  });
  bool result = true;
  if (!error.IsSet() && methodId != 0) {
    // The method runs without the parameter lock: it may communicate and show pages.
    error = TryAndTranslate(CodeLocation{location, kSourceFile, __LINE__},
                            [&] { result = executor->ExecuteMethod(methodId, L""); });
  }
  // Catches the failures of both steps, the lookup of the method id and the method itself.
  if (error.IsSet()) {
    Log(CDeviceModelLogger::kError, L"Error executing action", error.GetErrorText());
    return false;
  }
  // A method that answers false stops the transfer too; the log says which.
  if (!result) Log(CDeviceModelLogger::kError, L"Error executing action", Formatted(L"Method %d answered false", methodId));
  return result;
}

bool CCommunicationService::ExecutePreReadAction(LONG parameterId) { return ExecuteAction(ActionKind::PreRead, parameterId); }
bool CCommunicationService::ExecutePostReadAction(LONG parameterId) { return ExecuteAction(ActionKind::PostRead, parameterId); }
bool CCommunicationService::ExecutePreWriteAction(LONG parameterId) { return ExecuteAction(ActionKind::PreWrite, parameterId); }
bool CCommunicationService::ExecutePostWriteAction(LONG parameterId) {
  return ExecuteAction(ActionKind::PostWrite, parameterId);
}

void CCommunicationService::ExecutePossibleActions(ActionKind kind, CCommand* command, LONG transactionNumber) {
  static const wchar_t* const kLocations[] = {
      L"CCommunicationService::ExecutePossiblePreReadActions", L"CCommunicationService::ExecutePossiblePostReadActions",
      L"CCommunicationService::ExecutePossiblePreWriteActions", L"CCommunicationService::ExecutePossiblePostWriteActions"};
  const CTransaction* transaction = command ? command->GetTransaction(transactionNumber) : nullptr;
  if (!transaction) return;
  // A read brings its values in the reply and a write sends them in the request, so the kind
  // decides which item list names the parameters concerned.
  const bool reply = kind == ActionKind::PreRead || kind == ActionKind::PostRead;
  // The ids are copied first, so that the transaction's item list is not being walked while device
  // methods run, which may communicate themselves. Constants and indexed items are left out.
  std::vector<LONG> ids;
  for (const auto& item : reply ? transaction->GetReplyItems() : transaction->GetRequestItems())
    if (item->GetKind() == ITEM_KIND_PARAMETER) ids.push_back(item->GetParameterId());
  // The first failure ends the loop: with the ids 3, 5 and 8 and a failing action on 5, the action
  // of 8 does not run.
  for (LONG id : ids) {
    if (ExecuteAction(kind, id)) continue;
    // A failed action before the exchange stops the transfer as a failure; after the exchange the
    // transfer took place, and the step only ends.
    if (kind == ActionKind::PreRead || kind == ActionKind::PreWrite)
      throw CBaseException(Location(kLocations[static_cast<int>(kind)], __LINE__), _bstr_t(L"Error executing action"),
                           _bstr_t(L""));
    throw CBaseException();
  }
}

void CCommunicationService::ExecutePossiblePreReadActions(CCommand* command, LONG transactionNumber) {
  ExecutePossibleActions(ActionKind::PreRead, command, transactionNumber);
}
void CCommunicationService::ExecutePossiblePostReadActions(CCommand* command, LONG transactionNumber) {
  ExecutePossibleActions(ActionKind::PostRead, command, transactionNumber);
}
void CCommunicationService::ExecutePossiblePreWriteActions(CCommand* command, LONG transactionNumber) {
  ExecutePossibleActions(ActionKind::PreWrite, command, transactionNumber);
}
void CCommunicationService::ExecutePossiblePostWriteActions(CCommand* command, LONG transactionNumber) {
  ExecutePossibleActions(ActionKind::PostWrite, command, transactionNumber);
}

// --- failures of the raw exchange --------------------------------------------------------------------------

void CCommunicationService::SignalSyncronizerCommunicationError(const CBaseException& error) {
  if (m_CommonServices && m_CommonServices->GetLogger())
    Log(CDeviceModelLogger::kError, L"Error during communication with synchronizer!", error.Format(L"%s %m %d"));
  if (m_Notification) m_Notification->SignalError(GetText(L"DEVICE_COMMUNICATION_ERROR"));
  // The coverage counts on replies that may now never come, so it is dropped before the exception
  // leaves.
  if (ICommunicationOptimizer* optimizer = GetCommunicationOptimizer()) optimizer->Clear();
  SetIsCommunicating(false);
  // The details of the error passed in go only into the log line above; the exception thrown here
  // carries a fixed text instead.
  throw CBaseException(Location(L"CCommunicationService::SignalSyncronizerCommunicationError", __LINE__),
                       _bstr_t(L"Error during communication with synchronizer!"), _bstr_t(L""));
}
