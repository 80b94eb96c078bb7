// The toolbar as the online shell's toolbar area makes it (0x56000100, the legacy record size, a
// 16 x 15 image list, texts in the string pool and kept as the buttons' data): clicks on push,
// check, disabled buttons and separators, a press released elsewhere, deletion shifting the
// buttons after it, the string pool, sizing to the parent, the tooltip's questions going to the
// parent, and the picture of a row with a checked and a disabled button.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GoldenImage.h"
#include "UiTestSupport.h"
#include "platform/ui/atl/AtlCtrls.h"
#include "platform/ui/controls/Toolbar.h"
#include "platform/ui/controls/Tooltip.h"
#include "platform/win32/VirtualClock.h"

namespace {

namespace t = platform::ui::test;
using platform::VirtualClock;

constexpr int kPush = 101, kCheck = 102, kDisabled = 103;

// A 16 x 15 image: a square of the colour on black, which the image list takes as transparent.
HBITMAP Square(COLORREF color) {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 15);
  HGDIOBJ old = SelectObject(memory, bitmap);
  RECT all{0, 0, 16, 15};
  FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HBRUSH brush = CreateSolidBrush(color);
  RECT inner{3, 2, 13, 12};
  FillRect(memory, &inner, brush);
  DeleteObject(brush);
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return bitmap;
}

// The visible tooltip windows' texts.
std::vector<std::wstring> ShowingTips() { return uitest::VisibleTopLevelTexts(TOOLTIPS_CLASSW); }

class ToolbarTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    parent_ = Top(L"CONTROL", WS_POPUP | WS_VISIBLE, RECT{40, 40, 440, 340});
    // The parent logs the commands with the button's checked state at that moment, and answers
    // the tooltip as the toolbar area does: the button's text from the pool, or the disabled text.
    On(WM_COMMAND, [this](HWND, UINT, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
      const int id = LOWORD(wParam);
      log_.push_back("command " + std::to_string(id) + " code " + std::to_string(HIWORD(wParam)) +
                     (reinterpret_cast<HWND>(lParam) == bar_.m_hWnd ? " from the bar" : " from elsewhere") +
                     (bar_.IsButtonChecked(id) ? " checked" : ""));
      return 0;
    });
    On(WM_NOTIFY, [this](HWND, UINT, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
      auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
      if (info->hdr.code != TTN_GETDISPINFOW) return 0;
      const bool fromTip = info->hdr.hwndFrom == bar_.GetToolTips() && info->hdr.hwndFrom != nullptr;
      log_.push_back("tip " + std::to_string(info->hdr.idFrom) + (fromTip ? " from the tooltip" : " from elsewhere"));
      const int id = static_cast<int>(info->hdr.idFrom);
      TBBUTTON button{};
      if (!bar_.GetButton(bar_.CommandToIndex(id), &button)) return 0;
      if (bar_.IsButtonEnabled(id))
        bar_.GetString(static_cast<int>(button.dwData), tipText_, 300);
      else
        wcscpy(tipText_, L"This button is currently disabled!");
      info->lpszText = tipText_;
      info->hinst = nullptr;
      return 1;
    });
  }
  void TearDown() override {
    if (bar_.IsWindow()) bar_.DestroyWindow();
    if (images_) ImageList_Destroy(images_);
    UiTest::TearDown();
  }

  // A push button, a separator, a check button and a disabled button, texts "Show tree",
  // "Print" and "Refresh".
  void Make(DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | TBSTYLE_TOOLTIPS) {
    ASSERT_NE(bar_.Create(parent_, nullptr, nullptr, style, WS_EX_CONTROLPARENT), nullptr);
    bar_.SetButtonStructSize(20);
    images_ = ImageList_Create(16, 15, ILC_COLOR32 | ILC_MASK, 4, 4);
    for (COLORREF color : {RGB(0, 120, 215), RGB(0, 160, 0), RGB(200, 0, 0)}) {
      HBITMAP image = Square(color);
      ImageList_AddMasked(images_, image, RGB(0, 0, 0));
      DeleteObject(image);
    }
    bar_.SetImageList(images_);
    const int first = bar_.AddStrings(L"Show tree\0");
    bar_.AddStrings(L"Print\0");
    bar_.AddStrings(L"Refresh\0");
    const TBBUTTON buttons[] = {
        {0, kPush, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, static_cast<DWORD_PTR>(first), -1},
        {0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, {}, 0, -1},
        {1, kCheck, TBSTATE_ENABLED, TBSTYLE_CHECK, {}, static_cast<DWORD_PTR>(first + 1), -1},
        {2, kDisabled, 0, TBSTYLE_BUTTON, {}, static_cast<DWORD_PTR>(first + 2), -1},
    };
    ASSERT_TRUE(bar_.AddButtons(4, buttons));
    t::PumpUntilIdle();
  }
  POINT CentreOf(int index) {
    RECT rect{};
    EXPECT_TRUE(bar_.GetItemRect(index, &rect));
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  }

  VirtualClock::Scope clock_{1000};
  HWND parent_ = nullptr;
  WTL::CToolBarCtrl bar_;
  HIMAGELIST images_ = nullptr;
  wchar_t tipText_[300] = {};
  std::vector<std::string> log_;
};

