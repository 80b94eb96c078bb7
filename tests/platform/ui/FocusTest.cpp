/*
 * Moves focus and activation around a small window tree by setting, hiding, disabling and
 * destroying windows, then checks who ends up with them. SetUp leaves the focus in E1, so a test
 * starts with a window that has something to lose. Where messages are compared, the MessageLog is
 * made after the arranging calls and just before the act, which keeps the arrangement out of the
 * expected lines. Nested and outer messages are told apart by the indent of a line.
 */
#include "UiTestSupport.h"

#include <thread>

namespace {

using platform::ui::test::MessageLog;
using platform::ui::test::SetLogName;
using uitest::UiTest;

// A top-level window T with a panel P that holds two edits E1 and E2; T is active and E1 has
// the focus.
class FocusTest : public UiTest {
 protected:
  void SetUp() override {
    top_ = Top(L"T", WS_POPUP | WS_VISIBLE, {0, 0, 300, 200});
    panel_ = Child(top_, 10, WS_VISIBLE, {0, 0, 200, 100});
    e1_ = Child(panel_, 1, WS_VISIBLE, {0, 0, 50, 20});
    e2_ = Child(panel_, 2, WS_VISIBLE, {60, 0, 110, 20});
    SetLogName(panel_, L"P");
    SetLogName(e1_, L"E1");
    SetLogName(e2_, L"E2");
    // Showing T activates it and gives T itself the focus, so E1 has to be given it explicitly.
    SetFocus(e1_);
    ASSERT_EQ(GetFocus(), e1_);
  }
  // The focus messages with their wParam: the other window.
  static std::vector<std::pair<std::wstring, HWND>> FocusMoves(const MessageLog& log) {
    std::vector<std::pair<std::wstring, HWND>> moves;
    // Reading wParam as a window holds for the two focus messages alone, so the log passed in must
    // be limited to them: WM_KILLFOCUS names the gaining window, WM_SETFOCUS the losing one.
    for (const MessageLog::Entry& entry : log.Entries())
      moves.emplace_back(entry.line, reinterpret_cast<HWND>(entry.wParam));
    return moves;
  }

