// The clipboard of the process.
#include "platform/ui/Clipboard.h"

#include <mutex>

#include "platform/win32/Messages.h"
#include "platform/win32/Threads.h"
#include "platform/win32/Window.h"

namespace {

// Keeps one process-wide clipboard record behind a single mutex: who has it open, who owns it, and
// the one text block it holds. A caller opens it, empties it, sets the block and closes it.
// Emptying turns the opener's window into the owner, and setting data fails without a living
// owner, so the order matters. Opening is tied to the calling thread, and an opener whose window
// has gone loses its hold at the next check.
struct ClipboardState {
  bool open = false;
  DWORD openThread = 0;
  HWND openWindow = nullptr;
  HWND owner = nullptr;
  HGLOBAL text = nullptr;  // CF_UNICODETEXT
};

// Never destroyed: the clipboard may be used while the process ends.
std::mutex& ClipboardMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
ClipboardState& State() {
  static auto* state = new ClipboardState;
  return *state;
}

// Locked: a clipboard opened by a window that is gone is closed.
void ForgetGoneOpenerLocked(ClipboardState& s) {
  // With a null openWindow there is no window to test, so such an opening lasts until its own
  // thread closes it.
  if (s.open && s.openWindow && !IsWindow(s.openWindow)) {
    s.open = false;
    s.openWindow = nullptr;
    s.openThread = 0;
  }
}

// Locked: whether the calling thread has the clipboard open.
bool OpenHereLocked(ClipboardState& s) {
  ForgetGoneOpenerLocked(s);
  return s.open && s.openThread == GetCurrentThreadId();
}

}  // namespace

BOOL OpenClipboard(HWND newOwner) {
  if (newOwner && !IsWindow(newOwner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::lock_guard lock(ClipboardMutex());
  ClipboardState& s = State();
  ForgetGoneOpenerLocked(s);
  if (s.open) {
    // Openings are not counted: after a repeated open, one CloseClipboard closes it.
    if (s.openThread == GetCurrentThreadId() && s.openWindow == newOwner) return TRUE;
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  s.open = true;
  s.openThread = GetCurrentThreadId();
  s.openWindow = newOwner;
  return TRUE;
}

BOOL CloseClipboard() {
  std::lock_guard lock(ClipboardMutex());
  ClipboardState& s = State();
  if (!OpenHereLocked(s)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  // Only the opening ends here; owner and text stay, so the data can be read in later openings.
  s.open = false;
  s.openThread = 0;
  s.openWindow = nullptr;
  return TRUE;
}

BOOL EmptyClipboard() {
  HWND previous = nullptr;
  {
    std::lock_guard lock(ClipboardMutex());
    ClipboardState& s = State();
    if (!OpenHereLocked(s)) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return FALSE;
    }
    if (s.text) GlobalFree(s.text);
    s.text = nullptr;
    previous = s.owner;
    // The new owner is in place before the old one is told, so a handler that asks
    // GetClipboardOwner sees the new state.
    s.owner = s.openWindow;
  }
  // Outside the lock: the old owner may use the clipboard functions in its handler.
  if (previous && IsWindow(previous)) SendMessageW(previous, WM_DESTROYCLIPBOARD, 0, 0);
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE memory) {
  std::lock_guard lock(ClipboardMutex());
  ClipboardState& s = State();
  if (!OpenHereLocked(s)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  if (!s.owner || !IsWindow(s.owner)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  if (format != CF_UNICODETEXT || !memory || !platform::IsGlobalMemoryHandle(memory)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Setting the block that is already held must not free it, or s.text would point at freed
  // memory.
  if (s.text && s.text != memory) GlobalFree(s.text);
  s.text = memory;
  return memory;
}

HANDLE GetClipboardData(UINT format) {
  std::lock_guard lock(ClipboardMutex());
  ClipboardState& s = State();
  if (!OpenHereLocked(s)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  if (format != CF_UNICODETEXT || !s.text) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The handle itself is returned, not a copy, so it stops being valid once the block is replaced
  // or emptied.
  return s.text;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  std::lock_guard lock(ClipboardMutex());
  return format == CF_UNICODETEXT && State().text ? TRUE : FALSE;
}

int CountClipboardFormats() {
  std::lock_guard lock(ClipboardMutex());
  return State().text ? 1 : 0;
}

HWND GetClipboardOwner() {
  std::lock_guard lock(ClipboardMutex());
  ClipboardState& s = State();
  return s.owner && IsWindow(s.owner) ? s.owner : nullptr;
}

HWND GetOpenClipboardWindow() {
  std::lock_guard lock(ClipboardMutex());
  ClipboardState& s = State();
  ForgetGoneOpenerLocked(s);
  return s.open ? s.openWindow : nullptr;
}
