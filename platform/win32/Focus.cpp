// The keyboard focus, the active window of each thread and the foreground window.
#include <mutex>

#include "platform/win32/Input.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Messages.h"
#include "platform/win32/WaitEngine.h"
#include "platform/win32/Window.h"
#include "platform/win32/WindowManager.h"

namespace platform::win32 {

namespace {

HWND g_foreground = nullptr;  // guarded by the engine lock

bool AliveLocked(HWND hwnd) {
  auto window = hwnd ? WindowManager::Instance().FindLocked(hwnd) : nullptr;
  return window && window->state == WindowObject::State::Alive;
}

HWND AliveOrNull(HWND hwnd) { return AliveLocked(hwnd) ? hwnd : nullptr; }

// A window that still exists, also while it is being destroyed (it is told that it loses the
// focus before its WM_DESTROY).
HWND ExistingOrNull(HWND hwnd) { return hwnd && WindowManager::Instance().FindLocked(hwnd) ? hwnd : nullptr; }

// Locked: the queue of a thread, or null.
MessageQueue* QueueOfLocked(DWORD threadId) {
  auto thread = ThreadState::Find(threadId);
  return thread ? MessageQueue::OfLocked(*thread) : nullptr;
}

// Locked: the top-level window above a window (itself for a top-level one).
HWND RootLocked(HWND hwnd) {
  WindowManager& manager = WindowManager::Instance();
  auto window = manager.FindLocked(hwnd);
  for (int depth = 0; window && window->parent && depth < 1000; ++depth) {
    auto parent = manager.FindLocked(window->parent);
    if (!parent) break;
    window = parent;
  }
  return window ? window->hwnd : nullptr;
}

// Makes top the active window of the thread (null: none): WM_NCACTIVATE and WM_ACTIVATE to the
// window losing activation, then to the one gaining it. The thread's active window changes before
// the messages go out. Answers the window that was active.
HWND Activate(DWORD threadId, HWND top, WORD how = WA_ACTIVE) {
  HWND old;
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    MessageQueue* queue = QueueOfLocked(threadId);
    if (!queue) return nullptr;
    old = ExistingOrNull(queue->active);
    if (old == top) return old;
    queue->active = top;
    if (top) g_foreground = top;
  }
  if (old) {
    SendMessageW(old, WM_NCACTIVATE, FALSE, 0);
    SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(top));
  }
  if (top) {
    SendMessageW(top, WM_NCACTIVATE, TRUE, 0);
    SendMessageW(top, WM_ACTIVATE, MAKEWPARAM(how, 0), reinterpret_cast<LPARAM>(old));
  }
  return old;
}

// Moves the thread's focus to hwnd (null: no window): WM_KILLFOCUS to the old focus, then
// WM_SETFOCUS to the new one. When the WM_KILLFOCUS handler moves the focus itself, that move
// stands and this one ends there.
void MoveFocus(DWORD threadId, HWND hwnd) {
  HWND current;
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    MessageQueue* queue = QueueOfLocked(threadId);
    if (!queue) return;
    current = ExistingOrNull(queue->focus);
    if (current == hwnd) return;
    if (!current) queue->focus = nullptr;
  }
  if (current) SendMessageW(current, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    MessageQueue* queue = QueueOfLocked(threadId);
    if (!queue || ExistingOrNull(queue->focus) != current) return;
    queue->focus = AliveOrNull(hwnd);
    if (!queue->focus) return;
  }
  SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(current), 0);
}

struct Leaving {
  DWORD threadId = 0;
  bool focusInside = false;
  bool active = false;
  HWND parent = nullptr;
  HWND owner = nullptr;
};

// Locked: how a window that goes away (hidden, destroyed, disabled) stands to the focus and
// activation of its thread.
Leaving LeavingLocked(HWND hwnd) {
  Leaving leaving;
  WindowManager& manager = WindowManager::Instance();
  auto window = manager.FindLocked(hwnd);
  if (!window) return leaving;
  leaving.threadId = window->threadId;
  leaving.parent = AliveOrNull(window->parent);
  leaving.owner = AliveOrNull(window->owner);
  MessageQueue* queue = QueueOfLocked(window->threadId);
  if (!queue) return leaving;
  HWND focus = ExistingOrNull(queue->focus);
  leaving.focusInside = focus && manager.IsSelfOrDescendantLocked(hwnd, focus);
  leaving.active = queue->active == hwnd;
  return leaving;
}

// The focus goes to the parent of a window hidden or destroyed; a top-level window that was active
// hands activation to its owner (or to no window: Windows would pick another top-level window).
void LeaveFocus(HWND hwnd, bool toParent) {
  Leaving leaving;
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    leaving = LeavingLocked(hwnd);
  }
  if (leaving.threadId == 0) return;
  if (leaving.focusInside) MoveFocus(leaving.threadId, toParent ? leaving.parent : nullptr);
  if (leaving.active) {
    HWND next = leaving.owner && IsWindowVisible(leaving.owner) ? leaving.owner : nullptr;
    Activate(leaving.threadId, next);
    if (!next) MoveFocus(leaving.threadId, nullptr);
  }
}

}  // namespace

