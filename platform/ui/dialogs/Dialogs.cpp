// The dialog manager.
#include "platform/ui/dialogs/Dialogs.h"

#include <cwctype>
#include <mutex>
#include <vector>

#include "platform/ui/controls/ControlSupport.h"
#include "platform/ui/controls/Edit.h"
#include "platform/win32/WinError.h"

namespace {

// What a dialog keeps besides its extra bytes.
struct DialogState {
  HFONT font = nullptr;          // WM_SETFONT's
  HFONT templateFont = nullptr;  // made from the template; the dialog's until it goes
  SIZE baseUnits{};              // of the template's font
  WORD defaultId = 0;
  HWND lastFocus = nullptr;
  bool ended = false;
  INT_PTR result = 0;
};

constinit platform::ui::StateTable<DialogState> g_states;

// Runs f on the dialog's state; a window that is no dialog (IsDialogMessageW also serves plain
// windows holding controls) gets a scratch state, so that nothing is kept for it.
template <typename F>
auto WithState(HWND dialog, F&& f) {
  return g_states.Visit(dialog, [&](DialogState* state) {
    DialogState scratch;
    return f(state ? *state : scratch);
  });
}

bool IsDialog(HWND hwnd) { return g_states.Contains(hwnd); }

// The dialog procedure a dialog being made takes at WM_NCCREATE (the class procedure is
// DefDlgProcW, so the first messages already reach the dialog procedure).
thread_local DLGPROC t_pendingProc = nullptr;

void RegisterDialogClass() {
  static std::once_flag once;
  platform::ui::RegisterControlClass(once, {.name = WC_DIALOG,
                                            .proc = DefDlgProcW,
                                            .style = CS_GLOBALCLASS | CS_DBLCLKS | CS_SAVEBITS,
                                            .windowExtra = DLGWINDOWEXTRA});
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }
// An item's own WS_VISIBLE and WS_DISABLED count, not its dialog's (a dialog not shown yet
// still has its first tab stop).
bool Usable(HWND hwnd) { return (StyleOf(hwnd) & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE; }

// The dialog's items in tab order, descending into usable control parents (which are not items
// themselves).
void CollectItems(HWND parent, std::vector<HWND>& items) {
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(child, GWL_EXSTYLE));
    if ((exStyle & WS_EX_CONTROLPARENT) && Usable(child) && GetWindow(child, GW_CHILD))
      CollectItems(child, items);
    else
      items.push_back(child);
  }
}

HWND FocusItemOf(HWND dialog) {
  HWND focus = GetFocus();
  return focus && IsChild(dialog, focus) ? focus : nullptr;
}

void FocusItem(HWND dialog, HWND item) {
  if (!item) return;
  SetFocus(item);
  WithState(dialog, [&](DialogState& state) { state.lastFocus = item; return 0; });
}

