// The BUTTON class: clicks by mouse, Space and BM_CLICK and what they notify, auto check boxes
// and radio groups, the dialog codes, BM_SETSTYLE's redraw, and the default look following the
// focus in a dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "GoldenImage.h"
#include "UiTestSupport.h"
#include "platform/ui/controls/Button.h"

namespace {

namespace t = platform::ui::test;

// Drives BUTTON controls with simulated input and with messages, then checks their answers, the
// notifications they send and the pixels they draw. Most tests put their buttons on the visible
// pop-up in parent_, whose WM_COMMAND handler adds the id of a clicked button to clicked_. Input
// is queued, so a test pumps messages between an action and the check of its result. The dialog
// test and the golden image test build windows of their own, because they need a dialog's focus
// handling and a known background.
class ButtonTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    parent_ = Top(L"PARENT", WS_POPUP | WS_VISIBLE, RECT{10, 10, 310, 210});
    // Other notification codes are answered with 0 as well but leave no entry, so clicked_ counts
    // real clicks and nothing else.
    On(WM_COMMAND, [this](HWND, UINT, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
      if (HIWORD(wParam) == BN_CLICKED) clicked_.push_back(LOWORD(wParam));
      return 0;
    });
  }
  // The default rectangle makes a button of 80 x 24. The tests rely on that size: client point
  // (20, 10) lies inside it and (200, 100) outside.
  HWND Button(int id, DWORD style, RECT rect = RECT{10, 10, 90, 34}) {
    return Child(parent_, id, WS_VISIBLE | style, rect, 0, L"&Text", L"BUTTON");
  }
  HWND parent_ = nullptr;
  std::vector<WORD> clicked_;
};

// DisabledClick stands for two attempts, by BM_CLICK and by the mouse, and neither may count.
enum class Action { Click, PressInsideReleaseOutside, Space, BmClick, DisabledClick };

