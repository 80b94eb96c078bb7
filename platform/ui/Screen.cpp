/*
 * Answers screen geometry from one shared, mutex-guarded record: the size metrics, the monitor a
 * point, rectangle or window belongs to, and a monitor's bounds and work area. The setters at the
 * end replace that record, and the queries copy rectangles out of it under the lock, so a new
 * display size shows in the next call. Monitor lookups test for a hit first and turn to the flags
 * when there is none. Monitor handles are fixed constants that are compared, not dereferenced. The
 * nonclient metrics reuse GetSystemMetrics, so the two agree.
 */
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <mutex>

#include "platform/ui/gdi/Text.h"
#include "platform/win32/WinError.h"
#include "platform/win32/Window.h"
#include "platform/win32/WindowFrame.h"

namespace {

using namespace platform::win32;

// The handle of the one monitor.
HMONITOR const kMonitor = reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x10001));
// A second monitor that tests may add (SetTestSecondMonitor).
HMONITOR const kSecondMonitor = reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x10002));

// The monitor and its work area: the virtual screen's, or the display's while the presenter shows
// the windows on one.
struct ScreenArea {
  // Guards all the fields below. It is not recursive, so code that holds it must not call
  // MonitorRect, WorkRect or SecondMonitor.
  std::mutex mutex;
  // The left top corner stays at (0, 0) in every setter; GetSystemMetrics relies on this when it
  // answers right and bottom as width and height.
  RECT monitor{0, 0, kScreenWidth, kScreenHeight};
  RECT work{0, 0, kScreenWidth, kScreenHeight};
  // The two rectangles below mean something only while this is true.
  bool second = false;
  RECT secondMonitor{};
  RECT secondWork{};
};

// The record is never deleted, so a call made during static destruction still finds a live mutex.
ScreenArea& Area() {
  static ScreenArea* area = new ScreenArea;  // used until the process ends
  return *area;
}

RECT MonitorRect() {
  std::lock_guard<std::mutex> lock(Area().mutex);
  return Area().monitor;
}

RECT WorkRect() {
  std::lock_guard<std::mutex> lock(Area().mutex);
  return Area().work;
}

// Right and bottom are exclusive: on a monitor 1024 wide, x = 1023 is on the screen and x = 1024
// is not.
bool OnScreen(POINT point) {
  const RECT screen = MonitorRect();
  return point.x >= screen.left && point.x < screen.right && point.y >= screen.top && point.y < screen.bottom;
}

// Rectangles that merely touch the monitor's edge do not overlap it, but one of zero size strictly
// inside does.
bool Overlaps(const RECT& rect) {
  const RECT screen = MonitorRect();
  return rect.left < screen.right && rect.right > screen.left && rect.top < screen.bottom && rect.bottom > screen.top;
}

// MONITOR_DEFAULTTONULL has no bits set, so it is the case where neither flag is found.
HMONITOR Fallback(DWORD flags) {
  return (flags & (MONITOR_DEFAULTTOPRIMARY | MONITOR_DEFAULTTONEAREST)) ? kMonitor : nullptr;
}

}  // namespace

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
      return MonitorRect().right;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
      return MonitorRect().bottom;
    case SM_CXFULLSCREEN:
      return WorkRect().right - WorkRect().left;
    case SM_CYFULLSCREEN:
      // The client height of a window that fills the work area below its caption.
      return WorkRect().bottom - WorkRect().top - kCaption;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
      return 0;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
      return kScrollBar;
    case SM_CYCAPTION:
      return kCaption;
    case SM_CYSMCAPTION:
      return kSmallCaption;
    case SM_CYMENU:
      return kMenuBar;
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_CXFOCUSBORDER:
    case SM_CYFOCUSBORDER:
      return kBorder;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return kEdge;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return kDialogFrame;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return kSizingFrame;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CXSIZE:
    case SM_CYSIZE:
      return kCaption - 1;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG:
      return 4;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING:
      return 75;
    case SM_CXMIN:
    case SM_CXMINTRACK:
      return kMinTrackWidth;
    case SM_CYMIN:
    case SM_CYMINTRACK:
      return kMinTrackHeight;
    case SM_CXMAXTRACK:
      return kMaxTrackWidth;
    case SM_CYMAXTRACK:
      return kMaxTrackHeight;
    case SM_CXMAXIMIZED:
      // A maximized window is larger than the work area by one sizing frame on each side: with a
      // frame of 4, a width of 1024 gives 1032.
      return WorkRect().right - WorkRect().left + 2 * kSizingFrame;
    case SM_CYMAXIMIZED:
      return WorkRect().bottom - WorkRect().top + 2 * kSizingFrame;
    case SM_CMONITORS:
    case SM_SAMEDISPLAYFORMAT:
    case SM_MOUSEPRESENT:
      return 1;
    case SM_CMOUSEBUTTONS:
      return 3;
    case SM_SWAPBUTTON:
      return 0;
    default:
      return 0;
  }
}

