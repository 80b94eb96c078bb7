/*
 * Checks message queues of the Win32 kind: posting, peeking with filters, waiting for handles and
 * input together, sending across threads, and calls queued with PostCallToThread. Windows of the
 * recording class put what they receive into the shared list g_seen, from which the tests take it
 * with TakeSeen. A message posted to a window runs only when the thread that made the window
 * pumps, so the tests either pump on their own thread or hand events back and forth with a worker.
 * Tests on timeouts use VirtualClock, so they decide themselves when time passes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/MessageQueue.h"
#include "platform/win32/VirtualClock.h"
#include "platform/win32/Windows.h"

namespace {

using platform::VirtualClock;

// What the recording window procedure saw.
struct Seen {
  UINT message;
  WPARAM wParam;
  // The thread that ran the window procedure, not the one that posted or sent the message.
  DWORD thread;
};
// Guards g_seen, because windows of different threads share the one recording procedure.
std::mutex g_seenMutex;
std::vector<Seen> g_seen;

void Record(UINT message, WPARAM wParam) {
  std::lock_guard<std::mutex> lock(g_seenMutex);
  g_seen.push_back({message, wParam, GetCurrentThreadId()});
}
std::vector<Seen> TakeSeen() {
  std::lock_guard<std::mutex> lock(g_seenMutex);
  std::vector<Seen> seen;
  // Swapping hands over the list and empties it in one step under the lock, so no record is lost
  // or returned twice.
  seen.swap(g_seen);
  return seen;
}

// Set by the recording procedure when it handles WM_APP + 200. It is null outside the one test
// that waits for it, and that test writes it on the same thread that runs the procedure.
HANDLE g_setOnAppMessage200 = nullptr;

LRESULT CALLBACK RecordingProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Leaves out the messages below WM_KEYFIRST that creating and destroying a window brings, so the
  // tests see only what they posted or sent themselves. WM_NULL is let through because one test
  // posts it.
  if (message >= WM_KEYFIRST || message == WM_NULL) Record(message, wParam);
  if (message == WM_APP + 200 && g_setOnAppMessage200) SetEvent(g_setOnAppMessage200);
  // The answer tells the sender which thread ran the procedure. It is never 0 for a handled
  // message, which lets a test recognise a send that nobody handled.
  if (message == WM_APP + 50) return static_cast<LRESULT>(GetCurrentThreadId());
  return DefWindowProcW(hWnd, message, wParam, lParam);
}

const wchar_t* RecordingClass() {
  // The initialisation of a local static runs once even when several threads arrive together.
  // Workers make windows too, and registering the same class name twice would fail.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = L"MessagesTest.Recording";
    return RegisterClassExW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return L"MessagesTest.Recording";
}

// The window belongs to the calling thread, so its messages go to that thread's queue.
// HWND_MESSAGE makes it a message-only window that is never shown.
HWND MakeHiddenWindow() {
  return CreateWindowExW(0, RecordingClass(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

// The system's pumping helpers, as the framework writes them: remove every pending message,
// dropping keyboard (0x100-0x108) and mouse (0x200-0x20D) input, dispatching the rest.
void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // PM_REMOVE has already taken the message out, so skipping the dispatch is enough to drop it.
    if ((msg.message >= 0x100 && msg.message <= 0x108) || (msg.message >= 0x200 && msg.message <= 0x20D)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Waits for the handles while keeping the queue moving. The result WAIT_OBJECT_0 + count means
// input and leads to a pump and another wait; every other result, a failure included, goes
// straight to the caller. The queue has to be emptied each time, since input that was already
// looked at does not wake the next wait.
DWORD WaitWithMessagePump(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeout) {
  const DWORD start = GetTickCount();
  DWORD remaining = timeout;
  for (;;) {
    DWORD result = MsgWaitForMultipleObjects(count, handles, waitAll, remaining, QS_ALLINPUT);
    if (result != WAIT_OBJECT_0 + count) return result;
    PumpMessages();
    // INFINITE is a special value and must not be reduced by the elapsed time, or it would become
    // a long but finite timeout.
    if (timeout == INFINITE) continue;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x2C it gives
    // 60, so 40 of 100 ms remain.
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= timeout) return WAIT_TIMEOUT;
    remaining = timeout - elapsed;
  }
}

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests share one thread and therefore one queue. Messages left by an earlier test are
    // pumped away first, and what that recorded is then thrown out.
    PumpMessages();
    TakeSeen();
  }
  void TearDown() override {
    PumpMessages();
    TakeSeen();
  }
};

TEST_F(MessagesTest, PostFromAWorkerReachesTheWindowOnlyWhenItsThreadPumps) {
  HWND window = MakeHiddenWindow();
  ASSERT_NE(window, nullptr);
  // The worker is joined before the check, so the message is surely queued and the empty list
  // cannot be a matter of timing.
  std::thread([&] { EXPECT_TRUE(PostMessageW(window, WM_APP + 1, 7, 0)); }).join();
  EXPECT_TRUE(TakeSeen().empty()) << "nothing runs before the owner pumps";
  PumpMessages();
  auto seen = TakeSeen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, WM_APP + 1);
  EXPECT_EQ(seen[0].wParam, 7u);
  EXPECT_EQ(seen[0].thread, GetCurrentThreadId());
  DestroyWindow(window);
}

TEST_F(MessagesTest, PostToADestroyedWindowFailsAndQueuedMessagesAreDropped) {
  HWND window = MakeHiddenWindow();
  ASSERT_TRUE(PostMessageW(window, WM_APP + 2, 0, 0));
  ASSERT_TRUE(DestroyWindow(window));
  TakeSeen();
  SetLastError(0);
  EXPECT_FALSE(PostMessageW(window, WM_APP + 3, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "the message queued before destruction is gone";
  EXPECT_FALSE(PostMessageW(nullptr, WM_APP, 0, 0) == FALSE) << "a null window posts to the calling thread";
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.message, WM_APP);
}

TEST_F(MessagesTest, MessagesAndCallsShareOneFirstInFirstOutQueue) {
  HWND window = MakeHiddenWindow();
  std::vector<std::string> order;
  PostMessageW(window, WM_APP + 10, 1, 0);
  // The call is not returned as a message: PeekMessageW runs it when its turn comes and goes on to
  // the next entry. So the second peek below adds "call" and then returns WM_APP + 11.
  ASSERT_TRUE(platform::win32::PostCallToThread(
      GetCurrentThreadId(), [&] { order.push_back("call"); }, nullptr));
  PostThreadMessageW(GetCurrentThreadId(), WM_APP + 11, 2, 0);
  PostMessageW(window, WM_APP + 12, 3, 0);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    order.push_back(std::to_string(msg.message - WM_APP));
    DispatchMessageW(&msg);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"10", "call", "11", "12"}));
  DestroyWindow(window);
}

TEST_F(MessagesTest, PeekFiltersByWindowAndRangeAndCanLeaveTheMessage) {
  HWND a = MakeHiddenWindow();
  HWND b = MakeHiddenWindow();
  PostMessageW(a, WM_APP + 1, 0, 0);
  PostMessageW(b, WM_APP + 2, 0, 0);
  PostThreadMessageW(GetCurrentThreadId(), WM_APP + 3, 0, 0);
  PostMessageW(a, WM_USER + 4, 0, 0);
  struct Case {
    HWND filter;
    UINT min, max;
    UINT expected;
  };
  // A range of 0 to 0 means no limit, and otherwise both ends belong to it. The window value -1
  // selects only messages posted to the thread without a window. Where several messages fit, the
  // oldest is returned, as in the last case.
  const Case cases[] = {
      {nullptr, 0, 0, WM_APP + 1},
      {b, 0, 0, WM_APP + 2},
      {reinterpret_cast<HWND>(static_cast<intptr_t>(-1)), 0, 0, WM_APP + 3},
      {a, WM_USER, WM_USER + 10, WM_USER + 4},
      {nullptr, WM_APP + 2, WM_APP + 3, WM_APP + 2},
  };
  for (const Case& c : cases) {
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, c.filter, c.min, c.max, PM_NOREMOVE));
    EXPECT_EQ(msg.message, c.expected);
  }
  MSG msg;
  // The only message for b is WM_APP + 2, which lies outside this range, so the one for window a
  // must not be returned instead.
  EXPECT_FALSE(PeekMessageW(&msg, b, WM_USER, WM_USER + 10, PM_REMOVE));
  int count = 0;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ++count;
  EXPECT_EQ(count, 4) << "PM_NOREMOVE left every message";
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST_F(MessagesTest, QuitComesAfterThePostedMessages) {
  // Asked for first but delivered last: the quit is reported only once no posted message is left.
  // GetMessageW answers FALSE for it, which ends the usual loop.
  PostQuitMessage(3);
  PostThreadMessageW(GetCurrentThreadId(), WM_APP + 5, 0, 0);
  MSG msg;
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_APP + 5);
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  // The quit is handed out once and does not stay behind.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(GetMessageW(&msg, reinterpret_cast<HWND>(0x99999), 0, 0), -1) << "invalid window filter";
}

TEST_F(MessagesTest, AWaitHandlingMessagesRunsPostedCallsAndPutsTheQuitBack) {
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  PostQuitMessage(4);
  // The call reaches the thread only while it handles its queue; it ends the wait.
  ASSERT_TRUE(platform::win32::PostCallToThread(GetCurrentThreadId(), [&] { SetEvent(done); }, [] {}));
  EXPECT_EQ(platform::WaitHandlingMessages(done, INFINITE), WAIT_OBJECT_0);
  ResetEvent(done);
  // A second wait on the same queue, this time ending by timeout, must also keep the quit.
  EXPECT_EQ(platform::WaitHandlingMessages(done, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT) << "the quit taken out during the waits is posted again";
  EXPECT_EQ(msg.wParam, 4u);
  // After two waits there must be one quit and not two.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  CloseHandle(done);
}

TEST_F(MessagesTest, PostThreadMessageNeedsTheThreadsQueue) {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE hasQueue = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Atomic because this thread reads it while the worker is running. The plain variable received
  // is read only after the join.
  std::atomic<DWORD> workerId{0};
  UINT received = 0;
  std::thread worker([&] {
    workerId = GetCurrentThreadId();
    SetEvent(ready);
    // Waiting on a handle alone makes no queue, so the worker stays here without one until the
    // failing post has been checked.
    WaitForSingleObject(hasQueue, INFINITE);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
    SetEvent(ready);
    if (GetMessageW(&msg, nullptr, 0, 0) > 0) received = msg.message;
  });
  WaitForSingleObject(ready, INFINITE);
  // The event is manual-reset and is used twice. If it stayed set, the second wait would return
  // before the worker had made its queue.
  ResetEvent(ready);
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessageW(workerId, WM_APP, 0, 0)) << "no queue yet";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
  SetEvent(hasQueue);
  WaitForSingleObject(ready, INFINITE);
  EXPECT_TRUE(PostThreadMessageW(workerId, WM_APP + 6, 0, 0));
  worker.join();
  EXPECT_EQ(received, WM_APP + 6);
  EXPECT_FALSE(PostThreadMessageW(workerId, WM_APP, 0, 0)) << "the thread has ended";
  CloseHandle(ready);
  CloseHandle(hasQueue);
}

TEST_F(MessagesTest, MsgWaitWakesOnNewInputOnly) {
  VirtualClock::Scope clock;
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const DWORD self = GetCurrentThreadId();
  std::thread([&] { PostThreadMessageW(self, WM_APP + 7, 0, 0); }).join();
  // One handle was passed, so WAIT_OBJECT_0 + 1 stands for input. A timeout of 0 only asks for the
  // present state.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &never, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  MSG msg;
  // PM_NOREMOVE leaves the message in the queue but marks it as seen, which is the difference the
  // next two waits show.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &never, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT)
      << "input already looked at does not wake the wait";
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &never, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0 + 1)
      << "but it is still available";
  PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);

  // A posted key message counts as keyboard input, not as a posted message. With no handles the
  // result for input is WAIT_OBJECT_0 itself.
  PostThreadMessageW(self, WM_KEYDOWN, 0, 0);
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_POSTMESSAGE), WAIT_TIMEOUT) << "keyboard input";
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_KEY), WAIT_OBJECT_0);
  PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);

  HANDLE set = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  PostThreadMessageW(self, WM_APP + 8, 0, 0);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &set, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0) << "objects come first";

  DWORD result = 0;
  std::thread waiter([&] {
    MSG m;
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
    result = MsgWaitForMultipleObjects(1, &never, FALSE, 500, QS_ALLINPUT);
  });
  // Time may move only once the worker sits in its timed wait. Moved earlier, the 500 ms would be
  // counted from the later time and never run out, and the join would hang.
  ASSERT_TRUE(VirtualClock::WaitForTimedWaiters(1));
  VirtualClock::Advance(500);
  waiter.join();
  EXPECT_EQ(result, WAIT_TIMEOUT);
  CloseHandle(never);
  CloseHandle(set);
}

TEST_F(MessagesTest, PumpingWaitDropsKeyboardAndMouseInputAndDispatchesTheRest) {
  HWND window = MakeHiddenWindow();
  struct Case {
    UINT message;
    bool dispatched;
  };
  // The cases lie on both sides of the limits: WM_UNICHAR is 0x109, just above the keyboard range,
  // and WM_MOUSEHWHEEL is 0x20E, just above the mouse range, so both are dispatched.
  const Case cases[] = {{WM_KEYDOWN, false},     {WM_SYSDEADCHAR, false}, {WM_UNICHAR, true},
                        {WM_MOUSEMOVE, false},   {WM_LBUTTONDOWN, false}, {WM_XBUTTONDBLCLK, false},
                        {WM_MOUSEHWHEEL, true},  {WM_APP + 100, true},    {WM_NULL, true}};
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_setOnAppMessage200 = done;
  std::thread poster([&] {
    for (const Case& c : cases) PostMessageW(window, c.message, c.message, 0);
    // Posted last, so all the cases are pumped before its handler sets the event. The wait that
    // follows the pump then finds the handle set and returns.
    PostMessageW(window, WM_APP + 200, 0, 0);  // its handler sets the awaited event
  });
  poster.join();
  EXPECT_EQ(WaitWithMessagePump(1, &done, FALSE, INFINITE), WAIT_OBJECT_0);
  g_setOnAppMessage200 = nullptr;
  std::vector<UINT> dispatched;
  for (const Seen& s : TakeSeen()) dispatched.push_back(s.message);
  std::vector<UINT> expected;
  for (const Case& c : cases)
    if (c.dispatched) expected.push_back(c.message);
  expected.push_back(WM_APP + 200);
  EXPECT_EQ(dispatched, expected);
  DestroyWindow(window);
  CloseHandle(done);
}

TEST_F(MessagesTest, PumpingWaitTimesOutEvenWhileMessagesArrive) {
  VirtualClock::Scope clock(0xFFFFFFF0ull);  // the wait spans a wrap of the tick count
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND window = nullptr;
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD result = 0;
  std::thread waiter([&] {
    window = MakeHiddenWindow();
    SetEvent(ready);
    // The start is read inside this call at the clock's first value, so the deadline must stay 100
    // ms after it whatever is pumped on the way.
    result = WaitWithMessagePump(1, &never, FALSE, 100);
    DestroyWindow(window);
  });
  WaitForSingleObject(ready, INFINITE);
  // A message, 60 ms, another message, 40 ms: the pumping in between must not stretch the wait.
  auto postAndSettle = [&](WPARAM n) {
    ASSERT_TRUE(VirtualClock::WaitForTimedWaiters(1));
    PostMessageW(window, WM_APP + 30, n, 0);
    for (;;) {  // until the waiter has pumped it
      {
        // Held only for the look at the size, since the waiter needs the same mutex to record the
        // message.
        std::lock_guard<std::mutex> lock(g_seenMutex);
        if (g_seen.size() >= n) break;
      }
      std::this_thread::yield();
    }
    ASSERT_TRUE(VirtualClock::WaitForTimedWaiters(1));
  };
  postAndSettle(1);
  VirtualClock::Advance(60);
  postAndSettle(2);
  ULONGLONG next = 0;
  ASSERT_TRUE(VirtualClock::NextDeadline(next));
  // The second message arrives at 60 ms, so the renewed wait has 40 ms left and ends at 100. A
  // wait started again in full would show 160.
  EXPECT_EQ(next, 0xFFFFFFF0ull + 100) << "the remaining time is measured from the start";
  VirtualClock::Advance(40);
  // If the check above failed, this moves time far enough for the waiter to end, so the test
  // reports the failure and does not hang in the join.
  if (next != 0xFFFFFFF0ull + 100) VirtualClock::Advance(1000);
  waiter.join();
  EXPECT_EQ(result, WAIT_TIMEOUT);
  EXPECT_EQ(TakeSeen().size(), 2u);
  CloseHandle(never);
  CloseHandle(ready);
}

// ---- SendMessage across threads ----

struct Owner {
  HWND window = nullptr;
  DWORD thread = 0;
  // The worker fills in window and thread and then sets this, so the test may read them only after
  // waiting for it.
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Has to be joined before the struct goes away: destroying a thread that is still joinable ends
  // the program.
  std::thread worker;
  ~Owner() { CloseHandle(ready); }
};

TEST_F(MessagesTest, SendToAnotherThreadRunsThereAndServesSendsBackMeanwhile) {
  HWND mine = MakeHiddenWindow();
  Owner owner;
  // Static because a window procedure must be a plain function pointer, and only a lambda that
  // captures nothing converts to one.
  static HWND s_back;
  s_back = mine;
  owner.worker = std::thread([&] {
    owner.thread = GetCurrentThreadId();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      // Sends back while the first sender is itself still waiting in SendMessageW. That thread has
      // to serve this send during its wait, or both would wait for each other for ever.
      if (m == WM_APP + 60) return 1000 + SendMessageW(s_back, WM_APP + 50, 0, 0) - GetCurrentThreadId();
      return DefWindowProcW(h, m, w, l);
    };
    wc.lpszClassName = L"MessagesTest.Owner";
    RegisterClassExW(&wc);
    owner.window = CreateWindowExW(0, L"MessagesTest.Owner", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SetEvent(owner.ready);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    DestroyWindow(owner.window);
  });
  WaitForSingleObject(owner.ready, INFINITE);
  // The owner's procedure sends back to a window of this thread, which answers this thread's id.
  LRESULT answer = SendMessageW(owner.window, WM_APP + 60, 0, 0);
  // With this thread as 12 and the owner as 15 the answer is 1000 + 12 - 15 = 997, so it proves
  // both that the send back ran here and that the first one ran on the owner.
  EXPECT_EQ(answer, 1000 + static_cast<LRESULT>(GetCurrentThreadId()) - static_cast<LRESULT>(owner.thread));
  auto seen = TakeSeen();
  // Only the send back is recorded, since the owner's own procedure keeps no record.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].thread, GetCurrentThreadId());
  PostThreadMessageW(owner.thread, WM_QUIT, 0, 0);
  owner.worker.join();
  // Possible only now: a class cannot be unregistered while a window of it exists, and the worker
  // destroyed its window before it ended.
  UnregisterClassW(L"MessagesTest.Owner", nullptr);
  DestroyWindow(mine);
}

TEST_F(MessagesTest, SendToAThreadThatEndsWithoutHandlingAnswersZero) {
  Owner owner;
  owner.worker = std::thread([&] {
    owner.thread = GetCurrentThreadId();
    owner.window = MakeHiddenWindow();
    SetEvent(owner.ready);
    // Wakes when the message arrives, but ends without handling it.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_SENDMESSAGE);
  });
  WaitForSingleObject(owner.ready, INFINITE);
  // The recording procedure would answer this message with a thread id other than 0, so 0 shows
  // that it did not run and that the end of the thread released the sender.
  EXPECT_EQ(SendMessageW(owner.window, WM_APP + 50, 0, 0), 0);
  owner.worker.join();
  EXPECT_FALSE(IsWindow(owner.window)) << "the thread's windows went with it";
  EXPECT_TRUE(TakeSeen().empty());
}

TEST_F(MessagesTest, CallsPendingAtThreadEndAreDropped) {
  Owner owner;
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  owner.worker = std::thread([&] {
    owner.thread = GetCurrentThreadId();
    MSG msg;
    // Makes the worker's queue, so that the call can be posted to it.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    SetEvent(owner.ready);
    WaitForSingleObject(go, INFINITE);  // a plain wait runs nothing
  });
  WaitForSingleObject(owner.ready, INFINITE);
  std::atomic<int> ran{0}, dropped{0};
  // The first function is the call itself, the second is told when the call will not run. Ending
  // the worker with the call still queued must run the second exactly once and the first not at
  // all.
  ASSERT_TRUE(platform::win32::PostCallToThread(owner.thread, [&] { ++ran; }, [&] { ++dropped; }));
  SetEvent(go);
  owner.worker.join();
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(dropped, 1);
  // Once the thread has ended, posting is refused at once instead of being accepted and dropped
  // later.
  EXPECT_FALSE(platform::win32::PostCallToThread(owner.thread, [] {}, [] {}));
  CloseHandle(go);
}

}  // namespace
