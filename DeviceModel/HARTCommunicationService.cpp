/*
 * Runs HART commands against the device and carries the outcome into the parameters, the user
 * interfaces and the log. Execute is the core: it has the request assembled, exchanges it under
 * the HART access, has the reply taken apart or invalidated, repeats while the device is busy and
 * then evaluates the status. The read and write commands wrap it with pre and post actions and
 * turn refusals into exceptions. ExecuteCommandRaw is a shorter path that signals a failed
 * exchange instead of rethrowing it. Callers first get an identifier for a parameter, which also
 * writes its bindings into the selected memory.
 */
#include "DeviceModel/HARTCommunicationService.h"

#include <stdexcept>

#include "DeviceModel/AutoHARTAccessRelease.h"
#include "DeviceModel/BaseLibraryInterfaces.h"
#include "DeviceModel/CommandAssembler.h"
#include "DeviceModel/CommandSelection.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/CommunicationOptimizer.h"
#include "DeviceModel/HARTCommand.h"
#include "DeviceModel/HARTParameterInitializer.h"
#include "DeviceModel/Parameters.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/ValueWrapper.h"
#include "communication/HART/HartAccessSynchron.h"
#include "dtmbase/AutoLock.h"
#include "dtmbase/DTMBase.h"
#include "dtmbase/DTMNotification.h"
#include "dtmbase/UIManager.h"
#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/LanguageSupport.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "platform/com/Format.h"
#include "platform/win32/Time.h"

namespace {

const char kSourceFile[] = ".\\HARTCommunicationService";

_bstr_t Location(const wchar_t* function, LONG line) { return FormatLocation(function, kSourceFile, line); }

// A format without text, such as a text key that resolved to nothing, is replaced by an empty
// string, so the formatter gets a valid pointer.
template <class... Args>
_bstr_t Format(const _bstr_t& format, const Args&... args) {
  return platform::FormatW(format.length() ? format.wstr().c_str() : L"", args...).c_str();
}

_bstr_t Decimal(LONG value) { return Format(L"%d", value); }

// Skeleton that EvaluateResponseCode loads anew for each response and fills attribute by
// attribute; the receivers of UI notification 551 get the result, so renaming an attribute here
// changes what they read.
const wchar_t kResponseCodeInfo[] =
    L"<ResponseCodeInfo commandNumber='' commandTransaction='' responseCode='' responseCodeType='' "
    L"responseCodeDescription='' responseCodeHelp=''/>";

// Trace levels of the device-model channel.
constexpr LONG kTraceLevel = 4;
constexpr LONG kResponseMessageLevel = 3;

}  // namespace

// The optimizer works with the raw pointers of the selector and the assembler, so the assembler
// must be created before it. Without common services it gets no name lookup.
CHARTCommunicationService::CHARTCommunicationService(ICommonServices* commonServices, IParameters* parameters,
                                                     IDTMNotification* notification,
                                                     IContainerServices* containerServices, CUIManager* uiManager)
    : CCommunicationService(commonServices, parameters, notification, containerServices, uiManager) {
  m_CommandAssembler = std::make_unique<CCommandAssembler>(this, commonServices, parameters);
  m_Optimizer = std::make_unique<CCommunicationOptimizer>(m_CommandSelector.get(), m_CommandAssembler.get(),
                                                          commonServices ? commonServices->GetNameLookup() : nullptr);
}

CHARTCommunicationService::~CHARTCommunicationService() = default;

// Only a HART bundle changes the access; null or a bundle of another type leaves the present one
// in place. As long as there is none, Execute assembles requests but exchanges nothing.
void CHARTCommunicationService::SetLibraryInterfaces(CBaseLibraryInterfaces* bundle) {
  if (dynamic_cast<CHartBaseLibraryInterfaces*>(bundle)) m_HartAccess = HartAccessOf(bundle);
}

void CHARTCommunicationService::Trace(const _bstr_t& message, const _bstr_t& extra) { Log(kTraceLevel, message, extra); }

// --- requests -------------------------------------------------------------------------------------------

