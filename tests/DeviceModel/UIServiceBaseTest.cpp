// The device model's user-interface service over the device's own table: edits with their
// answers and audit events under the registry's critical section, the typed description and the
// replacement of its builder, the service without a registry, the pre-edit and post-edit actions,
// the expiry time, and document requests from three threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeviceModel/BrandingManager.h"
#include "DeviceModel/ParameterDescriptionBuilder.h"
#include "DeviceModel/UpdaterBase.h"
#include "DeviceModel/ValueWrapper.h"
#include "dtmbase/AutoLock.h"
#include "tests/DeviceModel/support/TestParameter.h"
#include "tests/DeviceModel/support/ViewRig.h"

using namespace devicemodel_test;

namespace {

// The name, changed-from and changed-to texts of an audit-trail variable event.
struct VariableEvent {
  std::wstring name, from, to;
  // Lets whole lists of events be compared with EXPECT_EQ; the stream operator below makes a
  // failed comparison readable.
  bool operator==(const VariableEvent& o) const { return name == o.name && from == o.from && to == o.to; }
};
std::ostream& operator<<(std::ostream& out, const VariableEvent& e) {
  return out << platform::ToUtf8(e.name + L" '" + e.from + L"' -> '" + e.to + L"'");
}
// Works on the document flattened to lines. The old and new texts are not on the ChangedFrom and
// ChangedTo lines themselves but on the line after each, so the loop reads one line ahead and
// checks that it exists. A part that is not found leaves its field empty.
VariableEvent ReadEvent(const std::wstring& xml) {
  const std::vector<std::wstring> lines = Tree(xml);
  VariableEvent event;
  auto value = [](const std::wstring& line, const std::wstring& attribute) {
    // The leading space stops the search from matching the tail of a longer attribute name.
    const size_t at = line.find(L" " + attribute + L"='");
    if (at == std::wstring::npos) return std::wstring(L"(none)");
    // Skips the space, the equals sign and the opening quote: for fdt:name, eight characters long,
    // found at 5, the value starts at 16.
    const size_t start = at + attribute.size() + 3;
    return line.substr(start, line.find(L'\'', start) - start);
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(L"AuditTrailVariableEvent") != std::wstring::npos) event.name = value(lines[i], L"fdt:name");
    if (lines[i].find(L"ChangedFrom") != std::wstring::npos && i + 1 < lines.size())
      event.from = value(lines[i + 1], L"fdt:display");
    if (lines[i].find(L"ChangedTo") != std::wstring::npos && i + 1 < lines.size())
      event.to = value(lines[i + 1], L"fdt:display");
  }
  return event;
}

// Refuses every text without saying why.
class SilentRefusal : public TestParameter {
 public:
  using TestParameter::TestParameter;
  // With false and an empty message the service has nothing to pass on, so it must answer with a
  // text of its own; the last case below expects UISERVICE_UNKNOWN_FAIL.
  bool SetFromEngineeringValue(const _bstr_t&, _bstr_t& message) override {
    message = L"";
    return false;
  }
};

