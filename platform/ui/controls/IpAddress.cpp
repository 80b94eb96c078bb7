// The IP-address control: four EDIT fields in one window.
#include "platform/ui/controls/IpAddress.h"

#include "platform/ui/controls/ControlSupport.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <string>

namespace {

// Runs four edit windows as one dotted address entry. AddressProc creates the fields and puts
// FieldProc in front of their own procedures; FieldProc filters keys and pastes and hands the
// focus to a neighbour through MoveTo, while the fields' notifications come back to AddressProc as
// WM_COMMAND. An AddressState, looked up by window, links the two: a field's WM_KILLFOCUS stores
// where the focus goes before the edit procedure reports EN_KILLFOCUS, and that report settles the
// value in FieldLeft and decides whether the parent hears of it. The address is read from the
// fields' text when asked for.
constexpr int kFields = 4;
constexpr int kDotWidth = 8;  // the gap between two fields, where the dot is drawn
constexpr UINT kDigits = 3;

// The three arrays share one index, 0 for the leftmost field, which is also the field's child id
// and the iField reported to the parent.
struct AddressState {
  std::array<HWND, kFields> fields{};
  std::array<WNDPROC, kFields> editProcs{};  // each field's procedure before the control's own
  // The value last settled for a field, which FieldLeft compares with the text to detect an edit.
  // -1 stands for blank, so a new, empty field counts as unchanged.
  std::array<int, kFields> valueAtFocus{-1, -1, -1, -1};
  // Borrowed from the sender of WM_SETFONT and not deleted here. While it is null the dots are
  // drawn in the font the device context already has.
  HFONT font = nullptr;
  HWND leavingTo = nullptr;     // the window a field loses the focus to, while it does
  bool inside = false;          // the parent was told the focus is in the control
};

// A state is used on its window's thread only; shared pointers keep it alive while a
// notification runs that may destroy the window.
constinit platform::ui::StateTable<std::shared_ptr<AddressState>> g_states;
// Hands out a copy of the pointer, so a caller's state survives the Erase of a nested
// WM_NCDESTROY; null when the window has no entry.
std::shared_ptr<AddressState> StateOf(HWND address) {
  return g_states.Visit(address, [](std::shared_ptr<AddressState>* s) { return s ? *s : nullptr; });
}

int FieldIndex(const AddressState& s, HWND field) {
  for (int i = 0; i < kFields; ++i)
    if (s.fields[static_cast<size_t>(i)] == field) return i;
  return -1;
}

// The null test matters when the focus goes to no window of this thread: a null handle must not
// match an unfilled slot.
bool IsField(const AddressState& s, HWND hwnd) { return hwnd && FieldIndex(s, hwnd) >= 0; }

std::wstring TextOf(HWND hwnd) {
  // Room for 15 characters and the terminator; longer text is cut, and the zeroed buffer makes a
  // failed read an empty string.
  wchar_t buffer[16] = {};
  GetWindowTextW(hwnd, buffer, 16);
  return buffer;
}

// The number in a field, -1 when it is blank.
int ValueOf(HWND field) {
  const std::wstring text = TextOf(field);
  if (text.empty()) return -1;
  int value = 0;
  // Characters other than digits are skipped. The cap keeps long text from overflowing the int:
  // "12345" goes 1, 12, 123, 1234, then 9999.
  for (wchar_t c : text)
    if (c >= L'0' && c <= L'9') value = std::min(value * 10 + (c - L'0'), 9999);
  return value;
}

void SetValue(HWND field, int value) {
  const std::wstring text = value < 0 ? std::wstring() : std::to_wstring(value);
  // Compares text, not numbers: "007" with value 7 is rewritten as "7", while identical text is
  // left alone, which spares an EN_CHANGE and keeps the caret.
  if (TextOf(field) != text) SetWindowTextW(field, text.c_str());
}

void NotifyParent(HWND address, int code) {
  // Sent, not posted, so the parent's handler runs before this returns and may destroy the
  // control; the callers therefore do nothing with the window afterwards.
  SendMessageW(GetParent(address), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(address), code), reinterpret_cast<LPARAM>(address));
}

