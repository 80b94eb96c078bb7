/*
 * Injects mouse input with the UI test helpers and checks which windows get which messages, with
 * what coordinates and in what order. The fixture puts up two top-level windows with children. A
 * test may first install its own answers with On, then starts a log, injects clicks or moves,
 * pumps the queue and compares. Logs are created before the input they should see is pumped and
 * after any set-up that should stay out of them. Time comes from a virtual clock, so the gap
 * between two clicks is what the test advances by.
 */
#include "UiTestSupport.h"

#include <thread>

#include "platform/win32/VirtualClock.h"

namespace {

using platform::VirtualClock;
using platform::ui::test::AdvanceAndPump;
using platform::ui::test::Button;
using platform::ui::test::Click;
using platform::ui::test::DoubleClick;
using platform::ui::test::Drag;
using platform::ui::test::MessageLog;
using platform::ui::test::MouseDown;
using platform::ui::test::MouseMove;
using platform::ui::test::MouseUp;
using platform::ui::test::PumpUntilIdle;
using platform::ui::test::RightClick;
using platform::ui::test::SetLogName;
using platform::ui::test::Wheel;
using uitest::UiTest;

// The pane class with CS_DBLCLKS and the size cursor, for the double-click and cursor cases.
const wchar_t* DoubleClickPaneClass() {
  // The function-local static makes the registration run once for the process. Registering the
  // same class name again would fail, so later calls reuse the stored result.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = uitest::PaneProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_SIZEWE);
    wc.lpszClassName = L"DoubleClickPane";
    return RegisterClassExW(&wc) != 0;
  }();
  // Checked on every call, so a failed registration shows in each test that asks for the class and
  // not just in the first.
  EXPECT_TRUE(registered);
  return L"DoubleClickPane";
}

// Two top-level windows side by side: A (active, with the child A1) and B (with the child B1 and
// the CS_DBLCLKS child B2). B1 and B2 are at (10,10) in B's client area.
class MouseTest : public UiTest {
 protected:
  // The popups have no frame, so their client origin is their window origin. Client (5,7) of B1 is
  // therefore screen (300+10+5, 0+10+7) = (315,17), and the same point of A1 is (15,17). The
  // expected coordinates below follow from this.
  void SetUp() override {
    a_ = Top(L"A", WS_POPUP | WS_VISIBLE, {0, 0, 200, 200});
    a1_ = Child(a_, 1, WS_VISIBLE, {10, 10, 110, 60});
    b_ = Top(L"B", WS_POPUP | WS_VISIBLE, {300, 0, 500, 200});
    b1_ = Child(b_, 1, WS_VISIBLE, {10, 10, 110, 60});
    // Made directly because it needs its own class. CreateWindowExW takes a width and a height
    // where Child takes a RECT, so B2 covers (10,100) to (110,150) in B, below B1. For a child
    // window the menu argument carries the id.
    b2_ = CreateWindowExW(0, DoubleClickPaneClass(), L"", WS_CHILD | WS_VISIBLE, 10, 100, 100, 50, b_,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(2)), nullptr, nullptr);
    ASSERT_NE(b2_, nullptr);
    SetLogName(a1_, L"A1");
    SetLogName(b1_, L"B1");
    SetLogName(b2_, L"B2");
    // B was shown after A, so A is activated explicitly. The activation cases need B to be
    // inactive when they start.
    SetActiveWindow(a_);
    ASSERT_EQ(GetActiveWindow(), a_);
  }
  void TearDown() override {
    // The case that gives A1 the capture does not release it itself. Left in place, it would pull
    // the next test's mouse input away from the window under the point.
    ReleaseCapture();
    UiTest::TearDown();
  }

  VirtualClock::Scope clock_{1000};

 public:  // named by the case tables
  // SetUp rewrites these each time it runs. The table lambdas take the fixture by reference so
  // that they read the handles when they run, not when the table is built.
  HWND a_, a1_, b_, b1_, b2_;
};

// Only the mouse messages and those Windows sends around them.
MessageLog& MouseOnly(MessageLog& log) {
  // The ranges add up. WM_NCHITTEST lies in none of them, so the hit tests made on the way do not
  // appear in the expected lines.
  return log.Range(WM_SETCURSOR, WM_MOUSEACTIVATE).Range(WM_MOUSEFIRST, WM_MOUSELAST).Range(WM_CAPTURECHANGED, WM_CAPTURECHANGED)
      .Range(WM_CONTEXTMENU, WM_CONTEXTMENU).Range(WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK);
}