void FocusAfterHide(HWND hwnd) { LeaveFocus(hwnd, true); }

void FocusBeforeDestroy(HWND hwnd) { LeaveFocus(hwnd, true); }

void FocusAfterDisable(HWND hwnd) {
  Leaving leaving;
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    leaving = LeavingLocked(hwnd);
  }
  // As on Windows, a disabled focus leaves the thread without a focus window.
  if (leaving.focusInside) MoveFocus(leaving.threadId, nullptr);
}

HWND ForegroundLocked() { return AliveOrNull(g_foreground); }

void ForgetFocusLocked(HWND hwnd, DWORD threadId) {
  if (g_foreground == hwnd) g_foreground = nullptr;
  if (MessageQueue* queue = QueueOfLocked(threadId)) {
    if (queue->focus == hwnd) queue->focus = nullptr;
    if (queue->active == hwnd) queue->active = nullptr;
    // A window that is gone loses the capture without being told (it cannot take messages).
    if (queue->capture == hwnd) queue->capture = nullptr;
  }
  ForgetMouseLocked(hwnd);
}

void ActivateByClick(HWND top) {
  DWORD thread;
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    auto window = WindowManager::Instance().FindLocked(top);
    if (!window || window->state != WindowObject::State::Alive) return;
    thread = window->threadId;
  }
  Activate(thread, top, WA_CLICKACTIVE);
}

}  // namespace platform::win32

using platform::win32::MessageQueue;
using platform::win32::ThreadState;
using platform::win32::WaitEngine;
using platform::win32::WindowManager;

HWND SetFocus(HWND hWnd) {
  ThreadState& me = ThreadState::Current();
  HWND old;
  HWND root = nullptr;
  HWND active;
  bool messageOnly = false;
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    MessageQueue& queue = MessageQueue::EnsureLocked(me);
    old = platform::win32::AliveOrNull(queue.focus);
    active = platform::win32::AliveOrNull(queue.active);
    if (hWnd) {
      auto window = WindowManager::Instance().FindLocked(hWnd);
      if (!window || window->state != platform::win32::WindowObject::State::Alive) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      if (window->threadId != me.Id()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
      root = platform::win32::RootLocked(hWnd);
      auto top = WindowManager::Instance().FindLocked(root);
      messageOnly = top && top->messageOnly;
    }
  }
  if (hWnd == old) return old;
  // A message-only window is never activated.
  if (hWnd && root != active && !messageOnly) platform::win32::Activate(me.Id(), root);
  platform::win32::MoveFocus(me.Id(), hWnd);
  return old;
}

HWND GetFocus() {
  ThreadState& me = ThreadState::Current();
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  return platform::win32::AliveOrNull(MessageQueue::EnsureLocked(me).focus);
}

HWND SetActiveWindow(HWND hWnd) {
  ThreadState& me = ThreadState::Current();
  HWND root = nullptr;
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    MessageQueue::EnsureLocked(me);
    if (hWnd) {
      auto window = WindowManager::Instance().FindLocked(hWnd);
      if (!window || window->state != platform::win32::WindowObject::State::Alive) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      if (window->threadId != me.Id()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
      root = platform::win32::RootLocked(hWnd);
    }
  }
  return platform::win32::Activate(me.Id(), root);
}

HWND GetActiveWindow() {
  ThreadState& me = ThreadState::Current();
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  return platform::win32::AliveOrNull(MessageQueue::EnsureLocked(me).active);
}

BOOL SetForegroundWindow(HWND hWnd) {
  HWND root;
  DWORD thread;
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    if (!platform::win32::AliveLocked(hWnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    root = platform::win32::RootLocked(hWnd);
    auto window = WindowManager::Instance().FindLocked(root);
    if (!window || window->threadId == 0 || window->messageOnly) return FALSE;
    thread = window->threadId;
    platform::win32::g_foreground = root;
  }
  // Activated on its own thread's behalf: the messages are sent to that thread.
  platform::win32::Activate(thread, root);
  return TRUE;
}

HWND GetForegroundWindow() {
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  return platform::win32::ForegroundLocked();
}

BOOL SetWindowContextHelpId(HWND hWnd, DWORD contextId) {
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  auto window = hWnd ? WindowManager::Instance().FindLocked(hWnd) : nullptr;
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  window->helpContext = contextId;
  return TRUE;
}

DWORD GetWindowContextHelpId(HWND hWnd) {
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  auto window = hWnd ? WindowManager::Instance().FindLocked(hWnd) : nullptr;
  return window ? window->helpContext : 0;
}