void CHARTCommunicationService::HandleCommunicationRequest(const CCommunicationServiceRequest& request) {
  // Only command requests are handled here; the base class serves the other kinds.
  if (request.kind != COMMUNICATION_REQUEST_COMMAND) {
    CCommunicationService::HandleCommunicationRequest(request);
    return;
  }
  CCommandIdentifierHelper helper;
  helper.ReadCommandIdentifier(request.text2);
  // A text without the element names no command: sending whatever the numbers hold would ask the
  // device for a command nobody chose.
  if (helper.m_CommandNumber < 0 || helper.m_TransactionNumber < 0) {
    Log(CDeviceModelLogger::kError, L"No command identifier in the request",
        L"CHARTCommunicationService::HandleCommunicationRequest");
    return;
  }
  // The returned status is dropped, so a refusal by the device reaches the caller of this method
  // only through the notifications, dialog and log of the evaluation. A failed exchange still
  // throws.
  ExecuteCommand(CCommandIdentifier(helper.m_CommandNumber, helper.m_TransactionNumber));
}

// --- one exchange --------------------------------------------------------------------------------------------

void CHARTCommunicationService::StoreDeviceStatus(BYTE deviceStatus) {
  // Runs for each answer, including those with an error value, because the device status comes
  // with the answer and not with its data. A memory that lacks the status parameter is left alone.
  CAutoLock lock(m_Parameters->GetCriticalSection());
  IVirtualMemory& memory = SelectedMemory();
  if (memory.Contains(STANDARD_HART_DEVICE_STATUS_ID)) memory.SetRawValueFromDevice(STANDARD_HART_DEVICE_STATUS_ID, &deviceStatus);
}

// Used for refused and failed exchanges alike, so that values of an earlier reply do not pass for
// current ones. The updaters run after the invalidation and therefore work on the new state.
void CHARTCommunicationService::InvalidateReply(const CCommandIdentifier& identifier) {
  m_CommandAssembler->InvalidateReplyParameters(identifier);
  CAutoLock lock(m_Parameters->GetCriticalSection());
  SelectedMemory().RunAllUpdaters();
}

// Starts the count at zero; only Execute itself passes a higher one, on its busy retries.
HARTExchangeStatus CHARTCommunicationService::ExecuteCommand(const CCommandIdentifier& identifier) {
  return Execute(identifier, 0);
}

