// Fonts and the text calls over the text engine.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/ui/gdi/Objects.h"
#include "platform/ui/gdi/TextEngine.h"

namespace platform::ui::gdi {

namespace {

// Drawing calls here share one path: font, colours and viewport come from the context, logical
// coordinates become device ones, a rectangle around the text is worked out, and DrawWithCairo
// runs the drawing clipped to it. Widths, metrics and glyphs come from the text engine. DrawTextW
// first makes lines of its string in a fixed order: split, resolve prefixes, expand tabs, wrap,
// cut with an ellipsis; then it measures and places them. Fonts live in the handle table as copies
// of the caller's LOGFONTW.
LONG Device(int64_t logical, LONG viewport) {
  // The 64-bit sum is held within 2^30 either way: a logical value of INT32_MAX with a viewport
  // offset of 100 gives 1073741824 instead of wrapping round.
  return static_cast<LONG>(std::clamp<int64_t>(logical + viewport, -(int64_t{1} << 30), int64_t{1} << 30));
}

POINT DevicePoint(const DeviceContext& dc, int x, int y) {
  return POINT{Device(x, dc.state.viewport.x), Device(y, dc.state.viewport.y)};
}

// Corners given in reverse are put in order: (50, 10, 20, 40) with the viewport at (5, 5) becomes
// (25, 15, 55, 45).
RECT DeviceRect(const DeviceContext& dc, const RECT& r) {
  return RECT{Device(std::min(r.left, r.right), dc.state.viewport.x), Device(std::min(r.top, r.bottom), dc.state.viewport.y),
              Device(std::max(r.left, r.right), dc.state.viewport.x), Device(std::max(r.top, r.bottom), dc.state.viewport.y)};
}

// lfEscapement counts tenths of a degree counterclockwise, while Cairo's angles turn clockwise
// with y pointing down, hence the minus sign: 900 gives -pi/2, text running upwards.
double Angle(const LOGFONTW& font) { return -(font.lfEscapement % 3600) * M_PI / 1800.0; }

// The device rectangle covered by a text cell of width x height at p, rotated with the font.
RECT CellBounds(const LOGFONTW& font, POINT p, int width, int height) {
  const double a = Angle(font), c = std::cos(a), s = std::sin(a);
  // The zeros stand for the corner at p, so the loop turns the other three. At 900, a cell of 100
  // x 20 spans x 0 to 20 and y -100 to 0 from p, before the margin.
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (auto [u, v] : {std::pair<double, double>{double(width), 0.0}, {0.0, double(height)}, {double(width), double(height)}}) {
    const double x = u * c - v * s, y = u * s + v * c;
    minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  // A pixel more on each side: antialiased edges and underlines may reach past the cell.
  return RECT{Device(std::lround(std::floor(minX)) - 1, p.x), Device(std::lround(std::floor(minY)) - 1, p.y),
              Device(std::lround(std::ceil(maxX)) + 1, p.x), Device(std::lround(std::ceil(maxY)) + 2, p.y)};
}

// Fills a text cell (rotated with the font) with a colour.
void FillCell(cairo_t* cr, const LOGFONTW& font, POINT p, int width, int height, COLORREF color) {
  cairo_save(cr);
  // Without antialiasing and with SOURCE, the fill replaces the pixels with the exact colour; the
  // save and restore keep both settings away from the glyphs drawn next.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  // Moving to p before rotating makes the cell turn about its own top left corner.
  cairo_translate(cr, p.x, p.y);
  if (font.lfEscapement % 3600 != 0) cairo_rotate(cr, Angle(font));
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
  cairo_fill(cr);
  cairo_restore(cr);
}

void FillDeviceRect(cairo_t* cr, const RECT& r, COLORREF color) {
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
  cairo_fill(cr);
  cairo_restore(cr);
}

// An empty rectangle adds nothing, so a loop can start from RECT{} without pulling (0, 0) into the
// result.
RECT Union(RECT a, const RECT& b) {
  if (RectList::Empty(a)) return b;
  if (RectList::Empty(b)) return a;
  UnionRect(&a, &a, &b);
  return a;
}

std::wstring Text(LPCWSTR text, size_t count) { return text ? std::wstring(text, count) : std::wstring(); }

// One line of DrawText: its characters and the one underlined by a prefix (-1: none).
struct Line {
  std::wstring text;
  std::vector<bool> marked;
  // Several characters may be marked, but the first alone is underlined: "A&b&c" gives index 1.
  int Underline() const {
    for (size_t i = 0; i < marked.size(); ++i)
      if (marked[i]) return static_cast<int>(i);
    return -1;
  }
  // text and marked must stay equally long, so both are cut to the same range, with to left out.
  Line Slice(size_t from, size_t to) const {
    Line out;
    out.text = text.substr(from, to - from);
    out.marked.assign(marked.begin() + static_cast<std::ptrdiff_t>(from), marked.begin() + static_cast<std::ptrdiff_t>(to));
    return out;
  }
};

// '&' marks the next character; "&&" is one '&'; a '&' at the end is dropped.
Line Prefixed(const std::wstring& text, bool prefix) {
  // With prefix set, "&File" gives "File" with the F marked, and "A&&B" gives "A&B" with nothing
  // marked.
  Line line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (prefix && text[i] == L'&') {
      if (i + 1 >= text.size()) break;
      ++i;
      line.text += text[i];
      line.marked.push_back(text[i] != L'&');
      continue;
    }
    line.text += text[i];
    line.marked.push_back(false);
  }
  return line;
}

// Tabs to the next stop of eight characters.
Line ExpandTabs(const Line& in) {
  Line out;
  for (size_t i = 0; i < in.text.size(); ++i) {
    if (in.text[i] != L'\t') {
      out.text += in.text[i];
      out.marked.push_back(in.marked[i]);
      continue;
    }
    // At least one space goes in, so a tab at column 8 reaches 16, and one after "ab" adds six.
    // Columns count characters, not pixels.
    do {
      out.text += L' ';
      out.marked.push_back(false);
    } while (out.text.size() % 8 != 0);
  }
  return out;
}

// Greedy breaking between words: a line takes words while they fit; a word wider than the
// width stands alone on its line; the spaces at a break are dropped.
std::vector<Line> Wrap(const Line& paragraph, const LOGFONTW& font, int width) {
  std::vector<Line> lines;
  const std::wstring& t = paragraph.text;
  size_t start = 0;
  while (start < t.size()) {
    size_t end = start;  // end of the last word that fits
    size_t scan = start;
    while (scan < t.size()) {
      size_t wordEnd = scan;
      while (wordEnd < t.size() && t[wordEnd] == L' ') ++wordEnd;
      while (wordEnd < t.size() && t[wordEnd] != L' ') ++wordEnd;
      // The end > start test lets a line's first word in whatever its width. Without it, a word
      // too wide would leave end at start and the outer loop would not advance.
      if (end > start && TextWidth(font, t.substr(start, wordEnd - start)) > width) break;
      end = wordEnd;
      scan = wordEnd;
      if (TextWidth(font, t.substr(start, end - start)) > width) break;  // a lone word too wide
    }
    size_t trimmed = end;
    while (trimmed > start && t[trimmed - 1] == L' ') --trimmed;
    lines.push_back(paragraph.Slice(start, trimmed));
    start = end;
    while (start < t.size() && t[start] == L' ') ++start;
  }
  // An empty paragraph still gives one empty line, so blank lines keep their height.
  if (lines.empty()) lines.push_back(Line{});
  return lines;
}

// Cuts a line at the end and adds "..." so that it fits the width.
Line EndEllipsis(const Line& line, const LOGFONTW& font, int width) {
  if (TextWidth(font, line.text) <= width) return line;
  // The dots are measured along with the kept text. If they do not fit even by themselves, keep
  // reaches 0 and "..." is returned, wider than the width.
  size_t keep = line.text.size();
  while (keep > 0 && TextWidth(font, line.text.substr(0, keep) + L"...") > width) --keep;
  Line out = line.Slice(0, keep);
  out.text += L"...";
  out.marked.insert(out.marked.end(), 3, false);
  return out;
}

}  // namespace

}  // namespace platform::ui::gdi

