// The drop-down list combo box: the notification order of the user's gestures (mouse and keys),
// a parent that puts the old selection back in CBN_SELENDOK, the geometry of the closed field and
// of the dropped list (resized in CBN_DROPDOWN, above the field near the bottom of the work
// area), the list's colour message, the list messages, the styles that are refused, and the
// pictures of a closed and an open combo box.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "GoldenImage.h"
#include "UiTestSupport.h"
#include "platform/ui/atl/AtlCtrls.h"
#include "platform/ui/controls/ComboBox.h"
#include "platform/ui/controls/Edit.h"
#include "platform/win32/DebugOutput.h"

namespace {

namespace t = platform::ui::test;
using uitest::PumpDialog;

// Opens drop-down lists in a small test dialog and checks what the parent hears, where the list
// appears and what is drawn. ParentProc turns the combo box's WM_COMMAND codes into names in the
// Parent object that g_parent points to, and callbacks there let a test answer as a real parent
// would. A typical test creates a box with Combo, calls Start to give it the focus and drop the
// codes of the set-up, then sends input and pumps the dialog before comparing. The edit control
// gives the focus somewhere to go when Tab leaves the combo box.
constexpr int kComboId = 10;
constexpr int kEditId = 11;

// The order matters to the tests: Banana at 1 and Blueberry at 3 share a first letter for the
// typing cases, and the twelve entries are more than the seven rows of the scrolling cases.
const wchar_t* const kFruit[] = {L"Apple", L"Banana",  L"Cherry", L"Blueberry", L"Date",  L"Elderberry",
                                 L"Fig",   L"Grape",   L"Kiwi",   L"Lemon",     L"Mango", L"Nectarine"};

// What the dialog hears from the combo box, and what a test lets it answer.
struct Parent {
  // Codes are kept in order of arrival, so a comparison checks their sequence as well as their
  // number.
  std::vector<std::wstring> codes;
  std::function<bool(HWND combo, WORD code)> onCommand;  // true: answered, not passed on
  // When this is empty the question is recorded but left unanswered, and the list gets its usual
  // colours.
  std::function<HBRUSH(HWND list)> onListColour;
  std::vector<HWND> listColourAskers;
};
// A dialog procedure is a plain function without access to the fixture, so it reaches the running
// test's Parent through this pointer. SetUp sets it before the dialog exists and TearDown clears
// it after the dialog is gone.
Parent* g_parent = nullptr;

// A code without a name here still gives a readable entry, so an unexpected notification shows up
// in a failed comparison instead of being lost.
std::wstring CodeName(WORD code) {
  switch (code) {
    case CBN_SELCHANGE: return L"SELCHANGE";
    case CBN_DBLCLK: return L"DBLCLK";
    case CBN_SETFOCUS: return L"SETFOCUS";
    case CBN_KILLFOCUS: return L"KILLFOCUS";
    case CBN_DROPDOWN: return L"DROPDOWN";
    case CBN_CLOSEUP: return L"CLOSEUP";
    case CBN_SELENDOK: return L"SELENDOK";
    case CBN_SELENDCANCEL: return L"SELENDCANCEL";
    default: return L"code " + std::to_wstring(code);
  }
}

INT_PTR CALLBACK ParentProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!g_parent) return FALSE;
  // The edit control sends WM_COMMAND too. The id check keeps its notifications out of the
  // recorded order.
  if (message == WM_COMMAND && LOWORD(wParam) == kComboId) {
    const WORD code = HIWORD(wParam);
    g_parent->codes.push_back(CodeName(code));
    return g_parent->onCommand && g_parent->onCommand(reinterpret_cast<HWND>(lParam), code) ? TRUE : FALSE;
  }
  if (message == WM_CTLCOLORLISTBOX) {
    g_parent->listColourAskers.push_back(reinterpret_cast<HWND>(lParam));
    // For the colour messages a dialog procedure returns the brush itself as its result, not TRUE.
    if (g_parent->onListColour) return reinterpret_cast<INT_PTR>(g_parent->onListColour(reinterpret_cast<HWND>(lParam)));
  }
  return FALSE;
}

