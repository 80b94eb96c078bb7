// The STATIC class.
#include "platform/ui/controls/Static.h"

#include <mutex>

#include "platform/ui/controls/ControlSupport.h"

namespace {

struct StaticState {
  HFONT font = nullptr;
  HANDLE image = nullptr;
  UINT imageType = IMAGE_BITMAP;
};

constinit platform::ui::StateTable<StaticState> g_states;

template <typename F>
auto With(HWND hwnd, F&& f) {
  return g_states.With(hwnd, std::forward<F>(f));
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }
bool IsImageType(DWORD type) { return type == SS_ICON || type == SS_BITMAP; }

void Redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

void Notify(HWND hwnd, WORD code) {
  SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
}

// The natural size of an icon or a bitmap; 0 x 0 for none.
SIZE ImageSize(HANDLE image, UINT type) {
  SIZE size{0, 0};
  if (!image) return size;
  if (type == IMAGE_ICON) {
    ICONINFO info{};
    if (!GetIconInfo(static_cast<HICON>(image), &info)) return size;
    BITMAP bm{};
    if (info.hbmColor && GetObjectW(info.hbmColor, sizeof bm, &bm)) {
      size = SIZE{bm.bmWidth, bm.bmHeight};
    } else if (info.hbmMask && GetObjectW(info.hbmMask, sizeof bm, &bm)) {
      size = SIZE{bm.bmWidth, bm.bmHeight / 2};  // mask and image in one
    }
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return size;
  }
  BITMAP bm{};
  if (GetObjectW(image, sizeof bm, &bm)) size = SIZE{bm.bmWidth, bm.bmHeight};
  return size;
}

// SS_ICON and SS_BITMAP take the size of their image, unless SS_CENTERIMAGE or
// SS_REALSIZECONTROL keep the control's size, as documented.
void FitToImage(HWND hwnd) {
  const DWORD style = StyleOf(hwnd);
  if (!IsImageType(style & SS_TYPEMASK) || (style & (SS_CENTERIMAGE | SS_REALSIZECONTROL))) return;
  const StaticState s = With(hwnd, [](StaticState& state) { return state; });
  const SIZE size = ImageSize(s.image, s.imageType);
  if (size.cx <= 0 || size.cy <= 0) return;
  RECT frame{0, 0, size.cx, size.cy};
  AdjustWindowRectEx(&frame, style, FALSE, static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)));
  SetWindowPos(hwnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Answers the previous image (of any type).
HANDLE SetImage(HWND hwnd, UINT type, HANDLE image) {
  HANDLE previous = With(hwnd, [&](StaticState& s) {
    HANDLE old = s.image;
    s.image = image;
    s.imageType = type;
    return old;
  });
  FitToImage(hwnd);
  Redraw(hwnd);
  return previous;
}

void DrawImage(HDC hdc, const RECT& client, const StaticState& s, DWORD style) {
  const SIZE natural = ImageSize(s.image, s.imageType);
  if (natural.cx <= 0 || natural.cy <= 0) return;
  RECT target{0, 0, natural.cx, natural.cy};
  if (style & SS_REALSIZECONTROL) {
    target = client;  // the image is fitted to the control
  } else if (style & SS_CENTERIMAGE) {
    OffsetRect(&target, (client.right - natural.cx) / 2, (client.bottom - natural.cy) / 2);
  }
  const int w = target.right - target.left, h = target.bottom - target.top;
  if (s.imageType == IMAGE_ICON) {
    DrawIconEx(hdc, target.left, target.top, static_cast<HICON>(s.image), w, h, 0, nullptr, DI_NORMAL);
    return;
  }
  HDC memory = CreateCompatibleDC(hdc);
  HGDIOBJ old = SelectObject(memory, s.image);
  if (w == natural.cx && h == natural.cy)
    BitBlt(hdc, target.left, target.top, w, h, memory, 0, 0, SRCCOPY);
  else
    StretchBlt(hdc, target.left, target.top, w, h, memory, 0, 0, natural.cx, natural.cy, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
}

void Paint(HWND hwnd, HDC hdc) {
  const StaticState s = With(hwnd, [](StaticState& state) { return state; });
  const DWORD style = StyleOf(hwnd);
  const DWORD type = style & SS_TYPEMASK;
  RECT client;
  GetClientRect(hwnd, &client);
  // The colours of an unanswered WM_CTLCOLORSTATIC, as DefWindowProc gives them on Windows; the
  // parent may set its own text colour and background mode on the DC.
  SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(hdc, GetSysColor(COLOR_BTNFACE));
  auto brush = reinterpret_cast<HBRUSH>(
      SendMessageW(GetParent(hwnd), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)));
  if (!brush) brush = GetSysColorBrush(COLOR_BTNFACE);
  FillRect(hdc, &client, brush);
  if (type == SS_ETCHEDHORZ || type == SS_ETCHEDVERT) {
    RECT edge = client;
    DrawEdge(hdc, &edge, EDGE_ETCHED, type == SS_ETCHEDHORZ ? BF_TOP : BF_LEFT);
    return;
  }
  if (IsImageType(type)) {
    if (s.image) DrawImage(hdc, client, s, style);
    return;
  }
  wchar_t text[1024] = {};
  GetWindowTextW(hwnd, text, 1024);
  HGDIOBJ oldFont = s.font ? SelectObject(hdc, s.font) : nullptr;
  // A disabled label is grey whatever the parent chose.
  if (style & WS_DISABLED) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
  UINT format = DT_EXPANDTABS;
  if (type == SS_CENTER) format |= DT_CENTER;
  else if (type == SS_RIGHT) format |= DT_RIGHT;
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  // A label wraps by words, unless it ends in an ellipsis or is centred vertically (one line).
  if (style & SS_ENDELLIPSIS) format |= DT_SINGLELINE | DT_END_ELLIPSIS;
  else if (style & SS_CENTERIMAGE) format |= DT_SINGLELINE | DT_VCENTER;
  else format |= DT_WORDBREAK;
  DrawTextW(hdc, text, -1, &client, format);
  if (oldFont) SelectObject(hdc, oldFont);
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCHITTEST:
      // Without SS_NOTIFY the mouse passes through to the window below (the parent).
      return (StyleOf(hwnd) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    // The click notifications go out on the button's down, as the double click's on its second
    // down (Windows documents only that a click sends them).
    case WM_LBUTTONDOWN:
      if (StyleOf(hwnd) & SS_NOTIFY) Notify(hwnd, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (StyleOf(hwnd) & SS_NOTIFY) Notify(hwnd, STN_DBLCLK);
      return 0;
    case WM_ENABLE:
      if (StyleOf(hwnd) & SS_NOTIFY) Notify(hwnd, wParam ? STN_ENABLE : STN_DISABLE);
      Redraw(hwnd);
      return 0;
    case STM_SETICON:
      return reinterpret_cast<LRESULT>(SetImage(hwnd, IMAGE_ICON, reinterpret_cast<HANDLE>(wParam)));
    case STM_GETICON:
      return reinterpret_cast<LRESULT>(
          With(hwnd, [](StaticState& s) { return s.imageType == IMAGE_ICON ? s.image : nullptr; }));
    case STM_SETIMAGE:
      if (wParam != IMAGE_BITMAP && wParam != IMAGE_ICON) return 0;
      return reinterpret_cast<LRESULT>(SetImage(hwnd, static_cast<UINT>(wParam), reinterpret_cast<HANDLE>(lParam)));
    case STM_GETIMAGE:
      return reinterpret_cast<LRESULT>(
          With(hwnd, [&](StaticState& s) { return s.imageType == wParam ? s.image : nullptr; }));
    case WM_SETFONT:
      With(hwnd, [&](StaticState& s) { s.font = reinterpret_cast<HFONT>(wParam); return 0; });
      if (lParam) Redraw(hwnd);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(With(hwnd, [](StaticState& s) { return s.font; }));
    case WM_SETTEXT: {
      const LRESULT answer = DefWindowProcW(hwnd, message, wParam, lParam);
      Redraw(hwnd);
      return answer;
    }
    case WM_STYLECHANGED:
      Redraw(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills the whole control
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return platform::ui::AnswerPaint(hwnd, message, wParam, Paint);
    case WM_NCDESTROY:
      g_states.Erase(hwnd);
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Registered when the library loads, as Windows has its system classes from the start.
const bool g_registered = (platform::ui::RegisterStaticClass(), true);

}  // namespace

namespace platform::ui {

void RegisterStaticClass() {
  static std::once_flag once;
  RegisterControlClass(once, {.name = WC_STATICW,
                              .proc = StaticProc,
                              .style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_PARENTDC});
}

}  // namespace platform::ui
