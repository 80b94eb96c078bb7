/*
 * Carries messages between threads and hands them out through the Win32 calls GetMessageW,
 * PeekMessageW, SendMessageW and their relatives. Posts, sent messages, quit requests and paint
 * flags are stored in a per-thread MessageQueue under the wait engine's single lock, and the
 * engine is then told of the change so that a waiting thread can wake. Retrieval first answers
 * messages sent from other threads, then lets TakeLocked pick one entry by filter and priority,
 * and sleeps or returns when nothing fits. Window procedures, posted calls, hooks and drop
 * functions run with the lock released, because they may come back into these functions. When a
 * thread ends, an exit hook closes its queue and releases senders still waiting on it.
 */
#include "platform/win32/MessageQueue.h"

#include <algorithm>
#include <mutex>

#include "platform/win32/Messages.h"
#include "platform/win32/Synchronization.h"
#include "platform/win32/Time.h"
#include "platform/win32/WaitEngine.h"
#include "platform/win32/WindowManager.h"

namespace platform::win32 {

// The downcast relies on EnsureLocked having put a MessageQueue in thread.queue; a different
// WaitableQueue there would make it undefined behaviour.
MessageQueue* MessageQueue::OfLocked(ThreadState& thread) {
  return static_cast<MessageQueue*>(thread.queue.get());
}

MessageQueue& MessageQueue::EnsureLocked(ThreadState& thread) {
  if (!thread.queue) {
    auto queue = std::make_unique<MessageQueue>();
    // The id is set before the queue is installed because the timer lookups in CurrentKinds and
    // TakeLocked are keyed by it.
    queue->threadId = thread.Id();
    thread.queue = std::move(queue);
  }
  return *OfLocked(thread);
}

// Builds the mask from the stored entries on each call, so no separate count has to be kept in
// step when entries are removed. An input event with mouseMessage 0 counts as a key; for example,
// one waiting key plus a set paint flag gives QS_KEY | QS_PAINT.
DWORD MessageQueue::CurrentKinds() const {
  DWORD kinds = 0;
  for (const Item& item : posted) kinds |= item.kind;
  if (!sent.empty()) kinds |= QS_SENDMESSAGE;
  if (quitPending) kinds |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  for (const KeyInput& event : input)
    kinds |= !event.mouseMessage ? QS_KEY : event.mouseMessage == WM_MOUSEMOVE ? QS_MOUSEMOVE : QS_MOUSEBUTTON;
  if (!paintPending.empty()) kinds |= QS_PAINT;
  if (HasDueTimerLocked(threadId, WaitEngine::Instance().NowLocked())) kinds |= QS_TIMER;
  return kinds;
}

bool MessageQueue::HasWakeInput(DWORD wakeMask, bool inputAvailable) const {
  // With inputAvailable, input that was already seen but left in the queue also wakes the thread;
  // without it, only kinds recorded in newKinds since they were last cleared count.
  return ((inputAvailable ? CurrentKinds() : newKinds) & wakeMask) != 0;
}

bool MessageQueue::NextTimedInputLocked(ULONGLONG& tick) const { return NextUnannouncedTimerLocked(threadId, tick); }

void MessageQueue::TimeReachedLocked(ULONGLONG now) {
  // Announcing a timer marks it, so the same due timer raises QS_TIMER here once and
  // NextTimedInputLocked stops reporting it.
  if (AnnounceTimersLocked(threadId, now)) newKinds |= QS_TIMER;
}

// The range tests depend on the numeric order of the message constants: WM_CHAR (0x0102) lies
// between WM_KEYDOWN and WM_UNICHAR and gives QS_KEY. WM_MOUSEMOVE sits just below WM_LBUTTONDOWN
// and so needs its own test. Whatever matches no test, such as WM_USER, counts as a plain posted
// message.
DWORD KindOfMessage(UINT message) {
  if (message >= WM_KEYDOWN && message <= WM_UNICHAR) return QS_KEY;
  if (message == WM_MOUSEMOVE) return QS_MOUSEMOVE;
  if (message >= WM_LBUTTONDOWN && message <= WM_MOUSEHWHEEL) return QS_MOUSEBUTTON;
  if (message == WM_TIMER) return QS_TIMER;
  if (message == WM_PAINT) return QS_PAINT;
  return QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
}

bool PostItemLocked(ThreadState& thread, MessageQueue::Item item) {
  MessageQueue* queue = MessageQueue::OfLocked(thread);
  // A missing, closed or ending queue gives the same error as an unknown thread id; PostMessageW
  // relies on that code to translate it into a window error.
  if (!queue || queue->closed || thread.ending) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return false;
  }
  // Posted calls count towards the limit too, since they share this deque with the messages.
  if (queue->posted.size() >= MessageQueue::kLimit) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return false;
  }
  // The kind is read before the item is moved from, and recorded before the engine is told, so
  // that HasWakeInput already sees it when the waiter is examined.
  queue->newKinds |= item.kind;
  queue->posted.push_back(std::move(item));
  WaitEngine::Instance().QueueChangedLocked(thread);
  return true;
}

