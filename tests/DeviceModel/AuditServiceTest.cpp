// The audit service between its callers and a recording frame: transactions (nested, overlapping,
// refused), events sent, cached, committed and discarded, and the log lines of the failures.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "DeviceModel/AuditService.h"
#include "DeviceModel/CommonServices.h"
#include "foundation/BaseException.h"
#include "tests/DeviceModel/support/FrameFaces.h"
#include "tests/DeviceModel/support/LogCapture.h"
#include "tests/support/StandInLanguageSupport.h"

using namespace devicemodel_test;
using Strings = std::vector<std::wstring>;

namespace {

// The frame's audit trail: each call recorded; answers to starts and stops from the fields.
class AuditFrame : public SilentNotification {
 public:
  // Each call is recorded before the hook runs or the answer is read, so the record shows when a
  // call reached the frame, not when it returned. Only starts run onBegin; a hook that blocks
  // there holds the caller inside its start.
  bool SignalAuditTrailTransaction(bool start) override {
    calls.Note(start ? L"begin" : L"end");
    if (start && onBegin) onBegin();
    return start ? acceptStart.load() : acceptStop.load();
  }
  // The event is noted before the throw, so a refused event still appears in the record. The
  // commit test relies on this to tell an event that was tried from one that never left the cache.
  void SignalAuditTrailEvent(const _bstr_t& eventDocument) override {
    calls.Note(L"event " + Text(eventDocument));
    if (throwOnEvent) throw CBaseException(L"AuditFrame::SignalAuditTrailEvent", static_cast<WORD>(0x200), L"refused");
  }

  CallRecord calls;
  // Atomic because the frame is called on whatever thread uses the service, and the overlapping
  // test uses two. Both answers default to accepting.
  std::atomic<bool> acceptStart{true};
  std::atomic<bool> acceptStop{true};
  // This flag and the hook below are not synchronised, so set them only while no other thread is
  // calling the service.
  bool throwOnEvent = false;
  std::function<void()> onBegin;
};

// The audit service gets the addresses of services and frame, so both must stay declared before
// it: members are built in this order and destroyed in reverse, which lets the service go first.
struct AuditRig {
  AuditRig() {
    texts.SetText(L"AUDIT_TRAIL_NOT_STARTED", L"No audit transaction.");
    // Taken last in the constructor, so entries logged while the members were built do not count
    // as errors of the test.
    mark = log.Entries().size();
  }
  // The device-model channel's error lines ("message | text") since the rig was made.
  Strings Errors() const {
    // Reading does not clear anything: unlike calls.Take(), which hands over the record and starts
    // a new one, a second call returns the earlier lines again. Tests therefore compare against
    // everything logged since the rig was made.
    Strings lines;
    const std::vector<LoggedEntry> entries = log.Entries();
    for (size_t i = mark; i < entries.size(); ++i)
      if (entries[i].context == LogCapture::kDeviceModelContext && entries[i].level == 1)
        lines.push_back(entries[i].message + L" | " + entries[i].additionalInfo);
    return lines;
  }

  StandInLanguageSupport texts;
  LogCapture log;
  CCommonServices services;
  AuditFrame frame;
  CAuditService audit{&services, &frame};
  size_t mark = 0;
};

// Builds the second half of the expected log lines by formatting an equal exception, so the tests
// do not repeat the format's result by hand. The message must match the text the rig sets for
// AUDIT_TRAIL_NOT_STARTED, and the location and code must match what the service raises.
std::wstring NotStartedText() {
  const CBaseException error(L"CAuditService::EnsureAuditTransactionStarted", static_cast<WORD>(0x200),
                             L"No audit transaction.");
  return Text(error.Format(L"%s %m %d"));
}

}  // namespace