TEST(UIServiceBase, SetEngineeringValueAnswersAndRecordsEachAcceptedValue) {
  ViewRig rig;
  rig.texts.SetText(L"EDMERROR_ENGINEERING_VALUE_OUT_OF_RANGE", L"Out of range: %.0f to %.0f");
  auto* refusing = new SilentRefusal(&rig.offline, 5000, 10);
  rig.offline.RegisterParameter(refusing, 5000);
  struct Case {
    // In this rig 1 is the offline memory and 2 the online one; 7 stands for a memory that does
    // not exist.
    LONG memoryId;
    LONG id;
    const wchar_t* text;
    std::wstring answer;
    std::vector<VariableEvent> events;  // the new events of this call
    std::vector<std::wstring> lines;    // the device model's new error lines
  };
  // The cases share one rig and depend on their order: the second starts from the 7 the first one
  // stored. It shows that an accepted value is recorded even when it equals the old one. Refusals
  // record no event, and only the unknown parameter and the unknown memory leave an error line.
  const Case cases[] = {
      {1, 95, L"7", L"", {{L"v_stick_slip_N", L"    0", L"    7"}}, {}},
      {1, 95, L"7", L"", {{L"v_stick_slip_N", L"    7", L"    7"}}, {}},
      {1, 102, L"150", L"Out of range: 0 to 100", {}, {}},
      {1, 999, L"1", L"text:UISERVICE_NONEXISTENT_PARAM", {}, {L"text:UISERVICE_NONEXISTENT_PARAM | ParameterID: 999"}},
      {7, 95, L"1", L"text:UISERVICE_UNKNOWN_ERROR", {}, {L"text:UISERVICE_UNKNOWN_ERROR | "}},
      {1, 5000, L"1", L"text:UISERVICE_UNKNOWN_FAIL", {}, {}},
  };
  // The audit list keeps growing over the cases, so this marks where the events of the current
  // call begin.
  size_t seenEvents = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.memoryId) + ", " + std::to_string(c.id) + ", " + platform::ToUtf8(c.text));
    EXPECT_EQ(WText(rig.service->SetEngineeringValue(c.memoryId, c.id, c.text)), c.answer);
    std::vector<VariableEvent> events;
    for (size_t i = seenEvents; i < rig.audit.events.size(); ++i) {
      EXPECT_TRUE(rig.audit.events[i].cached);
      events.push_back(ReadEvent(rig.audit.events[i].xml));
    }
    seenEvents = rig.audit.events.size();
    EXPECT_EQ(events, c.events);
    const std::vector<std::wstring> fresh = rig.TakeDeviceModelErrors();
    // The memory's own not-found line may come first; the service's line is the last.
    if (c.lines.empty())
      EXPECT_TRUE(fresh.empty()) << platform::ToUtf8(fresh.empty() ? L"" : fresh.front());
    else
      EXPECT_EQ(fresh.empty() ? L"" : fresh.back(), c.lines.back());
  }
  // The stored value is the offline memory's; the online one is untouched.
  EXPECT_EQ(WText(rig.offline.GetParameter(95)->GetEngineeringValue()), L"    7");
  EXPECT_EQ(WText(rig.online.GetParameter(95)->GetEngineeringValue()), L"    0");
}

// Holds the write of its parameter until released, telling when it has begun.
class HoldingUpdater : public CUpdaterBase {
 public:
  // The mutex, condition variable and flags belong to the test and are held by reference, so they
  // must outlive the thread that writes the value.
  HoldingUpdater(IVirtualMemory* memory, std::mutex& m, std::condition_variable& cv, bool& entered, bool& released)
      : CUpdaterBase(memory, nullptr), m_Mutex(m), m_Cv(cv), m_Entered(entered), m_Released(released) {}
  void OnValueSet() override {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Entered = true;
    m_Cv.notify_all();
    // Waiting gives up the mutex, which lets the test read the first flag and set the second. The
    // predicate keeps a spurious wake-up from ending the hold early.
    m_Cv.wait(lock, [&] { return m_Released; });
  }
  // Raw writes are not held; the test goes through an engineering value.
  void OnRawValueSet() override {}

 private:
  std::mutex& m_Mutex;
  std::condition_variable& m_Cv;
  bool& m_Entered;
  bool& m_Released;
};

// A test parameter with a name, as an audit event needs one.
class NamedParameter : public TestParameter {
 public:
  NamedParameter(IVirtualMemory* memory, LONG id, LONG valueType, const wchar_t* name)
      : TestParameter(memory, id, valueType) {
    m_Name = name;
  }
};

// The writer thread is stopped in the middle of its store by the updater, a second thread then
// tries the registry's section, and only afterwards is the writer let go. The audit event is
// counted after the join, when no other thread touches the list.
TEST(UIServiceBase, SetEngineeringValueHoldsTheRegistrysCriticalSection) {
  ViewRig rig;
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, released = false;
  auto* parameter = new NamedParameter(&rig.offline, 5001, 10, L"held_value");
  rig.offline.RegisterParameter(parameter, 5001);
  parameter->AddUpdater(new HoldingUpdater(&rig.offline, m, cv, entered, released));

  std::thread writer([&] {
    // COM is initialized per thread, so the writer needs a scope of its own.
    ComScope com;
    EXPECT_EQ(WText(rig.service->SetEngineeringValue(1, 5001, L"3")), L"");
  });
  {
    std::unique_lock<std::mutex> lock(m);
    // Without this wait the attempt below could come before the store has begun and find the
    // section free.
    cv.wait(lock, [&] { return entered; });
  }
  // Starts as TRUE, so the check fails unless the attempt really ran and was turned away.
  std::atomic<BOOL> taken{TRUE};
  std::thread other([&] {
    // Must not be tried on the writer's thread, since a critical section lets its owner enter
    // again. A blocking enter would hang here, because the writer is released only after this
    // thread has been joined.
    taken = TryEnterCriticalSection(rig.registry.GetCriticalSection());
    if (taken) LeaveCriticalSection(rig.registry.GetCriticalSection());
  });
  other.join();
  // An expectation, not an assertion: returning here would leave the writer unreleased and destroy
  // a thread that is still joinable, which ends the program.
  EXPECT_FALSE(taken) << "another thread took the section while the value was being stored";
  {
    std::lock_guard<std::mutex> lock(m);
    // Set under the mutex, so the change cannot fall between the updater's look at the flag and
    // its going to sleep.
    released = true;
  }
  cv.notify_all();
  writer.join();
  EXPECT_EQ(rig.audit.events.size(), 1u);
}

