// The EDIT class, single line.
#include "platform/ui/controls/Edit.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/controls/ControlSupport.h"

namespace {

// The limit before EM_LIMITTEXT, and the one EM_LIMITTEXT 0 sets, as documented for single-line
// edits.
constexpr UINT kDefaultLimit = 30000;
constexpr UINT kLargestLimit = 0x7FFFFFFE;
// The space between the client edge and the text, left and right.
constexpr int kMargin = 1;

// What an edit kept before the run of edits that an undo takes back: consecutive typing (or
// deleting) at the caret is one run, as on Windows; anything else starts a new one.
enum class Run { None, Typing, Deleting, Other };

struct EditState {
  std::wstring text;
  int anchor = 0;  // the fixed end of the selection
  int caret = 0;   // the moving end, where the caret is
  UINT limit = kDefaultLimit;
  bool modified = false;
  bool canUndo = false;
  std::wstring undoText;
  int undoAnchor = 0, undoCaret = 0;
  Run run = Run::None;
  int runEnd = -1;  // the caret where the run goes on
  HFONT font = nullptr;
  int scroll = 0;  // pixels of the text scrolled out at the left
  bool focused = false;
  bool tracking = false;  // the left button selects
};

// The state of a window is used on its thread only; the table is shared. A handler holds its
// own reference, so the state outlives WM_NCDESTROY while a notification is out.
constinit platform::ui::StateTable<std::shared_ptr<EditState>> g_states;

std::shared_ptr<EditState> StateOf(HWND hwnd) { return g_states.Share(hwnd); }

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }
bool ReadOnly(HWND hwnd) { return (StyleOf(hwnd) & ES_READONLY) != 0; }

int SelMin(const EditState& s) { return std::min(s.anchor, s.caret); }
int SelMax(const EditState& s) { return std::max(s.anchor, s.caret); }
int Length(const EditState& s) { return static_cast<int>(s.text.size()); }

void Notify(HWND hwnd, int code) {
  SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
}

// Measures with the edit's font: the x of every character boundary of a text, and the line height.
struct Measure {
  explicit Measure(HWND hwnd, HFONT font) : hwnd_(hwnd), dc_(GetDC(hwnd)) {
    if (font) old_ = SelectObject(dc_, font);
  }
  ~Measure() {
    if (old_) SelectObject(dc_, old_);
    ReleaseDC(hwnd_, dc_);
  }
  Measure(const Measure&) = delete;
  Measure& operator=(const Measure&) = delete;
  int Width(const std::wstring& text, int count) {
    if (count <= 0) return 0;
    SIZE size{};
    GetTextExtentPoint32W(dc_, text.c_str(), count, &size);
    return size.cx;
  }
  std::vector<int> Boundaries(const std::wstring& text) {
    std::vector<int> x(text.size() + 1, 0);
    for (size_t i = 1; i <= text.size(); ++i) x[i] = Width(text, static_cast<int>(i));
    return x;
  }
  int LineHeight() {
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc_, &metrics);
    return metrics.tmHeight > 0 ? static_cast<int>(metrics.tmHeight) : 13;
  }

 private:
  HWND hwnd_;
  HDC dc_;
  HGDIOBJ old_ = nullptr;
};

// The rectangle the text lies in: the client area less the margins, the line one pixel below
// the top when there is room for it (where Windows puts it is not documented).
RECT FormatRect(HWND hwnd, int lineHeight) {
  RECT client;
  GetClientRect(hwnd, &client);
  RECT r{client.left + kMargin, client.top, std::max(client.left + kMargin, client.right - kMargin), client.bottom};
  if (client.bottom - client.top >= lineHeight + 2) r.top += 1;
  return r;
}