// While disabled, a start is answered false by the service itself and a direct event is logged
// with its own document as the additional text. Caching is silent; the failure shows up only at
// the commit, which has no single document to name and so ends its line with an empty text.
TEST(AuditService, DisabledSendsNothingAndKeepsOnlyTheCache) {
  AuditRig t;
  EXPECT_FALSE(t.audit.IsAuditEnabled());
  EXPECT_FALSE(t.audit.StartAuditTransaction());
  t.audit.LogAuditTrailEvent(L"<e1/>", false);
  t.audit.LogStandardAuditEvent(L"<s1/>");
  t.audit.LogAuditTrailEvent(L"<cached/>", true);
  t.audit.CommitCachedAuditTrailEvents();
  EXPECT_EQ(Strings{}, t.frame.calls.Take());
  EXPECT_EQ((Strings{L"Fail to log audit trail event: service not started yet. | <e1/>",
                     L"Fail to log audit trail event: service not started yet. | <s1/>",
                     L"Fail to commit cached audit trail event: service not started yet. They are discarded. | "}),
            t.Errors());
  // The commit emptied the cache: enabled and inside a transaction, nothing is left to send.
  t.audit.EnableAudit();
  // A fresh start is needed because the refused one opened nothing. If <cached/> had survived the
  // failed commit, "event <cached/>" would follow "begin" here.
  ASSERT_TRUE(t.audit.StartAuditTransaction());
  t.audit.CommitCachedAuditTrailEvents();
  EXPECT_EQ(Strings{L"begin"}, t.frame.calls.Take());
}

// Enabled but without a transaction, the messages differ from the disabled case: the additional
// text is the formatted exception, not the event document. Caching <c1/> is still allowed; only
// its commit needs an open transaction, so three calls fail and the caching call does not.
TEST(AuditService, EventsOutsideATransactionAreLoggedNotSent) {
  AuditRig t;
  t.audit.EnableAudit();
  t.audit.LogAuditTrailEvent(L"<e1/>", false);
  t.audit.LogStandardAuditEvent(L"<s1/>");
  t.audit.LogAuditTrailEvent(L"<c1/>", true);
  t.audit.CommitCachedAuditTrailEvents();
  EXPECT_EQ(Strings{}, t.frame.calls.Take());
  EXPECT_EQ((Strings{L"Fail to log audit event. | " + NotStartedText(), L"Fail to log standard audit event. | " + NotStartedText(),
                     L"Fail to commit cached audit trail event: service not started yet. They are discarded. | " +
                         NotStartedText()}),
            t.Errors());
}

// Cached events stay in the service until the commit, so the first Take sees only "begin". The
// second commit meets an empty cache, which is not an error: it sends nothing and logs nothing,
// and the final record holds each event once, in the order it was cached.
TEST(AuditService, CommitSendsTheCacheInOrderOnce) {
  AuditRig t;
  t.audit.EnableAudit();
  ASSERT_TRUE(t.audit.StartAuditTransaction());
  t.audit.LogAuditTrailEvent(L"<a/>", true);
  t.audit.LogAuditTrailEvent(L"<b/>", true);
  t.audit.LogAuditTrailEvent(L"<c/>", true);
  EXPECT_EQ(Strings{L"begin"}, t.frame.calls.Take());
  t.audit.CommitCachedAuditTrailEvents();
  t.audit.CommitCachedAuditTrailEvents();
  EXPECT_TRUE(t.audit.StopAuditTransaction());
  EXPECT_EQ((Strings{L"event <a/>", L"event <b/>", L"event <c/>", L"end"}), t.frame.calls.Take());
  EXPECT_EQ(Strings{}, t.Errors());
}

// The event is cached before any transaction exists, then dropped. The later commit runs under
// valid conditions, so a missing event can only come from the discard.
TEST(AuditService, DiscardEmptiesTheCache) {
  AuditRig t;
  t.audit.EnableAudit();
  t.audit.LogAuditTrailEvent(L"<a/>", true);
  t.audit.DiscardCachedAuditTrailEvents();
  ASSERT_TRUE(t.audit.StartAuditTransaction());
  t.audit.CommitCachedAuditTrailEvents();
  EXPECT_EQ(Strings{L"begin"}, t.frame.calls.Take());
}

