// Popup menus: the item list, placement inside the work area of the point's monitor, the modal
// loop driven like a user (keys and clicks injected while the loop waits, at WM_ENTERIDLE), the
// messages the owner gets, the command posted after the call returned, clicks outside, messages of
// other windows dispatched meanwhile, and the picture of an open menu.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "GoldenImage.h"
#include "UiTestSupport.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Screen.h"
#include "platform/win32/VirtualClock.h"

namespace {

namespace t = platform::ui::test;
using platform::VirtualClock;

// TrackPopupMenu does not return while the menu is open, so a test hands its actions over
// beforehand. Track stores them, and OnMessage, called on the same thread from inside the modal
// loop, runs them and writes the log.
class PopupMenuTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    owner_ = Top(L"OWNER", WS_POPUP | WS_VISIBLE, RECT{100, 100, 500, 400});
    // Covers the owner's whole client area. A click that slipped past the menu would land here or
    // on the owner and be logged as a button message.
    other_ = Child(owner_, 3, WS_VISIBLE, RECT{0, 0, 400, 300});
    menu_ = CreatePopupMenu();
    // Positions and ids do not run in step: position 0 is 100, 1 is the separator, 2 is the greyed
    // 102 and 3 is 101. Two items can be chosen, at positions 0 and 3.
    ASSERT_TRUE(AppendMenuW(menu_, MF_STRING, 100, L"Collapse"));
    ASSERT_TRUE(AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(AppendMenuW(menu_, MF_STRING | MF_GRAYED, 102, L"Disabled"));
    ASSERT_TRUE(AppendMenuW(menu_, MF_STRING, 101, L"Expand"));
    for (UINT message : {WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_MENUSELECT, WM_UNINITMENUPOPUP, WM_EXITMENULOOP, WM_COMMAND,
                         WM_ENTERIDLE, WM_LBUTTONDOWN, WM_RBUTTONDOWN, static_cast<UINT>(WM_USER + 5), WM_TIMER})
      On(message, [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) { return OnMessage(hwnd, message, wParam, lParam); });
  }
  void TearDown() override {
    // The menu is not attached to a window, so destroying the owner would not free it.
    DestroyMenu(menu_);
    // Removes the second monitor that one of the tests adds, so that later tests do not see it.
    platform::ui::ResetScreen();
    uitest::UiTest::TearDown();
  }

  // Turns a message into one log line and answers 0. WM_ENTERIDLE is not logged, which keeps the
  // expected sequences independent of how often the menu waits.
  std::optional<LRESULT> OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ENTERIDLE) {
      EXPECT_EQ(wParam, static_cast<WPARAM>(MSGF_MENU));
      menuWindow_ = reinterpret_cast<HWND>(lParam);
      if (idle_ < steps_.size()) {
        // The index moves on before the step runs, so a further WM_ENTERIDLE during the step would
        // take the next one instead of repeating this one.
        steps_[idle_++](menuWindow_);
      } else {
        ADD_FAILURE() << "the menu waits with nothing left to do";
        // Without this the modal loop would go on waiting for input and the test would hang
        // instead of failing.
        EndMenu();
      }
      return 0;
    }
    std::wstring line;
    switch (message) {
      case WM_ENTERMENULOOP: line = L"entermenuloop"; open_ = true; break;
      case WM_INITMENUPOPUP: line = std::wstring(L"initmenupopup") + (reinterpret_cast<HMENU>(wParam) == menu_ ? L"" : L" ?"); break;
      case WM_MENUSELECT:
        // The value 0xFFFF marks the closing of the menu and is tested first, because it contains
        // the MF_HILITE bit as well and would otherwise read as a highlight.
        line = L"menuselect " + std::to_wstring(LOWORD(wParam)) +
               (HIWORD(wParam) == 0xFFFF ? L" end" : (HIWORD(wParam) & MF_HILITE) ? L" hilite" : L"");
        break;
      case WM_UNINITMENUPOPUP: line = L"uninitmenupopup"; break;
      case WM_EXITMENULOOP: line = L"exitmenuloop"; open_ = false; break;
      case WM_COMMAND:
        line = L"command " + std::to_wstring(LOWORD(wParam)) + (returned_ ? L" after" : L" during");
        break;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN: line = L"button down"; break;
      case WM_USER + 5: line = std::wstring(L"posted") + (open_ ? L" while open" : L""); break;
      // The timer is periodic, so it is stopped at its first tick.
      case WM_TIMER: line = std::wstring(L"timer") + (open_ ? L" while open" : L""); KillTimer(hwnd, wParam); break;
      default: return std::nullopt;
    }
    (void)lParam;
    log_.push_back(line);
    return 0;
  }

  // Shows the menu at a screen point and runs the steps, one at each WM_ENTERIDLE; then lets the
  // posted command arrive.
  BOOL Track(POINT at, UINT flags, std::vector<std::function<void(HWND)>> steps) {
    // The state is reset before the call because the handlers use it while TrackPopupMenu is still
    // running.
    steps_ = std::move(steps);
    idle_ = 0;
    returned_ = false;
    log_.clear();
    const BOOL result = TrackPopupMenu(menu_, flags, at.x, at.y, 0, owner_, nullptr);
    // Set between the return and the pump. A command that arrives in the pump is logged as
    // "after", and one sent from within the loop as "during".
    returned_ = true;
    t::PumpUntilIdle();
    EXPECT_EQ(idle_, steps_.size()) << "every step ran";
    return result;
  }

  // The middle of an item, in the owner's client coordinates (the input functions take those).
  POINT ItemPoint(UINT position) const {
    // The rectangle is in screen coordinates and refers to the menu on screen, so this is meant to
    // be called from a step, while the menu is open.
    RECT rect{};
    EXPECT_TRUE(GetMenuItemRect(owner_, menu_, position, &rect));
    POINT p{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ScreenToClient(owner_, &p);
    return p;
  }

  std::vector<std::wstring> Commands() const {
    std::vector<std::wstring> out;
    for (const auto& line : log_)
      if (line.starts_with(L"command")) out.push_back(line);
    return out;
  }
  std::wstring Log() const {
    std::wstring out;
    for (const auto& line : log_) out += line + L"\n";
    return out;
  }

  VirtualClock::Scope clock_{1000};
  HWND owner_ = nullptr;
  HWND other_ = nullptr;
  HWND menuWindow_ = nullptr;
  HMENU menu_ = nullptr;
  std::vector<std::function<void(HWND)>> steps_;
  size_t idle_ = 0;
  bool returned_ = false;
  bool open_ = false;
  std::vector<std::wstring> log_;
};

