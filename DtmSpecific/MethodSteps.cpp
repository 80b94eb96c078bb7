/*
 * Provides the steps from which method bodies are put together: messages, waits, questions,
 * assignments and sends, each passed on to the method's HART library. A body first sets up a
 * CMethodFrame, which creates its local variables and sets the masks; ModeGuard depends on one of
 * those variables. The guarded steps leave by an exception when they fail, so a body needs no
 * return code to check and nothing after the failed step runs.
 */
#include "DtmSpecific/MethodSteps.h"

#include <stdexcept>

#include "DeviceModel/BuiltInLibrary.h"
#include "DeviceModel/BuiltInMasks.h"
#include "DeviceModel/CommandIdentifier.h"
#include "DeviceModel/MethodExceptions.h"
#include "DeviceModel/MethodVariableVM.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/ParameterFactory.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/ValueWrapper.h"
#include "foundation/LanguageSupport.h"

namespace {

constexpr ULONG kWaitSeconds = 3;
constexpr LONG kReadInstrumentMode = 196;

CHARTBuiltInLibrary& Library(CHARTMethodBase& method) { return *method.GetHARTLibrary(); }

ParameterIdList One(ULONG parameterId) { return ParameterIdList{parameterId}; }

}  // namespace

// The locals get the ids 0, 1, 2 and so on in list order, so reordering the list renumbers them.
// With all four masks set to ignore, judging a response is left to the steps that read the status
// byte.
CMethodFrame::CMethodFrame(CHARTMethodBase& method, std::initializer_list<LocalVariable> locals)
    : m_Factory(std::make_unique<CParameterFactory>(method.GetLocalVariables(), nullptr)) {
  ULONG id = 0;
  for (const LocalVariable& local : locals) m_Factory->CreateNumericParameter(id++, local.name, local.type);
  CHARTBuiltInMasks* masks = method.GetHARTMasks();
  masks->IgnoreAllResponseCodes();
  masks->IgnoreAllAdditionalResponseCodes();
  masks->IgnoreAllDeviceStatus();
  masks->IgnoreAllAdditionalStatus();
}

CMethodFrame::~CMethodFrame() = default;

// Never returns; the exception unwinds the method body.
void method_abort() { throw method_abort_exception(); }

_bstr_t Prompt(const wchar_t* key) { return GetText(key); }

void Acknowledge(CHARTMethodBase& method, const wchar_t* key) { Library(method).Acknowledge(Prompt(key), nullptr); }
// The id list is a local whose address is passed on, so it exists only for the length of the call.
void Acknowledge(CHARTMethodBase& method, const wchar_t* key, ULONG parameterId) {
  const ParameterIdList ids = One(parameterId);
  Library(method).Acknowledge(Prompt(key), &ids);
}

void Message(CHARTMethodBase& method, const wchar_t* key) { Library(method).PutMessage(Prompt(key), nullptr); }
void Message(CHARTMethodBase& method, const wchar_t* key, ULONG parameterId) {
  const ParameterIdList ids = One(parameterId);
  Library(method).PutMessage(Prompt(key), &ids);
}

void Wait(CHARTMethodBase& method, const wchar_t* key) { Library(method).Delay(kWaitSeconds, Prompt(key), nullptr); }
void Wait(CHARTMethodBase& method, const wchar_t* key, ULONG parameterId) {
  const ParameterIdList ids = One(parameterId);
  Library(method).Delay(kWaitSeconds, Prompt(key), &ids);
}

namespace {

// The response code of one send with a status record.
BYTE SendWithStatus(CHARTMethodBase& method, LONG command, LONG transaction) {
  BYTE status[3] = {0, 0, 0};
  // Of the three status bytes only the first, the response code, is used.
  Library(method).Send(CCommandIdentifier(command, transaction), status);
  return status[0];
}

}  // namespace

// A code other than 0 is displayed, followed by the failure text for three seconds, and then the
// method is aborted.
void GuardedSend(CHARTMethodBase& method, LONG command, LONG transaction, const wchar_t* failureKey) {
  const BYTE code = SendWithStatus(method, command, transaction);
  if (code == 0) return;
  Library(method).DisplayResponseStatus(command, code);
  Wait(method, failureKey);
  method_abort();
}

// Like GuardedSend, but without a failure text and its wait.
void CheckedSend(CHARTMethodBase& method, LONG command, LONG transaction) {
  const BYTE code = SendWithStatus(method, command, transaction);
  if (code == 0) return;
  Library(method).DisplayResponseStatus(command, code);
  method_abort();
}

// Takes no status record and checks no code, so the body carries on after a device's error
// response.
void PlainSend(CHARTMethodBase& method, LONG command, LONG transaction) {
  Library(method).SendCommand(CCommandIdentifier(command, transaction));
}

// Reads the mode from the device first, so the check doesn't rest on an old value. Mode 0 lets the
// body go on; mode 1, for example, shows the message and aborts.
void ModeGuard(CHARTMethodBase& method, const wchar_t* failureKey, const wchar_t* notNormalKey) {
  GuardedSend(method, kReadInstrumentMode, 0, failureKey);
  const BYTE mode = method.GetWorkingMemory()->GetPrimitiveParameter(kInstrumentModeId)->GetValueWrapper()->GetUInt8();
  // The cast gives null if the body's frame did not declare tmp_mode as a numeric local; that is a
  // programming error and so a logic_error, not an abort.
  auto* tmpMode = dynamic_cast<CNumericParameter*>(method.GetLocalVariables()->GetNumericVariable(kTmpMode.name));
  if (!tmpMode) throw std::logic_error("The body has no local variable tmp_mode");
  // The unsigned byte fits a SHORT without changing sign: 200 stays 200.
  tmpMode->SetInt16Value(static_cast<SHORT>(mode));
  if (tmpMode->GetInt16Value() == 0) return;
  Message(method, notNormalKey);
  method_abort();
}

void AskValue(CHARTMethodBase& method, const wchar_t* key, ULONG parameterId) {
  Library(method).GetDevVarValue(Prompt(key), nullptr, parameterId);
}

// The options are one text, looked up by key like the prompt, and the library's result is returned
// unchanged.
LONG Choice(CHARTMethodBase& method, const wchar_t* key, const wchar_t* optionsKey) {
  return Library(method).SelectFromList(Prompt(key), nullptr, Prompt(optionsKey));
}
LONG Choice(CHARTMethodBase& method, const wchar_t* key, ULONG parameterId, const wchar_t* optionsKey) {
  const ParameterIdList ids = One(parameterId);
  return Library(method).SelectFromList(Prompt(key), &ids, Prompt(optionsKey));
}

void AssignFloat(CHARTMethodBase& method, ULONG parameterId, float value) {
  Library(method).AssignFloat(parameterId, value);
}
void AssignInteger(CHARTMethodBase& method, ULONG parameterId, LONG value) {
  Library(method).AssignInteger(parameterId, value);
}