// Takes one message per round and drops the lock while the window procedure runs. That procedure
// may itself send or retrieve messages, and a nested call here then simply continues with the next
// entry. The shared pointer keeps the message alive after it has left the deque.
void ProcessSentMessages(ThreadState& thread) {
  WaitEngine& engine = WaitEngine::Instance();
  for (;;) {
    std::shared_ptr<SentMessage> sent;
    {
      std::lock_guard<std::mutex> lock(engine.Lock());
      MessageQueue* queue = MessageQueue::OfLocked(thread);
      if (!queue || queue->sent.empty()) return;
      sent = queue->sent.front();
      queue->sent.pop_front();
    }
    LRESULT result = WindowManager::Instance().Deliver(sent->hwnd, sent->message, sent->wParam, sent->lParam);
    std::lock_guard<std::mutex> lock(engine.Lock());
    // Result, done and the reply event change under one lock, so a sender that wakes and sees done
    // also sees the finished result.
    sent->result = result;
    sent->done = true;
    sent->reply->signaled = true;
    engine.SignaledLocked(*sent->reply);
  }
}

bool PostCallToThread(DWORD threadId, std::function<void()> call, std::function<void()> drop) {
  WaitEngine& engine = WaitEngine::Instance();
  std::lock_guard<std::mutex> lock(engine.Lock());
  // No queue is created for the target: until that thread has made its own, PostItemLocked refuses
  // the call.
  auto thread = ThreadState::Find(threadId);
  if (!thread) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return false;
  }
  MessageQueue::Item item;
  item.msg.message = kCallMessage;
  item.msg.time = static_cast<DWORD>(engine.NowLocked());
  item.kind = QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  item.call = std::move(call);
  item.drop = std::move(drop);
  return PostItemLocked(*thread, std::move(item));
}

void DropWindowMessagesLocked(ThreadState& owner, HWND hwnd) {
  // Timers go first, ahead of the queue test, so they are removed even when the owner has no
  // queue.
  DropWindowTimersLocked(hwnd);
  MessageQueue* queue = MessageQueue::OfLocked(owner);
  if (!queue) return;
  auto& posted = queue->posted;
  // Posted calls are kept, as they belong to the thread and not to a window. Erasing returns the
  // next position, so the iterator stays valid.
  for (auto it = posted.begin(); it != posted.end();)
    it = it->msg.hwnd == hwnd && !it->call ? posted.erase(it) : it + 1;
  auto& paint = queue->paintPending;
  paint.erase(std::remove(paint.begin(), paint.end(), hwnd), paint.end());
}

