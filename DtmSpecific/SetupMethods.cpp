// The methods that start an action in the positioner and then confirm it or wait for it: the
// automatic set-up, the input-signal calibrations at 4 mA and 20 mA, the user-data save and the
// correction reset.
#include "DtmSpecific/DeviceMethods.h"
#include "DtmSpecific/MethodSteps.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#include "DeviceModel/BuiltInLibrary.h"
#include "DeviceModel/MethodEnvironment.h"
#include "DeviceModel/MethodVariableVM.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/ValueWrapper.h"
#include "DeviceModel/VirtualMemory.h"

namespace {

constexpr ULONG kInputCurrent = 84;   // f_iin_ma
constexpr ULONG kFunctionCheck = 169;  // rlm_status_function_check

constexpr LONG kReadStatusSummary = 135;
constexpr LONG kStartAutoSetup = 169;
constexpr LONG kReadInputCurrent = 193;
constexpr LONG kCalibrate4mA = 167;
constexpr LONG kCalibrate20mA = 168;
constexpr LONG kSaveUserData = 170;
constexpr LONG kResetCorrection = 172;

// The set-up runs while either of the function-check bits 10 and 11 is set; it is polled every
// 3 seconds (the Wait before each poll), and given up after 300 polls (15 minutes).
constexpr LONG kSetupRunning = 0x0C00;
constexpr LONG kMaxSetupPolls = 300;

// The device takes a moment to settle on the calibrated value before it is read back.
constexpr ULONG kSettleSeconds = 1;

CNumericParameter* Local(CHARTMethodBase& method, const LocalVariable& local) {
  auto* variable = dynamic_cast<CNumericParameter*>(method.GetLocalVariables()->GetNumericVariable(local.name));
  if (!variable) throw std::logic_error("The body has no numeric local variable");
  return variable;
}

std::wstring Key(const wchar_t* name, int n) { return std::wstring(name) + L"_" + std::to_wstring(n); }

// Mode guard, the confirmation, the input current read and shown for confirmation, the
// calibration command, a pause, the input current read again and shown while it changes.
void Calibrate(CHARTMethodBase& method, const wchar_t* name, LONG command) {
  ModeGuard(method, Key(name, 1).c_str(), Key(name, 2).c_str());
  Acknowledge(method, Key(name, 3).c_str());
  GuardedSend(method, kReadInputCurrent, 0, Key(name, 4).c_str());
  Acknowledge(method, Key(name, 5).c_str(), kInputCurrent);
  GuardedSend(method, command, 0, Key(name, 6).c_str());
  method.GetHARTLibrary()->DelayTime(kSettleSeconds);
  GuardedSend(method, kReadInputCurrent, 0, Key(name, 7).c_str());
  const ParameterIdList shown{kInputCurrent};
  method.GetHARTLibrary()->DisplayDynamics(Prompt(Key(name, 8).c_str()), &shown);
}

// Mode guard, two confirmations, the command, its message.
void ConfirmAndSend(CHARTMethodBase& method, const wchar_t* name, LONG command) {
  ModeGuard(method, Key(name, 1).c_str(), Key(name, 2).c_str());
  Acknowledge(method, Key(name, 3).c_str());
  Acknowledge(method, Key(name, 4).c_str());
  GuardedSend(method, command, 0, Key(name, 5).c_str());
  Message(method, Key(name, 6).c_str());
}

}  // namespace

VALVEPOS_DEVICE_METHOD_CONSTRUCTOR(auto_setup_method)
VALVEPOS_DEVICE_METHOD_CONSTRUCTOR(user_data_save_method)
VALVEPOS_DEVICE_METHOD_CONSTRUCTOR(reset_correct_method)
VALVEPOS_DEVICE_METHOD_CONSTRUCTOR(input_sig_calib_4ma_method)
VALVEPOS_DEVICE_METHOD_CONSTRUCTOR(input_sig_calib_20ma_method)

_bstr_t CMethod_auto_setup_method::ExecuteBody(const _bstr_t&, IMethod* parent) {
  m_pParent = parent;
  CMethodFrame frame(*this, {kDelayCnt, kTmpSts2, kTmpMode});
  ModeGuard(*this, L"auto_setup_method_1", L"auto_setup_method_2");
  Acknowledge(*this, L"auto_setup_method_3");
  Acknowledge(*this, L"auto_setup_method_4");
  GuardedSend(*this, kStartAutoSetup, 0, L"auto_setup_method_5");
  CNumericParameter* delayCnt = Local(*this, kDelayCnt);
  CNumericParameter* tmpSts2 = Local(*this, kTmpSts2);
  delayCnt->SetInt32Value(0);
  do {
    Wait(*this, L"auto_setup_method_6");
    delayCnt->SetInt32Value(delayCnt->GetInt32Value() + 1);
    GuardedSend(*this, kReadStatusSummary, 0, L"auto_setup_method_7");
    const uint32_t status = GetWorkingMemory()->GetPrimitiveParameter(kFunctionCheck)->GetValueWrapper()->GetUInt32();
    tmpSts2->SetInt16Value(static_cast<SHORT>(status & 0xFFFF));
    if ((tmpSts2->GetInt16Value() & kSetupRunning) == 0) {
      Message(*this, L"auto_setup_method_8");
      method_abort();
    }
  } while (delayCnt->GetInt32Value() <= kMaxSetupPolls - 1);
  Message(*this, L"auto_setup_method_9");
  method_abort();
}

_bstr_t CMethod_input_sig_calib_4ma_method::ExecuteBody(const _bstr_t&, IMethod* parent) {
  m_pParent = parent;
  CMethodFrame frame(*this, {kTmpMode});
  Calibrate(*this, L"input_sig_calib_4ma_method", kCalibrate4mA);
  return L"";
}

_bstr_t CMethod_input_sig_calib_20ma_method::ExecuteBody(const _bstr_t&, IMethod* parent) {
  m_pParent = parent;
  CMethodFrame frame(*this, {kTmpMode});
  Calibrate(*this, L"input_sig_calib_20ma_method", kCalibrate20mA);
  return L"";
}

_bstr_t CMethod_user_data_save_method::ExecuteBody(const _bstr_t&, IMethod* parent) {
  m_pParent = parent;
  CMethodFrame frame(*this, {kTmpMode});
  ConfirmAndSend(*this, L"user_data_save_method", kSaveUserData);
  return L"";
}

_bstr_t CMethod_reset_correct_method::ExecuteBody(const _bstr_t&, IMethod* parent) {
  m_pParent = parent;
  CMethodFrame frame(*this, {kTmpMode});
  ConfirmAndSend(*this, L"reset_correct_method", kResetCorrection);
  return L"";
}
