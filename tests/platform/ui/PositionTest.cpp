/*
 * Checks how SetWindowPos and its relatives move, size, restyle and stack windows, by comparing
 * the messages a window receives, its rectangle in the parent, its client area and the sibling
 * order. The tests share a 400 x 300 popup made afresh in SetUp, and children placed inside it are
 * what most calls act on. Handlers installed with On stand in for a window that edits a request
 * before it takes effect. The stacking tests add overlapping children and read their order back
 * through GetWindow and through hit tests.
 */
#include "UiTestSupport.h"

namespace {

using platform::ui::test::MessageLog;
using uitest::UiTest;

class PositionTest : public UiTest {
 protected:
  void SetUp() override { top_ = Top(L"TOP", WS_POPUP | WS_VISIBLE, {0, 0, 400, 300}); }
  HWND top_ = nullptr;
};

TEST_F(PositionTest, FlagsDecideWhichMessagesComeAndWhatChanges) {
  struct Case {
    const char* what;
    // Holds the x, y, cx and cy arguments rather than a real rectangle: {5, 6, 50, 60} means 50
    // wide and 60 high at (5, 6), which gives the after value {5, 6, 55, 66}.
    RECT target;
    UINT flags;
    // WM_MOVE and WM_SIZE are indented because they are sent while WM_WINDOWPOSCHANGED is being
    // handled, not after it.
    std::vector<std::wstring> lines;
    RECT after;
  };
  // Stacking and activation are kept out of every case, so the expected lines hold position
  // messages only.
  const UINT kKeep = SWP_NOZORDER | SWP_NOACTIVATE;
  const Case cases[] = {
      {"move alone", {30, 40, 0, 0}, kKeep | SWP_NOSIZE,
       {L"W <- WM_WINDOWPOSCHANGING", L"W <- WM_WINDOWPOSCHANGED", L"  W <- WM_MOVE"},
       {30, 40, 130, 90}},
      {"size alone", {0, 0, 60, 70}, kKeep | SWP_NOMOVE,
       {L"W <- WM_WINDOWPOSCHANGING", L"W <- WM_NCCALCSIZE", L"W <- WM_WINDOWPOSCHANGED", L"  W <- WM_SIZE"},
       {10, 20, 70, 90}},
      {"move and size", {5, 6, 50, 60}, kKeep,
       {L"W <- WM_WINDOWPOSCHANGING", L"W <- WM_NCCALCSIZE", L"W <- WM_WINDOWPOSCHANGED", L"  W <- WM_MOVE",
        L"  W <- WM_SIZE"},
       {5, 6, 55, 66}},
      {"no changing message", {30, 40, 0, 0}, kKeep | SWP_NOSIZE | SWP_NOSENDCHANGING,
       {L"W <- WM_WINDOWPOSCHANGED", L"  W <- WM_MOVE"}, {30, 40, 130, 90}},
      {"the same place and size", {10, 20, 100, 50}, kKeep,
       {L"W <- WM_WINDOWPOSCHANGING", L"W <- WM_WINDOWPOSCHANGED"}, {10, 20, 110, 70}},
      {"frame changed with nothing else", {0, 0, 0, 0}, kKeep | SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED,
       {L"W <- WM_WINDOWPOSCHANGING", L"W <- WM_NCCALCSIZE", L"W <- WM_WINDOWPOSCHANGED"}, {10, 20, 110, 70}},
      {"negative size", {0, 0, -5, -5}, kKeep | SWP_NOMOVE,
       {L"W <- WM_WINDOWPOSCHANGING", L"W <- WM_NCCALCSIZE", L"W <- WM_WINDOWPOSCHANGED", L"  W <- WM_SIZE"},
       {10, 20, 10, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a new 100 x 50 child at (10, 20), so no case depends on the one
    // before. The log starts after creation, which keeps creation messages out of the comparison.
    HWND window = Child(top_, 1, WS_VISIBLE, {10, 20, 110, 70}, WS_EX_CLIENTEDGE);
    platform::ui::test::SetLogName(window, L"W");
    MessageLog log;
    log.Window(window);
    ASSERT_TRUE(SetWindowPos(window, nullptr, c.target.left, c.target.top, c.target.right, c.target.bottom, c.flags));
    EXPECT_EQ(log.Lines(), c.lines);
    EXPECT_EQ(RectInParent(window), c.after);
    RECT client{};
    GetClientRect(window, &client);
    // The client edge takes 2 pixels on each side, so a width of 60 leaves 56. The negative size
    // ends as an empty window, where 0 - 4 must still give a client width of 0.
    EXPECT_EQ(client.right, std::max<LONG>(0, c.after.right - c.after.left - 4));
    DestroyWindow(window);
  }
}

TEST_F(PositionTest, TheWindowGetsWhatTheChangingHandlerLeftInThePosition) {
  HWND window = Child(top_, 1, WS_VISIBLE, {10, 20, 110, 70});
  On(WM_WINDOWPOSCHANGING, [&](HWND hwnd, UINT, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
    auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
    if (hwnd != window) return std::nullopt;
    EXPECT_EQ(pos->cx, 100) << "a kept size is told as it is";
    // The caller passed SWP_NOSIZE, so the new cx counts only once that flag is cleared. The
    // handler leaves y at 40 and the height at 50, hence the final rectangle {3, 40, 80, 90}, with
    // 3 + 77 = 80.
    pos->flags &= ~SWP_NOSIZE;
    pos->cx = 77;
    pos->x = 3;
    return 0;
  });
  std::vector<WINDOWPOS> changed;
  On(WM_WINDOWPOSCHANGED, [&](HWND hwnd, UINT, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
    // The structure is copied because the pointer is good only while the message is being handled.
    if (hwnd == window) changed.push_back(*reinterpret_cast<WINDOWPOS*>(lParam));
    return std::nullopt;
  });
  SetWindowPos(window, nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(RectInParent(window), (RECT{3, 40, 80, 90}));
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].cx, 77);
  EXPECT_EQ(changed[0].x, 3);
  EXPECT_FALSE(changed[0].flags & SWP_NOSIZE);
}

TEST_F(PositionTest, StyleEditsAskTheWindowAndTheEdgeFollowsOnAFrameChange) {
  HWND window = Child(top_, 1, WS_VISIBLE, {10, 20, 110, 70});
  // The window refuses WS_TABSTOP.
  On(WM_STYLECHANGING, [&](HWND hwnd, UINT, WPARAM which, LPARAM lParam) -> std::optional<LRESULT> {
    // The index arrives in an unsigned WPARAM while GWL_STYLE is negative, so it is cast back to
    // int before the comparison.
    if (hwnd == window && static_cast<int>(which) == GWL_STYLE)
      reinterpret_cast<STYLESTRUCT*>(lParam)->styleNew &= ~WS_TABSTOP;
    return 0;
  });
  platform::ui::test::SetLogName(window, L"W");
  MessageLog log;
  log.Window(window);
  const LONG old = GetWindowLongW(window, GWL_STYLE);
  // The return value is the style before the call; the refused WS_TABSTOP shows only in the next
  // read, where WS_BORDER alone has been added.
  EXPECT_EQ(SetWindowLongW(window, GWL_STYLE, old | WS_BORDER | WS_TABSTOP), old);
  EXPECT_EQ(GetWindowLongW(window, GWL_STYLE), static_cast<LONG>(old | WS_BORDER));
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 100) << "the edge counts only after SWP_FRAMECHANGED";
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  GetClientRect(window, &client);
  // A one-pixel border on each side turns 100 x 50 into 98 x 48. The client area thereby shifts
  // and shrinks, so WM_MOVE and WM_SIZE come in spite of SWP_NOMOVE and SWP_NOSIZE.
  EXPECT_EQ(client, (RECT{0, 0, 98, 48}));
  EXPECT_EQ(log.Lines(),
            (std::vector<std::wstring>{L"W <- WM_STYLECHANGING", L"W <- WM_STYLECHANGED",
                                       L"W <- WM_WINDOWPOSCHANGING", L"W <- WM_NCCALCSIZE",
                                       L"W <- WM_WINDOWPOSCHANGED", L"  W <- WM_MOVE", L"  W <- WM_SIZE"}));
}

// Three overlapping children, made A, B, C: A on top.
class ZOrderTest : public PositionTest {
 protected:
  // The base SetUp must run first, since it makes the parent of these children.
  void SetUp() override {
    PositionTest::SetUp();
    a_ = Child(top_, 1, WS_VISIBLE, {0, 0, 100, 100});
    b_ = Child(top_, 2, WS_VISIBLE, {50, 50, 150, 150});
    c_ = Child(top_, 3, WS_VISIBLE, {60, 60, 160, 160});
  }
  std::vector<HWND> Order() const {
    std::vector<HWND> order;
    for (HWND hwnd = GetWindow(top_, GW_CHILD); hwnd; hwnd = GetWindow(hwnd, GW_HWNDNEXT)) order.push_back(hwnd);
    return order;
  }
  // Walks the sibling links backwards but inserts at the front, so the result reads top to bottom
  // like Order. The two agree only if the next and previous links are consistent; with no children
  // both are empty.
  std::vector<HWND> OrderFromTheBottom() const {
    std::vector<HWND> order;
    HWND first = GetWindow(top_, GW_CHILD);
    for (HWND hwnd = first ? GetWindow(first, GW_HWNDLAST) : nullptr; hwnd; hwnd = GetWindow(hwnd, GW_HWNDPREV))
      order.insert(order.begin(), hwnd);
    return order;
  }
  HWND a_, b_, c_;
};

TEST_F(ZOrderTest, InsertAfterPlacesTheWindowBelowTheOneGiven) {
  EXPECT_EQ(Order(), (std::vector<HWND>{a_, b_, c_})) << "children join at the bottom";
  struct Step {
    HWND window;
    HWND after;
    std::vector<HWND> order;
    HWND atOverlap;  // the child at (70, 70), where all three overlap
  };
  // The steps build on each other: each starts from the order the previous one left. From A, B, C,
  // putting C after A gives A, C, B, and sending A to the bottom then gives C, B, A.
  const Step steps[] = {
      {c_, a_, {a_, c_, b_}, a_},
      {a_, HWND_BOTTOM, {c_, b_, a_}, c_},
      {b_, HWND_TOP, {b_, c_, a_}, b_},
      {b_, b_, {b_, c_, a_}, b_},              // after itself: no change
      {c_, top_, {b_, c_, a_}, b_},            // not a sibling: no change
      {a_, c_, {b_, c_, a_}, b_},              // already there
      {b_, a_, {c_, a_, b_}, c_},
  };
  for (const Step& step : steps) {
    // SWP_NOZORDER is left out so that the insert-after argument counts.
    ASSERT_TRUE(SetWindowPos(step.window, step.after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_EQ(Order(), step.order);
    EXPECT_EQ(OrderFromTheBottom(), step.order);
    EXPECT_EQ(ChildWindowFromPoint(top_, POINT{70, 70}), step.atOverlap);
  }
  EXPECT_EQ(GetWindow(a_, GW_HWNDFIRST), c_);
  BringWindowToTop(b_);
  EXPECT_EQ(Order(), (std::vector<HWND>{b_, c_, a_}));
  MoveWindow(a_, 0, 0, 100, 100, TRUE);
  EXPECT_EQ(Order(), (std::vector<HWND>{b_, c_, a_})) << "MoveWindow keeps the z-order";
}

TEST_F(ZOrderTest, TopLevelWindowsJoinAtTheTopBelowTopmostOnes) {
  HWND topmost = Top(L"TOPMOST", WS_POPUP | WS_VISIBLE, {0, 0, 50, 50}, WS_EX_TOPMOST);
  HWND later = Top(L"LATER", WS_POPUP | WS_VISIBLE, {0, 0, 50, 50});
  EXPECT_EQ(GetTopWindow(nullptr), topmost);
  EXPECT_EQ(GetWindow(topmost, GW_HWNDNEXT), later);
  EXPECT_EQ(GetWindow(later, GW_HWNDNEXT), top_);
  // Moves top_ above later, giving topmost, top_, later.
  SetWindowPos(top_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(topmost, GW_HWNDNEXT), top_) << "HWND_TOP stays below the topmost windows";
  SetWindowPos(topmost, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindowLongW(topmost, GWL_EXSTYLE) & WS_EX_TOPMOST, 0) << "the bottom takes the topmost state";
  EXPECT_EQ(GetTopWindow(nullptr), top_);
  // Both points lie inside top_, but (10, 10) is covered by child A alone, while (300, 250) is
  // beyond all three children.
  EXPECT_EQ(WindowFromPoint(POINT{10, 10}), a_) << "the deepest window there";
  EXPECT_EQ(WindowFromPoint(POINT{300, 250}), top_);
}

}  // namespace
