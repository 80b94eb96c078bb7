/*
 * Builds device model memories through CHARTParameterInitializer and checks the three standard
 * HART parameters, ids 0 to 2, that stand beside the device's own table. Most tests start from
 * DescriptionRig, which fills an online and an offline memory over one set of common services, and
 * then compare the two or read one parameter in detail. The last two tests build a memory of their
 * own, because a table fault or an event sink has to be in place before Initialize runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/HARTParameterInitializer.h"
#include "DeviceModel/StringParameter.h"
#include "DeviceModel/ValueWrapper.h"
#include "tests/DeviceModel/support/EventRig.h"
#include "tests/DeviceModel/support/LogCapture.h"
#include "tests/DeviceModel/support/MemoryRig.h"
#include "tests/DeviceModel/support/TestDescription.h"

namespace {

using namespace devicemodel_test;

const ULONG kStandardIds[] = {STANDARD_HART_DEVICE_STATUS_ID, STANDARD_HART_POLLING_ADDRESS_ID, STANDARD_HART_TAG_ID};
// The standard ids come first, then those of the device's table. The tests that compare the two
// memories walk this list, so a parameter added to the table is compared only once its id is here.
const ULONG kAllIds[] = {0, 1, 2, kSensorUnits, kSensorValue, kDescriptor, kDate, kSensorDampingValue,
                         kXmtrSpecificStatus0, kXmtrSpecificStatus1, kXmtrSpecificStatus2};

// Both memories built as the device model root builds them: names enter the lookup only during
// the online pass.
struct DescriptionRig {
  DescriptionRig() {
    // The initializers are temporaries that end with their statement; the parameters they create
    // stay reachable through the memories. The offline pass gets null services although its memory
    // was constructed with them, and the comparisons below rely on that difference.
    CHARTParameterInitializer(&online, &services, nullptr).Initialize();
    CHARTParameterInitializer(&offline, nullptr, nullptr).Initialize();
  }

  // Declared first, so that it is constructed before the two memories that take its address and
  // destroyed after them.
  CCommonServices services;
  CVirtualMemory online{nullptr, &services, L"OnlineParameters", true};
  CVirtualMemory offline{nullptr, &services, L"OfflineParameters", false};
};

LONG Address(CVirtualMemory& memory, ULONG id) { return memory.GetPrimitiveParameter(id)->GetValueWrapper()->GetAddress(); }

TEST(StandardHartParameters, ComeFirstInBothMemoriesWithTheSameLayout) {
  DescriptionRig rig;
  for (CVirtualMemory* memory : {&rig.online, &rig.offline}) {
    SCOPED_TRACE(memory->IsOnline() ? "online" : "offline");
    EXPECT_EQ(std::wstring(L"device_status"), memory->GetParameter(0)->GetName().wstr());
    EXPECT_EQ(std::wstring(L"polling_address"), memory->GetParameter(1)->GetName().wstr());
    EXPECT_EQ(std::wstring(L"tag"), memory->GetParameter(2)->GetName().wstr());
    // The order in the buffer is not the order of the ids. The polling address is at 0, the tag
    // starts at 1 and the device status is at 7, which leaves the tag six bytes: eight characters
    // of six bits are 48 bits.
    EXPECT_EQ((std::vector<LONG>{0, 1, 7}), (std::vector<LONG>{Address(*memory, 1), Address(*memory, 2), Address(*memory, 0)}));
  }
  for (ULONG id : kAllIds) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Address(rig.online, id), Address(rig.offline, id));
    EXPECT_EQ(rig.online.GetParameter(id)->GetSize(), rig.offline.GetParameter(id)->GetSize());
  }
  // Equal total lengths also reveal a parameter with bytes of its own that only one memory holds
  // and kAllIds does not list.
  EXPECT_EQ(rig.online.GetBuffer(false)->GetLength(), rig.offline.GetBuffer(false)->GetLength());
}

TEST(StandardHartParameters, TheLookupKnowsEachNameOnce) {
  DescriptionRig rig;
  // A further memory built with the same services enters nothing twice.
  CVirtualMemory again(nullptr, &rig.services, L"MethodParameters", true);
  CHARTParameterInitializer(&again, &rig.services, nullptr).Initialize();
  INameLookup& lookup = *rig.services.GetNameLookup();
  struct Case {
    const wchar_t* name;
    ULONG id;
  };
  // Three standard names and one from the device's table, each looked up from name to id and back
  // again.
  const Case cases[] = {{L"polling_address", 1}, {L"tag", 2}, {L"device_status", 0}, {L"sensor_value", kSensorValue}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.id, lookup.GetIDForName(c.name));
    EXPECT_EQ(std::wstring(c.name), lookup.GetNameForID(c.id).wstr());
  }
}

TEST(StandardHartParameters, PollingAddressOffersTheSixteenAddresses) {
  DescriptionRig rig;
  auto* address = dynamic_cast<CEnumParameter*>(rig.online.GetParameter(STANDARD_HART_POLLING_ADDRESS_ID));
  ASSERT_NE(nullptr, address);
  EXPECT_EQ(60, address->GetValueType());
  ASSERT_EQ(16u, address->GetEntryCount());
  for (ULONG index = 0; index < 16; ++index) {
    // Starts outside the range 0 to 15, so a call that returns true without writing the value
    // fails the comparison.
    ULONG value = 99;
    EXPECT_TRUE(address->GetEntryValueAt(index, value));
    EXPECT_EQ(index, value);
    EXPECT_EQ(std::wstring(L""), address->GetEntrySecondKey(value).wstr());
  }
  EXPECT_FALSE(address->HasValue(16));
  EXPECT_EQ(std::wstring(L"DIGIT_7"), address->GetEntryKey(7).wstr());
  EXPECT_EQ(std::wstring(L"DIGIT_15"), address->GetEntryKey(15).wstr());
  EXPECT_EQ(std::wstring(L"STANDARD_HART_ADDRESS_LABEL"), address->GetLabel().wstr());
  EXPECT_EQ(std::wstring(L"STANDARD_HART_ADDRESS_HELP"), address->GetHelp().wstr());
  EXPECT_EQ(PARAMETER_HANDLING_READ_WRITE, address->GetHandling());
  EXPECT_TRUE(address->IsVisible());

  auto* tag = dynamic_cast<CStringParameter*>(rig.online.GetParameter(STANDARD_HART_TAG_ID));
  ASSERT_NE(nullptr, tag);
  EXPECT_EQ(80, tag->GetValueType());
  // The length counts characters, not the bytes the tag takes in the buffer.
  EXPECT_EQ(8, tag->GetLength());
  EXPECT_EQ(std::wstring(L"STANDARD_HART_TAG_LABEL"), tag->GetLabel().wstr());
  EXPECT_EQ(PARAMETER_HANDLING_READ_WRITE, tag->GetHandling());
}

TEST(StandardHartParameters, DeviceStatusIsTheFieldDeviceStatusByte) {
  DescriptionRig rig;
  auto* status = dynamic_cast<CBitEnumParameter*>(rig.online.GetParameter(STANDARD_HART_DEVICE_STATUS_ID));
  ASSERT_NE(nullptr, status);
  EXPECT_EQ(70, status->GetValueType());
  ASSERT_EQ(8u, status->GetEntryCount());
  std::vector<ULONG> bits;
  std::vector<LONG> states;
  for (ULONG index = 0; index < 8; ++index) {
    bits.push_back(status->GetBitValueAt(index));
    // The state is asked for by the bit's mask, not by its index: index 3 gives mask 0x08, and
    // that mask is passed on.
    states.push_back(status->GetBitState(bits.back()));
  }
  EXPECT_EQ((std::vector<ULONG>{0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}), bits);
  // Goes by position with the masks above: 0x01 to 0x08 have state 1, 0x10 to 0x40 have state 0,
  // and 0x80, the malfunction bit, has state 2.
  EXPECT_EQ((std::vector<LONG>{1, 1, 1, 1, 0, 0, 0, 2}), states);
  EXPECT_EQ(std::wstring(L"more_status_available"), status->GetEntryKey(0x10).wstr());
  EXPECT_EQ(std::wstring(L"device_malfunction"), status->GetEntryKey(0x80).wstr());
  EXPECT_EQ(PARAMETER_HANDLING_READ_ONLY, status->GetHandling());
  EXPECT_TRUE(status->IsDynamic());
  EXPECT_EQ(2, status->GetExtraNumber());
  EXPECT_EQ(std::wstring(L"STANDARD_HART_DEVICE_STATUS_LABEL"), status->GetLabel().wstr());
  EXPECT_EQ(std::wstring(L"FIELD_DEVICE_STATUS_HELP"), status->GetHelp().wstr());
}

// What a user interface sees of a parameter.
std::wstring Describe(CVirtualMemory& memory, ULONG id) {
  // The id must be that of a primitive parameter the memory holds, since the result is used
  // directly.
  CPrimitiveParameter* p = memory.GetPrimitiveParameter(id);
  // Handling and the three flags are joined without a separator: the text is made for comparing
  // two memories, not for parsing.
  std::wstring text = p->GetName().wstr() + L"|" + std::to_wstring(p->GetValueType()) + L"|" +
                      std::to_wstring(p->GetValueWrapper()->GetAddress()) + L"|" + std::to_wstring(p->GetSize()) + L"|" +
                      p->GetEngineeringValue().wstr() + L"|" + p->GetLabel().wstr() + L"|" + p->GetHelp().wstr() + L"|" +
                      p->GetUnit().wstr() + L"|" + std::to_wstring(p->GetHandling()) + std::to_wstring(p->IsVisible()) +
                      std::to_wstring(p->IsDynamic()) + std::to_wstring(p->IsNotifyEnabled());
  // The entry count and style are added only for the two enumerated classes, so a parameter
  // created with another class in one memory also changes the text.
  if (auto* enumerated = dynamic_cast<CEnumParameter*>(p))
    text += L"|entries " + std::to_wstring(enumerated->GetEntryCount()) + L" style " + std::to_wstring(enumerated->GetExtraNumber());
  if (auto* bits = dynamic_cast<CBitEnumParameter*>(p))
    text += L"|bits " + std::to_wstring(bits->GetEntryCount()) + L" style " + std::to_wstring(bits->GetExtraNumber());
  return text;
}

TEST(StandardHartParameters, AMemoryBuiltWithoutCommonServicesIsTheSame) {
  DescriptionRig rig;
  for (ULONG id : kAllIds) EXPECT_EQ(Describe(rig.online, id), Describe(rig.offline, id));
}

TEST(StandardHartParameters, AFailureInTheDevicesTableLeavesWhatWasCreated) {
  LogCapture log;
  CCommonServices services;
  CVirtualMemory memory(nullptr, &services, L"OnlineParameters", true);
  {
    // The fault lives only in this block, so it has ended before the offline memory is built
    // further down.
    ScopedTableFault fault(kDescriptor);
    CHARTParameterInitializer(&memory, &services, nullptr).Initialize();
  }
  for (ULONG id : kStandardIds) EXPECT_TRUE(memory.Contains(id)) << id;
  // The table stops at the faulty entry: what was created before kDescriptor stays, while
  // kDescriptor itself and the later kDate are absent.
  EXPECT_TRUE(memory.Contains(kSensorUnits));
  EXPECT_TRUE(memory.Contains(kSensorValue));
  EXPECT_FALSE(memory.Contains(kDescriptor));
  EXPECT_FALSE(memory.Contains(kDate));
  EXPECT_EQ(std::wstring(L"STANDARD_HART_TAG_LABEL"), memory.GetParameter(STANDARD_HART_TAG_ID)->GetLabel().wstr());
  bool logged = false;
  for (const LoggedEntry& entry : log.Entries())
    logged = logged || (entry.level == 1 && entry.additionalInfo.find(L"parameter table fault") != std::wstring::npos);
  EXPECT_TRUE(logged) << "the table logs its own failure";

  // Start-up goes on: the next memory is built in full.
  CVirtualMemory offline(nullptr, &services, L"OfflineParameters", false);
  CHARTParameterInitializer(&offline, nullptr, nullptr).Initialize();
  EXPECT_TRUE(offline.Contains(kXmtrSpecificStatus2));
}

TEST(StandardHartParameters, TheBuildRaisesNoEventsAndTheTableSwitchesNotificationOn) {
  EventRig ui;
  CCommonServices services;
  CVirtualMemory memory(nullptr, &services, L"OnlineParameters", true);
  // Sink and listener are attached before the build; attached later, they could not show that
  // Initialize itself raised nothing.
  memory.SetEventSink(ui.Manager());
  memory.AddListener(kListener);
  CHARTParameterInitializer(&memory, &services, nullptr).Initialize();
  EXPECT_EQ(ReceivedEvents(), ui.Events());
  memory.GetPrimitiveParameter(STANDARD_HART_TAG_ID)->SetHandling(PARAMETER_HANDLING_READ_ONLY);
  // One change of handling gives exactly one event carrying the tag's id as text. It also proves
  // that the listener was connected, so the empty list above means silence during the build.
  EXPECT_EQ((ReceivedEvents{{PARAMETER_EVENT_ATTRIBUTES_CHANGED, L"2"}}), ui.Events());
}

}  // namespace
