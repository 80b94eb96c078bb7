// The window and window-class tables (internal). Guarded by the wait engine's lock.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win32/RectList.h"
#include "platform/win32/WindowTypes.h"

namespace platform::ui::gdi {
struct Surface;
}

namespace platform::win32 {

struct WindowClass {
  std::wstring name;
  ATOM atom = 0;
  WNDCLASSEXW info{};   // lpszClassName points into name
  int windows = 0;      // live windows of the class
  std::wstring baseName;  // a superclass: the class it took its procedure from (see NoteSuperclass)
};

// One of a window's own scroll bars (WS_HSCROLL, WS_VSCROLL): Windows' defaults, range 0..100.
struct ScrollBarState {
  int min = 0;
  int max = 100;
  UINT page = 0;
  int pos = 0;
  int trackPos = 0;    // the thumb's position while it is dragged
  UINT disabled = 0;   // ESB_DISABLE_LTUP | ESB_DISABLE_RTDN of EnableScrollBar
  bool idle = false;   // shown only for SIF_DISABLENOSCROLL: drawn disabled
};

struct WindowObject {
  enum class State { Alive, Destroying };
  HWND hwnd = nullptr;
  DWORD threadId = 0;   // 0: the desktop window, which no thread owns
  std::shared_ptr<WindowClass> windowClass;
  WNDPROC proc = nullptr;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  DWORD style = 0;      // with WS_VISIBLE and WS_DISABLED: the only record of those states
  DWORD exStyle = 0;
  HINSTANCE instance = nullptr;
  HWND parent = nullptr;  // children only
  HWND owner = nullptr;   // top-level windows only
  bool messageOnly = false;
  std::vector<HWND> children;  // in z-order, top first
  // Parent client coordinates for a child, screen coordinates for a top-level window.
  RECT windowRect{};
  RECT clientRect{};
  std::wstring text;
  DWORD helpContext = 0;  // SetWindowContextHelpId
  std::vector<BYTE> extra;
  std::map<std::wstring, HANDLE> properties;
  State state = State::Alive;
  // Painting: the invalid part of the client area (client coordinates), whether its background
  // is to be erased, whether the non-client frame is to be drawn again.
  RectList update;
  bool eraseBackground = false;
  bool frameInvalid = false;
  // A top-level window's backing image (made on first use by the device contexts).
  std::shared_ptr<platform::ui::gdi::Surface> backing;
  ScrollBarState scrollBars[2];  // SB_HORZ, SB_VERT
};

// What the delivery observer is told of a message about to reach a window procedure.
struct Delivery {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  bool posted = false;  // taken from the queue and dispatched (not sent)
  int depth = 0;        // deliveries of this thread that it is nested in
};

class DeliveryObserver {
 public:
  virtual ~DeliveryObserver() = default;
  // On the delivering thread, before the procedure runs, without the engine lock.
  virtual void Delivering(const Delivery& delivery) = 0;
};

class WindowManager {
 public:
  static WindowManager& Instance();

  // Locked: a window that exists (alive or being destroyed), or null.
  std::shared_ptr<WindowObject> FindLocked(HWND hwnd) const;
  // Locked: whether hwnd is window or one of its descendants.
  bool IsSelfOrDescendantLocked(HWND window, HWND hwnd) const;
  // Locked: the z-ordered list a window sits in (its parent's children, the top-level windows),
  // or null (message-only windows, the desktop).
  std::vector<HWND>* SiblingsLocked(const WindowObject& window);
  // Locked: the children of a window in z-order; the desktop's are the top-level windows.
  const std::vector<HWND>* ChildrenLocked(HWND hwnd);
  // Locked: where the window's client area begins, in screen coordinates.
  POINT ClientOriginLocked(const WindowObject& window) const;
  // Locked: a top-level window joins the z-order at the top of the windows of its kind
  // (WS_EX_TOPMOST or not).
  void AddTopLevelLocked(HWND hwnd, bool topmost);

  // Calls a window procedure; a thunk gets its object in place of the window handle.
  LRESULT Invoke(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // Calls the current procedure of a window of the calling thread; 0 when it is gone. The
  // delivery observer hears of it first.
  LRESULT Deliver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool posted = false);

  // The one observer of deliveries (the tests' message log); null: none.
  void SetDeliveryObserver(DeliveryObserver* observer);
  // How many deliveries the calling thread is inside.
  static int CurrentDepth();

  // Forgets the windows of an ending thread, without messages.
  void ForgetThreadWindows(DWORD threadId);

  // The tables, for the window functions.
  std::unordered_map<uintptr_t, std::shared_ptr<WindowObject>> windows;
  std::map<std::wstring, std::shared_ptr<WindowClass>> classesByName;  // upper-case names
  std::map<ATOM, std::shared_ptr<WindowClass>> classesByAtom;
  std::vector<HWND> topLevels;  // the desktop's children: top-level windows on the screen, top first
  uintptr_t nextWindow = 0x20000;
  ATOM nextAtom = 0xC000;

 private:
  WindowManager() = default;
  std::atomic<DeliveryObserver*> observer_{nullptr};
};

}  // namespace platform::win32
