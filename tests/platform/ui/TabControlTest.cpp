// The tab control, superclassed and set up as the tabbed views do it (the message font from the
// non-client metrics, notifications reflected back by the parent): clicks and arrow keys with
// TCN_SELCHANGING / TCN_SELCHANGE and a veto, TCM_SETCURSEL without notifications, a row that
// scrolls instead of wrapping, tabs sized from the font, the item records, and the picture of a
// tab control with three tabs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GoldenImage.h"
#include "UiTestSupport.h"
#include "platform/ui/atl/AtlCtrls.h"
#include "platform/ui/atl/AtlDialog.h"
#include "platform/ui/controls/TabControl.h"

namespace {

namespace t = platform::ui::test;

// The running test's event list. The fixture and the control's own handler both write to it, so
// the order of their lines shows the order of the calls. It is null outside a test, and Log then
// drops the event.
std::vector<std::string>* g_events = nullptr;

void Log(const std::string& event) {
  if (g_events) g_events->push_back(event);
}

// A superclass of the system class that takes the message font when it is created and hears
// TCN_SELCHANGE reflected back from its parent.
class TabbedControl : public ATL::CWindowImpl<TabbedControl, WTL::CTabCtrl> {
 public:
  // Registers a new class on top of the system class's window procedure. Messages the map leaves
  // alone still reach the original tab control.
  DECLARE_WND_SUPERCLASS(L"TestTabbedControl", WTL::CTabCtrl::GetWndClassName())

  BEGIN_MSG_MAP(TabbedControl)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    REFLECTED_NOTIFY_CODE_HANDLER(TCN_SELCHANGE, OnSelChange)
  END_MSG_MAP()

  ~TabbedControl() override {
    if (font_) DeleteObject(font_);
  }

  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
    // The base class handles WM_CREATE first, so its control is set up before WM_SETFONT arrives.
    // Its result is passed back because -1 would stop the creation.
    const LRESULT result = DefWindowProc();
    NONCLIENTMETRICSW metrics{};
    // SystemParametersInfoW checks the structure's size, so it must be filled in before the call.
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    font_ = CreateFontIndirectW(&metrics.lfMessageFont);
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    return result;
  }
  LRESULT OnSelChange(int, LPNMHDR, BOOL&) {
    // By the time TCN_SELCHANGE is sent the selection has moved, so this logs the new index.
    Log("reflected SELCHANGE sel=" + std::to_string(GetCurSel()));
    return 0;
  }

 private:
  // WM_SETFONT does not hand over ownership. The font must outlive its use by the window, which
  // TearDown destroys before this object goes.
  HFONT font_ = nullptr;
};

class TabControlTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    g_events = &events_;
    parent_ = Top(L"VIEW", WS_POPUP | WS_VISIBLE, RECT{20, 20, 420, 320});
    // The parent logs the notifications, may veto, and reflects them to the control.
    On(WM_NOTIFY, [this](HWND, UINT, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      const std::string name = header->code == TCN_SELCHANGING ? "SELCHANGING" : header->code == TCN_SELCHANGE ? "SELCHANGE" : "other";
      // The selection is read while the notification is being handled: SELCHANGING shows the old
      // tab and SELCHANGE the new one. Other codes are logged too, so an unexpected notification
      // breaks a test's list.
      Log(name + " id=" + std::to_string(header->idFrom) + " sel=" + std::to_string(tabs_.GetCurSel()));
      // A nonzero answer to TCN_SELCHANGING forbids the change, and no TCN_SELCHANGE follows.
      if (header->code == TCN_SELCHANGING) return veto_ ? 1 : 0;
      // Sends the notification back to the control that raised it, under the reflected message
      // number its map listens for. The line is logged before this call, so "reflected" comes
      // after "SELCHANGE" in each list.
      return SendMessageW(header->hwndFrom, OCM_NOTIFY, wParam, lParam);
    });
  }
  void TearDown() override {
    // The window goes while the event list and the parent's handler are still in place.
    if (tabs_.IsWindow()) tabs_.DestroyWindow();
    g_events = nullptr;
    UiTest::TearDown();
  }
  // Leaves a control with its tabs inserted and an empty event list, so that a test sees just the
  // events of its own input. The first tab inserted becomes the selected one.
  void Make(std::vector<const wchar_t*> labels, RECT rect = RECT{0, 0, 300, 200}) {
    ASSERT_NE(tabs_.Create(parent_, rect, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, 0, 7), nullptr);
    // The sum of the styles asked for: WS_CHILD 0x40000000, WS_VISIBLE 0x10000000, WS_CLIPSIBLINGS
    // 0x04000000 and WS_TABSTOP 0x00010000. A style added or lost by the control would show here.
    EXPECT_EQ(tabs_.GetStyle(), 0x54010000u);
    for (const wchar_t* label : labels) {
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = const_cast<LPWSTR>(label);
      const int count = tabs_.GetItemCount();
      // Inserting at the current count appends, and the answer is the new tab's index: 0, 1, 2 for
      // three labels.
      EXPECT_EQ(tabs_.InsertItem(count, &item), count);
    }
    t::PumpUntilIdle();
    events_.clear();
  }
  POINT CentreOf(int index) {
    RECT rect{};
    EXPECT_TRUE(tabs_.GetItemRect(index, &rect));
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  }

  std::vector<std::string> events_;
  bool veto_ = false;
  HWND parent_ = nullptr;
  TabbedControl tabs_;
};

