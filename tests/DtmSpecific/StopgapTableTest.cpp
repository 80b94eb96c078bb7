// The interim parameter table that the deliverable links until the device description exists: a
// memory holds exactly the device-type variant and the eleven horizontal-row enumerations, each a
// one-byte enumeration, with their names; the menu and command tables fill nothing.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "DeviceModel/BinaryBuffer.h"
#include "DeviceModel/CommandAssembler.h"
#include "DeviceModel/CommandSelection.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/DescriptionInitializers.h"
#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/HARTParameterInitializer.h"
#include "DeviceModel/MenuBuilder.h"
#include "DeviceModel/VirtualMemory.h"

namespace {

constexpr LONG kEnum8 = 60;

std::wstring Text(const _bstr_t& text) { return text.length() ? text.wstr() : std::wstring(); }

const std::map<ULONG, std::wstring> kExpected = {
    {9, L"positioner_action_byte"},
    {10, L"actuator_action_byte"},
    {12, L"valve_action_byte"},
    {161, L"v_diag_alarm_stick_slip_enabled"},
    {162, L"v_diag_alarm_temperature_alert_enabled"},
    {173, L"var_DTMDeviceType"},
    {231, L"v_diag_alarm_total_stroke_enabled"},
    {232, L"v_diag_alarm_cycle_count_enabled"},
    {233, L"v_diag_alarm_zero_travel_error_enabled"},
    {234, L"v_diag_alarm_shut_off_count_enabled"},
    {235, L"v_diag_alarm_max_travel_speed_enabled"},
    {236, L"v_diag_alarm_deviation_alert_enabled"},
};

// Every id up to the highest one a parameter of this device can have.
std::vector<ULONG> IdsIn(CVirtualMemory& memory) {
  std::vector<ULONG> ids;
  for (ULONG id = 0; id <= 50000; ++id)
    if (memory.Contains(id)) ids.push_back(id);
  return ids;
}

std::vector<ULONG> Keys(const std::map<ULONG, std::wstring>& rows) {
  std::vector<ULONG> ids;
  for (const auto& [id, name] : rows) ids.push_back(id);
  return ids;
}

TEST(StopgapTableTest, AMemoryHoldsExactlyTheTwelveOneByteEnumerations) {
  struct Case {
    const char* memory;
    bool withCommonServices;
  };
  for (const Case& c : {Case{"online, names recorded", true}, Case{"offline, no names", false}}) {
    SCOPED_TRACE(c.memory);
    CCommonServices services;
    CVirtualMemory memory(nullptr, &services, L"OnlineParameters", c.withCommonServices);
    CParameterInitializerCustom table(&memory, c.withCommonServices ? &services : nullptr, nullptr);
    table.Initialize();

    EXPECT_EQ(IdsIn(memory), Keys(kExpected));
    for (const auto& [id, name] : kExpected) {
      SCOPED_TRACE(id);
      auto* parameter = dynamic_cast<CEnumParameter*>(memory.GetParameter(id));
      ASSERT_NE(parameter, nullptr);
      EXPECT_EQ(parameter->GetValueType(), kEnum8);
      EXPECT_EQ(parameter->GetSize(), 1u);
      EXPECT_EQ(Text(parameter->GetName()), name);
      EXPECT_EQ(Text(parameter->GetLabel()), name + L"_Label");
      EXPECT_EQ(services.GetNameLookup()->HasID(id), c.withCommonServices);
    }
    EXPECT_EQ(memory.GetBuffer(false)->GetLength(), kExpected.size());
  }
}

TEST(StopgapTableTest, TheDeviceTypeVariantHasTheFourVariantsAndStartsAtZero) {
  CCommonServices services;
  CVirtualMemory memory(nullptr, &services, L"OnlineParameters", true);
  CParameterInitializerCustom(&memory, &services, nullptr).Initialize();
  auto* deviceType = dynamic_cast<CEnumParameter*>(memory.GetParameter(173));
  ASSERT_NE(deviceType, nullptr);
  ASSERT_EQ(deviceType->GetEntryCount(), 4u);
  for (ULONG index = 0; index < 4; ++index) {
    SCOPED_TRACE(index);
    ULONG value = 99;
    ASSERT_TRUE(deviceType->GetEntryValueAt(index, value));
    EXPECT_EQ(value, index);
    EXPECT_EQ(Text(deviceType->GetEntryKey(value)), L"var_DTMDeviceType_" + std::to_wstring(index) + L"_EnumDescr");
  }
  EXPECT_EQ(Text(deviceType->GetEngineeringValue()), L"0");
  // The horizontal rows have no entries of their own yet.
  EXPECT_EQ(dynamic_cast<CEnumParameter*>(memory.GetParameter(10))->GetEntryCount(), 0u);
}

TEST(StopgapTableTest, AfterTheStandardHartParametersTheTableStillAddsOnlyItsTwelve) {
  CCommonServices services;
  CVirtualMemory memory(nullptr, &services, L"OnlineParameters", true);
  CHARTParameterInitializer(&memory, &services, nullptr).Initialize();
  std::vector<ULONG> expected = {STANDARD_HART_DEVICE_STATUS_ID, STANDARD_HART_POLLING_ADDRESS_ID, STANDARD_HART_TAG_ID};
  for (ULONG id : Keys(kExpected)) expected.push_back(id);
  EXPECT_EQ(IdsIn(memory), expected);
}

TEST(StopgapTableTest, TheMenuAndCommandTablesFillNothing) {
  CCommonServices services;
  CMenuBuilder menu(nullptr, nullptr, &services, nullptr, nullptr, nullptr, nullptr);
  CMenuInitializer(&menu).Initialize();
  EXPECT_EQ(menu.GetCurrentItem(), nullptr);
  EXPECT_EQ(menu.FindMenu(L"ValvePosDtm.Online.UICtrl"), nullptr);

  CCommandAssembler assembler(nullptr, &services, nullptr);
  CCommandSelector selector(&services);
  CCommandInitializerCustom(&assembler, &selector).Initialize();
  for (LONG number : {0, 1, 3, 13, 48}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(assembler.GetCommand(number), nullptr);
  }
}

}  // namespace