// Performs one attempt and calls itself for each retry. The attempt that ends the chain is the one
// that clears the communicating state and analyses the status; the attempts before it just pass
// that status up, so one call leads to one evaluation however often the device was busy.
HARTExchangeStatus CHARTCommunicationService::Execute(const CCommandIdentifier& identifier, ULONG retries) {
  const LONG command = identifier.GetCommandNumber();
  const LONG transaction = identifier.GetTransactionNumber();
  Trace(L"Command execution started with Command number:", Format(L"%u", static_cast<ULONG>(command)));
  Trace(L"Command execution started with Transaction number:", Decimal(transaction));
  if (Broadcasts()) SetIsCommunicating(true);
  _bstr_t request;
  try {
    request = m_CommandAssembler->AssembleRequest(command, transaction);
  } catch (...) {
    // Nothing was sent: the user interfaces must not go on seeing the DTM communicate.
    if (Broadcasts()) SetIsCommunicating(false);
    throw;
  }
  if (request.length())
    Trace(L"Raw Data Sent to the device", request);
  else
    Trace(L"No data sent to the device", L"");

  HARTExchangeStatus status;
  // Without HART access the block is skipped and the status keeps its initial values, on which the
  // code after the block then works.
  if (m_HartAccess) {
    // Exceptions inside the lambda come back as an error object, so the clean-up below runs
    // outside the exchange and for each kind of failure. The return inside leaves only the lambda,
    // not Execute.
    CBaseException error = TryAndTranslate(CODE_LOCATION(L"CHARTCommunicationService::ExecuteCommand", kSourceFile), [&] {
      // The access is taken before the connection check, so that connecting and exchanging happen
      // under the same access.
      CAutoHARTAccessRelease access(m_HartAccess, kAccessTimeoutMs);
      if (!m_HartAccess->IsConnected()) m_HartAccess->ConnectWithStoredParameters();
      HartResponseStatus answered;
      const _bstr_t reply = m_HartAccess->DataExchange(static_cast<BYTE>(command), answered, request);
      status = {answered.deviceStatus, answered.statusKind, answered.value};
      // Kind 0 means that the value is a communication status, otherwise it is traced as the
      // device's response code. The same field holds both, so the value has no meaning without the
      // kind.
      Trace(status.statusKind == 0 ? L"Communication Status:" : L"Response Code:", Decimal(status.value));
      Trace(L"Device Status:", Decimal(status.deviceStatus));
      Trace(L"Raw data received from device", reply);
      // The reply is processed without the device: nested exchanges take it anew.
      access.Release();
      StoreDeviceStatus(status.deviceStatus);
      // A value other than 0 means there is no reply data to use. Busy takes this way too: its
      // reply parameters are invalidated at first and get their values from a retry that succeeds.
      if (status.value != 0) {
        InvalidateReply(identifier);
        return;
      }
      // An empty reply to a transaction that expects data is as short as a reply can be.
      const ULONG expected = m_CommandAssembler->GetExpectedReplyLength(identifier);
      // The reply is text with two characters per byte: 8 characters are 4 received bytes. With 4
      // expected the reply is taken apart; with 5 expected, or with an empty reply and 4 expected,
      // the exchange fails. Nothing received and nothing expected is a success.
      const ULONG received = reply.length() / 2;
      // The failure path below marks the reply's parameters not available.
      if ((reply.length() != 0 || expected > 0) && expected != received) {
        throw CBaseException(Location(L"CHARTCommunicationService::ExecuteCommand", __LINE__),
                             _bstr_t(L"Length of data received from device does not match the expected data length"),
                             Format(L"expected %u, received %u", expected, received));
      }
      if (reply.length()) m_CommandAssembler->DisassembleReply(identifier, reply);
    });
    if (error.IsSet()) {
      LogException(L"", error);
      // Errors of the clean-up are caught and logged on their own, so that they cannot replace the
      // original error, which is rethrown below. The optimizer is cleared so that it does not go
      // on with what it held before the failure.
      TryAndLog(L"", CATCH_LOCATION(kSourceFile), [&] {
        if (ICommunicationOptimizer* optimizer = GetCommunicationOptimizer()) optimizer->Clear();
        SetIsCommunicating(false);
        InvalidateReply(identifier);
      });
      if (m_Notification) m_Notification->SignalError(GetText(L"COMMUNICATION_SERVICE_ERROR_COMM_SYNC"));
      // Leaves the method, so a failed exchange is neither retried nor analysed; retries are for a
      // device that answered busy.
      error.Rethrow(Location(L"CHARTCommunicationService::ExecuteCommand", __LINE__));
    }
  }

  if (status.statusKind == 1 && status.value == HART_RESPONSE_CODE_BUSY) {
    // The comparison includes the limit: with a limit of 3, the attempts with retries 0, 1, 2 and
    // 3 each start another one, and the attempt with retries 4 gives up. That makes 4 retries and
    // 5 executions in all.
    if (retries <= m_BusyRetryLimit) {
      Log(CDeviceModelLogger::kWarning,
          Format(L"HART Command %d, Transaction %d failed because the device is busy. Retry to communicate.", command,
                 transaction),
          L"");
      // The HART access was released before this wait, so other users can reach the device
      // meanwhile. The communicating state stays set, since the command is still in progress.
      Sleep(kBusyWaitMs);
      // The retry is a complete execution of its own; its status is the call's.
      return Execute(identifier, retries + 1);
    }
    // After the last retry the busy status is not thrown here. It goes through the evaluation to
    // the caller, where RequireServed turns it into an exception for read and write commands.
    const _bstr_t message = Format(GetText(L"COMMUNICATION_HART_RETRIES_EXCEEDED"), command, transaction);
    if (m_Notification) m_Notification->SignalError(message);
    Log(CDeviceModelLogger::kError, message, L"");
  } else if (retries > 0 && status.statusKind == 1 && status.value == 0) {
    Log(CDeviceModelLogger::kWarning,
        Format(L"HART Command %d, Transaction %d: Retry of communication successful.", command, transaction), L"");
  }
  // Cleared before the analysis, because that may run command 48 as an execution of its own, which
  // sets and clears the state again, and may show a dialog.
  if (Broadcasts()) SetIsCommunicating(false);
  AnalyseDataExchangeStatus(identifier, status);
  return status;
}

