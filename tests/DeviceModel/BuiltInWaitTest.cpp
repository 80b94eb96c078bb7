// The waiting pages of device methods (Delay, DelayTime, DisplayDynamics) on the virtual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "DeviceModel/BuiltInDelay.h"
#include "DeviceModel/BuiltInLibrary.h"
#include "DeviceModel/Communication.h"
#include "DeviceModel/Method.h"
#include "platform/com/ComApi.h"
#include "platform/win32/VirtualClock.h"
#include "tests/DeviceModel/support/MethodRig.h"
#include "tests/DeviceModel/support/PageRig.h"

using namespace devicemodel_test;
using Strings = std::vector<std::wstring>;

namespace {

// Called after WaitFor has taken the expected pages, so a page event still found here is one too
// many.
bool HasCode(const ReceivedEvents& events, LONG code) {
  for (const ReceivedEvent& event : events)
    if (event.code == code) return true;
  return false;
}

// Waits in real time, without bound, until a timer of a page is due one period from now: the
// page's Execute has started it, so the clock may be advanced.
void WaitForTheTimer() {
  ULONGLONG due = 0;
  // The deadline must be exactly one period ahead. After an advance to 1000, a timer still due at
  // 1000 does not match, but the next one, due at 2000, does.
  while (!(platform::VirtualClock::NextDeadline(due) && due == platform::VirtualClock::Now() + 1000))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A communication service whose reads put 10 plus the number of reads into parameter 21 of the
// online memory, record the reading thread, and fail when asked.
class ReadingCommunication : public ICommunication {
 public:
  explicit ReadingCommunication(CVirtualMemory& online) : m_Online(online) {}
  // The read is counted before the value is set, so the first read stores 11, the second 12. A
  // failing read is recorded as well but leaves the parameter unchanged.
  void ReadParameter(LONG id) override {
    std::lock_guard<std::mutex> lock(m_Lock);
    threads.push_back(GetCurrentThreadId());
    if (failReads) throw std::runtime_error("read failed");
    m_Online.GetPrimitiveParameter(static_cast<ULONG>(id))->GetValueWrapper()->SetFloat(10.0f + threads.size());
  }
  void WriteParameter(LONG, bool) override {}
  void HandleCommunicationRequest(const CCommunicationServiceRequest&) override {}
  ICommunicationOptimizer* GetCommunicationOptimizer() override { return nullptr; }
  void SetCommunicationOptimizer(ICommunicationOptimizer*) override {}
  void SetLibraryInterfaces(CBaseLibraryInterfaces*) override {}
  void SetActionExecutor(IOperations*) override {}
  // Returns a copy made under the lock, so the caller can walk through it while reads go on.
  std::vector<DWORD> Threads() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return threads;
  }
  // Set by the test's thread without the lock while the method's thread reads it, hence atomic.
  std::atomic<bool> failReads{false};

 private:
  // Only a reference: the online memory must outlive this service.
  CVirtualMemory& m_Online;
  std::mutex m_Lock;
  std::vector<DWORD> threads;
};

// Only the pointer to the message is captured, so the text must live until the step has run; the
// tests pass literals.
CMethod_test_method::Step Delay(ULONG seconds, const wchar_t* message) {
  return [seconds, message](CMethod_test_method& m) {
    m.GetLibrary()->Delay(seconds, message, nullptr);
    // Reached only when Delay returns. A cancel leaves the step before this line, so an empty
    // trace shows that the delay was cut short.
    m.trace.push_back(L"delayed");
  };
}

// The answer as the library takes it from the operations object.
void Answer(CMethod_test_method& method, const wchar_t* clicked) {
  // The text goes into a quoted XML attribute without escaping, so it must not contain a quote or
  // markup characters.
  method.GetLibrary()->SetUserResponse((std::wstring(L"<MethodPage><Response clicked='") + clicked + L"'/></MethodPage>").c_str());
}

}  // namespace

