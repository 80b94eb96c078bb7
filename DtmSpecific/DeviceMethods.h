// The device's method classes: one class CMethod_<name> per device method, each a CHARTMethodBase
// with an empty help text and run mode 0 (the body works on the selected parameter memory itself),
// whose only own operation is its body. The initializer sets the text keys after construction.
#pragma once

#include "DeviceModel/Method.h"

class CHARTMethodEnvironment;

// The class shape every device method shares.
#define VALVEPOS_DEVICE_METHOD(name)                                                                    \
  class CMethod_##name : public CHARTMethodBase {                                                       \
   public:                                                                                              \
    CMethod_##name(CHARTMethodEnvironment* environment, LONG id, const _bstr_t& methodName,            \
                   const _bstr_t& label);                                                               \
    _bstr_t ExecuteBody(const _bstr_t& args, IMethod* parent) override;                                 \
  }

// The constructor every device method shares, for the method's source file.
#define VALVEPOS_DEVICE_METHOD_CONSTRUCTOR(name)                                                                   \
  CMethod_##name::CMethod_##name(CHARTMethodEnvironment* environment, LONG id, const _bstr_t& methodName,        \
                                 const _bstr_t& label)                                                            \
      : CHARTMethodBase(environment, id, methodName, label, L"", false) {}

// Set-up, input-signal calibrations, user-data save and correction reset (SetupMethods.cpp).
VALVEPOS_DEVICE_METHOD(auto_setup_method);
VALVEPOS_DEVICE_METHOD(user_data_save_method);
VALVEPOS_DEVICE_METHOD(reset_correct_method);
VALVEPOS_DEVICE_METHOD(input_sig_calib_4ma_method);
VALVEPOS_DEVICE_METHOD(input_sig_calib_20ma_method);

// Signal simulations (SimulationMethods.cpp).
VALVEPOS_DEVICE_METHOD(dmy_input_sig_method);
VALVEPOS_DEVICE_METHOD(dmy_drive_sig_method);

// Angle and manual adjustment (AdjustmentMethods.cpp).
VALVEPOS_DEVICE_METHOD(angle_adjust_method);
VALVEPOS_DEVICE_METHOD(manual_adjust_method);

// Counter clears and the travel-segment pre-read (CounterMethods.cpp).
VALVEPOS_DEVICE_METHOD(dp_max_travel_data_clear_method);
VALVEPOS_DEVICE_METHOD(dp_clear_stick_slip_count_method);
VALVEPOS_DEVICE_METHOD(clear_travel_rate_count_method);
VALVEPOS_DEVICE_METHOD(pre_read_travel_seg);