// Follow-up work on an exchange that is already complete. Whatever fails here, the nested command
// included, is logged and swallowed, so that it does not turn the finished command into a failed
// one.
void CHARTCommunicationService::AnalyseDataExchangeStatus(const CCommandIdentifier& identifier,
                                                          const HARTExchangeStatus& status) {
  try {
    const LONG command = identifier.GetCommandNumber();
    // Command 48 is excluded because its own answer may still carry the more-status bit, and it
    // would then call itself without end. It also has to be enabled and known to the assembler.
    if (command != HART_COMMAND_READ_ADDITIONAL_STATUS && (status.deviceStatus & HART_DEVICE_STATUS_MORE_STATUS_AVAILABLE) &&
        m_AutoCommand48 && m_CommandAssembler->GetCommand(HART_COMMAND_READ_ADDITIONAL_STATUS)) {
      ExecuteCommand(CCommandIdentifier(HART_COMMAND_READ_ADDITIONAL_STATUS, 0));
    }
    // Notification 550 reports communication errors, 551 in EvaluateResponseCode the device's
    // response codes; the kind decides which of the two applies.
    if (status.statusKind == 0 && status.value != 0 && m_UIManager) m_UIManager->NotifyAll(550, Decimal(status.value));
    if (!m_SuppressResponseCodeEvaluation) EvaluateResponseCode(identifier, status);
  } catch (...) {
    LogException(L"", TranslateCurrentException(Location(L"CHARTCommunicationService::AnalyseDataExchangeStatus", __LINE__)));
  }
}

namespace {

// Looks in the transaction first and falls back to the command, so a transaction can give a code
// its own meaning. commandOut is set once command and transaction are found, even if the code has
// no entry; the caller can thus tell an undefined code from an unknown command. An unknown command
// gives null, which the cast passes on.
const CHARTResponseCode* FindResponseCode(CCommandAssembler& assembler, const CCommandIdentifier& identifier, BYTE code,
                                          const CHARTCommand** commandOut = nullptr) {
  const auto* command = dynamic_cast<const CHARTCommand*>(assembler.GetCommand(identifier.GetCommandNumber()));
  if (!command) return nullptr;
  const auto* transaction = dynamic_cast<const CHARTTransaction*>(command->GetTransaction(identifier.GetTransactionNumber()));
  if (!transaction) return nullptr;
  if (commandOut) *commandOut = command;
  if (const CHARTResponseCode* entry = transaction->GetResponseCode(code)) return entry;
  return command->GetResponseCode(code);
}

}  // namespace

// Answers -1 for a code without an entry. That lies below the error types 3 to 6, so RequireServed
// lets undefined codes pass.
LONG CHARTCommunicationService::ResponseCodeType(const CCommandIdentifier& identifier, BYTE code) const {
  const CHARTResponseCode* entry = FindResponseCode(*m_CommandAssembler, identifier, code);
  return entry ? entry->GetType() : -1;
}