TEST_F(ButtonTest, ActionsNotifyAndChangeTheState) {
  struct Case {
    DWORD style;
    UINT checkBefore;
    Action action;
    size_t clicks;
    UINT checkAfter;
  };
  // An auto check box flips on a click, a push button has no check to change, and an auto radio
  // button that is already checked still notifies but stays checked.
  const Case cases[] = {
      {BS_AUTOCHECKBOX, BST_UNCHECKED, Action::Click, 1, BST_CHECKED},
      {BS_AUTOCHECKBOX, BST_CHECKED, Action::Click, 1, BST_UNCHECKED},
      {BS_AUTOCHECKBOX, BST_UNCHECKED, Action::PressInsideReleaseOutside, 0, BST_UNCHECKED},
      {BS_AUTOCHECKBOX, BST_UNCHECKED, Action::Space, 1, BST_CHECKED},
      {BS_AUTOCHECKBOX, BST_CHECKED, Action::BmClick, 1, BST_UNCHECKED},
      {BS_PUSHBUTTON, BST_UNCHECKED, Action::Click, 1, BST_UNCHECKED},
      {BS_PUSHBUTTON, BST_UNCHECKED, Action::PressInsideReleaseOutside, 0, BST_UNCHECKED},
      {BS_PUSHBUTTON, BST_UNCHECKED, Action::Space, 1, BST_UNCHECKED},
      {BS_DEFPUSHBUTTON, BST_UNCHECKED, Action::BmClick, 1, BST_UNCHECKED},
      {BS_PUSHBUTTON, BST_UNCHECKED, Action::DisabledClick, 0, BST_UNCHECKED},
      {BS_AUTORADIOBUTTON, BST_UNCHECKED, Action::Click, 1, BST_CHECKED},
      {BS_AUTORADIOBUTTON, BST_CHECKED, Action::Click, 1, BST_CHECKED},
  };
  // The id is raised before use, so a failure message naming case 103 means the third row, the
  // check box pressed inside and released outside.
  int id = 100;
  for (const Case& c : cases) {
    HWND button = Button(++id, c.style);
    SendMessageW(button, BM_SETCHECK, c.checkBefore, 0);
    // The list is shared by the whole loop, so the previous row's click has to go before this
    // row's are counted.
    clicked_.clear();
    switch (c.action) {
      case Action::Click:
        t::Click(button, POINT{20, 10});
        break;
      case Action::PressInsideReleaseOutside:
        t::MouseDown(button, POINT{20, 10});
        // Without this pump the press would still be in the queue and BST_PUSHED not yet set.
        t::PumpUntilIdle();
        EXPECT_TRUE(SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
        // The point is relative to the button and far outside its 80 x 24 area, so the release
        // must cancel the click.
        t::MouseMove(button, POINT{200, 100});
        t::MouseUp(button, POINT{200, 100});
        break;
      case Action::Space:
        // A key goes to the window with the focus, not to a window named in the call.
        SetFocus(button);
        t::Key(VK_SPACE);
        break;
      case Action::BmClick:
        SendMessageW(button, BM_CLICK, 0, 0);
        break;
      case Action::DisabledClick:
        EnableWindow(button, FALSE);
        SendMessageW(button, BM_CLICK, 0, 0);
        t::Click(button, POINT{20, 10});
        break;
    }
    t::PumpUntilIdle();
    EXPECT_EQ(clicked_.size(), c.clicks) << "case " << id;
    // The size check above does not stop the test, so an empty list must not be indexed here.
    if (!clicked_.empty()) {
      EXPECT_EQ(clicked_[0], id);
    }
    EXPECT_EQ(SendMessageW(button, BM_GETCHECK, 0, 0), static_cast<LRESULT>(c.checkAfter)) << "case " << id;
    // Whichever way the action ended, the button has to be up again, also after a cancelled press.
    EXPECT_FALSE(SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED) << "case " << id;
    DestroyWindow(button);
  }
}

TEST_F(ButtonTest, AutoRadioUnchecksItsGroupOnly) {
  // WS_GROUP starts a group that runs to the next control with that style: r1, r2 and r3 form one
  // group, and the fourth button starts the next.
  HWND r1 = Button(1, BS_AUTORADIOBUTTON | WS_GROUP, RECT{0, 0, 80, 20});
  HWND r2 = Button(2, BS_AUTORADIOBUTTON, RECT{0, 20, 80, 40});
  HWND r3 = Button(3, BS_AUTORADIOBUTTON, RECT{0, 40, 80, 60});
  HWND other = Button(4, BS_AUTORADIOBUTTON | WS_GROUP, RECT{0, 60, 80, 80});
  SendMessageW(r1, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(other, BM_SETCHECK, BST_CHECKED, 0);
  t::Click(r3, POINT{5, 5});
  t::PumpUntilIdle();
  EXPECT_EQ(SendMessageW(r1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(r2, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(r3, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(other, BM_GETCHECK, 0, 0), BST_CHECKED);
  // The list is not cleared after the set-up, so this also shows that BM_SETCHECK and the
  // unchecking of r1 send no click.
  EXPECT_EQ(clicked_, (std::vector<WORD>{3}));
}

TEST_F(ButtonTest, DialogCodesAndStyleChanges) {
  struct Case {
    DWORD style;
    LRESULT code;
  };
  const Case cases[] = {
      {BS_PUSHBUTTON, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
      {BS_DEFPUSHBUTTON, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
      {BS_AUTOCHECKBOX, DLGC_BUTTON},
      {BS_AUTORADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
  };
  for (const Case& c : cases) {
    // Id 7 can be used again in every pass because the button is destroyed at the end of it.
    HWND button = Button(7, c.style);
    EXPECT_EQ(SendMessageW(button, WM_GETDLGCODE, 0, 0), c.code) << c.style;
    DestroyWindow(button);
  }
  HWND button = Button(8, BS_PUSHBUTTON);
  // Both windows are painted first so that the button has no update region left. Otherwise the
  // checks below could not tell an old region from one made by BM_SETSTYLE.
  UpdateWindow(parent_);
  UpdateWindow(button);
  RECT update;
  ASSERT_FALSE(GetUpdateRect(button, &update, FALSE));
  SendMessageW(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, FALSE);
  EXPECT_FALSE(GetUpdateRect(button, &update, FALSE)) << "no redraw asked";
  EXPECT_EQ(SendMessageW(button, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  // With TRUE the button invalidates itself. No messages are pumped before the check, so the
  // region is still there to be seen.
  SendMessageW(button, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  EXPECT_TRUE(GetUpdateRect(button, &update, FALSE));
  // Fonts and images are kept; BM_SETIMAGE answers the previous image of the type.
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  EXPECT_EQ(SendMessageW(button, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));
  // The test keeps ownership of both bitmaps: replacing a hands it back without freeing it, and
  // both are deleted once the button is gone.
  HBITMAP a = CreateBitmap(4, 4, 1, 32, nullptr);
  HBITMAP b = CreateBitmap(4, 4, 1, 32, nullptr);
  EXPECT_EQ(SendMessageW(button, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(a)), 0);
  EXPECT_EQ(SendMessageW(button, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(b)), reinterpret_cast<LRESULT>(a));
  EXPECT_EQ(SendMessageW(button, BM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(b));
  // The answer depends on the type asked for: a bitmap is set, so a query for an icon finds
  // nothing.
  EXPECT_EQ(SendMessageW(button, BM_GETIMAGE, IMAGE_ICON, 0), 0);
  DestroyWindow(button);
  DeleteObject(a);
  DeleteObject(b);
}

TEST_F(ButtonTest, PushButtonsAskForButtonColoursAndBoxesForStaticColours) {
  struct Case {
    DWORD style;
    UINT asks;
  };
  const Case cases[] = {
      {BS_PUSHBUTTON, WM_CTLCOLORBTN},
      {BS_DEFPUSHBUTTON, WM_CTLCOLORBTN},
      {BS_AUTOCHECKBOX, WM_CTLCOLORSTATIC},
      {BS_AUTORADIOBUTTON, WM_CTLCOLORSTATIC},
  };
  std::vector<UINT> asked;
  HWND from = nullptr;
  // The handlers record the message and the asking window but supply no brush.
  for (UINT m : {WM_CTLCOLORBTN, WM_CTLCOLORSTATIC})
    On(m, [&asked, &from](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
      asked.push_back(message);
      from = reinterpret_cast<HWND>(lParam);
      return std::nullopt;
    });
  for (const Case& c : cases) {
    HWND button = Button(20, c.style);
    // The first paint asks for colours too. It is finished before the list is cleared, so that
    // exactly one question is expected from the forced repaint.
    UpdateWindow(parent_);
    UpdateWindow(button);
    asked.clear();
    InvalidateRect(button, nullptr, TRUE);
    UpdateWindow(button);
    EXPECT_EQ(asked, (std::vector<UINT>{c.asks})) << c.style;
    EXPECT_EQ(from, button);
    DestroyWindow(button);
  }
  // The handlers see locals of this test: gone before they are.
  uitest::Handlers().erase(WM_CTLCOLORBTN);
  uitest::Handlers().erase(WM_CTLCOLORSTATIC);
}

// FALSE leaves every message to the dialog manager, so the changes of the default button seen
// below come from the system's handling.
INT_PTR CALLBACK QuietDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

TEST_F(ButtonTest, TheFocusedPushButtonLooksDefaultInADialog) {
  const DialogItemTemplate items[] = {
      {L"BUTTON", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 4, 4, 50, 14, L"OK"},
      {L"BUTTON", 3, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 60, 4, 50, 14, L"Other"},
      {L"BUTTON", 4, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 4, 24, 50, 10, L"Check"},
  };
  DialogTemplate tmpl{};
  tmpl.style = DS_SETFONT | WS_POPUP | WS_VISIBLE;
  tmpl.cx = 120;
  tmpl.cy = 40;
  tmpl.face = L"MS Shell Dlg";
  tmpl.pointSize = 8;
  tmpl.itemCount = 3;
  tmpl.items = items;
  HWND dialog = CreateDialogIndirectParamW(nullptr, &tmpl, nullptr, QuietDialogProc, 0);
  ASSERT_NE(dialog, nullptr);
  HWND ok = GetDlgItem(dialog, IDOK), other = GetDlgItem(dialog, 3), check = GetDlgItem(dialog, 4);
  // The low word is the id of the default button and the high word says that there is one.
  EXPECT_EQ(SendMessageW(dialog, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
  // The kind of a button is held in the low style bits, so reading them shows whether it currently
  // has the default look.
  const auto type = [](HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)) & BS_TYPEMASK; };
  SetFocus(other);
  EXPECT_EQ(type(other), BS_DEFPUSHBUTTON);
  EXPECT_EQ(type(ok), BS_PUSHBUTTON);
  EXPECT_TRUE(SendMessageW(other, BM_GETSTATE, 0, 0) & BST_FOCUS);
  // A check box cannot take the default look, so it goes back from the button that had the focus
  // to the dialog's own default, OK.
  SetFocus(check);
  EXPECT_EQ(type(other), BS_PUSHBUTTON);
  EXPECT_EQ(type(ok), BS_DEFPUSHBUTTON);
  // CheckDlgButton and IsDlgButtonChecked go through the button.
  EXPECT_TRUE(CheckDlgButton(dialog, 4, BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dialog, 4), BST_CHECKED);
  DestroyWindow(dialog);
}

TEST_F(ButtonTest, TheFourKindsDrawAsTheirGoldenImage) {
  HWND panel = Top(L"PANEL", WS_POPUP | WS_VISIBLE, RECT{20, 20, 220, 110}, 0, nullptr,
                   uitest::PaneClassWith(L"FacePane", 0, GetSysColorBrush(COLOR_BTNFACE)));
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  const struct {
    int id;
    DWORD style;
    RECT rect;
    const wchar_t* text;
  } buttons[] = {
      {1, BS_PUSHBUTTON, {4, 4, 84, 28}, L"&Push"},
      {2, BS_DEFPUSHBUTTON, {100, 4, 180, 28}, L"Default"},
      {3, BS_AUTOCHECKBOX, {4, 34, 94, 54}, L"Check"},
      {4, BS_AUTORADIOBUTTON, {100, 34, 190, 54}, L"Radio"},
      {5, BS_PUSHBUTTON | WS_DISABLED, {4, 60, 84, 84}, L"Disabled"},
      {6, BS_PUSHBUTTON | BS_BITMAP, {100, 60, 180, 84}, L""},
  };
  // The image button shows a 16 x 8 bitmap: red on the left half, blue on the right.
  HDC screen = GetDC(nullptr);
  // The bitmap is made from the screen's context because a new memory context holds a monochrome
  // bitmap, and one compatible with that would lose the red and blue.
  HBITMAP picture = CreateCompatibleBitmap(screen, 16, 8);
  ReleaseDC(nullptr, screen);
  {
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, picture);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT left{0, 0, 8, 8}, right{8, 0, 16, 8};
    FillRect(memory, &left, red);
    FillRect(memory, &right, blue);
    // A bitmap can be selected into one context at a time, so it is released here before the
    // button has to draw it.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(red);
    DeleteObject(blue);
  }
  for (const auto& b : buttons) {
    HWND button = Child(panel, b.id, WS_VISIBLE | b.style, b.rect, 0, b.text, L"BUTTON");
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (b.id == 3 || b.id == 4) SendMessageW(button, BM_SETCHECK, BST_CHECKED, 0);
    if (b.id == 6) SendMessageW(button, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
  }
  UpdateWindow(panel);
  // The children are updated one by one after the panel, so that none is captured before it has
  // painted.
  for (HWND c = GetWindow(panel, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) UpdateWindow(c);
  const platform::ui::Capture image = platform::ui::CaptureWindow(panel);
  uitest::SaveScreenshot(panel, "buttons");
  // The pixel checks below read the stored image, not the fresh capture, so a wrong golden image
  // cannot pass just because the drawing agrees with it.
  const platform::ui::Capture expected = uitest::ExpectMatchesGolden(image, "buttons");
  // The golden image has the default button's black frame, the tick and the radio's dot.
  EXPECT_EQ(expected.Pixel(100, 16), RGB(0, 0, 0));
  EXPECT_NE(expected.Pixel(4, 16), RGB(0, 0, 0)) << "the plain button has no black frame";
  EXPECT_EQ(expected.Pixel(4 + 6, 34 + 3 + 7), GetSysColor(COLOR_WINDOWTEXT)) << "the tick";
  EXPECT_EQ(expected.Pixel(100 + 6, 34 + 3 + 6), GetSysColor(COLOR_WINDOWTEXT)) << "the dot";
  // The button spans x 100 to 180, so its centre is 140 and the 16 pixel image covers 132 to 148.
  // Four pixels left of the centre is red, four right is blue, and y 72 is the middle of 60 to 84.
  EXPECT_EQ(expected.Pixel(140 - 4, 72), RGB(255, 0, 0)) << "the image's left half";
  EXPECT_EQ(expected.Pixel(140 + 4, 72), RGB(0, 0, 255)) << "the image's right half";
  // The panel goes first because its image button still refers to the picture.
  DestroyWindow(panel);
  DeleteObject(picture);
}

}  // namespace