// Builds the three pages directly, without running a method, and checks the XML that each one
// would send.
TEST(BuiltInWait, PageDocuments) {
  PageRig pages;
  struct Case {
    const char* name;
    std::function<std::unique_ptr<CBuiltInWaitingPage>()> make;
    const wchar_t* label;
    const wchar_t* height;
    const wchar_t* button;
    const wchar_t* clicked;
    bool emptyValue;
  };
  // The leading line break of the Delay message does not appear in the label, and the remaining
  // seconds follow on a line of their own.
  const Case cases[] = {
      {"Delay", [] { return std::make_unique<CBuiltInDelay>(L"test_method_Label", nullptr, nullptr, 3, L"\nWait\nhere", nullptr); },
       L"Wait\nhere\nDelay for 3 s", L"80", L"cancel", L"cancel", true},
      {"DelayTime", [] { return std::make_unique<CBuiltInDelayTime>(L"test_method_Label", 12); }, L"Delay for 12 s",
       L"40", L"cancel", L"cancel", true},
      {"DisplayDynamics",
       [] { return std::make_unique<CBuiltInDisplayDynamics>(L"test_method_Label", nullptr, nullptr, L"Level", nullptr); },
       L"Level", L"20", L"ok", L"ok", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<CBuiltInWaitingPage> page = c.make();
    EXPECT_FALSE(page->IsModal());
    const std::wstring xml = PageRig::Xml(*page);
    EXPECT_EQ(c.label, PageAttribute(xml, L"/MethodPage/ControlData/@label"));
    EXPECT_EQ(L"static_control", PageAttribute(xml, L"/MethodPage/ControlData/@tag"));
    EXPECT_EQ(L"400", PageAttribute(xml, L"//FdtStaticTextControl[@controlId='2'][@tag='static_control']/OverwriteSize/@controlWidth"));
    EXPECT_EQ(c.height, PageAttribute(xml, L"//FdtStaticTextControl[@tag='static_control']/OverwriteSize/@controlHeight"));
    EXPECT_EQ(L"Test method", PageAttribute(xml, L"//FdtCaptionControl[@controlId='1']/@label"));
    EXPECT_EQ(c.button, PageAttribute(xml, L"//FdtButtonControl[@controlId='5'][@actionId='0'][@groupType='1']/@tag"));
    EXPECT_EQ(L"", PageAttribute(xml, L"//FdtButtonControl[@controlId!='5']/@tag"));
    // The document already names the page's own button as the answer: cancel for the two delays,
    // ok for DisplayDynamics.
    EXPECT_EQ(c.clicked, PageAttribute(xml, L"/MethodPage/Response/@clicked"));
    // Loaded once more because the check below asks whether an element exists, which an attribute
    // text cannot tell.
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml.c_str(), false, GetNullNamespaceManager());
    IXMLDOMElementPtr value = document->selectSingleNode(L"/MethodPage/Response/Value");
    EXPECT_EQ(c.emptyValue, value != nullptr);
    if (value) {
      // The Value element of the two delays is present but carries no attributes.
      EXPECT_EQ(0, document->selectNodes(L"/MethodPage/Response/Value/@*")->Getlength());
    }
  }
}

// The page is still sent once. The test never advances the clock, so the run can end only if a
// delay of 0 starts no wait.
TEST(BuiltInWait, ADelayOfNoSecondsReturnsAtOnce) {
  MethodRig r;
  r.method->steps = {Delay(0, L"Now")};
  platform::VirtualClock::Scope clock;
  RunningMethod run(r, kTestMethod, L"");
  EXPECT_EQ(L"Now\nDelay for 0 s", PageLabel(r.t.events.WaitFor(kListener, kMethodPage)));
  EXPECT_TRUE(run.Result());
  EXPECT_EQ(Strings{L"delayed"}, r.method->trace);
}