TEST(UIServiceBase, TypedDescriptionAndTheReplacementOfItsBuilder) {
  ViewRig rig;
  const std::wstring kNullType = L"Error in CUIServiceBase::GetParameterDescription - the pointer for ParameterType is NULL | ";
  const std::wstring kNoCustom =
      L"Error in CUIServiceBase::GetParameterDescription - there is no custom parameter description builder available | ";

  // The null pointer chooses the typed overload; the call answers with the empty document and logs
  // the reason.
  EXPECT_EQ(WText(rig.service->GetParameterDescription(2, 87, nullptr)), L"<ControlData />");
  EXPECT_EQ(rig.TakeDeviceModelErrors(), (std::vector<std::wstring>{kNullType}));
  // No expected type is -1, so the comparison shows that the call wrote the value. It is set again
  // before the second typed request.
  LONG type = -1;
  const std::wstring typed = WText(rig.service->GetParameterDescription(2, 87, &type));
  EXPECT_EQ(type, 2);
  // The typed and the untyped request must give the same document as long as the original builder
  // is in place.
  EXPECT_EQ(typed, WText(rig.service->GetParameterDescription(2, 87)));
  EXPECT_EQ(Select(typed, L"/ControlData/@parameterID"), L"87");

  // A builder without the typed face.
  struct Plain : IParameterDescriptionBuilder {
    _bstr_t GetParameterDescription(_bstr_t& description, ULONG id, bool) override {
      // Puts the id into an attribute of its own, so the tests can tell which builder described a
      // parameter and for which id.
      description = (L"<ControlData plain='" + std::to_wstring(id) + L"' />").c_str();
      return description;
    }
    void SetVirtualMemory(IVirtualMemory*) override {}
    void SetExpiryTime(ULONG) override {}
  };
  auto* plain = new Plain;
  rig.service->ReplaceParameterDescriptionBuilder(plain);
  type = -1;
  // This builder implements only the plain interface, so a typed request gets the empty document
  // and type 5, while the untyped request on the next lines is answered by the builder.
  EXPECT_EQ(WText(rig.service->GetParameterDescription(2, 87, &type)), L"<ControlData />");
  EXPECT_EQ(type, 5);
  EXPECT_EQ(WText(rig.service->GetParameterDescription(2, 87)), L"<ControlData plain='87' />");
  // The view builder describes through the new builder too.
  EXPECT_EQ(Select(WText(rig.service->GetViewData(2, ListOf({L"95"}))), L"/ViewData/ControlData/@plain"), L"95");

  // A null builder is refused: the service goes on describing with the one it has.
  rig.service->ReplaceParameterDescriptionBuilder(nullptr);
  // Compared as interface pointers, the type the getter is checked against.
  EXPECT_EQ(rig.service->GetParameterDescriptionBuilder(), static_cast<IParameterDescriptionBuilder*>(plain));
  // Ids 88 and 96 have not been asked of this builder before, so the answers have to be made after
  // the refused replacement.
  EXPECT_EQ(WText(rig.service->GetParameterDescription(2, 88)), L"<ControlData plain='88' />");
  EXPECT_EQ(Select(WText(rig.service->GetViewData(2, ListOf({L"96"}))), L"/ViewData/ControlData/@plain"), L"96");
}

