// The BUTTON class.
#include "platform/ui/controls/Button.h"

#include <cwctype>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/controls/ControlSupport.h"

namespace {

// Implements the BUTTON window class: push buttons, check boxes and radio buttons. What a button
// remembers sits in g_states under its window handle, while its type is read from the window style
// each time. Mouse and space key messages set the pressed look and end in Clicked, which changes
// the check before it notifies the parent. Changes of state invalidate the window, and Paint later
// draws from a copy of the state. Focus changes also move the default look between push buttons by
// sending BM_SETSTYLE.
struct ButtonState {
  UINT check = BST_UNCHECKED;
  bool pushed = false;   // drawn pressed
  bool focused = false;
  bool tracking = false;  // the left button went down on it and it holds the capture
  // The space key went down while this button had the focus; a key-up without it does not click.
  bool spaceDown = false;
  // The font and the image belong to whoever set them; the button never deletes either.
  HFONT font = nullptr;
  HANDLE image = nullptr;
  UINT imageType = IMAGE_BITMAP;
};

constinit platform::ui::StateTable<ButtonState> g_states;

// The callbacks passed here only read or change fields. Messages are sent after it returns, so
// that no other window procedure runs while the state is being accessed.
template <typename F>
auto With(HWND hwnd, F&& f) {
  return g_states.With(hwnd, std::forward<F>(f));
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }
DWORD TypeOf(HWND hwnd) { return StyleOf(hwnd) & BS_TYPEMASK; }
bool IsPush(DWORD type) { return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON; }
bool IsRadio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

bool IsButtonWindow(HWND hwnd) {
  wchar_t name[16] = {};
  // GetClassNameW returns the length, and "BUTTON" has six characters. A longer name is cut to 15,
  // so it cannot pass as six. Class names ignore case, hence the upper-casing.
  if (GetClassNameW(hwnd, name, 16) != 6) return false;
  for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
  return std::wstring(name) == L"BUTTON";
}

void Redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

void SetCheck(HWND hwnd, UINT check) {
  const bool changed = With(hwnd, [&](ButtonState& s) {
    const bool c = s.check != check;
    s.check = check;
    return c;
  });
  if (changed) Redraw(hwnd);
}

// The other auto radio buttons of the group lose their check.
void UncheckGroup(HWND hwnd) {
  // Siblings come in Z order, which is also the group order. With A (WS_GROUP), B, C and D
  // (WS_GROUP), a click on C gives index 2; the search back stops at A, and the loop then clears A
  // and B and ends at D. If no sibling before the button has WS_GROUP, the group starts at the
  // first one.
  HWND parent = GetParent(hwnd);
  std::vector<HWND> siblings;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) siblings.push_back(c);
  int index = 0;
  for (int i = 0; i < static_cast<int>(siblings.size()); ++i)
    if (siblings[i] == hwnd) index = i;
  int first = index;
  while (first > 0 && !(StyleOf(siblings[first]) & WS_GROUP)) --first;
  for (int i = first; i < static_cast<int>(siblings.size()); ++i) {
    // The first member's own WS_GROUP must not end the loop, hence the test for i > first.
    if (i > first && (StyleOf(siblings[i]) & WS_GROUP)) break;
    if (siblings[i] != hwnd && IsButtonWindow(siblings[i]) && TypeOf(siblings[i]) == BS_AUTORADIOBUTTON)
      SetCheck(siblings[i], BST_UNCHECKED);
  }
}

// A click: the auto boxes change, then BN_CLICKED goes to the parent.
void Clicked(HWND hwnd) {
  const DWORD type = TypeOf(hwnd);
  if (type == BS_AUTOCHECKBOX) {
    const UINT check = With(hwnd, [](ButtonState& s) { return s.check; });
    // A check box in the indeterminate state becomes checked too, since only BST_CHECKED leads to
    // unchecked.
    SetCheck(hwnd, check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
  } else if (type == BS_AUTORADIOBUTTON) {
    SetCheck(hwnd, BST_CHECKED);
    UncheckGroup(hwnd);
  }
  // Sent after the check has changed, so the parent reads the new value in its handler. It is also
  // the last step, because the handler may destroy the button. Types without automatic behaviour
  // only notify, and the parent sets their check.
  SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
}

void SetPushed(HWND hwnd, bool pushed) {
  const bool changed = With(hwnd, [&](ButtonState& s) {
    const bool c = s.pushed != pushed;
    s.pushed = pushed;
    return c;
  });
  if (changed) Redraw(hwnd);
}

bool Inside(HWND hwnd, LPARAM lParam) {
  RECT client;
  GetClientRect(hwnd, &client);
  // While the mouse is captured, coordinates can be negative. The cast to short keeps the sign:
  // 0xFFFB is -5 and not 65531.
  return PtInRect(&client, POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))}) != FALSE;
}

