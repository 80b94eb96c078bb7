/*
 * Sends six kinds of exception through three ways of handling a failure: logging it, rethrowing it
 * as a CBaseException, and returning it as a local CBaseException. One set of throwers feeds two
 * tables of expected results, one for logging and one shared by the rethrowing and translating
 * tests. When an error passes several operations, each puts its location in front, which the
 * nested test follows over three levels. A CapturingLogger set up before the failing call collects
 * the entries.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "foundation/CatchCascade.h"
#include "platform/com/ComError.h"
#include "tests/support/CapturingLogger.h"

namespace {

std::wstring W(const _bstr_t& s) { return s.wstr(); }

class TestAdapter : public IBaseExceptionAdapter {
 public:
  WORD GetErrorCode() const override { return 7; }
  _bstr_t GetErrorLocation() const override { return L"Outside::Op (outside:3)"; }
  _bstr_t GetErrorDescription() const override { return L"adapter text"; }
};

// Unrelated to the other thrown types, so only a catch-all handler can take it.
struct SomethingElse {};

// One thrower per kind of exception the cascade tells apart.
struct Thrown {
  const char* name;
  std::function<void()> raise;
};

const Thrown kBase{"CBaseException", [] { throw CBaseException(L"Inner::Op (.\\I:2)", WORD(0x20E), L"inner info"); }};
const Thrown kCom{"_com_error", [] { throw _com_error(E_POINTER); }};
const Thrown kText{"_bstr_t", [] { throw _bstr_t(L"a thrown text"); }};
const Thrown kStd{"std::exception", [] { throw std::out_of_range("index 5"); }};
const Thrown kAdapter{"IBaseExceptionAdapter", [] { throw TestAdapter(); }};
const Thrown kOther{"anything else", [] { throw SomethingElse(); }};

// The expected report is computed from an equal error rather than spelled out, so the tests do not
// depend on the wording of the system message.
std::wstring ComReport() { return W(GetComErrorReport(_com_error(E_POINTER))); }

TEST(CatchCascade, LoggingFormWritesOneLevelOneLinePerKind) {
  const std::wstring here = L" (.\\Cascade:42)";
  // With an empty operation name the location keeps its separating blank, which is why the
  // expected text begins with one. The CBaseException and the adapter bring a location of their
  // own and are logged with that one instead.
  const CodeLocation catchLocation{L"", ".\\Cascade", 42};
  const struct {
    Thrown thrown;
    std::wstring location, message, info;
  } cases[] = {
      {kBase, L"Inner::Op (.\\I:2)", L"Invalid XML format", L"inner info"},
      {kCom, here, L"COM exception", ComReport()},
      {kText, here, L"a thrown text", L""},
      {kStd, here, L"C++ Exception", L"index 5"},
      {kAdapter, L"Outside::Op (outside:3)", L"IBaseExceptionAdapter Exception, ErrorCode=7", L"adapter text"},
      {kOther, here, L"Unhandled Exception", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.thrown.name);
    // The logger is not passed to the cascade, so it has to exist before the failing call; a fresh
    // one per row keeps the count at one entry.
    CapturingLogger log;
    EXPECT_FALSE(TryAndLog(L"TAG-1", catchLocation, c.thrown.raise));
    const auto entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(LOG_LEVEL_ERROR, entries[0].level);
    EXPECT_EQ(L"TAG-1", entries[0].context);
    EXPECT_EQ(c.location, entries[0].location);
    EXPECT_EQ(c.message, entries[0].message);
    EXPECT_EQ(c.info, entries[0].additionalInfo);
  }
}

TEST(CatchCascade, LoggingFormWithoutFailureLogsNothing) {
  CapturingLogger log;
  int runs = 0;
  EXPECT_TRUE(TryAndLog(L"", CATCH_LOCATION(".\\Cascade"), [&] { ++runs; }));
  EXPECT_EQ(1, runs);
  EXPECT_TRUE(log.Entries().empty());
}

TEST(CatchCascade, CatchLocationNamesFileAndLine) {
  CapturingLogger log;
  // The macro takes the line on which it stands, so the throwing call must stay directly below
  // this line; anything put between them makes the expected number wrong.
  const LONG line = __LINE__ + 1;
  TryAndLog(L"", CATCH_LOCATION(".\\Cascade"), [] { throw 42; });
  ASSERT_EQ(1u, log.Entries().size());
  EXPECT_EQ(L" (.\\Cascade:" + std::to_wstring(line) + L")", log.Entries()[0].location);
  EXPECT_EQ(L"Unhandled Exception", log.Entries()[0].message);
}

TEST(CatchCascade, LoggingInsideACatchBlock) {
  CapturingLogger log;
  try {
    throw std::runtime_error("boom");
  } catch (...) {
    LogCurrentException(L"ctx", CodeLocation{L"CBrandingManager::Initialize", "..\\BrandingManager", 9});
  }
  ASSERT_EQ(1u, log.Entries().size());
  EXPECT_EQ(L"CBrandingManager::Initialize (..\\BrandingManager:9)", log.Entries()[0].location);
  EXPECT_EQ(L"boom", log.Entries()[0].additionalInfo);
}

// What the rethrowing and the translating form turn each kind into, given the location L.
struct Translation {
  Thrown thrown;
  WORD code;
  std::wstring chain, info, errorText;
};

// Builds the expected results for a location L, which is empty in the translating test. A
// CBaseException keeps its code and gains L as a new first line of its chain. The adapter keeps
// its code 7, which yields the text "_not_found_", and its own location is dropped, leaving an
// empty line after L. The other kinds get a fixed code each and L alone.
std::vector<Translation> Translations(const std::wstring& L) {
  return {
      {kBase, 0x20E, L + L"\nInner::Op (.\\I:2)", L"inner info", L"Invalid XML format"},
      {kCom, 0x225, L, ComReport(), L"Catched COM wrapper exception"},
      {kText, 0x200, L, L"", L"a thrown text"},
      {kStd, 0x226, L, L"index 5", L"Catched standard C++ exception"},
      {kAdapter, 7, L + L"\n", L"adapter text", L"_not_found_"},
      {kOther, 0x204, L, L"", L"Unknown error"},
  };
}

TEST(CatchCascade, RethrowingFormThrowsACBaseExceptionWithTheOperationsLocation) {
  const CodeLocation where{L"CGIT::RegisterInterface", ".\\GIT", 77};
  for (const Translation& t : Translations(L"CGIT::RegisterInterface (.\\GIT:77)")) {
    SCOPED_TRACE(t.thrown.name);
    try {
      TryAndRethrow(where, t.thrown.raise);
      ADD_FAILURE() << "nothing thrown";
    } catch (const CBaseException& e) {
      EXPECT_TRUE(e.IsSet());
      EXPECT_EQ(t.code, e.GetErrorCode());
      EXPECT_EQ(t.chain, W(e.GetLocation()));
      EXPECT_EQ(t.info, W(e.GetAdditionalInfo()));
      EXPECT_EQ(t.errorText, W(e.GetErrorText()));
    }
  }
}

TEST(CatchCascade, RethrowingFormPassesTheBodysResult) {
  EXPECT_EQ(5, TryAndRethrow(CODE_LOCATION(L"F", ".\\F"), [] { return 5; }));
}

TEST(CatchCascade, TranslatingFormKeepsTheFailureInALocalException) {
  for (const Translation& t : Translations(L"")) {
    SCOPED_TRACE(t.thrown.name);
    CBaseException local = TryAndTranslate(t.thrown.raise);
    EXPECT_TRUE(local.IsSet());
    EXPECT_EQ(t.code, local.GetErrorCode());
    EXPECT_EQ(t.chain, W(local.GetLocation()));
    EXPECT_EQ(t.info, W(local.GetAdditionalInfo()));
    EXPECT_EQ(t.errorText, W(local.GetErrorText()));
  }
  EXPECT_FALSE(TryAndTranslate([] {}).IsSet());
  const CBaseException located = TryAndTranslate(CODE_LOCATION(L"CDTMBase::_GetItem", ".\\DTMBase"), kStd.raise);
  // Only the start is compared, because the line number after the colon moves with edits to this
  // test.
  EXPECT_EQ(0u, W(located.GetLocation()).find(L"CDTMBase::_GetItem (.\\DTMBase:"));
}

// Three nested operations in the rethrowing form, caught by a logging cascade at the top.
void Innermost() {
  TryAndRethrow(CodeLocation{L"C::Innermost", ".\\C", 3}, [] { throw std::invalid_argument("Input is empty"); });
}
void Middle() {
  TryAndRethrow(CodeLocation{L"B::Middle", ".\\B", 2}, [] { Innermost(); });
}

TEST(CatchCascade, AnErrorCarriesOneLocationLinePerOperationItPassed) {
  CapturingLogger log;
  // The location given to TryAndLog does not show up, as the error arrives with its own chain. The
  // standard exception is translated once, in Innermost; the two outer operations only add a line
  // in front, so its message and text survive to the top.
  TryAndLog(L"", CodeLocation{L"", ".\\A", 1}, [] { TryAndRethrow(CodeLocation{L"A::Top", ".\\A", 1}, [] { Middle(); }); });
  ASSERT_EQ(1u, log.Entries().size());
  EXPECT_EQ(L"A::Top (.\\A:1)\nB::Middle (.\\B:2)\nC::Innermost (.\\C:3)", log.Entries()[0].location);
  EXPECT_EQ(L"Catched standard C++ exception", log.Entries()[0].message);
  EXPECT_EQ(L"Input is empty", log.Entries()[0].additionalInfo);
}

TEST(CatchCascade, LogException) {
  CapturingLogger log;
  LogException(L"ctx", CBaseException(L"X::Y (.\\X:1)", WORD(0x211), L"more"));
  ASSERT_EQ(1u, log.Entries().size());
  EXPECT_EQ(LOG_LEVEL_ERROR, log.Entries()[0].level);
  EXPECT_EQ(L"X::Y (.\\X:1)", log.Entries()[0].location);
  EXPECT_EQ(L"DataSet is locked", log.Entries()[0].message);
  EXPECT_EQ(L"more", log.Entries()[0].additionalInfo);
}

}  // namespace