// Handles response codes only; communication errors return at once. An unknown command or
// transaction ends silently, an undefined code with a warning in the log.
void CHARTCommunicationService::EvaluateResponseCode(const CCommandIdentifier& identifier, const HARTExchangeStatus& status) {
  if (status.statusKind != 1) return;
  const LONG command = identifier.GetCommandNumber();
  const LONG transaction = identifier.GetTransactionNumber();
  const CHARTCommand* hartCommand = nullptr;
  const CHARTResponseCode* entry = FindResponseCode(*m_CommandAssembler, identifier, status.value, &hartCommand);
  if (!hartCommand) return;
  if (!entry) {
    Log(CDeviceModelLogger::kWarning, L"Unknown response code received",
        Format(L"No response code defined for Command %d Transaction %d. Command response was: %d", command, transaction,
               status.value));
    return;
  }
  const _bstr_t description = GetText(entry->GetDescription());
  IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(kResponseCodeInfo, false, GetNullNamespaceManager());
  IXMLDOMElementPtr info = document->selectSingleNode(L"//ResponseCodeInfo");
  info->setAttribute(L"commandNumber", _variant_t(Format(L"%u", static_cast<ULONG>(command))));
  info->setAttribute(L"commandTransaction", _variant_t(Decimal(transaction)));
  info->setAttribute(L"responseCode", _variant_t(Decimal(status.value)));
  info->setAttribute(L"responseCodeType", _variant_t(Decimal(entry->GetType())));
  info->setAttribute(L"responseCodeDescription", _variant_t(description));
  if (m_UIManager) m_UIManager->NotifyAll(551, info->Getxml());
  // Code 0 has been passed to the user interfaces above, but it needs neither dialog nor log
  // entry.
  if (status.value == 0) return;

  const _bstr_t message = Format(GetText(L"HART_COMMUNICATION_SERVICE_RESPONSE_CODE_MESSAGE"), command, transaction,
                                 status.value, description.length() ? description.wstr() : std::wstring());
  const LONG type = entry->GetType();
  // The dialog is for the error types only: a code of type 4 is shown and logged, one of type 2
  // just logged. Busy is left out whatever its type, because Execute has already signalled the
  // exceeded retries.
  if (status.value != HART_RESPONSE_CODE_BUSY && type >= 3 && type <= 6)
    m_UserDialog.ShowDialog(3, GetText(L"RESPONSE_CODE"), message, 1, 3);
  Log(kResponseMessageLevel, message, L"");
}

// Decides whether a command counts as carried out. It throws for a communication status other than
// 0, for a device that stayed busy and for codes of types 3 to 6. Success, warnings and undefined
// codes pass: a code 8 defined with type 1 returns normally, the same code with type 5 throws. The
// function name only serves as the location in the exception.
void CHARTCommunicationService::RequireServed(const CCommandIdentifier& identifier, const HARTExchangeStatus& status,
                                              const wchar_t* function) {
  const LONG command = identifier.GetCommandNumber();
  const LONG transaction = identifier.GetTransactionNumber();
  _bstr_t description;
  if (status.statusKind != 1) {
    if (status.value == 0) return;
    description = Format(L"HART Command %d, Transaction %d: communication status %u", command, transaction, status.value);
  } else if (status.value == HART_RESPONSE_CODE_BUSY) {
    description = Format(L"HART Command %d, Transaction %d: the device stayed busy", command, transaction);
  } else {
    const LONG type = ResponseCodeType(identifier, status.value);
    if (type < 3 || type > 6) return;
    description = Format(L"HART Command %d, Transaction %d: the device refused with response code %u", command,
                         transaction, status.value);
  }
  throw CBaseException(Location(function, __LINE__), description, _bstr_t(L""));
}

// --- the raw exchange -------------------------------------------------------------------------------------------

