#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dtmbase/MessagePump.h"
#include "platform/com/ComApartment.h"
#include "platform/win32/Windows.h"
#include "tests/dtmbase/DataSetRig.h"
#include "tests/support/CapturingLogger.h"

namespace {

// A rig whose data set was saved: clean, so that a last release asks for no save.
struct CleanRig : DataSetRig {
  CleanRig() {
    StartNew();
    Save();
  }
};

TEST(DataSetLock, TwoHoldsAskTheFrameOnceAndTheLastReleaseSavesAndUnlocks) {
  DataSetRig rig;
  rig.StartNew();
  rig.notification.saveOnRequest = true;
  EXPECT_TRUE(rig.manager.LockDataSet());
  EXPECT_TRUE(rig.manager.LockDataSet());
  EXPECT_EQ(1, rig.container.locks);
  EXPECT_TRUE(rig.manager.UnlockDataSet());
  EXPECT_EQ(0, rig.notification.saveRequests);
  EXPECT_EQ(0, rig.container.unlocks);
  EXPECT_TRUE(rig.manager.IsDataSetLocked());
  EXPECT_TRUE(rig.manager.UnlockDataSet());
  EXPECT_EQ(1, rig.notification.saveRequests);
  EXPECT_EQ(1, rig.container.unlocks);
  EXPECT_FALSE(rig.manager.IsDataSetLocked());
  EXPECT_EQ(0, rig.manager.IsDirty());
  EXPECT_FALSE(rig.notification.Saved().empty());
}

TEST(DataSetLock, AReleaseWithoutAHoldAsksNothing) {
  DataSetRig rig;
  rig.StartNew();
  EXPECT_FALSE(rig.manager.UnlockDataSet());
  EXPECT_EQ(0, rig.container.unlocks);
  EXPECT_EQ(0, rig.notification.saveRequests);
}

TEST(DataSetLock, AFrameThatRefusesKeepsTheCount) {
  CleanRig rig;
  rig.container.grantLock = false;
  EXPECT_FALSE(rig.manager.LockDataSet());
  EXPECT_FALSE(rig.manager.IsDataSetLocked());
  rig.container.grantLock = true;
  EXPECT_TRUE(rig.manager.LockDataSet());
  EXPECT_EQ(2, rig.container.locks);

  rig.container.grantUnlock = false;
  EXPECT_FALSE(rig.manager.UnlockDataSet());
  EXPECT_TRUE(rig.manager.IsDataSetLocked());
  rig.container.grantUnlock = true;
  EXPECT_TRUE(rig.manager.UnlockDataSet());
  EXPECT_EQ(2, rig.container.unlocks);
  EXPECT_FALSE(rig.manager.IsDataSetLocked());
}

// While another party holds the frame's lock, neither a hold nor a release is possible, also for
// a manager that holds the lock already; its count stays.
TEST(DataSetLock, TheOtherPartysLockBlocksHoldsAndReleases) {
  CleanRig rig;
  EXPECT_TRUE(rig.manager.LockDataSet());
  rig.manager.SetLockedByOtherParty(true);
  EXPECT_FALSE(rig.manager.LockDataSet());
  EXPECT_FALSE(rig.manager.IsDataSetLocked());
  EXPECT_FALSE(rig.manager.UnlockDataSet());
  rig.manager.SetLockedByOtherParty(false);
  EXPECT_TRUE(rig.manager.IsDataSetLocked());
  EXPECT_TRUE(rig.manager.UnlockDataSet());
  EXPECT_FALSE(rig.manager.UnlockDataSet());
  EXPECT_EQ(1, rig.container.locks);
  EXPECT_EQ(1, rig.container.unlocks);
}

TEST(DataSetLock, BeforeInitializeNothingIsAsked) {
  CPersistenceManager manager;
  EXPECT_FALSE(manager.LockDataSet());
  EXPECT_FALSE(manager.UnlockDataSet());
  manager.SaveIfDirty();
  EXPECT_EQ(1, manager.IsDirty());
}

TEST(DataSetLock, SaveIfDirtyAsksForASaveUnderAHold) {
  const struct {
    const char* name;
    bool dirty;
    bool frameSaves;
    bool otherParty;
    bool held;
    int saveRequests;
    int locks;
  } cases[] = {
      // The last release asks again when the frame did not save.
      {"DirtyFrameDoesNotSave", true, false, false, false, 2, 1},
      {"DirtyFrameSaves", true, true, false, false, 1, 1},
      {"DirtyAndHeld", true, true, false, true, 1, 1},
      {"Clean", false, true, false, false, 0, 0},
      {"OtherPartyHoldsTheLock", true, true, true, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CleanRig rig;
    if (c.dirty) rig.manager.SetDirty();
    rig.notification.saveOnRequest = c.frameSaves;
    rig.manager.SetLockedByOtherParty(c.otherParty);
    if (c.held) rig.manager.LockDataSet();
    rig.manager.SaveIfDirty();
    EXPECT_EQ(c.saveRequests, rig.notification.saveRequests);
    EXPECT_EQ(c.locks, rig.container.locks);
    EXPECT_EQ(c.held ? 0 : c.locks, rig.container.unlocks);
    EXPECT_EQ(c.held, rig.manager.IsDataSetLocked());
    EXPECT_EQ(c.dirty && !c.frameSaves ? 1 : c.otherParty ? 1 : 0, rig.manager.IsDirty());
  }
}

TEST(DataSetLock, DestroyingAHeldManagerLogsAndAsksNothing) {
  CapturingLogger log;
  RigContainer container;
  {
    CPersistenceManager manager;
    manager.Initialize(nullptr, nullptr, &container, nullptr, nullptr);
    EXPECT_TRUE(manager.LockDataSet());
  }
  EXPECT_EQ(0, container.unlocks);
  ASSERT_EQ(1u, log.Entries().size());
  EXPECT_EQ(LOG_LEVEL_ERROR, log.Entries()[0].level);
  EXPECT_EQ(L"Missing UnlockDataSet!", log.Entries()[0].message);
  EXPECT_EQ(0, log.Entries()[0].location.find(L"CPersistenceManager::~CPersistenceManager"));
}

// Holds and releases from several threads at once: the frame is locked exactly while a hold is
// counted, and asked once per first hold and once per last release.
TEST(DataSetLock, HoldsFromSeveralThreadsKeepTheFramesLockInStep) {
  CleanRig rig;
  std::atomic<bool> frameLocked{false};
  rig.container.onLock = [&] {
    EXPECT_FALSE(frameLocked.exchange(true));
    return true;
  };
  rig.container.onUnlock = [&] {
    EXPECT_TRUE(frameLocked.exchange(false));
    return true;
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(rig.manager.LockDataSet());
        EXPECT_TRUE(frameLocked);
        EXPECT_TRUE(rig.manager.IsDataSetLocked());
        ASSERT_TRUE(rig.manager.UnlockDataSet());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(frameLocked);
  EXPECT_FALSE(rig.manager.IsDataSetLocked());
  EXPECT_EQ(rig.container.locks.load(), rig.container.unlocks.load());
  EXPECT_GE(rig.container.locks, 1);
}

// The frame's thread (here the test's thread, a single-threaded apartment) and a worker thread
// of the DTM. A call of the worker into the frame runs on the frame's thread, which serves it
// only while it looks at its queue, as a call through the frame's interface from another thread.
class FrameThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = platform::com::ComApartment::Current();
    ASSERT_TRUE(frame);
    frameThread = GetCurrentThreadId();
  }
  void TearDown() override {
    if (worker.joinable()) worker.join();
    CloseHandle(workerInFrameCall);
    CloseHandle(workerDone);
  }

  // The frame's answer, run on the frame's thread; direct when the caller is that thread.
  bool OnFrameThread(const std::function<bool()>& answer) {
    if (GetCurrentThreadId() == frameThread) return answer();
    SetEvent(workerInFrameCall);
    bool result = false;
    EXPECT_EQ(S_OK, platform::com::RunInApartment(frame, [&] {
                EXPECT_EQ(frameThread, GetCurrentThreadId());
                result = answer();
                return S_OK;
              }));
    return result;
  }
  void RunWorker(std::function<void()> work) {
    worker = std::thread([this, work] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      work();
      CoUninitialize();
      SetEvent(workerDone);
    });
  }
  // The frame's thread waits for the worker as a frame does, serving its queue.
  void WaitForWorker() {
    EXPECT_EQ(WAIT_OBJECT_0, WaitWithMessagePump(1, &workerDone, false, INFINITE));
    worker.join();
  }
  void Note(const std::wstring& call) {
    std::lock_guard<std::mutex> lock(callsLock);
    calls.push_back(call + (GetCurrentThreadId() == frameThread ? L" on the frame's thread" : L" elsewhere"));
  }