// Keeps the caret in view (ES_AUTOHSCROLL), places the caret and asks for a paint.
void Refresh(HWND hwnd, EditState& s, bool scrollToCaret) {
  Measure m(hwnd, s.font);
  const int lineHeight = m.LineHeight();
  const RECT format = FormatRect(hwnd, lineHeight);
  const int visible = format.right - format.left;
  if (StyleOf(hwnd) & ES_AUTOHSCROLL) {
    const int caretX = m.Width(s.text, s.caret);
    const int total = m.Width(s.text, Length(s));
    if (scrollToCaret) {
      if (caretX - s.scroll > visible) s.scroll = caretX - visible;
      if (caretX < s.scroll) s.scroll = caretX;
    }
    // No empty room is left at the right while text is scrolled out at the left.
    if (total - s.scroll < visible) s.scroll = std::max(0, std::min(s.scroll, total - visible));
    s.scroll = std::max(0, s.scroll);
  } else {
    s.scroll = 0;
  }
  if (s.focused) SetCaretPos(format.left + m.Width(s.text, s.caret) - s.scroll, format.top);
  InvalidateRect(hwnd, nullptr, FALSE);
}

// The window text follows the edit's (GetWindowText and WM_GETTEXT read it).
void SyncWindowText(HWND hwnd, const EditState& s) {
  DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.text.c_str()));
}

// After a change of the text: EN_UPDATE once it is laid out, the paint, then EN_CHANGE once it
// shows, as Windows sends them.
void Changed(HWND hwnd, EditState& s) {
  SyncWindowText(hwnd, s);
  Refresh(hwnd, s, true);
  Notify(hwnd, EN_UPDATE);
  if (IsWindow(hwnd)) UpdateWindow(hwnd);
  if (IsWindow(hwnd)) Notify(hwnd, EN_CHANGE);
}

void Remember(EditState& s, Run kind, int at) {
  const bool continues = s.canUndo && kind != Run::Other && s.run == kind && s.runEnd == at;
  if (!continues) {
    s.undoText = s.text;
    s.undoAnchor = s.anchor;
    s.undoCaret = s.caret;
    s.canUndo = true;
  }
  s.run = kind;
}

// Replaces the selection with the text, within the limit and, without ES_AUTOHSCROLL, within
// the width of the field; what does not fit is cut off with EN_MAXTEXT. Answers whether the text
// changed.
bool Replace(HWND hwnd, EditState& s, std::wstring insert, Run kind) {
  const int a = SelMin(s), b = SelMax(s);
  const size_t kept = s.text.size() - static_cast<size_t>(b - a);
  const size_t room = s.limit > kept ? s.limit - kept : 0;
  bool cut = false;
  if (insert.size() > room) {
    insert.resize(room);
    cut = true;
  }
  if (!(StyleOf(hwnd) & ES_AUTOHSCROLL) && !insert.empty()) {
    Measure m(hwnd, s.font);
    const RECT format = FormatRect(hwnd, m.LineHeight());
    const int visible = format.right - format.left;
    const auto fits = [&](size_t count) {
      std::wstring candidate = s.text;
      candidate.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), insert.substr(0, count));
      return m.Width(candidate, static_cast<int>(candidate.size())) <= visible;
    };
    size_t count = insert.size();
    while (count > 0 && !fits(count)) --count;
    if (count < insert.size()) {
      insert.resize(count);
      cut = true;
    }
  }
  const bool changes = !insert.empty() || a != b;
  if (changes) {
    Remember(s, kind, a);
    s.text.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), insert);
    s.anchor = s.caret = a + static_cast<int>(insert.size());
    s.runEnd = s.caret;
    s.modified = true;
  }
  if (cut) Notify(hwnd, EN_MAXTEXT);
  if (changes && IsWindow(hwnd)) Changed(hwnd, s);
  return changes;
}

void Undo(HWND hwnd, EditState& s) {
  std::swap(s.text, s.undoText);
  std::swap(s.anchor, s.undoAnchor);
  std::swap(s.caret, s.undoCaret);
  s.run = Run::None;
  s.runEnd = -1;
  s.modified = true;
  Changed(hwnd, s);
}