// The frame throws on <a/>, and the commit ends there: <b/> is never tried, the exception does not
// reach the caller, and one log line covers the whole commit.
TEST(AuditService, FailingFrameDuringCommitKeepsWhatWasSentAndEmptiesTheCache) {
  AuditRig t;
  t.audit.EnableAudit();
  ASSERT_TRUE(t.audit.StartAuditTransaction());
  t.audit.LogAuditTrailEvent(L"<a/>", true);
  t.audit.LogAuditTrailEvent(L"<b/>", true);
  t.frame.throwOnEvent = true;
  t.audit.CommitCachedAuditTrailEvents();
  EXPECT_EQ((Strings{L"begin", L"event <a/>"}), t.frame.calls.Take());
  ASSERT_EQ(1u, t.Errors().size());
  // rfind with start position 0 is a prefix test. The rest of the line is left open here.
  EXPECT_EQ(0u, t.Errors()[0].rfind(L"Fail to commit cached audit trail event", 0));
  // The frame accepts events again, so a retry would be visible. Neither the refused <a/> nor the
  // untried <b/> is sent, which shows that a failed commit empties the cache as a successful one
  // does.
  t.frame.throwOnEvent = false;
  t.audit.CommitCachedAuditTrailEvents();
  EXPECT_EQ(Strings{}, t.frame.calls.Take());
}

// A start the frame refuses is reported by the return value alone. The one error line in this test
// comes from the event that follows, which finds no open transaction.
TEST(AuditService, RefusedStartIsFalseWithoutLogLine) {
  AuditRig t;
  t.audit.EnableAudit();
  t.frame.acceptStart = false;
  EXPECT_FALSE(t.audit.StartAuditTransaction());
  t.audit.LogAuditTrailEvent(L"<a/>", false);
  EXPECT_EQ(Strings{L"begin"}, t.frame.calls.Take());
  EXPECT_EQ(Strings{L"Fail to log audit event. | " + NotStartedText()}, t.Errors());
  // Nothing was counted: the next start asks the frame again.
  t.frame.acceptStart = true;
  EXPECT_TRUE(t.audit.StartAuditTransaction());
  EXPECT_EQ(Strings{L"begin"}, t.frame.calls.Take());
}

// A refused stop returns false but does not close the transaction, so <a/> still goes out. The
// next start is not treated as nested: it reaches the frame as a second "begin", and one accepted
// stop then closes everything. If the refused stop had left its start counted, neither that
// "begin" nor the last "end" would appear.
TEST(AuditService, RefusedStopLeavesTheTransactionOpenAndTheNextPairReachesTheFrame) {
  AuditRig t;
  t.audit.EnableAudit();
  ASSERT_TRUE(t.audit.StartAuditTransaction());
  t.frame.acceptStop = false;
  EXPECT_FALSE(t.audit.StopAuditTransaction());
  // Still open for the service: events go out.
  t.audit.LogAuditTrailEvent(L"<a/>", false);
  t.frame.acceptStop = true;
  EXPECT_TRUE(t.audit.StartAuditTransaction());
  EXPECT_TRUE(t.audit.StopAuditTransaction());
  EXPECT_EQ((Strings{L"begin", L"end", L"event <a/>", L"begin", L"end"}), t.frame.calls.Take());
  // Closed now: an event is refused.
  t.audit.LogAuditTrailEvent(L"<b/>", false);
  EXPECT_EQ(Strings{}, t.frame.calls.Take());
  EXPECT_EQ(Strings{L"Fail to log audit event. | " + NotStartedText()}, t.Errors());
}