RECT WindowRect(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

// The visible "ComboLBox" pop-up of the thread, if any.
HWND OpenList() { return uitest::VisibleTopLevelOf(L"ComboLBox"); }

// CB_GETLBTEXT is not told the size of the buffer, so this is good for entries of up to 63
// characters, which the short test entries keep to.
std::wstring Selected(HWND combo) {
  const int index = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
  if (index < 0) return L"(none)";
  wchar_t text[64] = {};
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
  return text;
}

class ComboBoxTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    g_parent = &parent_;
    const DialogItemTemplate items[] = {
        {L"EDIT", kEditId, WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 120, 4, 60, 12, L""},
    };
    dialog_ = uitest::CreateTestDialog(items, 200, 150, ParentProc);
    ASSERT_NE(dialog_, nullptr);
    t::SetLogName(dialog_, L"DIALOG");
    edit_ = GetDlgItem(dialog_, kEditId);
  }
  void TearDown() override {
    // A test may already have destroyed the dialog. Pumping afterwards delivers what is still
    // queued while g_parent is valid.
    if (IsWindow(dialog_)) DestroyWindow(dialog_);
    t::PumpUntilIdle();
    g_parent = nullptr;
    uitest::UiTest::TearDown();
  }

  // A drop-down list in the dialog's GUI font, first in the tab order, with entries.
  HWND Combo(int height, size_t entries, DWORD extraStyle = 0, POINT at = POINT{10, 10}, int width = 150) {
    // The height passed in includes room for the dropped list. The closed field keeps its own
    // height whatever is given here.
    HWND combo = CreateWindowExW(WS_EX_CLIENTEDGE, L"COMBOBOX", L"",
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | extraStyle, at.x, at.y,
                                 width, height, dialog_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kComboId)), nullptr,
                                 nullptr);
    EXPECT_NE(combo, nullptr);
    if (!combo) return nullptr;
    // The tab order follows the Z order, and the edit control was created first. Moving the combo
    // box to the top puts it ahead, so that Tab leads from it to the edit control.
    SetWindowPos(combo, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessageW(combo, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    // The modulo starts the fruit again after twelve, so a larger count would give repeated
    // entries, not a read past the array.
    for (size_t i = 0; i < entries; ++i) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kFruit[i % 12]));
    return combo;
  }
  // The codes are cleared last, after the pump, so that the SETFOCUS from taking the focus is
  // missing from the expected lists. A selection of -1 starts with nothing selected.
  void Start(HWND combo, int selection) {
    SetFocus(combo);
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
    PumpDialog(dialog_);
    parent_.codes.clear();
  }

  Parent parent_;
  HWND dialog_ = nullptr;
  HWND edit_ = nullptr;
};

// The centre of row n of the open list, in the list's client coordinates.
POINT Row(int n) { return POINT{30, n * 13 + 6}; }

