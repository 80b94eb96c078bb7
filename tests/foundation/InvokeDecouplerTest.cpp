/*
 * Checks that CInvokeDecoupler::Invoke runs a function object once on another thread, in a
 * single-threaded apartment, and deletes it there, whether or not Execute throws. The object
 * reports through promises in an Observations on the test's stack, and the test waits for these
 * before it compares thread ids. A null object is refused.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

#include "foundation/InvokeDecoupler.h"
#include "platform/com/ComInitialization.h"
#include "platform/win32/Threads.h"
#include "tests/support/CapturingLogger.h"

namespace {

// What a decoupled function object saw, reported back to the test.
struct Observations {
  std::promise<DWORD> executedOnThread;
  std::promise<platform::ApartmentKind> apartment;
  std::promise<DWORD> deletedOnThread;
  std::atomic<int> executions{0};
};

class RecordingFunctionObject : public IDecoupledFunctionObject {
 public:
  RecordingFunctionObject(Observations& seen, bool fail) : m_Seen(seen), m_Fail(fail) {}
  ~RecordingFunctionObject() override { m_Seen.deletedOnThread.set_value(GetCurrentThreadId()); }
  void Execute() override {
    // Counted before the promises are set: a second run would throw at set_value, but the count
    // would already show it.
    ++m_Seen.executions;
    m_Seen.apartment.set_value(platform::CurrentApartmentKind());
    m_Seen.executedOnThread.set_value(GetCurrentThreadId());
    if (m_Fail) throw std::runtime_error("decoupled failure");
  }

 private:
  // Refers to the test's stack, so the test must wait for the deletion before the Observations go
  // out of scope.
  Observations& m_Seen;
  bool m_Fail;
};

template <class T>
T Await(std::promise<T>& promise) {
  // A promise gives out its future once, so call this once per promise. The time limit turns a
  // thread that never reports into an exception instead of a hang.
  auto future = promise.get_future();
  if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) throw std::runtime_error("timed out");
  return future.get();
}

TEST(InvokeDecoupler, RunsTheObjectOnceOnAThreadOfItsOwnAndDeletesIt) {
  struct Case {
    const char* name;
    bool executeThrows;
  };
  for (const Case& c : {Case{"returns", false}, Case{"throws", true}}) {
    SCOPED_TRACE(c.name);
    CapturingLogger log;
    Observations seen;
    ASSERT_TRUE(CInvokeDecoupler::Invoke(new RecordingFunctionObject(seen, c.executeThrows)));

    DWORD executedOn = Await(seen.executedOnThread);
    EXPECT_NE(GetCurrentThreadId(), executedOn);
    EXPECT_EQ(platform::ApartmentKind::SingleThreaded, Await(seen.apartment));
    // Deleted by the same thread once Execute is over, also when Execute threw.
    EXPECT_EQ(executedOn, Await(seen.deletedOnThread));
    EXPECT_EQ(1, seen.executions.load());

    auto entries = log.Entries();
    if (c.executeThrows) {
      ASSERT_EQ(1u, entries.size());
      EXPECT_EQ(LOG_LEVEL_ERROR, entries[0].level);
      EXPECT_EQ(L"C++ Exception", entries[0].message);
      EXPECT_EQ(L"decoupled failure", entries[0].additionalInfo);
      // rfind from position 0 tests for a prefix. The function name before the space is empty
      // here, and the line number stays unchecked.
      EXPECT_EQ(0u, entries[0].location.rfind(L" (.\\InvokeDecoupler:", 0)) << entries[0].location;
    } else {
      EXPECT_TRUE(entries.empty());
    }
  }
}

TEST(InvokeDecoupler, NullObjectStartsNothing) { EXPECT_FALSE(CInvokeDecoupler::Invoke(nullptr)); }

}  // namespace