// Starts are counted: the first sends "begin", the second only raises the count. The inner stop
// returns true without a call to the frame, and the stop that matches the first start sends "end".
TEST(AuditService, NestedStartsReachTheFrameOnce) {
  AuditRig t;
  t.audit.EnableAudit();
  ASSERT_TRUE(t.audit.StartAuditTransaction());
  ASSERT_TRUE(t.audit.StartAuditTransaction());
  t.audit.LogAuditTrailEvent(L"<inner/>", false);
  EXPECT_TRUE(t.audit.StopAuditTransaction());
  // The outer caller's transaction is still open after the inner stop.
  t.audit.LogAuditTrailEvent(L"<outer/>", false);
  EXPECT_TRUE(t.audit.StopAuditTransaction());
  EXPECT_EQ((Strings{L"begin", L"event <inner/>", L"event <outer/>", L"end"}), t.frame.calls.Take());
  EXPECT_EQ(Strings{}, t.Errors());
}

// Disabling takes effect on an open transaction too: the stop is answered false by the service,
// and the frame sees no "end" for the earlier "begin".
TEST(AuditService, DisableAfterStartRefusesTheStop) {
  AuditRig t;
  t.audit.EnableAudit();
  ASSERT_TRUE(t.audit.StartAuditTransaction());
  t.audit.DisableAudit();
  EXPECT_FALSE(t.audit.StopAuditTransaction());
  EXPECT_EQ(Strings{L"begin"}, t.frame.calls.Take());
}

// One thread's transaction encloses the other's. The queue thread is held inside the frame's
// start, the exporter starts meanwhile, and the queue thread may stop only after the exporter has.
// The frame must see one pair around all three events, whichever thread gets on first after the
// release.
TEST(AuditService, OverlappingTransactionsOfTwoThreadsReachTheFrameOnce) {
  AuditRig t;
  t.audit.EnableAudit();
  std::promise<void> beginEntered;
  std::promise<void> beginMayReturn;
  std::shared_future<void> mayReturn = beginMayReturn.get_future().share();
  std::atomic<bool> first{true};
  t.frame.onBegin = [&] {
    // Only the first "begin" signals and waits. A second one would set the promise again, which
    // throws, so it returns at once and shows up as a wrong count below instead.
    if (!first.exchange(false)) return;
    beginEntered.set_value();
    mayReturn.wait();
  };
  // Keeps the queue thread's transaction open until the exporter has stopped. The exporter's stop
  // is thus never the last one and must not send "end".
  std::promise<void> upload;
  std::promise<void> exportDone;
  std::thread queue([&] {
    EXPECT_TRUE(t.audit.StartAuditTransaction());
    t.audit.LogAuditTrailEvent(L"<upload-start/>", false);
    upload.get_future().wait();
    t.audit.LogAuditTrailEvent(L"<upload-end/>", false);
    EXPECT_TRUE(t.audit.StopAuditTransaction());
  });
  // Makes sure the first start has reached the frame before the exporter exists; otherwise the
  // exporter could be the one that opens the transaction.
  beginEntered.get_future().wait();
  std::thread exporter([&] {
    // Starts while the first start is still with the frame.
    EXPECT_TRUE(t.audit.StartAuditTransaction());
    t.audit.LogAuditTrailEvent(L"<export/>", false);
    EXPECT_TRUE(t.audit.StopAuditTransaction());
    exportDone.set_value();
  });
  // Gives the exporter time to run into the pending start. The pause only makes the overlap
  // likely; the expectations also hold if the exporter starts after the release.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  beginMayReturn.set_value();
  exportDone.get_future().wait();
  upload.set_value();
  queue.join();
  exporter.join();

  const Strings calls = t.frame.calls.Take();
  // The order of <upload-start/> and <export/> depends on the scheduler, so calls are counted and
  // searched for. Fixed are the first and the last call and <upload-end/> just before the end; the
  // total of 5 is one begin, three events and one end.
  EXPECT_EQ(1, std::count(calls.begin(), calls.end(), L"begin"));
  EXPECT_EQ(1, std::count(calls.begin(), calls.end(), L"end"));
  EXPECT_EQ(L"begin", calls.front());
  EXPECT_EQ(L"end", calls.back());
  EXPECT_EQ(5u, calls.size());
  EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), L"event <export/>"));
  EXPECT_EQ(L"event <upload-end/>", calls[calls.size() - 2]);
  EXPECT_EQ(Strings{}, t.Errors());
}