// The fields side by side over the client area, the dots' gaps between them.
void Layout(HWND address, const AddressState& s) {
  RECT client;
  GetClientRect(address, &client);
  // Three gaps come off first: a client 186 wide leaves 162, so each field gets 40 and the fields
  // start at 0, 48, 96 and 144.
  const int width = std::max(0, static_cast<int>(client.right) - (kFields - 1) * kDotWidth);
  const int each = width / kFields;
  for (int i = 0; i < kFields; ++i) {
    const int x = i * (each + kDotWidth);
    // The last field takes what the division left over, 42 instead of 40 at a width of 186, so no
    // strip stays uncovered on the right.
    const int w = i == kFields - 1 ? static_cast<int>(client.right) - x : each;
    SetWindowPos(s.fields[static_cast<size_t>(i)], nullptr, x, 0, std::max(0, w), client.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void MoveTo(HWND address, int index, int selStart, int selEnd) {
  std::shared_ptr<AddressState> s = StateOf(address);
  // Callers may pass index + 1 unchecked: from the last field that is 4, which is dropped here,
  // and the focus stays where it is.
  if (!s || index < 0 || index >= kFields) return;
  HWND field = s->fields[static_cast<size_t>(index)];
  SetFocus(field);
  // SetFocus runs the old field's EN_KILLFOCUS and with it the parent's handlers, which may send
  // the focus elsewhere. Only a field that really got it is selected; 0 and -1 select all its
  // text, equal positions just place the caret.
  if (GetFocus() == field) SendMessageW(field, EM_SETSEL, static_cast<WPARAM>(selStart), selEnd);
}

// A field left: IPN_FIELDCHANGED when its value changed since it got the focus, then the value
// within 0..255 (the handler's, when it gave one in range).
void FieldLeft(HWND address, int index) {
  std::shared_ptr<AddressState> s = StateOf(address);
  if (!s) return;
  HWND field = s->fields[static_cast<size_t>(index)];
  const int typed = ValueOf(field);
  int value = typed;
  // The handler sees the raw value, even above 255, or -1 for a field that was emptied.
  if (typed != s->valueAtFocus[static_cast<size_t>(index)]) {
    NMIPADDRESS info{};
    info.hdr = NMHDR{address, static_cast<UINT_PTR>(GetDlgCtrlID(address)), IPN_FIELDCHANGED};
    info.iField = index;
    info.iValue = typed;
    SendMessageW(GetParent(address), WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
    // The handler may have destroyed the control; s still holds the state, but the field's window
    // must not be touched any more.
    if (!IsWindow(field)) return;
    // A reply outside 0 to 255 is ignored. With 300 typed, a reply of 20 puts 20 in the field, and
    // an untouched 300 falls to 255 below; a blank field stays -1.
    if (info.iValue != typed && info.iValue >= 0 && info.iValue <= 255) value = info.iValue;
  }
  if (value > 255) value = 255;
  SetValue(field, value);
  // The settled value becomes the new baseline, so leaving again without an edit sends nothing.
  s->valueAtFocus[static_cast<size_t>(index)] = value;
}

// The control's own procedure of each field, under whatever subclasses the field later.
LRESULT CALLBACK FieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND address = GetParent(field);
  std::shared_ptr<AddressState> s = StateOf(address);
  const int index = s ? FieldIndex(*s, field) : -1;
  if (index < 0) return DefWindowProcW(field, message, wParam, lParam);
  // Taken from the state before any message is passed on, so the lambdas below do not depend on
  // the state after a nested call.
  const WNDPROC edit = s->editProcs[static_cast<size_t>(index)];
  const auto pass = [&] { return CallWindowProcW(edit, field, message, wParam, lParam); };
  const auto selection = [&] {
    DWORD start = 0, end = 0;
    CallWindowProcW(edit, field, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return std::make_pair(static_cast<int>(start), static_cast<int>(end));
  };
  switch (message) {
    case WM_CHAR: {
      const int length = GetWindowTextLengthW(field);
      const wchar_t c = static_cast<wchar_t>(wParam);
      if (c == L'.' || c == L' ') {
        // On to the next field, unless this one is still blank.
        if (length > 0) MoveTo(address, index + 1, 0, -1);
        return 0;
      }
      // Backspace is itself below 0x20, so it has to be tested before the pass for control
      // characters.
      if (c == L'\b') {
        const auto [start, end] = selection();
        // With the caret at the very start there is nothing to delete here, so the focus goes to
        // the end of the previous field, whose text is kept.
        if (start == 0 && end == 0 && index > 0) {
          const int previous = GetWindowTextLengthW(s->fields[static_cast<size_t>(index - 1)]);
          MoveTo(address, index - 1, previous, previous);
          return 0;
        }
        return pass();
      }
      if (c < 0x20) return pass();  // the control characters of the clipboard keys
      if (c < L'0' || c > L'9') return 0;  // only digits
      // The edit procedure inserts the digit first, because the length and caret tested below must
      // be those after typing.
      const LRESULT result = pass();
      const auto [start, end] = selection();
      // The caret must be at the end as well: inserting 1 before "92" gives "192" with the caret
      // at 1, and the focus stays for further editing.
      if (GetWindowTextLengthW(field) >= static_cast<int>(kDigits) && start == end && end >= static_cast<int>(kDigits))
        MoveTo(address, index + 1, 0, -1);
      return result;
    }
    case WM_KEYDOWN: {
      const int length = GetWindowTextLengthW(field);
      const auto [start, end] = selection();
      // A negative GetKeyState means Shift is down; then the arrow goes to the edit procedure, so
      // extending a selection does not jump between fields.
      if (wParam == VK_LEFT && start == 0 && end == 0 && index > 0 && GetKeyState(VK_SHIFT) >= 0) {
        const int previous = GetWindowTextLengthW(s->fields[static_cast<size_t>(index - 1)]);
        MoveTo(address, index - 1, previous, previous);
        return 0;
      }
      if (wParam == VK_RIGHT && start == length && end == length && index + 1 < kFields && GetKeyState(VK_SHIFT) >= 0) {
        MoveTo(address, index + 1, 0, 0);
        return 0;
      }
      return pass();
    }
    case WM_PASTE: {
      // Only digits come in; a paste of anything else leaves the field as it was.
      const std::wstring before = TextOf(field);
      // The edit procedure applies the selection and the length limit itself, so the check is made
      // on the resulting text and not on the clipboard.
      const LRESULT result = pass();
      const std::wstring after = TextOf(field);
      if (std::any_of(after.begin(), after.end(), [](wchar_t c) { return c < L'0' || c > L'9'; }))
        SetWindowTextW(field, before.c_str());
      return result;
    }
    case WM_KILLFOCUS:
      // Stored before passing on: the edit procedure sends EN_KILLFOCUS from within this message,
      // and that notification does not carry the window getting the focus.
      s->leavingTo = reinterpret_cast<HWND>(wParam);
      return pass();
    default:
      return pass();
  }
}

void Paint(HWND address, HDC hdc) {
  std::shared_ptr<AddressState> s = StateOf(address);
  if (!s) return;
  const bool enabled = IsWindowEnabled(address) != FALSE;
  RECT client;
  GetClientRect(address, &client);
  SetTextColor(hdc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  SetBkColor(hdc, GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
  // The background asks the parent as the fields do.
  auto brush = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(address), enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC,
                                                     reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(address)));
  FillRect(hdc, &client, brush ? brush : GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
  SetBkMode(hdc, TRANSPARENT);
  HGDIOBJ old = s->font ? SelectObject(hdc, s->font) : nullptr;
  for (int i = 0; i + 1 < kFields; ++i) {
    RECT field;
    // The dots follow the fields' actual rectangles, mapped from screen to client coordinates, so
    // they stay in the gaps Layout made.
    GetWindowRect(s->fields[static_cast<size_t>(i)], &field);
    MapWindowPoints(nullptr, address, reinterpret_cast<POINT*>(&field), 2);
    RECT gap{field.right, client.top + 1, field.right + kDotWidth, client.bottom};
    DrawTextW(hdc, L".", 1, &gap, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
  }
  if (old) SelectObject(hdc, old);
}

LRESULT CALLBACK AddressProc(HWND address, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      // The state has to exist before WM_CREATE, which fills in its fields.
      g_states.Put(address, std::make_shared<AddressState>());
      return DefWindowProcW(address, message, wParam, lParam);
    case WM_CREATE: {
      std::shared_ptr<AddressState> s = StateOf(address);
      // A window created disabled gets no WM_ENABLE, so the style is read here to create the
      // fields disabled too.
      const bool disabled = (GetWindowLongW(address, GWL_STYLE) & WS_DISABLED) != 0;
      for (int i = 0; i < kFields; ++i) {
        HWND field = CreateWindowExW(0, WC_EDITW, L"", WS_CHILD | WS_VISIBLE | (disabled ? WS_DISABLED : 0u), 0, 0, 0, 0, address,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(i)), nullptr, nullptr);
        if (!field) return -1;
        // Recorded before the procedure is replaced, since FieldProc finds its field by this
        // handle and would otherwise bypass the edit procedure.
        s->fields[static_cast<size_t>(i)] = field;
        SendMessageW(field, EM_LIMITTEXT, kDigits, 0);
        s->editProcs[static_cast<size_t>(i)] =
            reinterpret_cast<WNDPROC>(SetWindowLongPtrW(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FieldProc)));
      }
      Layout(address, *s);
      return 0;
    }
    case WM_NCDESTROY:
      // The child fields are already destroyed by now, so FieldProc could use the state until its
      // last message.
      g_states.Erase(address);
      return DefWindowProcW(address, message, wParam, lParam);
    case WM_SIZE:
      if (std::shared_ptr<AddressState> s = StateOf(address)) Layout(address, *s);
      InvalidateRect(address, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
      MoveTo(address, 0, 0, -1);
      return 0;
    case WM_LBUTTONDOWN: {
      // A click between the fields goes to the field on its left.
      std::shared_ptr<AddressState> s = StateOf(address);
      if (!s) return 0;
      const int x = GET_X_LPARAM(lParam);
      // The last field starting at or left of x wins: with starts at 0, 48, 96 and 144, a click at
      // x = 44 goes to field 0.
      int target = 0;
      for (int i = 0; i < kFields; ++i) {
        RECT field;
        GetWindowRect(s->fields[static_cast<size_t>(i)], &field);
        MapWindowPoints(nullptr, address, reinterpret_cast<POINT*>(&field), 2);
        if (x >= field.left) target = i;
      }
      MoveTo(address, target, 0, -1);
      return 0;
    }
    case WM_COMMAND: {
      std::shared_ptr<AddressState> s = StateOf(address);
      // Fields are recognised by window, not id; a notification from any other child, or a menu
      // command with no window, is ignored.
      const int index = s ? FieldIndex(*s, reinterpret_cast<HWND>(lParam)) : -1;
      if (index < 0) return 0;
      switch (HIWORD(wParam)) {
        case EN_SETFOCUS:
          // The baseline for FieldLeft, taken from the text as the field gets the focus.
          s->valueAtFocus[static_cast<size_t>(index)] = ValueOf(s->fields[static_cast<size_t>(index)]);
          if (!s->inside) {
            s->inside = true;
            NotifyParent(address, EN_SETFOCUS);
          }
          return 0;
        case EN_KILLFOCUS: {
          // Taken and cleared before FieldLeft, whose notification can move the focus again and
          // store a new target. A null target, as when another application is activated, counts as
          // leaving.
          const HWND to = s->leavingTo;
          s->leavingTo = nullptr;
          FieldLeft(address, index);
          // The control's own window passes the focus on to a field: still inside.
          if (IsWindow(address) && s->inside && !IsField(*s, to) && to != address) {
            s->inside = false;
            NotifyParent(address, EN_KILLFOCUS);
          }
          return 0;
        }
        case EN_CHANGE:
          NotifyParent(address, EN_CHANGE);
          return 0;
        default:
          return 0;
      }
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
      // The fields' colours: the control's parent decides.
      return SendMessageW(GetParent(address), message, wParam, lParam);
    case WM_ENABLE:
      if (std::shared_ptr<AddressState> s = StateOf(address))
        for (HWND field : s->fields) EnableWindow(field, wParam ? TRUE : FALSE);
      InvalidateRect(address, nullptr, TRUE);
      return 0;
    case WM_SETFONT: {
      std::shared_ptr<AddressState> s = StateOf(address);
      if (!s) return 0;
      s->font = reinterpret_cast<HFONT>(wParam);
      for (HWND field : s->fields) SendMessageW(field, WM_SETFONT, wParam, lParam);
      if (lParam) InvalidateRect(address, nullptr, TRUE);
      return 0;
    }
    case WM_GETFONT: {
      std::shared_ptr<AddressState> s = StateOf(address);
      return reinterpret_cast<LRESULT>(s ? s->font : nullptr);
    }
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_WANTARROWS;
    case IPM_SETADDRESS: {
      std::shared_ptr<AddressState> s = StateOf(address);
      if (!s) return FALSE;
      const auto bits = static_cast<DWORD>(lParam);
      const int values[kFields] = {FIRST_IPADDRESS(bits), SECOND_IPADDRESS(bits), THIRD_IPADDRESS(bits), FOURTH_IPADDRESS(bits)};
      for (int i = 0; i < kFields; ++i) {
        // Fields whose text changes still send EN_CHANGE, which is passed on to the parent.
        SetValue(s->fields[static_cast<size_t>(i)], values[i]);
        s->valueAtFocus[static_cast<size_t>(i)] = values[i];  // a set value is no change of the user's
      }
      return TRUE;
    }
    case IPM_GETADDRESS: {
      std::shared_ptr<AddressState> s = StateOf(address);
      if (!s) return 0;
      DWORD bits = 0;
      int filled = 0;
      for (int i = 0; i < kFields; ++i) {
        const int value = ValueOf(s->fields[static_cast<size_t>(i)]);
        if (value >= 0) ++filled;
        // Shifting puts the first field in the top byte; 10, blank, 0, 1 gives 0x0A000001 and an
        // answer of 3.
        bits = (bits << 8) | static_cast<DWORD>(std::clamp(value, 0, 255));
      }
      // A null lParam just asks for the count.
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = bits;
      return filled;
    }
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills the whole client area
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return platform::ui::AnswerPaint(address, message, wParam, Paint);
    default:
      return DefWindowProcW(address, message, wParam, lParam);
  }
}

// Registered when the library loads, as Windows has its common classes once they are loaded.
const bool g_registered = (platform::ui::RegisterIpAddressClass(), true);

}  // namespace

namespace platform::ui {

void RegisterIpAddressClass() {
  // Both this flag and g_states are constant-initialised, so they are ready when g_registered
  // calls this while the library loads.
  static std::once_flag once;
  RegisterControlClass(once, {.name = WC_IPADDRESSW, .proc = AddressProc, .style = CS_GLOBALCLASS | CS_DBLCLKS, .cursor = IDC_IBEAM});
}

}  // namespace platform::ui