TEST(UIServiceBase, WithoutARegistryTheServiceAnswersTheEmptyDocuments) {
  ViewRig rig;
  // The registry is null, but the audit trail and the operations are real, so the checks at the
  // end would see any event recorded or method run.
  CMenuBuilder service(nullptr, nullptr, &rig.services, nullptr, nullptr, &rig.audit, &rig.operations);
  const std::wstring kNoView = L"Error in CUIServiceBase::GetViewData - there is no view builder available | ";
  const std::wstring kNoDescription =
      L"Error in CUIServiceBase::GetParameterDescription - there is no parameter description builder available | ";
  size_t mark = rig.log.DeviceModelEntries().size();
  // Returns the lines logged since the last call and moves the mark, so each line is seen by one
  // expectation only.
  auto fresh = [&] {
    std::vector<std::wstring> lines;
    const std::vector<LoggedEntry> entries = rig.log.DeviceModelEntries();
    for (size_t i = mark; i < entries.size(); ++i) lines.push_back(entries[i].message + L" | " + entries[i].additionalInfo);
    mark = entries.size();
    return lines;
  };
  EXPECT_EQ(WText(service.GetViewData(2, ListOf({L"95"}))), L"<ViewData />");
  EXPECT_EQ(fresh(), (std::vector<std::wstring>{kNoView}));
  EXPECT_EQ(WText(service.GetViewData(nullptr, L"", 2, 1000)), L"<ViewData />");
  EXPECT_EQ(fresh(), (std::vector<std::wstring>{kNoView}));
  EXPECT_EQ(WText(service.GetParameterDescription(2, 95)), L"<ControlData />");
  EXPECT_EQ(fresh(), (std::vector<std::wstring>{kNoDescription}));
  // No builder exists that could take the time; the call only has to return.
  service.SetExpiryTime(60);
  EXPECT_EQ(service.GetParameterDescriptionBuilder(), nullptr);
  EXPECT_EQ(service.GetViewBuilder(), nullptr);
  // Without a registry no memory can be found, and the answer is the one an unknown memory id
  // gets.
  EXPECT_EQ(WText(service.SetEngineeringValue(2, 95, L"3")), L"text:UISERVICE_UNKNOWN_ERROR");
  // Both calls must come back without an exception. With a registry, an unknown memory makes the
  // post-edit call raise, as a later test shows.
  service.ExecutePreEditActions(2, ListOf({L"95"}));
  service.ExecutePostEditAction(2, 95);
  EXPECT_TRUE(rig.operations.executed.empty());
  EXPECT_TRUE(rig.audit.events.empty());
}

// View 1000 holds two numeric controls with pre-edit actions (95, then 102), a method button, the
// device picture and an option control for 87 whose choices are the ids 0 and 1.
const wchar_t* const kPreEditLayout =
    L"<UILayoutDescription><ApplicationArea>"
    L"<GenericView viewId='1001'><FdtNumericControl tag='96'/></GenericView>"
    L"<GenericView viewId='1000'>"
    L"<FdtNumericControl tag='95'/>"
    L"<FdtButtonControl tag='calibrate' actionId='20101'/>"
    L"<FdtImageControl tag='' imagePath='/opt/dtm/device.png'/>"
    L"<FdtNumericControl tag='102' enabled='0'/>"
    L"<FdtOptionControl tag='87' enabled='1'><ChoiceCollection>"
    L"<Choice caption='Off' tag='0'/><Choice caption='On' tag='1'/></ChoiceCollection></FdtOptionControl>"
    L"</GenericView></ApplicationArea></UILayoutDescription>";

// Differs from the two actions of the numeric controls, so a choice wrongly taken for a parameter
// control would show up in Ran().
constexpr LONG kChoiceAction = 20199;

struct PreEditRig : ViewRig {
  PreEditRig() {
    // Only the online memory gets actions, so the same layout run against the offline one must
    // execute nothing.
    SetPreEditAction(online, 95, kCalibrateId);
    SetPreEditAction(online, 102, kResetCountersId);
    // The choices' tags are the ids of these two; their actions must never run.
    SetPreEditAction(online, 0, kChoiceAction);
    SetPreEditAction(online, 1, kChoiceAction);
  }
  // Hands over the method ids in the order of execution and empties the record, so each check sees
  // only the runs since the one before.
  std::vector<LONG> Ran() {
    std::vector<LONG> ids;
    for (const MethodCall& call : operations.executed) ids.push_back(call.methodId);
    operations.executed.clear();
    return ids;
  }
};