void SetPaintPendingLocked(HWND hwnd, bool pending) {
  auto window = WindowManager::Instance().FindLocked(hwnd);
  // A window with thread id 0 has no owning thread whose queue could hold the flag.
  if (!window || window->threadId == 0) return;
  auto owner = ThreadState::Find(window->threadId);
  MessageQueue* queue = owner ? MessageQueue::OfLocked(*owner) : nullptr;
  if (!queue) return;
  auto& paint = queue->paintPending;
  auto it = std::find(paint.begin(), paint.end(), hwnd);
  if (!pending) {
    if (it != paint.end()) paint.erase(it);
    return;
  }
  // A window is listed at most once, and setting a flag that is already set neither records new
  // input nor wakes the thread again.
  if (it != paint.end()) return;
  paint.push_back(hwnd);
  queue->newKinds |= QS_PAINT;
  WaitEngine::Instance().QueueChangedLocked(*owner);
}

// The lock is not recursive, so callers that already hold it must use SetPaintPendingLocked.
void SetPaintPending(HWND hwnd, bool pending) {
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  SetPaintPendingLocked(hwnd, pending);
}

namespace {

// What one retrieval call accepts. A null hwnd accepts the thread's windows and its thread
// messages, the value -1 thread messages alone, and another handle that window and its
// descendants.
struct Filter {
  HWND hwnd;
  UINT min;
  UINT max;
};

// Both bounds 0 means no limit. Otherwise the range is inclusive and taken literally: min 0x0100
// with max 0 lets nothing pass.
bool InRange(UINT message, const Filter& filter) {
  if (filter.min == 0 && filter.max == 0) return true;
  return message >= filter.min && message <= filter.max;
}

bool ThreadMessagesPass(const Filter& filter) {
  return filter.hwnd == nullptr || filter.hwnd == reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
}

bool MatchesMessage(HWND hwnd, UINT message, bool call, const Filter& filter) {
  if (!InRange(message, filter)) return false;
  // Calls and messages without a window are judged as thread messages, so a filter on a particular
  // window leaves them queued.
  if (call || hwnd == nullptr) return ThreadMessagesPass(filter);
  if (filter.hwnd == nullptr) return true;
  if (filter.hwnd == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) return false;
  return WindowManager::Instance().IsSelfOrDescendantLocked(filter.hwnd, hwnd);
}

bool Matches(const MessageQueue::Item& item, const Filter& filter) {
  return MatchesMessage(item.msg.hwnd, item.msg.message, static_cast<bool>(item.call), filter);
}

// Locked: the window of the thread whose paint flag comes first: parents before children,
// siblings top first, top-level windows in z-order (Windows leaves this order open).
HWND FirstToPaintLocked(const MessageQueue& queue, const MessageFilter& filter) {
  if (queue.paintPending.empty()) return nullptr;
  WindowManager& manager = WindowManager::Instance();
  auto pending = [&](HWND hwnd) {
    return std::find(queue.paintPending.begin(), queue.paintPending.end(), hwnd) != queue.paintPending.end() &&
           filter(hwnd, WM_PAINT);
  };
  // The list grows while it is walked: children are inserted right after their parent, giving a
  // depth-first order. With top-level windows A and B, and children a1 and a2 of A, it becomes A,
  // a1, a2, B. The bound on i keeps the walk finite whatever the window tree looks like.
  std::vector<HWND> order(manager.topLevels.begin(), manager.topLevels.end());
  for (size_t i = 0; i < order.size() && i < 100000; ++i) {
    if (pending(order[i])) return order[i];
    if (auto window = manager.FindLocked(order[i]))
      order.insert(order.begin() + static_cast<std::ptrdiff_t>(i) + 1, window->children.begin(), window->children.end());
  }
  // Windows on no list (message-only ones) in the order their flags were set.
  for (HWND hwnd : queue.paintPending)
    if (filter(hwnd, WM_PAINT)) return hwnd;
  return nullptr;
}

// Call and Mouse are intermediate results: the retrieval loops must release the lock and run the
// call or convert the event before they can answer their caller.
enum class Found { Nothing, Message, Call, Mouse };

// Locked: the first matching entry of the queue in Windows' order: posted messages and calls
// (one queue), the quit request, keyboard input, a paint, a timer. A call is always taken out (to
// be run); a message only when remove is set.
Found TakeLocked(MessageQueue& queue, const Filter& filter, bool remove, MSG& out, MessageQueue::Item& call,
                 KeyInput& mouse) {
  for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
    // Entries the filter refuses are skipped in place, so they keep their order for a later
    // retrieval.
    if (!Matches(*it, filter)) continue;
    if (it->call) {
      // The entry is moved out before it is erased, which lets the caller run it after unlocking
      // even though its place in the deque is gone.
      call = std::move(*it);
      queue.posted.erase(it);
      return Found::Call;
    }
    out = it->msg;
    if (remove) queue.posted.erase(it);
    return Found::Message;
  }
  if (queue.quitPending && ThreadMessagesPass(filter) && InRange(WM_QUIT, filter)) {
    // The message is made up on the spot from the stored exit code; a peek without remove leaves
    // quitPending set, so the next look finds it again.
    out = MSG{};
    out.message = WM_QUIT;
    out.wParam = static_cast<WPARAM>(queue.quitCode);
    out.time = static_cast<DWORD>(WaitEngine::Instance().NowLocked());
    if (remove) queue.quitPending = false;
    return Found::Message;
  }
  const MessageFilter passes = [&](HWND hwnd, UINT message) { return MatchesMessage(hwnd, message, false, filter); };
  const std::function<bool(UINT)> inRange = [&](UINT message) { return InRange(message, filter); };
  // Cleared first because a nonzero value after TakeInputLocked is the sign that a mouse event is
  // next in line and needs converting.
  mouse.mouseMessage = 0;
  if (TakeInputLocked(queue, passes, inRange, remove, out, &mouse)) return Found::Message;
  if (mouse.mouseMessage) return Found::Mouse;
  if (HWND paint = FirstToPaintLocked(queue, passes)) {
    // Not even remove clears the paint flag: WM_PAINT is produced again on later retrievals until
    // SetPaintPendingLocked is called with false.
    out = MSG{paint, WM_PAINT, 0, 0, static_cast<DWORD>(WaitEngine::Instance().NowLocked()), queue.lastPos};
    return Found::Message;
  }
  if (TakeTimerLocked(queue.threadId, passes, remove, WaitEngine::Instance().NowLocked(), out)) return Found::Message;
  return Found::Nothing;
}

