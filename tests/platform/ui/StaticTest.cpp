// The STATIC class: clicks with and without SS_NOTIFY, icons and bitmaps with the sizes they give
// the control, the parent's colours, and a golden image of labels, an etched separator and an
// icon.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "GoldenImage.h"
#include "UiTestSupport.h"
#include "platform/ui/controls/Static.h"

namespace {

namespace t = platform::ui::test;

// A square icon of one colour, fully opaque.
HICON SolidIcon(int size, COLORREF color) {
  // COLORREF keeps red in the low byte, while a 32-bit bitmap pixel keeps blue there, so the
  // channels change places: RGB(255, 0, 0) is 0x000000FF as a COLORREF and becomes 0x00FF0000
  // here.
  const uint32_t pixel = (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
  std::vector<uint32_t> pixels(static_cast<size_t>(size * size), pixel);
  HBITMAP image = CreateBitmap(size, size, 1, 32, pixels.data());
  HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
  ICONINFO info{TRUE, 0, 0, mask, image};
  HICON icon = CreateIconIndirect(&info);
  // CreateIconIndirect copies both bitmaps into the icon, so they can go at once. The caller owns
  // the icon and ends it with DestroyIcon.
  DeleteObject(image);
  DeleteObject(mask);
  return icon;
}

// Packs the colour as SolidIcon does. The caller owns the bitmap and must keep it until no control
// shows it, then call DeleteObject.
HBITMAP SolidBitmap(int width, int height, COLORREF color) {
  const uint32_t pixel = (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
  std::vector<uint32_t> pixels(static_cast<size_t>(width * height), pixel);
  return CreateBitmap(width, height, 1, 32, pixels.data());
}

class StaticTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    parent_ = Top(L"PARENT", WS_POPUP | WS_VISIBLE, RECT{10, 10, 310, 210});
    // WM_COMMAND carries the control's id in the low word of wParam, the notification code in the
    // high word and the control's handle in lParam. The tests compare these parts, so they are
    // stored unpacked.
    On(WM_COMMAND, [this](HWND, UINT, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
      commands_.push_back({LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)});
      return 0;
    });
    // Counts a button down only if it arrives at the parent itself, which is how a test sees that
    // a click went through a label.
    On(WM_LBUTTONDOWN, [this](HWND hwnd, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (hwnd == parent_) ++parentDowns_;
      return 0;
    });
  }
  HWND Static(int id, DWORD style, RECT rect, const wchar_t* text = L"Label") {
    return Child(parent_, id, WS_VISIBLE | style, rect, 0, text, L"STATIC");
  }
  // GetWindowRect answers in screen coordinates. The differences give the outer size wherever the
  // control stands.
  static SIZE SizeOf(HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
  }
  struct Command {
    WORD id;
    WORD code;
    HWND from;
  };
  HWND parent_ = nullptr;
  std::vector<Command> commands_;
  int parentDowns_ = 0;
};