void Copy(HWND hwnd, const EditState& s) {
  const int a = SelMin(s), b = SelMax(s);
  if (a == b) return;
  const std::wstring part = s.text.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
  if (!OpenClipboard(hwnd)) return;
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (part.size() + 1) * sizeof(wchar_t));
  if (block) {
    std::memcpy(GlobalLock(block), part.c_str(), (part.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(block);
    if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
  }
  CloseClipboard();
}

void Paste(HWND hwnd, EditState& s) {
  if (!OpenClipboard(hwnd)) return;
  std::wstring text;
  if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
    const auto* data = static_cast<const wchar_t*>(GlobalLock(block));
    const size_t most = GlobalSize(block) / sizeof(wchar_t);
    if (data) text.assign(data, std::find(data, data + most, L'\0'));
    GlobalUnlock(block);
  }
  CloseClipboard();
  // A single line takes the text up to the first line break.
  text = text.substr(0, text.find_first_of(L"\r\n"));
  if (StyleOf(hwnd) & ES_UPPERCASE)
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
  if (!text.empty()) Replace(hwnd, s, text, Run::Other);
}

// The character boundary nearest to a client x.
int IndexAt(HWND hwnd, const EditState& s, int x) {
  Measure m(hwnd, s.font);
  const RECT format = FormatRect(hwnd, m.LineHeight());
  const std::vector<int> bounds = m.Boundaries(s.text);
  const int at = x - format.left + s.scroll;
  int best = 0;
  for (int i = 0; i < static_cast<int>(bounds.size()); ++i)
    if (std::abs(bounds[static_cast<size_t>(i)] - at) < std::abs(bounds[static_cast<size_t>(best)] - at)) best = i;
  return best;
}

bool IsWordCharacter(wchar_t c) { return std::iswalnum(c) || c == L'_'; }

void Paint(HWND hwnd, HDC hdc) {
  const std::shared_ptr<EditState> state = StateOf(hwnd);
  const EditState& s = *state;
  const DWORD style = StyleOf(hwnd);
  const bool disabled = (style & WS_DISABLED) != 0;
  // A read-only or disabled field asks for the static colours, as on Windows.
  const bool asStatic = disabled || (style & ES_READONLY);
  RECT client;
  GetClientRect(hwnd, &client);
  SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(hdc, GetSysColor(asStatic ? COLOR_BTNFACE : COLOR_WINDOW));
  auto brush = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(hwnd), asStatic ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                                                     reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)));
  if (!brush) brush = GetSysColorBrush(asStatic ? COLOR_BTNFACE : COLOR_WINDOW);
  FillRect(hdc, &client, brush);
  if (disabled) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
  HGDIOBJ oldFont = s.font ? SelectObject(hdc, s.font) : nullptr;
  TEXTMETRICW metrics{};
  GetTextMetricsW(hdc, &metrics);
  const int lineHeight = metrics.tmHeight > 0 ? static_cast<int>(metrics.tmHeight) : 13;
  const RECT format = FormatRect(hwnd, lineHeight);
  const int saved = SaveDC(hdc);
  IntersectClipRect(hdc, format.left, client.top, format.right, client.bottom);
  const int x0 = format.left - s.scroll;
  ExtTextOutW(hdc, x0, format.top, 0, nullptr, s.text.c_str(), static_cast<UINT>(s.text.size()), nullptr);
  const int a = SelMin(s), b = SelMax(s);
  // The selection shows while the field has the focus, or always with ES_NOHIDESEL; a disabled
  // field shows none.
  if (a < b && !disabled && (s.focused || (style & ES_NOHIDESEL))) {
    SIZE before{}, upTo{};
    GetTextExtentPoint32W(hdc, s.text.c_str(), a, &before);
    GetTextExtentPoint32W(hdc, s.text.c_str(), b, &upTo);
    if (a == 0) before.cx = 0;
    RECT band{x0 + before.cx, format.top, x0 + upTo.cx, format.top + lineHeight};
    SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    SetBkColor(hdc, GetSysColor(COLOR_HIGHLIGHT));
    ExtTextOutW(hdc, band.left, format.top, ETO_OPAQUE | ETO_CLIPPED, &band, s.text.c_str() + a, static_cast<UINT>(b - a),
                nullptr);
  }
  RestoreDC(hdc, saved);
  if (oldFont) SelectObject(hdc, oldFont);
}