TEST_F(ToolbarTest, ButtonsSitInARowAndTheBarFitsItsParent) {
  Make();
  EXPECT_EQ(bar_.GetButtonCount(), 4);
  const RECT expected[] = {{0, 2, 24, 24}, {24, 2, 32, 24}, {32, 2, 56, 24}, {56, 2, 80, 24}};
  for (int i = 0; i < 4; ++i) {
    RECT rect{};
    EXPECT_TRUE(bar_.GetItemRect(i, &rect));
    EXPECT_EQ(rect, expected[i]) << i;
  }
  EXPECT_EQ(RectInParent(bar_), (RECT{0, 0, 400, 26}));
  // The parent grows; TB_AUTOSIZE follows it.
  SetWindowPos(parent_, nullptr, 0, 0, 500, 300, SWP_NOMOVE | SWP_NOZORDER);
  bar_.AutoSize();
  EXPECT_EQ(RectInParent(bar_), (RECT{0, 0, 500, 26}));
  // Placed elsewhere, it goes back to the top on its WM_SIZE (the shell's toolbar swallows it).
  SetWindowPos(bar_, nullptr, 10, 40, 200, 60, SWP_NOZORDER);
  EXPECT_EQ(RectInParent(bar_), (RECT{0, 0, 500, 26}));
  // A separator as wide as its iBitmap; hidden buttons take no room.
  const TBBUTTON more[] = {{20, 0, TBSTATE_ENABLED, TBSTYLE_SEP, {}, 0, -1},
                           {0, 104, TBSTATE_ENABLED | TBSTATE_HIDDEN, TBSTYLE_BUTTON, {}, 0, -1},
                           {0, 105, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, -1}};
  ASSERT_TRUE(bar_.AddButtons(3, more));
  RECT rect{};
  EXPECT_TRUE(bar_.GetItemRect(4, &rect));
  EXPECT_EQ(rect, (RECT{80, 2, 100, 24}));
  EXPECT_FALSE(bar_.GetItemRect(5, &rect)) << "hidden";
  EXPECT_TRUE(bar_.GetItemRect(6, &rect));
  EXPECT_EQ(rect, (RECT{100, 2, 124, 24}));
  TBBUTTON read{};
  EXPECT_TRUE(bar_.GetButton(2, &read));
  EXPECT_EQ(read.idCommand, kCheck);
  EXPECT_EQ(read.fsStyle, TBSTYLE_CHECK);
  EXPECT_EQ(read.dwData, 1u);
  EXPECT_EQ(read.iString, -1);
  EXPECT_FALSE(bar_.GetButton(7, &read));
}

