// Method pages: the answer mapping, the wait of a modal page for its answer or the cancel, and
// the Acknowledge page.
#include <gtest/gtest.h>

#include <thread>

#include "DeviceModel/BuiltInLibrary.h"
#include "DeviceModel/BuiltInUIBase.h"
#include "DeviceModel/MethodExceptions.h"
#include "foundation/BaseException.h"
#include "platform/com/ComApi.h"
#include "tests/DeviceModel/support/MethodRig.h"
#include "tests/DeviceModel/support/PageRig.h"

using namespace devicemodel_test;
using Strings = std::vector<std::wstring>;

namespace {

// A modal page that counts the calls of its Execute.
class ProbePage : public CBuiltInUIBase {
 public:
  ProbePage() : CBuiltInUIBase(L"test_method_Label") {}
  bool IsModal() override { return true; }
  // Runs on the thread of ShownPage, while the test reads the plain int only after Get has joined
  // that thread, so the counter needs no atomic.
  void Execute() override { ++executed; }
  int executed = 0;
};

// Shows the page with the library on a thread of its own; Get answers how the page ended:
// "ended", "cancelled" or "failed".
class ShownPage {
 public:
  // The thread starts in the initializer and holds references to this object, the library and the
  // page. All three must therefore outlive it, which holds when ShownPage is declared after the
  // page, as the tests here do.
  ShownPage(CBuiltInLibraryBase& library, CBuiltInUIBase& page)
      : m_Thread([this, &library, &page] {
          EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
          try {
            library.ExecuteUIBuiltIn(&page);
            m_End = L"ended";
          } catch (const cancel_exception&) {
            m_End = L"cancelled";
          } catch (...) {
            // Nothing may leave the thread function, because an exception that escapes a
            // std::thread ends the whole test program. Any other exception becomes the result
            // "failed" instead.
            m_End = L"failed";
          }
          CoUninitialize();
        }) {}
  // Joins only if Get was not called. Destroying a std::thread that is still joinable calls
  // std::terminate, so a test that leaves early needs this.
  ~ShownPage() {
    if (m_Thread.joinable()) m_Thread.join();
  }
  // Blocks until the page has ended, and may be called once only, since a second join on the same
  // thread throws. The join also makes m_End and the page's counters visible to the test thread.
  std::wstring Get() {
    m_Thread.join();
    return m_End;
  }

 private:
  // Declared before m_Thread, because members are built in the order of declaration and the thread
  // writes this string as soon as it runs.
  std::wstring m_End;
  std::thread m_Thread;
};

// Puts the attributes into the Response element as they are, so the caller must pass well-formed
// XML. An empty string gives a Response without attributes.
_bstr_t Answer(const std::wstring& attributes) { return (L"<MethodPage><Response " + attributes + L"/></MethodPage>").c_str(); }

}  // namespace

// The comparison is exact in case: 'ok' gives 1 but 'OK' gives 4, and 'No' gives 3 but 'no' gives
// 4. A response that matches none of the known words, or has no clicked attribute, gives 4 as
// well.
TEST(MethodPage, AnswerMapping) {
  struct Case {
    const wchar_t* attributes;
    LONG answer;
  };
  const Case cases[] = {
      {L"clicked='cancel'", 0}, {L"clicked='ok'", 1}, {L"clicked='yes'", 2}, {L"clicked='No'", 3},
      {L"clicked='OK'", 4},     {L"clicked='no'", 4}, {L"", 4},
  };
  ComScope com;
  for (const Case& c : cases) {
    // A new page for each row, so that an answer left over from the row before cannot pass for
    // this one. It starts at 4, the same value that an unknown word gives.
    ProbePage page;
    EXPECT_EQ(4, page.GetAnswer());
    page.SetResponse(Answer(c.attributes));
    EXPECT_EQ(c.answer, page.GetAnswer()) << std::string(c.attributes, c.attributes + wcslen(c.attributes));
  }
}