TEST(UIServiceBase, PreEditActionsRunForTheViewsParameterControlsOnly) {
  PreEditRig rig;
  // The order is that of the controls in the layout. The second action belongs to 102, which is
  // marked enabled='0': a disabled control still has its action run.
  const std::vector<LONG> both{kCalibrateId, kResetCountersId};
  rig.service->ExecutePreEditActions(2, kPreEditLayout, 1000);
  EXPECT_EQ(rig.Ran(), both);
  // The list form mixes in a method name and an empty tag; neither is a parameter, and both are
  // passed over without stopping the run.
  rig.service->ExecutePreEditActions(2, ListOf({L"95", L"calibrate", L"", L"102"}));
  EXPECT_EQ(rig.Ran(), both);
  // A view the layout lacks, and the offline memory (no actions), run nothing.
  rig.service->ExecutePreEditActions(2, kPreEditLayout, 1002);
  rig.service->ExecutePreEditActions(1, kPreEditLayout, 1000);
  EXPECT_TRUE(rig.Ran().empty());
  // An unknown memory id is a failing control: skipped, not raised.
  rig.service->ExecutePreEditActions(7, ListOf({L"95"}));
  EXPECT_TRUE(rig.Ran().empty());

  // A text that is not XML is logged and ends the run.
  rig.TakeErrors();
  rig.service->ExecutePreEditActions(2, L"<UILayoutDescription>", 1000);
  rig.service->ExecutePreEditActions(2, L"<ListOfControls>");
  size_t failures = 0;
  for (const std::wstring& line : rig.TakeErrors())
    if (line.rfind(L"Error in ExecutePreEditActions()", 0) == 0) ++failures;
  EXPECT_EQ(failures, 2u);
  EXPECT_TRUE(rig.Ran().empty());
}

TEST(UIServiceBase, AFailingPreEditMethodIsLoggedAndTheNextOneRuns) {
  PreEditRig rig;
  int calls = 0;
  rig.operations.onExecute = [&] {
    // Only the first method fails; the second call passes through the same hook and returns
    // normally.
    if (++calls == 1) throw CBaseException(L"calibrate", L"the valve did not move", L"");
  };
  rig.TakeErrors();
  rig.service->ExecutePreEditActions(2, kPreEditLayout, 1000);
  // Both ids are expected, so the failing call is on the record as well, and the second one proves
  // that the run went on after it.
  EXPECT_EQ(rig.Ran(), (std::vector<LONG>{kCalibrateId, kResetCountersId}));
  const std::vector<std::wstring> errors = rig.TakeErrors();
  // An assertion, because the next check reads the first element.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(L"the valve did not move"), std::wstring::npos);
}

TEST(UIServiceBase, PostEditActionRunsForAPrimitiveParameterAndRaisesAnUnknownMemory) {
  PreEditRig rig;
  rig.online.GetPrimitiveParameter(95)->SetPostEditAction(kResetCountersId, &rig.operations);
  rig.service->ExecutePostEditAction(2, 95);
  EXPECT_EQ(rig.Ran(), (std::vector<LONG>{kResetCountersId}));
  // Neither id leads to a method, and neither call raises.
  rig.service->ExecutePostEditAction(2, 41000);
  rig.service->ExecutePostEditAction(2, 999);
  EXPECT_TRUE(rig.Ran().empty());
  // Unlike the pre-edit run, which skips a control with an unknown memory, the post-edit call lets
  // the failure reach its caller.
  EXPECT_ANY_THROW(rig.service->ExecutePostEditAction(7, 95));
}