  CleanRig rig;
  std::shared_ptr<platform::com::ComApartment> frame;
  DWORD frameThread = 0;
  std::thread worker;
  HANDLE workerInFrameCall = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE workerDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::mutex callsLock;
  std::vector<std::wstring> calls;
};

// The frame's thread asks for a hold while the worker's first hold waits for the frame, whose
// answer can only run once the frame's thread serves its queue: the second hold waits for the
// first's answer, serving the queue, and shares it.
TEST_F(FrameThreadTest, ASecondFirstHoldWaitsForTheFirstsAnswerServingMessages) {
  for (bool granted : {true, false}) {
    SCOPED_TRACE(granted ? "granted" : "refused");
    ResetEvent(workerInFrameCall);
    ResetEvent(workerDone);
    rig.container.locks = 0;
    rig.container.onLock = [&] {
      return OnFrameThread([&] {
        Note(L"LockDataSet");
        return granted;
      });
    };
    std::atomic<bool> workerHold{false};
    RunWorker([&] { workerHold = rig.manager.LockDataSet(); });
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(workerInFrameCall, INFINITE));
    const bool frameHold = rig.manager.LockDataSet();
    WaitForWorker();
    EXPECT_EQ(granted, frameHold);
    EXPECT_EQ(granted, workerHold.load());
    EXPECT_EQ(1, rig.container.locks);
    EXPECT_EQ(granted, rig.manager.IsDataSetLocked());
    if (granted) {
      EXPECT_TRUE(rig.manager.UnlockDataSet());
      EXPECT_TRUE(rig.manager.UnlockDataSet());
      EXPECT_EQ(1, rig.container.unlocks);
    }
  }
  EXPECT_EQ((std::vector<std::wstring>{L"LockDataSet on the frame's thread", L"LockDataSet on the frame's thread"}),
            calls);
}

