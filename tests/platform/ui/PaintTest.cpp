// Update regions and paint scheduling: which windows get WM_PAINT and in what order, what
// BeginPaint sends and validates, UpdateWindow, what showing, moving and sizing invalidate, and
// LockWindowUpdate.
#include <atomic>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "UiTestSupport.h"

using platform::ui::CaptureWindow;
using platform::ui::test::MessageLog;
using platform::ui::test::PumpUntilIdle;
using uitest::UiTest;

namespace {

// A class brush may be a system colour index plus one instead of a real brush handle. The added
// one keeps colour index 0 apart from a null brush.
const wchar_t* WhiteClass() { return uitest::PaneClassWith(L"WhitePane", 0, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)); }

// The rectangle starts at -1 so that a call that wrote nothing cannot be mistaken for an empty
// region, which reads as (0,0,0,0). FALSE keeps the query from triggering an erase.
RECT UpdateRectOf(HWND hwnd) {
  RECT rect{-1, -1, -1, -1};
  GetUpdateRect(hwnd, &rect, FALSE);
  return rect;
}

}  // namespace

// The family is made on request and not in SetUp, because the tests need different parent styles.
// WS_CLIPCHILDREN decides whether invalidating the parent reaches the children.
class PaintTest : public UiTest {
 protected:
  // A parent with two overlapping children: A above B.
  void MakeFamily(DWORD parentStyle) {
    parent_ = Top(L"P", WS_POPUP | WS_VISIBLE | parentStyle, {0, 0, 100, 100});
    // In the parent's coordinates A and B share the square from (40,40) to (60,60). Hiding A
    // therefore uncovers part of B as well as part of the parent.
    a_ = Child(parent_, 1, WS_VISIBLE, {10, 10, 60, 60});
    b_ = Child(parent_, 2, WS_VISIBLE, {40, 40, 90, 90});
    platform::ui::test::SetLogName(a_, L"A");
    platform::ui::test::SetLogName(b_, L"B");
    // Drains the paints caused by showing the windows, so that a log started afterwards holds just
    // what the test provokes.
    PumpUntilIdle();
  }
  HWND parent_ = nullptr, a_ = nullptr, b_ = nullptr;
};

TEST_F(PaintTest, WhoIsPaintedAndInWhatOrder) {
  struct Case {
    const char* name;
    DWORD parentStyle;
    std::function<void(HWND p, HWND a, HWND b)> act;
    std::vector<std::wstring> painted;
  };
  // Lies wholly inside A and clear of B, which starts at 40, so B must stay out of the paint order
  // in the case that uses it.
  const RECT overA{12, 12, 20, 20};
  const std::vector<Case> cases = {
      {"the parent only, its children clipped", WS_CLIPCHILDREN,
       [](HWND p, HWND, HWND) { InvalidateRect(p, nullptr, TRUE); }, {L"P <- WM_PAINT"}},
      {"without WS_CLIPCHILDREN the children follow", 0, [](HWND p, HWND, HWND) { InvalidateRect(p, nullptr, TRUE); },
       {L"P <- WM_PAINT", L"A <- WM_PAINT", L"B <- WM_PAINT"}},
      {"only the children under the rectangle", 0, [&](HWND p, HWND, HWND) { InvalidateRect(p, &overA, TRUE); },
       {L"P <- WM_PAINT", L"A <- WM_PAINT"}},
      {"all three, children given first: parent first, then siblings top first", WS_CLIPCHILDREN,
       [](HWND p, HWND a, HWND b) {
         // Invalidated in the reverse of the expected order, to show that painting follows the
         // window tree and not the order of the calls.
         InvalidateRect(b, nullptr, TRUE);
         InvalidateRect(a, nullptr, TRUE);
         InvalidateRect(p, nullptr, TRUE);
       },
       {L"P <- WM_PAINT", L"A <- WM_PAINT", L"B <- WM_PAINT"}},
      {"two invalidations of one window make one paint", WS_CLIPCHILDREN,
       [](HWND, HWND a, HWND) {
         // The rectangles overlap and differ in their erase flag. Both end up in A's one update
         // region, and a region yields a single WM_PAINT however many calls built it.
         const RECT one{0, 0, 5, 5}, two{2, 2, 9, 9};
         InvalidateRect(a, &one, TRUE);
         InvalidateRect(a, &two, FALSE);
       },
       {L"A <- WM_PAINT"}},
      {"none after ValidateRect", WS_CLIPCHILDREN,
       [](HWND p, HWND a, HWND b) {
         for (HWND hwnd : {p, a, b}) InvalidateRect(hwnd, nullptr, TRUE);
         for (HWND hwnd : {p, a, b}) ValidateRect(hwnd, nullptr);
       },
       {}},
      {"a rectangle validated leaves the rest", WS_CLIPCHILDREN,
       [](HWND, HWND a, HWND) {
         // A is 50 by 50, so validating its left 20 columns leaves x from 20 to 50 to be painted.
         const RECT left{0, 0, 20, 50};
         InvalidateRect(a, nullptr, TRUE);
         ValidateRect(a, &left);
       },
       {L"A <- WM_PAINT"}},
      {"a hidden window has nothing to paint", WS_CLIPCHILDREN,
       [](HWND, HWND a, HWND) {
         ShowWindow(a, SW_HIDE);
         // A hidden window takes no update region, so this call adds nothing. The two expected
         // paints come from the hiding itself.
         InvalidateRect(a, nullptr, TRUE);
       },
       {L"P <- WM_PAINT", L"B <- WM_PAINT"}},  // what A covered, B's part of it too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeFamily(c.parentStyle);
    MessageLog log;
    log.Range(WM_PAINT, WM_PAINT);
    c.act(parent_, a_, b_);
    PumpUntilIdle();
    EXPECT_EQ(log.Lines(), c.painted);
    // Takes the children with it, so the next case can build a family with another parent style.
    DestroyWindow(parent_);
  }
}

