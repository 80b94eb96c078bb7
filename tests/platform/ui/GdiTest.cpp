// Device contexts, GDI objects and drawing: the pixels the drawing calls give, clipping by
// siblings and children, WM_PRINT, captures and PNG files.
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "GoldenImage.h"
#include "UiTestSupport.h"

using platform::ui::Capture;
using platform::ui::CaptureBitmap;
using platform::ui::CaptureWindow;
using platform::ui::test::PumpUntilIdle;
using uitest::UiTest;

namespace {

// A class brush may be a system colour index plus one; the one keeps index 0 from looking like a
// null brush.
const wchar_t* WhiteClass() { return uitest::PaneClassWith(L"WhitePane", 0, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)); }

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kBlue = RGB(0, 96, 192);
const COLORREF kRed = RGB(192, 0, 0);

// A filled rectangle, a dotted focus rectangle and a line.
void PaintScene(HDC dc) {
  // The brush is passed to FillRect and never selected, so it can be deleted straight after. Right
  // and bottom are left out: the fill covers x 10 to 49 and y 10 to 39.
  HBRUSH blue = CreateSolidBrush(kBlue);
  const RECT fill{10, 10, 50, 40};
  FillRect(dc, &fill, blue);
  DeleteObject(blue);
  // Inverts the pixels of the frame whose x + y is even: (5,48) sums to 53 and stays, (6,48) sums
  // to 54 and turns black. The result depends on what lies beneath, so the background must be
  // erased first.
  const RECT focus{5, 48, 55, 74};
  DrawFocusRect(dc, &focus);
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, 60, 5, nullptr);
  LineTo(dc, 114, 44);
  // A selected pen cannot be deleted, so the old one goes back in first.
  SelectObject(dc, old);
  DeleteObject(pen);
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
// which callers must check for.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int DifferingPixels(const Capture& a, const Capture& b) {
  // -1 keeps a size mismatch from passing as 0 differences, and equal sizes let one index serve
  // both images.
  if (a.width != b.width || a.height != b.height) return -1;
  int count = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) count += a.pixels[i] != b.pixels[i];
  return count;
}

}  // namespace

class GdiTest : public UiTest {
 protected:
  // The 120 x 80 scene: a white parent that paints the scene, with a white child with a sunken
  // client edge.
  HWND MakeScene(const wchar_t* name = L"SCENE") {
    // WS_CLIPCHILDREN keeps the parent's erasing and painting off the child's area.
    HWND parent = Top(name, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, {0, 0, 120, 80}, 0, nullptr, WhiteClass());
    Child(parent, 1, WS_VISIBLE, {64, 50, 114, 74}, WS_EX_CLIENTEDGE, L"", WhiteClass());
    // Listed before the pump below, because the handlers look the window up here when its first
    // WM_PAINT arrives. The child is not listed and so shows just its class brush and edge.
    scenes_.push_back(parent);
    On(WM_PAINT, [this](HWND hwnd, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint run for the child too: they validate the window, and without them
      // WM_PAINT would keep coming and the pump would not become idle.
      HDC dc = BeginPaint(hwnd, &ps);
      if (IsScene(hwnd)) PaintScene(dc);
      EndPaint(hwnd, &ps);
      return 0;
    });
    // Printing draws into the context given in wParam, without BeginPaint, but through the same
    // PaintScene, so a print and a paint can be compared pixel by pixel.
    On(WM_PRINTCLIENT, [this](HWND hwnd, UINT, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
      if (IsScene(hwnd)) PaintScene(reinterpret_cast<HDC>(wParam));
      return 0;
    });
    // The painting happens here, so callers get a window that can be captured at once.
    PumpUntilIdle();
    return parent;
  }
  bool IsScene(HWND hwnd) const { return std::find(scenes_.begin(), scenes_.end(), hwnd) != scenes_.end(); }
  std::vector<HWND> scenes_;
};

