/*
 * Checks the ids and GUID strings that CIdGenerator hands out. The id counter is shared by the
 * whole process, so a test that moves it holds a CounterGuard, which puts the old value back, and
 * the test of the very first id runs in a process of its own. The other tests set the counter just
 * below its limit or draw ids from several threads at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "foundation/IdGenerator.h"
#include "platform/com/Guid.h"
#include "tests/support/CapturingLogger.h"

namespace {

// Puts the counter back after a test that moved it.
class CounterGuard {
 public:
  // The setter returns the value it replaces, so setting 0 is the way to read the counter; the
  // second call puts the value back at once.
  CounterGuard() : m_Saved(CIdGenerator::SetCounterForTest(0)) { CIdGenerator::SetCounterForTest(m_Saved); }
  ~CounterGuard() { CIdGenerator::SetCounterForTest(m_Saved); }

 private:
  ULONG m_Saved;
};

TEST(IdGeneratorDeathTest, FirstIdOfAProcessIsTwo) {
  // This style starts the test program anew for the child instead of merely forking, so ids drawn
  // by earlier tests do not count there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fresh process: the counter holds 1 when the library is loaded.
  EXPECT_EXIT(
      {
        ULONG first = CIdGenerator::GetId();
        ULONG second = CIdGenerator::GetId();
        std::exit(first == 2 && second == 3 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(IdGenerator, WrapsAfterTheLargestIdWithAWarning) {
  CounterGuard guard;
  CapturingLogger log;
  // GetId adds one before it answers: 0xFFFFFFFE gives 0xFFFFFFFF, the next step reaches 0, which
  // is logged and skipped, and the caller gets 1.
  CIdGenerator::SetCounterForTest(0xFFFFFFFEu);
  EXPECT_EQ(0xFFFFFFFFu, CIdGenerator::GetId());
  EXPECT_TRUE(log.Entries().empty());
  EXPECT_EQ(1u, CIdGenerator::GetId());
  EXPECT_EQ(2u, CIdGenerator::GetId());

  auto entries = log.Entries();
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(LOG_LEVEL_WARNING, entries[0].level);
  EXPECT_EQ(L"", entries[0].context);
  EXPECT_EQ(0u, entries[0].location.rfind(L"CIdGenerator::GetId (.\\IdGenerator:", 0)) << entries[0].location;
  EXPECT_EQ(L"Id overflow -> 0", entries[0].message);
  EXPECT_EQ(L"", entries[0].additionalInfo);
}

TEST(IdGenerator, ThreadsNeverShareAnId) {
  CounterGuard guard;
  constexpr int kThreads = 8;
  constexpr int kIdsPerThread = 20000;
  std::vector<std::vector<ULONG>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&ids, t] {
      // No lock is needed: a thread fills its own inner vector, and the outer one keeps its size
      // while they run.
      ids[t].reserve(kIdsPerThread);
      for (int i = 0; i < kIdsPerThread; ++i) ids[t].push_back(CIdGenerator::GetId());
    });
  }
  for (auto& thread : threads) thread.join();

  std::set<ULONG> unique;
  for (const auto& list : ids) {
    // Each thread sees its ids ascending: registration order is id order.
    EXPECT_EQ(list.end(), std::adjacent_find(list.begin(), list.end(), std::greater_equal<ULONG>()));
    unique.insert(list.begin(), list.end());
  }
  // The set drops duplicates, so 8 * 20000 = 160000 entries remain just when no id was given
  // twice.
  EXPECT_EQ(size_t(kThreads) * kIdsPerThread, unique.size());
}

TEST(IdGenerator, GuidStringsAreNewUnbracedLowerCaseGuids) {
  std::wstring first = CIdGenerator::CreateGuidString().wstr();
  std::wstring second = CIdGenerator::CreateGuidString().wstr();
  EXPECT_NE(first, second);
  for (const auto& text : {first, second}) {
    ASSERT_EQ(36u, text.size()) << text;
    GUID parsed{};
    EXPECT_TRUE(platform::ParseGuid(text, &parsed)) << text;
    // Formatting the parsed value again must give the same 36 characters, which pins down case and
    // hyphens as well as the value.
    EXPECT_EQ(text, platform::GuidToUuidString(parsed));
  }
}

}  // namespace