TEST_F(ToolbarTest, ClicksSendCommandsOnlyFromEnabledButtons) {
  Make();
  struct Step {
    const char* what;
    int index;  // the button clicked
    std::vector<std::string> log;
    bool checkedAfter;
  } steps[] = {
      {"push", 0, {"command 101 code 0 from the bar"}, false},
      {"check: checked when the command comes", 2, {"command 102 code 0 from the bar checked"}, true},
      {"separator", 1, {}, true},
      {"disabled", 3, {}, true},
      {"check again: unchecked", 2, {"command 102 code 0 from the bar"}, false},
  };
  for (const Step& step : steps) {
    log_.clear();
    t::Click(bar_, CentreOf(step.index));
    t::PumpUntilIdle();
    EXPECT_EQ(log_, step.log) << step.what;
    EXPECT_EQ(bar_.IsButtonChecked(kCheck) != FALSE, step.checkedAfter) << step.what;
  }
  // Enabled by message, the third button answers clicks too.
  EXPECT_FALSE(bar_.IsButtonEnabled(kDisabled));
  EXPECT_TRUE(bar_.EnableButton(kDisabled, TRUE));
  EXPECT_TRUE(bar_.IsButtonEnabled(kDisabled));
  log_.clear();
  t::Click(bar_, CentreOf(3));
  t::PumpUntilIdle();
  EXPECT_EQ(log_, std::vector<std::string>{"command 103 code 0 from the bar"});
  EXPECT_FALSE(bar_.EnableButton(999, TRUE));
  EXPECT_FALSE(bar_.IsButtonChecked(999));
}

TEST_F(ToolbarTest, APressReleasedOutsideTheButtonDoesNothing) {
  Make();
  struct Case {
    const char* what;
    int index;
    POINT release;
  } cases[] = {
      {"push, released below the bar", 0, POINT{12, 60}},
      {"push, released on the next button", 0, POINT{44, 12}},
      {"check, released outside", 2, POINT{300, 12}},
  };
  for (const Case& c : cases) {
    log_.clear();
    const POINT at = CentreOf(c.index);
    t::MouseDown(bar_, at);
    t::PumpUntilIdle();
    EXPECT_EQ(GetCapture(), bar_.m_hWnd) << c.what;
    TBBUTTON button{};
    bar_.GetButton(c.index, &button);
    EXPECT_NE(bar_.GetState(button.idCommand) & TBSTATE_PRESSED, 0) << c.what;
    t::MouseMove(bar_, c.release);
    t::MouseUp(bar_, c.release);
    t::PumpUntilIdle();
    EXPECT_TRUE(log_.empty()) << c.what;
    EXPECT_EQ(GetCapture(), nullptr) << c.what;
    EXPECT_EQ(bar_.GetState(button.idCommand) & TBSTATE_PRESSED, 0) << c.what;
    EXPECT_FALSE(bar_.IsButtonChecked(kCheck)) << c.what;
  }
}

TEST_F(ToolbarTest, DeletingAButtonMovesTheOnesAfterIt) {
  Make();
  const int index = bar_.CommandToIndex(kCheck);
  EXPECT_EQ(index, 2);
  ASSERT_TRUE(bar_.DeleteButton(index));
  EXPECT_EQ(bar_.GetButtonCount(), 3);
  EXPECT_EQ(bar_.CommandToIndex(kCheck), -1);
  EXPECT_EQ(bar_.CommandToIndex(kDisabled), 2);
  RECT rect{};
  EXPECT_TRUE(bar_.GetItemRect(2, &rect));
  EXPECT_EQ(rect, (RECT{32, 2, 56, 24})) << "where the deleted button was";
  EXPECT_TRUE(bar_.GetItemRect(0, &rect));
  EXPECT_EQ(rect, (RECT{0, 2, 24, 24})) << "before it: unchanged";
  EXPECT_FALSE(bar_.GetItemRect(3, &rect));
  EXPECT_FALSE(bar_.DeleteButton(3));
  // The button now under the old place answers the click.
  t::Click(bar_, POINT{44, 12});
  t::PumpUntilIdle();
  EXPECT_TRUE(log_.empty()) << "103 is still disabled";
  bar_.EnableButton(kDisabled);
  t::Click(bar_, POINT{44, 12});
  t::PumpUntilIdle();
  EXPECT_EQ(log_, std::vector<std::string>{"command 103 code 0 from the bar"});
}