 public:  // named by the case tables
  HWND top_, panel_, e1_, e2_;
};

TEST_F(FocusTest, FocusMovesTellTheOldWindowFirst) {
  struct Case {
    const char* what;
    std::function<void(FocusTest&)> act;
    // Members instead of handles, because the table is built before the loop's SetUp makes new
    // windows; &FocusTest::e2_ is turned into a handle in the pass that uses it.
    std::vector<std::pair<std::wstring, HWND FocusTest::*>> moves;  // null member: no window
    HWND FocusTest::*focus;
  };
  const Case cases[] = {
      {"between two edits", [](FocusTest& t) { EXPECT_EQ(SetFocus(t.e2_), t.e1_) << "the previous focus"; },
       {{L"E1 <- WM_KILLFOCUS", &FocusTest::e2_}, {L"E2 <- WM_SETFOCUS", &FocusTest::e1_}}, &FocusTest::e2_},
      {"to the focus itself", [](FocusTest& t) { EXPECT_EQ(SetFocus(t.e1_), t.e1_); }, {}, &FocusTest::e1_},
      {"hiding the parent of the focus", [](FocusTest& t) { ShowWindow(t.panel_, SW_HIDE); },
       {{L"E1 <- WM_KILLFOCUS", &FocusTest::top_}, {L"T <- WM_SETFOCUS", &FocusTest::e1_}}, &FocusTest::top_},
      {"hiding another window", [](FocusTest& t) { ShowWindow(t.e2_, SW_HIDE); }, {}, &FocusTest::e1_},
      {"disabling the focus", [](FocusTest& t) { EnableWindow(t.e1_, FALSE); },
       {{L"E1 <- WM_KILLFOCUS", nullptr}}, nullptr},
      {"disabling its parent", [](FocusTest& t) { EnableWindow(t.panel_, FALSE); },
       {{L"E1 <- WM_KILLFOCUS", nullptr}}, nullptr},
      {"destroying the focus", [](FocusTest& t) { DestroyWindow(t.e1_); },
       {{L"E1 <- WM_KILLFOCUS", &FocusTest::panel_}, {L"P <- WM_SETFOCUS", &FocusTest::e1_}}, &FocusTest::panel_},
      {"taking it away", [](FocusTest& t) { EXPECT_EQ(SetFocus(nullptr), t.e1_); },
       {{L"E1 <- WM_KILLFOCUS", nullptr}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case gets fresh windows, since the acts hide, disable or destroy them. The framework
    // also calls SetUp before the body and TearDown after it, so TearDown must bear two calls in a
    // row.
    SetUp();
    MessageLog log;
    log.Range(WM_SETFOCUS, WM_KILLFOCUS);
    c.act(*this);
    std::vector<std::pair<std::wstring, HWND>> expected;
    // A destroyed window still counts here: its handle is compared as a plain value.
    for (const auto& [line, other] : c.moves) expected.emplace_back(line, other ? this->*other : nullptr);
    EXPECT_EQ(FocusMoves(log), expected);
    EXPECT_EQ(GetFocus(), c.focus ? this->*c.focus : nullptr);
    TearDown();
  }
}

TEST_F(FocusTest, TheKillFocusComesBeforeTheDestroyAndAKillFocusHandlerMayKeepTheFocus) {
  MessageLog log;
  // Two ranges of one message each, because a single range from WM_DESTROY to WM_KILLFOCUS would
  // also take in WM_SIZE, WM_ACTIVATE and WM_SETFOCUS.
  log.Window(e1_).Range(WM_DESTROY, WM_DESTROY).Range(WM_KILLFOCUS, WM_KILLFOCUS);
  DestroyWindow(panel_);
  EXPECT_EQ(log.Lines(), (std::vector<std::wstring>{L"E1 <- WM_KILLFOCUS", L"E1 <- WM_DESTROY"}));
  EXPECT_EQ(GetFocus(), top_);

  // A field that sends the focus elsewhere when it loses it: its own move stands.
  HWND field = Child(top_, 3, WS_VISIBLE, {0, 0, 10, 10});
  HWND asked = Child(top_, 4, WS_VISIBLE, {20, 0, 30, 10});
  HWND instead = Child(top_, 5, WS_VISIBLE, {40, 0, 50, 10});
  SetFocus(field);
  // Lets the handler redirect once, so a further WM_KILLFOCUS to the field cannot start the move
  // again.
  bool moved = false;
  On(WM_KILLFOCUS, [&](HWND hwnd, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (hwnd == field && !moved) {
      moved = true;
      SetFocus(instead);
    }
    return 0;
  });
  // The handler's SetFocus(instead) runs to its end inside this call; the outer move must then
  // notice it and not put the focus on asked.
  SetFocus(asked);
  EXPECT_EQ(GetFocus(), instead);
}

TEST_F(FocusTest, OnlyLiveWindowsOfTheThreadTakeTheFocus) {
  HWND foreign = nullptr;
  // Both events are manual-reset and start unset: made says that foreign holds its handle, done
  // keeps the owning thread, and with it the window, alive during the checks.
  HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread thread([&] {
    foreign = CreateWindowExW(0, uitest::PaneClass(), L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetEvent(made);
    WaitForSingleObject(done, INFINITE);
    DestroyWindow(foreign);
  });
  WaitForSingleObject(made, INFINITE);
  // Null could also mean that nothing had the focus before, hence the checks of the error code and
  // of E1 as well.
  EXPECT_EQ(SetFocus(foreign), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(GetFocus(), e1_);
  EXPECT_EQ(SetActiveWindow(foreign), nullptr);
  // Must come before the join, as the thread waits for it without a time limit.
  SetEvent(done);
  thread.join();
  CloseHandle(made);
  CloseHandle(done);

  HWND gone = Child(top_, 5, 0, {0, 0, 1, 1});
  DestroyWindow(gone);
  EXPECT_EQ(SetFocus(gone), nullptr);
  EXPECT_EQ(GetFocus(), e1_);
}

TEST_F(FocusTest, FocusInAnotherTopLevelWindowActivatesItFirst) {
  HWND second = Top(L"S", WS_POPUP | WS_VISIBLE, {0, 0, 10, 10});
  EXPECT_EQ(GetActiveWindow(), second) << "a top-level window shown is activated";
  HWND field = Child(second, 7, WS_VISIBLE, {0, 0, 5, 5});
  SetLogName(field, L"F");
  SetActiveWindow(top_);
  SetFocus(e1_);
  MessageLog log;
  log.Range(WM_ACTIVATE, WM_KILLFOCUS).Range(WM_NCACTIVATE, WM_NCACTIVATE);
  // The answer is the holder before the call, E1, although S holds the focus for a moment in
  // between.
  EXPECT_EQ(SetFocus(field), e1_);
  EXPECT_EQ(log.Lines(), (std::vector<std::wstring>{
                             L"T <- WM_NCACTIVATE", L"T <- WM_ACTIVATE WA_INACTIVE", L"S <- WM_NCACTIVATE",
                             L"S <- WM_ACTIVATE WA_ACTIVE", L"  E1 <- WM_KILLFOCUS", L"  S <- WM_SETFOCUS",
                             L"S <- WM_KILLFOCUS", L"F <- WM_SETFOCUS"}))
      << "DefWindowProc's WM_ACTIVATE gives the window activated the focus, which then moves on";
  EXPECT_EQ(GetActiveWindow(), second);
  EXPECT_EQ(GetForegroundWindow(), second);
  EXPECT_EQ(GetFocus(), field);

  // Hiding the active window hands activation on (to its owner; here to none).
  ShowWindow(second, SW_HIDE);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  // Activation puts the focus on T itself; E1, which had it earlier, does not get it back.
  EXPECT_TRUE(SetForegroundWindow(top_));
  EXPECT_EQ(GetActiveWindow(), top_);
  EXPECT_EQ(GetFocus(), top_);

  // Destroying an active popup hands activation (and so the focus) to its owner.
  HWND popup = Top(L"O", WS_POPUP | WS_VISIBLE, {0, 0, 10, 10}, 0, top_);
  EXPECT_EQ(GetActiveWindow(), popup);
  MessageLog log2;
  log2.Range(WM_ACTIVATE, WM_ACTIVATE).Range(WM_DESTROY, WM_DESTROY);
  DestroyWindow(popup);
  EXPECT_EQ(log2.Lines(), (std::vector<std::wstring>{L"O <- WM_ACTIVATE WA_INACTIVE", L"T <- WM_ACTIVATE WA_ACTIVE",
                                                     L"O <- WM_DESTROY"}));
  EXPECT_EQ(GetActiveWindow(), top_);
  EXPECT_EQ(GetFocus(), top_);
}

}  // namespace
