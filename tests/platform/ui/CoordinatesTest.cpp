/*
 * Checks the arithmetic between screen, window and client coordinates against numbers worked out
 * by hand. A small tree of nested windows with different edges serves the mapping and rectangle
 * tests, and its handles are picked by member pointers in the case tables. The same tree is then
 * used with positions near the limits of int, where sums could overflow. The last test needs no
 * fixture: it computes a window rectangle from a client rectangle, creates a window with it and
 * expects the client area to come back.
 */
#include "UiTestSupport.h"

namespace {

using uitest::UiTest;

// A top-level popup with a border at (100, 50), its client area at (101, 51); in it a child A
// with a client edge at (10, 20) (client area at (113, 73) on the screen) and a plain sibling B
// at (200, 20) (client at (301, 71)); in A a grandchild G with a border at (5, 5) (client at
// (119, 79)).
class CoordinatesTest : public UiTest {
 protected:
  void SetUp() override {
    // The rectangles are left, top, right, bottom, so this window is 400 by 300 and its one-pixel
    // border leaves a client area of 398 by 298.
    top_ = Top(L"T", WS_POPUP | WS_BORDER | WS_VISIBLE, {100, 50, 500, 350});
    a_ = Child(top_, 1, WS_VISIBLE, {10, 20, 110, 120}, WS_EX_CLIENTEDGE);
    b_ = Child(top_, 2, WS_VISIBLE, {200, 20, 260, 80});
    g_ = Child(a_, 3, WS_VISIBLE | WS_BORDER, {5, 5, 45, 35});
  }

