// The three counter clears and the travel-segment pre-read.
#include <array>

#include "DeviceModel/BaseLibraryInterfaces.h"
#include "DeviceModel/BuiltInLibrary.h"
#include "DeviceModel/CommandIdentifier.h"
#include "DeviceModel/MethodEnvironment.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/ValueWrapper.h"
#include "DtmSpecific/DeviceMethods.h"
#include "DtmSpecific/MethodSteps.h"
#include "dtmbase/UIManager.h"

namespace {

constexpr ULONG kStickSlipCount = 98;     // v_stick_slip_count
constexpr ULONG kMaxSpeedPlus = 148;      // v_max_speed_plus
constexpr ULONG kMaxSpeedMinus = 149;     // v_max_speed_minus
constexpr ULONG kFirstRatio = 108;        // v_travel_rate_ratio1 .. 16: 108 .. 123
constexpr ULONG kFirstCounter = 174;      // v_travel_rate_count1 .. 16: 174 .. 189
constexpr int kSegments = 16;
constexpr LONG kValueFromDevice = 100;    // the user-interface notification of a stored device value

}  // namespace

VALVEPOS_DEVICE_METHOD_CONSTRUCTOR(dp_max_travel_data_clear_method)
VALVEPOS_DEVICE_METHOD_CONSTRUCTOR(dp_clear_stick_slip_count_method)
VALVEPOS_DEVICE_METHOD_CONSTRUCTOR(clear_travel_rate_count_method)
VALVEPOS_DEVICE_METHOD_CONSTRUCTOR(pre_read_travel_seg)

// The clearing writes are checked: a refused clear shows its response code and ends the run, so
// that the user does not take a counter for cleared that the device kept.

_bstr_t CMethod_dp_max_travel_data_clear_method::ExecuteBody(const _bstr_t&, IMethod* parent) {
  m_pParent = parent;
  CMethodFrame frame(*this, {});
  GuardedSend(*this, 196, 0, L"dp_max_travel_data_clear_method_1");
  Acknowledge(*this, L"dp_max_travel_data_clear_method_3");
  AssignInteger(*this, kMaxSpeedPlus, 0);
  AssignInteger(*this, kMaxSpeedMinus, 0);
  CheckedSend(*this, 209, 28);
  CheckedSend(*this, 209, 29);
  method_abort();
}

_bstr_t CMethod_dp_clear_stick_slip_count_method::ExecuteBody(const _bstr_t&, IMethod* parent) {
  m_pParent = parent;
  CMethodFrame frame(*this, {});
  GuardedSend(*this, 196, 0, L"dp_clear_stick_slip_count_method_1");
  Acknowledge(*this, L"dp_clear_stick_slip_count_method_3");
  PlainSend(*this, 208, 2);
  AssignInteger(*this, kStickSlipCount, 0);
  CheckedSend(*this, 209, 2);
  method_abort();
}

_bstr_t CMethod_clear_travel_rate_count_method::ExecuteBody(const _bstr_t&, IMethod* parent) {
  m_pParent = parent;
  CMethodFrame frame(*this, {});
  Acknowledge(*this, L"clear_travel_rate_count_method_1");
  CheckedSend(*this, 184, 0);
  method_abort();
}

// The sixteen counters become the sixteen ratios of the travel histogram, each counter's share of
// their sum. Shows no page: it runs inside the read of the first travel segment.
_bstr_t CMethod_pre_read_travel_seg::ExecuteBody(const _bstr_t&, IMethod* parent) {
  m_pParent = parent;
  CMethodFrame frame(*this, {});
  BYTE status[3] = {0, 0, 0};
  GetHARTLibrary()->Send(CCommandIdentifier(130, 8), status);
  CVirtualMemory* memory = GetWorkingMemory();
  std::array<CPrimitiveParameter*, kSegments> ratios{};
  for (int i = 0; i < kSegments; ++i) ratios[i] = memory->GetPrimitiveParameter(kFirstRatio + i);
  if (status[0] != 0) {
    for (CPrimitiveParameter* ratio : ratios) ratio->SetValueAvailable(false);
  } else {
    // Unsigned counters, summed in single precision: a 32-bit integer sum could wrap to 0.
    std::array<ULONG, kSegments> counts{};
    float sum = 0.0f;
    for (int i = 0; i < kSegments; ++i) {
      counts[i] = memory->GetPrimitiveParameter(kFirstCounter + i)->GetValueWrapper()->GetUInt32();
      sum += static_cast<float>(counts[i]);
    }
    for (int i = 0; i < kSegments; ++i) {
      const float ratio = sum != 0.0f ? static_cast<float>(counts[i]) / sum : 0.0f;
      ratios[i]->GetValueWrapper()->SetFloat(ratio);
    }
    for (CPrimitiveParameter* ratio : ratios) ratio->SetValueAvailable(true);
    const LONGLONG now = CParameterBase::CurrentTimeStamp();
    for (CPrimitiveParameter* ratio : ratios) ratio->SetTimeStamp(now);
  }
  CUIManager* uiManager =
      m_pEnvironment->m_pBaseLibraryInterfaces ? m_pEnvironment->m_pBaseLibraryInterfaces->m_pUIManager : nullptr;
  if (uiManager)
    for (int i = 0; i < kSegments; ++i)
      uiManager->NotifyAll(kValueFromDevice, std::to_wstring(kFirstRatio + i).c_str());
  return L"";
}
