// What the system control classes share: the table of their windows' states, the answer to the
// paint messages, the registration of the class, the placing of a drop-down and the owned tooltip.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/ui/Screen.h"
#include "platform/ui/controls/CommCtrl.h"
#include "platform/win32/Windows.h"

namespace platform::ui {

namespace detail {
template <typename T>
inline constexpr bool kIsShared = false;
template <typename T>
inline constexpr bool kIsShared<std::shared_ptr<T>> = true;
template <typename T>
inline constexpr bool kIsUnique = false;
template <typename T>
inline constexpr bool kIsUnique<std::unique_ptr<T>> = true;
}  // namespace detail

// A table has nothing to destroy only if its lock has not either.
static_assert(std::is_trivially_destructible_v<std::mutex>);

// The states of a class's windows by handle, behind one lock. Entry is the state itself (held by
// value: reached only through With or Visit, under the lock), or a shared_ptr or unique_ptr to it
// (a pointer taken out stays valid after the lock is left, while the window sends notifications
// that may come back into the control).
//
// Meant as a constinit object at namespace scope: it is ready before any constructor runs and
// never destroyed, as windows may still get messages while the process ends.
template <typename Entry>
class StateTable {
 public:
  constexpr StateTable() = default;
  StateTable(const StateTable&) = delete;
  StateTable& operator=(const StateTable&) = delete;

  // f(Entry&) under the lock; a window without a state gets a default one first.
  template <typename F>
  decltype(auto) With(HWND hwnd, F&& f) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(Map()[hwnd]);
  }

  // f(Entry*) under the lock: nullptr for a window without a state (none is made).
  template <typename F>
  decltype(auto) Visit(HWND hwnd, F&& f) {
    std::lock_guard lock(mutex_);
    auto& map = Map();
    auto it = map.find(hwnd);
    return std::forward<F>(f)(it == map.end() ? nullptr : &it->second);
  }

  bool Contains(HWND hwnd) {
    std::lock_guard lock(mutex_);
    return Map().count(hwnd) != 0;
  }

  // Gives the window this state (replacing one it had).
  void Put(HWND hwnd, Entry entry) {
    {
      std::lock_guard lock(mutex_);
      std::swap(Map()[hwnd], entry);
    }
    // What was replaced goes here, outside the lock.
  }

  // Removes the window's state and hands it over, so that it is destroyed outside the lock.
  std::optional<Entry> Take(HWND hwnd) {
    std::lock_guard lock(mutex_);
    auto& map = Map();
    auto it = map.find(hwnd);
    if (it == map.end()) return std::nullopt;
    std::optional<Entry> taken(std::move(it->second));
    map.erase(it);
    return taken;
  }

  // For WM_NCDESTROY: the window's state goes.
  void Erase(HWND hwnd) { (void)Take(hwnd); }

  // shared_ptr entries: the window's state, made on first use; the copy keeps it alive.
  Entry Share(HWND hwnd)
    requires detail::kIsShared<Entry>
  {
    std::lock_guard lock(mutex_);
    Entry& entry = Map()[hwnd];
    if (!entry) entry = std::make_shared<typename Entry::element_type>();
    return entry;
  }

  // unique_ptr entries: the window's state or nullptr. The state lives until Take or Erase, which
  // the window's own thread calls at WM_NCDESTROY; so only that thread may use the pointer.
  auto* Get(HWND hwnd)
    requires detail::kIsUnique<Entry>
  {
    std::lock_guard lock(mutex_);
    auto& map = Map();
    auto it = map.find(hwnd);
    return it == map.end() ? nullptr : it->second.get();
  }

 private:
  // Made on first use under the lock and never freed, so that the table needs no destructor.
  std::map<HWND, Entry>& Map() {
    if (!map_) map_ = new std::map<HWND, Entry>;
    return *map_;
  }

  std::mutex mutex_;
  std::map<HWND, Entry>* map_ = nullptr;
};