TEST_F(StaticTest, ClicksNotifyWithSsNotifyAndPassToTheParentWithout) {
  struct Case {
    DWORD style;
    bool doubleClick;
    std::vector<WORD> codes;  // the static's notifications
    int parentDowns;          // button downs that reached the parent itself
    LRESULT hitTest;
  };
  const Case cases[] = {
      {SS_NOTIFY, false, {STN_CLICKED}, 0, HTCLIENT},
      {SS_NOTIFY, true, {STN_CLICKED, STN_DBLCLK}, 0, HTCLIENT},
      {SS_NOTIFY | SS_ICON, false, {STN_CLICKED}, 0, HTCLIENT},
      {SS_LEFT, false, {}, 1, HTTRANSPARENT},
      {SS_LEFT, true, {}, 2, HTTRANSPARENT},  // the parent's class has no CS_DBLCLKS: two downs
  };
  int id = 40;
  for (const Case& c : cases) {
    HWND label = Static(++id, c.style, RECT{20, 20, 120, 40});
    // Whatever creating the label queued is handled first, then the records are reset, so that
    // what follows comes from the click alone.
    t::PumpUntilIdle();
    commands_.clear();
    parentDowns_ = 0;
    // WM_NCHITTEST takes screen coordinates. The parent starts at (10, 10) and the label at (20,
    // 20) inside it, so the label covers 30 to 130 across and 30 to 50 down, and (40, 40) is its
    // own point (10, 10). HTTRANSPARENT there sends the mouse on to the window beneath, the
    // parent.
    EXPECT_EQ(SendMessageW(label, WM_NCHITTEST, 0, MAKELPARAM(40, 40)), c.hitTest) << "case " << id;
    if (c.doubleClick) t::DoubleClick(label, POINT{5, 5});
    else t::Click(label, POINT{5, 5});
    t::PumpUntilIdle();
    std::vector<WORD> codes;
    for (const Command& command : commands_) {
      // Each case has its own id, 41 to 45, so a notification from another case's label would fail
      // here.
      EXPECT_EQ(command.id, id);
      EXPECT_EQ(command.from, label);
      codes.push_back(command.code);
    }
    EXPECT_EQ(codes, c.codes) << "case " << id;
    EXPECT_EQ(parentDowns_, c.parentDowns) << "case " << id;
    // The next label takes the same rectangle. This one has to be gone, or two labels would lie
    // under the click.
    DestroyWindow(label);
  }
}