using platform::ui::gdi::DeviceContext;
using platform::ui::gdi::FindDC;
using platform::ui::gdi::Font;
using platform::ui::gdi::RectList;

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_shared<Font>();
  object->logfont = *font;
  // Forces an end to the copied name, since GetTextFaceW runs wcslen over it.
  object->logfont.lfFaceName[LF_FACESIZE - 1] = L'\0';
  return reinterpret_cast<HFONT>(platform::ui::gdi::AddObject(std::move(object)));
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR face) {
  LOGFONTW font{};
  font.lfHeight = height;
  font.lfWidth = width;
  font.lfEscapement = escapement;
  font.lfOrientation = orientation;
  font.lfWeight = weight;
  font.lfItalic = italic ? 1 : 0;
  font.lfUnderline = underline ? 1 : 0;
  font.lfStrikeOut = strikeOut ? 1 : 0;
  font.lfCharSet = static_cast<BYTE>(charSet);
  font.lfOutPrecision = static_cast<BYTE>(outPrecision);
  font.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  font.lfQuality = static_cast<BYTE>(quality);
  font.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  // Copies at most LF_FACESIZE - 1 characters; the zeroed struct supplies the terminator.
  if (face) std::wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectW(&font);
}

int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
  auto font = std::dynamic_pointer_cast<Font>(platform::ui::gdi::FindObject(object));
  if (!font) {
    // A negative answer means the object is not a bitmap either; 0 and above goes to the caller as
    // it is.
    const int bitmap = platform::ui::gdi::BitmapObject(object, size, buffer);
    if (bitmap >= 0) return bitmap;
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!buffer) return static_cast<int>(sizeof(LOGFONTW));
  if (size <= 0) return 0;
  const size_t copied = std::min(static_cast<size_t>(size), sizeof(LOGFONTW));
  std::memcpy(buffer, &font->logfont, copied);
  return static_cast<int>(copied);
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size) {
  auto dc = FindDC(hdc);
  if (!dc || !size || count < 0 || (!text && count > 0)) {
    if (dc) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const LOGFONTW font = platform::ui::gdi::FontOf(*dc);
  size->cx = platform::ui::gdi::TextWidth(font, platform::ui::gdi::Text(text, static_cast<size_t>(count)));
  // The height is the font's, whatever the text, so an empty string still measures one line high.
  size->cy = platform::ui::gdi::FontMetrics(font).tmHeight;
  return TRUE;
}

BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW metrics) {
  auto dc = FindDC(hdc);
  if (!dc || !metrics) return FALSE;
  *metrics = platform::ui::gdi::FontMetrics(platform::ui::gdi::FontOf(*dc));
  return TRUE;
}