// An indented line is a message sent while the one above it was being handled: DefWindowProc
// passes WM_MOUSEACTIVATE, WM_SETCURSOR and WM_CONTEXTMENU on to the parent. In the right-click
// case WM_CONTEXTMENU is itself nested under WM_RBUTTONUP, and its (15,17) is the screen position
// of A1's (5,7).
TEST_F(MouseTest, ClicksReachTheWindowUnderThePointWithTheMessagesAroundThem) {
  struct Case {
    const char* what;
    std::function<void(MouseTest&)> act;
    std::vector<std::wstring> lines;
  };
  const Case cases[] = {
      {"a click on a child of the inactive window activates it first",
       [](MouseTest& t) { Click(t.b1_, {5, 7}); },
       {L"B1 <- WM_MOUSEACTIVATE HTCLIENT WM_LBUTTONDOWN", L"  B <- WM_MOUSEACTIVATE HTCLIENT WM_LBUTTONDOWN",
        L"B1 <- WM_SETCURSOR HTCLIENT WM_LBUTTONDOWN", L"  B <- WM_SETCURSOR HTCLIENT WM_LBUTTONDOWN",
        L"B1 <- WM_LBUTTONDOWN (5,7)", L"B1 <- WM_SETCURSOR HTCLIENT WM_LBUTTONUP",
        L"  B <- WM_SETCURSOR HTCLIENT WM_LBUTTONUP", L"B1 <- WM_LBUTTONUP (5,7)"}},
      {"the same click in the active window asks no activation",
       [](MouseTest& t) { Click(t.a1_, {5, 7}); },
       {L"A1 <- WM_SETCURSOR HTCLIENT WM_LBUTTONDOWN", L"  A <- WM_SETCURSOR HTCLIENT WM_LBUTTONDOWN",
        L"A1 <- WM_LBUTTONDOWN (5,7)", L"A1 <- WM_SETCURSOR HTCLIENT WM_LBUTTONUP",
        L"  A <- WM_SETCURSOR HTCLIENT WM_LBUTTONUP", L"A1 <- WM_LBUTTONUP (5,7)"}},
      {"a point outside the children reaches the parent",
       [](MouseTest& t) { Click(t.a_, {150, 150}); },
       {L"A <- WM_SETCURSOR HTCLIENT WM_LBUTTONDOWN", L"A <- WM_LBUTTONDOWN (150,150)",
        L"A <- WM_SETCURSOR HTCLIENT WM_LBUTTONUP", L"A <- WM_LBUTTONUP (150,150)"}},
      {"a disabled child's click reaches its parent, not the child",
       [](MouseTest& t) {
         // Hit testing skips a disabled child and settles on A. The point is then given in A's
         // client area, (10+5, 10+7) = (15,17).
         EnableWindow(t.a1_, FALSE);
         Click(t.a1_, {5, 7});
       },
       {L"A <- WM_SETCURSOR HTCLIENT WM_LBUTTONDOWN", L"A <- WM_LBUTTONDOWN (15,17)",
        L"A <- WM_SETCURSOR HTCLIENT WM_LBUTTONUP", L"A <- WM_LBUTTONUP (15,17)"}},
      {"a disabled top-level window gets no button message",
       [](MouseTest& t) {
         // Disabling the top-level window stops its children from getting the click too. What
         // remains is WM_SETCURSOR with HTERROR, sent to B and not to B1.
         EnableWindow(t.b_, FALSE);
         Click(t.b1_, {5, 7});
       },
       {L"B <- WM_SETCURSOR HTERROR WM_LBUTTONDOWN", L"B <- WM_SETCURSOR HTERROR WM_LBUTTONUP"}},
      {"with capture a release outside the window still reaches it",
       [](MouseTest& t) {
         // Captured input skips the hit test and WM_SETCURSOR, hence just two lines. The release
         // happens at screen (315,17), which relative to A1's origin (10,10) is (305,7).
         SetCapture(t.a1_);
         MouseDown(t.a1_, {5, 7});
         MouseUp(t.b1_, {5, 7});
       },
       {L"A1 <- WM_LBUTTONDOWN (5,7)", L"A1 <- WM_LBUTTONUP (305,7)"}},
      {"a right click asks for the context menu in screen coordinates, through the parent",
       [](MouseTest& t) { RightClick(t.a1_, {5, 7}); },
       {L"A1 <- WM_SETCURSOR HTCLIENT WM_RBUTTONDOWN", L"  A <- WM_SETCURSOR HTCLIENT WM_RBUTTONDOWN",
        L"A1 <- WM_RBUTTONDOWN (5,7)", L"A1 <- WM_SETCURSOR HTCLIENT WM_RBUTTONUP",
        L"  A <- WM_SETCURSOR HTCLIENT WM_RBUTTONUP", L"A1 <- WM_RBUTTONUP (5,7)",
        L"  A1 <- WM_CONTEXTMENU (15,17)", L"    A <- WM_CONTEXTMENU (15,17)"}},
      {"a drag moves with the button held",
       [](MouseTest& t) { Drag(t.a_, {150, 150}, {160, 140}); },
       {L"A <- WM_SETCURSOR HTCLIENT WM_LBUTTONDOWN", L"A <- WM_LBUTTONDOWN (150,150)",
        L"A <- WM_SETCURSOR HTCLIENT WM_MOUSEMOVE", L"A <- WM_MOUSEMOVE (160,140)",
        L"A <- WM_SETCURSOR HTCLIENT WM_LBUTTONUP", L"A <- WM_LBUTTONUP (160,140)"}},
  };
  TearDown();  // each case makes the windows anew
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // Created after SetUp, so the messages of creating and activating the windows are not
    // recorded.
    MessageLog log;
    MouseOnly(log);
    c.act(*this);
    PumpUntilIdle();
    EXPECT_EQ(log.Lines(), c.lines);
    // gtest calls TearDown once more after the last case, so it must cope with a fixture that is
    // already torn down.
    TearDown();
  }
}

