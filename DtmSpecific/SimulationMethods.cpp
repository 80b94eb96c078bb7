// The two signal simulations: one loop that reads the process values, offers the simulation values
// and writes the chosen one, until the user leaves it or a write is refused. The two methods differ
// only in the variables, the write command and their prompt keys.
#include <string>

#include "DeviceModel/MethodEnvironment.h"
#include "DtmSpecific/DeviceMethods.h"
#include "DtmSpecific/MethodSteps.h"

namespace {

struct SimulationValues {
  const wchar_t* name;     // the method's name, the stem of its prompt keys
  ULONG shownId;           // the value the choice page shows
  ULONG simulatedId;       // X, the value the write command sends
  LONG writeCommand;
};

constexpr SimulationValues kInputSignal{L"dmy_input_sig_method", 22 /* rlm_iin_persent_data4 */,
                                        23 /* rlm_persent_iil_data4 */, 161};
constexpr SimulationValues kDriveSignal{L"dmy_drive_sig_method", 21 /* rlm_drive_signal_data4 */,
                                        24 /* rlm_duty_drive_signal_data4 */, 163};

constexpr LONG kReadProcessValues = 164;

// What each option of the choice does to X.
enum class SimulationOption { Set, Ask, Leave, Keep };
struct SimulationChoice {
  SimulationOption what;
  float value;
};
constexpr SimulationChoice kSimulationOptions[] = {
    {SimulationOption::Set, 0.0f},     {SimulationOption::Set, 0.5f},  {SimulationOption::Set, 1.0f},
    {SimulationOption::Ask, 0.0f},     {SimulationOption::Set, -10000.0f}, {SimulationOption::Leave, 0.0f},
};

std::wstring Key(const wchar_t* name, int number) { return std::wstring(name) + L"_" + std::to_wstring(number); }

// Ends only through method_abort (the exit option, a refused write, the mode guard) or a cancel.
[[noreturn]] void RunSimulation(CHARTMethodBase& method, const SimulationValues& values) {
  CMethodFrame frame(method, {kTmpMode});
  const wchar_t* name = values.name;
  ModeGuard(method, Key(name, 1).c_str(), Key(name, 2).c_str());
  Acknowledge(method, Key(name, 3).c_str());
  for (;;) {
    // A refused read is not reported: the page then shows the value last held.
    PlainSend(method, kReadProcessValues, 0);
    const LONG option = Choice(method, Key(name, 4).c_str(), values.shownId, Key(name, 5).c_str());
    const SimulationChoice choice = option >= 0 && option < static_cast<LONG>(std::size(kSimulationOptions))
                                        ? kSimulationOptions[option]
                                        : SimulationChoice{SimulationOption::Keep, 0.0f};
    switch (choice.what) {
      case SimulationOption::Set:
        AssignFloat(method, values.simulatedId, choice.value);
        break;
      case SimulationOption::Ask:
        AskValue(method, Key(name, 6).c_str(), values.simulatedId);
        break;
      case SimulationOption::Leave:
        method_abort();
      case SimulationOption::Keep:
        break;  // X is sent again as it is
    }
    GuardedSend(method, values.writeCommand, 0, Key(name, 7).c_str());
  }
}

}  // namespace

#define VALVEPOS_SIMULATION_METHOD(name, values)                                                           \
  VALVEPOS_DEVICE_METHOD_CONSTRUCTOR(name)                                                                \
  _bstr_t CMethod_##name::ExecuteBody(const _bstr_t&, IMethod* parent) {                                   \
    m_pParent = parent;                                                                                   \
    RunSimulation(*this, values);                                                                         \
    return L"";                                                                                           \
  }

VALVEPOS_SIMULATION_METHOD(dmy_input_sig_method, kInputSignal)
VALVEPOS_SIMULATION_METHOD(dmy_drive_sig_method, kDriveSignal)