TEST_F(PopupMenuTest, ItemsAreListedAndEnabled) {
  EXPECT_TRUE(IsMenu(menu_));
  EXPECT_EQ(GetMenuItemCount(menu_), 4);
  EXPECT_EQ(GetMenuItemID(menu_, 0), 100u);
  EXPECT_EQ(GetMenuItemID(menu_, 1), static_cast<UINT>(-1)) << "a separator";
  EXPECT_EQ(GetMenuItemID(menu_, 3), 101u);
  EXPECT_EQ(GetMenuItemID(menu_, 4), static_cast<UINT>(-1));
  // The return value is the state before the call, so this one reports greyed while enabling the
  // item. The next call reports enabled while greying Collapse by its position.
  EXPECT_EQ(EnableMenuItem(menu_, 102, MF_BYCOMMAND | MF_ENABLED), static_cast<BOOL>(MF_GRAYED)) << "the previous state";
  EXPECT_EQ(EnableMenuItem(menu_, 0, MF_BYPOSITION | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
  EXPECT_EQ(GetMenuState(menu_, 100, MF_BYCOMMAND), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(menu_, 555, MF_BYCOMMAND), -1);
  wchar_t text[16] = {};
  // The count leaves out the terminating null: Expand has six letters.
  EXPECT_EQ(GetMenuStringW(menu_, 3, text, 16, MF_BYPOSITION), 6);
  EXPECT_STREQ(text, L"Expand");
  // A destroyed handle must be refused by each function that takes it, with that function's own
  // failure value: FALSE, or -1 for the count.
  HMENU gone = CreatePopupMenu();
  EXPECT_TRUE(DestroyMenu(gone));
  EXPECT_FALSE(IsMenu(gone));
  EXPECT_FALSE(AppendMenuW(gone, MF_STRING, 1, L"x"));
  EXPECT_EQ(GetMenuItemCount(gone), -1);
  EXPECT_FALSE(TrackPopupMenu(gone, 0, 10, 10, 0, owner_, nullptr));
  EXPECT_FALSE(TrackPopupMenu(menu_, 0, 10, 10, 0, nullptr, nullptr)) << "no owner";
}

// With no highlight, Down goes to position 0 and Up to position 3. A second Down jumps from 0 to 3
// over the separator and the greyed item, and a third wraps back to 0. End selects 3, from where
// Up leads to 0.
TEST_F(PopupMenuTest, KeysAndClicksChooseOrDismiss) {
  enum Kind { kKeys, kClickItem, kRightClickItem, kClickOutside, kClickGreyed };
  struct Case {
    const char* what;
    Kind kind;
    std::vector<UINT> keys;
    UINT flags;
    const wchar_t* command;  // the line the owner gets, or null for none
  };
  const Case cases[] = {
      {"Down Enter", kKeys, {VK_DOWN, VK_RETURN}, TPM_RIGHTBUTTON, L"command 100 after"},
      {"Down Down Enter skips the separator and the greyed item", kKeys, {VK_DOWN, VK_DOWN, VK_RETURN}, TPM_RIGHTBUTTON,
       L"command 101 after"},
      {"Down three times wraps round", kKeys, {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, TPM_RIGHTBUTTON, L"command 100 after"},
      {"Up goes to the last", kKeys, {VK_UP, VK_RETURN}, TPM_RIGHTBUTTON, L"command 101 after"},
      {"End Up", kKeys, {VK_END, VK_UP, VK_RETURN}, TPM_RIGHTBUTTON, L"command 100 after"},
      {"Esc", kKeys, {VK_DOWN, VK_ESCAPE}, TPM_RIGHTBUTTON, nullptr},
      {"Enter without a highlight", kKeys, {VK_RETURN}, TPM_RIGHTBUTTON, nullptr},
      {"click an item", kClickItem, {}, TPM_LEFTALIGN, L"command 101 after"},
      {"right click with TPM_RIGHTBUTTON", kRightClickItem, {}, TPM_RIGHTBUTTON, L"command 101 after"},
      {"right click without it", kRightClickItem, {}, TPM_LEFTALIGN, nullptr},
      {"click outside", kClickOutside, {}, TPM_RIGHTBUTTON, nullptr},
      {"click the greyed item", kClickGreyed, {}, TPM_RIGHTBUTTON, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::function<void(HWND)>> steps;
    switch (c.kind) {
      case kKeys:
        // The keys go in together at one wait. The step refers to the case, which outlives the
        // Track call that runs it.
        steps.push_back([&](HWND) {
          for (UINT key : c.keys) t::Key(key);
        });
        break;
      // ItemPoint is called inside the step and not while the list is built, because the menu is
      // not on screen before then.
      case kClickItem: steps.push_back([&](HWND) { t::Click(owner_, ItemPoint(3)); }); break;
      case kRightClickItem:
        steps.push_back([&](HWND) { t::RightClick(owner_, ItemPoint(3)); });
        // Without TPM_RIGHTBUTTON the right click chooses nothing and the menu stays open. It then
        // waits a second time and needs Esc to end.
        if (!(c.flags & TPM_RIGHTBUTTON)) steps.push_back([](HWND) { t::Key(VK_ESCAPE); });
        break;
      // Client (380,280) is screen (480,380), well away from the menu opened at (150,150) but
      // still over the owner's child, so a click passed through would be logged.
      case kClickOutside: steps.push_back([&](HWND) { t::Click(owner_, POINT{380, 280}); }); break;
      case kClickGreyed:
        steps.push_back([&](HWND) { t::Click(owner_, ItemPoint(2)); });
        // A greyed item neither yields a command nor closes the menu, so a second step has to
        // dismiss it.
        steps.push_back([](HWND) { t::Key(VK_ESCAPE); });
        break;
    }
    EXPECT_TRUE(Track(POINT{150, 150}, c.flags, std::move(steps))) << "success, chosen or not";
    const std::vector<std::wstring> commands = Commands();
    if (c.command) {
      EXPECT_EQ(commands, std::vector<std::wstring>{c.command});
    } else {
      EXPECT_TRUE(commands.empty()) << std::string(Log().begin(), Log().end());
    }
    EXPECT_EQ(Log().find(L"button down"), std::wstring::npos) << "the menu took the clicks";
    EXPECT_FALSE(IsWindow(menuWindow_)) << "the menu window is gone";
  }
}

TEST_F(PopupMenuTest, TheOwnerIsToldInOrder) {
  // One key per step, so the menu handles Down and waits again before Enter arrives.
  Track(POINT{150, 150}, TPM_RIGHTBUTTON, {[](HWND) { t::Key(VK_DOWN); }, [](HWND) { t::Key(VK_RETURN); }});
  EXPECT_EQ(Log(),
            L"entermenuloop\ninitmenupopup\nmenuselect 100 hilite\nuninitmenupopup\nmenuselect 0 end\nexitmenuloop\n"
            L"command 100 after\n");
}

// Input queued before the call is the menu's too: it ends before it ever waits.
TEST_F(PopupMenuTest, QueuedInputDrivesTheMenu) {
  t::Key(VK_UP);
  t::Key(VK_RETURN);
  // The step list is empty, so a single WM_ENTERIDLE would already fail the test in OnMessage.
  Track(POINT{150, 150}, TPM_RIGHTBUTTON, {});
  EXPECT_EQ(Commands(), std::vector<std::wstring>{L"command 101 after"});
  EXPECT_EQ(Log().find(L"keydown"), std::wstring::npos);
}

// EndMenu from inside the loop (here a posted message's handler) ends it without a command.
TEST_F(PopupMenuTest, EndMenuEndsTheLoop) {
  EXPECT_FALSE(EndMenu()) << "no menu yet";
  On(WM_USER + 6, [](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> {
    EXPECT_TRUE(EndMenu());
    return 0;
  });
  // Down highlights Collapse first. The missing command is therefore due to EndMenu and not to
  // there being nothing to choose.
  Track(POINT{150, 150}, TPM_RIGHTBUTTON, {[this](HWND) {
          t::Key(VK_DOWN);
          PostMessageW(other_, WM_USER + 6, 0, 0);
        }});
  EXPECT_TRUE(Commands().empty());
  EXPECT_NE(Log().find(L"exitmenuloop"), std::wstring::npos);
}

TEST_F(PopupMenuTest, OtherWindowsGetTheirMessagesWhileTheMenuIsOpen) {
  // Both are set up before the menu opens. The message waits in the queue until the modal loop
  // dispatches it, and the timer becomes due when the first step moves the clock by 150 ms, past
  // its 100.
  PostMessageW(other_, WM_USER + 5, 0, 0);
  SetTimer(other_, 9, 100, nullptr);
  Track(POINT{150, 150}, TPM_RIGHTBUTTON,
        {[](HWND) { VirtualClock::Advance(150); }, [](HWND) { t::Key(VK_ESCAPE); }});
  EXPECT_NE(Log().find(L"posted while open\n"), std::wstring::npos) << std::string(Log().begin(), Log().end());
  EXPECT_NE(Log().find(L"timer while open\n"), std::wstring::npos) << std::string(Log().begin(), Log().end());
}

TEST_F(PopupMenuTest, StaysInsideTheWorkAreaOfThePointsMonitor) {
  // A second monitor right of the first, its work area without the bottom 40 pixels.
  platform::ui::SetTestSecondMonitor(RECT{1024, 0, 1824, 600}, RECT{1024, 0, 1824, 560});
  struct Case {
    const char* what;
    POINT at;
    RECT work;
    // Expected sides: flippedLeft means that the right edge sits at the point, and flippedUp that
    // the top is not expected at the point. At (1810,590) the point itself lies below the work
    // area, which ends at 560.
    bool flippedLeft, flippedUp;
  };
  const Case cases[] = {
      {"near the right edge of the second monitor", {1800, 300}, {1024, 0, 1824, 560}, true, false},
      {"near its bottom right corner", {1810, 590}, {1024, 0, 1824, 560}, true, true},
      {"near the right edge of the first monitor", {1020, 100}, {0, 0, 1024, 768}, true, false},
      {"with room", {1100, 100}, {1024, 0, 1824, 560}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RECT placed{};
    Track(c.at, TPM_RIGHTBUTTON, {[&](HWND window) {
            // Read inside the step because the menu window no longer exists after Track returns.
            GetWindowRect(window, &placed);
            t::Key(VK_ESCAPE);
          }});
    EXPECT_GE(placed.left, c.work.left);
    EXPECT_LE(placed.right, c.work.right);
    EXPECT_GE(placed.top, c.work.top);
    EXPECT_LE(placed.bottom, c.work.bottom);
    // An empty rectangle could meet the limits above when it lies at the edge of the work area, so
    // a real width is required too.
    EXPECT_GT(placed.right - placed.left, 40);
    if (c.flippedLeft) {
      EXPECT_EQ(placed.right, c.at.x) << "right-aligned at the point";
    } else {
      EXPECT_EQ(placed.left, c.at.x);
    }
    if (!c.flippedUp) {
      EXPECT_EQ(placed.top, c.at.y);
    }
  }
}

TEST_F(PopupMenuTest, LooksLikeAMenu) {
  platform::ui::Capture image;
  Track(POINT{150, 150}, TPM_RIGHTBUTTON,
        {[](HWND) {
           // Two Downs lead to Expand, the last item. The picture is taken in the next step, when
           // the menu has handled both keys and waits again.
           t::Key(VK_DOWN);
           t::Key(VK_DOWN);
         },
         [&](HWND window) {
           // Paints the new highlight now. Otherwise the capture could still show the menu as it
           // was before the keys.
           UpdateWindow(window);
           image = platform::ui::CaptureWindow(window);
           t::Key(VK_ESCAPE);
         }});
  // The picture stays empty if the second step did not run, and the pixel lookup below needs real
  // dimensions.
  ASSERT_GT(image.width, 0);
  uitest::ExpectMatchesGolden(image, "menu-open");
  // The highlighted last item.
  EXPECT_EQ(image.Pixel(6, image.height - 6), GetSysColor(COLOR_HIGHLIGHT));
}

}  // namespace