TEST_F(ComboBoxTest, GesturesGiveTheirNotificationsInOneOrder) {
  using Step = std::function<void(HWND combo, HWND dialog)>;
  // The same step serves for opening and closing: a second click on the field while the list is
  // open cancels it.
  const Step clickField = [](HWND combo, HWND dialog) {
    t::Click(combo, POINT{20, 8});
    PumpDialog(dialog);
  };
  const auto key = [](UINT vk, unsigned modifiers = 0) {
    return Step([=](HWND, HWND dialog) {
      t::Key(vk, modifiers);
      PumpDialog(dialog);
    });
  };
  // The list is looked up when the step runs, since it does not exist when the table is built. A
  // failed ASSERT leaves this step alone, and the steps after it still run.
  const auto clickRow = [](int row) {
    return Step([=](HWND, HWND dialog) {
      HWND list = OpenList();
      ASSERT_NE(list, nullptr) << "the list is not open";
      t::Click(list, Row(row));
      PumpDialog(dialog);
    });
  };
  // Moving the mouse highlights the row without any notification. The choice is reported when
  // Enter accepts it.
  const auto hoverRow = [](int row) {
    return Step([=](HWND, HWND dialog) {
      HWND list = OpenList();
      ASSERT_NE(list, nullptr) << "the list is not open";
      t::MouseMove(list, Row(row));
      PumpDialog(dialog);
    });
  };
  // The combo box ends at x 160 in the dialog and its list is as wide, so x 250 misses both.
  const Step clickOutside = [](HWND, HWND dialog) {
    t::Click(dialog, POINT{250, 200});
    PumpDialog(dialog);
  };
  const auto type = [](const wchar_t* text) {
    return Step([=](HWND, HWND dialog) {
      t::Type(text);
      PumpDialog(dialog);
    });
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::wstring> codes;
    std::wstring selected;
    // Rows that leave this out expect the focus to stay. The Tab row is the one that sets it to
    // false.
    bool focusStays = true;
  };
  // SELCHANGE follows CLOSEUP after a mouse pick but comes at once for an arrow key. In the Escape
  // row, Down moves from Apple to Banana and reports it, then Escape puts Apple back after closing
  // and reports that too. Typing b three times goes from Apple to Banana, to Blueberry and round
  // to Banana again, whatever the case of the letter. Picking the entry already selected gives
  // SELENDOK without SELCHANGE.
  const Case cases[] = {
      {"click to open, click the third entry", {clickField, clickRow(2)}, {L"DROPDOWN", L"SELENDOK", L"CLOSEUP", L"SELCHANGE"}, L"Cherry"},
      {"click to open, Escape", {clickField, key(VK_ESCAPE)}, {L"DROPDOWN", L"SELENDCANCEL", L"CLOSEUP"}, L"Apple"},
      {"click to open, click outside", {clickField, clickOutside}, {L"DROPDOWN", L"SELENDCANCEL", L"CLOSEUP"}, L"Apple"},
      {"click to open, click the field again", {clickField, clickField}, {L"DROPDOWN", L"SELENDCANCEL", L"CLOSEUP"}, L"Apple"},
      {"click to open, click the entry already selected", {clickField, clickRow(0)}, {L"DROPDOWN", L"SELENDOK", L"CLOSEUP"}, L"Apple"},
      {"click to open, point at the fourth entry, Enter", {clickField, hoverRow(3), key(VK_RETURN)},
       {L"DROPDOWN", L"SELENDOK", L"CLOSEUP", L"SELCHANGE"}, L"Blueberry"},
      {"Down twice on the closed field", {key(VK_DOWN), key(VK_DOWN)}, {L"SELCHANGE", L"SELCHANGE"}, L"Cherry"},
      {"Up on the first entry", {key(VK_UP)}, {}, L"Apple"},
      {"End, then Right past the last", {key(VK_END), key(VK_RIGHT)}, {L"SELCHANGE"}, L"Nectarine"},
      {"Alt+Down, Down, Enter", {key(VK_DOWN, t::kAlt), key(VK_DOWN), key(VK_RETURN)}, {L"DROPDOWN", L"SELCHANGE", L"SELENDOK", L"CLOSEUP"}, L"Banana"},
      {"F4, F4", {key(VK_F4), key(VK_F4)}, {L"DROPDOWN", L"SELENDOK", L"CLOSEUP"}, L"Apple"},
      {"F4, Down, Escape: the opening's entry back", {key(VK_F4), key(VK_DOWN), key(VK_ESCAPE)},
       {L"DROPDOWN", L"SELCHANGE", L"SELENDCANCEL", L"CLOSEUP", L"SELCHANGE"}, L"Apple"},
      {"Tab away with the list open", {key(VK_DOWN, t::kAlt), key(VK_TAB)},
       {L"DROPDOWN", L"SELENDCANCEL", L"CLOSEUP", L"KILLFOCUS"}, L"Apple", false},
      {"a letter, the same letter, again", {type(L"b"), type(L"b"), type(L"B")}, {L"SELCHANGE", L"SELCHANGE", L"SELCHANGE"}, L"Banana"},
      {"a letter no entry starts with", {type(L"z")}, {}, L"Apple"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new combo box for each row keeps the selection and any typing state of one gesture out of
    // the next.
    HWND combo = Combo(200, 12);
    Start(combo, 0);
    for (const Step& step : c.steps) step(combo, dialog_);
    EXPECT_EQ(parent_.codes, c.codes);
    EXPECT_EQ(Selected(combo), c.selected);
    EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE);
    EXPECT_EQ(OpenList(), nullptr);
    // An open list follows the mouse by capture, and a capture left behind would take the clicks
    // meant for other windows.
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetFocus() == combo, c.focusStays);
    // The old box must be gone before the next pass, which creates another with the same id.
    DestroyWindow(combo);
    PumpDialog(dialog_);
  }
}

