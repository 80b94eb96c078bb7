// The caret.
#include "platform/ui/Caret.h"

#include "platform/win32/Windows.h"

namespace {

struct Caret {
  HWND hwnd = nullptr;
  HBITMAP bitmap = nullptr;  // a shape, or null / 1 for a solid caret
  int width = 1;
  int height = 1;
  POINT pos{0, 0};
  int hidden = 1;        // HideCaret count; drawn when 0
  bool drawn = false;    // its inversion is in the image
  RECT drawnRect{};      // where, in the client coordinates of the window
  POINT drawnOrigin{};   // the window's client origin in its top-level window's image then
  int painting = 0;      // BeginPaint nesting of the thread
};

thread_local Caret t_caret;
thread_local UINT t_blinkTime = 530;

bool ShapeIsBitmap(HBITMAP bitmap) { return bitmap && bitmap != reinterpret_cast<HBITMAP>(1); }

// Where the window's client area lies in its top-level window's image (a top-level window
// moved keeps its image, a child moved is painted anew).
POINT ImageOrigin(HWND hwnd) {
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  RECT top{};
  GetWindowRect(GetAncestor(hwnd, GA_ROOT), &top);
  return POINT{origin.x - top.left, origin.y - top.top};
}

void Invert(HWND hwnd, const RECT& rect, HBITMAP bitmap) {
  HDC dc = GetDC(hwnd);
  if (!dc) return;
  if (ShapeIsBitmap(bitmap)) {
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, memory, 0, 0, SRCINVERT);
    SelectObject(memory, old);
    DeleteDC(memory);
  } else {
    PatBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, DSTINVERT);
  }
  ReleaseDC(hwnd, dc);
}

// The caret of a window that is gone is forgotten.
bool Alive(Caret& c) {
  if (c.hwnd && !IsWindow(c.hwnd)) {
    const int painting = c.painting;
    c = Caret{};
    c.painting = painting;
  }
  return c.hwnd != nullptr;
}

// Takes the caret's inversion out of the image. A child moved inside its top-level window since
// has been invalidated whole and is painted anew, so its old pixels are left alone.
void Erase(Caret& c) {
  if (!c.drawn) return;
  c.drawn = false;
  if (!IsWindow(c.hwnd)) return;
  const POINT origin = ImageOrigin(c.hwnd);
  if (origin.x == c.drawnOrigin.x && origin.y == c.drawnOrigin.y) Invert(c.hwnd, c.drawnRect, c.bitmap);
}

void Draw(Caret& c) {
  if (c.drawn || c.hidden > 0 || c.painting > 0 || !Alive(c) || !IsWindowVisible(c.hwnd)) return;
  c.drawnRect = RECT{c.pos.x, c.pos.y, c.pos.x + c.width, c.pos.y + c.height};
  c.drawnOrigin = ImageOrigin(c.hwnd);
  Invert(c.hwnd, c.drawnRect, c.bitmap);
  c.drawn = true;
}

bool Owns(const Caret& c, HWND hWnd) { return !hWnd || hWnd == c.hwnd; }

}  // namespace

BOOL CreateCaret(HWND hWnd, HBITMAP bitmap, int width, int height) {
  if (!IsWindow(hWnd) || GetWindowThreadProcessId(hWnd, nullptr) != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  Caret& c = t_caret;
  if (Alive(c)) Erase(c);
  const int painting = c.painting;
  c = Caret{};
  c.painting = painting;
  c.hwnd = hWnd;
  c.bitmap = bitmap;
  if (ShapeIsBitmap(bitmap)) {
    BITMAP bm{};
    if (!GetObjectW(bitmap, sizeof bm, &bm)) {
      c = Caret{};
      c.painting = painting;
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    c.width = bm.bmWidth;
    c.height = bm.bmHeight;
  } else {
    c.width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
    c.height = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
  }
  return TRUE;
}

BOOL DestroyCaret() {
  Caret& c = t_caret;
  if (!Alive(c)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  Erase(c);
  const int painting = c.painting;
  c = Caret{};
  c.painting = painting;
  return TRUE;
}

BOOL ShowCaret(HWND hWnd) {
  Caret& c = t_caret;
  if (!Alive(c) || !Owns(c, hWnd)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (c.hidden > 0) --c.hidden;
  Draw(c);
  return TRUE;
}

BOOL HideCaret(HWND hWnd) {
  Caret& c = t_caret;
  if (!Alive(c) || !Owns(c, hWnd)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  Erase(c);
  ++c.hidden;
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  Caret& c = t_caret;
  if (!Alive(c)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (c.pos.x == x && c.pos.y == y) return TRUE;
  Erase(c);
  c.pos = POINT{x, y};
  Draw(c);
  return TRUE;
}

BOOL GetCaretPos(LPPOINT point) {
  Caret& c = t_caret;
  if (!point || !Alive(c)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  *point = c.pos;
  return TRUE;
}

UINT GetCaretBlinkTime() { return t_blinkTime; }

BOOL SetCaretBlinkTime(UINT milliseconds) {
  t_blinkTime = milliseconds;
  return TRUE;
}

namespace platform::ui {

void CaretPaintBegins() {
  Caret& c = t_caret;
  if (c.painting++ == 0 && Alive(c)) Erase(c);
}

void CaretPaintEnds() {
  Caret& c = t_caret;
  if (c.painting > 0 && --c.painting == 0) Draw(c);
}

}  // namespace platform::ui
