/*
 * Writes to parameters in a virtual memory and checks which numbered events reach a recording
 * listener, which updater and observer hooks run, and which bytes the buffer holds afterwards.
 * Each test sets up a memory, goes in through one or more write paths (raw bytes, the typed value
 * wrapper, a device reply, an attribute setter or a direct FireEvent) and compares the recorded
 * list with an exact expected one. In these tests code 130 follows a changed value that has an
 * updater, 110 an attribute call and 100 a device value. Reading the recorded events also removes
 * them, so a later read sees just what arrived since. Sink, listener and parameter must be in
 * place before the write under test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DeviceModel/Operations.h"
#include "DeviceModel/UpdaterBase.h"
#include "platform/win32/VirtualClock.h"
#include "tests/DeviceModel/support/EventRig.h"
#include "tests/DeviceModel/support/MemoryRig.h"
#include "tests/DeviceModel/support/RecordingOperations.h"

namespace {

using namespace devicemodel_test;
using platform::VirtualClock;

// A rule that records each time it runs.
class CountingUpdater : public CUpdaterBase {
 public:
  // The list stays with the test and is held by reference, so it must be alive for as long as
  // values are still being set. One entry is added per hook call, which lets a test check both the
  // kind of hook and how often it ran.
  explicit CountingUpdater(std::vector<std::wstring>& runs) : CUpdaterBase(nullptr, nullptr), m_Runs(runs) {}
  void OnValueSet() override { m_Runs.push_back(L"value set"); }
  void OnRawValueSet() override { m_Runs.push_back(L"raw value set"); }

 private:
  std::vector<std::wstring>& m_Runs;
};

// A memory whose events reach a recording control under the listener ProgID.
struct Listened {
  // The ProgIDs given here are the controls that record. Only kListener is added to the memory, so
  // a test that names a second control must call AddListener for it as well.
  explicit Listened(std::initializer_list<const wchar_t*> progIds = {kListener}) : ui(progIds) {
    rig.memory.SetEventSink(ui.Manager());
    rig.memory.AddListener(kListener);
    rig.memory.SetId(2);
  }
  EventRig ui;  // outlives the memory, which points to its manager
  MemoryRig rig;
};

// Builds an expected list in which all events share one code: Events(110, {L"7", L"7"}) stands for
// two 110 events, both with the text "7". Order and repetition count in the comparison.
ReceivedEvents Events(LONG code, std::initializer_list<const wchar_t*> texts) {
  ReceivedEvents events;
  for (const wchar_t* text : texts) events.push_back({code, text});
  return events;
}

// The first write turns the two fresh zero bytes into 01 02, and the second finds them already
// there. Only a real change runs the raw hook and raises 130, so two calls give one event with an
// updater and none without.
TEST(ParameterEvents, TheSameRawBytesTwiceRaise130OnceAndOnlyWithUpdaters) {
  for (const bool withUpdater : {true, false}) {
    SCOPED_TRACE(withUpdater ? "with an updater" : "without updaters");
    Listened listened;
    std::vector<std::wstring> runs;
    TestParameter* parameter = listened.rig.Add(5, 11);
    if (withUpdater) parameter->AddUpdater(new CountingUpdater(runs));
    const Bytes bytes = {0x01, 0x02};
    parameter->SetRawValue(bytes.data());
    parameter->SetRawValue(bytes.data());
    EXPECT_EQ(withUpdater ? Events(130, {L"5"}) : ReceivedEvents(), listened.ui.Events());
    EXPECT_EQ(withUpdater ? std::vector<std::wstring>{L"raw value set"} : std::vector<std::wstring>(), runs);
    // Checked in both rounds, so that a missing event cannot be mistaken for a missing write: the
    // bytes are stored even when there is no updater.
    EXPECT_EQ(bytes, listened.rig.Base(parameter));
  }
}

// Availability counts as a change of its own. A write of equal bytes to an invalidated value makes
// it available and runs the hooks once, yet 130 stays away because the bytes are the same. For a
// value that was already available nothing runs.
TEST(ParameterEvents, UnchangedBytesForAnInvalidatedValueRunTheRawHooksWithout130) {
  struct Case {
    const char* name;
    bool availableBefore;
    size_t hookRuns;
  };
  const Case cases[] = {{"invalidated", false, 1}, {"available", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Listened listened;
    std::vector<std::wstring> runs;
    TestParameter* parameter = listened.rig.Add(5, 10);
    parameter->AddUpdater(new CountingUpdater(runs));
    parameter->SetValueAvailable(c.availableBefore);
    // Equals the zero byte a fresh parameter starts with, so the availability set above is the one
    // difference between the two cases.
    const BYTE unchanged = 0;
    parameter->SetRawValue(&unchanged);
    EXPECT_TRUE(parameter->IsValueAvailable());
    EXPECT_EQ(c.hookRuns, runs.size());
    // The rig's own observer is called exactly as often as the updater's raw hook.
    EXPECT_EQ(c.hookRuns, listened.rig.observer.Count());
    EXPECT_EQ(ReceivedEvents(), listened.ui.Events());
  }
}

// The setters do not compare old and new values: with notification enabled, two calls with one
// value give two 110 events carrying the parameter id. The cases marked false stay silent even
// then.
TEST(ParameterEvents, AttributeSettersRaise110OnEveryCallOnceNotificationIsEnabled) {
  // Declared ahead of the cases and the parameters because the action setters are handed its
  // address, which has to stay valid through every round.
  RecordingOperations operations;
  struct Case {
    const char* name;
    std::function<void(CPrimitiveParameter&)> set;
    bool announced;
  };
  const Case cases[] = {
      {"label", [](CPrimitiveParameter& p) { p.SetLabel(L"x_Label"); }, true},
      {"help", [](CPrimitiveParameter& p) { p.SetHelp(L"x_Help"); }, true},
      {"handling", [](CPrimitiveParameter& p) { p.SetHandling(2); }, true},
      {"visible", [](CPrimitiveParameter& p) { p.SetVisible(true); }, true},
      {"dynamic", [](CPrimitiveParameter& p) { p.SetDynamic(false); }, true},
      {"unit", [](CPrimitiveParameter& p) { p.SetUnit(L"UNIT_PERCENT"); }, true},
      {"pre-edit action", [&](CPrimitiveParameter& p) { p.SetPreEditAction(20001, &operations); }, true},
      {"post-edit action", [&](CPrimitiveParameter& p) { p.SetPostEditAction(20002, &operations); }, true},
      {"pre-read action", [](CPrimitiveParameter& p) { p.SetPreReadAction(20003); }, false},
      {"post-write action", [](CPrimitiveParameter& p) { p.SetPostWriteAction(20004); }, false},
      {"extra flags", [](CPrimitiveParameter& p) { p.SetExtraFlags(1); }, false},
      {"value expires", [](CPrimitiveParameter& p) { p.SetValueExpires(false); }, false},
      {"time stamp", [](CPrimitiveParameter& p) { p.SetTimeStamp(1); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Listened listened;
    TestParameter* parameter = listened.rig.Add(7, 13);
    // Notification starts out disabled, so this call sets the attribute without an event. The
    // calls after enabling therefore repeat a value that is already in place, and still count.
    c.set(*parameter);
    EXPECT_EQ(ReceivedEvents(), listened.ui.Events()) << "before notification is enabled";
    parameter->SetNotifyEnabled(true);
    c.set(*parameter);
    c.set(*parameter);  // the same value again
    EXPECT_EQ(c.announced ? Events(110, {L"7", L"7"}) : ReceivedEvents(), listened.ui.Events());
  }
}

// An updater that is merely present is enough for 130. Of the four writes to parameter 2, the
// values 1, 2 and 3 are changes and the repeated 1 is not, which leaves three events. Parameter 3
// has no updater and its change to 9 raises none.
TEST(ParameterEvents, ADummyUpdaterMakesEveryChangedValueRaise130) {
  Listened listened;
  TestParameter* parameter = listened.rig.Add(2, 13);
  parameter->AddUpdater(new CDummyUpdater(nullptr, nullptr));
  TestParameter* plain = listened.rig.Add(3, 13);
  CValueWrapper& wrapper = *parameter->GetValueWrapper();
  wrapper.SetUInt32(1);
  wrapper.SetUInt32(1);  // unchanged
  // A narrower typed write into a four-byte value; it is compared with the stored 1 and counts as
  // a change like any other.
  wrapper.SetUInt16(2);
  plain->GetValueWrapper()->SetUInt32(9);
  // Low byte first, so these four bytes read back as 3 below.
  const Bytes raw = {3, 0, 0, 0};
  parameter->SetRawValue(raw.data());
  EXPECT_EQ(Events(130, {L"2", L"2", L"2"}), listened.ui.Events());
  EXPECT_EQ(3u, parameter->GetValueWrapper()->GetUInt32());
}

// No event sink is set here: observers are called directly and do not depend on listeners.
TEST(ParameterEvents, ObserversGetParameterAndMemoryIdAfterTypedAndRawWrites) {
  MemoryRig rig;
  rig.memory.SetId(2);
  TestParameter* parameter = rig.Add(5, 19);
  RecordingObserver second;
  parameter->AddObserver(&second);
  parameter->GetValueWrapper()->SetInt16(-5);
  const Bytes raw = {0x10, 0x00};
  parameter->SetRawValue(raw.data());
  // The first field tells a raw write (true) from a typed one (false); then come parameter id 5
  // and memory id 2. Both observers must see the same two writes in the same order.
  const std::vector<RecordingObserver::Write> expected = {{false, 5, 2}, {true, 5, 2}};
  EXPECT_EQ(expected, rig.observer.writes);
  EXPECT_EQ(expected, second.writes);
}

// A device reply raises 100 for its own parameter even if nothing changed, while dependents follow
// only on new bytes. They are announced in the order they were added, 9 before 6, not by id.
TEST(ParameterEvents, DeviceValuesRaise100AndTheirDependentsOnlyWhenTheBytesChanged) {
  struct Case {
    const char* name;
    Bytes reply;
    ReceivedEvents events;
  };
  const Case cases[] = {
      {"same bytes", {0x00, 0x00}, Events(100, {L"4"})},
      {"new bytes", {0x01, 0x00}, Events(100, {L"4", L"9", L"6"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Listened listened;
    TestParameter* parameter = listened.rig.Add(4, 11);
    parameter->AddDependent(listened.rig.Add(9, 10));
    parameter->AddDependent(listened.rig.Add(6, 10));
    listened.rig.memory.SetRawValueFromDevice(4, c.reply.data());
    EXPECT_EQ(c.events, listened.ui.Events());
    EXPECT_EQ(c.reply, listened.rig.Base(parameter));
  }
}

TEST(ParameterEvents, DeviceValuesAreStampedWithTheClocksUtcSecondsWithOrWithoutAnEventSink) {
  // 2021-03-28 01:30 UTC; local time runs two hours ahead.
  const LONGLONG utcMilliseconds = 1616895000000LL + 123;
  EventRig ui;  // made before the virtual clock, since its end waits on the platform clock
  // The round with the sink comes first and both rounds share one recorder, so the round without a
  // sink also relies on the recorder having been emptied.
  for (const bool withSink : {true, false}) {
    SCOPED_TRACE(withSink ? "with an event sink" : "without an event sink");
    // Created anew in each round, so the hour added further down does not carry over into the next
    // one.
    VirtualClock::Scope clock(0, utcMilliseconds);
    VirtualClock::SetUtcOffsetMinutes(120);
    MemoryRig rig;
    rig.memory.AddListener(kListener);
    if (withSink) rig.memory.SetEventSink(ui.Manager());
    TestParameter* parameter = rig.Add(3, 12);
    // Clears the stamp, so the value checked later can only come from the device write.
    parameter->SetTimeStamp(0);
    const Bytes reply = {0x01, 0x02, 0x03};
    rig.memory.SetRawValueFromDevice(3, reply.data());
    parameter->SetLabel(L"later");
    parameter->SetNotifyEnabled(true);
    parameter->SetLabel(L"announced");
    // The milliseconds are cut off: 1616895000123 becomes 1616895000. The label calls in between
    // leave the stamp alone, and only the second of them is announced, since notification was
    // enabled between the two.
    EXPECT_EQ(1616895000, parameter->GetTimeStamp());
    EXPECT_EQ(reply, rig.Base(parameter));
    EXPECT_EQ(withSink ? (ReceivedEvents{{100, L"3"}, {110, L"3"}}) : ReceivedEvents(), ui.Events());
    VirtualClock::Advance(3600 * 1000);
    // The same bytes again: a reply that changes nothing still renews the stamp, one hour later. A
    // local-time stamp would be a further 7200 seconds ahead.
    rig.memory.SetRawValueFromDevice(3, reply.data());
    EXPECT_EQ(1616895000 + 3600, parameter->GetTimeStamp()) << "UTC seconds, not shifted by the local offset";
    // Takes out the event of the second reply, which would otherwise show up in the next round's
    // comparison.
    ui.Events();
  }
}

// Rejects the other listener for parameter 7.
class RejectOtherForSeven : public IEventListenerFilter {
 public:
  // True lets the event through. Only the pair of id 7 and the other listener is refused.
  bool IsAccepted(ULONG parameterId, const _bstr_t& progId) override {
    return !(parameterId == 7 && progId == _bstr_t(kOtherListener));
  }
};

// Text that reads as a number is treated as an id: "007" is sent as "7" and the filter then keeps
// it from the other listener. "abc" and the empty text go out unchanged to both. Ids are written
// unsigned, so 4294967295 does not turn into -1.
TEST(ParameterEvents, TextIdsAreSentInTheirDecimalFormThroughTheFilterAndOtherTextsToEveryone) {
  struct Case {
    const char* name;
    std::function<void(CVirtualMemory&)> fire;
    ReceivedEvents listener;
    ReceivedEvents other;
  };
  const Case cases[] = {
      {"abc", [](CVirtualMemory& m) { m.FireEvent(130, _bstr_t(L"abc")); }, {{130, L"abc"}}, {{130, L"abc"}}},
      {"empty", [](CVirtualMemory& m) { m.FireEvent(130, _bstr_t(L"")); }, {{130, L""}}, {{130, L""}}},
      {"007", [](CVirtualMemory& m) { m.FireEvent(130, _bstr_t(L"007")); }, {{130, L"7"}}, {}},
      {"8", [](CVirtualMemory& m) { m.FireEvent(100, _bstr_t(L"8")); }, {{100, L"8"}}, {{100, L"8"}}},
      {"id 7", [](CVirtualMemory& m) { m.FireEvent(110, 7u); }, {{110, L"7"}}, {}},
      {"id beyond 31 bits", [](CVirtualMemory& m) { m.FireEvent(110, 4294967295u); }, {{110, L"4294967295"}}, {{110, L"4294967295"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Listened listened({kListener, kOtherListener});
    RejectOtherForSeven filter;
    listened.rig.memory.AddListener(kOtherListener);
    listened.rig.memory.SetListenerFilter(&filter);
    c.fire(listened.rig.memory);
    EXPECT_EQ(c.listener, listened.ui.Events(kListener));
    EXPECT_EQ(c.other, listened.ui.Events(kOtherListener));
  }
}

// Listener entries are not merged by ProgID. Each event is delivered to both entries before the
// next is sent, hence 100, 100, 130, 130 rather than an alternating list.
TEST(ParameterEvents, AListenerAddedTwiceReceivesEachEventTwice) {
  Listened listened;
  listened.rig.memory.AddListener(kListener);
  listened.rig.Add(1, 10);
  const BYTE reply = 4;
  listened.rig.memory.SetRawValueFromDevice(1, &reply);
  listened.rig.memory.FireEvent(130, _bstr_t(L"x"));
  EXPECT_EQ((ReceivedEvents{{100, L"1"}, {100, L"1"}, {130, L"x"}, {130, L"x"}}), listened.ui.Events());
}

}  // namespace