// Only 'cancel' ends the page with cancel_exception, and then Execute is not called. Every other
// row, even the unknown 'OK' and the missing attribute, ends normally with one call of Execute.
TEST(MethodPage, AModalPageEndsWithItsAnswer) {
  struct Case {
    const wchar_t* attributes;
    const wchar_t* end;
    int executed;
  };
  const Case cases[] = {
      {L"clicked='cancel'", L"cancelled", 0},
      {L"clicked='ok'", L"ended", 1},
      {L"clicked='OK'", L"ended", 1},
      {L"", L"ended", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.attributes, c.attributes + wcslen(c.attributes)));
    MethodRig r;
    CBuiltInLibraryBase& library = *r.method->GetLibrary();
    ProbePage page;
    ShownPage shown(library, page);
    // The answer must not be sent before the page is out. An answer that comes while no page waits
    // is dropped, and Get would then block for ever.
    r.t.events.WaitFor(kListener, kMethodPage);
    library.SetUserResponse(Answer(c.attributes));
    EXPECT_EQ(c.end, shown.Get());
    EXPECT_EQ(c.executed, page.executed);
  }
}

TEST(MethodPage, ACancelBeforeAnyPageEndsTheFirstAtOnce) {
  MethodRig r;
  CBuiltInLibraryBase& library = *r.method->GetLibrary();
  library.Cancel();
  ProbePage page;
  // Called on the test's own thread, without ShownPage: the cancel is already pending, so the call
  // throws instead of waiting for an answer that nobody would send.
  EXPECT_THROW(library.ExecuteUIBuiltIn(&page), cancel_exception);
  EXPECT_EQ(0, page.executed);
}

TEST(MethodPage, AnAnswerWhileNoPageWaitsChangesNothing) {
  MethodRig r;
  CBuiltInLibraryBase& library = *r.method->GetLibrary();
  // If this answer were kept, the first page below would end as "cancelled".
  library.SetUserResponse(Answer(L"clicked='cancel'"));
  // Two rounds, so that the late cancel of round 0 has a next page that it could wrongly end.
  for (int i = 0; i < 2; ++i) {
    ProbePage page;
    ShownPage shown(library, page);
    r.t.events.WaitFor(kListener, kMethodPage);
    // The attribute n marks which answer the page took: 0 in the first round, 1 in the second.
    library.SetUserResponse(Answer(L"clicked='ok' n='" + std::to_wstring(i) + L"'"));
    EXPECT_EQ(L"ended", shown.Get());
    // The page ended with this answer, not with the one before it.
    EXPECT_EQ(std::to_wstring(i), PageAttribute(PageRig::Xml(page), L"//@n"));
    // Too late for the page that ended: it reaches neither that page nor the next.
    library.SetUserResponse(Answer(L"clicked='cancel' n='late'"));
    EXPECT_EQ(std::to_wstring(i), PageAttribute(PageRig::Xml(page), L"//@n"));
  }
}