TEST_F(ComboBoxTest, AParentThatPutsTheOldEntryBackInSelEndOkKeepsIt) {
  // As a locked control does: the pick is undone before the list closes, and nothing changed.
  HWND combo = Combo(200, 12);
  Start(combo, 1);
  // The handler runs inside the notification, while the pick of row 4 is still pending. By putting
  // index 1 back it makes the selection equal to the one at opening, which is why no SELCHANGE
  // follows.
  parent_.onCommand = [](HWND from, WORD code) {
    if (code != CBN_SELENDOK) return false;
    SendMessageW(from, CB_SETCURSEL, 1, 0);
    return true;
  };
  t::Click(combo, POINT{20, 8});
  PumpDialog(dialog_);
  HWND list = OpenList();
  ASSERT_NE(list, nullptr);
  t::Click(list, Row(4));
  PumpDialog(dialog_);
  EXPECT_EQ(parent_.codes, (std::vector<std::wstring>{L"DROPDOWN", L"SELENDOK", L"CLOSEUP"}));
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Selected(combo), L"Banana");
  wchar_t text[32] = {};
  // The selection and the text shown are checked apart, because a field could keep the picked
  // entry although the index was restored.
  GetWindowTextW(combo, text, 32);
  EXPECT_STREQ(text, L"Banana") << "the field shows the entry put back";
}

TEST_F(ComboBoxTest, TheClosedFieldKeepsItsHeightAndTheListTakesTheRest) {
  HWND combo = Combo(200, 12);
  // Index -1 asks for the height of the closed field, and an index from 0 up for a row of the
  // list.
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 15);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0), 13);
  RECT r = WindowRect(combo);
  // 15 for the field, 1 + 1 around it and 2 + 2 for the client edge make 21, although the window
  // was created with a height of 200.
  EXPECT_EQ(r.bottom - r.top, 21) << "field 15, a pixel above and below, the client edge";
  EXPECT_EQ(r.right - r.left, 150);
  // A later size keeps the closed height too; a move keeps the dropped height.
  MoveWindow(combo, 12, 12, 140, 300, TRUE);
  r = WindowRect(combo);
  EXPECT_EQ(r.bottom - r.top, 21);
  EXPECT_EQ(r.right - r.left, 140);
  // A window created in the system font is measured again with the font it is given.
  HWND plain = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | CBS_DROPDOWNLIST, 0, 60, 100, 100, dialog_, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(plain, nullptr);
  // The system font is larger than the GUI font, so this height has to be above the 15 measured
  // for the other box.
  const LRESULT systemField = SendMessageW(plain, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  EXPECT_GT(systemField, 15);
  SendMessageW(plain, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  r = WindowRect(plain);
  // The same sum without the client edge: 15 + 2 = 17. The new font alone shrank the window, as no
  // size was set.
  EXPECT_EQ(r.bottom - r.top, 17) << "no client edge";
}

TEST_F(ComboBoxTest, TheListOpensWithTheHeightSetInDropDownBelowOrAboveTheField) {
  struct Case {
    const char* what;
    size_t entries;
    // In the last row 768 - 60 puts the dialog at 708 and the field's bottom at 739 or lower.
    // Seven rows of 13 need 91 pixels, so they do not fit above 768 and the list has to open
    // upwards.
    int dialogTop;  // screen y of the dialog
    int rows;
    bool scrollBar;
    bool above;
  };
  const Case cases[] = {
      {"twelve entries: seven rows and a bar", 12, 20, 7, true, false},
      {"three entries: three rows, no bar", 3, 20, 3, false, false},
      {"near the bottom of the work area: above the field", 12, 768 - 60, 7, true, true},
  };
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(dialog_, MONITOR_DEFAULTTONEAREST), &monitor);
  // The last row of the table is worked out from this height, so on another screen the test stops
  // here and not at a puzzling position later.
  ASSERT_EQ(monitor.rcWork.bottom, 768) << "the virtual screen's work area";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetWindowPos(dialog_, nullptr, 20, c.dialogTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    HWND combo = Combo(24, c.entries);  // the height a layout gives: no room for a list
    Start(combo, 0);
    // The parent enlarges the box while the list is about to open, so the new height must count
    // for this very opening. The field height 15 times 7 gives 105, from which the test expects
    // seven whole rows when there are enough entries.
    parent_.onCommand = [](HWND from, WORD code) {
      if (code == CBN_DROPDOWN) {
        const int field = static_cast<int>(SendMessageW(from, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
        RECT r;
        GetWindowRect(from, &r);
        SetWindowPos(from, nullptr, 0, 0, r.right - r.left, field * 7, SWP_NOMOVE | SWP_NOZORDER);
      }
      return false;
    };
    t::Key(VK_F4);
    PumpDialog(dialog_);
    HWND list = OpenList();
    ASSERT_NE(list, nullptr);
    const RECT field = WindowRect(combo);
    // The resize to 105 in the handler must go to the list and leave the field at 21.
    EXPECT_EQ(field.bottom - field.top, 21);
    const RECT dropped = WindowRect(list);
    RECT client{};
    GetClientRect(list, &client);
    // The list shows whole rows without a cut one at the end: 7 * 13 = 91, or 3 * 13 = 39 for
    // three entries.
    EXPECT_EQ(client.bottom, c.rows * 13);
    EXPECT_EQ(dropped.right - dropped.left, 150);
    EXPECT_EQ(dropped.left, field.left);
    EXPECT_EQ((GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL) != 0, c.scrollBar);
    // The list is 150 wide with a border of one pixel on either side, and the bar, when there is
    // one, takes its width from the client area.
    EXPECT_EQ(client.right, 150 - 2 - (c.scrollBar ? GetSystemMetrics(SM_CXVSCROLL) : 0));
    if (c.above)
      EXPECT_EQ(dropped.bottom, field.top);
    else
      EXPECT_EQ(dropped.top, field.bottom);
    // Down to the last entry scrolls the list to keep it in view.
    t::Key(VK_END);
    PumpDialog(dialog_);
    SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
    if (c.scrollBar) {
      ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &info));
      // With twelve entries and seven rows, showing the last entry means that row 12 - 7 = 5 is
      // the first in view. The click on the arrow then makes it 4.
      EXPECT_EQ(info.nPos, static_cast<int>(c.entries) - c.rows);
      EXPECT_EQ(info.nPage, static_cast<UINT>(c.rows));
      // The bar's up arrow scrolls a row back; the list stays open.
      t::Click(list, POINT{client.right + 5, 5});
      PumpDialog(dialog_);
      ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &info));
      EXPECT_EQ(info.nPos, static_cast<int>(c.entries) - c.rows - 1);
      EXPECT_NE(OpenList(), nullptr);
    }
    t::Key(VK_ESCAPE);
    PumpDialog(dialog_);
    // The next pass creates and starts its box before it sets a handler, so the old one is removed
    // here.
    parent_.onCommand = nullptr;
    DestroyWindow(combo);
    PumpDialog(dialog_);
  }
}

