// Device methods: runs with the start screen and the abort list, the operations object that runs
// one method at a time, and the local-variable memory.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <thread>

#include "DeviceModel/MethodExceptions.h"
#include "DeviceModel/MethodVariableVM.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/ParameterFactory.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "platform/com/ComApi.h"
#include "tests/DeviceModel/support/MethodRig.h"

using namespace devicemodel_test;
using Strings = std::vector<std::wstring>;
using Step = CMethod_test_method::Step;

namespace {

// Looks for the code alone and ignores the text of the event. An empty list gives false.
bool HasCode(const ReceivedEvents& events, LONG code) {
  for (const ReceivedEvent& event : events)
    if (event.code == code) return true;
  return false;
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Runs

TEST(MethodRun, WithoutContextIdNoStartScreenPagesToAllAndNo5001) {
  // The empty context id passed to the run has three effects here: no start screen, pages sent to
  // both listeners, and no finish event to either. One answer is enough to end the page that both
  // of them show.
  MethodRig r;
  r.method->steps = {CMethod_test_method::ShowPage(L"\nHello")};
  RunningMethod run(r, kTestMethod, L"");
  // The first page is the body's, on both user interfaces.
  EXPECT_EQ(L"Hello", PageLabel(r.t.events.WaitFor(kListener, kMethodPage)));
  EXPECT_EQ(L"Hello", PageLabel(r.t.events.WaitFor(kOtherListener, kMethodPage)));
  EXPECT_TRUE(r.Answer(L"ok"));
  EXPECT_TRUE(run.Result());
  // The step adds "page" once its page has been answered, so this entry shows that the body went
  // on after the answer.
  EXPECT_EQ(Strings{L"page"}, r.method->trace);
  EXPECT_FALSE(HasCode(r.t.events.Events(kListener), kMethodFinished));
  EXPECT_FALSE(HasCode(r.t.events.Events(kOtherListener), kMethodFinished));
}

// The start screen joins the method's help text with "\n\nPress OK to start.", and an empty help
// key is replaced by "No help available.". A cancel there makes the run answer false without
// entering the body.
TEST(MethodRun, StartScreenCancelledEndsTheRunBeforeTheBody) {
  struct Case {
    const wchar_t* help;
    const wchar_t* text;
  };
  const Case cases[] = {
      {L"test_method_Help", L"Moves the valve.\n\nPress OK to start."},
      {L"", L"No help available.\n\nPress OK to start."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "help key " << std::string(c.help, c.help + wcslen(c.help)));
    MethodRig r;
    r.method->SetHelp(c.help);
    r.method->steps = {CMethod_test_method::ShowPage(L"body")};
    RunningMethod run(r, kTestMethod, kListener);
    const ReceivedEvent screen = r.t.events.WaitFor(kListener, kMethodPage);
    EXPECT_EQ(c.text, PageLabel(screen));
    EXPECT_EQ(L"Test method", PageAttribute(screen.text, L"//FdtCaptionControl/@label"));
    EXPECT_TRUE(r.Answer(L"cancel"));
    EXPECT_FALSE(run.Result());
    EXPECT_EQ(0, r.method->bodyRuns.load());
    // WaitFor takes the event it returns out of the list, so the start screen is no longer in it.
    // What remains is the finish event, which is sent even for a cancelled run.
    EXPECT_EQ((ReceivedEvents{{kMethodFinished, L""}}), r.t.events.Events(kListener));
    // With a context id, both the page and the finish event go to that listener alone.
    EXPECT_EQ(ReceivedEvents{}, r.t.events.Events(kOtherListener));
  }
}

TEST(MethodRun, MethodAbortRunsTheAbortMethodsInOrderThenForgetsThem) {
  MethodRig r;
  Strings ran;
  r.abortOne->steps = {CMethod_test_method::Record(&ran)};
  r.abortTwo->steps = {CMethod_test_method::Record(&ran)};
  // Registration happens inside the body, in the order in which the methods must later run.
  // MethodAbort comes last because it ends the body.
  r.method->steps = {CMethod_test_method::RegisterAbortMethod(r.abortOne), CMethod_test_method::RegisterAbortMethod(r.abortTwo),
                     CMethod_test_method::MethodAbort()};
  {
    RunningMethod run(r, kTestMethod, kListener);
    r.t.events.WaitFor(kListener, kMethodPage);  // the start screen
    EXPECT_TRUE(r.Answer(L"ok"));
    EXPECT_FALSE(run.Result());
  }
  // Each record is the method's name, the context id and "sub". The abort methods therefore ran
  // with the parent's context id, and as its sub methods.
  EXPECT_EQ((Strings{L"abort_one WatchPanelUI.UICtrl sub", L"abort_two WatchPanelUI.UICtrl sub"}), ran);
  EXPECT_FALSE(r.method->HasAbortMethods());
  // No start screen for the abort methods: after the start screen only the end came.
  EXPECT_EQ((ReceivedEvents{{kMethodFinished, L""}}), r.t.events.Events(kListener));

  // The next run registers nothing and aborts: nothing more runs.
  ran.clear();
  r.method->steps = {CMethod_test_method::MethodAbort()};
  // The context id is still given, so without this the run would wait for an answer to its start
  // screen.
  r.method->SetShowStartScreen(false);
  EXPECT_FALSE(RunningMethod(r, kTestMethod, kListener).Result());
  EXPECT_EQ(Strings{}, ran);
}

// AddAbortMethod answers 0 when it takes the method and 3 when the list is full. The same method
// may be added repeatedly, and each entry runs once. The list is filled before the run starts, so
// a run must not clear it at its beginning.
TEST(MethodRun, TheAbortListHoldsTwentyMethods) {
  MethodRig r;
  for (int i = 0; i < 20; ++i) ASSERT_EQ(0, r.method->AddAbortMethod(r.abortOne));
  EXPECT_EQ(3, r.method->AddAbortMethod(r.abortTwo));
  // The list ran as it was: twenty times the first, never the second.
  Strings ran;
  r.abortOne->steps = {CMethod_test_method::Record(&ran)};
  r.abortTwo->steps = {CMethod_test_method::Record(&ran)};
  r.method->steps = {CMethod_test_method::MethodAbort()};
  EXPECT_FALSE(RunningMethod(r, kTestMethod, L"").Result());
  // Two spaces, because the context id between the name and "sub" is empty.
  EXPECT_EQ(Strings(20, L"abort_one  sub"), ran);
}

// Reason 7 stops the remaining abort methods and writes a log line. Reason 5 and an ordinary
// exception end only the abort method that threw them, so the second one still runs and nothing is
// logged at level 1. The parent's run answers false in every case.
TEST(MethodRun, AnAbortMethodsExceptionEndsTheList) {
  struct Case {
    const char* name;
    Step firstAbortMethod;
    bool secondRuns;
    bool logged;
  };
  const Case cases[] = {
      {"reason 7 ends the list", [](CMethod_test_method&) { throw CBuiltInAbortException(7, L"stop"); }, false, true},
      {"reason 5 is the abort method's own end", [](CMethod_test_method&) { throw CBuiltInAbortException(5, L""); },
       true, false},
      {"a failure is the abort method's own end", [](CMethod_test_method&) { throw std::runtime_error("x"); }, true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MethodRig r;
    Strings ran;
    r.abortOne->steps = {c.firstAbortMethod};
    r.abortTwo->steps = {CMethod_test_method::Record(&ran)};
    r.method->steps = {CMethod_test_method::RegisterAbortMethod(r.abortOne), CMethod_test_method::RegisterAbortMethod(r.abortTwo),
                       CMethod_test_method::MethodAbort()};
    // Drops what the rig's set-up may have logged, since the log is compared as a whole below.
    r.t.ForgetLog();
    EXPECT_FALSE(RunningMethod(r, kTestMethod, L"").Result());
    EXPECT_EQ(c.secondRuns ? Strings{L"abort_two  sub"} : Strings{}, ran);
    const std::runtime_error terminated("Abort method list processing is terminated by method_abort() builtin.");
    // Builds the same exception chain as the list processing, so that the expected text comes from
    // CBaseException itself. Wrapping the runtime_error with an empty first argument gives the
    // code 0x226.
    const CBaseException expected(L"", terminated);
    EXPECT_EQ(0x226, expected.GetErrorCode());
    const std::wstring line =
        std::wstring(L"There is an exception while processing abort method list. | ") + expected.GetErrorText().wstr();
    EXPECT_EQ(c.logged ? Strings{line} : Strings{}, r.t.LogLines(1));
    // The abort method's own list is empty for its next run.
    EXPECT_FALSE(r.abortOne->HasAbortMethods());
  }
}

// Two pages need two answers: the first ends the parent's start screen, after which the body
// registers the abort method and aborts, and the second ends the abort method's page.
TEST(MethodRun, AnAnswerDuringAnAbortMethodReachesItsPage) {
  MethodRig r;
  r.abortOne->steps = {CMethod_test_method::ShowPage(L"abort page")};
  r.method->steps = {CMethod_test_method::RegisterAbortMethod(r.abortOne), CMethod_test_method::MethodAbort()};
  RunningMethod run(r, kTestMethod, kListener);
  r.t.events.WaitFor(kListener, kMethodPage);
  EXPECT_TRUE(r.Answer(L"ok"));
  // Waiting for this page before answering matters, because an answer that finds no waiting page
  // is lost and the run would never end.
  EXPECT_EQ(L"abort page", PageLabel(r.t.events.WaitFor(kListener, kMethodPage)));
  // Can be read without a race here, because the abort method stands still until its page is
  // answered. After the run the pointer is null again.
  EXPECT_EQ(r.abortOne, r.method->GetActiveSubMethod());
  // The parent waits for no page: only the abort method's page can end with this answer.
  EXPECT_TRUE(r.Answer(L"ok"));
  EXPECT_FALSE(run.Result());
  EXPECT_EQ(Strings{L"page"}, r.abortOne->trace);
  EXPECT_EQ(nullptr, r.method->GetActiveSubMethod());
}

TEST(MethodRun, WithTheCopyFlagTheBuiltInsWorkOnAWorkingCopy) {
  MethodRig r;
  // The last argument is the copy flag. This method belongs to the test and is run directly,
  // without the operations object, so its end is read from GetRunOutcome instead of a result of
  // ExecuteMethod.
  CMethod_test_method copying(&r.env, 20100, L"copying_method", true);
  CPrimitiveParameter* online = r.t.online.GetPrimitiveParameter(kDescriptor);
  _bstr_t message;
  ASSERT_TRUE(online->SetFromEngineeringValue(L"VALVE", message));
  // Read back and kept, because it is compared twice: with what the working copy shows inside the
  // run, and with the online value after it.
  const std::wstring before = online->GetEngineeringValue().wstr();
  // The checks happen inside the body, where the working memory is in use, and are handed out as
  // text. The write of "COPY" must succeed for the test to mean anything, hence the "set" entry.
  copying.steps = {[](CMethod_test_method& m) {
    CVirtualMemory* working = m.GetWorkingMemory();
    m.trace.push_back(working->GetName().wstr());
    m.trace.push_back(working->GetPrimitiveParameter(kDescriptor)->GetEngineeringValue().wstr());
    _bstr_t error;
    m.trace.push_back(working->GetPrimitiveParameter(kDescriptor)->SetFromEngineeringValue(L"COPY", error) ? L"set" : L"not set");
  }};
  // The second round is the real proof: if the working memory were reused, its second entry would
  // show the value written in the first round instead of the online one.
  for (int run = 0; run < 2; ++run) {
    copying.trace.clear();
    EXPECT_EQ(Returned(), r.t.OnWorker([&] { copying.Run(L"", L"", nullptr); }));
    EXPECT_EQ(CMethodBase::RunOutcome::Normal, copying.GetRunOutcome());
    // Each run starts from a fresh copy of the selected memory, which the run does not change.
    EXPECT_EQ((Strings{L"WorkingVM", before, L"set"}), copying.trace);
    EXPECT_EQ(before, online->GetEngineeringValue().wstr());
  }
}

// ------------------------------------------------------------------------------------------------
// Operations

TEST(MethodOperations, AnUnknownIdRunsNothing) {
  MethodRig r;
  r.t.ForgetLog();
  EXPECT_FALSE(r.ops.ExecuteMethod(20009, kListener));
  EXPECT_FALSE(r.ops.IsMethodRunning());
  EXPECT_EQ(Strings{L"Access violation! | Method with id 20009 does not exist"}, r.t.LogLines(1));
  EXPECT_EQ(nullptr, r.ops.GetMethod(20009));
  EXPECT_EQ(r.method, r.ops.GetMethodByName(L"test_method"));
}

// The context id of the refused start decides how it is logged. With one it is reported at level 1
// as possible corruption, and without one at level 2 as an action that probably calls another
// action.
TEST(MethodOperations, AStartWhileAMethodRunsIsRefused) {
  struct Case {
    const wchar_t* contextId;
    LONG level;
    std::wstring line;
  };
  const Case cases[] = {
      {kOtherListener, 1,
       L"Possible Corruption in Method Layer. | There is a method call while another method is running. The Method "
       L"is not executed!"},
      {L"", 2,
       L"Possible endless recursion in Method Layer. The Method is not executed! | There is a method call while "
       L"another method is running. This is probably an Action which is calling another action"},
  };
  for (const Case& c : cases) {
    MethodRig r;
    r.method->SetShowStartScreen(false);
    r.method->steps = {CMethod_test_method::ShowPage(L"running")};
    RunningMethod run(r, kTestMethod, kListener);
    // The page proves that the first method is running and will stay so until it is answered, so
    // the second start is sure to be refused.
    r.t.events.WaitFor(kListener, kMethodPage);
    EXPECT_TRUE(r.ops.IsMethodRunning());
    r.t.ForgetLog();
    // A refused start answers true although no body runs. The result alone does not tell the
    // caller whether the method was executed.
    EXPECT_TRUE(r.ops.ExecuteMethod(kAbortOne, c.contextId));
    EXPECT_EQ(Strings{c.line}, r.t.LogLines(c.level));
    EXPECT_EQ(0, r.abortOne->bodyRuns.load());
    // The running method is untouched: its page takes the answer and it ends normally.
    EXPECT_TRUE(r.Answer(L"ok"));
    EXPECT_TRUE(run.Result());
    EXPECT_EQ(Strings{L"page"}, r.method->trace);
    EXPECT_FALSE(r.ops.IsMethodRunning());
  }
}

TEST(MethodOperations, TwoStartsAtOnceRunOneMethod) {
  MethodRig r;
  // Either start may win, so both methods get the same page and the test can go on without knowing
  // which one it is.
  for (CMethod_test_method* m : {r.method, r.abortOne}) m->steps = {CMethod_test_method::ShowPage(L"one")};
  // Holds both threads until each has arrived, so that the two calls of ExecuteMethod come as
  // close together as possible.
  std::latch start(2);
  std::atomic<int> returned{0};
  // Each thread writes only its own element, and the test reads them after both joins, so they
  // need no lock.
  bool results[2] = {false, false};
  const auto starter = [&](int i, LONG id) {
    // Pages are documents: the thread needs COM, as the DTM's threads have it.
    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    start.arrive_and_wait();
    results[i] = r.ops.ExecuteMethod(id, L"");
    ++returned;
    returned.notify_all();
    CoUninitialize();
  };
  std::thread first(starter, 0, kTestMethod);
  std::thread second(starter, 1, kAbortOne);
  r.t.events.WaitFor(kListener, kMethodPage);
  // The refused start returns while the other method waits for its answer.
  returned.wait(0);
  EXPECT_EQ(1, returned.load());
  EXPECT_TRUE(r.Answer(L"ok"));
  first.join();
  second.join();
  // Checked as a sum because the winner is not known: 1 + 0 or 0 + 1.
  EXPECT_EQ(1, r.method->bodyRuns.load() + r.abortOne->bodyRuns.load());
  // Both are true for different reasons: one method ended normally, and the other start was
  // refused, which also counts as true.
  EXPECT_TRUE(results[0]);
  EXPECT_TRUE(results[1]);
}

// Only a body that returns gives true; the four ways of leaving it by an exception give false.
// None of these exceptions reaches the caller of ExecuteMethod.
TEST(MethodOperations, ARunThatDoesNotEndNormallyAnswersFalse) {
  struct Case {
    const char* name;
    Step step;
    bool result;
  };
  const Case cases[] = {
      {"normal end", [](CMethod_test_method&) {}, true},
      {"cancelled", [](CMethod_test_method&) { throw cancel_exception(); }, false},
      {"method_abort", CMethod_test_method::MethodAbort(), false},
      {"send aborted", [](CMethod_test_method&) { throw CBuiltInAbortException(5, L""); }, false},
      {"failed", [](CMethod_test_method&) { throw std::runtime_error("broken"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MethodRig r;
    r.method->steps = {c.step};
    EXPECT_EQ(c.result, RunningMethod(r, kTestMethod, L"").Result());
    // The running state must be released on every way out, or each later start would be refused.
    EXPECT_FALSE(r.ops.IsMethodRunning());
  }
}

// CanTerminate is false only while the running method has abort methods registered. It is true
// before the run, during a run without them, and again after the run has ended.
TEST(MethodOperations, CanTerminateOnlyWithoutAbortMethods) {
  for (const bool withAbortMethods : {false, true}) {
    MethodRig r;
    r.method->SetShowStartScreen(false);
    r.method->steps = {CMethod_test_method::ShowPage(L"waiting")};
    // Put in front of the page step, so that the registration is done by the time the test sees
    // the page. Behind it, CanTerminate would still be true at the check.
    if (withAbortMethods) r.method->steps.insert(r.method->steps.begin(), CMethod_test_method::RegisterAbortMethod(r.abortOne));
    EXPECT_TRUE(r.ops.CanTerminate());
    RunningMethod run(r, kTestMethod, kListener);
    r.t.events.WaitFor(kListener, kMethodPage);
    EXPECT_EQ(!withAbortMethods, r.ops.CanTerminate());
    EXPECT_TRUE(r.Answer(L"ok"));
    EXPECT_TRUE(run.Result());
    EXPECT_TRUE(r.ops.CanTerminate());
  }
}

// Both calls answer false and leave a log line, the cancel at level 2 and the answer at level 1.
// The line for the answer repeats the text that was passed in.
TEST(MethodOperations, CancelAndAnswerWithoutARunningMethod) {
  struct Case {
    const char* name;
    std::function<bool(MethodRig&)> call;
    LONG level;
    std::wstring line;
  };
  const Case cases[] = {
      {"cancel", [](MethodRig& r) { return r.ops.CancelMethod(); }, 2,
       L"Corruption in Method Layer | There is a cancel but no method is running."},
      {"answer", [](MethodRig& r) { return r.ops.SetMethodResponse(L"<Response clicked='ok'/>"); }, 1,
       L"There was a response for a method which is not running | <Response clicked='ok'/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MethodRig r;
    r.t.ForgetLog();
    EXPECT_FALSE(c.call(r));
    EXPECT_EQ(Strings{c.line}, r.t.LogLines(c.level));
  }
}

TEST(MethodOperations, ExecuteByNameAndAnUnknownName) {
  MethodRig r;
  r.method->steps = {[](CMethod_test_method& m) { m.trace.push_back(L"ran"); }};
  EXPECT_TRUE(RunningMethod(r, kTestMethod, L"").Result());
  // Called directly on the test's thread, which is possible because abort_one has no steps here
  // and so waits for no answer.
  EXPECT_TRUE(r.ops.ExecuteMethodByName(L"abort_one", L""));
  EXPECT_EQ(1, r.abortOne->bodyRuns.load());
  EXPECT_ANY_THROW(r.ops.ExecuteMethodByName(L"no_such_method", L""));
  // The failed lookup must not leave the object marked as running.
  EXPECT_FALSE(r.ops.IsMethodRunning());
}

// When a name is used twice, the lookup keeps giving the first variable, and the second is not
// registered under its own id either. A missing name gives null and a log line at level 1.
TEST(MethodVariables, TwoVariablesOfOneNameKeepTheFirst) {
  MethodRig r;
  // The local variables exist only while the method runs, so the comparisons are made in the body
  // and come out as words in the trace.
  r.method->steps = {[](CMethod_test_method& m) {
    CParameterFactory factory(m.GetLocalVariables(), nullptr);
    CNumericParameter* first = factory.CreateNumericParameter(0, L"count", 19);
    CNumericParameter* second = factory.CreateNumericParameter(1, L"count", 19);
    CMethodVariableVM* variables = m.GetLocalVariables();
    m.trace.push_back(variables->GetNumericVariable(L"count") == first ? L"first" : L"other");
    m.trace.push_back(variables->GetVariable(L"count") == second ? L"second" : L"not second");
    m.trace.push_back(variables->Contains(1) ? L"1 registered" : L"1 not registered");
    m.trace.push_back(variables->GetVariable(L"missing") ? L"found" : L"missing");
  }};
  r.t.ForgetLog();
  EXPECT_TRUE(RunningMethod(r, kTestMethod, L"").Result());
  EXPECT_EQ((Strings{L"first", L"not second", L"1 not registered", L"missing"}), r.method->trace);
  EXPECT_EQ(Strings{L"Access violation! | Local variable missing does not exist"}, r.t.LogLines(1));
  // Between runs there is no local-variable memory.
  EXPECT_EQ(nullptr, r.method->GetLocalVariables());
}

// ------------------------------------------------------------------------------------------------
// Methods as the communication service's actions

TEST(MethodActions, APreWriteMethodThatDoesNotEndNormallyStopsTheWrite) {
  struct Case {
    const char* name;
    Step step;
    size_t writes;
  };
  const Case cases[] = {
      {"ends normally", [](CMethod_test_method&) {}, 1},
      {"cancelled", [](CMethod_test_method&) { throw cancel_exception(); }, 0},
      {"aborted", CMethod_test_method::MethodAbort(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MethodRig r;
    // Makes the operations object the one that runs the actions of the communication service. The
    // result of ExecuteMethod thereby decides whether the write goes on.
    r.t.service.SetActionExecutor(&r.ops);
    r.method->steps = {c.step};
    r.t.online.GetPrimitiveParameter(kDescriptor)->SetPreWriteAction(kTestMethod);
    // Nobody answers a page in this test, so the action has to run without a start screen.
    r.t.Write(kDescriptor);
    // The action runs once in every case. Only its way of ending decides whether the device
    // receives the write request.
    EXPECT_EQ(1, r.method->bodyRuns.load());
    EXPECT_EQ(c.writes, r.t.device->RequestCount(static_cast<BYTE>(kWriteTagDescriptorDate)));
  }
}

// The pre-read action starts while the method that reads is still running, so it is refused like
// any second start. That refusal answers true, which is why the read is not stopped: the abort_one
// body never runs, yet one read request reaches the device.
TEST(MethodActions, AnActionInsideARunningMethodIsSkippedAndTheReadGoesOn) {
  MethodRig r;
  r.t.service.SetActionExecutor(&r.ops);
  r.t.online.GetPrimitiveParameter(kDescriptor)->SetPreReadAction(kAbortOne);
  r.method->steps = {[&r](CMethod_test_method& m) {
    r.t.service.ReadParameter(static_cast<LONG>(kDescriptor));
    m.trace.push_back(L"read");
  }};
  EXPECT_TRUE(RunningMethod(r, kTestMethod, L"").Result());
  EXPECT_EQ(Strings{L"read"}, r.method->trace);
  EXPECT_EQ(0, r.abortOne->bodyRuns.load());
  EXPECT_EQ(1u, r.t.device->RequestCount(static_cast<BYTE>(kReadTagDescriptorDate)));
}