_bstr_t CHARTCommunicationService::ExecuteCommandRaw(const CCommandIdentifier& identifier, HARTExchangeStatus& status) {
  // Differs from Execute in several ways: no busy retry, no check of the reply length, no
  // evaluation of the response code, and a failed exchange is logged and signalled but not
  // rethrown. The caller must therefore look at the status and the result. The status is written
  // only after an answer, so a caller should initialise it.
  const LONG command = identifier.GetCommandNumber();
  const LONG transaction = identifier.GetTransactionNumber();
  if (Broadcasts()) SetIsCommunicating(true);
  _bstr_t result(L"");
  // Every kind of failure, not only the framework's own, ends in the same failure path, so that
  // the communicating state is reset and the frame is told.
  CBaseException error = TryAndTranslate(CODE_LOCATION(L"CHARTCommunicationService::ExecuteCommandRaw", kSourceFile), [&] {
    const _bstr_t request = m_CommandAssembler->AssembleRequest(command, transaction);
    // The request is assembled first, so an error in it is reported even without HART access; the
    // result then stays empty.
    if (!m_HartAccess) return;
    CAutoHARTAccessRelease access(m_HartAccess, kRawAccessTimeoutMs);
    if (!m_HartAccess->IsConnected()) m_HartAccess->ConnectWithStoredParameters();
    HartResponseStatus answered;
    result = m_HartAccess->DataExchange(static_cast<BYTE>(command), answered, request);
    status = {answered.deviceStatus, answered.statusKind, answered.value};
    StoreDeviceStatus(status.deviceStatus);
    // Here the access is kept until the reply has been processed. If taking it apart fails, the
    // result still holds the raw reply and is returned.
    if (status.value == 0 && result.length()) m_CommandAssembler->DisassembleReply(identifier, result);
    access.Release();
  });
  if (error.IsSet()) {
    _bstr_t name = L"";
    // The name lookup has the commands at 30000 plus their number: command 48 is looked up as
    // 30048, while a number from 29999 upwards is used as it is.
    if (m_CommonServices && m_CommonServices->GetNameLookup())
      name = m_CommonServices->GetNameLookup()->GetNameForID(static_cast<ULONG>(command >= 29999 ? command : 30000 + command));
    Log(CDeviceModelLogger::kError, L"Error reading from device.",
        Format(L"Error during execution of command %s; number %u transaction %u \n",
               name.length() ? name.wstr() : std::wstring(), static_cast<ULONG>(command), static_cast<ULONG>(transaction)));
    SignalSyncronizerCommunicationError(error);
  }
  // Reached after success and failure alike, since the error was dealt with above without leaving
  // the method.
  if (Broadcasts()) SetIsCommunicating(false);
  return result;
}

// --- read and write commands -------------------------------------------------------------------------------------

void CHARTCommunicationService::ExecuteReadCommand(const CCommandIdentifier& identifier) {
  // The order matters: an exception from the pre-read actions prevents the exchange, and one from
  // RequireServed skips the post-read actions, so these run only for a read that counts as served.
  CCommand* command = m_CommandAssembler->GetCommand(identifier.GetCommandNumber());
  ExecutePossiblePreReadActions(command, identifier.GetTransactionNumber());
  const HARTExchangeStatus status = ExecuteCommand(identifier);
  RequireServed(identifier, status, L"CHARTCommunicationService::ExecuteReadCommand");
  ExecutePossiblePostReadActions(command, identifier.GetTransactionNumber());
}

// Answers 0 or the code with which the device accepted the write under reservation; refusals leave
// as exceptions from RequireServed.
BYTE CHARTCommunicationService::ExecuteWriteCommand(const CCommandIdentifier& identifier) {
  CCommand* command = m_CommandAssembler->GetCommand(identifier.GetCommandNumber());
  ExecutePossiblePreWriteActions(command, identifier.GetTransactionNumber());
  const HARTExchangeStatus status = ExecuteCommand(identifier);
  RequireServed(identifier, status, L"CHARTCommunicationService::ExecuteWriteCommand");
  // Only response code 0 goes on to the modified mark and the post-write actions. A warning, for
  // example code 8 of type 1, is returned as 8 without either of them.
  if (status.statusKind != 1 || status.value != 0) return status.value;
  // The notification object need not be the DTM itself; if it is null or something else, the mark
  // is left out.
  if (auto* dtm = dynamic_cast<CDTMBase*>(m_Notification)) dtm->SetIsModifiedInDevice(true);
  ExecutePossiblePostWriteActions(command, identifier.GetTransactionNumber());
  return 0;
}

// --- identifiers --------------------------------------------------------------------------------------------------