TEST_F(ComboBoxTest, TheListAsksTheComboBoxForItsColoursAndTheComboBoxAsksItsParent) {
  HWND combo = Combo(200, 5);
  Start(combo, 0);
  HBRUSH pink = CreateSolidBrush(RGB(255, 200, 200));
  parent_.onListColour = [&](HWND) { return pink; };
  t::Key(VK_F4);
  PumpDialog(dialog_);
  HWND list = OpenList();
  ASSERT_NE(list, nullptr);
  ASSERT_FALSE(parent_.listColourAskers.empty());
  // The window named in the message is the list itself, not the combo box, although the question
  // reaches the dialog by way of the combo box.
  EXPECT_EQ(parent_.listColourAskers.back(), list);
  // The pixel compared below is in the fourth row: 1 for the border, 3 * 13 for the rows above and
  // 6 to its middle give y 46. The first row is selected and would show the highlight colour.
  const platform::ui::Capture picture = platform::ui::CaptureWindow(list);
  // A row that is not highlighted, right of its text.
  EXPECT_EQ(picture.Pixel(picture.width - 10, 1 + 3 * 13 + 6) & 0xFFFFFFu, RGB(255, 200, 200) & 0xFFFFFFu)
      << std::hex << picture.Pixel(picture.width - 10, 1 + 3 * 13 + 6);
  // The list is closed before the brush is deleted, because it may paint with it as long as it is
  // open.
  t::Key(VK_ESCAPE);
  PumpDialog(dialog_);
  DeleteObject(pink);
}