TEST_F(GdiTest, TheSceneHasTheExpectedPixels) {
  HWND scene = MakeScene();
  const Capture image = CaptureWindow(scene);
  // The points below are fixed positions in a 120 x 80 image, so another size ends the test.
  ASSERT_EQ(image.width, 120);
  ASSERT_EQ(image.height, 80);
  struct Point {
    const char* what;
    int x, y;
    COLORREF color;
  };
  // The child's rectangle is {64, 50, 114, 74}. Its edge is two pixels wide: the outer ring runs
  // from (64,50) to (113,73), the inner from (65,51) to (112,72), and the client area starts at
  // (66,52).
  const Point points[] = {
      {"the class brush", 0, 0, kWhite},
      {"the fill's first pixel", 10, 10, kBlue},
      {"the fill's last pixel", 49, 39, kBlue},
      {"right of the fill", 50, 39, kWhite},
      {"below the fill", 49, 40, kWhite},
      {"the line's start", 60, 5, kRed},
      {"the line leaves out its end", 114, 44, kWhite},
      {"the line's last pixel", 113, 43, kRed},
      {"focus: an odd pixel stays", 5, 48, kWhite},
      {"focus: an even pixel is inverted", 6, 48, kBlack},
      {"focus: the left side", 5, 49, kBlack},
      {"focus: inside", 20, 60, kWhite},
      {"focus: the bottom row", 6, 73, kWhite},
      {"focus: the bottom row, inverted", 7, 73, kBlack},
      {"edge: outer top-left", 64, 50, GetSysColor(COLOR_3DSHADOW)},
      {"edge: inner top-left", 65, 51, GetSysColor(COLOR_3DDKSHADOW)},
      {"edge: inner bottom-right", 112, 72, GetSysColor(COLOR_3DLIGHT)},
      {"edge: outer bottom", 100, 73, GetSysColor(COLOR_3DHILIGHT)},
      {"edge: inner left", 65, 60, GetSysColor(COLOR_3DDKSHADOW)},
      {"the child's client area", 66, 52, kWhite},
  };
  for (const Point& p : points) EXPECT_EQ(image.Pixel(p.x, p.y), p.color) << p.what << " (" << p.x << "," << p.y << ")";
}

TEST_F(GdiTest, TheSceneMatchesItsGoldenImage) {
  HWND scene = MakeScene();
  // Saved before the comparison, so the picture exists whether or not it matches.
  uitest::SaveScreenshot(scene, "scene");
  // Drawn without text: exact to the pixel.
  uitest::ExpectMatchesGolden(CaptureWindow(scene), "scene", uitest::GoldenTolerance::Exact());
  // An unreadable PNG loads with width 0, so this also shows that the golden file itself can be
  // read.
  EXPECT_EQ(platform::ui::LoadPng(uitest::GoldenFolder() + "/scene.png").width, 120);
}

TEST_F(GdiTest, TwoRunsWriteTheSameBytes) {
  HWND one = MakeScene(L"ONE");
  const std::string first = uitest::SaveScreenshot(one, "first");
  DestroyWindow(one);
  // Another title and another window, so neither may leave a trace in the file.
  HWND two = MakeScene(L"TWO");
  const std::string second = uitest::SaveScreenshot(two, "second");
  const std::string a = ReadFile(first), b = ReadFile(second);
  // Two unreadable files would both be empty and compare equal.
  EXPECT_FALSE(a.empty());
  // Compared inside EXPECT_TRUE, so a failure does not print the binary contents as EXPECT_EQ
  // would.
  EXPECT_TRUE(a == b) << "the PNG files differ";
}