// The rectangle is shifted by each child's origin and then clipped to its client area. For A at
// (10,10) it becomes (40,40,60,60), cut to (40,40,50,50) because A is 50 wide and high. For B at
// (40,40) it becomes (10,10,30,30) and fits.
TEST_F(PaintTest, AnInvalidatedParentMapsTheRectangleIntoEachChild) {
  // Style 0 leaves out WS_CLIPCHILDREN. With that style the parent's invalidation would not reach
  // A and B.
  MakeFamily(0);
  const RECT rect{50, 50, 70, 70};
  InvalidateRect(parent_, &rect, FALSE);
  EXPECT_EQ(UpdateRectOf(parent_), rect);
  EXPECT_EQ(UpdateRectOf(a_), (RECT{40, 40, 50, 50}));
  EXPECT_EQ(UpdateRectOf(b_), (RECT{10, 10, 30, 30}));
  RECT outside{};
  EXPECT_TRUE(GetUpdateRect(a_, &outside, FALSE));
  ValidateRect(a_, nullptr);
  // Without an update region the call returns FALSE but still writes the rectangle. It held A's
  // (40,40,50,50) from the call before and must now be empty.
  EXPECT_FALSE(GetUpdateRect(a_, &outside, FALSE));
  EXPECT_EQ(outside, (RECT{0, 0, 0, 0}));
}

TEST_F(PaintTest, UpdateWindowPaintsAtOnceBeforeTheNextPostedMessage) {
  MakeFamily(WS_CLIPCHILDREN);
  MessageLog log;
  log.Range(WM_PAINT, WM_PAINT).Range(WM_APP, WM_APP);
  // Posted before anything is invalidated, yet it must come last in the log: UpdateWindow sends
  // WM_PAINT straight to the window procedure and leaves the queue alone. WM_APP shows up as
  // 0x8000.
  PostMessageW(parent_, WM_APP, 0, 0);
  InvalidateRect(parent_, nullptr, FALSE);
  // B needs a call of its own because the parent clips its children. UpdateWindow on the parent
  // then has to reach B too.
  InvalidateRect(b_, nullptr, FALSE);
  ASSERT_TRUE(UpdateWindow(parent_));
  EXPECT_EQ(log.Lines(), (std::vector<std::wstring>{L"P <- WM_PAINT", L"B <- WM_PAINT"}));
  const auto entries = log.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_FALSE(entries[0].posted) << "sent, not taken from the queue";
  UpdateWindow(parent_);
  EXPECT_EQ(log.Lines().size(), 2u) << "nothing left to paint: nothing sent";
  PumpUntilIdle();
  EXPECT_EQ(log.Lines(), (std::vector<std::wstring>{L"P <- WM_PAINT", L"B <- WM_PAINT", L"P <- 0x8000"}));
}