TEST(MethodPage, APendingCancelEndsTheNextPageOfItsRunOnly) {
  struct Case {
    const char* name;
    bool pageInTheSameRun;
    bool firstResult;
  };
  // Without a later page the cancel has nothing to end, so that run still finishes normally and
  // answers true.
  const Case cases[] = {{"page in the same run", true, false}, {"no page after the cancel", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MethodRig r;
    // The cancel arrives while the body is between pages.
    r.method->steps = {[&r](CMethod_test_method&) { EXPECT_TRUE(r.ops.CancelMethod()); }};
    if (c.pageInTheSameRun) r.method->steps.push_back(CMethod_test_method::ShowPage(L"after the cancel"));
    EXPECT_EQ(c.firstResult, RunningMethod(r, kTestMethod, L"").Result());
    // Empty in both cases: a page step leaves its entry only when the page is answered, and here
    // the page is either cancelled or absent.
    EXPECT_EQ(Strings{}, r.method->trace);
    // The page that the cancel ended was sent all the same.
    EXPECT_EQ(c.pageInTheSameRun ? 1u : 0u, r.t.events.Events(kListener).size());

    // The next run's start screen waits for its answer.
    r.method->steps = {};
    RunningMethod next(r, kTestMethod, kListener);
    r.t.events.WaitFor(kListener, kMethodPage);
    EXPECT_TRUE(r.Answer(L"ok"));
    EXPECT_TRUE(next.Result());
    // One body run from each of the two runs. A cancel carried over would have ended the start
    // screen, leaving the count at 1 and the second result false.
    EXPECT_EQ(2, r.method->bodyRuns.load());
  }
}

TEST(MethodPage, AnAnswerThatIsNotXMLFailsAndThePageWaitsOn) {
  MethodRig r;
  r.method->steps = {CMethod_test_method::ShowPage(L"question")};
  // With a context id the start screen would come first, and the bad answer would then meet that
  // page instead of the question.
  r.method->SetShowStartScreen(false);
  RunningMethod run(r, kTestMethod, kListener);
  r.t.events.WaitFor(kListener, kMethodPage);
  try {
    // The closing MethodPage tag is missing, so the text does not parse. It says 'cancel' on
    // purpose: had any of it been used, the run would end as cancelled and the result below would
    // be false.
    r.ops.SetMethodResponse(L"<MethodPage><Response clicked='cancel'>");
    ADD_FAILURE() << "the answer was taken";
  } catch (const CBaseException& e) {
    EXPECT_EQ(0x20E, e.GetErrorCode());
  }
  EXPECT_TRUE(r.Answer(L"ok"));
  EXPECT_TRUE(run.Result());
  EXPECT_EQ(Strings{L"page"}, r.method->trace);
}

// One leading line break is dropped from the message, and only one: "\n\ntwo leading" keeps its
// second. The heights fit 16 per line with a minimum of 100: 6 lines make 96, which becomes 100,
// and 7 lines make 112.
TEST(MethodPage, AcknowledgePage) {
  struct Case {
    const wchar_t* message;
    const wchar_t* label;
    const wchar_t* height;
  };
  const Case cases[] = {
      {L"one line", L"one line", L"100"},
      {L"\nleading", L"leading", L"100"},
      {L"\n\ntwo leading", L"\ntwo leading", L"100"},
      {L"1\n2\n3\n4\n5\n6", L"1\n2\n3\n4\n5\n6", L"100"},
      {L"1\n2\n3\n4\n5\n6\n7", L"1\n2\n3\n4\n5\n6\n7", L"112"},
  };
  PageRig pages;
  for (const Case& c : cases) {
    CBuiltInAcknowledge page(L"test_method_Label", nullptr, nullptr, c.message, nullptr);
    const std::wstring xml = PageRig::Xml(page);
    EXPECT_EQ(c.label, PageAttribute(xml, L"/MethodPage/ControlData/@label"));
    EXPECT_EQ(c.height, PageAttribute(xml, L"//FdtStaticTextControl[@tag='static_control']/OverwriteSize/@controlHeight"));
    EXPECT_EQ(L"600", PageAttribute(xml, L"//FdtStaticTextControl[@controlId='2']/OverwriteSize/@controlWidth"));
    EXPECT_EQ(L"static_control", PageAttribute(xml, L"/MethodPage/ControlData/@tag"));
    // The page as built already carries a Response with 'ok', before anybody has answered.
    EXPECT_EQ(L"ok", PageAttribute(xml, L"/MethodPage/Response/@clicked"));
    EXPECT_EQ(L"Test method", PageAttribute(xml, L"//FdtCaptionControl[@controlId='1']/@label"));
    EXPECT_EQ(L"OK", PageAttribute(xml, L"//FdtButtonControl[@controlId='3'][@tag='ok'][@actionId='0']/@label"));
    EXPECT_EQ(L"Cancel", PageAttribute(xml, L"//FdtButtonControl[@controlId='4'][@tag='cancel']/@label"));
    EXPECT_EQ(L"1", PageAttribute(xml, L"//FdtButtonControl[@controlId='4']/@groupType"));
  }
}
