// The items the online user interface and the frame set, with the core inside the test: the
// queue's limit from a text or a number, the print request of a function, and the rules of the
// instrument mode, which run on the worker.
#include <atomic>
#include <thread>

#include "DeviceModel/UpdaterBase.h"
#include "EditCoreRig.h"

namespace dtmcore_test {
namespace {

constexpr ULONG kInstrumentModeId = 87;
constexpr LONG kModeUpdatersKind = 10;

// A rule that counts its runs and notes the thread they ran on.
class CountingRule : public CUpdaterBase {
 public:
  CountingRule(std::atomic<int>* runs, std::atomic<DWORD>* thread) : CUpdaterBase(nullptr, nullptr), runs_(runs), thread_(thread) {}
  void OnValueSet() override { Ran(); }
  void OnRawValueSet() override { Ran(); }

 private:
  void Ran() {
    *thread_ = GetCurrentThreadId();
    ++*runs_;
  }
  std::atomic<int>* runs_;
  std::atomic<DWORD>* thread_;
};

using CoreItemsTest = EditCoreTest;

TEST_F(CoreItemsTest, TheQueueLimitTakesANumberOrItsTextAndRefusesOtherText) {
  const struct {
    const char* name;
    _variant_t value;
    ULONG limit;
  } cases[] = {{"text", _variant_t(L"5"), 5}, {"number", _variant_t(7L), 7}, {"unsigned", _variant_t(9UL), 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(core_->Callback_SetItem(L"MaxNumberOfWorkerQueueItems", c.value));
    EXPECT_EQ(core_->MaxWorkerQueueItems(), c.limit);
  }
  for (const wchar_t* text : {L"five", L""}) {
    EXPECT_ANY_THROW(core_->Callback_SetItem(L"MaxNumberOfWorkerQueueItems", _variant_t(text)));
    EXPECT_EQ(core_->MaxWorkerQueueItems(), 9u) << "unchanged";
  }
}

TEST_F(CoreItemsTest, APrintRequestAsksTheDocumentationServiceForTheFunction) {
  EXPECT_TRUE(core_->Callback_SetItem(L"PrintRequest", _variant_t(L"3")));
  EXPECT_TRUE(core_->Callback_SetItem(L"PrintRequest", _variant_t(10L)));
  std::lock_guard<std::mutex> guard(script_.lock);
  EXPECT_EQ(script_.printRequests, (std::vector<LONG>{3, 10}));
}

// "RunModeUpdater" answers false and puts the mode rules at the head of the queue: they run on the
// worker, before the request that waited.
TEST_F(CoreItemsTest, RunModeUpdaterRunsTheModeRulesOnTheWorkerAheadOfTheQueue) {
  std::atomic<int> runs{0};
  std::atomic<DWORD> thread{0};
  Parameter(2, kInstrumentModeId)->AddUpdater(new CountingRule(&runs, &thread));
  core_->HoldWorker();
  ASSERT_EQ(Manage(2, 11, L"event"), VARIANT_TRUE);
  EXPECT_FALSE(core_->Callback_SetItem(L"RunModeUpdater", _variant_t(0L)));
  const std::vector<Queued> queued = core_->QueuedRequests();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0].kind, kModeUpdatersKind);
  EXPECT_EQ(queued[0].text, L"");
  EXPECT_EQ(runs.load(), 0) << "not on the caller's thread";
  core_->ReleaseWorker();
  core_->DrainWorker();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_NE(thread.load(), GetCurrentThreadId());
  const std::vector<Queued> served = core_->Served();
  ASSERT_EQ(served.size(), 2u);
  EXPECT_EQ(served[0].kind, kModeUpdatersKind);
}

}  // namespace
}  // namespace dtmcore_test