// WM_PAINT: paint(hwnd, hdc) between BeginPaint and EndPaint (nothing when BeginPaint gives no DC);
// WM_PRINTCLIENT: paint(hwnd, hdc) on the DC in wParam. Answers 0, as both messages want.
inline LRESULT AnswerPaint(HWND hwnd, UINT message, WPARAM wParam, void (*paint)(HWND, HDC)) {
  if (message == WM_PRINTCLIENT) {
    paint(hwnd, reinterpret_cast<HDC>(wParam));
    return 0;
  }
  PAINTSTRUCT ps;
  if (HDC hdc = BeginPaint(hwnd, &ps)) {
    paint(hwnd, hdc);
    EndPaint(hwnd, &ps);
  }
  return 0;
}

// A control class as RegisterControlClass registers it.
struct ControlClass {
  LPCWSTR name = nullptr;
  WNDPROC proc = nullptr;
  UINT style = 0;                 // CS_ flags
  LPCWSTR cursor = nullptr;       // a stock cursor (IDC_), none when null
  HBRUSH background = nullptr;
  int classExtra = 0;             // cbClsExtra
  int windowExtra = 0;            // cbWndExtra
};

// Registers the class the first time it is called with this once flag; later calls do nothing.
inline void RegisterControlClass(std::once_flag& once, const ControlClass& c) {
  std::call_once(once, [&c] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = c.style;
    wc.lpfnWndProc = c.proc;
    wc.cbClsExtra = c.classExtra;
    wc.cbWndExtra = c.windowExtra;
    if (c.cursor) wc.hCursor = LoadCursorW(nullptr, c.cursor);
    wc.hbrBackground = c.background;
    wc.lpszClassName = c.name;
    RegisterClassExW(&wc);
  });
}

// The arrow of a drop-down button: a triangle pointing down, 7 pixels wide and 4 high, in the middle
// of the button; offset moves it down and right (1 while the button is pressed).
inline void DrawDropArrow(HDC hdc, const RECT& button, COLORREF color, int offset) {
  const int cx = (button.left + button.right) / 2 + offset;
  const int cy = (button.top + button.bottom) / 2 - 2 + offset;
  for (int row = 0; row < 4; ++row)
    for (int x = cx - 3 + row; x <= cx + 3 - row; ++x) SetPixel(hdc, x, cy + row, color);
}

// The work area of the monitor nearest to the window.
inline RECT WorkAreaNear(HWND hwnd) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
  return monitor.rcWork;
}

// The top of a drop-down of this height for a field (screen rectangle): below the field, or above
// it where it does not fit below within the work area but does above.
inline int DropDownTop(const RECT& field, int height, const RECT& work) {
  if (field.bottom + height > work.bottom && field.top - height >= work.top) return field.top - height;
  return field.bottom;
}

// Hides a drop-down window, giving back the mouse capture it holds.
inline void HideDropDown(HWND popup) {
  if (!popup) return;
  if (GetCapture() == popup) ReleaseCapture();
  SetWindowPos(popup, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The tooltip a control makes for itself at WM_CREATE (its tooltip style set): owned by the control,
// so that its TTN_GETDISPINFO notifications come to the control.
inline HWND CreateOwnedTooltip(HWND owner) {
  return CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, nullptr, nullptr);
}

// WM_DESTROY of a control that made its tooltip with CreateOwnedTooltip: the tooltip goes first and
// the control forgets it, so that nothing reaches it while the control is taken down.
inline void DestroyOwnedTooltip(HWND& tooltip) {
  if (HWND tip = std::exchange(tooltip, nullptr)) DestroyWindow(tip);
}

// Hands a mouse message of the control to its tooltip (TTM_RELAYEVENT); nothing without a tooltip.
inline void RelayToTooltip(HWND tooltip, HWND from, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!tooltip) return;
  MSG msg{from, message, wParam, lParam, static_cast<DWORD>(GetMessageTime()), {}};
  SendMessageW(tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

}  // namespace platform::ui