// The filter as a test of a window's message (the caller must hold the lock when it runs).
MessageFilter FilterOf(const Filter& filter) {
  // The filter is captured by value, so the returned test does not depend on the lifetime of the
  // argument.
  return [filter](HWND hwnd, UINT message) { return MatchesMessage(hwnd, message, false, filter); };
}

// Locked: what the thread remembers of a message it retrieved.
void NoteRetrievedLocked(MessageQueue& queue, const MSG& msg) {
  // GetMessageTime and GetMessagePos read these back; a peek that leaves its message in the queue
  // does not change them.
  queue.lastTime = msg.time;
  queue.lastPos = msg.pt;
}

// Takes the lock itself, so it has to be called before the retrieval loop acquires it. Null and -1
// are filter values rather than windows and are not looked up.
bool ValidFilterWindow(HWND hwnd) {
  if (hwnd == nullptr || hwnd == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) return true;
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  return WindowManager::Instance().FindLocked(hwnd) != nullptr;
}

// Ends what the queue of an ending thread still holds: senders get 0, calls are dropped.
void CloseQueueOfEndingThread(ThreadState& thread) {
  WindowManager::Instance().ForgetThreadWindows(thread.Id());
  DropThreadHooks(thread.Id());
  // Drop functions are collected here and run after the lock is released, since they may call
  // functions that take the same lock.
  std::vector<std::function<void()>> drops;
  WaitEngine& engine = WaitEngine::Instance();
  {
    std::lock_guard<std::mutex> lock(engine.Lock());
    DropThreadTimersLocked(thread.Id());
    MessageQueue* queue = MessageQueue::OfLocked(thread);
    if (!queue) return;
    // From here on PostItemLocked and SendMessageW refuse this queue, so nothing can be added
    // behind the clean-up below.
    queue->closed = true;
    for (auto& sent : queue->sent) {
      sent->result = 0;
      // Without done and the signal, a sender would stay in the wait loop of SendMessageW for
      // good.
      sent->done = true;
      sent->reply->signaled = true;
      engine.SignaledLocked(*sent->reply);
    }
    queue->sent.clear();
    for (auto& item : queue->posted)
      if (item.call && item.drop) drops.push_back(std::move(item.drop));
    queue->posted.clear();
  }
  for (auto& drop : drops) drop();
}