// An item that keeps a selection (an edit) has all its text selected when the dialog manager
// moves the focus to it by the keyboard, as on Windows.
void FocusItemSelectingAll(HWND dialog, HWND item) {
  if (!item) return;
  if (SendMessageW(item, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(item, EM_SETSEL, 0, -1);
  FocusItem(dialog, item);
}

void RestoreFocus(HWND dialog) {
  HWND last = WithState(dialog, [](DialogState& state) { return state.lastFocus; });
  if (!last || !IsWindow(last) || !IsChild(dialog, last) || !Usable(last)) {
    // No item had the focus: the first tab stop takes it, as the keyboard gives it.
    FocusItemSelectingAll(dialog, GetNextDlgTabItem(dialog, nullptr, FALSE));
    return;
  }
  FocusItem(dialog, last);
}

bool IsButton(HWND hwnd) {
  wchar_t name[16] = {};
  return GetClassNameW(hwnd, name, 16) == 6 && std::towupper(name[0]) == L'B' && std::towupper(name[1]) == L'U' &&
         std::towupper(name[2]) == L'T' && std::towupper(name[3]) == L'T' && std::towupper(name[4]) == L'O' &&
         std::towupper(name[5]) == L'N';
}

LRESULT DialogDefault(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND: {
      HDC hdc = reinterpret_cast<HDC>(wParam);
      auto brush = reinterpret_cast<HBRUSH>(SendMessageW(dialog, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dialog)));
      if (!brush) brush = GetSysColorBrush(COLOR_BTNFACE);
      RECT client;
      GetClientRect(dialog, &client);
      FillRect(hdc, &client, brush);
      return 1;
    }
    case WM_CTLCOLORDLG:
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_SETFONT:
      WithState(dialog, [&](DialogState& state) {
        state.font = reinterpret_cast<HFONT>(wParam);
        return 0;
      });
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(WithState(dialog, [](DialogState& state) { return state.font; }));
    case DM_GETDEFID: {
      const WORD id = WithState(dialog, [](DialogState& state) { return state.defaultId; });
      return id ? MAKELONG(id, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID: {
      const WORD old = WithState(dialog, [&](DialogState& state) {
        const WORD previous = state.defaultId;
        state.defaultId = static_cast<WORD>(wParam);
        return previous;
      });
      // The buttons' looks follow: the old default becomes a plain push button, the new one the
      // default push button.
      if (old != static_cast<WORD>(wParam)) {
        HWND oldButton = old ? GetDlgItem(dialog, old) : nullptr;
        if (oldButton && IsButton(oldButton) && (StyleOf(oldButton) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
          SendMessageW(oldButton, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        HWND newButton = wParam ? GetDlgItem(dialog, static_cast<int>(wParam)) : nullptr;
        if (newButton && IsButton(newButton) && (StyleOf(newButton) & BS_TYPEMASK) == BS_PUSHBUTTON)
          SendMessageW(newButton, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
      }
      return TRUE;
    }
    case WM_NEXTDLGCTL: {
      HWND target = lParam ? reinterpret_cast<HWND>(wParam) : GetNextDlgTabItem(dialog, FocusItemOf(dialog), wParam != 0);
      FocusItemSelectingAll(dialog, target);
      return 0;
    }
    case WM_CLOSE: {
      // As Windows does: a click of IDCANCEL is posted, unless that item is there and disabled.
      HWND cancel = GetDlgItem(dialog, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) return 0;
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        if (HWND focus = FocusItemOf(dialog))
          WithState(dialog, [&](DialogState& state) { state.lastFocus = focus; return 0; });
      } else {
        RestoreFocus(dialog);
      }
      return 0;
    case WM_SETFOCUS:
      RestoreFocus(dialog);
      return 0;
    default:
      return DefWindowProcW(dialog, message, wParam, lParam);
  }
}

}  // namespace

extern "C" {

LRESULT CALLBACK DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    if (t_pendingProc && !GetWindowLongPtrW(dialog, DWLP_DLGPROC))
      SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(t_pendingProc));
    t_pendingProc = nullptr;
    g_states.With(dialog, [](DialogState&) {});  // from now on the window is a dialog
  }
  LRESULT answer = 0;
  bool handled = false;
  if (auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC))) {
    // Through CallWindowProcW, so that a procedure bound to an object (a thunk) can be one.
    const INT_PTR result = CallWindowProcW(reinterpret_cast<WNDPROC>(proc), dialog, message, wParam, lParam);
    if (result) {
      handled = true;
      answer = platform::ui::DialogAnswersDirectly(message) ? result : (IsWindow(dialog) ? GetWindowLongPtrW(dialog, DWLP_MSGRESULT) : 0);
    }
  }
  if (!handled) answer = DialogDefault(dialog, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    if (const std::optional<DialogState> state = g_states.Take(dialog); state && state->templateFont)
      DeleteObject(state->templateFont);
  }
  return answer;
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, const DialogTemplate* dialogTemplate, HWND parent, DLGPROC dialogProc,
                                LPARAM initParam) {
  if (!dialogTemplate || dialogTemplate->itemCount < 0 || (dialogTemplate->itemCount > 0 && !dialogTemplate->items)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  RegisterDialogClass();
  const DialogTemplate& t = *dialogTemplate;
  HFONT font = platform::ui::CreateTemplateFont(t);
  const SIZE base = platform::ui::BaseUnitsOf(font);

  DWORD style = t.style & ~WS_VISIBLE;
  DWORD exStyle = t.exStyle;
  if (t.style & DS_CONTROL) {
    // A dialog inside another: a control parent without its own caption.
    style &= ~(WS_CAPTION | WS_SYSMENU);
    exStyle |= WS_EX_CONTROLPARENT;
  }
  if (t.style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;

  RECT client = platform::ui::DialogUnitsToPixels(RECT{t.x, t.y, t.x + t.cx, t.y + t.cy}, base);
  const RECT size = platform::ui::DialogUnitsToPixels(RECT{0, 0, t.cx, t.cy}, base);
  client.right = client.left + size.right;
  client.bottom = client.top + size.bottom;
  RECT frame = client;
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  POINT origin{frame.left, frame.top};
  // A pop-up's position is relative to its owner's client area unless DS_ABSALIGN.
  if (parent && !(style & WS_CHILD) && !(t.style & DS_ABSALIGN)) ClientToScreen(parent, &origin);

  t_pendingProc = dialogProc;
  HWND dialog = CreateWindowExW(exStyle, WC_DIALOG, t.caption ? t.caption : L"", style, origin.x, origin.y,
                                frame.right - frame.left, frame.bottom - frame.top, parent, nullptr, instance, nullptr);
  t_pendingProc = nullptr;
  if (!dialog) {
    if (font) DeleteObject(font);
    return nullptr;
  }
  const bool isDialog = g_states.Visit(dialog, [&](DialogState* state) {
    if (!state) return false;
    // The dialog keeps its template font (its items use it) until it is destroyed.
    state->templateFont = font;
    state->baseUnits = base;
    return true;
  });
  if (!isDialog) {
    // Not a window of the dialog class after all (its procedure never reached DefDlgProcW).
    if (font) DeleteObject(font);
    DestroyWindow(dialog);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HFONT dialogFont = font ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(dialogFont), FALSE);

  WORD defaultId = 0;
  for (int i = 0; i < t.itemCount; ++i) {
    const DialogItemTemplate& item = t.items[i];
    const RECT r = platform::ui::DialogUnitsToPixels(RECT{item.x, item.y, item.x + item.cx, item.y + item.cy}, base);
    const RECT s = platform::ui::DialogUnitsToPixels(RECT{0, 0, item.cx, item.cy}, base);
    HWND control = CreateWindowExW(item.exStyle | WS_EX_NOPARENTNOTIFY, item.className, item.text ? item.text : L"",
                                   item.style | WS_CHILD, r.left, r.top, s.right, s.bottom, dialog,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)), instance, nullptr);
    if (!control) {
      if (t.style & DS_NOFAILCREATE) continue;
      DestroyWindow(dialog);
      return nullptr;
    }
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(dialogFont), FALSE);
    if (!defaultId && IsButton(control) && (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) defaultId = item.id;
  }
  if (defaultId) WithState(dialog, [&](DialogState& state) { state.defaultId = defaultId; return 0; });

  HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
  const LRESULT setFocus = SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam);
  if (!IsWindow(dialog)) return nullptr;
  if (setFocus && first && IsWindow(first)) FocusItemSelectingAll(dialog, first);
  if (t.style & WS_VISIBLE) ShowWindow(dialog, SW_SHOWNORMAL);
  return dialog;
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC dialogProc, LPARAM initParam) {
  const DialogTemplate* dialogTemplate = platform::ui::FindDialogTemplate(instance, templateName);
  if (!dialogTemplate) return nullptr;
  return CreateDialogIndirectParamW(instance, dialogTemplate, parent, dialogProc, initParam);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const DialogTemplate* dialogTemplate, HWND owner, DLGPROC dialogProc,
                                LPARAM initParam) {
  if (!dialogTemplate) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // Owned by the top-level window of the owner given.
  HWND top = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  const bool ownerWasEnabled = top && IsWindowEnabled(top);
  DialogTemplate shown = *dialogTemplate;
  shown.style = (shown.style | WS_VISIBLE) & ~WS_CHILD;
  HWND dialog = CreateDialogIndirectParamW(instance, &shown, top, dialogProc, initParam);
  if (!dialog) return -1;
  if (ownerWasEnabled) EnableWindow(top, FALSE);
  INT_PTR result = 0;
  MSG msg;
  while (!platform::ui::DialogEnded(dialog, &result)) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got < 0) break;
    if (!IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (!IsWindow(dialog)) break;
  }
  platform::ui::DialogEnded(dialog, &result);
  // The owner is enabled before the dialog goes, so that activation goes back to it.
  if (ownerWasEnabled) EnableWindow(top, TRUE);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  return result;
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC dialogProc, LPARAM initParam) {
  const DialogTemplate* dialogTemplate = platform::ui::FindDialogTemplate(instance, templateName);
  if (!dialogTemplate) return -1;
  return DialogBoxIndirectParamW(instance, dialogTemplate, owner, dialogProc, initParam);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  if (!IsWindow(dialog) || !IsDialog(dialog)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  WithState(dialog, [&](DialogState& state) {
    state.ended = true;
    state.result = result;
    return 0;
  });
  ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  if (!rect || !IsWindow(dialog) || !IsDialog(dialog)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The units of the template's font, as the dialog was laid out in.
  const SIZE base = WithState(dialog, [](DialogState& state) { return state.baseUnits; });
  *rect = platform::ui::DialogUnitsToPixels(*rect, base);
  return TRUE;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessageW(item, message, wParam, lParam) : 0;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowTextW(item, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int maxCount) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    if (buffer && maxCount > 0) buffer[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(item, buffer, maxCount));
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return FALSE;
  SendMessageW(item, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0));
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> items;
  CollectItems(dialog, items);
  const auto isStop = [](HWND hwnd) { return Usable(hwnd) && (StyleOf(hwnd) & WS_TABSTOP); };
  const int n = static_cast<int>(items.size());
  int start = -1;
  // A window inside an item (the fields of an address control) counts as that item.
  for (HWND up = control; up && up != dialog && start < 0; up = GetParent(up))
    for (int i = 0; i < n; ++i)
      if (items[i] == up) start = i;
  if (start < 0) {
    // No item given (or not one of the dialog's): the first or the last stop.
    for (int k = 0; k < n; ++k) {
      HWND hwnd = items[previous ? n - 1 - k : k];
      if (isStop(hwnd)) return hwnd;
    }
    return nullptr;
  }
  for (int k = 1; k <= n; ++k) {
    HWND hwnd = items[((start + (previous ? -k : k)) % n + n) % n];
    if (isStop(hwnd)) return hwnd;
  }
  return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  if (!control || !IsChild(dialog, control)) return GetNextDlgTabItem(dialog, nullptr, previous);
  HWND parent = GetParent(control);
  std::vector<HWND> siblings;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) siblings.push_back(child);
  int index = 0;
  for (int i = 0; i < static_cast<int>(siblings.size()); ++i)
    if (siblings[i] == control) index = i;
  int first = index;
  while (first > 0 && !(StyleOf(siblings[first]) & WS_GROUP)) --first;
  int last = index + 1;
  while (last < static_cast<int>(siblings.size()) && !(StyleOf(siblings[last]) & WS_GROUP)) ++last;
  const int n = last - first;
  for (int k = 1; k < n; ++k) {
    HWND hwnd = siblings[first + (((index - first) + (previous ? -k : k)) % n + n) % n];
    if (Usable(hwnd)) return hwnd;
  }
  return control;
}

BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
  if (!msg || !dialog || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))) return FALSE;
  const auto pass = [&] {
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return TRUE;
  };
  if (msg->message != WM_KEYDOWN && msg->message != WM_CHAR) return pass();
  const LRESULT code = SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
  if (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) return pass();
  const WPARAM key = msg->wParam;
  if (msg->message == WM_CHAR) {
    // The characters of the keys the dialog took (Tab, Enter, Escape) are dropped.
    if ((key == L'\t' && !(code & DLGC_WANTTAB)) || ((key == L'\r' || key == 0x1B) && !(code & DLGC_WANTCHARS)))
      return TRUE;
    return pass();
  }
  HWND focus = FocusItemOf(dialog);
  switch (key) {
    case VK_TAB: {
      if (code & DLGC_WANTTAB) return pass();
      HWND next = GetNextDlgTabItem(dialog, focus, GetKeyState(VK_SHIFT) < 0);
      FocusItemSelectingAll(dialog, next);
      return TRUE;
    }
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
      if (code & DLGC_WANTARROWS) return pass();
      HWND next = GetNextDlgGroupItem(dialog, focus, key == VK_LEFT || key == VK_UP);
      if (!next || next == focus) return TRUE;
      FocusItem(dialog, next);
      // An auto radio button is checked as the arrows give it the focus.
      if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessageW(next, BM_CLICK, 0, 0);
      return TRUE;
    }
    case VK_RETURN: {
      WORD id = IDOK;
      HWND button = nullptr;
      if (focus && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
        id = static_cast<WORD>(GetDlgCtrlID(focus));
        button = focus;
      } else {
        const LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
        if (HIWORD(def) == DC_HASDEFID) id = LOWORD(def);
        button = GetDlgItem(dialog, id);
      }
      if (button && !IsWindowEnabled(button)) return TRUE;
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
      return TRUE;
    }
    case VK_ESCAPE: {
      HWND cancel = GetDlgItem(dialog, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) return TRUE;
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return TRUE;
    }
    default:
      return pass();
  }
}

}  // extern "C"

namespace platform::ui {

bool DialogAnswersDirectly(UINT message) {
  switch (message) {
    case WM_INITDIALOG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      return true;
    default:
      return false;
  }
}

bool DialogEnded(HWND dialog, INT_PTR* result) {
  return g_states.Visit(dialog, [&](const DialogState* state) {
    if (!state || !state->ended) return false;
    if (result) *result = state->result;
    return true;
  });
}

}  // namespace platform::ui