TEST_F(StaticTest, ImagesAnswerThePreviousOneAndSizeTheControl) {
  HICON small = SolidIcon(16, RGB(255, 0, 0));
  HICON large = SolidIcon(32, RGB(0, 0, 255));
  HBITMAP bitmap = SolidBitmap(40, 12, RGB(0, 128, 0));
  struct Case {
    // STM_SETICON carries the icon in wParam. STM_SETIMAGE carries the image type in wParam and
    // the handle in lParam, so the two forms fill different fields.
    DWORD style;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // The size once the first image is set, from a start of 50 x 30. Without SS_CENTERIMAGE or
    // SS_REALSIZECONTROL an image control shrinks or grows to its image; with either of them it
    // stays 50 x 30.
    SIZE after;
  };
  const auto h = [](HANDLE handle) { return reinterpret_cast<LPARAM>(handle); };
  const Case cases[] = {
      {SS_ICON | SS_NOTIFY, STM_SETICON, reinterpret_cast<WPARAM>(small), 0, {16, 16}},
      {SS_ICON, STM_SETICON, reinterpret_cast<WPARAM>(large), 0, {32, 32}},
      {SS_ICON, STM_SETIMAGE, IMAGE_ICON, h(small), {16, 16}},
      {SS_ICON | SS_CENTERIMAGE, STM_SETICON, reinterpret_cast<WPARAM>(small), 0, {50, 30}},
      {SS_ICON | SS_REALSIZECONTROL, STM_SETICON, reinterpret_cast<WPARAM>(small), 0, {50, 30}},
      {SS_BITMAP | SS_NOTIFY, STM_SETIMAGE, IMAGE_BITMAP, h(bitmap), {40, 12}},
      {SS_BITMAP | SS_CENTERIMAGE, STM_SETIMAGE, IMAGE_BITMAP, h(bitmap), {50, 30}},
      {SS_LEFT, STM_SETIMAGE, IMAGE_BITMAP, h(bitmap), {50, 30}},  // a label keeps its size
  };
  int id = 0;
  for (const Case& c : cases) {
    HWND control = Static(++id, c.style, RECT{0, 0, 50, 30}, L"");
    // A new control holds no image, so the first set has no previous handle to answer and gives 0.
    EXPECT_EQ(SendMessageW(control, c.message, c.wParam, c.lParam), 0) << "case " << id << ": nothing before";
    const SIZE size = SizeOf(control);
    EXPECT_EQ(size.cx, c.after.cx) << "case " << id;
    EXPECT_EQ(size.cy, c.after.cy) << "case " << id;
    // The second image answers the first.
    const LRESULT first = c.message == STM_SETICON ? static_cast<LRESULT>(c.wParam) : c.lParam;
    // The second image must be of the first one's kind. In the first case the large icon replaces
    // the small one; in the second, and in the bitmap cases, the same handle is set twice, so the
    // answer and the later query agree on it.
    const HANDLE second = c.message == STM_SETICON || c.wParam == IMAGE_ICON ? static_cast<HANDLE>(large) : static_cast<HANDLE>(bitmap);
    const UINT type = c.message == STM_SETICON ? IMAGE_ICON : static_cast<UINT>(c.wParam);
    if (c.message == STM_SETICON)
      EXPECT_EQ(SendMessageW(control, STM_SETICON, reinterpret_cast<WPARAM>(second), 0), first) << "case " << id;
    else
      EXPECT_EQ(SendMessageW(control, STM_SETIMAGE, type, h(second)), first) << "case " << id;
    EXPECT_EQ(SendMessageW(control, STM_GETIMAGE, type, 0), h(second)) << "case " << id;
    // Asking for the other kind gives 0, not the handle that is held. The SS_LEFT case goes
    // through these queries too: a label stores the bitmap although its size does not follow it.
    EXPECT_EQ(SendMessageW(control, STM_GETIMAGE, type == IMAGE_ICON ? IMAGE_BITMAP : IMAGE_ICON, 0), 0) << "case " << id;
    EXPECT_EQ(SendMessageW(control, STM_GETICON, 0, 0), type == IMAGE_ICON ? h(second) : 0) << "case " << id;
    // The images are shared by the cases, so destroying a control must leave them usable for the
    // next one.
    DestroyWindow(control);
  }
  // A bitmap shows at the top left of its control, the icon's colours in the capture.
  HWND picture = Static(20, SS_BITMAP, RECT{100, 100, 150, 150}, L"");
  // The control starts at 50 x 50 and takes the bitmap's 40 x 12. It then covers columns 100 to
  // 139 and rows 100 to 111 of the parent, which makes (139, 111) below its last pixel.
  SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, h(bitmap));
  // A 16-pixel icon centred in a 40-pixel control leaves (40 - 16) / 2 = 12 on each side and
  // covers offsets 12 to 27. Offset 20 is therefore inside the icon and offset 5 is outside.
  HWND mark = Static(21, SS_ICON | SS_CENTERIMAGE, RECT{200, 100, 240, 140}, L"");
  SendMessageW(mark, STM_SETICON, reinterpret_cast<WPARAM>(small), 0);
  // Pending painting is forced out before the capture, the parent first because the controls lie
  // on top of it.
  UpdateWindow(parent_);
  UpdateWindow(picture);
  UpdateWindow(mark);
  const platform::ui::Capture image = platform::ui::CaptureWindow(parent_);
  EXPECT_EQ(image.Pixel(100, 100), RGB(0, 128, 0));
  EXPECT_EQ(image.Pixel(139, 111), RGB(0, 128, 0));
  EXPECT_EQ(image.Pixel(200 + 20, 100 + 20), RGB(255, 0, 0)) << "the centred icon";
  EXPECT_EQ(image.Pixel(200 + 5, 100 + 5), GetSysColor(COLOR_BTNFACE)) << "around the centred icon";
  // The controls go before the images they display.
  DestroyWindow(picture);
  DestroyWindow(mark);
  DestroyIcon(small);
  DestroyIcon(large);
  DeleteObject(bitmap);
}