// WM_MOUSEACTIVATE decides two things separately: whether B becomes active, and whether the button
// message is still delivered or eaten. The four answers cover the four combinations.
TEST_F(MouseTest, AClickActivatesTheInactiveWindowAsTheAnswerSays) {
  struct Case {
    LRESULT answer;
    bool activates;
    bool delivered;
  };
  const Case cases[] = {{MA_ACTIVATE, true, true},
                        {MA_ACTIVATEANDEAT, true, false},
                        {MA_NOACTIVATE, false, true},
                        {MA_NOACTIVATEANDEAT, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // An earlier case may have left B active, and a press in an already active window would not
    // ask for an answer.
    SetActiveWindow(a_);
    On(WM_MOUSEACTIVATE, [&](HWND, UINT, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
      EXPECT_EQ(reinterpret_cast<HWND>(wParam), b_) << "wParam: the top-level window";
      return c.answer;
    });
    MessageLog log;
    // Restricted to B, because A gets a WM_ACTIVATE of its own when it loses activation.
    log.Window(b_).Range(WM_ACTIVATE, WM_ACTIVATE).Range(WM_LBUTTONDOWN, WM_LBUTTONDOWN);
    MouseDown(b_, {150, 150});
    PumpUntilIdle();
    EXPECT_EQ(GetActiveWindow(), c.activates ? b_ : a_);
    std::vector<std::wstring> expected;
    if (c.activates) expected.push_back(L"B <- WM_ACTIVATE WA_CLICKACTIVE");
    if (c.delivered) expected.push_back(L"B <- WM_LBUTTONDOWN (150,150)");
    EXPECT_EQ(log.Lines(), expected);
    // Sent after the comparison so that the button is up again before the next case presses it.
    MouseUp(b_, {150, 150});
    PumpUntilIdle();
  }
}

// The second press counts as a double click if the class has CS_DBLCLKS, the gap is at most 500 ms
// and the point is at most 2 px off on either axis. From (20,20), the point (22,18) is 2 px off
// both ways and still pairs, while (23,20) is 3 px off and does not.
TEST_F(MouseTest, DoubleClicksOnlyForClassesThatAskAndWithinTimeAndPlace) {
  struct Case {
    const char* what;
    bool doubleClickClass;
    ULONGLONG gap;
    POINT second;
    std::vector<UINT> downs;
  };
  const Case cases[] = {
      {"300 ms apart on a CS_DBLCLKS class", true, 300, {20, 20}, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}},
      {"300 ms apart on a plain class", false, 300, {20, 20}, {WM_LBUTTONDOWN, WM_LBUTTONDOWN}},
      {"600 ms apart", true, 600, {20, 20}, {WM_LBUTTONDOWN, WM_LBUTTONDOWN}},
      {"500 ms apart, the limit", true, 500, {20, 20}, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}},
      {"2 px away", true, 100, {22, 18}, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}},
      {"3 px away", true, 100, {23, 20}, {WM_LBUTTONDOWN, WM_LBUTTONDOWN}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND target = c.doubleClickClass ? b2_ : b1_;
    // A click far away first, so that no pair from an earlier case is open.
    Click(b_, {190, 5});
    // Delivers the far click before the log exists, and a whole second also lies beyond the 500 ms
    // limit.
    AdvanceAndPump(1000);
    MessageLog log;
    log.Window(target).Range(WM_LBUTTONDOWN, WM_LBUTTONDBLCLK);
    Click(target, {20, 20});
    AdvanceAndPump(c.gap);
    Click(target, c.second);
    PumpUntilIdle();
    std::vector<UINT> downs;
    // The range from WM_LBUTTONDOWN to WM_LBUTTONDBLCLK has WM_LBUTTONUP in the middle, so the
    // releases are dropped here.
    for (UINT message : log.Messages())
      if (message != WM_LBUTTONUP) downs.push_back(message);
    EXPECT_EQ(downs, c.downs);
  }
  // A third click right after a double click starts a new pair.
  MessageLog log;
  log.Window(b2_).Range(WM_LBUTTONDOWN, WM_LBUTTONDBLCLK);
  // The last case ended with a plain press, which opened a new pair. The pause lets that pair
  // expire before the double click.
  AdvanceAndPump(1000);
  DoubleClick(b2_, {20, 20});
  Click(b2_, {20, 20});
  PumpUntilIdle();
  EXPECT_EQ(log.Messages(), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP,
                                               WM_LBUTTONDOWN, WM_LBUTTONUP}));
}