// Each tick of 1000 ms sends the page again with one second less: 3, 2, 1. The third tick ends the
// delay instead of showing 0.
TEST(BuiltInWait, ADelayCountsDownOncePerSecond) {
  MethodRig r;
  r.method->steps = {Delay(3, L"Wait")};
  platform::VirtualClock::Scope clock;
  const ULONGLONG start = platform::VirtualClock::Now();
  RunningMethod run(r, kTestMethod, L"");
  EXPECT_EQ(L"Wait\nDelay for 3 s", PageLabel(r.t.events.WaitFor(kListener, kMethodPage)));
  // The page is sent before the timer starts. Advancing the clock right after the page could come
  // too early, and the tick would be lost to the delay.
  WaitForTheTimer();
  platform::VirtualClock::Advance(1000);
  EXPECT_EQ(L"Wait\nDelay for 2 s", PageLabel(r.t.events.WaitFor(kListener, kMethodPage)));
  platform::VirtualClock::Advance(1000);
  EXPECT_EQ(L"Wait\nDelay for 1 s", PageLabel(r.t.events.WaitFor(kListener, kMethodPage)));
  platform::VirtualClock::Advance(1000);
  EXPECT_TRUE(run.Result());
  EXPECT_EQ(Strings{L"delayed"}, r.method->trace);
  // Only the three advances moved the clock, so the delay ended on the third tick and needed no
  // further one.
  EXPECT_EQ(start + 3000, platform::VirtualClock::Now());
  // The last tick ended the page without sending it again.
  EXPECT_FALSE(HasCode(r.t.events.Events(kListener), kMethodPage));
}

// Unlike Delay, this page keeps its first text, so only the clock shows progress.
TEST(BuiltInWait, DelayTimeShowsItsPageOnceAndEndsAfterTheSeconds) {
  MethodRig r;
  r.method->steps = {[](CMethod_test_method& m) {
    m.GetLibrary()->DelayTime(2);
    m.trace.push_back(L"delayed");
  }};
  platform::VirtualClock::Scope clock;
  const ULONGLONG start = platform::VirtualClock::Now();
  RunningMethod run(r, kTestMethod, L"");
  const ReceivedEvent page = r.t.events.WaitFor(kListener, kMethodPage);
  EXPECT_EQ(L"Delay for 2 s", PageLabel(page));
  EXPECT_EQ(L"cancel", PageAttribute(page.text, L"//FdtButtonControl[@controlId='5']/@tag"));
  WaitForTheTimer();
  platform::VirtualClock::Advance(1000);
  // No new page announces that the first tick was handled, so the test waits for the next deadline
  // before it advances again.
  WaitForTheTimer();
  platform::VirtualClock::Advance(1000);
  EXPECT_TRUE(run.Result());
  EXPECT_EQ(Strings{L"delayed"}, r.method->trace);
  EXPECT_EQ(start + 2000, platform::VirtualClock::Now());
  // A page without environment is not sent again.
  EXPECT_FALSE(HasCode(r.t.events.Events(kListener), kMethodPage));
}

// The answer is only noted when it arrives; the delay looks at it on its next tick, one second
// into the five.
TEST(BuiltInWait, ACancelAnswerEndsADelayAtTheNextTickAndCancelsTheMethod) {
  MethodRig r;
  r.method->steps = {Delay(5, L"Wait")};
  platform::VirtualClock::Scope clock;
  RunningMethod run(r, kTestMethod, L"");
  r.t.events.WaitFor(kListener, kMethodPage);
  WaitForTheTimer();
  EXPECT_TRUE(r.Answer(L"cancel"));
  // Without this advance the run would keep waiting and Result would not return.
  platform::VirtualClock::Advance(1000);
  EXPECT_FALSE(run.Result());
  EXPECT_EQ(Strings{}, r.method->trace);
  EXPECT_EQ(CMethodBase::RunOutcome::Cancelled, r.method->GetRunOutcome());
}

