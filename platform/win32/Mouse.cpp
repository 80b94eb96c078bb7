// Mouse input: raw events, the hit test, activation by a click, the cursor, double clicks and the
// mouse capture.
//
// A raw event waits in the input sub-queue of a thread (the capture's, else the wheel's focus
// thread, else that of the top-level window under the point) with the key events, in arrival
// order. When GetMessage or PeekMessage comes to it, the thread converts it outside the engine
// lock, as it needs the window procedures: without capture, WM_NCHITTEST goes to the deepest
// visible, enabled window under the point (HTTRANSPARENT hands it to the siblings below, then the
// parent); a button down on a window whose top-level window is not the thread's active one sends
// WM_MOUSEACTIVATE first; WM_SETCURSOR goes before every mouse message; then the client-area
// message (client coordinates, MK_* flags) or the non-client one (hit-test code, screen
// coordinates). With capture every message goes to the capture as a client-area message.
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/ui/Screen.h"
#include "platform/win32/Input.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Messages.h"
#include "platform/win32/Threads.h"
#include "platform/win32/WaitEngine.h"
#include "platform/win32/Window.h"
#include "platform/win32/WindowManager.h"

namespace platform::win32 {

namespace {

// Guarded by the engine lock.
POINT g_cursorPos{0, 0};
HCURSOR g_cursor = nullptr;
ULONGLONG g_serial = 0;

// The last button down retrieved, for the double click.
struct LastDown {
  bool valid = false;
  HWND hwnd = nullptr;
  UINT message = 0;  // the raw down
  DWORD time = 0;
  POINT pt{0, 0};
};
LastDown g_lastDown;

constexpr UINT kDoubleClickTime = 500;

bool IsDown(UINT raw) { return raw == WM_LBUTTONDOWN || raw == WM_RBUTTONDOWN || raw == WM_MBUTTONDOWN; }
bool IsUp(UINT raw) { return raw == WM_LBUTTONUP || raw == WM_RBUTTONUP || raw == WM_MBUTTONUP; }

UINT ButtonKey(UINT raw) {
  switch (raw) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: return VK_LBUTTON;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: return VK_RBUTTON;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: return VK_MBUTTON;
    default: return 0;
  }
}

std::shared_ptr<WindowObject> AliveLocked(HWND hwnd) {
  auto window = hwnd ? WindowManager::Instance().FindLocked(hwnd) : nullptr;
  return window && window->state == WindowObject::State::Alive ? window : nullptr;
}

// Locked: a window's rectangle and client area in screen coordinates.
void ScreenRectsLocked(const WindowObject& window, RECT& outer, RECT& client) {
  WindowManager& manager = WindowManager::Instance();
  outer = window.windowRect;
  if (window.parent) {
    if (auto parent = manager.FindLocked(window.parent)) {
      const POINT origin = manager.ClientOriginLocked(*parent);
      OffsetRect(&outer, origin.x, origin.y);
    }
  }
  const POINT origin = manager.ClientOriginLocked(window);
  client = RECT{origin.x, origin.y, origin.x + (window.clientRect.right - window.clientRect.left),
                origin.y + (window.clientRect.bottom - window.clientRect.top)};
}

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

struct Hit {
  HWND hwnd = nullptr;
  LRESULT code = HTNOWHERE;
};

// The hit test over windows in z-order, top first: children before their parent, WM_NCHITTEST
// to the deepest window under the point. A disabled child is passed over (its parent gets the
// mouse, as WindowFromPoint passes over disabled windows); a disabled top-level window answers
// HTERROR without being asked.
bool HitTestList(const std::vector<HWND>& list, POINT point, bool topLevel, int depth, Hit& hit) {
  if (depth > 100) return false;
  for (HWND hwnd : list) {
    std::vector<HWND> children;
    bool inClient = false;
    {
      std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
      auto window = AliveLocked(hwnd);
      if (!window || !(window->style & WS_VISIBLE)) continue;
      RECT outer, client;
      ScreenRectsLocked(*window, outer, client);
      if (!PtInRect(&outer, point)) continue;
      if (window->style & WS_DISABLED) {
        if (!topLevel) continue;
        hit = Hit{hwnd, HTERROR};
        return true;
      }
      inClient = PtInRect(&client, point) != FALSE;
      if (inClient) children = window->children;
    }
    if (inClient && HitTestList(children, point, false, depth + 1, hit)) return true;
    const LRESULT code = SendMessageW(hwnd, WM_NCHITTEST, 0,
                                      MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
    if (code == HTTRANSPARENT) continue;
    hit = Hit{hwnd, code};
    return true;
  }
  return false;
}

bool HitTest(POINT point, Hit& hit) {
  std::vector<HWND> tops;
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    tops = WindowManager::Instance().topLevels;
  }
  return HitTestList(tops, point, true, 0, hit);
}

WPARAM KeyFlags(const BYTE* state) {
  WPARAM flags = 0;
  if (state[VK_LBUTTON] & 0x80) flags |= MK_LBUTTON;
  if (state[VK_RBUTTON] & 0x80) flags |= MK_RBUTTON;
  if (state[VK_MBUTTON] & 0x80) flags |= MK_MBUTTON;
  if (state[VK_SHIFT] & 0x80) flags |= MK_SHIFT;
  if (state[VK_CONTROL] & 0x80) flags |= MK_CONTROL;
  return flags;
}

// Locked: the thread to take a raw mouse event.
std::shared_ptr<ThreadState> TargetThreadLocked(UINT message, POINT point) {
  WindowManager& manager = WindowManager::Instance();
  auto threadOf = [&](HWND hwnd) -> std::shared_ptr<ThreadState> {
    auto window = AliveLocked(hwnd);
    return window && window->threadId ? ThreadState::Find(window->threadId) : nullptr;
  };
  HWND foreground = ForegroundLocked();
  if (auto thread = threadOf(foreground)) {
    MessageQueue* queue = MessageQueue::OfLocked(*thread);
    if (queue && AliveLocked(queue->capture)) return thread;
    if (message == WM_MOUSEWHEEL) return thread;
  }
  for (HWND top : manager.topLevels) {
    auto window = AliveLocked(top);
    if (window && (window->style & WS_VISIBLE) && PtInRect(&window->windowRect, point)) return threadOf(top);
  }
  return threadOf(foreground);
}

// Locked: queues a raw event at the end, or back at the front. announce: it is news to the thread
// (an event put back after a filter passed it over is not, or a waiting GetMessage would spin).
void PushLocked(ThreadState& thread, MessageQueue& queue, KeyInput event, bool front, bool announce = true) {
  const DWORD kind = event.mouseMessage == WM_MOUSEMOVE ? QS_MOUSEMOVE : QS_MOUSEBUTTON;
  if (front)
    queue.input.push_front(std::move(event));
  else
    queue.input.push_back(std::move(event));
  if (!announce) return;
  queue.newKinds |= kind;
  WaitEngine::Instance().QueueChangedLocked(thread);
}

bool EraseLocked(MessageQueue& queue, ULONGLONG serial) {
  for (auto it = queue.input.begin(); it != queue.input.end(); ++it) {
    if (it->mouseMessage && it->serial == serial) {
      queue.input.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace

MouseOutcome ConvertMouseInput(const KeyInput& event, const MessageFilter& filter, bool remove, MSG& out) {
  ThreadState& me = ThreadState::Current();
  WaitEngine& engine = WaitEngine::Instance();
  const UINT raw = event.mouseMessage;
  HWND capture = nullptr;
  Hit hit;
  {
    std::lock_guard<std::mutex> lock(engine.Lock());
    MessageQueue& queue = MessageQueue::EnsureLocked(me);
    // Taken out first, so that a handler pumping messages does not meet it again.
    if (remove && !EraseLocked(queue, event.serial)) return MouseOutcome::Consumed;
    capture = AliveLocked(queue.capture) ? queue.capture : nullptr;
    if (raw == WM_MOUSEWHEEL) {
      // The wheel goes to the focus window (the active window when none has the focus), as the
      // classic desktop does, not to the window under the cursor.
      hit.hwnd = AliveLocked(queue.focus) ? queue.focus : AliveLocked(queue.active) ? queue.active : nullptr;
      hit.code = HTCLIENT;
      if (capture) hit.hwnd = capture;
      if (!hit.hwnd) return remove ? MouseOutcome::Consumed : MouseOutcome::Stays;
    } else if (capture) {
      hit = Hit{capture, HTCLIENT};
    }
  }
  if (!hit.hwnd && !HitTest(event.pt, hit)) return remove ? MouseOutcome::Consumed : MouseOutcome::Stays;

  bool doubleClick = false;
  {
    std::unique_lock<std::mutex> lock(engine.Lock());
    MessageQueue& queue = MessageQueue::EnsureLocked(me);
    auto target = AliveLocked(hit.hwnd);
    if (!target) return remove ? MouseOutcome::Consumed : MouseOutcome::Stays;
    if (target->threadId != me.Id()) {
      // The window under the point now belongs to another thread: the event moves there.
      if (!remove) return MouseOutcome::Stays;
      auto thread = ThreadState::Find(target->threadId);
      MessageQueue* other = thread ? MessageQueue::OfLocked(*thread) : nullptr;
      if (other && !other->closed && !thread->ending) PushLocked(*thread, *other, event, true);
      return MouseOutcome::Consumed;
    }
    const bool client = hit.code == HTCLIENT;
    const bool dblClass = target->windowClass && (target->windowClass->info.style & CS_DBLCLKS);
    if (IsDown(raw) && g_lastDown.valid && g_lastDown.hwnd == hit.hwnd && g_lastDown.message == raw &&
        event.time - g_lastDown.time <= kDoubleClickTime &&
        std::abs(event.pt.x - g_lastDown.pt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
        std::abs(event.pt.y - g_lastDown.pt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2 && (dblClass || !client))
      doubleClick = true;
    const UINT clientMessage = doubleClick ? raw + 2 : raw;  // WM_?BUTTONDBLCLK
    UINT message = clientMessage;
    if (!client && raw != WM_MOUSEWHEEL) message = clientMessage - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    // The key flags as they are after this event.
    BYTE state[256];
    std::copy(std::begin(queue.keyState), std::end(queue.keyState), state);
    if (UINT key = ButtonKey(raw)) state[key] = IsDown(raw) ? static_cast<BYTE>(state[key] | 0x80) : static_cast<BYTE>(state[key] & ~0x80);
    const LPARAM screen = MAKELPARAM(static_cast<WORD>(event.pt.x), static_cast<WORD>(event.pt.y));
    WPARAM wParam;
    LPARAM lParam;
    if (raw == WM_MOUSEWHEEL) {
      wParam = MAKEWPARAM(static_cast<WORD>(KeyFlags(state)), static_cast<WORD>(event.wheel));
      lParam = screen;
    } else if (client) {
      const POINT origin = WindowManager::Instance().ClientOriginLocked(*target);
      wParam = KeyFlags(state);
      lParam = MAKELPARAM(static_cast<WORD>(event.pt.x - origin.x), static_cast<WORD>(event.pt.y - origin.y));
    } else {
      wParam = static_cast<WPARAM>(hit.code);
      lParam = screen;
    }
    out = MSG{hit.hwnd, message, wParam, lParam, event.time, event.pt};
    if (!filter(hit.hwnd, message)) {
      if (remove) PushLocked(me, queue, event, true, false);
      return MouseOutcome::Stays;
    }
    if (!remove) return MouseOutcome::Message;
    std::copy(std::begin(state), std::end(state), queue.keyState);
    if (IsDown(raw)) {
      // A double click ends the pair: the next down starts a new one.
      g_lastDown = doubleClick ? LastDown{} : LastDown{true, hit.hwnd, raw, event.time, event.pt};
    }
  }

  const WPARAM mouseWord = doubleClick ? raw + 2 : raw;
  bool eaten = false;
  if (IsDown(raw) && !capture && hit.code != HTERROR) {
    HWND top;
    bool inactive;
    {
      std::lock_guard<std::mutex> lock(engine.Lock());
      top = RootLocked(hit.hwnd);
      MessageQueue& queue = MessageQueue::EnsureLocked(me);
      inactive = top && queue.active != top;
    }
    if (inactive) {
      const LRESULT answer = SendMessageW(hit.hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                                          MAKELPARAM(static_cast<WORD>(hit.code), static_cast<WORD>(mouseWord)));
      if (answer != MA_NOACTIVATE && answer != MA_NOACTIVATEANDEAT) ActivateByClick(top);
      eaten = answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT;
    }
  }
  if (eaten) return MouseOutcome::Consumed;
  if (!capture && raw != WM_MOUSEWHEEL) {
    // The high word is the client-area form of the message, also over the frame.
    SendMessageW(hit.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hit.hwnd),
                 MAKELPARAM(static_cast<WORD>(hit.code), static_cast<WORD>(mouseWord)));
  }
  // HTERROR (a disabled top-level window): the button message goes nowhere.
  if (hit.code == HTERROR) return MouseOutcome::Consumed;
  {
    std::lock_guard<std::mutex> lock(engine.Lock());
    if (!AliveLocked(hit.hwnd)) return MouseOutcome::Consumed;
  }
  return MouseOutcome::Message;
}

void ForgetMouseLocked(HWND hwnd) {
  if (g_lastDown.hwnd == hwnd) g_lastDown = LastDown{};
}

LRESULT DefaultSetCursor(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  // The parent of a child decides first; TRUE from it ends the matter.
  if (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) {
    HWND parent = GetParent(hwnd);
    if (parent && SendMessageW(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
  }
  const short code = static_cast<short>(LOWORD(lParam));
  LPCWSTR shape = IDC_ARROW;
  switch (code) {
    case HTCLIENT: {
      std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
      auto window = AliveLocked(hwnd);
      // Windows leaves the cursor alone in a client area whose class has no cursor.
      if (!window || !window->windowClass || !window->windowClass->info.hCursor) return FALSE;
      g_cursor = window->windowClass->info.hCursor;
      return FALSE;
    }
    case HTLEFT:
    case HTRIGHT: shape = IDC_SIZEWE; break;
    case HTTOP:
    case HTBOTTOM: shape = IDC_SIZENS; break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: shape = IDC_SIZENWSE; break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: shape = IDC_SIZENESW; break;
    default: break;
  }
  SetCursor(LoadCursorW(nullptr, shape));
  return FALSE;
}

LRESULT DefaultMouseActivate(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  if (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) {
    HWND parent = GetParent(hwnd);
    if (parent) {
      if (LRESULT answer = SendMessageW(parent, WM_MOUSEACTIVATE, wParam, lParam)) return answer;
    }
  }
  return MA_ACTIVATE;
}

}  // namespace platform::win32

using platform::win32::MessageQueue;
using platform::win32::ThreadState;
using platform::win32::WaitEngine;
using platform::win32::WindowManager;

bool platform::InjectMouseEvent(UINT message, POINT point, int wheel) {
  const bool known = message == WM_MOUSEMOVE || message == WM_MOUSEWHEEL || platform::win32::IsDown(message) ||
                     platform::win32::IsUp(message);
  if (!known) return false;
  WaitEngine& engine = WaitEngine::Instance();
  ThreadState& me = ThreadState::Current();
  std::lock_guard<std::mutex> lock(engine.Lock());
  platform::win32::g_cursorPos = point;
  std::shared_ptr<ThreadState> target = platform::win32::TargetThreadLocked(message, point);
  ThreadState& thread = target ? *target : me;
  MessageQueue* queue = &thread == &me ? &MessageQueue::EnsureLocked(me) : MessageQueue::OfLocked(thread);
  if (!queue || queue->closed || thread.ending) return false;
  platform::win32::KeyInput event;
  event.mouseMessage = message;
  event.wheel = wheel;
  event.pt = point;
  event.time = static_cast<DWORD>(engine.NowLocked());
  event.serial = ++platform::win32::g_serial;
  platform::win32::PushLocked(thread, *queue, std::move(event), false);
  return true;
}

HWND SetCapture(HWND hWnd) {
  ThreadState& me = ThreadState::Current();
  HWND previous;
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    auto window = platform::win32::AliveLocked(hWnd);
    // Only a window of the calling thread can take the capture.
    if (!window || window->threadId != me.Id()) return nullptr;
    MessageQueue& queue = MessageQueue::EnsureLocked(me);
    previous = platform::win32::AliveLocked(queue.capture) ? queue.capture : nullptr;
    queue.capture = hWnd;
  }
  if (previous && previous != hWnd) SendMessageW(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
  return previous;
}

BOOL ReleaseCapture() {
  ThreadState& me = ThreadState::Current();
  HWND previous;
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    MessageQueue& queue = MessageQueue::EnsureLocked(me);
    previous = platform::win32::AliveLocked(queue.capture) ? queue.capture : nullptr;
    queue.capture = nullptr;
  }
  if (previous) SendMessageW(previous, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  ThreadState& me = ThreadState::Current();
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  MessageQueue& queue = MessageQueue::EnsureLocked(me);
  return platform::win32::AliveLocked(queue.capture) ? queue.capture : nullptr;
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  *point = platform::win32::g_cursorPos;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) { return platform::InjectMouseEvent(WM_MOUSEMOVE, POINT{x, y}) ? TRUE : FALSE; }

HCURSOR SetCursor(HCURSOR cursor) {
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  HCURSOR previous = platform::win32::g_cursor;
  platform::win32::g_cursor = cursor;
  return previous;
}

HCURSOR GetCursor() {
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  return platform::win32::g_cursor;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  static const LPCWSTR stock[] = {IDC_ARROW,    IDC_IBEAM,    IDC_WAIT,   IDC_CROSS,  IDC_UPARROW,
                                  IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZEWE, IDC_SIZENS, IDC_SIZEALL,
                                  IDC_NO,       IDC_HAND,     IDC_APPSTARTING, IDC_HELP};
  if (!instance) {
    for (LPCWSTR known : stock)
      // A stock cursor's handle is its number.
      if (name == known) return reinterpret_cast<HCURSOR>(const_cast<wchar_t*>(known));
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

UINT GetDoubleClickTime() { return platform::win32::kDoubleClickTime; }