TEST_F(GdiTest, PrintIntoAMemoryContextEqualsTheCapture) {
  HWND scene = MakeScene();
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  HBITMAP bitmap = CreateCompatibleBitmap(memory, 120, 80);
  HGDIOBJ old = SelectObject(memory, bitmap);
  ASSERT_NE(old, nullptr);
  // All four parts are needed to equal the capture: the erase gives the white ground, the client
  // part the scene, and the children with their non-client part the sunken edge.
  SendMessageW(scene, WM_PRINT, reinterpret_cast<WPARAM>(memory),
               PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
  const Capture printed = CaptureBitmap(bitmap);
  uitest::SaveScreenshot(scene, "painted");
  EXPECT_EQ(DifferingPixels(printed, CaptureWindow(scene)), 0);

  // Without the children their place keeps the parent's background.
  PatBlt(memory, 0, 0, 120, 80, BLACKNESS);
  SendMessageW(scene, WM_PRINT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT | PRF_ERASEBKGND);
  EXPECT_EQ(GetPixel(memory, 64, 50), kWhite);
  EXPECT_EQ(GetPixel(memory, 10, 10), kBlue);
  // The bitmap has to leave the context before it can be deleted.
  SelectObject(memory, old);
  EXPECT_TRUE(DeleteObject(bitmap));
  DeleteDC(memory);
}

TEST_F(GdiTest, SiblingsAndChildrenClip) {
  struct Case {
    const char* name;
    DWORD parentStyle;
    DWORD lowerStyle;   // the lower child B, drawn into
    bool upperVisible;  // the upper child A, over B's top-left corner
    // B-coordinates (5,5) lie under A, (30,30) under nothing, which is parent (60,60).
    COLORREF underA, free, parentOverB;
  };
  // CLR_INVALID is what GetPixel answers for a pixel outside the clip region, so it shows that the
  // context cannot reach the place, whatever colour is there.
  const Case cases[] = {
      {"WS_CLIPSIBLINGS keeps B off A", 0, WS_CLIPSIBLINGS, true, CLR_INVALID, kRed, kRed},
      {"without it B draws over A", 0, 0, true, kRed, kRed, kRed},
      {"a hidden sibling does not clip", 0, WS_CLIPSIBLINGS, false, kRed, kRed, kRed},
      {"WS_CLIPCHILDREN keeps the parent off its children", WS_CLIPCHILDREN, WS_CLIPSIBLINGS, true, CLR_INVALID, kRed,
       CLR_INVALID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND parent = Top(L"P", WS_POPUP | WS_VISIBLE | c.parentStyle, {0, 0, 100, 100});
    // Made first, A lies above B. A covers parent 10 to 49 and B 30 to 69, so they share 30 to 49,
    // which is 0 to 19 in B; B's (5,5) is parent (35,35).
    HWND a = Child(parent, 1, c.upperVisible ? WS_VISIBLE : 0, {10, 10, 50, 50});
    HWND b = Child(parent, 2, WS_VISIBLE | c.lowerStyle, {30, 30, 70, 70});
    PumpUntilIdle();
    HDC dc = GetDC(b);
    HBRUSH red = CreateSolidBrush(kRed);
    const RECT all{0, 0, 40, 40};
    FillRect(dc, &all, red);
    EXPECT_EQ(GetPixel(dc, 5, 5), c.underA);
    EXPECT_EQ(GetPixel(dc, 30, 30), c.free);
    ReleaseDC(b, dc);
    HDC parentDc = GetDC(parent);
    // Parent and children draw into one image, so a parent that does not clip its children reads
    // the red that B left.
    EXPECT_EQ(GetPixel(parentDc, 60, 60), c.parentOverB);
    EXPECT_EQ(GetPixel(parentDc, 150, 5), CLR_INVALID) << "outside the window";
    ReleaseDC(parent, parentDc);
    DeleteObject(red);
    (void)a;
    DestroyWindow(parent);
  }
}

TEST_F(GdiTest, ClippingAndTheViewportInOneContext) {
  HWND w = Top(L"W", WS_POPUP | WS_VISIBLE, {0, 0, 50, 50}, 0, nullptr, WhiteClass());
  PumpUntilIdle();
  HDC dc = GetDC(w);
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box, (RECT{0, 0, 50, 50}));
  // Saved before the clip and the origin change, so that one RestoreDC undoes both.
  const int level = SaveDC(dc);
  EXPECT_EQ(IntersectClipRect(dc, 10, 10, 30, 30), SIMPLEREGION);
  EXPECT_EQ(ExcludeClipRect(dc, 15, 15, 20, 20), COMPLEXREGION);
  // The clip region stays where it is on the device and only its reading shifts: logical x is
  // device x less 5, so 10 to 30 is reported as 5 to 25.
  SetViewportOrgEx(dc, 5, 0, nullptr);
  EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
  EXPECT_EQ(box, (RECT{5, 10, 25, 30})) << "logical coordinates";
  const RECT all{-100, -100, 100, 100};
  // Far larger than the window in either coordinate system, so the clip region alone decides what
  // turns black.
  FillRect(dc, &all, black);
  // Needed before the pixel checks: with the clip still in place, points such as (15,15) would
  // answer CLR_INVALID instead of white, and x would be off by 5.
  RestoreDC(dc, level);
  POINT origin;
  GetViewportOrgEx(dc, &origin);
  EXPECT_EQ(origin, (POINT{0, 0}));
  struct Point {
    int x, y;
    COLORREF color;
  };
  const Point points[] = {{10, 10, kBlack}, {29, 29, kBlack}, {30, 30, kWhite}, {9, 20, kWhite},
                          {15, 15, kWhite}, {19, 19, kWhite}, {20, 20, kBlack}};
  for (const Point& p : points) EXPECT_EQ(GetPixel(dc, p.x, p.y), p.color) << p.x << "," << p.y;
  // The window ends at 50, so nothing is left of the intersection.
  EXPECT_EQ(IntersectClipRect(dc, 60, 60, 70, 70), NULLREGION);
  ReleaseDC(w, dc);
}

TEST_F(GdiTest, DrawingCallsGiveExactPixels) {
  struct Check {
    int x, y;
    COLORREF color;
  };
  struct Case {
    const char* name;
    std::function<void(HDC)> draw;
    std::vector<Check> checks;
  };
  const COLORREF face = GetSysColor(COLOR_3DFACE);
  const std::vector<Case> cases = {
      {"Rectangle with the default pen and brush",
       [](HDC dc) {
         // Replaced at once by the next line: the brush selected last is the one that fills.
         SelectObject(dc, GetStockObject(GRAY_BRUSH));
         SelectObject(dc, GetStockObject(WHITE_BRUSH));
         // The outline lies inside the right and bottom bounds, on columns 2 and 7 and rows 2 and
         // 5.
         Rectangle(dc, 2, 2, 8, 6);
       },
       {{2, 2, kBlack}, {7, 2, kBlack}, {7, 5, kBlack}, {3, 3, kWhite}, {8, 6, kWhite}, {1, 1, kWhite}}},
      {"Rectangle with a coloured pen",
       [](HDC dc) {
         HPEN pen = CreatePen(PS_SOLID, 1, kRed);
         HGDIOBJ old = SelectObject(dc, pen);
         SelectObject(dc, GetStockObject(BLACK_BRUSH));
         Rectangle(dc, 2, 2, 8, 6);
         SelectObject(dc, old);
         DeleteObject(pen);
       },
       {{2, 2, kRed}, {7, 2, kRed}, {7, 5, kRed}, {2, 5, kRed}, {3, 3, kBlack}, {6, 4, kBlack}}},
      {"Rectangle with the null pen is a pixel smaller",
       [](HDC dc) {
         SelectObject(dc, GetStockObject(NULL_PEN));
         SelectObject(dc, GetStockObject(BLACK_BRUSH));
         // Without an outline the fill ends one pixel earlier again, at column 6 and row 4.
         Rectangle(dc, 2, 2, 8, 6);
       },
       {{2, 2, kBlack}, {6, 4, kBlack}, {7, 4, kWhite}, {6, 5, kWhite}}},
      {"LineTo leaves out the end point",
       [](HDC dc) {
         MoveToEx(dc, 1, 1, nullptr);
         LineTo(dc, 6, 1);
         // Continues from (6,1), the end the first line left undrawn, so the corner is painted
         // here and (6,4) stays white.
         LineTo(dc, 6, 4);
       },
       {{1, 1, kBlack}, {5, 1, kBlack}, {6, 1, kBlack}, {6, 3, kBlack}, {6, 4, kWhite}}},
      {"PS_DOT: three on, three off",
       [](HDC dc) {
         HPEN pen = CreatePen(PS_DOT, 1, kBlack);
         SelectObject(dc, pen);
         MoveToEx(dc, 0, 2, nullptr);
         LineTo(dc, 12, 2);
         // Takes the dotted pen out of the context so that it can be deleted.
         SelectObject(dc, GetStockObject(BLACK_PEN));
         DeleteObject(pen);
       },
       {{0, 2, kBlack}, {2, 2, kBlack}, {3, 2, kWhite}, {5, 2, kWhite}, {6, 2, kBlack}, {9, 2, kWhite}}},
      {"FrameRect and a COLOR_* brush",
       [](HDC dc) {
         const RECT r{1, 1, 6, 5};
         FrameRect(dc, &r, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
       },
       {{1, 1, face}, {5, 4, face}, {2, 2, kWhite}, {3, 4, face}}},
      {"DrawEdge raised with BF_MIDDLE and BF_ADJUST",
       [](HDC dc) {
         RECT r{0, 0, 8, 8};
         // BF_ADJUST moves the rectangle in by the two-pixel edge on each side, from {0, 0, 8, 8}
         // to {2, 2, 6, 6}; BF_MIDDLE fills that inside with the face colour.
         DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
         EXPECT_EQ(r, (RECT{2, 2, 6, 6}));
       },
       {{0, 0, GetSysColor(COLOR_3DLIGHT)}, {7, 7, GetSysColor(COLOR_3DDKSHADOW)},
        {1, 1, GetSysColor(COLOR_3DHILIGHT)}, {6, 6, GetSysColor(COLOR_3DSHADOW)}, {3, 3, face}}},
      {"PatBlt inverts and copies the brush",
       [](HDC dc) {
         PatBlt(dc, 0, 0, 4, 4, DSTINVERT);
         SelectObject(dc, GetStockObject(GRAY_BRUSH));
         // A negative width runs to the left of x: 10 and -2 cover columns 8 and 9, and column 10
         // stays white.
         PatBlt(dc, 10, 0, -2, 2, PATCOPY);
       },
       {{3, 3, kBlack}, {4, 4, kWhite}, {8, 0, RGB(128, 128, 128)}, {9, 1, RGB(128, 128, 128)}, {10, 0, kWhite}}},
      {"SetPixel answers the colour",
       [](HDC dc) {
         EXPECT_EQ(SetPixel(dc, 3, 3, kBlue), kBlue);
         EXPECT_EQ(SetPixel(dc, 30, 3, kBlue), CLR_INVALID) << "outside the bitmap";
       },
       {{3, 3, kBlue}, {30, 3, CLR_INVALID}}},
      {"DrawFocusRect twice takes it away",
       [](HDC dc) {
         const RECT r{0, 0, 6, 6};
         DrawFocusRect(dc, &r);
         DrawFocusRect(dc, &r);
       },
       {{0, 0, kWhite}, {2, 0, kWhite}, {0, 2, kWhite}}},
      {"BitBlt copies within the image",
       [](HDC dc) {
         SetPixel(dc, 1, 1, kRed);
         // Source and target are the same context; the red pixel at (1,1) lands at (10 + 1, 3 +
         // 1).
         BitBlt(dc, 10, 3, 3, 3, dc, 0, 0, SRCCOPY);
       },
       {{11, 4, kRed}, {10, 3, kWhite}, {1, 1, kRed}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new context for each case, so it starts with the black pen and white brush, and nothing a
    // case selects reaches the next.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 20, 10);
    HGDIOBJ old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, 20, 10, WHITENESS);
    c.draw(dc);
    for (const Check& check : c.checks) EXPECT_EQ(GetPixel(dc, check.x, check.y), check.color) << check.x << "," << check.y;
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
}

TEST_F(GdiTest, ObjectsSelectDeleteAndKinds) {
  HDC dc = CreateCompatibleDC(nullptr);
  HPEN pen = CreatePen(PS_DOT, 1, kRed);
  HBRUSH brush = CreateSolidBrush(kBlue);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);
  struct Kind {
    HGDIOBJ object;
    DWORD type;
  };
  const Kind kinds[] = {{pen, OBJ_PEN},
                        {brush, OBJ_BRUSH},
                        {bitmap, OBJ_BITMAP},
                        {dc, OBJ_MEMDC},
                        {GetStockObject(NULL_BRUSH), OBJ_BRUSH},
                        {GetStockObject(WHITE_PEN), OBJ_PEN},
                        {GetSysColorBrush(COLOR_3DFACE), OBJ_BRUSH},
                        {reinterpret_cast<HGDIOBJ>(0x12345), 0}};
  for (const Kind& k : kinds) EXPECT_EQ(GetObjectType(k.object), k.type);

  // SelectObject answers the object it replaces, which in a new context is the stock pen or brush.
  EXPECT_EQ(SelectObject(dc, pen), GetStockObject(BLACK_PEN)) << "the previous pen";
  EXPECT_EQ(SelectObject(dc, brush), GetStockObject(WHITE_BRUSH)) << "the previous brush";
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
  EXPECT_FALSE(DeleteObject(pen)) << "selected";
  EXPECT_FALSE(DeleteObject(brush)) << "selected";
  // From here the saved state holds the pen too, so selecting another one does not yet free it for
  // deletion.
  const int level = SaveDC(dc);
  EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), pen);
  EXPECT_FALSE(DeleteObject(pen)) << "still held by the saved state";
  RestoreDC(dc, level);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_EQ(GetObjectType(pen), 0u) << "gone";

  // A bitmap lives in one memory context at a time.
  HDC other = CreateCompatibleDC(nullptr);
  ASSERT_NE(SelectObject(dc, bitmap), nullptr);
  EXPECT_EQ(SelectObject(other, bitmap), nullptr);
  EXPECT_FALSE(DeleteObject(bitmap));
  HDC window = GetDC(Top(L"W", WS_POPUP, {0, 0, 10, 10}));
  EXPECT_EQ(SelectObject(window, bitmap), nullptr) << "not into a window's context";
  ReleaseDC(nullptr, window);
  // Deleting the context releases the bitmap still selected in it, which lets the other context
  // take it.
  DeleteDC(dc);
  EXPECT_NE(SelectObject(other, bitmap), nullptr) << "free again once its context is gone";
  DeleteDC(other);
  EXPECT_TRUE(DeleteObject(bitmap));

  // Stock objects and system brushes stay.
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));
  EXPECT_TRUE(DeleteObject(GetSysColorBrush(COLOR_WINDOW)));
  EXPECT_EQ(GetObjectType(GetSysColorBrush(COLOR_WINDOW)), static_cast<DWORD>(OBJ_BRUSH));
  EXPECT_EQ(GetSysColorBrush(99), nullptr);
}