TEST_F(TabControlTest, TheClassIsGlobalSoItCanBeSuperclassed) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // The class is looked up without a module handle, as a class that belongs to no single module.
  ASSERT_TRUE(GetClassInfoExW(nullptr, WC_TABCONTROLW, &wc));
  EXPECT_NE(wc.style & CS_GLOBALCLASS, 0u);
}

TEST_F(TabControlTest, AClickSelectsUnlessTheParentVetoes) {
  struct Case {
    const char* what;
    bool veto;
    int click;
    std::vector<std::string> events;
    int selected;
  } cases[] = {
      {"the second tab", false, 1,
       {"SELCHANGING id=7 sel=0", "SELCHANGE id=7 sel=1", "reflected SELCHANGE sel=1"}, 1},
      {"vetoed", true, 1, {"SELCHANGING id=7 sel=0"}, 0},
      {"the selected tab again", false, 0, {}, 0},
      {"the third tab", false, 2,
       {"SELCHANGING id=7 sel=0", "SELCHANGE id=7 sel=2", "reflected SELCHANGE sel=2"}, 2},
  };
  // A new control for each case puts the selection back to tab 0 and empties the list, so no case
  // depends on the one before.
  for (const Case& c : cases) {
    Make({L"General", L"Process", L"Diagnosis"});
    EXPECT_EQ(tabs_.GetCurSel(), 0) << c.what;
    veto_ = c.veto;
    t::Click(tabs_, CentreOf(c.click));
    t::PumpUntilIdle();
    EXPECT_EQ(events_, c.events) << c.what;
    EXPECT_EQ(tabs_.GetCurSel(), c.selected) << c.what;
    // The next Make creates its window through the same object, which must have let go of this
    // one.
    tabs_.DestroyWindow();
  }
  // Below the row is the page, not a tab.
  Make({L"General", L"Process"});
  t::Click(tabs_, POINT{150, 150});
  t::PumpUntilIdle();
  EXPECT_TRUE(events_.empty());
}