// A cancel of the whole method is not an answer to the page. The delay runs through both seconds,
// and the cancel takes effect in the step that shows the modal page.
TEST(BuiltInWait, AMethodCancelDoesNotEndADelayButTheNextModalPage) {
  MethodRig r;
  r.method->steps = {Delay(2, L"Wait"), CMethod_test_method::ShowPage(L"after")};
  platform::VirtualClock::Scope clock;
  RunningMethod run(r, kTestMethod, L"");
  r.t.events.WaitFor(kListener, kMethodPage);
  WaitForTheTimer();
  EXPECT_TRUE(r.ops.CancelMethod());
  platform::VirtualClock::Advance(1000);
  // The countdown goes on after the cancel, which shows that the delay did not notice it.
  EXPECT_EQ(L"Wait\nDelay for 1 s", PageLabel(r.t.events.WaitFor(kListener, kMethodPage)));
  platform::VirtualClock::Advance(1000);
  EXPECT_FALSE(run.Result());
  // The first step finished and left its entry; the run then failed in the second.
  EXPECT_EQ(Strings{L"delayed"}, r.method->trace);
}

// Two ticks refresh the page with newly read values, then each case ends it in its own way. The
// reads must happen on the thread that runs the method.
TEST(BuiltInWait, DisplayDynamicsRefreshesOnTheMethodsThreadUntilItEnds) {
  struct Case {
    const char* name;
    std::function<void(CMethod_test_method&, ReadingCommunication&)> end;
    bool result;
    CMethodBase::RunOutcome outcome;
  };
  const Case cases[] = {
      {"ok", [](CMethod_test_method& m, ReadingCommunication&) { Answer(m, L"ok"); }, true,
       CMethodBase::RunOutcome::Normal},
      {"cancel", [](CMethod_test_method& m, ReadingCommunication&) { Answer(m, L"cancel"); }, false,
       CMethodBase::RunOutcome::Cancelled},
      {"method cancel", [](CMethod_test_method& m, ReadingCommunication&) { m.GetLibrary()->Cancel(); }, false,
       CMethodBase::RunOutcome::Cancelled},
      {"failing read",
       [](CMethod_test_method&, ReadingCommunication& reads) {
         // The flag must be set before the clock moves, because the tick is what triggers the
         // read. The other cases end the page without a further tick.
         reads.failReads = true;
         platform::VirtualClock::Advance(1000);
       },
       false, CMethodBase::RunOutcome::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MethodRig r;
    ReadingCommunication reads(r.t.online);
    CHARTMethodEnvironment env{&r.t.bundle, &r.t.registry, &reads, &r.t.services, nullptr};
    // A method of its own, because it needs the environment with the reading service and not the
    // rig's.
    CMethod_test_method method(&env, 20100, L"dynamic_method");
    const ParameterIdList ids{kSensorValue};
    DWORD methodThread = 0;
    method.steps = {[&](CMethod_test_method& m) {
      // Taken inside the step, because the test's thread only starts the call and does not run the
      // method.
      methodThread = GetCurrentThreadId();
      m.GetLibrary()->DisplayDynamics(L"Value %{0}", &ids);
      m.trace.push_back(L"shown");
    }};
    platform::VirtualClock::Scope clock;
    // Run blocks until the page ends, so it is left pending while this thread advances the clock
    // and answers.
    PendingCall call(r.t, [&] { method.Run(L"", L"", nullptr); });
    // This first page precedes the first read, so its value is not checked; the tick below brings
    // 11.00, which is 10 plus one read.
    r.t.events.WaitFor(kListener, kMethodPage);
    WaitForTheTimer();
    platform::VirtualClock::Advance(1000);
    EXPECT_EQ(L"Value 11.00", PageLabel(r.t.events.WaitFor(kListener, kMethodPage)));
    platform::VirtualClock::Advance(1000);
    EXPECT_EQ(L"Value 12.00", PageLabel(r.t.events.WaitFor(kListener, kMethodPage)));
    c.end(method, reads);
    // Run returns even when a read throws: the error does not reach the caller but shows as the
    // outcome Failed.
    EXPECT_EQ(Returned(), call.Get());
    EXPECT_EQ(c.outcome, method.GetRunOutcome());
    EXPECT_EQ(c.result ? Strings{L"shown"} : Strings{}, method.trace);
    // Checked after the run has ended, so the list is complete, including the read that failed.
    for (DWORD thread : reads.Threads()) EXPECT_EQ(methodThread, thread);
  }
}
