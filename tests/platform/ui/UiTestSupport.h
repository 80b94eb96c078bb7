// The windows of the user-interface tests: one window class ("Pane") whose procedure answers the
// messages a test takes over and leaves the rest to DefWindowProc, and a fixture that makes
// top-level and child windows of it and destroys them after the test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Testing.h"
#include "platform/ui/dialogs/Dialogs.h"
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

// A modeless dialog for the control tests: at (20, 20), cx by cy dialog units, in "MS Shell Dlg" 8,
// visible, with these items; null when it cannot be made.
template <size_t N>
HWND CreateTestDialog(const DialogItemTemplate (&items)[N], short cx, short cy, DLGPROC proc) {
  DialogTemplate tmpl{};
  tmpl.style = DS_SETFONT | WS_POPUP | WS_VISIBLE;
  tmpl.x = 20;
  tmpl.y = 20;
  tmpl.cx = cx;
  tmpl.cy = cy;
  tmpl.face = L"MS Shell Dlg";
  tmpl.pointSize = 8;
  tmpl.itemCount = static_cast<int>(N);
  tmpl.items = items;
  return CreateDialogIndirectParamW(nullptr, &tmpl, nullptr, proc, 0);
}

// Delivers the thread's messages as a dialog's message loop does (IsDialogMessage first), until
// nothing more comes, a few rounds over, so that posted follow-ups arrive too.
inline void PumpDialog(HWND dialog) {
  for (int round = 0; round < 3; ++round) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!IsDialogMessageW(dialog, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    platform::ui::test::PumpUntilIdle();
  }
}

inline std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

// The first visible top-level window of the thread of this class (a control's drop-down), if any.
inline HWND VisibleTopLevelOf(const std::wstring& className) {
  struct Search {
    const std::wstring& name;
    HWND found = nullptr;
  } search{className};
  EnumWindows(
      [](HWND hwnd, LPARAM out) -> BOOL {
        auto* s = reinterpret_cast<Search*>(out);
        if (ClassOf(hwnd) == s->name && IsWindowVisible(hwnd)) {
          s->found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The texts of the thread's visible top-level windows of this class (the tooltips showing).
inline std::vector<std::wstring> VisibleTopLevelTexts(const std::wstring& className) {
  struct Search {
    const std::wstring& name;
    std::vector<std::wstring> texts;
  } search{className, {}};
  EnumWindows(
      [](HWND hwnd, LPARAM out) -> BOOL {
        auto* s = reinterpret_cast<Search*>(out);
        if (ClassOf(hwnd) == s->name && IsWindowVisible(hwnd)) {
          wchar_t text[256] = {};
          GetWindowTextW(hwnd, text, 256);
          s->texts.push_back(text);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.texts;
}

// Puts the text on the clipboard as CF_UNICODETEXT, the window the clipboard's owner.
inline void PutOnClipboard(HWND owner, const std::wstring& text) {
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  std::memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(block);
  SetClipboardData(CF_UNICODETEXT, block);
  CloseClipboard();
}

}  // namespace uitest

inline bool operator==(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }
inline bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }
inline std::ostream& operator<<(std::ostream& out, const RECT& r) {
  return out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}
inline std::ostream& operator<<(std::ostream& out, const POINT& p) { return out << "(" << p.x << "," << p.y << ")"; }