TEST_F(StaticTest, TheParentsColoursPaintTheControl) {
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  struct Case {
    bool answer;          // the parent answers WM_CTLCOLORSTATIC
    COLORREF background;  // a pixel away from the text
    bool redInk;          // the parent's red text colour shows
  };
  const Case cases[] = {
      {true, RGB(255, 255, 255), true},
      {false, GetSysColor(COLOR_BTNFACE), false},
  };
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  for (const Case& c : cases) {
    std::vector<HWND> asked;
    // The answer to WM_CTLCOLORSTATIC is the brush for the background, while the text colour and
    // mode are set on the DC passed in wParam. An empty optional means the parent gives no answer,
    // and the control then shows the button face colour.
    On(WM_CTLCOLORSTATIC, [&asked, &c, white](HWND, UINT, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
      asked.push_back(reinterpret_cast<HWND>(lParam));
      if (!c.answer) return std::nullopt;
      HDC hdc = reinterpret_cast<HDC>(wParam);
      SetTextColor(hdc, RGB(255, 0, 0));
      // With an opaque mode the DC's background colour would fill the cells behind the letters and
      // hide the parent's brush there.
      SetBkMode(hdc, TRANSPARENT);
      return reinterpret_cast<LRESULT>(white);
    });
    HWND label = Static(7, SS_LEFT, RECT{10, 10, 110, 30}, L"MMMM");
    // FALSE asks for no redraw, in keeping with the check below that the label asked its parent
    // exactly once.
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    UpdateWindow(parent_);
    UpdateWindow(label);
    EXPECT_EQ(asked, std::vector<HWND>{label});
    HDC dc = GetDC(label);
    // The label is 100 x 20, so column 90 is well to the right of four letters at its left edge.
    EXPECT_EQ(GetPixel(dc, 90, 15), c.background) << c.answer;
    bool red = false, grey = false;
    for (int y = 0; y < 13; ++y)
      for (int x = 0; x < 40; ++x) {
        const COLORREF pixel = GetPixel(dc, x, y);
        // Smoothed letter edges blend ink with background, so a nearly pure red is enough. White
        // fails the test because its green and blue are 255.
        if (GetRValue(pixel) > 200 && GetGValue(pixel) < 80 && GetBValue(pixel) < 80) red = true;
        if (pixel == GetSysColor(COLOR_GRAYTEXT)) grey = true;
      }
    ReleaseDC(label, dc);
    EXPECT_EQ(red, c.redInk) << c.answer;
    EXPECT_FALSE(grey) << "enabled text is not grey";
    // Disabled, the text is grey whatever the parent says.
    EnableWindow(label, FALSE);
    // Nothing is pumped here, so the repaint after disabling has to be forced before the pixels
    // are read. The flag is still false from the first scan; grey found now comes from this paint.
    UpdateWindow(label);
    dc = GetDC(label);
    for (int y = 0; y < 13; ++y)
      for (int x = 0; x < 40; ++x)
        if (GetPixel(dc, x, y) == GetSysColor(COLOR_GRAYTEXT)) grey = true;
    ReleaseDC(label, dc);
    EXPECT_TRUE(grey) << c.answer;
    DestroyWindow(label);
    // The handler holds references to this pass's list and case, so it must be removed before they
    // go out of scope.
    uitest::Handlers().erase(WM_CTLCOLORSTATIC);
  }
}