// B1 is at (10,10) in B, so its (5,7) becomes (15,17) when HTTRANSPARENT hands the press to B.
// With HTCAPTION the message carries the untranslated screen point (315,17).
TEST_F(MouseTest, HitTestAnswersDecideTheTargetAndTheMessage) {
  // B1 answers what the case says; B is below it.
  struct Case {
    const char* what;
    LRESULT code;
    std::vector<std::wstring> lines;
  };
  const Case cases[] = {
      {"HTTRANSPARENT passes the point to the window below", HTTRANSPARENT,
       {L"B <- WM_LBUTTONDOWN (15,17)"}},
      {"a frame answer makes a non-client message in screen coordinates", HTCAPTION,
       {L"B1 <- WM_NCLBUTTONDOWN HTCAPTION (315,17)"}},
      {"HTCLIENT", HTCLIENT, {L"B1 <- WM_LBUTTONDOWN (5,7)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetActiveWindow(b_);
    On(WM_NCHITTEST, [&](HWND hwnd, UINT, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
      EXPECT_EQ(GET_X_LPARAM(lParam), 315) << "screen coordinates";
      // B is asked as well once B1 has answered HTTRANSPARENT. It gets no answer here, so the
      // default one applies and the search ends there.
      if (hwnd == b1_) return c.code;
      return std::nullopt;
    });
    MessageLog log;
    log.Range(WM_LBUTTONDOWN, WM_LBUTTONDOWN).Range(WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN);
    MouseDown(b1_, {5, 7});
    PumpUntilIdle();
    EXPECT_EQ(log.Lines(), c.lines);
    MouseUp(b1_, {5, 7});
    PumpUntilIdle();
  }
}

// SetCapture returns the previous holder. The first call displaces nobody and so logs nothing,
// while the second one tells A1.
TEST_F(MouseTest, CaptureTakesEveryMouseMessageAndTellsTheLoser) {
  MessageLog log;
  MouseOnly(log);
  EXPECT_EQ(SetCapture(a1_), nullptr);
  EXPECT_EQ(GetCapture(), a1_);
  EXPECT_EQ(SetCapture(b1_), a1_);
  // The point is screen (150,150) and B1's origin is (310,10), so B1 sees (-160,140). Coordinates
  // go negative under capture, so they have to be read as signed values.
  MouseMove(a_, {150, 150});
  PumpUntilIdle();
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(log.Lines(), (std::vector<std::wstring>{L"A1 <- WM_CAPTURECHANGED", L"B1 <- WM_MOUSEMOVE (-160,140)",
                                                     L"B1 <- WM_CAPTURECHANGED"}));
  // Entries 0 and 2 are the two WM_CAPTURECHANGED lines, with the move between them. A plain
  // release names no successor, so the second lParam is 0.
  EXPECT_EQ(log.Entries()[0].lParam, reinterpret_cast<LPARAM>(b1_)) << "lParam: the new capture";
  EXPECT_EQ(log.Entries()[2].lParam, 0);

  // A window of another thread cannot take it; a destroyed capture leaves none.
  HWND other = nullptr;
  // Capture belongs to a thread, so GetCapture in the new thread reports that thread's own state.
  // The join makes the value it stored readable here.
  std::thread([&] { EXPECT_EQ(SetCapture(a1_), nullptr) << "not the thread's window"; other = GetCapture(); }).join();
  EXPECT_EQ(other, nullptr);
  HWND doomed = Child(a_, 9, WS_VISIBLE, {0, 150, 10, 160});
  SetCapture(doomed);
  DestroyWindow(doomed);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(MouseTest, TheWheelGoesToTheFocusAndUpItsParents) {
  // The wheel follows the focus, not the cursor. DefWindowProc passes the unhandled turn to A,
  // which gives the nested line, and both lines carry the screen point (315,17).
  SetFocus(a1_);
  MessageLog log;
  log.Range(WM_MOUSEWHEEL, WM_MOUSEWHEEL);
  // The cursor is over B; the focus window gets the turn all the same.
  Wheel(b1_, {5, 7}, -WHEEL_DELTA);
  PumpUntilIdle();
  EXPECT_EQ(log.Lines(), (std::vector<std::wstring>{L"A1 <- WM_MOUSEWHEEL delta=-120 (315,17)",
                                                     L"  A <- WM_MOUSEWHEEL delta=-120 (315,17)"}));
}

TEST_F(MouseTest, FiltersPassOverMouseEventsTheyDoNotWant) {
  // Nothing is pumped between the two injections, so the press is still waiting in front of the
  // key when the filtered peeks begin.
  MouseDown(a_, {150, 150});
  platform::ui::test::KeyDown('A');
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) << "the key behind the mouse";
  EXPECT_EQ(msg.message, WM_KEYDOWN);
  // PM_NOREMOVE leaves the press in place for the two window filters that follow. The one for B
  // must miss it and the one for A must take it.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE));
  EXPECT_EQ(msg.hwnd, a_);
  EXPECT_EQ(msg.lParam, MAKELPARAM(150, 150));
  EXPECT_FALSE(PeekMessageW(&msg, b_, 0, 0, PM_REMOVE)) << "a message for another window stays";
  ASSERT_TRUE(PeekMessageW(&msg, a_, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_LBUTTONDOWN);
  // GetKeyState reflects the input this thread has retrieved. The button reads as down because the
  // press was just removed, not because it was injected earlier.
  EXPECT_EQ(GetKeyState(VK_LBUTTON) & 0x8000, 0x8000) << "the button state follows retrieval";
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE));
  platform::ui::test::KeyUp('A');
  MouseUp(a_, {150, 150});
  PumpUntilIdle();
  EXPECT_EQ(GetKeyState(VK_LBUTTON) & 0x8000, 0);
}

// The wParam of a button message describes the state after its own event. The left release
// therefore lacks MK_LBUTTON but keeps MK_RBUTTON, and the last release gives 0 because Shift went
// up before it.
TEST_F(MouseTest, KeyFlagsCursorAndPosition) {
  MessageLog log;
  log.Window(a_).Range(WM_MOUSEFIRST, WM_MOUSELAST);
  platform::ui::test::KeyDown(VK_SHIFT);
  MouseDown(a_, {150, 150}, Button::kLeft);
  MouseDown(a_, {150, 150}, Button::kRight);
  MouseUp(a_, {150, 150}, Button::kLeft);
  platform::ui::test::KeyUp(VK_SHIFT);
  MouseUp(a_, {150, 150}, Button::kRight);
  PumpUntilIdle();
  std::vector<WPARAM> flags;
  for (const MessageLog::Entry& entry : log.Entries()) flags.push_back(entry.wParam);
  EXPECT_EQ(flags, (std::vector<WPARAM>{MK_SHIFT | MK_LBUTTON, MK_SHIFT | MK_LBUTTON | MK_RBUTTON, MK_SHIFT | MK_RBUTTON,
                                        0}));
  POINT cursor{};
  EXPECT_TRUE(GetCursorPos(&cursor));
  EXPECT_EQ(cursor, (POINT{150, 150}));

  // The class cursor in the client area of B2, an arrow over a plain pane.
  SetCursor(nullptr);
  MouseMove(b2_, {5, 5});
  PumpUntilIdle();
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_SIZEWE));
  // HTCAPTION makes the point over B1 part of a frame, where the default handling sets the arrow.
  // The cursor was the size cursor just before, so the change is visible.
  On(WM_NCHITTEST, [&](HWND hwnd, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (hwnd == b1_) return HTCAPTION;
    return std::nullopt;
  });
  MouseMove(b1_, {5, 5});
  PumpUntilIdle();
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW)) << "an arrow over the frame";
  EXPECT_EQ(LoadCursorW(reinterpret_cast<HINSTANCE>(1), IDC_ARROW), nullptr);
}

}  // namespace