// The push button with the focus shows as the default one; when the focus leaves the push
// buttons the dialog's default id shows again.
void FollowFocus(HWND hwnd, bool gained, HWND other) {
  HWND dialog = GetParent(hwnd);
  if (!dialog || !IsPush(TypeOf(hwnd))) return;
  // The low word of the answer is the default button's id, valid only if the high word is
  // DC_HASDEFID. Say OK is the default and the focus moves to Cancel: OK becomes a plain button
  // and Cancel the default-looking one. When the focus then goes to an edit field, Cancel turns
  // plain and OK gets its look back. The dialog's default id itself does not change.
  const LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
  HWND defaultButton = HIWORD(def) == DC_HASDEFID ? GetDlgItem(dialog, LOWORD(def)) : nullptr;
  if (gained) {
    if (defaultButton && defaultButton != hwnd && IsButtonWindow(defaultButton) && TypeOf(defaultButton) == BS_DEFPUSHBUTTON)
      SendMessageW(defaultButton, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    if (TypeOf(hwnd) != BS_DEFPUSHBUTTON) SendMessageW(hwnd, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    return;
  }
  const bool toPush = other && GetParent(other) == dialog && IsButtonWindow(other) && IsPush(TypeOf(other));
  if (toPush) return;
  if (hwnd != defaultButton && TypeOf(hwnd) == BS_DEFPUSHBUTTON) SendMessageW(hwnd, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  if (defaultButton && IsButtonWindow(defaultButton) && TypeOf(defaultButton) == BS_PUSHBUTTON)
    SendMessageW(defaultButton, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

void Paint(HWND hwnd, HDC hdc) {
  // Works on a copy, because asking the parent for its colours below runs the parent's code.
  const ButtonState s = With(hwnd, [](ButtonState& state) { return state; });
  const DWORD style = StyleOf(hwnd);
  const DWORD type = style & BS_TYPEMASK;
  const bool enabled = (style & WS_DISABLED) == 0;
  RECT client;
  GetClientRect(hwnd, &client);
  // Check and radio boxes ask for the static colours, push buttons for the button colours.
  const UINT ask = IsPush(type) ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC;
  auto brush = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(hwnd), ask, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)));
  // A parent that returns no brush gets the button face colour.
  if (!brush) brush = GetSysColorBrush(COLOR_BTNFACE);
  FillRect(hdc, &client, brush);
  HGDIOBJ oldFont = s.font ? SelectObject(hdc, s.font) : nullptr;
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  wchar_t text[256] = {};
  GetWindowTextW(hwnd, text, 256);
  RECT content = client;
  if (IsPush(type)) {
    RECT face = client;
    if (type == BS_DEFPUSHBUTTON) {
      FrameRect(hdc, &face, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      // The black frame takes the outermost pixel, so the face and its edge move in by one.
      InflateRect(&face, -1, -1);
    }
    FillRect(hdc, &face, GetSysColorBrush(COLOR_BTNFACE));
    if (s.pushed) {
      FrameRect(hdc, &face, GetSysColorBrush(COLOR_BTNSHADOW));
      // Moves the text or image by one pixel while pressed; the face stays where it is.
      OffsetRect(&content, 1, 1);
    } else {
      DrawEdge(hdc, &face, EDGE_RAISED, BF_RECT);
    }
  } else {
    // A 13-pixel box (or round mark) at the left, vertically centred; the text after it.
    const int box = 13;
    // In a client area 20 pixels high the mark starts at (20 - 13) / 2 = 3.
    const int top = (client.bottom - box) / 2;
    RECT mark{0, top, box, top + box};
    HBRUSH fill = GetSysColorBrush(s.pushed || !enabled ? COLOR_BTNFACE : COLOR_WINDOW);
    if (IsRadio(type)) {
      // A disc of radius 6 with a dark rim; a dot of radius 2 when checked.
      const COLORREF inner = GetSysColor(s.pushed || !enabled ? COLOR_BTNFACE : COLOR_WINDOW);
      const COLORREF rim = GetSysColor(COLOR_BTNSHADOW);
      const COLORREF dot = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
      for (int y = 0; y < box; ++y)
        for (int x = 0; x < box; ++x) {
          // Doubling the coordinates puts the centre exactly on pixel 6, where dx is 0. In the
          // middle row, x = 1 gives 100 and is still inside, while x = 0 gives 144 and belongs to
          // the rim. The corner gives 288, so it is not drawn and keeps the background.
          const int dx = 2 * x - (box - 1), dy = 2 * y - (box - 1);
          const int d2 = dx * dx + dy * dy;  // in half pixels, squared
          if (d2 <= 4 * 4 * 4 && s.check == BST_CHECKED) SetPixel(hdc, x, top + y, dot);
          else if (d2 <= 10 * 10) SetPixel(hdc, x, top + y, inner);
          else if (d2 <= 13 * 13) SetPixel(hdc, x, top + y, rim);
        }
    } else {
      FillRect(hdc, &mark, fill);
      FrameRect(hdc, &mark, GetSysColorBrush(COLOR_BTNSHADOW));
      if (s.check == BST_CHECKED) {
        // The tick: down from (3,6) to (5,8), up to (9,4), three pixels thick.
        const COLORREF tick = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
        // The strokes stay within columns and rows 3 to 9 of the box, clear of its frame.
        for (int t = 0; t < 3; ++t) {
          for (int i = 0; i <= 2; ++i) SetPixel(hdc, 3 + i, top + 5 + i + t, tick);
          for (int i = 0; i <= 4; ++i) SetPixel(hdc, 5 + i, top + 7 - i + t, tick);
        }
      }
    }
    content.left = box + 4;
  }
  // The image needs both the style bit and a handle; otherwise the text is drawn.
  if ((style & (BS_BITMAP | BS_ICON)) && s.image) {
    if (s.imageType == IMAGE_ICON) {
      const int size = 16;
      DrawIconEx(hdc, (content.left + content.right - size) / 2, (content.top + content.bottom - size) / 2,
                 static_cast<HICON>(s.image), size, size, 0, nullptr, DI_NORMAL);
    } else {
      BITMAP bm{};
      // Returns 0 for a handle that is no GDI object, and then nothing is drawn.
      if (GetObjectW(s.image, sizeof bm, &bm)) {
        HDC memory = CreateCompatibleDC(hdc);
        HGDIOBJ old = SelectObject(memory, s.image);
        BitBlt(hdc, (content.left + content.right - bm.bmWidth) / 2, (content.top + content.bottom - bm.bmHeight) / 2,
               bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY);
        // The caller's bitmap has to be out of the memory DC before that is deleted, as a bitmap
        // can be selected into only one DC at a time.
        SelectObject(memory, old);
        DeleteDC(memory);
      }
    }
  } else {
    DrawTextW(hdc, text, -1, &content, DT_SINGLELINE | DT_VCENTER | (IsPush(type) ? DT_CENTER : DT_LEFT));
  }
  if (s.focused) {
    RECT focus = client;
    if (IsPush(type)) {
      InflateRect(&focus, -4, -4);
    } else {
      focus = content;
      RECT measured = content;
      // DT_CALCRECT measures without drawing. With a client height of 20 and text 16 high, the
      // focus rectangle runs from 1 to 19, one pixel beyond the text above and below.
      DrawTextW(hdc, text, -1, &measured, DT_SINGLELINE | DT_CALCRECT);
      const int h = measured.bottom - measured.top;
      focus.top = (client.bottom - h) / 2 - 1;
      focus.bottom = focus.top + h + 2;
      focus.left -= 1;
      focus.right = measured.right + 1;
    }
    DrawFocusRect(hdc, &focus);
  }
  if (oldFont) SelectObject(hdc, oldFont);
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETDLGCODE: {
      const DWORD type = TypeOf(hwnd);
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (IsRadio(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      return DLGC_BUTTON;
    }
    case BM_GETCHECK:
      return With(hwnd, [](ButtonState& s) { return s.check; });
    case BM_SETCHECK:
      // Push buttons have no check, so they ignore this. The mask keeps the two check bits: 5 is
      // stored as 1.
      if (!IsPush(TypeOf(hwnd))) SetCheck(hwnd, static_cast<UINT>(wParam) & 3u);
      return 0;
    case BM_GETSTATE:
      return With(hwnd, [](ButtonState& s) {
        // The check takes the low two bits, so the pushed and focus flags can be combined with it.
        return s.check | (s.pushed ? BST_PUSHED : 0u) | (s.focused ? BST_FOCUS : 0u);
      });
    case BM_SETSTATE:
      SetPushed(hwnd, wParam != 0);
      return 0;
    case BM_SETSTYLE: {
      // The type bits change; lParam TRUE draws again.
      const DWORD style = (StyleOf(hwnd) & ~BS_TYPEMASK) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(style));
      if (lParam) Redraw(hwnd);
      return 0;
    }
    case BM_CLICK:
      // Clicks at once, without the pressed look; a disabled button ignores it.
      if (IsWindowEnabled(hwnd)) Clicked(hwnd);
      return 0;
    case BM_GETIMAGE:
      // Asking for the type that is not held gives null.
      return reinterpret_cast<LRESULT>(With(hwnd, [&](ButtonState& s) { return s.imageType == wParam ? s.image : nullptr; }));
    case BM_SETIMAGE: {
      if (wParam != IMAGE_BITMAP && wParam != IMAGE_ICON) return 0;
      HANDLE old = With(hwnd, [&](ButtonState& s) {
        HANDLE previous = s.imageType == wParam ? s.image : nullptr;
        s.image = reinterpret_cast<HANDLE>(lParam);
        s.imageType = static_cast<UINT>(wParam);
        return previous;
      });
      Redraw(hwnd);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_LBUTTONDOWN:
    // The class has CS_DBLCLKS, so the second of two quick presses arrives as a double click.
    // Treating it as a press lets fast clicking count each time.
    case WM_LBUTTONDBLCLK:
      // With the capture, the button also gets moves and the release from outside its area.
      SetCapture(hwnd);
      if (GetFocus() != hwnd) SetFocus(hwnd);
      With(hwnd, [](ButtonState& s) { s.tracking = true; return 0; });
      SetPushed(hwnd, true);
      return 0;
    case WM_MOUSEMOVE:
      // Dragging off the button shows it raised and dragging back shows it pressed again, as long
      // as the press lasts.
      if (With(hwnd, [](ButtonState& s) { return s.tracking; })) SetPushed(hwnd, Inside(hwnd, lParam));
      return 0;
    case WM_LBUTTONUP: {
      const bool tracking = With(hwnd, [](ButtonState& s) { return s.tracking; });
      if (!tracking) return 0;
      const bool inside = Inside(hwnd, lParam);
      // Tracking ends before ReleaseCapture, which sends WM_CAPTURECHANGED at once. Clicked comes
      // last because the parent may destroy the button in its handler.
      With(hwnd, [](ButtonState& s) { s.tracking = false; return 0; });
      SetPushed(hwnd, false);
      if (GetCapture() == hwnd) ReleaseCapture();
      if (inside) Clicked(hwnd);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Losing the capture to another window cancels the press without a click.
      if (reinterpret_cast<HWND>(lParam) != hwnd) {
        With(hwnd, [](ButtonState& s) { s.tracking = false; return 0; });
        SetPushed(hwnd, false);
      }
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) {
        With(hwnd, [](ButtonState& s) { s.spaceDown = true; return 0; });
        SetPushed(hwnd, true);
        return 0;
      }
      break;
    case WM_KEYUP:
      if (wParam == VK_SPACE) {
        // Reads and clears the flag in one step, so that one press gives at most one click.
        const bool down = With(hwnd, [](ButtonState& s) {
          const bool d = s.spaceDown;
          s.spaceDown = false;
          return d;
        });
        SetPushed(hwnd, false);
        if (down) Clicked(hwnd);
        return 0;
      }
      break;
    case WM_SETFOCUS:
      With(hwnd, [](ButtonState& s) { s.focused = true; return 0; });
      FollowFocus(hwnd, true, reinterpret_cast<HWND>(wParam));
      Redraw(hwnd);
      return 0;
    case WM_KILLFOCUS:
      With(hwnd, [](ButtonState& s) {
        s.focused = false;
        // If the focus leaves while space is held, a later key-up no longer clicks.
        s.spaceDown = false;
        return 0;
      });
      SetPushed(hwnd, false);
      FollowFocus(hwnd, false, reinterpret_cast<HWND>(wParam));
      Redraw(hwnd);
      return 0;
    case WM_SETFONT:
      With(hwnd, [&](ButtonState& s) { s.font = reinterpret_cast<HFONT>(wParam); return 0; });
      if (lParam) Redraw(hwnd);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(With(hwnd, [](ButtonState& s) { return s.font; }));
    case WM_ENABLE:
      Redraw(hwnd);
      return 0;
    case WM_SETTEXT: {
      // The default procedure stores the text, so it has to run before the redraw.
      const LRESULT answer = DefWindowProcW(hwnd, message, wParam, lParam);
      Redraw(hwnd);
      return answer;
    }
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills the whole button
    case WM_PAINT:
      return platform::ui::AnswerPaint(hwnd, message, wParam, Paint);
    case WM_NCDESTROY:
      // Nothing may use the state after this, the window's last message.
      g_states.Erase(hwnd);
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Registered when the library loads, as Windows has its system classes from the start.
const bool g_registered = (platform::ui::RegisterButtonClass(), true);

}  // namespace

namespace platform::ui {

// Can be called repeatedly, since the once flag lets only the first call register. The redraw
// styles repaint the whole button on a size change, which its centred content needs.
void RegisterButtonClass() {
  static std::once_flag once;
  RegisterControlClass(once, {.name = WC_BUTTONW,
                              .proc = ButtonProc,
                              .style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_PARENTDC});
}

}  // namespace platform::ui
