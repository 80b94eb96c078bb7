// The window and window-class tables (internal). Guarded by the wait engine's lock.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win32/WindowTypes.h"

namespace platform::win32 {

struct WindowClass {
  std::wstring name;
  ATOM atom = 0;
  WNDCLASSEXW info{};   // lpszClassName points into name
  int windows = 0;      // live windows of the class
};

struct WindowObject {
  enum class State { Alive, Destroying };
  HWND hwnd = nullptr;
  DWORD threadId = 0;   // 0: the desktop window, which no thread owns
  std::shared_ptr<WindowClass> windowClass;
  WNDPROC proc = nullptr;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  HINSTANCE instance = nullptr;
  HWND parent = nullptr;
  bool messageOnly = false;
  std::vector<HWND> children;
  std::wstring text;
  std::vector<BYTE> extra;
  std::map<std::wstring, HANDLE> properties;
  State state = State::Alive;
};

class WindowManager {
 public:
  static WindowManager& Instance();

  // Locked: a window that exists (alive or being destroyed), or null.
  std::shared_ptr<WindowObject> FindLocked(HWND hwnd) const;
  // Locked: whether hwnd is window or one of its descendants.
  bool IsSelfOrDescendantLocked(HWND window, HWND hwnd) const;

  // Calls a window procedure; a thunk gets its object in place of the window handle.
  LRESULT Invoke(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // Calls the current procedure of a window of the calling thread; 0 when it is gone.
  LRESULT Deliver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  // Forgets the windows of an ending thread, without messages.
  void ForgetThreadWindows(DWORD threadId);

  // The tables, for the window functions.
  std::unordered_map<uintptr_t, std::shared_ptr<WindowObject>> windows;
  std::map<std::wstring, std::shared_ptr<WindowClass>> classesByName;  // upper-case names
  std::map<ATOM, std::shared_ptr<WindowClass>> classesByAtom;
  uintptr_t nextWindow = 0x20000;
  ATOM nextAtom = 0xC000;

 private:
  WindowManager() = default;
};

}  // namespace platform::win32