TEST_F(ToolbarTest, TheStringPoolKeepsLongTextsWhole) {
  Make();
  const std::wstring longText = std::wstring(255, L'x') + L"...";
  ASSERT_EQ(longText.size(), 258u);
  std::wstring list = L"short";
  list.push_back(L'\0');
  list += longText;
  list.push_back(L'\0');
  list.push_back(L'\0');
  EXPECT_EQ(bar_.AddStrings(list.c_str()), 3) << "after the three of the buttons";
  wchar_t buffer[300] = {};
  EXPECT_EQ(bar_.GetString(4, buffer, 300), 258);
  EXPECT_EQ(std::wstring(buffer), longText);
  EXPECT_EQ(bar_.GetString(3, buffer, 300), 5);
  EXPECT_EQ(std::wstring(buffer), L"short");
  // A small buffer gets the start of the text.
  wchar_t small[5] = {};
  bar_.GetString(4, small, 5);
  EXPECT_EQ(std::wstring(small), L"xxxx");
  EXPECT_EQ(bar_.GetString(5, buffer, 300), -1);
  EXPECT_EQ(bar_.AddStrings(L"\0"), 5) << "an empty list adds nothing";
  EXPECT_EQ(bar_.GetString(5, buffer, 300), -1);
}

TEST_F(ToolbarTest, HoveringAButtonAsksTheParentForItsTip) {
  Make();
  ASSERT_NE(bar_.GetToolTips(), nullptr);
  EXPECT_EQ(SendMessageW(bar_.GetToolTips(), TTM_GETTOOLCOUNT, 0, 0), 3) << "one per button, none for the separator";
  struct Case {
    int index;
    std::string asked;
    std::wstring shows;
  } cases[] = {
      {0, "tip 101 from the tooltip", L"Show tree"},
      {2, "tip 102 from the tooltip", L"Print"},
      {3, "tip 103 from the tooltip", L"This button is currently disabled!"},
  };
  for (const Case& c : cases) {
    // Off the buttons first (on the bar: the platform has no mouse-leave tracking), so that each
    // button starts from the initial delay.
    t::MouseMove(bar_, POINT{300, 12});
    t::PumpUntilIdle();
    EXPECT_TRUE(ShowingTips().empty());
    log_.clear();
    t::MouseMove(bar_, CentreOf(c.index));
    t::PumpUntilIdle();
    t::AdvanceAndPump(499);
    EXPECT_TRUE(log_.empty()) << c.index;
    t::AdvanceAndPump(1);
    EXPECT_EQ(log_, std::vector<std::string>{c.asked}) << c.index;
    EXPECT_EQ(ShowingTips(), std::vector<std::wstring>{c.shows}) << c.index;
  }
  // Without TBSTYLE_TOOLTIPS there is no tooltip.
  bar_.DestroyWindow();
  ImageList_Destroy(std::exchange(images_, nullptr));
  Make(WS_CHILD | WS_VISIBLE);
  EXPECT_EQ(bar_.GetToolTips(), nullptr);
}

TEST_F(ToolbarTest, ARowWithACheckedAndADisabledButtonLooksAsBefore) {
  Make(WS_CHILD | WS_VISIBLE | CCS_NORESIZE);
  SetWindowPos(bar_, nullptr, 0, 0, 100, 26, SWP_NOZORDER);
  bar_.CheckButton(kCheck);
  t::PumpUntilIdle();
  uitest::ExpectMatchesGolden(platform::ui::CaptureWindow(bar_), "toolbar-row");
}

}  // namespace
