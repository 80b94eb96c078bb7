#include <gtest/gtest.h>

#include "dtmbase/AutoLock.h"

namespace {

// The section is re-entrant: its recursion count shows how often the test thread is inside.
TEST(AutoLock, LeavesItsSectionExactlyOnceEarlyOrAtTheEndOfItsScope) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  {
    CAutoLock guard(&section);
    EXPECT_EQ(2, section.RecursionCount);
    guard.Unlock();
    EXPECT_EQ(1, section.RecursionCount);
    guard.Unlock();
    EXPECT_EQ(1, section.RecursionCount);
  }
  EXPECT_EQ(1, section.RecursionCount);
  {
    CAutoLock guard(&section);
    EXPECT_EQ(2, section.RecursionCount);
  }
  EXPECT_EQ(1, section.RecursionCount);
  LeaveCriticalSection(&section);
  DeleteCriticalSection(&section);
}

// An object without the owner of its section takes no lock; its guard does nothing at all.
TEST(AutoLock, ANullSectionGuardsNothing) {
  CAutoLock guard(nullptr);
  guard.Unlock();
}

}  // namespace