void CHARTCommunicationService::ApplyBindings(const CCommandIdentifier& identifier, bool write) {
  // The lock covers the writes as a whole, so that other threads that take it do not see half of
  // the bindings applied.
  CAutoLock lock(m_Parameters->GetCriticalSection());
  IVirtualMemory& memory = SelectedMemory();
  const auto writeValue = [&](LONG parameterId, LONG value) {
    CParameterBase* parameter = memory.GetParameter(static_cast<ULONG>(parameterId));
    CValueWrapper* wrapper = parameter ? parameter->GetValueWrapper() : nullptr;
    if (!wrapper) return;
    // The setter follows the size of the parameter's value; 3-byte values go through the 32-bit
    // setter. Parameters of other sizes, and ids without a parameter or wrapper, are skipped
    // without an error.
    switch (wrapper->GetSize()) {
      case 1: wrapper->SetUInt8(static_cast<BYTE>(value)); break;
      case 2: wrapper->SetUInt16(static_cast<USHORT>(value)); break;
      case 3:
      case 4: wrapper->SetUInt32(static_cast<ULONG>(value)); break;
      default: break;
    }
  };
  if (identifier.GetIndexParameter() != 0) writeValue(identifier.GetIndexParameter(), identifier.GetIndexParameter());
  // Each binding is a parameter id with the value it must have for this command. They are written
  // in list order, so for a repeated id the last value stays.
  for (const CParameterBinding& binding : write ? identifier.GetWriteBindings() : identifier.GetReadBindings())
    writeValue(binding.first, binding.second);
}

// More than a lookup: it also writes the read bindings into the selected memory. Another
// identifier fetched before this one is executed may overwrite them.
CCommandIdentifier CHARTCommunicationService::GetCommandIdentifierForParameterRead(LONG parameterId) {
  CCommandIdentifier identifier;
  CBaseException error =
      TryAndTranslate(CODE_LOCATION(L"CHARTCommunicationService::GetCommandIdentifierForParameterRead", kSourceFile), [&] {
        identifier = m_CommandSelector->GetCommandIdentifierForParameter(parameterId, false);
        ApplyBindings(identifier, false);
      });
  if (error.IsSet()) {
    const _bstr_t name = m_CommonServices && m_CommonServices->GetNameLookup()
                             ? m_CommonServices->GetNameLookup()->GetNameForID(static_cast<ULONG>(parameterId))
                             : _bstr_t(L"");
    // The parameter's name is appended to the information already there, so the log and the caller
    // see both the original cause and the parameter concerned. The name stays empty without a name
    // lookup.
    error.SetAdditionalInfo(error.GetAdditionalInfo() +
                            Format(L"\nCan't find an identifier to read parameter: %s", name.length() ? name.wstr() : std::wstring()));
    LogException(L"", error);
    error.Rethrow(Location(L"CHARTCommunicationService::GetCommandIdentifierForParameterRead", __LINE__));
  }
  return identifier;
}

// The counterpart for writing: the selector is asked for a write command and the write bindings
// are applied. A failure in either step is logged with the parameter's name and rethrown, so an
// identifier is returned only when its bindings have been applied.
CCommandIdentifier CHARTCommunicationService::GetCommandIdentifierForParameterWrite(LONG parameterId) {
  CCommandIdentifier identifier;
  CBaseException error =
      TryAndTranslate(CODE_LOCATION(L"CHARTCommunicationService::GetCommandIdentifierForParameterWrite", kSourceFile), [&] {
        identifier = m_CommandSelector->GetCommandIdentifierForParameter(parameterId, true);
        ApplyBindings(identifier, true);
      });
  if (error.IsSet()) {
    const _bstr_t name = m_CommonServices && m_CommonServices->GetNameLookup()
                             ? m_CommonServices->GetNameLookup()->GetNameForID(static_cast<ULONG>(parameterId))
                             : _bstr_t(L"");
    error.SetAdditionalInfo(error.GetAdditionalInfo() + Format(L"\nCan't find an identifier to write parameter: %s.",
                                                               name.length() ? name.wstr() : std::wstring()));
    LogException(L"", error);
    error.Rethrow(Location(L"CHARTCommunicationService::GetCommandIdentifierForParameterWrite", __LINE__));
  }
  return identifier;
}