namespace {

// Reads the flag and both rectangles under one lock so that they belong together. The rectangles
// are written even when the answer is false, so callers must test it before using them.
bool SecondMonitor(RECT& monitor, RECT& work) {
  std::lock_guard<std::mutex> lock(Area().mutex);
  monitor = Area().secondMonitor;
  work = Area().secondWork;
  return Area().second;
}

// The square of the distance from a point to a rectangle (0 inside).
long long Distance2(const RECT& r, POINT p) {
  // The + 1 follows from the exclusive right edge: with right = 1024, x = 1023 is inside at
  // distance 0 and x = 1024 is 1 away.
  const long long dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - r.right + 1 : 0);
  const long long dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - r.bottom + 1 : 0);
  return dx * dx + dy * dy;
}

HMONITOR FallbackFor(POINT point, DWORD flags) {
  RECT second{}, secondWork{};
  // Only the nearest flag can choose the second monitor, and a tie stays with the first. With
  // monitors (0, 0, 1024, 768) and (1024, 0, 1824, 600), the point (1500, 700) is 477 from the
  // first and 101 from the second, so the second is answered.
  if ((flags & MONITOR_DEFAULTTONEAREST) && SecondMonitor(second, secondWork) &&
      Distance2(second, point) < Distance2(MonitorRect(), point))
    return kSecondMonitor;
  return Fallback(flags);
}

}  // namespace

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
  // Tested first, so the primary monitor wins where the two overlap.
  if (OnScreen(point)) return kMonitor;
  RECT second{}, secondWork{};
  if (SecondMonitor(second, secondWork) && PtInRect(&second, point)) return kSecondMonitor;
  return FallbackFor(point, flags);
}

HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags) {
  if (!rect) return Fallback(flags);
  RECT second{}, secondWork{};
  if (SecondMonitor(second, secondWork)) {
    // The monitor with the larger share of the rectangle.
    RECT a{}, b{};
    const RECT first = MonitorRect();
    const bool onFirst = IntersectRect(&a, rect, &first) != FALSE;
    const bool onSecond = IntersectRect(&b, rect, &second) != FALSE;
    if (onFirst || onSecond) {
      // The 1LL widens the product beyond int, and -1 ranks a monitor that is not met below any
      // real share. Equal shares go to the first monitor.
      const long long areaA = onFirst ? 1LL * (a.right - a.left) * (a.bottom - a.top) : -1;
      const long long areaB = onSecond ? 1LL * (b.right - b.left) * (b.bottom - b.top) : -1;
      return areaB > areaA ? kSecondMonitor : kMonitor;
    }
    // The rectangle meets neither monitor, so its centre stands in for it when the nearest is
    // sought.
    return FallbackFor(POINT{(rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2}, flags);
  }
  return Overlaps(*rect) ? kMonitor : Fallback(flags);
}

HMONITOR MonitorFromWindow(HWND hWnd, DWORD flags) {
  RECT rect;
  if (!GetWindowRect(hWnd, &rect)) return nullptr;
  return MonitorFromRect(&rect, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) {
  RECT second{}, secondWork{};
  const bool hasSecond = SecondMonitor(second, secondWork);
  // cbSize tells which structure the caller passed, and so whether szDevice may be written.
  if (monitor == kSecondMonitor && hasSecond && info &&
      (info->cbSize == sizeof(MONITORINFO) || info->cbSize == sizeof(MONITORINFOEXW))) {
    info->rcMonitor = second;
    info->rcWork = secondWork;
    info->dwFlags = 0;
    if (info->cbSize == sizeof(MONITORINFOEXW)) {
      auto* extended = static_cast<MONITORINFOEXW*>(info);
      std::wcsncpy(extended->szDevice, L"\\\\.\\DISPLAY2", CCHDEVICENAME - 1);
      extended->szDevice[CCHDEVICENAME - 1] = L'\0';
    }
    return TRUE;
  }
  // The second monitor's handle also ends here once ResetScreen has removed that monitor.
  if (monitor != kMonitor || !info ||
      (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXW))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->rcMonitor = MonitorRect();
  info->rcWork = WorkRect();
  info->dwFlags = MONITORINFOF_PRIMARY;
  if (info->cbSize == sizeof(MONITORINFOEXW)) {
    auto* extended = static_cast<MONITORINFOEXW*>(info);
    std::wcsncpy(extended->szDevice, L"\\\\.\\DISPLAY1", CCHDEVICENAME - 1);
    extended->szDevice[CCHDEVICENAME - 1] = L'\0';
  }
  return TRUE;
}

BOOL SystemParametersInfoW(UINT action, UINT, PVOID pvParam, UINT) {
  if (action == SPI_GETWHEELSCROLLLINES && pvParam) {
    *static_cast<UINT*>(pvParam) = 3;  // Windows' default
    return TRUE;
  }
  if (action == SPI_GETWORKAREA && pvParam) {
    *static_cast<RECT*>(pvParam) = WorkRect();
    return TRUE;
  }
  if (action == SPI_GETNONCLIENTMETRICS && pvParam) {
    auto* metrics = static_cast<NONCLIENTMETRICSW*>(pvParam);
    // cbSize: the whole structure, or the older one without iPaddedBorderWidth.
    const UINT size = metrics->cbSize;
    if (size == sizeof(NONCLIENTMETRICSW) || size == offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth)) {
      // Filled in a local of full size and copied by the caller's cbSize, so the shorter structure
      // is not written past its end.
      NONCLIENTMETRICSW out{};
      out.cbSize = size;
      out.iBorderWidth = 1;
      out.iScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
      out.iScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
      out.iCaptionWidth = GetSystemMetrics(SM_CXSIZE);
      out.iCaptionHeight = GetSystemMetrics(SM_CYSIZE);
      out.iSmCaptionWidth = GetSystemMetrics(SM_CXSIZE);
      out.iSmCaptionHeight = GetSystemMetrics(SM_CYSIZE);
      out.iMenuWidth = GetSystemMetrics(SM_CXSIZE);
      out.iMenuHeight = GetSystemMetrics(SM_CYMENU);
      // The classic fonts: Tahoma 8 points (11 pixels), bold for the captions.
      LOGFONTW font{};
      // A negative height asks for the character height without internal leading; 8 points at 96
      // dpi are 8 * 96 / 72 = 10.67, rounded to 11.
      font.lfHeight = -11;
      font.lfWeight = FW_NORMAL;
      font.lfCharSet = DEFAULT_CHARSET;
      std::wcsncpy(font.lfFaceName, L"Tahoma", LF_FACESIZE - 1);
      // These copies must be taken before the weight changes to bold for the captions.
      out.lfMenuFont = out.lfStatusFont = out.lfMessageFont = font;
      font.lfWeight = FW_BOLD;
      out.lfCaptionFont = out.lfSmCaptionFont = font;
      std::memcpy(metrics, &out, size);
      return TRUE;
    }
  }
  // Reached for an unknown action, a null pvParam and a NONCLIENTMETRICSW whose cbSize fits
  // neither layout.
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

namespace platform::ui {

void SetScreenFromDisplay(int width, int height, RECT work) {
  std::lock_guard<std::mutex> lock(Area().mutex);
  // At least 1 x 1, since an empty monitor would meet no work area and contain no point.
  Area().monitor = RECT{0, 0, std::max(1, width), std::max(1, height)};
  RECT clipped{};
  // A work area of (0, 0, 2000, 1040) on a 1920 x 1080 display is cut to (0, 0, 1920, 1040).
  if (!IntersectRect(&clipped, &work, &Area().monitor)) clipped = Area().monitor;
  Area().work = clipped;
}

void ResetScreen() {
  std::lock_guard<std::mutex> lock(Area().mutex);
  Area().monitor = Area().work = RECT{0, 0, kScreenWidth, kScreenHeight};
  // Clearing the flag is enough; the old rectangles stay but callers ignore them.
  Area().second = false;
}

void SetTestSecondMonitor(RECT monitor, RECT work) {
  std::lock_guard<std::mutex> lock(Area().mutex);
  Area().second = true;
  Area().secondMonitor = monitor;
  RECT clipped{};
  // The work area is cut to its own monitor, as for the first one; the monitor's position is taken
  // as given.
  if (!IntersectRect(&clipped, &work, &monitor)) clipped = monitor;
  Area().secondWork = clipped;
}

}  // namespace platform::ui
