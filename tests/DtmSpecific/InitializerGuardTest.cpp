// The initializer guard: the first failure ends the body and is kept with the guard's location;
// later bodies do not run; the failure is logged once, as one level-1 entry.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "DtmSpecific/InitializerGuard.h"
#include "foundation/ErrorCodes.h"
#include "tests/support/CapturingLogger.h"

namespace {

const CodeLocation kLocation{L"CSomeInitializer::Initialize", ".\\DtmSpecific\\SomeInitializer", 77};
// The form in which a location is expected in the error and in the log: function, then file and
// line in brackets.
const std::wstring kLocationLine = L"CSomeInitializer::Initialize (.\\DtmSpecific\\SomeInitializer:77)";

TEST(InitializerGuard, ABodyThatReturnsLeavesNothingToLog) {
  CapturingLogger log;
  CInitializerGuard guard(kLocation);
  int steps = 0;
  EXPECT_TRUE(guard.Run([&] { ++steps; }));
  EXPECT_TRUE(guard.Run([&] { ++steps; }));
  // Called without a failure, it must write nothing, so callers can end with it unconditionally.
  guard.LogFailure();
  EXPECT_EQ(steps, 2);
  EXPECT_FALSE(guard.HasFailed());
  EXPECT_FALSE(guard.GetError().IsSet());
  EXPECT_TRUE(log.Entries().empty());
}

TEST(InitializerGuard, TheFirstFailureEndsTheBodyStopsLaterBodiesAndIsLoggedOnce) {
  CapturingLogger log;
  CInitializerGuard guard(kLocation);
  int steps = 0;
  // The statement after the throw must not run, and neither must the second body. A count of 1
  // proves both at once.
  EXPECT_FALSE(guard.Run([&] {
    ++steps;
    throw std::runtime_error("first");
    ++steps;
  }));
  EXPECT_FALSE(guard.Run([&] {
    ++steps;
    throw std::runtime_error("second");
  }));
  EXPECT_EQ(steps, 1);
  ASSERT_TRUE(guard.HasFailed());
  // A standard exception is turned into this general code, and its what() text is kept as
  // additional information. The second body's text must not replace it.
  EXPECT_EQ(guard.GetError().GetErrorCode(), DTM_E_STD_EXCEPTION);
  EXPECT_EQ(std::wstring(guard.GetError().GetAdditionalInfo().wstr()), L"first");
  EXPECT_EQ(std::wstring(guard.GetError().GetLocation().wstr()), kLocationLine);

  guard.LogFailure();
  // The repeated call must not add an entry.
  guard.LogFailure();
  const auto entries = log.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].level, 1);
  EXPECT_EQ(entries[0].context, L"");
  EXPECT_EQ(entries[0].location, kLocationLine);
  EXPECT_EQ(entries[0].message, std::wstring(guard.GetError().GetErrorText().wstr()));
  EXPECT_EQ(entries[0].additionalInfo, L"first");
}

TEST(InitializerGuard, AThrownExceptionThatCarriesNoErrorStillCountsAsAFailure) {
  CapturingLogger log;
  CInitializerGuard guard(kLocation);
  // The exception is empty, so the guard can't tell a failure from the error it holds; it has to
  // remember the throw itself.
  EXPECT_FALSE(guard.Run([] { throw CBaseException(); }));
  EXPECT_TRUE(guard.HasFailed());
  guard.LogFailure();
  ASSERT_EQ(log.Entries().size(), 1u);
  // Checks that the location begins with the guard's own; further text may follow it.
  EXPECT_EQ(log.Entries()[0].location.rfind(kLocationLine, 0), 0u);
}

}  // namespace