TEST_F(ComboBoxTest, ListMessages) {
  HWND combo = Combo(200, 0);
  // Codes are cleared here and not again in this test, so the final comparison covers every
  // message sent below.
  Start(combo, -1);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  for (const wchar_t* text : {L"one", L"two", L"three", L"four"})
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 2, 0), 2);
  EXPECT_EQ(Selected(combo), L"three");
  // The length leaves out the terminating null: "three" gives 5. Index 4 is one past the last of
  // the four entries and fails.
  EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXTLEN, 2, 0), 5);
  EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXTLEN, 4, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_SETITEMDATA, 1, 77), TRUE);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 1, 0), 77);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 9, 0), CB_ERR);
  // Deleting an entry before the selection keeps the selected entry; deleting it clears it.
  EXPECT_EQ(SendMessageW(combo, CB_DELETESTRING, 0, 0), 3);
  EXPECT_EQ(Selected(combo), L"three");
  // The 77 was set on "two" at index 1. With "one" deleted, "two" is at index 0 and must have
  // brought its value along.
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 0, 0), 77) << "the data moves with its entry";
  // "three" is now at index 1 and selected. Deleting it leaves "two" and "four", and no neighbour
  // takes over the selection.
  EXPECT_EQ(SendMessageW(combo, CB_DELETESTRING, 1, 0), 2);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  // An index past the entries clears the selection and fails; -1 clears it.
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 5, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  // WM_CLEAR acts on an edit field; a drop-down list has none.
  SendMessageW(combo, WM_CLEAR, 0, 0);
  EXPECT_EQ(Selected(combo), L"four");
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
  // Clearing with -1 answers CB_ERR although it does what was asked, so the return value cannot
  // tell it from a failure. The next check does.
  EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0), CB_ERR);
  EXPECT_EQ(Selected(combo), L"(none)");
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(SendMessageW(combo, CB_RESETCONTENT, 0, 0), CB_OKAY);
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  // The field's text has to go with the entries, or the closed box would still show a deleted one.
  EXPECT_EQ(GetWindowTextLengthW(combo), 0);
  // CB_SHOWDROPDOWN opens and closes with the drop-down and close-up notifications only.
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"only"));
  EXPECT_EQ(SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0), TRUE);
  EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), TRUE);
  EXPECT_NE(OpenList(), nullptr);
  SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
  PumpDialog(dialog_);
  EXPECT_EQ(OpenList(), nullptr);
  EXPECT_EQ(parent_.codes, (std::vector<std::wstring>{L"DROPDOWN", L"CLOSEUP"})) << "no notification from the messages";
}

TEST_F(ComboBoxTest, ADisabledComboBoxDoesNotOpenAndDisablingClosesIt) {
  HWND combo = Combo(200, 5);
  Start(combo, 0);
  t::Key(VK_F4);
  PumpDialog(dialog_);
  ASSERT_NE(OpenList(), nullptr);
  // Disabling closes an open list as a cancel, so the parent hears SELENDCANCEL and CLOSEUP.
  EnableWindow(combo, FALSE);
  PumpDialog(dialog_);
  EXPECT_EQ(OpenList(), nullptr);
  // A grey field: the button face behind the text.
  const platform::ui::Capture grey = platform::ui::CaptureWindow(combo);
  EXPECT_EQ(grey.Pixel(grey.width - 30, grey.height / 2), GetSysColor(COLOR_BTNFACE));
  // The message answers TRUE even when the box is disabled and nothing opens, so the checks after
  // it look at the list itself.
  EXPECT_EQ(SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0), TRUE);
  t::Click(combo, POINT{20, 8});
  PumpDialog(dialog_);
  EXPECT_EQ(OpenList(), nullptr);
  EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE);
  const std::vector<std::wstring> closing{L"DROPDOWN", L"SELENDCANCEL", L"CLOSEUP"};
  // Only the first three codes are compared, because others may follow them. The minimum keeps the
  // range inside the vector when fewer have arrived, and the comparison then fails in the normal
  // way.
  EXPECT_EQ(std::vector<std::wstring>(parent_.codes.begin(), parent_.codes.begin() + std::min<size_t>(3, parent_.codes.size())),
            closing);
  // One DROPDOWN in all shows that neither the message nor the click opened the disabled box.
  EXPECT_EQ(std::count(parent_.codes.begin(), parent_.codes.end(), L"DROPDOWN"), 1);
}

