// A thread's message queue (internal). Guarded by the wait engine's lock.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// A raw key event waiting in a thread's input sub-queue; it becomes a key message for the focus
// window when it is retrieved.
struct KeyInput {
  UINT vk = 0;
  bool down = false;
  std::wstring text;  // the characters it types, when the presenter or a test gives them
  DWORD time = 0;
  POINT pt{0, 0};
  // A mouse event instead: its raw message (WM_MOUSEMOVE, WM_*BUTTONDOWN/UP, WM_MOUSEWHEEL).
  UINT mouseMessage = 0;
  int wheel = 0;
  ULONGLONG serial = 0;  // tells the events apart while one is being converted
};

// Tells whether a message for a window passes the filter of the GetMessage or PeekMessage call.
using MessageFilter = std::function<bool(HWND hwnd, UINT message)>;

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
  bool NextTimedInputLocked(ULONGLONG& tick) const override;
  void TimeReachedLocked(ULONGLONG now) override;
  // The kinds of input in the queue now.
  DWORD CurrentKinds() const;

  std::deque<Item> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  bool quitPending = false;  // PostQuitMessage: WM_QUIT once no posted message is left
  int quitCode = 0;
  DWORD newKinds = 0;        // kinds that arrived since the thread last looked
  bool closed = false;       // the thread is ending: nothing more is accepted
  DWORD threadId = 0;

  std::deque<KeyInput> input;      // raw keyboard input, in arrival order
  std::vector<HWND> paintPending;  // windows whose paint flag is set
  HWND focus = nullptr;            // the thread's keyboard focus
  HWND active = nullptr;           // the thread's active top-level window
  HWND capture = nullptr;          // the thread's mouse capture
  BYTE keyState[256] = {};         // as of the key messages retrieved (0x80 down, 0x01 toggled)
  DWORD lastTime = 0;              // time and cursor place of the last message retrieved
  POINT lastPos{0, 0};
  // The key-down retrieved last that carried text of its own (for TranslateMessage).
  bool hasKeyText = false;
  MSG keyTextMsg{};
  std::wstring keyText;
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

// Locked: removes what is queued for a window that is gone (messages, the paint flag, timers).
void DropWindowMessagesLocked(ThreadState& owner, HWND hwnd);

// Locked: sets or clears a window's paint flag; while it is set, GetMessage and PeekMessage make
// a WM_PAINT for it once nothing but timers is left (painting proper comes with the device
// contexts; DefWindowProc's WM_PAINT clears the flag).
void SetPaintPendingLocked(HWND hwnd, bool pending);
// The same, locking.
void SetPaintPending(HWND hwnd, bool pending);

// ---- window timers (WindowTimers.cpp) ----

// Locked: the first due timer of the thread that the filter passes, as a WM_TIMER (made at
// retrieval, as on Windows). With remove the timer's next due time is set past now.
bool TakeTimerLocked(DWORD threadId, const MessageFilter& filter, bool remove, ULONGLONG now, MSG& out);
bool HasDueTimerLocked(DWORD threadId, ULONGLONG now);
// The earliest due time of the thread's timers that has not been announced to its queue.
bool NextUnannouncedTimerLocked(DWORD threadId, ULONGLONG& due);
// Marks the thread's timers due by now as announced; true when any was not before.
bool AnnounceTimersLocked(DWORD threadId, ULONGLONG now);
void DropWindowTimersLocked(HWND hwnd);
void DropThreadTimersLocked(DWORD threadId);

// ---- hooks (Hooks.cpp) ----

// Runs the calling thread's WH_GETMESSAGE hooks, newest first, on a message about to be returned.
void RunGetMessageHooks(MSG& msg, bool remove);
void DropThreadHooks(DWORD threadId);

// ---- keyboard input and focus (Keyboard.cpp, Focus.cpp) ----

// Locked: the first raw key event whose message passes the filter, as that message; with remove
// the event leaves the queue and the thread's key state follows it.
// A mouse event that comes first is not taken: mouse is set to it (its messages need the window
// procedures, so it is converted outside the lock: ConvertMouseInput). inRange: the filter's
// message range.
bool TakeInputLocked(MessageQueue& queue, const MessageFilter& filter, const std::function<bool(UINT)>& inRange,
                     bool remove, MSG& out, KeyInput* mouse);

// ---- mouse input (Mouse.cpp) ----

enum class MouseOutcome { Message, Consumed, Stays };
// Converts the raw mouse event on the calling thread (hit test, WM_MOUSEACTIVATE, WM_SETCURSOR,
// double clicks). Message: out is the message (with remove the event has left the queue);
// Consumed: the event went nowhere or to another thread, and has left the queue; Stays: its
// message does not pass the filter.
MouseOutcome ConvertMouseInput(const KeyInput& event, const MessageFilter& filter, bool remove, MSG& out);
// DefWindowProc's WM_SETCURSOR (the parent first, then the class cursor in the client area, an
// arrow or a sizing shape elsewhere) and WM_MOUSEACTIVATE (the parent's answer, else MA_ACTIVATE).
LRESULT DefaultSetCursor(HWND hwnd, WPARAM wParam, LPARAM lParam);
LRESULT DefaultMouseActivate(HWND hwnd, WPARAM wParam, LPARAM lParam);
// Locked: forgets a window that is gone (an open double click on it).
void ForgetMouseLocked(HWND hwnd);
// Activates a top-level window clicked on (WM_ACTIVATE with WA_CLICKACTIVE).
void ActivateByClick(HWND top);
// The focus and activation follow a window that is hidden, destroyed or disabled.
void FocusAfterHide(HWND hwnd);
void FocusBeforeDestroy(HWND hwnd);
void FocusAfterDisable(HWND hwnd);
// Locked: the process's foreground window (null when it is gone).
HWND ForegroundLocked();
// Locked: a window that is gone is nobody's focus, active or foreground window any more.
void ForgetFocusLocked(HWND hwnd, DWORD threadId);

}  // namespace platform::win32
