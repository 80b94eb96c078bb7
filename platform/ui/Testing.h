// Test support of the window system: a log of the messages windows receive, a pump that runs
// the calling thread until nothing is left to do, and a dump of a window tree. Built into the
// platform library; only tests use it.
//
// Log lines read "<window> <- <message>[ <details>]", indented by two spaces for each message
// the delivery is nested in (a message sent from inside the handling of another):
//     VIEW <- WM_COMMAND EN_KILLFOCUS id=20001
//       EDIT#20001 <- WM_GETTEXT
// A window is named by SetLogName, else by its class (for a class that superclasses another
// without a name of its own, the class it superclasses) and, for a child, "#" and its id.
// Messages are named as the platform defines them (WM_SIZE), others by number (0x901F).
// WM_COMMAND shows the notification code by the sender's class and the id, WM_NOTIFY the code
// and idFrom, WM_PARENTNOTIFY the event and the child's id, key messages the key ('A', VK_TAB),
// WM_CHAR the character ('a', or its number when it is not printable), WM_TIMER the id,
// WM_ACTIVATE the state.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/BaseTypes.h"
#include "platform/win32/WinTypes.h"
#include "platform/win32/WindowTypes.h"

namespace platform::ui::test {

// The name a window has in logs and dumps; an empty name takes it back.
PLATFORM_API void SetLogName(HWND hwnd, const std::wstring& name);
// The name the window has in a log line (see above); "?" for a window that does not exist.
PLATFORM_API std::wstring LogName(HWND hwnd);
// The platform's name of a message number, else the number as "0x%04X".
PLATFORM_API std::wstring MessageName(UINT message);

class PLATFORM_API MessageLog {
 public:
  struct Entry {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool posted = false;  // dispatched from the queue (not sent)
    int depth = 0;        // nesting below the messages the log saw first
    std::wstring line;    // as Lines() gives it, without the indent
  };

  // Records from now on every message delivered to a window procedure on the calling thread.
  MessageLog();
  ~MessageLog();
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  // Filters, applied when a message is delivered. Windows: only messages to one of the windows
  // or subtrees given (a subtree is the window and its descendants at that time); ranges: only
  // messages in one of the ranges given. Without a filter of a kind, everything passes it.
  MessageLog& Window(HWND hwnd);
  MessageLog& Subtree(HWND hwnd);
  MessageLog& Range(UINT first, UINT last);
  // Records the deliveries of every thread, not only the creating thread's.
  MessageLog& AllThreads();

  std::vector<std::wstring> Lines() const;  // indented by depth
  std::vector<Entry> Entries() const;
  // The messages alone, in order.
  std::vector<UINT> Messages() const;
  // Lines() joined with "\n", each line ended.
  std::wstring Text() const;
  void Clear();

 private:
  friend class LogRecorder;
  bool Wants(const Entry& entry, DWORD threadId) const;

  mutable std::mutex mutex_;
  DWORD threadId_;
  int baseDepth_;
  bool allThreads_ = false;
  std::vector<HWND> windows_;
  std::vector<HWND> subtrees_;
  std::vector<std::pair<UINT, UINT>> ranges_;
  std::vector<Entry> entries_;
};

// Runs the calling thread's sent messages, posted messages and posted calls, keyboard input,
// paints and due timers (translating and dispatching each message) until none is left. A WM_QUIT ends the pump and is posted again.
// Answers the number of messages dispatched; stops with a report on stderr after limit of them,
// which only a message that keeps posting itself reaches.
PLATFORM_API size_t PumpUntilIdle(size_t limit = 100000);

// Keyboard input as a user gives it: raw key events for the thread of the foreground window (the
// calling thread when there is none), the path the presenter takes too. Nothing runs until the
// thread retrieves them (PumpUntilIdle).
enum Modifier : unsigned { kShift = 1, kCtrl = 2, kAlt = 4 };
PLATFORM_API void KeyDown(UINT virtualKey);
PLATFORM_API void KeyUp(UINT virtualKey);
// The modifiers down (Ctrl, Alt, Shift), the key down and up, the modifiers up.
PLATFORM_API void Key(UINT virtualKey, unsigned modifiers = 0);
// Each character as the key that types it on a US layout (with Shift where it needs it); other
// characters as VK_PACKET events that carry them.
PLATFORM_API void Type(const std::wstring& text);

// Mouse input as a user gives it: raw events at a point given in the client coordinates of a
// window (it need not be the window the events reach: the hit test decides). Like the keys,
// nothing runs until the thread retrieves them. A click is a down and an up at one point, without
// a move; a double click two clicks at the same time.
enum class Button { kLeft, kRight, kMiddle };
PLATFORM_API void MouseMove(HWND hwnd, POINT point);
PLATFORM_API void MouseDown(HWND hwnd, POINT point, Button button = Button::kLeft);
PLATFORM_API void MouseUp(HWND hwnd, POINT point, Button button = Button::kLeft);
PLATFORM_API void Click(HWND hwnd, POINT point, Button button = Button::kLeft);
PLATFORM_API void RightClick(HWND hwnd, POINT point);
PLATFORM_API void DoubleClick(HWND hwnd, POINT point);
// A down at from, a move to to and an up there.
PLATFORM_API void Drag(HWND hwnd, POINT from, POINT to, Button button = Button::kLeft);
// Wheel turns (delta: a multiple of WHEEL_DELTA, positive away from the user) with the cursor at
// the point.
PLATFORM_API void Wheel(HWND hwnd, POINT point, int delta);

// Moves the virtual clock (see VirtualClock::Advance) and pumps until idle, due timers included.
PLATFORM_API size_t AdvanceAndPump(ULONGLONG milliseconds);

// One line per window, the root first, children indented by two spaces in z-order:
//     <name> (<x>,<y> <width>x<height>) style=0x<style>[ ex=0x<ex style>] "<text>" visible|hidden enabled|disabled
// The name is the log name (SetLogName, else the class and for a child "#" and its id); the
// rectangle the window rectangle in its parent's client coordinates (screen coordinates for a
// top-level window); visible is the window's own WS_VISIBLE. Lines end with "\n".
PLATFORM_API std::wstring DumpWindowTree(HWND root);

}  // namespace platform::ui::test
