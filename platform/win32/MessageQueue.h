// A thread's message queue (internal). Guarded by the wait engine's lock.
#pragma once

#include <deque>
#include <functional>
#include <memory>

#include "platform/win32/KernelObject.h"
#include "platform/win32/ThreadState.h"
#include "platform/win32/WindowTypes.h"

namespace platform::win32 {

// The message number under which a posted call travels (it matches message filters as a thread
// message of this number).
constexpr UINT kCallMessage = 0xC0DE;

// A message sent from another thread, waiting to be handled by the window's thread.
struct SentMessage {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;                                // locked
  bool done = false;                                 // locked
  std::shared_ptr<EventObject> reply = std::make_shared<EventObject>(true, false);
};

class MessageQueue : public WaitableQueue {
 public:
  struct Item {
    MSG msg{};
    DWORD kind = 0;               // the QS_* kind of the item
    std::function<void()> call;   // set: a call to run on the thread instead of a message
    std::function<void()> drop;   // runs instead of the call when the queue discards it
  };
  // Windows refuses posts beyond this many waiting messages.
  static constexpr size_t kLimit = 10000;

  // Locked: the thread's queue, or null before the thread has used one.
  static MessageQueue* OfLocked(ThreadState& thread);
  // Locked: the thread's queue, created on first use.
  static MessageQueue& EnsureLocked(ThreadState& thread);

  bool HasWakeInput(DWORD wakeMask, bool inputAvailable) const override;
  // The kinds of input in the queue now.
  DWORD CurrentKinds() const;

  std::deque<Item> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  bool quitPending = false;  // PostQuitMessage: WM_QUIT once no posted message is left
  int quitCode = 0;
  DWORD newKinds = 0;        // kinds that arrived since the thread last looked
  bool closed = false;       // the thread is ending: nothing more is accepted
};

// The QS_* kind of a posted message.
DWORD KindOfMessage(UINT message);

// Locked: appends to the thread's queue and wakes its wait. False (last error set) when the
// thread has no queue, is ending, or its queue is full.
bool PostItemLocked(ThreadState& thread, MessageQueue::Item item);

// Handles the messages other threads have sent to the calling thread.
void ProcessSentMessages(ThreadState& thread);

// Posts a call to run on a thread the next time it looks at its queue (GetMessage, PeekMessage),
// in first-in first-out order with its posted messages. False when the thread has no queue or
// has ended; the call then neither runs nor is dropped. When the thread ends before running it,
// drop runs (on the ending thread) instead.
bool PostCallToThread(DWORD threadId, std::function<void()> call, std::function<void()> drop);

// Locked: removes what is queued for a window that is gone.
void DropWindowMessagesLocked(ThreadState& owner, HWND hwnd);

}  // namespace platform::win32