TEST_F(GdiTest, TheScreenComposesTheTopLevelWindowsAndDrawingIsReported) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  platform::ui::SetDamageEvent(event);
  HWND lower = Top(L"L", WS_POPUP | WS_VISIBLE, {100, 100, 200, 200}, 0, nullptr, WhiteClass());
  HWND upper = Top(L"U", WS_POPUP | WS_VISIBLE, {150, 150, 250, 250}, 0, nullptr, WhiteClass());
  PumpUntilIdle();
  // A timeout of 0 asks whether the first painting has set the event, without waiting for it.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  // Discards the damage of the first painting, so the next call answers the fill alone.
  platform::ui::TakeDamage(upper);
  HDC dc = GetDC(upper);
  const RECT r{0, 0, 10, 10};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(upper, dc);
  EXPECT_EQ(platform::ui::TakeDamage(upper), std::vector<RECT>{r});
  EXPECT_TRUE(platform::ui::TakeDamage(upper).empty()) << "taken";
  // Untaken damage stays a short list that still covers all that was drawn.
  dc = GetDC(upper);
  // Draws (0,0) to (9,6) in 70 calls, more than the 64 rectangles allowed below, so some must be
  // merged. The pixels are already black from the fill: damage follows the drawing, not a change
  // of colour.
  for (int i = 0; i < 70; ++i) SetPixel(dc, i % 10, i / 10, kBlack);
  ReleaseDC(upper, dc);
  const auto damage = platform::ui::TakeDamage(upper);
  EXPECT_LE(damage.size(), 64u);
  RECT covered{};
  // UnionRect ignores an empty rectangle, so the start value adds nothing of its own.
  for (const RECT& d : damage) UnionRect(&covered, &covered, &d);
  EXPECT_EQ(covered, (RECT{0, 0, 10, 7}));
  // Withdrawn before the handle is closed, so later drawing cannot signal a closed event.
  platform::ui::SetDamageEvent(nullptr);
  CloseHandle(event);

  const Capture screen = platform::ui::CaptureScreen();
  // Screen (155,155) is (5,5) in the upper window, inside its black fill, and (55,55) in the lower
  // one, which is white once the upper is hidden.
  EXPECT_EQ(screen.Pixel(155, 155), kBlack) << "the upper window";
  EXPECT_EQ(screen.Pixel(120, 120), kWhite) << "the lower window";
  EXPECT_EQ(screen.Pixel(10, 10), GetSysColor(COLOR_DESKTOP));
  ShowWindow(upper, SW_HIDE);
  EXPECT_EQ(platform::ui::CaptureScreen().Pixel(155, 155), kWhite) << "the lower window shows";
  (void)lower;
}

TEST_F(GdiTest, AWindowSizedKeepsItsImageAndGrows) {
  HWND w = Top(L"W", WS_POPUP | WS_VISIBLE, {0, 0, 20, 20}, 0, nullptr, WhiteClass());
  PumpUntilIdle();
  HDC dc = GetDC(w);
  SetPixel(dc, 5, 5, kRed);
  ReleaseDC(w, dc);
  // The flags make the call ignore the position 0, 0 and the null window to insert after; just the
  // size changes.
  SetWindowPos(w, nullptr, 0, 0, 40, 30, SWP_NOMOVE | SWP_NOZORDER);
  PumpUntilIdle();
  const Capture image = CaptureWindow(w);
  EXPECT_EQ(image.width, 40);
  EXPECT_EQ(image.height, 30);
  // The class brush would have wiped the red pixel if the resize had invalidated the whole window.
  EXPECT_EQ(image.Pixel(5, 5), kRed) << "kept: only the new part was invalid";
  EXPECT_EQ(image.Pixel(35, 25), kWhite) << "the new part was erased";
}