int GetTextFaceW(HDC hdc, int count, LPWSTR face) {
  auto dc = FindDC(hdc);
  if (!dc) return 0;
  const LOGFONTW font = platform::ui::gdi::FontOf(*dc);
  const size_t length = std::wcslen(font.lfFaceName);
  if (!face) return static_cast<int>(length + 1);
  if (count <= 0) return 0;
  // count includes the terminator: a name of six letters with count 5 copies four and answers 5.
  const size_t copied = std::min(length, static_cast<size_t>(count) - 1);
  std::wmemcpy(face, font.lfFaceName, copied);
  face[copied] = L'\0';
  return static_cast<int>(copied + 1);
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx) {
  auto dc = FindDC(hdc);
  if (!dc || (!text && count > 0) || count > (1u << 24)) {
    if (dc) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  using namespace platform::ui::gdi;
  const LOGFONTW font = FontOf(*dc);
  const TEXTMETRICW tm = FontMetrics(font);
  const std::wstring s = Text(text, count);
  std::vector<int> offsets;  // with dx: where each character starts
  int width = 0;
  if (dx) {
    // A dx entry is the advance after its character: {10, 12, 8} gives starts 0, 10 and 22 and a
    // width of 30.
    for (UINT i = 0; i < count; ++i) {
      offsets.push_back(width);
      width += dx[i];
    }
  } else {
    width = TextWidth(font, s);
  }
  const POINT p = DevicePoint(*dc, x, y);
  const RECT box = rect && (options & (ETO_OPAQUE | ETO_CLIPPED)) ? DeviceRect(*dc, *rect) : RECT{};
  RECT touched = s.empty() ? RECT{} : CellBounds(font, p, width, tm.tmHeight);
  if (options & ETO_CLIPPED && rect) IntersectRect(&touched, &touched, &box);
  // The opaque box is filled even when there is no text, so it must belong to touched, outside
  // which the drawing is clipped.
  if (options & ETO_OPAQUE && rect) touched = Union(touched, box);
  const COLORREF bk = dc->state.bkColor, fg = dc->state.textColor;
  const bool opaqueCell = dc->state.bkMode == OPAQUE && !s.empty();
  DrawWithCairo(*dc, touched, [&](cairo_t* cr) {
    if (options & ETO_OPAQUE && rect) FillDeviceRect(cr, box, bk);
    if (options & ETO_CLIPPED && rect) {
      cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
      cairo_clip(cr);
    }
    if (opaqueCell) FillCell(cr, font, p, width, tm.tmHeight, bk);
    if (!dx) {
      DrawTextLine(cr, font, s, p.x, p.y, fg, -1);
      return;
    }
    // Offsets run along the baseline and so turn with the font: at 900, an offset of 22 lands 22
    // pixels above p.
    const double a = Angle(font);
    for (UINT i = 0; i < count; ++i)
      DrawTextLine(cr, font, s.substr(i, 1), p.x + offsets[i] * std::cos(a), p.y + offsets[i] * std::sin(a), fg, -1);
  });
  return TRUE;
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
  // Checked before the cast, which would turn -1 into 4294967295. A negative count does not mean
  // null-terminated text here, as it does in DrawTextW.
  if (count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ExtTextOutW(hdc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  auto dc = FindDC(hdc);
  if (!dc || !rect || (!text && count != 0)) {
    if (dc) SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  using namespace platform::ui::gdi;
  const std::wstring all = count < 0 ? std::wstring(text) : Text(text, static_cast<size_t>(count));
  const LOGFONTW font = FontOf(*dc);
  const TEXTMETRICW tm = FontMetrics(font);
  const int width = std::max<LONG>(0, rect->right - rect->left);

  std::vector<Line> lines;
  const bool single = format & DT_SINGLELINE;
  std::vector<std::wstring> paragraphs;
  if (single) {
    // Breaks are dropped without a space in their place: "a\r\nb" becomes "ab".
    std::wstring flat;
    for (wchar_t c : all)
      if (c != L'\r' && c != L'\n') flat += c;
    paragraphs.push_back(flat);
  } else {
    std::wstring current;
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i] == L'\r' || all[i] == L'\n') {
        // CR LF counts as one break, so "a\r\n\r\nb" gives "a", an empty paragraph and "b".
        if (all[i] == L'\r' && i + 1 < all.size() && all[i + 1] == L'\n') ++i;
        paragraphs.push_back(current);
        current.clear();
      } else {
        current += all[i];
      }
    }
    // A break at the very end adds no further line: "a\n" is one paragraph.
    if (!current.empty() || paragraphs.empty()) paragraphs.push_back(current);
  }
  if (!all.empty()) {
    for (const std::wstring& paragraph : paragraphs) {
      // Prefixes go before tabs so that the stops count the characters shown, and tabs go before
      // wrapping so that Wrap measures the spaces they became.
      Line line = Prefixed(paragraph, !(format & DT_NOPREFIX));
      if (format & DT_EXPANDTABS) line = ExpandTabs(line);
      if ((format & DT_WORDBREAK) && !single) {
        for (Line& wrapped : Wrap(line, font, width)) lines.push_back(std::move(wrapped));
      } else {
        lines.push_back(std::move(line));
      }
    }
  }
  // Done before the widths are taken, so that centring and right alignment use the shortened text.
  if (format & DT_END_ELLIPSIS)
    for (Line& line : lines) line = EndEllipsis(line, font, width);

  std::vector<int> widths;
  int widest = 0;
  for (const Line& line : lines) {
    widths.push_back(TextWidth(font, line.text));
    widest = std::max(widest, widths.back());
  }
  const int height = static_cast<int>(lines.size()) * tm.tmHeight;
  if (format & DT_CALCRECT) {
    // The left and top stay put. The right edge may move outwards, as when one word is wider than
    // the rectangle.
    rect->right = rect->left + widest;
    rect->bottom = rect->top + height;
    return height;
  }
  int top = rect->top;
  // With top 10, bottom 50 and a height of 16, the text starts at 10 + (40 - 16) / 2 = 22, and the
  // answer, measured from the rectangle's top to the text's bottom, is 28.
  if (single && (format & DT_VCENTER)) top = rect->top + (rect->bottom - rect->top - height) / 2;
  else if (single && (format & DT_BOTTOM)) top = rect->bottom - height;
  const int answer = single && (format & (DT_VCENTER | DT_BOTTOM)) ? top - rect->top + height : height;

  std::vector<POINT> origins;
  RECT touched{};
  for (size_t i = 0; i < lines.size(); ++i) {
    int left = rect->left;
    if (format & DT_CENTER) left = rect->left + (width - widths[i]) / 2;
    else if (format & DT_RIGHT) left = rect->right - widths[i];
    origins.push_back(DevicePoint(*dc, left, top + static_cast<int>(i) * tm.tmHeight));
    touched = Union(touched, CellBounds(font, origins.back(), widths[i], tm.tmHeight));
  }
  const RECT box = DeviceRect(*dc, *rect);
  // touched also limits the drawing, so this cuts the text off at the rectangle; DT_NOCLIP lets it
  // run past.
  if (!(format & DT_NOCLIP)) IntersectRect(&touched, &touched, &box);
  const COLORREF bk = dc->state.bkColor, fg = dc->state.textColor;
  const bool opaque = dc->state.bkMode == OPAQUE;
  DrawWithCairo(*dc, touched, [&](cairo_t* cr) {
    for (size_t i = 0; i < lines.size(); ++i) {
      // An empty line draws nothing but has kept its place, as origins were spaced by line index.
      if (lines[i].text.empty()) continue;
      if (opaque) FillCell(cr, font, origins[i], widths[i], tm.tmHeight, bk);
      DrawTextLine(cr, font, lines[i].text, origins[i].x, origins[i].y, fg, lines[i].Underline());
    }
  });
  return answer;
}

namespace platform::ui {

SIZE DialogBaseUnits(HFONT font) {
  LOGFONTW logfont = gdi::StockLogFont(SYSTEM_FONT);
  // A handle that leads to no font leaves the stock system font in use, as GetDialogBaseUnits
  // relies on.
  if (auto found = std::dynamic_pointer_cast<gdi::Font>(gdi::FindObject(font))) logfont = found->logfont;
  const int letters = gdi::TextWidth(logfont, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // Dividing 52 letters' width by 26 gives twice the average, and adding 1 before halving rounds
  // it: 364 gives 14 and then 7, while 390 gives 15 and then 8.
  return SIZE{(letters / 26 + 1) / 2, gdi::FontMetrics(logfont).tmHeight};
}

}  // namespace platform::ui

LONG GetDialogBaseUnits() {
  const SIZE units = platform::ui::DialogBaseUnits(nullptr);
  // The height goes in the high word and the width in the low one: 8 x 16 gives 0x00100008.
  return static_cast<LONG>((static_cast<DWORD>(units.cy) << 16) | (static_cast<DWORD>(units.cx) & 0xFFFFu));
}

int MulDiv(int number, int numerator, int denominator) {
  // -1 stands for a zero denominator and for a result outside 32 bits, but it can also be a true
  // quotient.
  if (denominator == 0) return -1;
  const int64_t product = int64_t{number} * numerator;
  // Rounded half away from zero.
  const int64_t magnitude = product < 0 ? -product : product;
  const int64_t divisor = denominator < 0 ? -int64_t{denominator} : int64_t{denominator};
  // Adding half the divisor to the magnitude rounds it, and the sign is put back afterwards: 7 * 1
  // / 2 gives (7 + 1) / 2 = 4, and -7 gives -4.
  const int64_t rounded = (magnitude + divisor / 2) / divisor;
  const int64_t result = (product < 0) != (denominator < 0) ? -rounded : rounded;
  if (result > INT32_MAX || result < INT32_MIN) return -1;
  return static_cast<int>(result);
}
