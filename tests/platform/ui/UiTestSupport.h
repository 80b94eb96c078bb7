// The windows of the user-interface tests: one window class ("Pane") whose procedure answers the
// messages a test takes over and leaves the rest to DefWindowProc, and a fixture that makes
// top-level and child windows of it and destroys them after the test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Testing.h"
#include "platform/win32/Windows.h"

namespace uitest {

using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

// The handlers of the running test, by message (tests run on one thread).
inline std::map<UINT, Handler>& Handlers() {
  static std::map<UINT, Handler> handlers;
  return handlers;
}

inline LRESULT CALLBACK PaneProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto it = Handlers().find(message);
  if (it != Handlers().end())
    if (std::optional<LRESULT> answer = it->second(hwnd, message, wParam, lParam)) return *answer;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

inline const wchar_t* PaneClass() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PaneProc;
    wc.lpszClassName = L"Pane";
    return RegisterClassExW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return L"Pane";
}

// A class of its own on the same procedure, with a class style and a background brush.
inline const wchar_t* PaneClassWith(const wchar_t* name, UINT style, HBRUSH background) {
  WNDCLASSEXW wc{};
  if (GetClassInfoExW(nullptr, name, &wc)) return name;
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = PaneProc;
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  EXPECT_NE(RegisterClassExW(&wc), 0);
  return name;
}

// Saves a window's image for people under <build>/screenshots/<test suite>/<name>.png; answers
// the path.
inline std::string SaveScreenshot(HWND hwnd, const std::string& name) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::filesystem::path dir =
      std::filesystem::path(PROJECT_BINARY_ROOT) / "screenshots" / (test ? test->test_suite_name() : "other");
  std::filesystem::create_directories(dir);
  const std::string path = (dir / (name + ".png")).string();
  EXPECT_TRUE(platform::ui::SaveCapturePng(hwnd, path)) << path;
  return path;
}

class UiTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Handlers().clear();
    for (HWND hwnd : topLevels_)
      if (IsWindow(hwnd)) DestroyWindow(hwnd);
  }

  // A top-level window (destroyed after the test) with a log name.
  HWND Top(const wchar_t* name, DWORD style, RECT rect, DWORD exStyle = 0, HWND owner = nullptr,
           const wchar_t* className = nullptr) {
    HWND hwnd = CreateWindowExW(exStyle, className ? className : PaneClass(), name, style, rect.left, rect.top, rect.right - rect.left,
                                rect.bottom - rect.top, owner, nullptr, nullptr, nullptr);
    EXPECT_NE(hwnd, nullptr);
    topLevels_.push_back(hwnd);
    platform::ui::test::SetLogName(hwnd, name);
    return hwnd;
  }

  HWND Child(HWND parent, int id, DWORD style, RECT rect, DWORD exStyle = 0, const wchar_t* text = L"",
             const wchar_t* className = nullptr) {
    HWND hwnd = CreateWindowExW(exStyle, className ? className : PaneClass(), text, WS_CHILD | style, rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    EXPECT_NE(hwnd, nullptr);
    return hwnd;
  }

  static void On(UINT message, Handler handler) { Handlers()[message] = std::move(handler); }

  // The window's rectangle in its parent's client coordinates.
  static RECT RectInParent(HWND hwnd) {
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    MapWindowPoints(nullptr, GetAncestor(hwnd, GA_PARENT), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  }

 private:
  std::vector<HWND> topLevels_;
};

}  // namespace uitest

inline bool operator==(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }
inline bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }
inline std::ostream& operator<<(std::ostream& out, const RECT& r) {
  return out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}
inline std::ostream& operator<<(std::ostream& out, const POINT& p) { return out << "(" << p.x << "," << p.y << ")"; }