TEST(UIServiceBase, ExpiryTimeReachesBothDocumentFormsAndTheBrandingManagerIsKept) {
  ViewRig rig;
  CPrimitiveParameter* parameter = rig.online.GetPrimitiveParameter(28);
  parameter->SetValueAvailable(true);
  // The stamp has to be taken before the clock moves: advancing the virtual clock by 11 seconds
  // then makes the value 11 seconds old without any real waiting.
  parameter->SetTimeStamp(CParameterBase::CurrentTimeStamp());
  ASSERT_TRUE(platform::VirtualClock::Advance(11 * 1000));
  // Reads the attribute from the single description and from the view data, as the expiry time has
  // to reach both.
  auto available = [&] {
    return std::make_pair(Select(WText(rig.service->GetParameterDescription(2, 28)), L"/ControlData/@available"),
                          Select(WText(rig.service->GetViewData(2, ListOf({L"28"}))), L"/ViewData/ControlData/@available"));
  };
  // At an age of 11 seconds a limit of 10 has passed, so the value counts as unavailable; a limit
  // of 60 has not. The second half writes no new value, so availability must be worked out when
  // the document is requested.
  rig.service->SetExpiryTime(10);
  EXPECT_EQ(available(), std::make_pair(std::wstring(L"0"), std::wstring(L"0")));
  rig.service->SetExpiryTime(60);
  EXPECT_EQ(available(), std::make_pair(std::wstring(L"1"), std::wstring(L"1")));

  CMenuBuilder menu(&rig.registry, nullptr, &rig.services, nullptr, nullptr, &rig.audit, &rig.operations);
  CBrandingManager branding;
  menu.SetBrandingManager(&branding);
  EXPECT_EQ(menu.GetBrandingManager(), &branding);
}

// One thread asks ViewData and ControlData of memory 2, a second stores device values into memory
// 2 as the communication service does (raw, under the registry's section), a third asks the
// documents of both memories as the documentation service does.
TEST(UIServiceBase, DocumentRequestsFromSeveralThreadsStayConsistent) {
  ViewRig rig;
  // Shared by the reading threads, which do not change it. The order of the ids fixes the
  // positions 0, 1 and 2 checked in the view data.
  const _bstr_t list = ListOf({L"95", L"87", L"28"});
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  // The writer stores only 7 and 9. Zero is the value before its first write, and in the offline
  // memory, which it never touches, the value stays zero. Anything else would be a torn or
  // misplaced read.
  auto valueOf95IsWritten = [](const std::wstring& value) { return value == L"    7" || value == L"    9" || value == L"    0"; };
  std::thread writer([&] {
    CPrimitiveParameter* p95 = rig.online.GetPrimitiveParameter(95);
    CPrimitiveParameter* p28 = rig.online.GetPrimitiveParameter(28);
    for (int i = 0; !stop; ++i) {
      const BYTE value[2] = {static_cast<BYTE>(i % 2 ? 7 : 9), 0};  // the buffer keeps values little-endian
      // Taken anew in each round and released at its end, so the readers get their turn between
      // two writes. Both values are stored under one hold.
      CAutoLock lock(rig.registry.GetCriticalSection());
      p95->SetRawValue(value);
      const BYTE bytes[4] = {0x3F, 0x80, 0, 0};
      p28->SetRawValue(bytes);
    }
  });
  // Each thread of the user interface and of the documentation service has COM of its own.
  auto reader = [&](LONG memoryId, int rounds) {
    ComScope com;
    for (int i = 0; i < rounds; ++i) {
      const std::wstring viewData = WText(rig.service->GetViewData(memoryId, list));
      if (Select(viewData, L"/ViewData/ControlData[0]/@parameterID") != L"95" ||
          Select(viewData, L"/ViewData/ControlData[1]/@parameterID") != L"87" ||
          Select(viewData, L"/ViewData/ControlData[2]/@parameterID") != L"28" ||
          !valueOf95IsWritten(Select(viewData, L"/ViewData/ControlData[0]/@value"))) {
        // The counter is atomic, so exactly one failure across all readers prints its document;
        // the others are only counted.
        if (++bad == 1) ADD_FAILURE() << platform::ToUtf8(viewData);
      }
      const std::wstring description = WText(rig.service->GetParameterDescription(memoryId, 95));
      if (!valueOf95IsWritten(Select(description, L"/ControlData/@value"))) {
        if (++bad == 1) ADD_FAILURE() << platform::ToUtf8(description);
      }
    }
  };
  // This thread makes 150 rounds on memory 2. The other makes 75 on each memory, also 150
  // together, and opens a COM scope for each reader call.
  std::thread ui([&] { reader(2, 150); });
  std::thread documentation([&] {
    for (int i = 0; i < 75; ++i) {
      reader(1, 1);
      reader(2, 1);
    }
  });
  ui.join();
  documentation.join();
  // Set only after both readers have finished, so that writes go on during all their requests. It
  // must come before the writer is joined, since nothing else ends its loop.
  stop = true;
  writer.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