TEST_F(TabControlTest, SetCurSelNotifiesNobodyAndArrowKeysMoveTheSelection) {
  Make({L"General", L"Process", L"Diagnosis"});
  // The answer is the previous selection, 0. An index past the last tab gives -1 and leaves tab 2
  // selected.
  EXPECT_EQ(tabs_.SetCurSel(2), 0);
  EXPECT_EQ(tabs_.SetCurSel(5), -1);
  EXPECT_EQ(tabs_.GetCurSel(), 2);
  t::PumpUntilIdle();
  EXPECT_TRUE(events_.empty());
  tabs_.SetCurSel(0);
  SetFocus(tabs_);
  // The answer may hold other bits, so the arrow bit is masked out and compared alone. With it a
  // dialog leaves the arrow keys to the control.
  EXPECT_EQ(SendMessageW(tabs_, WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS, DLGC_WANTARROWS);
  t::Key(VK_RIGHT);
  t::PumpUntilIdle();
  EXPECT_EQ(events_, (std::vector<std::string>{"SELCHANGING id=7 sel=0", "SELCHANGE id=7 sel=1", "reflected SELCHANGE sel=1"}));
  EXPECT_EQ(tabs_.GetCurSel(), 1);
  events_.clear();
  t::Key(VK_LEFT);
  t::Key(VK_LEFT);  // at the first tab: nothing more
  t::PumpUntilIdle();
  EXPECT_EQ(events_, (std::vector<std::string>{"SELCHANGING id=7 sel=1", "SELCHANGE id=7 sel=0", "reflected SELCHANGE sel=0"}));
  EXPECT_EQ(tabs_.GetCurSel(), 0);
}

TEST_F(TabControlTest, TabsThatDoNotFitScrollInOneRow) {
  std::vector<const wchar_t*> labels(10, L"Parameter page");
  Make(labels, RECT{0, 0, 200, 120});
  EXPECT_EQ(tabs_.GetRowCount(), 1);
  RECT last{};
  tabs_.GetItemRect(9, &last);
  // Item rectangles are given even for tabs outside the visible part, so a right edge beyond 200
  // proves that the row overflows.
  EXPECT_GT(last.right, 200);
  RECT first{};
  tabs_.GetItemRect(0, &first);
  RECT second{};
  tabs_.GetItemRect(1, &second);
  EXPECT_EQ(second.top, first.top) << "one row";
  // The right arrow at the row's end scrolls by one tab, without changing the selection.
  t::Click(tabs_, POINT{192, (first.top + first.bottom) / 2});
  t::PumpUntilIdle();
  RECT scrolled{};
  tabs_.GetItemRect(1, &scrolled);
  // After one step the second tab stands where the first one began.
  EXPECT_EQ(scrolled.left, first.left);
  EXPECT_EQ(tabs_.GetCurSel(), 0);
  EXPECT_TRUE(events_.empty());
  // Selecting the last tab brings it into view, left of the arrows.
  tabs_.SetCurSel(9);
  tabs_.GetItemRect(9, &last);
  // The arrows take the last 32 of the 200 pixels, so the tab must end at 168 or before. The click
  // at 192 above fell in the right half of that strip.
  EXPECT_LE(last.right, 200 - 32);
  EXPECT_GE(last.left, 0);
}

TEST_F(TabControlTest, ALargerFontMakesTallerTabs) {
  Make({L"General", L"Process", L"Diagnosis"});
  RECT before{};
  tabs_.GetItemRect(0, &before);
  LOGFONTW large{};
  // A negative height asks for the height of the characters, 24 pixels, without the internal
  // leading of the line.
  large.lfHeight = -24;
  wcscpy(large.lfFaceName, L"Liberation Sans");
  HFONT font = CreateFontIndirectW(&large);
  SendMessageW(tabs_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  RECT after{};
  tabs_.GetItemRect(0, &after);
  EXPECT_GT(after.bottom - after.top, before.bottom - before.top);
  EXPECT_GT(after.right - after.left, before.right - before.left);
  RECT second{};
  tabs_.GetItemRect(1, &second);
  EXPECT_EQ(second.left, after.right) << "the next tab follows";
  // The control still uses the font, so its window goes first.
  tabs_.DestroyWindow();
  DeleteObject(font);
}

TEST_F(TabControlTest, ItemsAreInsertedReadAndDeleted) {
  Make({});
  EXPECT_EQ(tabs_.GetCurSel(), -1);
  EXPECT_EQ(tabs_.InsertItem(0, L"B"), 0);
  EXPECT_EQ(tabs_.GetCurSel(), 0) << "the first tab is selected";
  EXPECT_EQ(tabs_.InsertItem(0, L"A"), 0);
  EXPECT_EQ(tabs_.GetCurSel(), 1) << "the selection stays with its tab";
  // An index beyond the end is taken as the end: with two tabs, 99 gives 2. A negative index is
  // refused.
  EXPECT_EQ(tabs_.InsertItem(99, L"C"), 2);
  EXPECT_EQ(tabs_.InsertItem(-1, L"never"), -1);
  TCITEMW item{};
  item.mask = TCIF_TEXT | TCIF_PARAM;
  item.pszText = const_cast<LPWSTR>(L"Cee");
  item.lParam = 42;
  EXPECT_TRUE(tabs_.SetItem(2, &item));
  wchar_t buffer[3] = {};
  TCITEMW read{};
  read.mask = TCIF_TEXT | TCIF_PARAM;
  read.pszText = buffer;
  // The size counts the terminating null, so three characters leave room for two letters and "Cee"
  // is read back as "Ce".
  read.cchTextMax = 3;
  EXPECT_TRUE(tabs_.GetItem(2, &read));
  EXPECT_EQ(std::wstring(buffer), L"Ce");
  EXPECT_EQ(read.lParam, 42);
  EXPECT_FALSE(tabs_.GetItem(3, &read));
  EXPECT_EQ(tabs_.GetItemCount(), 3);
  EXPECT_TRUE(tabs_.DeleteItem(0));
  EXPECT_EQ(tabs_.GetCurSel(), 0) << "B moved to 0";
  // Removing the selected tab selects no neighbour: C is still there, yet the selection is -1.
  EXPECT_TRUE(tabs_.DeleteItem(0));
  EXPECT_EQ(tabs_.GetCurSel(), -1) << "the selected tab is gone";
  EXPECT_FALSE(tabs_.DeleteItem(5));
  EXPECT_TRUE(tabs_.DeleteAllItems());
  EXPECT_EQ(tabs_.GetItemCount(), 0);
  RECT none{};
  EXPECT_FALSE(tabs_.GetItemRect(0, &none));
}

TEST_F(TabControlTest, ThreeTabsLookAsBefore) {
  Make({L"General", L"Process", L"Diagnosis"}, RECT{0, 0, 240, 90});
  // With the middle tab selected, the picture shows how it meets an unselected tab on either side.
  tabs_.SetCurSel(1);
  t::PumpUntilIdle();
  uitest::ExpectMatchesGolden(platform::ui::CaptureWindow(tabs_), "tab-control");
}

}  // namespace