 public:  // named by the case tables
  // A test body belongs to a class derived from this one, and there &CoordinatesTest::a_ would not
  // compile if the member were protected.
  HWND top_, a_, b_, g_;
};

TEST_F(CoordinatesTest, PointsMapBetweenClientAreasThroughTheEdges) {
  struct Case {
    const char* what;
    HWND CoordinatesTest::*from;  // null member: the screen
    HWND CoordinatesTest::*to;
    POINT in;
    POINT out;
  };
  // Each result is the input plus the source's client origin minus the target's. For the siblings
  // that is 1 + 113 - 301 = -187 and 2 + 73 - 71 = 4; for grandchild to top-level it is 4 + 119 -
  // 101 = 22 and 4 + 79 - 51 = 32.
  const Case cases[] = {
      {"grandchild to screen", &CoordinatesTest::g_, nullptr, {0, 0}, {119, 79}},
      {"screen to grandchild", nullptr, &CoordinatesTest::g_, {119, 79}, {0, 0}},
      {"between siblings", &CoordinatesTest::a_, &CoordinatesTest::b_, {1, 2}, {1 + 113 - 301, 2 + 73 - 71}},
      {"grandchild to top-level", &CoordinatesTest::g_, &CoordinatesTest::top_, {4, 4}, {22, 32}},
      {"top-level to grandchild", &CoordinatesTest::top_, &CoordinatesTest::g_, {22, 32}, {4, 4}},
      {"screen to top-level", nullptr, &CoordinatesTest::top_, {101, 51}, {0, 0}},
      {"window to itself", &CoordinatesTest::a_, &CoordinatesTest::a_, {7, 8}, {7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND from = c.from ? this->*c.from : nullptr;
    HWND to = c.to ? this->*c.to : nullptr;
    // A second point 10 right and 20 down shows that the whole array is moved, and by one and the
    // same offset.
    POINT points[2] = {c.in, {c.in.x + 10, c.in.y + 20}};
    // MapWindowPoints can return 0 both for a failure and for an offset of nothing, as with the
    // window mapped to itself. The last error tells them apart, so it starts as a value other than
    // 0.
    SetLastError(5);
    const int offset = MapWindowPoints(from, to, points, 2);
    EXPECT_EQ(points[0], c.out);
    EXPECT_EQ(points[1], (POINT{c.out.x + 10, c.out.y + 20}));
    // The offset is packed as two signed 16-bit halves, x in the low word. For the siblings x is
    // -188, which LOWORD alone would give as 65348, so the cast to SHORT is needed.
    EXPECT_EQ(static_cast<SHORT>(LOWORD(offset)), c.out.x - c.in.x);
    EXPECT_EQ(static_cast<SHORT>(HIWORD(offset)), c.out.y - c.in.y);
    EXPECT_EQ(GetLastError(), 0u) << "success, also for an offset of 0";
    // The same through the point functions.
    POINT point = c.in;
    // The same way in two steps by way of the screen. A null handle stands for the screen, so that
    // step falls away.
    if (from) ClientToScreen(from, &point);
    if (to) ScreenToClient(to, &point);
    EXPECT_EQ(point, c.out);
  }
}

TEST_F(CoordinatesTest, RectanglesAreScreenWindowRectanglesAndClientSizes) {
  struct Case {
    HWND CoordinatesTest::*window;
    RECT screen;
    RECT client;
  };
  // The screen rectangle starts from the parent's client origin: a_ is at 101 + 10 = 111 and 51 +
  // 20 = 71. The client rectangle starts at 0 and loses both edges: 100 - 2 * 2 = 96 for a_, and
  // 40 - 2 = 38 by 30 - 2 = 28 for g_.
  const Case cases[] = {
      {&CoordinatesTest::top_, {100, 50, 500, 350}, {0, 0, 398, 298}},
      {&CoordinatesTest::a_, {111, 71, 211, 171}, {0, 0, 96, 96}},
      {&CoordinatesTest::b_, {301, 71, 361, 131}, {0, 0, 60, 60}},
      {&CoordinatesTest::g_, {118, 78, 158, 108}, {0, 0, 38, 28}},
  };
  for (const Case& c : cases) {
    RECT rect{};
    EXPECT_TRUE(GetWindowRect(this->*c.window, &rect));
    EXPECT_EQ(rect, c.screen);
    EXPECT_TRUE(GetClientRect(this->*c.window, &rect));
    EXPECT_EQ(rect, c.client);
  }
  // Moving the parent moves the children on the screen, not within it.
  MoveWindow(a_, 20, 20, 100, 100, TRUE);
  RECT rect{};
  GetWindowRect(g_, &rect);
  // a_ went from x 10 to 20 and kept y 20, so only the horizontal values of g_ change, from 118 to
  // 128.
  EXPECT_EQ(rect, (RECT{128, 78, 168, 108}));
  EXPECT_EQ(RectInParent(g_), (RECT{5, 5, 45, 35}));
  HWND gone = Child(top_, 9, 0, {0, 0, 1, 1});
  DestroyWindow(gone);
  EXPECT_FALSE(GetWindowRect(gone, &rect));
  // A RECT has the layout of two POINTs, hence the cast and the count of 2. The destroyed handle
  // makes the call fail, so here 0 comes with an error code.
  EXPECT_EQ(MapWindowPoints(gone, nullptr, reinterpret_cast<POINT*>(&rect), 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(CoordinatesTest, FarOffPositionsStayWithinTheCoordinateRange) {
  const int far = 0x7FFFFFF0;
  HWND window = Child(a_, 5, WS_VISIBLE | WS_BORDER, {0, 0, 10, 10});
  // The left edge is 15 below the largest int, so adding the width would overflow. The right edge
  // is expected to stop at 0x7FFFFFFF, which leaves a window 15 wide.
  ASSERT_TRUE(SetWindowPos(window, nullptr, far, -far, 0x7FFFFFFF, 50, SWP_NOZORDER));
  RECT rect = RectInParent(window);
  EXPECT_EQ(rect.left, far);
  EXPECT_EQ(rect.right, 0x7FFFFFFF) << "the right edge stops at the largest coordinate";
  EXPECT_EQ(rect.top, -far);
  EXPECT_TRUE(GetWindowRect(window, &rect));
  POINT point{0, 0};
  // The client origin of the parent is at 113 on the screen, so the true screen position lies
  // beyond the range of int. The way there and back must still end at 0, 0.
  EXPECT_TRUE(ClientToScreen(window, &point));
  EXPECT_TRUE(ScreenToClient(window, &point));
  EXPECT_EQ(point, (POINT{0, 0}));
  MapWindowPoints(window, b_, &point, 1);
  EXPECT_EQ(ChildWindowFromPointEx(a_, POINT{far + 1, -far + 1}, CWP_ALL), nullptr) << "outside the parent";
  // The results of this call and the next are not checked; they are made to run the hit test with
  // extreme input. The message carries the smallest and largest values that a signed 16-bit half
  // can hold.
  WindowFromPoint(POINT{far, -far});
  SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(-32768, 32767));
  HWND huge = Child(a_, 6, 0, {0, 0, 1, 1});
  // The other end of the range. The smallest int is written as a subtraction because the literal
  // 0x80000000 would be unsigned.
  EXPECT_TRUE(SetWindowPos(huge, nullptr, -0x7FFFFFFF - 1, -0x7FFFFFFF - 1, 0x7FFFFFFF, 0x7FFFFFFF, SWP_NOZORDER));
  EXPECT_TRUE(GetWindowRect(huge, &rect));
  // The left and top edges may already be at the smallest int, so growing and shifting the
  // rectangle pushes past it. Only completing the calls matters; the values are not compared.
  InflateRect(&rect, 5, 5);
  OffsetRect(&rect, -0x7FFFFFFF, -0x7FFFFFFF);
  AdjustWindowRectEx(&rect, WS_OVERLAPPEDWINDOW, TRUE, WS_EX_CLIENTEDGE);
}

// AdjustWindowRectEx gives the window rectangle of a client rectangle; a window made with that
// rectangle has that client rectangle again (scroll bars aside, which AdjustWindowRectEx does
// not count).
TEST(NonClientEdgeTest, AdjustWindowRectExMatchesTheClientAreaOfAWindow) {
  struct Case {
    const char* what;
    DWORD style;
    DWORD exStyle;
    RECT insets;      // left, top, right, bottom
    int scrollWidth;  // taken off the client area beyond the insets
  };
  // The top inset is the frame plus the caption: 3 + 19 = 22 for a normal caption, 3 + 15 = 18 for
  // a tool window and 4 + 19 = 23 with the sizing frame.
  const Case cases[] = {
      {"nothing", WS_POPUP, 0, {0, 0, 0, 0}, 0},
      {"border", WS_POPUP | WS_BORDER, 0, {1, 1, 1, 1}, 0},
      {"client edge", WS_POPUP, WS_EX_CLIENTEDGE, {2, 2, 2, 2}, 0},
      {"static edge", WS_POPUP, WS_EX_STATICEDGE, {1, 1, 1, 1}, 0},
      {"border and client edge", WS_POPUP | WS_BORDER, WS_EX_CLIENTEDGE, {3, 3, 3, 3}, 0},
      {"dialog frame", WS_POPUP | WS_DLGFRAME, 0, {3, 3, 3, 3}, 0},
      {"caption", WS_POPUP | WS_CAPTION, 0, {3, 22, 3, 3}, 0},
      {"tool window caption", WS_POPUP | WS_CAPTION, WS_EX_TOOLWINDOW, {3, 18, 3, 3}, 0},
      {"sizable with caption", WS_OVERLAPPEDWINDOW, 0, {4, 23, 4, 4}, 0},
      {"vertical scroll bar", WS_POPUP | WS_BORDER | WS_VSCROLL, 0, {1, 1, 1, 1}, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // This is the wanted client area, 200 by 100 at (100, 100). With the border case it grows to
    // {99, 99, 301, 201}.
    RECT rect{100, 100, 300, 200};
    ASSERT_TRUE(AdjustWindowRectEx(&rect, c.style, FALSE, c.exStyle));
    EXPECT_EQ(rect, (RECT{100 - c.insets.left, 100 - c.insets.top, 300 + c.insets.right, 200 + c.insets.bottom}));
    HWND window = CreateWindowExW(c.exStyle, uitest::PaneClass(), L"", c.style, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    RECT client{};
    GetClientRect(window, &client);
    // With a vertical scroll bar the client width is 200 - 17 = 183, since the bar takes its room
    // from inside the computed rectangle.
    EXPECT_EQ(client, (RECT{0, 0, 200 - c.scrollWidth, 100}));
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    EXPECT_EQ(origin, (POINT{100, 100}));
    DestroyWindow(window);
  }
  // The menu flag adds one menu row of 19 pixels above the client area and leaves the other three
  // sides alone.
  RECT withMenu{0, 0, 10, 10};
  AdjustWindowRectEx(&withMenu, WS_POPUP, TRUE, 0);
  EXPECT_EQ(withMenu, (RECT{0, -19, 10, 10}));
}

}  // namespace
