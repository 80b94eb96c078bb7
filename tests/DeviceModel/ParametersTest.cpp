/*
 * Exercises the registry that holds several virtual memories under ids and forwards parameter
 * calls to the selected one. The selection belongs to the calling thread; a thread that has made
 * none sees the first selection made in the registry, and without any the forwarding calls fail.
 * Adding a memory makes the registry its owner, gives it its id and lets it hand out the
 * registry's lock. The later tests use worker threads to show that selections stay apart and end
 * with their thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DeviceModel/Parameters.h"
#include "DeviceModel/ValueWrapper.h"
#include "tests/DeviceModel/support/MemoryRig.h"
#include "tests/DeviceModel/support/WorkerThread.h"
#include "tests/support/StandInLanguageSupport.h"

namespace {

using namespace devicemodel_test;

constexpr const wchar_t* kOffline = L"OfflineParameters";
constexpr const wchar_t* kOnline = L"OnlineParameters";
constexpr ULONG kParameterId = 5;

// The registry as the device model root sets it up: the offline memory under 1, the online memory
// under 2 and selected, each memory holding one parameter under id 5.
struct RegistryRig {
  RegistryRig() {
    // Failed lookups throw with this text as their message, which lets the tests compare the exact
    // wording.
    texts.SetText(L"UNKNOWN_VIRTUAL_MEMORY", L"no such memory");
    offlineParameter = AddParameter(offline, kParameterId, 10);
    onlineParameter = AddParameter(online, kParameterId, 10);
    // The online memory goes in first although its id is 2: ids come from the argument, not from
    // the order of adding.
    registry.AddMemory(&online, 2);
    registry.AddMemory(&offline, 1);
    // The first selection made in this registry, and so the one that threads without their own
    // will see.
    registry.SelectMemory(2);
  }

  std::wstring SelectedName() { return registry.GetName().wstr(); }

  StandInLanguageSupport texts;
  CCommonServices services;
  // The last argument is what IsOnline later reports through the registry.
  CVirtualMemory offline{nullptr, &services, kOffline, false};
  CVirtualMemory online{nullptr, &services, kOnline, true};
  TestParameter* offlineParameter;
  TestParameter* onlineParameter;
  // Declared last and so destroyed first, while the memories it points to still exist.
  CParameters registry;
};

TEST(Registry, AfterSetUpTheOnlineMemoryIsSelected) {
  RegistryRig rig;
  EXPECT_EQ(&rig.offline, rig.registry.GetMemory(1));
  EXPECT_EQ(&rig.online, rig.registry.GetMemory(2));
  EXPECT_EQ(&rig.online, rig.registry.GetSelectedMemory());
  EXPECT_EQ(2u, rig.registry.GetSelectedMemoryId());
  EXPECT_EQ(kOnline, rig.SelectedName());
  EXPECT_TRUE(rig.registry.IsOnline());
  EXPECT_EQ(2, rig.registry.GetId()) << "each memory was told its id";
  EXPECT_EQ(1, rig.offline.GetId());
}

// Both memories hold a parameter under id 5, so the pointer that comes back shows which memory
// answered.
TEST(Registry, TheForwardingFaceFollowsTheSelection) {
  RegistryRig rig;
  rig.registry.SelectMemory(1);
  EXPECT_EQ(rig.offlineParameter, rig.registry.GetParameter(kParameterId));
  EXPECT_EQ(kOffline, rig.SelectedName());
  EXPECT_FALSE(rig.registry.IsOnline());
  EXPECT_EQ(1u, rig.registry.GetSelectedMemoryId());
  // The cast converts to the interface type first, so that the comparison uses the address of that
  // base within the memory.
  EXPECT_EQ(static_cast<IParameterBufferAdministration*>(&rig.offline), rig.registry.GetBufferAdministration());
  EXPECT_EQ(rig.offline.GetBuffer(false), rig.registry.GetBuffer(false));

  rig.registry.SelectMemoryByName(&rig.online);
  EXPECT_EQ(rig.onlineParameter, rig.registry.GetParameter(kParameterId));
  EXPECT_EQ(2u, rig.registry.GetSelectedMemoryId());
}

// A memory takes its lock from its owner, so registry and memories share one critical section.
// Giving the registry itself an owner changes nothing.
TEST(Registry, RegistryAndMemoriesHandOutTheOneLock) {
  RegistryRig rig;
  CRITICAL_SECTION* lock = rig.registry.GetCriticalSection();
  ASSERT_NE(nullptr, lock);
  EXPECT_EQ(lock, rig.registry.GetLock());
  EXPECT_EQ(lock, rig.online.GetLock());
  EXPECT_EQ(lock, rig.offline.GetLock());
  CParameters elsewhere;
  rig.registry.SetOwner(&elsewhere);
  EXPECT_EQ(lock, rig.registry.GetLock()) << "the registry has no owner to take a lock from";
}

// AddMemory returns false for a taken id and leaves both sides untouched: the registered memory
// stays, and the refused one keeps id 0 and a null lock.
TEST(Registry, ATakenIdKeepsTheFirstMemory) {
  RegistryRig rig;
  MemoryRig other(kOnline);
  EXPECT_FALSE(rig.registry.AddMemory(&other.memory, 2));
  EXPECT_EQ(&rig.online, rig.registry.GetMemory(2));
  EXPECT_EQ(nullptr, other.memory.GetLock()) << "the refused memory was not given an owner";
  EXPECT_EQ(0, other.memory.GetId());
}

// Every failing lookup must throw the configured text, keep memory 2 selected and release the lock
// on its way out.
TEST(Registry, AnUnknownMemoryFailsWithItsTextAndKeepsTheSelection) {
  RegistryRig rig;
  MemoryRig elsewhere(L"ElsewhereParameters");
  struct Case {
    const char* name;
    std::function<void()> operation;
  };
  const Case cases[] = {
      {"SelectMemory (3)", [&] { rig.registry.SelectMemory(3); }},
      {"SelectMemoryByName of an unregistered name", [&] { rig.registry.SelectMemoryByName(&elsewhere.memory); }},
      {"SelectMemoryByName (null)", [&] { rig.registry.SelectMemoryByName(nullptr); }},
      {"GetMemory (3)", [&] { rig.registry.GetMemory(3); }},
      {"IsMemoryModified (3)", [&] { rig.registry.IsMemoryModified(3); }},
  };
  // The lock check needs a second thread: a critical section can be entered again by the thread
  // that holds it, so a try on this thread would succeed even if the lock had been left held.
  WorkerThread other;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.operation();
      ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
      EXPECT_STREQ("no such memory", e.what());
    }
    EXPECT_EQ(2u, rig.registry.GetSelectedMemoryId());
    EXPECT_TRUE(other.Run([&] {
      // The lock is free again for another thread.
      if (!TryEnterCriticalSection(rig.registry.GetCriticalSection())) return false;
      LeaveCriticalSection(rig.registry.GetCriticalSection());
      return true;
    }));
  }
}

// The same call means different things on the two classes. For the memory 5 is a position, out of
// range with one parameter; for the registry it is an id, and an unknown id gives null instead of
// an exception.
TEST(Registry, GetParameterAtTakesTheIndexAsAnId) {
  RegistryRig rig;
  EXPECT_THROW(rig.online.GetParameterAt(kParameterId), std::out_of_range) << "the memory holds one parameter";
  EXPECT_EQ(rig.onlineParameter, rig.registry.GetParameterAt(kParameterId));
  EXPECT_EQ(nullptr, rig.registry.GetParameterAt(kParameterId + 1));
}

// The modified mark is set by a commit, not by a write. CommitEdit returns whether it took
// changes, so the empty commit returns false and leaves the mark unset.
TEST(Registry, AMemoryIsModifiedAfterACommitThatTookChanges) {
  RegistryRig rig;
  EXPECT_FALSE(rig.registry.IsMemoryModified(1));
  rig.offline.BeginEdit();
  EXPECT_FALSE(rig.offline.CommitEdit());
  EXPECT_FALSE(rig.registry.IsMemoryModified(1)) << "a commit without changes";
  // Written after the first commit without another BeginEdit; the next commit still picks it up.
  rig.offlineParameter->GetValueWrapper()->SetUInt8(9);
  EXPECT_FALSE(rig.registry.IsMemoryModified(1)) << "changes not yet committed";
  EXPECT_TRUE(rig.offline.CommitEdit());
  EXPECT_TRUE(rig.registry.IsMemoryModified(1));
  EXPECT_FALSE(rig.registry.IsMemoryModified(2));
}

TEST(Registry, WithoutAnySelectionTheForwardingFaceFails) {
  StandInLanguageSupport texts;
  texts.SetText(L"UNKNOWN_VIRTUAL_MEMORY", L"no such memory");
  MemoryRig rig;
  // Registries that selected on this thread and are gone leave nothing to a later one, wherever
  // it lies.
  for (int n = 0; n < 3; ++n) {
    // Allocated on the heap so that a later registry may land on the same address. A selection
    // remembered by address alone would then reappear in a registry that never selected anything.
    auto earlier = std::make_unique<CParameters>();
    earlier->AddMemory(&rig.memory, 2);
    earlier->SelectMemory(2);
  }
  auto registry = std::make_unique<CParameters>();
  registry->AddMemory(&rig.memory, 2);
  // Adding a memory does not select it. Asking for the selected memory gives null here, while
  // calls that need one to forward to throw.
  EXPECT_EQ(nullptr, registry->GetSelectedMemory());
  EXPECT_THROW(registry->GetSelectedMemoryId(), std::runtime_error);
  EXPECT_THROW(registry->GetName(), std::runtime_error);
  EXPECT_THROW(registry->GetParameter(1), std::runtime_error);
}

// Each WorkerThread runs its calls on one thread of its own, so a selection made in one Run still
// holds in the next. The two workers then take opposite memories, and this thread keeps the online
// one throughout.
TEST(RegistrySelection, EachThreadWorksOnTheMemoryItSelected) {
  RegistryRig rig;
  WorkerThread upload, reader;
  upload.Run([&] { rig.registry.SelectMemory(1); });
  EXPECT_EQ(kOffline, upload.Run([&] { return rig.SelectedName(); }));
  EXPECT_EQ(rig.offlineParameter, upload.Run([&] { return rig.registry.GetParameter(kParameterId); }));
  EXPECT_EQ(1u, upload.Run([&] { return rig.registry.GetSelectedMemoryId(); }));
  // Threads that did not select see the first selection made.
  EXPECT_EQ(kOnline, rig.SelectedName());
  EXPECT_EQ(kOnline, reader.Run([&] { return rig.SelectedName(); }));
  EXPECT_EQ(rig.onlineParameter, reader.Run([&] { return rig.registry.GetParameter(kParameterId); }));

  upload.Run([&] { rig.registry.SelectMemoryByName(&rig.online); });
  reader.Run([&] { rig.registry.SelectMemoryByName(&rig.offline); });
  EXPECT_EQ(kOnline, upload.Run([&] { return rig.SelectedName(); }));
  EXPECT_EQ(kOffline, reader.Run([&] { return rig.SelectedName(); }));
  EXPECT_EQ(kOnline, rig.SelectedName());
}

// Each round starts a new thread that must see the online memory, although the thread before it
// ended with the offline one selected.
TEST(RegistrySelection, AThreadsSelectionEndsWithTheThread) {
  RegistryRig rig;
  for (int n = 0; n < 3; ++n) {
    {
      // The inner scope ends the thread before the round is over, so any reuse of its id can
      // happen in the next round.
      WorkerThread upload;
      EXPECT_EQ(kOnline, upload.Run([&] { return rig.SelectedName(); })) << "round " << n;
      upload.Run([&] { rig.registry.SelectMemory(1); });
    }
    // A thread that follows may be given the same thread id and stack.
    EXPECT_EQ(kOnline, rig.SelectedName());
  }
}

TEST(RegistrySelection, ThreadsSwitchingAtTheSameTimeKeepTheirOwn) {
  RegistryRig rig;
  constexpr int kRounds = 2000;
  // Both threads wait here until the second arrives, so that their loops overlap instead of
  // running one after the other.
  std::latch start(2);
  // Counts the mismatches from both threads, hence atomic. The one assertion on it runs after the
  // joins.
  std::atomic<int> strays{0};
  auto work = [&](CVirtualMemory* own, CVirtualMemory* other) {
    start.arrive_and_wait();
    for (int n = 0; n < kRounds; ++n) {
      rig.registry.SelectMemoryByName(own);
      if (rig.registry.GetSelectedMemory() != own) ++strays;
      rig.registry.SelectMemoryByName(other);
      // Id 5 exists in both memories as different objects, so comparing the pointers reveals a
      // call forwarded to the other thread's choice.
      if (rig.registry.GetParameter(kParameterId) != other->GetParameter(kParameterId)) ++strays;
    }
  };
  // The arguments are mirrored, so the threads start each round on opposite memories and a shared
  // selection would be likely to show.
  std::thread first(work, &rig.offline, &rig.online);
  std::thread second(work, &rig.online, &rig.offline);
  first.join();
  second.join();
  EXPECT_EQ(0, strays.load());
  EXPECT_EQ(kOnline, rig.SelectedName());
}

}  // namespace