TEST_F(StaticTest, LabelsWrapByWordsAndAnswerTheirDialogCodeAndFont) {
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  struct Case {
    DWORD style;
    bool secondLine;  // ink below the first line of 13 pixels
  };
  // The same text and rectangle each time: 60 pixels are too narrow for the sentence, so SS_LEFT
  // breaks it, while SS_ENDELLIPSIS and SS_CENTERIMAGE hold it to one line.
  const Case cases[] = {
      {SS_LEFT, true},
      {SS_LEFT | SS_ENDELLIPSIS, false},
      {SS_LEFT | SS_CENTERIMAGE, false},
  };
  for (const Case& c : cases) {
    HWND label = Static(9, c.style, RECT{0, 0, 60, 40}, L"Wrapping words here and there");
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    EXPECT_EQ(SendMessageW(label, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));
    EXPECT_EQ(SendMessageW(label, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
    UpdateWindow(parent_);
    UpdateWindow(label);
    HDC dc = GetDC(label);
    bool below = false;
    // A centred line of 13 pixels in a height of 40 starts near row 13 and ends by row 26, so the
    // scan starts at 27 to miss it. Text wrapped from the top gets there with its third line,
    // which starts at row 26.
    for (int y = 27; y < 40; ++y)
      for (int x = 0; x < 60; ++x)
        if (GetPixel(dc, x, y) != GetSysColor(COLOR_BTNFACE)) below = true;
    // The vertically centred line sits in the middle: nothing in the top rows.
    bool top = false;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 60; ++x)
        if (GetPixel(dc, x, y) != GetSysColor(COLOR_BTNFACE)) top = true;
    ReleaseDC(label, dc);
    EXPECT_EQ(below, c.secondLine) << std::hex << c.style;
    // The other styles begin at the top edge and may have ink in these rows, so the check is for
    // the centred line alone.
    if (c.style & SS_CENTERIMAGE) {
      EXPECT_FALSE(top);
    }
    DestroyWindow(label);
  }
}

TEST_F(StaticTest, LabelsSeparatorAndIconDrawAsTheirGoldenImage) {
  // The panel is filled with the button face colour, the same background the labels have by
  // default, so the picture has no seams around them.
  HWND panel = Top(L"PANEL", WS_POPUP | WS_VISIBLE, RECT{20, 20, 220, 100}, 0, nullptr,
                   uitest::PaneClassWith(L"FacePane", 0, GetSysColorBrush(COLOR_BTNFACE)));
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HICON icon = SolidIcon(16, RGB(255, 0, 0));
  const struct {
    int id;
    DWORD style;
    RECT rect;
    const wchar_t* text;
  } controls[] = {
      {1, SS_LEFT, {4, 4, 96, 30}, L"&Label that wraps by words"},
      {2, SS_LEFT | SS_ENDELLIPSIS, {100, 4, 180, 18}, L"An ellipsised label text"},
      {3, SS_RIGHT | SS_NOPREFIX, {100, 20, 196, 34}, L"A&B right"},
      {4, SS_ETCHEDHORZ, {4, 40, 196, 42}, L""},
      {5, SS_ICON, {4, 50, 40, 80}, L""},
      {6, SS_CENTER | WS_DISABLED, {40, 52, 196, 66}, L"Disabled"},
  };
  for (const auto& c : controls) {
    HWND control = Child(panel, c.id, WS_VISIBLE | c.style, c.rect, 0, c.text, L"STATIC");
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The icon needs its own message after creation. It shrinks the control to 16 x 16 at (4, 50),
    // which puts the pixel (10, 58) checked below inside it.
    if (c.id == 5) SendMessageW(control, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  }
  UpdateWindow(panel);
  // Walks the panel's children in sibling order and paints each one before the capture.
  for (HWND c = GetWindow(panel, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) UpdateWindow(c);
  const platform::ui::Capture image = platform::ui::CaptureWindow(panel);
  uitest::SaveScreenshot(panel, "statics");
  // The checks below read the stored picture, not the new capture, so a golden image saved without
  // the line or the icon fails even when both pictures agree.
  const platform::ui::Capture expected = uitest::ExpectMatchesGolden(image, "statics");
  // The golden image holds the etched line (shadow above highlight) and the icon.
  EXPECT_EQ(expected.Pixel(50, 40), GetSysColor(COLOR_3DSHADOW));
  // The separator takes rows 40 and 41 of the panel: the shadow is the upper row and the highlight
  // the lower.
  EXPECT_EQ(expected.Pixel(50, 41), GetSysColor(COLOR_3DHILIGHT));
  EXPECT_EQ(expected.Pixel(10, 58), RGB(255, 0, 0));
  // The children go with the panel, so no control still shows the icon when it is destroyed.
  DestroyWindow(panel);
  DestroyIcon(icon);
}

}  // namespace
