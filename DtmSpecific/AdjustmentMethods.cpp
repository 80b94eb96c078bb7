// The angle adjustment and the manual adjustment: menu loops around the zero and span calibration.
#include <stdexcept>
#include <string>

#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/ValueWrapper.h"
#include "DeviceModel/MethodVariableVM.h"
#include "DeviceModel/MethodEnvironment.h"
#include "DtmSpecific/DeviceMethods.h"
#include "DtmSpecific/MethodSteps.h"

namespace {

constexpr ULONG kCutoffHigh = 90;      // f_cutoff_high
constexpr ULONG kCutoffLow = 91;       // f_cutoff_low
constexpr ULONG kShutDegree = 32;      // rlm_shut_degree_data4
constexpr ULONG kOpenDegree = 33;      // rlm_open_degree_data4
constexpr ULONG kTravelPercent = 85;   // f_travel_persent

constexpr LONG kReadDegrees = 158;
constexpr LONG kWriteDegrees = 159;

// The increments of the step choice's options 1 to 10; option 0 leaves the step loop.
constexpr float kAngleSteps[] = {+0.006f, -0.006f, +0.03f, -0.03f, +0.3f, -0.3f, +3.0f, -3.0f, +30.0f, -30.0f};

const wchar_t kAngle[] = L"angle_adjust_method";
const wchar_t kManual[] = L"manual_adjust_method";

std::wstring Key(const wchar_t* name, int number) { return std::wstring(name) + L"_" + std::to_wstring(number); }

float DeviceFloat(CHARTMethodBase& method, ULONG id) {
  return method.GetWorkingMemory()->GetPrimitiveParameter(id)->GetValueWrapper()->GetFloat();
}

CNumericParameter& Local(CHARTMethodBase& method, const LocalVariable& local) {
  auto* variable = dynamic_cast<CNumericParameter*>(method.GetLocalVariables()->GetNumericVariable(local.name));
  if (!variable) throw std::logic_error("The body has no local variable of that name");
  return *variable;
}

// "tmp_cutoff" := the cut-off's value in the parameter memory; answers it.
float ReadCutoff(CHARTMethodBase& method, ULONG cutoffId) {
  CNumericParameter& cutoff = Local(method, kTmpCutoff);
  cutoff.SetFloatValue(DeviceFloat(method, cutoffId));
  return cutoff.GetFloatValue();
}

// One side of the angle adjustment. The shut side keeps its low cut-off at 0.0 or below, the open
// side its high cut-off at 1.0 or above: before the step loop the user is asked until the cut-off
// is on the right side of the threshold, after it a cut-off beyond the threshold is corrected once.
struct AngleSide {
  ULONG cutoffId;
  LONG readCutoff;
  LONG writeCutoff;
  ULONG degreeId;
  float threshold;
  bool keepAtOrBelow;  // shut side: cut-off <= threshold; open side: cut-off >= threshold
  int firstPrompt;     // the side's prompts are this one and the twelve after it
};
constexpr AngleSide kShutSide{kCutoffLow, 204, 205, kShutDegree, 0.0f, true, 5};
constexpr AngleSide kOpenSide{kCutoffHigh, 202, 203, kOpenDegree, 1.0f, false, 18};

void AdjustSide(CHARTMethodBase& method, const AngleSide& side) {
  const auto prompt = [&](int offset) { return Key(kAngle, side.firstPrompt + offset); };
  const auto mustAsk = [&](float cutoff) { return side.keepAtOrBelow ? cutoff > side.threshold : cutoff < side.threshold; };
  const auto mustCorrect = [&](float cutoff) { return side.keepAtOrBelow ? cutoff < side.threshold : cutoff > side.threshold; };

  Acknowledge(method, prompt(0).c_str());
  GuardedSend(method, side.readCutoff, 0, prompt(1).c_str());
  if (mustAsk(ReadCutoff(method, side.cutoffId))) {
    // No limit but the user's cancel.
    do {
      Acknowledge(method, prompt(2).c_str());
      AskValue(method, prompt(3).c_str(), side.cutoffId);
    } while (mustAsk(ReadCutoff(method, side.cutoffId)));
    GuardedSend(method, side.writeCutoff, 0, prompt(4).c_str());
  }
  GuardedSend(method, kReadDegrees, 0, prompt(5).c_str());

  CNumericParameter& angle = Local(method, kTmpShutopen);
  LONG option = 0;
  do {
    angle.SetFloatValue(DeviceFloat(method, side.degreeId));
    option = Choice(method, prompt(6).c_str(), prompt(7).c_str());
    if (option >= 1 && option <= static_cast<LONG>(std::size(kAngleSteps)))
      AssignFloat(method, side.degreeId, angle.GetFloatValue() + kAngleSteps[option - 1]);
    // Sent also when nothing was assigned: the device gets the quadruple as it stands.
    GuardedSend(method, kWriteDegrees, 0, prompt(8).c_str());
  } while (option != 0);

  GuardedSend(method, side.readCutoff, 0, prompt(9).c_str());
  if (mustCorrect(ReadCutoff(method, side.cutoffId))) {
    Acknowledge(method, prompt(10).c_str());
    AskValue(method, prompt(11).c_str(), side.cutoffId);
    GuardedSend(method, side.writeCutoff, 0, prompt(12).c_str());
  }
}

// One of the manual adjustment's two actions: show the travel, send the adjustment command.
void ManualAdjust(CHARTMethodBase& method, int firstPrompt, LONG command) {
  Acknowledge(method, Key(kManual, firstPrompt).c_str());
  GuardedSend(method, 194, 0, Key(kManual, firstPrompt + 1).c_str());
  Acknowledge(method, Key(kManual, firstPrompt + 2).c_str(), kTravelPercent);
  GuardedSend(method, command, 0, Key(kManual, firstPrompt + 3).c_str());
  Message(method, Key(kManual, firstPrompt + 4).c_str());
}

}  // namespace

VALVEPOS_DEVICE_METHOD_CONSTRUCTOR(angle_adjust_method)
VALVEPOS_DEVICE_METHOD_CONSTRUCTOR(manual_adjust_method)

// Ends through the main choice's exit, a refused command, the mode guard or a cancel.
_bstr_t CMethod_angle_adjust_method::ExecuteBody(const _bstr_t&, IMethod* parent) {
  m_pParent = parent;
  CMethodFrame frame(*this, {kTmpCutoff, kTmpShutopen, kTmpMode});
  ModeGuard(*this, L"angle_adjust_method_1", L"angle_adjust_method_2");
  for (;;) {
    switch (Choice(*this, L"angle_adjust_method_3", L"angle_adjust_method_4")) {
      case 0:
        AdjustSide(*this, kShutSide);
        break;
      case 1:
        AdjustSide(*this, kOpenSide);
        break;
      case 2:
        method_abort();
      default:
        break;
    }
  }
}

_bstr_t CMethod_manual_adjust_method::ExecuteBody(const _bstr_t&, IMethod* parent) {
  m_pParent = parent;
  CMethodFrame frame(*this, {kTmpMode});
  ModeGuard(*this, L"manual_adjust_method_1", L"manual_adjust_method_2");
  for (;;) {
    switch (Choice(*this, L"manual_adjust_method_3", L"manual_adjust_method_4")) {
      case 0:
        ManualAdjust(*this, 5, 165);
        break;
      case 1:
        ManualAdjust(*this, 10, 166);
        break;
      case 2:
        method_abort();
      default:
        break;
    }
  }
}