// Exists for its side effect: the comma expression registers the hook during static initialization
// and then yields true.
[[maybe_unused]] const bool g_exitHookRegistered = (ThreadState::AddExitHook(10, CloseQueueOfEndingThread), true);

}  // namespace

}  // namespace platform::win32

using platform::win32::Found;
using platform::win32::MessageQueue;
using platform::win32::ThreadState;
using platform::win32::WaitEngine;
using platform::win32::Waiter;
using platform::win32::WindowManager;

// The target must already have a queue; a thread that has not yet used one gets
// ERROR_INVALID_THREAD_ID from PostItemLocked.
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  WaitEngine& engine = WaitEngine::Instance();
  std::lock_guard<std::mutex> lock(engine.Lock());
  auto thread = ThreadState::Find(threadId);
  if (!thread) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  MessageQueue::Item item;
  item.msg = MSG{nullptr, message, wParam, lParam, static_cast<DWORD>(engine.NowLocked()), {0, 0}};
  item.kind = platform::win32::KindOfMessage(message);
  return platform::win32::PostItemLocked(*thread, std::move(item)) ? TRUE : FALSE;
}

BOOL PostMessageW(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WaitEngine& engine = WaitEngine::Instance();
  if (!hWnd) {
    ThreadState& me = ThreadState::Current();
    std::lock_guard<std::mutex> lock(engine.Lock());
    // Posting to oneself creates the queue, unlike posting to another thread.
    MessageQueue::EnsureLocked(me);
    MessageQueue::Item item;
    item.msg = MSG{nullptr, message, wParam, lParam, static_cast<DWORD>(engine.NowLocked()), {0, 0}};
    item.kind = platform::win32::KindOfMessage(message);
    return platform::win32::PostItemLocked(me, std::move(item)) ? TRUE : FALSE;
  }
  std::lock_guard<std::mutex> lock(engine.Lock());
  auto window = WindowManager::Instance().FindLocked(hWnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  auto owner = window->threadId ? ThreadState::Find(window->threadId) : nullptr;
  if (!owner) {
    // Thread id 0 marks a window without an owning thread, which gives access denied; a nonzero id
    // that is no longer found means the owner is gone, so the handle counts as invalid.
    SetLastError(window->threadId ? ERROR_INVALID_WINDOW_HANDLE : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  MessageQueue::Item item;
  item.msg = MSG{hWnd, message, wParam, lParam, static_cast<DWORD>(engine.NowLocked()), {0, 0}};
  item.kind = platform::win32::KindOfMessage(message);
  if (!platform::win32::PostItemLocked(*owner, std::move(item))) {
    // The caller passed a window, not a thread, so the thread error is reworded;
    // ERROR_NOT_ENOUGH_QUOTA from a full queue passes through unchanged.
    if (GetLastError() == static_cast<DWORD>(ERROR_INVALID_THREAD_ID)) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// For a window of the calling thread the procedure is called directly, bypassing the queue. For
// another thread the message is queued there and the caller blocks until ProcessSentMessages, or
// the closing of that queue, marks it done. A return of 0 can also mean that the window or its
// thread was gone.
LRESULT SendMessageW(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ThreadState& me = ThreadState::Current();
  WaitEngine& engine = WaitEngine::Instance();
  DWORD owner;
  {
    std::lock_guard<std::mutex> lock(engine.Lock());
    auto window = WindowManager::Instance().FindLocked(hWnd);
    if (!window) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    owner = window->threadId;
  }
  if (owner == me.Id()) return WindowManager::Instance().Deliver(hWnd, message, wParam, lParam);
  if (owner == 0) return 0;  // the desktop window answers nothing

  auto sent = std::make_shared<platform::win32::SentMessage>();
  sent->hwnd = hWnd;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  std::unique_lock<std::mutex> lock(engine.Lock());
  // The lock was released after the owner was read, so the thread is looked up afresh and its
  // queue tested again.
  auto target = ThreadState::Find(owner);
  MessageQueue* queue = target ? MessageQueue::OfLocked(*target) : nullptr;
  if (!queue || queue->closed || target->ending) return 0;
  // The sender keeps handling what is sent to it while it waits.
  MessageQueue::EnsureLocked(me);
  // Sender and receiver share ownership, so the result can still be read after the receiver has
  // taken the entry off its deque.
  queue->sent.push_back(sent);
  queue->newKinds |= QS_SENDMESSAGE;
  engine.QueueChangedLocked(*target);
  while (!sent->done) {
    Waiter waiter;
    waiter.thread = &me;
    waiter.objects.push_back(sent->reply);
    waiter.wakeMask = QS_SENDMESSAGE;
    // Messages sent to this thread before the wait began must wake it as well; otherwise two
    // threads sending to each other could both sleep forever.
    waiter.inputAvailable = true;
    // The reply is the single object at index 0, so index 1 stands for queue input. The lock is
    // released because ProcessSentMessages takes it and runs window procedures.
    if (engine.WaitLocked(lock, waiter, INFINITE) == WAIT_OBJECT_0 + 1) {
      lock.unlock();
      platform::win32::ProcessSentMessages(me);
      lock.lock();
    }
  }
  return sent->result;
}

void PostQuitMessage(int exitCode) {
  ThreadState& me = ThreadState::Current();
  WaitEngine& engine = WaitEngine::Instance();
  std::lock_guard<std::mutex> lock(engine.Lock());
  MessageQueue& queue = MessageQueue::EnsureLocked(me);
  queue.quitPending = true;
  queue.quitCode = exitCode;
  // Recorded as posted input, so a wait for posted messages also ends on a quit request.
  queue.newKinds |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  engine.QueueChangedLocked(me);
}

BOOL GetMessageW(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_NOACCESS);
    return -1;
  }
  if (!platform::win32::ValidFilterWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  ThreadState& me = ThreadState::Current();
  WaitEngine& engine = WaitEngine::Instance();
  const platform::win32::Filter filter{hWnd, filterMin, filterMax};
  // Each round starts over from the sent messages, because running a call or converting a mouse
  // event unlocks the queue and may change anything in it.
  for (;;) {
    platform::win32::ProcessSentMessages(me);
    std::unique_lock<std::mutex> lock(engine.Lock());
    MessageQueue& queue = MessageQueue::EnsureLocked(me);
    // Cleared under the same lock as the scan that follows, so whatever arrives after the scan is
    // recorded as new.
    queue.newKinds = 0;
    MessageQueue::Item call;
    platform::win32::KeyInput mouse;
    Found found = platform::win32::TakeLocked(queue, filter, true, *msg, call, mouse);
    if (found == Found::Call) {
      lock.unlock();
      call.call();
      continue;
    }
    if (found == Found::Mouse) {
      lock.unlock();
      const auto outcome = platform::win32::ConvertMouseInput(mouse, platform::win32::FilterOf(filter), true, *msg);
      if (outcome == platform::win32::MouseOutcome::Consumed) continue;
      // Taken again for both ways on: noting the retrieved message, or waiting when the event
      // stays because the filter refuses its message.
      lock.lock();
      if (outcome == platform::win32::MouseOutcome::Message) found = Found::Message;
    }
    if (found == Found::Message) {
      platform::win32::NoteRetrievedLocked(queue, *msg);
      lock.unlock();
      platform::win32::RunGetMessageHooks(*msg, true);
      return msg->message == WM_QUIT ? FALSE : TRUE;
    }
    // A message sent after ProcessSentMessages returned but before newKinds was cleared has lost
    // its QS_SENDMESSAGE bit; this test keeps the thread from sleeping on it.
    if (!queue.sent.empty()) continue;
    Waiter waiter;
    waiter.thread = &me;
    waiter.wakeMask = QS_ALLINPUT;
    engine.WaitLocked(lock, waiter, INFINITE);
  }
}

// Runs the same steps as GetMessageW but returns FALSE instead of waiting. Sent messages and
// posted calls are run even without PM_REMOVE; the flag decides only whether a message leaves the
// queue.
BOOL PeekMessageW(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  if (!platform::win32::ValidFilterWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  ThreadState& me = ThreadState::Current();
  WaitEngine& engine = WaitEngine::Instance();
  const platform::win32::Filter filter{hWnd, filterMin, filterMax};
  for (;;) {
    platform::win32::ProcessSentMessages(me);
    std::unique_lock<std::mutex> lock(engine.Lock());
    MessageQueue& queue = MessageQueue::EnsureLocked(me);
    queue.newKinds = 0;
    MessageQueue::Item call;
    platform::win32::KeyInput mouse;
    const bool remove = (removeFlags & PM_REMOVE) != 0;
    Found found = platform::win32::TakeLocked(queue, filter, remove, *msg, call, mouse);
    if (found == Found::Call) {
      lock.unlock();
      call.call();
      continue;
    }
    if (found == Found::Mouse) {
      lock.unlock();
      const auto outcome = platform::win32::ConvertMouseInput(mouse, platform::win32::FilterOf(filter), remove, *msg);
      if (outcome == platform::win32::MouseOutcome::Consumed) continue;
      // A mouse event whose message the filter does not want stays, and keeps what follows it.
      if (outcome == platform::win32::MouseOutcome::Stays) return FALSE;
      lock.lock();
    }
    if (found == Found::Nothing) return FALSE;
    if (remove) platform::win32::NoteRetrievedLocked(queue, *msg);
    lock.unlock();
    platform::win32::RunGetMessageHooks(*msg, remove);
    return TRUE;
  }
}

DWORD GetMessagePos() {
  ThreadState& me = ThreadState::Current();
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  const MessageQueue& queue = MessageQueue::EnsureLocked(me);
  // The coordinates are cut to 16 bits each, x in the low word: x = -5, y = 10 gives 0x000AFFFB.
  // Callers must read the halves as signed to get negative positions back.
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(queue.lastPos.x), static_cast<WORD>(queue.lastPos.y)));
}

LONG GetMessageTime() {
  ThreadState& me = ThreadState::Current();
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  return static_cast<LONG>(MessageQueue::EnsureLocked(me).lastTime);
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    // A timer with a callback bypasses the window procedure, so it works without a window; the
    // callback gets the current tick count, not the time stored in the message.
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  ThreadState& me = ThreadState::Current();
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    auto window = WindowManager::Instance().FindLocked(msg->hwnd);
    if (!window) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // A window procedure may run only on the thread that owns its window, so a message for another
    // thread's window is refused. The lock is released before Deliver.
    if (window->threadId != me.Id()) {
      SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
      return 0;
    }
  }
  return WindowManager::Instance().Deliver(msg->hwnd, msg->message, msg->wParam, msg->lParam, true);
}

DWORD GetQueueStatus(UINT flags) {
  ThreadState& me = ThreadState::Current();
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  MessageQueue& queue = MessageQueue::EnsureLocked(me);
  // Due timers are announced first so that they show up among the arrived kinds as well.
  queue.TimeReachedLocked(WaitEngine::Instance().NowLocked());
  DWORD current = queue.CurrentKinds() & flags;
  DWORD arrived = queue.newKinds & flags;
  queue.newKinds &= ~flags;
  // The high word holds what is in the queue, the low word what is new. A fresh key gives
  // 0x00010001 for QS_KEY; asked again before it is retrieved, 0x00010000, because the reported
  // bits were cleared.
  return (current << 16) | arrived;
}

BOOL WaitMessage() {
  ThreadState& me = ThreadState::Current();
  WaitEngine& engine = WaitEngine::Instance();
  std::unique_lock<std::mutex> lock(engine.Lock());
  // Without a queue, posts from other threads would be refused and could not end the wait.
  MessageQueue::EnsureLocked(me);
  Waiter waiter;
  waiter.thread = &me;
  waiter.wakeMask = QS_ALLINPUT;
  engine.WaitLocked(lock, waiter, INFINITE);
  return TRUE;
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                  DWORD flags) {
  ThreadState& me = ThreadState::Current();
  WaitEngine& engine = WaitEngine::Instance();
  {
    std::lock_guard<std::mutex> lock(engine.Lock());
    // The queue has to exist before the wait so that input can reach it; the lock is released
    // again before WaitForHandles is called.
    MessageQueue::EnsureLocked(me);
  }
  // A wake mask of 0 would never wake on input; a message wait still needs one bit to tell it
  // from a plain wait.
  const DWORD mask = wakeMask ? wakeMask : 0x80000000u;
  return engine.WaitForHandles(count, handles, (flags & MWMO_WAITALL) != 0, milliseconds, mask,
                               (flags & MWMO_INPUTAVAILABLE) != 0);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask) {
  // MWMO_INPUTAVAILABLE is not passed on, so input the thread has already looked at and left does
  // not end this wait.
  return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask, waitAll ? MWMO_WAITALL : 0);
}

// Waits for one handle while still dispatching the thread's messages, and returns the wait's
// result. The timeout covers the whole call, not each round.
DWORD platform::WaitHandlingMessages(HANDLE handle, DWORD timeoutMs) {
  const ULONGLONG start = GetTickCount64();
  bool quit = false;
  int quitCode = 0;
  DWORD result = WAIT_TIMEOUT;
  for (;;) {
    DWORD left = INFINITE;
    if (timeoutMs != INFINITE) {
      const ULONGLONG passed = GetTickCount64() - start;
      // With a timeout of 100 and 30 ms passed, 70 remain; after 120 ms the result is 0, not a
      // wrapped-around difference. INFINITE is never reduced.
      left = passed >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - passed);
    }
    // MWMO_INPUTAVAILABLE makes messages that were queued and already seen before this call wake
    // it too.
    const DWORD woken = MsgWaitForMultipleObjectsEx(1, &handle, left, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woken != WAIT_OBJECT_0 + 1) {
      result = woken;
      break;
    }
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // The quit request is held back until the wait is over. Reposting it here would make the
        // inner loop retrieve it again without end.
        quit = true;
        quitCode = static_cast<int>(msg.wParam);
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Tested after each drain, so a handle signaled while messages were being handled ends the
    // wait without another round.
    if (WaitForSingleObject(handle, 0) == WAIT_OBJECT_0) {
      result = WAIT_OBJECT_0;
      break;
    }
  }
  // Puts the quit request back for the caller's own message loop, with the exit code of the last
  // WM_QUIT seen.
  if (quit) PostQuitMessage(quitCode);
  return result;
}
