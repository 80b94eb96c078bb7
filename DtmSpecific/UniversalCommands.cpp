// The device's commands of the HART universal and common-practice sets. Parameters are named by id
// with their names beside them: 0 to 2 are the standard HART parameters, the others the device's
// table.
#include "DtmSpecific/CommandTable.h"

namespace {

constexpr CommandRole kRead = CommandRole::kRead;
constexpr CommandRole kWrite = CommandRole::kWrite;
constexpr CommandRole kNone = CommandRole::kNone;

// The identity reply of commands 0 and 11; the first byte is the constant 254, not stored.
const std::vector<CommandItem> kIdentity = {
    Constant(0xFE),
    Param(209, L"manufacturer_id"),
    Param(210, L"device_type"),
    Param(211, L"request_preambles"),
    Param(212, L"universal_revision"),
    Param(213, L"transmitter_revision"),
    Param(214, L"software_revision"),
    Param(215, L"hardware_revision", 0xF8),
    Param(216, L"physical_signaling_code", 0x07),
    Param(217, L"device_flags"),
    Param(218, L"device_id"),
    Param(238, L"response_preambles"),
    Param(239, L"max_num_device_variables"),
    Param(240, L"config_change_counter"),
    Param(241, L"extended_fld_device_status"),
};

CommandRow Read(LONG command, std::vector<CommandItem> reply, char codes) {
  return {command, 0, kRead, {}, std::move(reply), false, codes};
}

CommandRow Write(LONG command, std::vector<CommandItem> request, char codes, std::vector<ULONG> notRegistered = {}) {
  return {command, 0, kWrite, std::move(request), {}, true, codes, std::move(notRegistered)};
}

}  // namespace

const std::vector<CommandRow> kUniversalCommands = {
    Read(0, kIdentity, 'B'),
    Read(1, {Param(69, L"sensor_units"), Param(68, L"sensor_value")}, 'G'),
    Read(2, {Param(74, L"analog_value"), Param(76, L"input_percent_range")}, 'G'),
    Read(3,
         {Param(74, L"analog_value"), Param(69, L"sensor_units"), Param(68, L"sensor_value"),
          Param(83, L"sensor2_units"), Param(82, L"sensor2_value")},
         'G'),
    Write(6, {Param(1, L"polling_address")}, 'H'),
    // Read unique identifier by tag: never chosen to read or write a parameter.
    {11, 0, kNone, {Param(2, L"tag")}, kIdentity, false, 'B'},
    Read(12, {Param(219, L"message")}, 'I'),
    Read(13, {Param(2, L"tag"), Param(220, L"descriptor"), Param(221, L"date")}, 'I'),
    Read(14,
         {Param(81, L"sensor_serial_number"), Param(69, L"sensor_units"), Param(70, L"sensor_upper_limit"),
          Param(71, L"sensor_lower_limit"), Param(72, L"sensor_minimum_span")},
         'I'),
    Read(15,
         {Param(75, L"analog_alarm_code"), Param(77, L"input_transfer_function"), Param(78, L"input_range_units"),
          Param(79, L"input_upper_value"), Param(80, L"input_lower_value"), Param(73, L"sensor_damping_value"),
          Param(222, L"write_protect"), Param(223, L"private_label_distributor")},
         'I'),
    Read(16, {Param(224, L"final_assembly_number")}, 'I'),
    Write(17, {Param(219, L"message")}, 'J'),
    Write(18, {Param(2, L"tag"), Param(220, L"descriptor"), Param(221, L"date")}, 'J'),
    Write(19, {Param(224, L"final_assembly_number")}, 'J'),
    Read(20, {Param(237, L"long_tag")}, 'K'),
    Write(22, {Param(237, L"long_tag")}, 'L'),
    Write(34, {Param(73, L"sensor_damping_value")}, 'M'),
    // The range units travel with the range values but are read by 15 only.
    Write(35, {Param(78, L"input_range_units"), Param(79, L"input_upper_value"), Param(80, L"input_lower_value")}, 'N',
          {78}),
    // Fixed current: sends the analog value and registers nothing.
    {40, 0, kNone, {Param(74, L"analog_value")}, {}, true, 'O'},
    {43, 0, kNone, {}, {}, false, 'P'},
    Write(44, {Param(69, L"sensor_units")}, 'H'),
    Write(47, {Param(77, L"input_transfer_function")}, 'H'),
    Read(48,
         {Param(225, L"xmtr_specific_status_0"), Param(226, L"xmtr_specific_status_1"),
          Param(227, L"xmtr_specific_status_2")},
         'Q'),
};