// A hold asked for while the worker's last release waits for the frame waits for that release
// and then asks the frame anew.
TEST_F(FrameThreadTest, AHoldDuringAnotherThreadsLastReleaseWaitsAndAsksAnew) {
  rig.container.onLock = [&] {
    Note(L"LockDataSet");
    return true;
  };
  rig.container.onUnlock = [&] {
    return OnFrameThread([&] {
      Note(L"UnlockDataSet");
      return true;
    });
  };
  ASSERT_TRUE(rig.manager.LockDataSet());
  RunWorker([&] { EXPECT_TRUE(rig.manager.UnlockDataSet()); });
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(workerInFrameCall, INFINITE));
  EXPECT_TRUE(rig.manager.LockDataSet());
  WaitForWorker();
  EXPECT_TRUE(rig.manager.IsDataSetLocked());
  EXPECT_EQ((std::vector<std::wstring>{L"LockDataSet on the frame's thread", L"UnlockDataSet on the frame's thread",
                                       L"LockDataSet on the frame's thread"}),
            calls);
  EXPECT_TRUE(rig.manager.UnlockDataSet());
}

// The worker's last release asks the frame to save; the frame saves on its own thread, through
// the manager, while the worker waits for the frame's answer.
TEST_F(FrameThreadTest, TheFramesSaveRunsOnItsThreadDuringAnotherThreadsRelease) {
  rig.notification.onSaveRequest = [&] {
    return OnFrameThread([&] {
      Note(L"Save");
      rig.notification.SaveAsFrame();
      return true;
    });
  };
  rig.container.onUnlock = [&] {
    Note(L"UnlockDataSet");
    return true;
  };
  RunWorker([&] {
    EXPECT_TRUE(rig.manager.LockDataSet());
    rig.manager.SetDirty();
    EXPECT_TRUE(rig.manager.UnlockDataSet());
  });
  WaitForWorker();
  EXPECT_EQ(1, rig.notification.saveRequests);
  EXPECT_EQ(0, rig.manager.IsDirty());
  EXPECT_FALSE(rig.notification.Saved().empty());
  EXPECT_EQ((std::vector<std::wstring>{L"Save on the frame's thread", L"UnlockDataSet elsewhere"}), calls);
}

}  // namespace