void MoveCaret(HWND hwnd, EditState& s, int to, bool extend) {
  to = std::clamp(to, 0, Length(s));
  s.caret = to;
  if (!extend) s.anchor = to;
  s.run = Run::None;
  Refresh(hwnd, s, true);
}

LRESULT KeyDown(HWND hwnd, EditState& s, WPARAM key, LPARAM lParam) {
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  switch (key) {
    case VK_LEFT:
    case VK_RIGHT: {
      const bool left = key == VK_LEFT;
      int to = s.caret;
      if (!shift && s.anchor != s.caret) {
        to = left ? SelMin(s) : SelMax(s);  // a selection collapses to its end
      } else if (ctrl) {
        // To the start of the previous or next word.
        if (left) {
          while (to > 0 && !IsWordCharacter(s.text[static_cast<size_t>(to - 1)])) --to;
          while (to > 0 && IsWordCharacter(s.text[static_cast<size_t>(to - 1)])) --to;
        } else {
          while (to < Length(s) && IsWordCharacter(s.text[static_cast<size_t>(to)])) ++to;
          while (to < Length(s) && !IsWordCharacter(s.text[static_cast<size_t>(to)])) ++to;
        }
      } else {
        to += left ? -1 : 1;
      }
      MoveCaret(hwnd, s, to, shift);
      return 0;
    }
    case VK_HOME:
      MoveCaret(hwnd, s, 0, shift);
      return 0;
    case VK_END:
      MoveCaret(hwnd, s, Length(s), shift);
      return 0;
    case VK_DELETE:
      if (shift) {
        SendMessageW(hwnd, WM_CUT, 0, 0);
      } else if (!ReadOnly(hwnd)) {
        if (s.anchor == s.caret && s.caret < Length(s)) s.anchor = s.caret + 1;
        Replace(hwnd, s, L"", Run::Deleting);
      }
      return 0;
    case VK_INSERT:
      if (ctrl) SendMessageW(hwnd, WM_COPY, 0, 0);
      else if (shift) SendMessageW(hwnd, WM_PASTE, 0, 0);
      return 0;
    default:
      return DefWindowProcW(hwnd, WM_KEYDOWN, key, lParam);
  }
}

void Character(HWND hwnd, EditState& s, wchar_t c) {
  switch (c) {
    case 1:  // Ctrl+A
      s.anchor = 0;
      MoveCaret(hwnd, s, Length(s), true);
      return;
    case 3:  // Ctrl+C
      SendMessageW(hwnd, WM_COPY, 0, 0);
      return;
    case 22:  // Ctrl+V
      SendMessageW(hwnd, WM_PASTE, 0, 0);
      return;
    case 24:  // Ctrl+X
      SendMessageW(hwnd, WM_CUT, 0, 0);
      return;
    case 26:  // Ctrl+Z
      SendMessageW(hwnd, WM_UNDO, 0, 0);
      return;
    case 8:  // Backspace
      if (ReadOnly(hwnd)) return;
      if (s.anchor == s.caret) {
        if (s.caret == 0) return;
        s.anchor = s.caret - 1;
      }
      Replace(hwnd, s, L"", Run::Deleting);
      return;
    default:
      break;
  }
  // Tab, Enter, Escape and the other control characters type nothing in a single line.
  if (c < 0x20 || c == 0x7F || ReadOnly(hwnd)) return;
  if (StyleOf(hwnd) & ES_UPPERCASE) c = static_cast<wchar_t>(std::towupper(c));
  Replace(hwnd, s, std::wstring(1, c), Run::Typing);
}