TEST_F(ComboBoxTest, TheWrapperCreatesFillsAndReads) {
  WTL::CComboBox combo;
  RECT rect{10, 10, 160, 34};
  ASSERT_NE(combo.Create(dialog_, rect, nullptr, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST,
                         WS_EX_CLIENTEDGE, kComboId),
            nullptr);
  combo.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  // Both calls are made while the box is still empty, and the indexes below show that filling it
  // then starts from 0.
  combo.Clear();
  combo.ResetContent();
  EXPECT_EQ(combo.AddString(L"manual"), 0);
  EXPECT_EQ(combo.AddString(L"automatic"), 1);
  EXPECT_EQ(combo.SetCurSel(1), 1);
  EXPECT_EQ(combo.GetCurSel(), 1);
  // The old text is there to be replaced: a successful read overwrites it, and the failed read of
  // index 2 must leave it empty and not with the previous entry.
  std::wstring text = L"old";
  EXPECT_TRUE(combo.GetLBText(1, text));
  EXPECT_EQ(text, L"automatic");
  EXPECT_FALSE(combo.GetLBText(2, text));
  EXPECT_EQ(text, L"");
  EXPECT_EQ(combo.GetItemHeight(-1), 15);
  combo.SetItemData(0, 42);
  EXPECT_EQ(combo.GetItemData(0), 42u);
  combo.ShowDropDown();
  EXPECT_TRUE(combo.GetDroppedState());
  combo.ShowDropDown(FALSE);
  EXPECT_FALSE(combo.GetDroppedState());
  // The answer is the number of entries left. "automatic" was selected at index 1 and moves to 0,
  // so the selection has to move with it.
  EXPECT_EQ(combo.DeleteString(0), 1);
  EXPECT_EQ(combo.GetCount(), 1);
  EXPECT_EQ(combo.GetCurSel(), 0);
}

TEST_F(ComboBoxTest, StylesWithAnEditFieldAreRefusedWithALogLine) {
  for (DWORD style : {CBS_SIMPLE, CBS_DROPDOWN}) {
    // A new capture in each pass starts without lines, so exactly one line belongs to the style
    // being tried.
    platform::DebugOutputCapture output;
    HWND combo = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | style, 0, 0, 100, 100, dialog_, nullptr, nullptr, nullptr);
    EXPECT_EQ(combo, nullptr) << style;
    // This stops the test when no line was logged, before the first one is read.
    ASSERT_EQ(output.Texts().size(), 1u);
    EXPECT_NE(output.Texts()[0].find(L"CBS_DROPDOWNLIST"), std::wstring::npos);
  }
}

TEST_F(ComboBoxTest, PicturesOfAClosedAndAnOpenComboBox) {
  HWND combo = Combo(120, 12);
  Start(combo, 2);
  const platform::ui::Capture closed = platform::ui::CaptureWindow(combo);
  uitest::ExpectMatchesGolden(closed, "combo-closed-focused");
  // F4 opens the list at Cherry and Down moves on to Blueberry, so the picture shows a selection
  // changed while the list is open.
  t::Key(VK_F4);
  t::Key(VK_DOWN);
  PumpDialog(dialog_);
  HWND list = OpenList();
  ASSERT_NE(list, nullptr);
  const RECT field = WindowRect(combo), dropped = WindowRect(list);
  // The list is a top-level window of its own and would be missing from a capture of the combo
  // box, so the picture is cut out of the whole screen.
  const platform::ui::Capture screen = platform::ui::CaptureScreen();
  platform::ui::Capture open;
  open.width = field.right - field.left;
  // From the top of the field to the bottom of the list. This needs the list to open below the
  // field; opened above, the height would come out wrong.
  open.height = dropped.bottom - field.top;
  open.pixels.resize(static_cast<size_t>(open.width) * open.height);
  // Pixels are stored row by row, so each copy shifts the source by the field's corner: (0, 0) of
  // the picture comes from index field.top * screen.width + field.left of the screen.
  for (int y = 0; y < open.height; ++y)
    for (int x = 0; x < open.width; ++x)
      open.pixels[static_cast<size_t>(y) * open.width + x] =
          screen.pixels[static_cast<size_t>(field.top + y) * screen.width + (field.left + x)];
  uitest::ExpectMatchesGolden(open, "combo-open");
  t::Key(VK_ESCAPE);
  PumpDialog(dialog_);
}

}  // namespace