// The region must be validated by the default handling. WM_PAINT is generated for as long as a
// region is left, so otherwise the pump would keep getting it.
TEST_F(PaintTest, APaintLeftToDefWindowProcIsNotDeliveredAgain) {
  HWND w = Top(L"W", WS_POPUP | WS_VISIBLE, {0, 0, 50, 50});
  PumpUntilIdle();
  MessageLog log;
  log.Range(WM_PAINT, WM_PAINT);
  InvalidateRect(w, nullptr, TRUE);
  // The high word tells what is waiting in the queue now, while the low word tells what was added
  // since the last check. Just the former answers whether a paint is pending.
  EXPECT_EQ(HIWORD(GetQueueStatus(QS_PAINT)), QS_PAINT);
  EXPECT_EQ(PumpUntilIdle(), 1u);
  EXPECT_EQ(log.Lines(), std::vector<std::wstring>{L"W <- WM_PAINT"});
  EXPECT_EQ(HIWORD(GetQueueStatus(QS_PAINT)), 0u);
  RECT rect;
  EXPECT_FALSE(GetUpdateRect(w, &rect, FALSE));
}

// BeginPaint sends WM_ERASEBKGND when an erase is pending and reports in fErase whether erasing is
// still left to the painter. An answer of 0 leaves it TRUE, and a nonzero answer clears it.
TEST_F(PaintTest, BeginPaintErasesOnlyWhenAsked) {
  struct Case {
    const char* name;
    bool brush;
    BOOL erase;
    std::optional<LRESULT> eraseAnswer;  // the window's own answer, else DefWindowProc's
    std::vector<std::wstring> log;
    BOOL fErase;
  };
  const std::vector<Case> cases = {
      {"erase with a class brush", true, TRUE, std::nullopt, {L"W <- WM_PAINT", L"  W <- WM_ERASEBKGND"}, FALSE},
      {"no erase asked", true, FALSE, std::nullopt, {L"W <- WM_PAINT"}, FALSE},
      {"no class brush: DefWindowProc answers 0", false, TRUE, std::nullopt,
       {L"W <- WM_PAINT", L"  W <- WM_ERASEBKGND"}, TRUE},
      {"the window erased itself", false, TRUE, 1, {L"W <- WM_PAINT", L"  W <- WM_ERASEBKGND"}, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND w = Top(L"W", WS_POPUP | WS_VISIBLE, {0, 0, 50, 50}, 0, nullptr, c.brush ? WhiteClass() : nullptr);
    PumpUntilIdle();
    PAINTSTRUCT seen{};
    // Installed after the first pump, so the paint from showing the window does not reach it. The
    // PAINTSTRUCT is copied out because ps is gone once the handler returns.
    On(WM_PAINT, [&](HWND hwnd, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> {
      PAINTSTRUCT ps;
      EXPECT_NE(BeginPaint(hwnd, &ps), nullptr);
      seen = ps;
      EndPaint(hwnd, &ps);
      return 0;
    });
    if (c.eraseAnswer) On(WM_ERASEBKGND, [&](HWND, UINT, WPARAM, LPARAM) { return c.eraseAnswer; });
    MessageLog log;
    // WM_NCPAINT is watched although no case expects it: invalidating client rectangles must not
    // redraw the frame.
    log.Range(WM_PAINT, WM_PAINT).Range(WM_ERASEBKGND, WM_ERASEBKGND).Range(WM_NCPAINT, WM_NCPAINT);
    const RECT one{5, 5, 10, 10}, two{20, 8, 30, 12};
    // The erase request of the first call survives the second one, which passes FALSE. The bounds
    // of the two rectangles are left 5, top 5, right 30 and bottom 12, which is the rcPaint
    // checked below.
    InvalidateRect(w, &one, c.erase);
    InvalidateRect(w, &two, FALSE);
    PumpUntilIdle();
    EXPECT_EQ(log.Lines(), c.log);
    EXPECT_EQ(seen.fErase, c.fErase);
    EXPECT_EQ(seen.rcPaint, (RECT{5, 5, 30, 12})) << "the bounds of the region";
    // The WM_PAINT handler holds a reference to seen, which ends with this pass. It has to go
    // before another window could call it.
    uitest::Handlers().clear();
    DestroyWindow(w);
  }
}

// WS_BORDER takes one pixel on each side, so the 40 by 30 window has a 38 by 28 client area.
// CaptureWindow includes the frame, which is why client points are written as 1 + x and 1 + y
// below.
TEST_F(PaintTest, TheEraseFillsOnlyTheUpdateRegionAndTheFrameComesFirst) {
  HWND w = Top(L"W", WS_POPUP | WS_VISIBLE | WS_BORDER, {0, 0, 40, 30}, 0, nullptr, WhiteClass());
  // Started before the first pump on purpose, because the paint that follows showing the window is
  // what is compared first.
  MessageLog first;
  first.Range(WM_PAINT, WM_PAINT).Range(WM_ERASEBKGND, WM_ERASEBKGND).Range(WM_NCPAINT, WM_NCPAINT);
  PumpUntilIdle();
  EXPECT_EQ(first.Lines(), (std::vector<std::wstring>{L"W <- WM_PAINT", L"  W <- WM_NCPAINT", L"  W <- WM_ERASEBKGND"}))
      << "a window shown draws its frame, then its background";
  HDC dc = GetDC(w);
  const RECT all{0, 0, 38, 28};
  // Paints the client area black behind the window's back, so that whatever the later erase
  // touches stands out in white.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(w, dc);
  const RECT part{10, 10, 20, 20};
  InvalidateRect(w, &part, TRUE);
  PumpUntilIdle();
  const auto image = CaptureWindow(w);
  EXPECT_EQ(image.Pixel(0, 0), GetSysColor(COLOR_WINDOWFRAME)) << "the border";
  EXPECT_EQ(image.Pixel(1 + 15, 1 + 15), RGB(255, 255, 255)) << "erased";
  EXPECT_EQ(image.Pixel(1 + 5, 1 + 5), RGB(0, 0, 0)) << "outside the region";
  EXPECT_EQ(image.Pixel(1 + 20, 1 + 20), RGB(0, 0, 0)) << "the region's right and bottom edges are not in it";
}

// The top window is 100 by 80 and the child covers (10,10) to (40,30) in it. Rectangles are in
// each window's own client area: the whole child reads as (0,0,30,20), and the place it left reads
// as (10,10,40,30) in the parent. Widening to 120 uncovers the strip (100,0,120,80), unless
// CS_HREDRAW makes it the whole client area.
TEST_F(PaintTest, ShowingMovingAndSizingInvalidate) {
  struct Case {
    const char* name;
    UINT classStyle;
    std::function<void(HWND top, HWND child)> act;
    RECT top;    // the update rectangles afterwards; (0,0,0,0) for none
    RECT child;
  };
  const RECT none{0, 0, 0, 0};
  const std::vector<Case> cases = {
      {"nothing", 0, [](HWND, HWND) {}, none, none},
      {"wider: the new strip", 0, [](HWND t, HWND) { SetWindowPos(t, nullptr, 0, 0, 120, 80, SWP_NOMOVE | SWP_NOZORDER); },
       RECT{100, 0, 120, 80}, none},
      {"wider with CS_HREDRAW: all", CS_HREDRAW,
       [](HWND t, HWND) { SetWindowPos(t, nullptr, 0, 0, 120, 80, SWP_NOMOVE | SWP_NOZORDER); }, RECT{0, 0, 120, 80},
       RECT{0, 0, 30, 20}},  // without WS_CLIPCHILDREN the children follow
      {"taller with CS_HREDRAW only: the strip", CS_HREDRAW,
       [](HWND t, HWND) { SetWindowPos(t, nullptr, 0, 0, 100, 90, SWP_NOMOVE | SWP_NOZORDER); },
       RECT{0, 80, 100, 90}, none},
      {"taller with CS_VREDRAW: all", CS_VREDRAW,
       [](HWND t, HWND) { SetWindowPos(t, nullptr, 0, 0, 100, 90, SWP_NOMOVE | SWP_NOZORDER); }, RECT{0, 0, 100, 90},
       RECT{0, 0, 30, 20}},
      {"a top-level window moved keeps its image", CS_HREDRAW | CS_VREDRAW,
       [](HWND t, HWND) { SetWindowPos(t, nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }, none, none},
      {"a child moved: all of it, and where it was", 0,
       [](HWND, HWND c) { SetWindowPos(c, nullptr, 50, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }, RECT{10, 10, 40, 30},
       RECT{0, 0, 30, 20}},
      {"a child moved without redraw", 0,
       [](HWND, HWND c) { SetWindowPos(c, nullptr, 50, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW); }, none,
       none},
      {"a child hidden: where it was", 0, [](HWND, HWND c) { ShowWindow(c, SW_HIDE); }, RECT{10, 10, 40, 30}, none},
      {"a child shown: all of it", 0,
       [](HWND, HWND c) {
         ShowWindow(c, SW_HIDE);
         // Clears the region that hiding leaves in the parent. Without this pump the parent would
         // not read as empty after the child is shown.
         PumpUntilIdle();
         ShowWindow(c, SW_SHOW);
       },
       none, RECT{0, 0, 30, 20}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Class styles are fixed at registration, so each case gets a class name of its own, such as
    // Sized0 and Sized1.
    const std::wstring name = L"Sized" + std::to_wstring(n++);
    HWND top = Top(L"T", WS_POPUP | WS_VISIBLE, {0, 0, 100, 80}, 0, nullptr,
                   uitest::PaneClassWith(name.c_str(), c.classStyle, nullptr));
    HWND child = Child(top, 1, WS_VISIBLE, {10, 10, 40, 30});
    PumpUntilIdle();
    c.act(top, child);
    RECT rect;
    GetUpdateRect(top, &rect, FALSE);
    EXPECT_EQ(rect, c.top);
    GetUpdateRect(child, &rect, FALSE);
    EXPECT_EQ(rect, c.child);
    DestroyWindow(top);
  }
}

// The top window is created hidden, so its child is not on screen either, although it has
// WS_VISIBLE. Showing the parent must make both paint, and each draws its frame from inside its
// own WM_PAINT. The child has a frame because of WS_EX_CLIENTEDGE.
TEST_F(PaintTest, ShowingAFramedWindowPaintsItsFrameAndChildren) {
  HWND top = Top(L"T", WS_POPUP | WS_BORDER, {0, 0, 60, 40});
  HWND child = Child(top, 1, WS_VISIBLE, {5, 5, 20, 20}, WS_EX_CLIENTEDGE);
  platform::ui::test::SetLogName(child, L"C");
  PumpUntilIdle();
  MessageLog log;
  log.Range(WM_PAINT, WM_PAINT).Range(WM_NCPAINT, WM_NCPAINT);
  ShowWindow(top, SW_SHOW);
  PumpUntilIdle();
  EXPECT_EQ(log.Lines(), (std::vector<std::wstring>{L"T <- WM_PAINT", L"  T <- WM_NCPAINT", L"C <- WM_PAINT",
                                                    L"  C <- WM_NCPAINT"}));
}

// Two kinds of drawing are tried under the lock: directly through GetDC, in the band from x = 20,
// and by WM_PAINT, in the square up to 10. The pixels (25,5) and (5,5) tell them apart.
TEST_F(PaintTest, DrawingUnderLockWindowUpdateWaitsForTheUnlock) {
  HWND w = Top(L"W", WS_POPUP | WS_VISIBLE, {0, 0, 40, 40}, 0, nullptr, WhiteClass());
  HWND other = Top(L"O", WS_POPUP | WS_VISIBLE, {100, 0, 140, 40});
  PumpUntilIdle();
  // Turned on once the window is locked. A black square in the first image would then mean that a
  // paint got through the lock.
  bool dark = false;
  On(WM_PAINT, [&](HWND hwnd, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    const RECT square{0, 0, 10, 10};
    if (hwnd == w && dark) FillRect(dc, &square, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(hwnd, &ps);
    return 0;
  });
  ASSERT_TRUE(LockWindowUpdate(w));
  EXPECT_FALSE(LockWindowUpdate(other)) << "one window at a time";
  EXPECT_EQ(platform::win32::LockedUpdateWindow(), w);
  dark = true;
  HDC dc = GetDC(w);
  const RECT band{20, 0, 40, 40};
  FillRect(dc, &band, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // GetPixel gives CLR_INVALID for a point outside the clipping region, which shows that the DC
  // handed out under the lock has nothing to draw on.
  EXPECT_EQ(GetPixel(dc, 25, 5), CLR_INVALID) << "clipped away";
  ReleaseDC(w, dc);
  InvalidateRect(w, nullptr, FALSE);
  PumpUntilIdle();
  auto image = CaptureWindow(w);
  EXPECT_EQ(image.Pixel(5, 5), RGB(255, 255, 255));
  EXPECT_EQ(image.Pixel(25, 5), RGB(255, 255, 255));

  // Unlocking makes the window repaint where drawing was held back. Its handler now fills the
  // square, while the band stays white because nothing draws it again.
  ASSERT_TRUE(LockWindowUpdate(nullptr));
  EXPECT_EQ(platform::win32::LockedUpdateWindow(), nullptr);
  PumpUntilIdle();
  image = CaptureWindow(w);
  EXPECT_EQ(image.Pixel(5, 5), RGB(0, 0, 0)) << "painted again after the unlock";
  EXPECT_EQ(image.Pixel(25, 5), RGB(255, 255, 255)) << "erased: what the locked drawing did is gone";
  EXPECT_FALSE(LockWindowUpdate(nullptr)) << "nothing locked";
}

// Passing TRUE sends WM_ERASEBKGND from inside the call but keeps the update region, so WM_PAINT
// still follows.
TEST_F(PaintTest, GetUpdateRectWithEraseErasesNow) {
  HWND w = Top(L"W", WS_POPUP | WS_VISIBLE, {0, 0, 40, 40}, 0, nullptr, WhiteClass());
  PumpUntilIdle();
  MessageLog log;
  log.Range(WM_ERASEBKGND, WM_ERASEBKGND).Range(WM_PAINT, WM_PAINT);
  InvalidateRect(w, nullptr, TRUE);
  RECT rect;
  EXPECT_TRUE(GetUpdateRect(w, &rect, TRUE));
  EXPECT_EQ(log.Lines(), std::vector<std::wstring>{L"W <- WM_ERASEBKGND"});
  PumpUntilIdle();
  EXPECT_EQ(log.Lines(), (std::vector<std::wstring>{L"W <- WM_ERASEBKGND", L"W <- WM_PAINT"}))
      << "erased once: the paint has no erase left";
}

TEST_F(PaintTest, AWindowOfAnotherThreadPaintsWhileThisOneCapturesIt) {
  // Atomic because the handler runs on the painter thread while this thread changes the colour.
  std::atomic<COLORREF> color{RGB(255, 0, 0)};
  On(WM_PAINT, [&](HWND hwnd, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HBRUSH brush = CreateSolidBrush(color.load());
    FillRect(dc, &ps.rcPaint, brush);
    DeleteObject(brush);
    EndPaint(hwnd, &ps);
    return 0;
  });
  std::atomic<HWND> window{nullptr};
  std::atomic<DWORD> thread{0};
  // The event is set after the window handle and the thread id have been stored, so once the wait
  // ends both can be used.
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread painter([&] {
    HWND w = CreateWindowExW(0, uitest::PaneClass(), L"", WS_POPUP | WS_VISIBLE, 0, 0, 30, 30, nullptr, nullptr,
                             nullptr, nullptr);
    window = w;
    thread = GetCurrentThreadId();
    SetEvent(ready);
    // The loop also lets this thread answer messages sent from outside. UpdateWindow and
    // SendMessageW below depend on that and would block without it.
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    // A window can be destroyed only by the thread that created it, so this is done here once
    // WM_QUIT has ended the loop.
    DestroyWindow(w);
  });
  WaitForSingleObject(ready, INFINITE);
  const COLORREF colors[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
  for (int i = 0; i < 30; ++i) {
    // Set before the invalidation, so a paint caused by it already reads the new colour.
    // Neighbouring passes use different colours, which exposes a stale picture.
    color = colors[i % 3];
    InvalidateRect(window, nullptr, FALSE);
    // The picture may show the old colour or the new one, so just its size is checked. The point
    // is that capturing works while the other thread paints.
    const auto during = CaptureWindow(window);  // while it may be painting
    EXPECT_EQ(during.width, 30);
    ASSERT_TRUE(UpdateWindow(window));
    // Either UpdateWindow's paint or the thread's own one has drawn the colour once the thread
    // answers a message sent after it.
    SendMessageW(window, WM_NULL, 0, 0);
    EXPECT_EQ(CaptureWindow(window).Pixel(15, 15), colors[i % 3]) << i;
  }
  // Makes GetMessageW return 0. Without it the painter would not leave its loop and the join would
  // wait forever.
  PostThreadMessageW(thread, WM_QUIT, 0, 0);
  painter.join();
  CloseHandle(ready);
}