void Focus(HWND hwnd, EditState& s, bool gained) {
  s.focused = gained;
  s.tracking = false;
  if (gained) {
    int lineHeight;
    {
      Measure m(hwnd, s.font);
      lineHeight = m.LineHeight();
    }
    CreateCaret(hwnd, nullptr, 1, lineHeight);
    Refresh(hwnd, s, false);
    ShowCaret(hwnd);
    Notify(hwnd, EN_SETFOCUS);
  } else {
    DestroyCaret();
    InvalidateRect(hwnd, nullptr, FALSE);
    Notify(hwnd, EN_KILLFOCUS);
  }
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      const std::shared_ptr<EditState> s = StateOf(hwnd);
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      if (create && create->lpszName && !IS_INTRESOURCE(create->lpszName)) s->text = create->lpszName;
      SyncWindowText(hwnd, *s);
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETTEXT: {
      const std::shared_ptr<EditState> s = StateOf(hwnd);
      // The limit binds what is typed, pasted or replaced, not WM_SETTEXT, as documented.
      s->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
      s->anchor = s->caret = 0;
      s->scroll = 0;
      s->modified = false;
      s->canUndo = false;
      s->run = Run::None;
      Changed(hwnd, *s);
      return TRUE;
    }
    case WM_KEYDOWN:
      return KeyDown(hwnd, *StateOf(hwnd), wParam, lParam);
    case WM_CHAR:
      Character(hwnd, *StateOf(hwnd), static_cast<wchar_t>(wParam));
      return 0;
    case WM_LBUTTONDOWN: {
      if (GetFocus() != hwnd) SetFocus(hwnd);
      const std::shared_ptr<EditState> s = StateOf(hwnd);
      const int at = IndexAt(hwnd, *s, GET_X_LPARAM(lParam));
      s->tracking = true;
      SetCapture(hwnd);
      MoveCaret(hwnd, *s, at, (wParam & MK_SHIFT) != 0);
      return 0;
    }
    case WM_MOUSEMOVE: {
      const std::shared_ptr<EditState> s = StateOf(hwnd);
      if (s->tracking) MoveCaret(hwnd, *s, IndexAt(hwnd, *s, GET_X_LPARAM(lParam)), true);
      return 0;
    }
    case WM_LBUTTONUP:
      StateOf(hwnd)->tracking = false;
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lParam) != hwnd) StateOf(hwnd)->tracking = false;
      return 0;
    case WM_LBUTTONDBLCLK: {
      // The word under the pointer.
      const std::shared_ptr<EditState> s = StateOf(hwnd);
      int from = IndexAt(hwnd, *s, GET_X_LPARAM(lParam)), to = from;
      while (from > 0 && IsWordCharacter(s->text[static_cast<size_t>(from - 1)])) --from;
      while (to < Length(*s) && IsWordCharacter(s->text[static_cast<size_t>(to)])) ++to;
      s->anchor = from;
      MoveCaret(hwnd, *s, to, true);
      return 0;
    }
    case WM_SETFOCUS:
      Focus(hwnd, *StateOf(hwnd), true);
      return 0;
    case WM_KILLFOCUS:
      Focus(hwnd, *StateOf(hwnd), false);
      return 0;
    case EM_GETSEL: {
      const std::shared_ptr<EditState> s = StateOf(hwnd);
      const int a = SelMin(*s), b = SelMax(*s);
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(a);
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(b);
      return a > 0xFFFF || b > 0xFFFF ? -1 : MAKELONG(a, b);
    }
    case EM_SETSEL: {
      // Start -1 removes the selection (the caret stays); an end of -1 or past the text is the
      // end. The start may lie after the end; the caret goes to the end given. No scrolling:
      // that is EM_SCROLLCARET's.
      const std::shared_ptr<EditState> s = StateOf(hwnd);
      const int start = static_cast<int>(wParam), end = static_cast<int>(lParam);
      const int n = Length(*s);
      if (start == -1) {
        s->anchor = s->caret;
      } else {
        s->anchor = start < 0 || start > n ? n : start;
        s->caret = end < 0 || end > n ? n : end;
      }
      s->run = Run::None;
      Refresh(hwnd, *s, false);
      return 0;
    }
    case EM_SCROLLCARET:
      Refresh(hwnd, *StateOf(hwnd), true);
      return TRUE;
    case EM_GETMODIFY:
      return StateOf(hwnd)->modified ? TRUE : FALSE;
    case EM_SETMODIFY:
      StateOf(hwnd)->modified = wParam != 0;
      return 0;
    case EM_REPLACESEL: {
      const std::shared_ptr<EditState> s = StateOf(hwnd);
      Replace(hwnd, *s, lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"", Run::Other);
      if (!wParam) s->canUndo = false;  // this replacement cannot be undone
      return 0;
    }
    case EM_LIMITTEXT:
      StateOf(hwnd)->limit = wParam ? static_cast<UINT>(std::min<WPARAM>(wParam, kLargestLimit)) : kLargestLimit;
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(StateOf(hwnd)->limit);
    case EM_CANUNDO:
      return StateOf(hwnd)->canUndo ? TRUE : FALSE;
    case EM_UNDO:
    case WM_UNDO: {
      const std::shared_ptr<EditState> s = StateOf(hwnd);
      if (!s->canUndo) return FALSE;
      Undo(hwnd, *s);
      return TRUE;
    }
    case EM_EMPTYUNDOBUFFER: {
      const std::shared_ptr<EditState> s = StateOf(hwnd);
      s->canUndo = false;
      s->run = Run::None;
      return 0;
    }
    case EM_SETREADONLY: {
      const DWORD style = StyleOf(hwnd);
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(wParam ? (style | ES_READONLY) : (style & ~ES_READONLY)));
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    }
    case WM_COPY:
      Copy(hwnd, *StateOf(hwnd));
      return 0;
    case WM_CUT: {
      // A read-only field neither gives up nor copies its text on a cut.
      if (ReadOnly(hwnd)) return 0;
      const std::shared_ptr<EditState> s = StateOf(hwnd);
      if (SelMin(*s) == SelMax(*s)) return 0;
      Copy(hwnd, *s);
      Replace(hwnd, *s, L"", Run::Other);
      return 0;
    }
    case WM_CLEAR: {
      if (ReadOnly(hwnd)) return 0;
      const std::shared_ptr<EditState> s = StateOf(hwnd);
      if (SelMin(*s) != SelMax(*s)) Replace(hwnd, *s, L"", Run::Other);
      return 0;
    }
    case WM_PASTE:
      if (!ReadOnly(hwnd)) Paste(hwnd, *StateOf(hwnd));
      return 0;
    case WM_SETFONT: {
      const std::shared_ptr<EditState> s = StateOf(hwnd);
      s->font = reinterpret_cast<HFONT>(wParam);
      if (s->focused) {
        // A caret of the new line height.
        int lineHeight;
        {
          Measure m(hwnd, s->font);
          lineHeight = m.LineHeight();
        }
        CreateCaret(hwnd, nullptr, 1, lineHeight);
        ShowCaret(hwnd);
      }
      Refresh(hwnd, *s, true);
      if (!lParam) ValidateRect(hwnd, nullptr);
      return 0;
    }
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(StateOf(hwnd)->font);
    case WM_SIZE:
      Refresh(hwnd, *StateOf(hwnd), true);
      return 0;
    case WM_ENABLE:
    case WM_STYLECHANGED:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills the whole field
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
const bool g_registered = (platform::ui::RegisterEditClass(), true);

}  // namespace

namespace platform::ui {

void RegisterEditClass() {
  static std::once_flag once;
  RegisterControlClass(once, {.name = WC_EDITW,
                              .proc = EditProc,
                              .style = CS_GLOBALCLASS | CS_DBLCLKS | CS_PARENTDC,
                              .cursor = IDC_IBEAM});
}

}  // namespace platform::ui
