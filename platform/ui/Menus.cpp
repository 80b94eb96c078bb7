// Popup menus and their modal loop.
#include "platform/ui/Menus.h"

#include "platform/ui/controls/ControlSupport.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Keeps popup menus in a guarded table and runs the modal loop that shows one of them.
// TrackPopupMenu copies the items into a Tracker on its stack, lays them out, creates the window
// and then reads the thread's queue itself, passing keys to Key and mouse messages to Mouse. Those
// move the highlight or set the ended and chosen flags, which the loop tests on each round. The
// window procedure and EndMenu reach the same Tracker through a thread-local pointer. The table's
// mutex is not held while messages are sent, so the owner's handlers can edit menus.
struct MenuItem {
  UINT flags = 0;  // MF_GRAYED, MF_DISABLED, MF_SEPARATOR
  UINT id = 0;
  std::wstring text;
};

struct Menu {
  std::vector<MenuItem> items;
};

// Menus may be made on one thread and shown on another: the table is guarded.
std::mutex& MenuMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
// Callers hold MenuMutex for as long as they use a reference or iterator into the map.
std::map<HMENU, Menu>& Menus() {
  static auto* menus = new std::map<HMENU, Menu>;
  return *menus;
}
// Handles are plain numbers, not pointers: the first menu gets 0x4000, the next 0x4004. A
// destroyed menu's number is not handed out again, so a stale handle simply isn't found. Callers
// hold MenuMutex.
ULONG_PTR& NextHandle() {
  static ULONG_PTR next = 0x4000;
  return next;
}

// Sizes: a raised frame of 2 and a gap of 1; items as high as the text and 6, separators 9; the
// text starts after a check-mark column of 17 and ends 17 before the frame.
constexpr int kFrame = 3;
constexpr int kCheckColumn = 17;
constexpr int kRightColumn = 17;
constexpr int kSeparatorHeight = 9;

bool Selectable(const MenuItem& item) { return !(item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)); }

// The menu a thread is tracking.
struct Tracker {
  HMENU menu = nullptr;
  HWND owner = nullptr;
  HWND window = nullptr;
  UINT flags = 0;
  // A snapshot taken after WM_INITMENUPOPUP. The loop and the painting read it without the lock,
  // and later changes to the table don't alter the menu on show.
  std::vector<MenuItem> items;
  std::vector<RECT> rects;  // client coordinates of the menu window
  // Index into items, -1 for no highlight. Key and Mouse only set it to a selectable item or to
  // -1.
  int hot = -1;
  bool ended = false;
  bool chosen = false;
  UINT command = 0;
  HFONT font = nullptr;
};
// Points into the stack frame of the running TrackPopupMenu and is null outside it.
thread_local Tracker* t_tracker = nullptr;

bool Notifies(const Tracker& t) { return !(t.flags & TPM_NONOTIFY); }

void SetHot(Tracker& t, int index, bool byMouse) {
  // Mouse moves within one item stop here, so they cause no repaint and no repeated WM_MENUSELECT.
  if (index == t.hot) return;
  t.hot = index;
  if (t.window) InvalidateRect(t.window, nullptr, TRUE);
  // Clearing the highlight repaints but tells the owner nothing; the closing WM_MENUSELECT comes
  // from TrackPopupMenu.
  if (!Notifies(t) || index < 0) return;
  const MenuItem& item = t.items[static_cast<size_t>(index)];
  const UINT flags = MF_HILITE | (item.flags & (MF_GRAYED | MF_DISABLED)) | (byMouse ? MF_MOUSESELECT : 0);
  SendMessageW(t.owner, WM_MENUSELECT, MAKEWPARAM(item.id, flags), reinterpret_cast<LPARAM>(t.menu));
}

void Choose(Tracker& t, int index) {
  // ItemAt gives -1 for the frame, and separators and greyed items fail Selectable; in both cases
  // the menu stays open.
  if (index < 0 || !Selectable(t.items[static_cast<size_t>(index)])) return;
  t.chosen = true;
  t.command = t.items[static_cast<size_t>(index)].id;
  t.ended = true;
}

// The next selectable item from the highlighted one in a direction, wrapping round.
int Step(const Tracker& t, int from, int direction) {
  const int count = static_cast<int>(t.items.size());
  int index = from;
  for (int i = 0; i < count; ++i) {
    // Adding count keeps the left operand of % from going negative: with 4 items, going up from 0
    // gives (0 - 1 + 4) % 4 = 3. A start of -1 enters at the first or last item, which is how Home
    // and End work. At most count items are tried, so a menu with nothing selectable ends at -1,
    // and a lone selectable item is found again from itself.
    index = index < 0 ? (direction > 0 ? 0 : count - 1) : (index + direction + count) % count;
    if (Selectable(t.items[static_cast<size_t>(index)])) return index;
  }
  return -1;
}

int ItemAt(const Tracker& t, POINT screen) {
  POINT p = screen;
  // The message carries a screen point while rects are in client coordinates, so it is converted
  // before the test.
  ScreenToClient(t.window, &p);
  for (size_t i = 0; i < t.rects.size(); ++i)
    if (PtInRect(&t.rects[i], p)) return static_cast<int>(i);
  return -1;
}

bool InMenu(const Tracker& t, POINT screen) {
  RECT r{};
  GetWindowRect(t.window, &r);
  return PtInRect(&r, screen) != FALSE;
}

void Key(Tracker& t, UINT vk) {
  switch (vk) {
    case VK_DOWN: SetHot(t, Step(t, t.hot, 1), false); break;
    case VK_UP: SetHot(t, Step(t, t.hot, -1), false); break;
    case VK_HOME: SetHot(t, Step(t, -1, 1), false); break;
    case VK_END: SetHot(t, Step(t, -1, -1), false); break;
    case VK_RETURN:
      // Enter with nothing highlighted closes the menu without a command, because chosen stays
      // false.
      if (t.hot >= 0) Choose(t, t.hot);
      else t.ended = true;
      break;
    case VK_ESCAPE:
    case VK_MENU:
    case VK_F10: t.ended = true; break;
    default: break;
  }
}

bool IsButtonDown(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK: case WM_MBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN: case WM_NCRBUTTONDOWN: case WM_NCMBUTTONDOWN:
      return true;
    default:
      return false;
  }
}

void Mouse(Tracker& t, const MSG& msg) {
  const bool inside = InMenu(t, msg.pt);
  if (IsButtonDown(msg.message)) {
    if (!inside) {
      t.ended = true;  // the click outside ends the menu and goes nowhere
      return;
    }
    const int at = ItemAt(t, msg.pt);
    // A press only moves the highlight; the choice waits for the release, so the user can still
    // slide to another item.
    SetHot(t, at >= 0 && Selectable(t.items[static_cast<size_t>(at)]) ? at : -1, true);
    return;
  }
  switch (msg.message) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
      if (inside) {
        const int at = ItemAt(t, msg.pt);
        SetHot(t, at >= 0 && Selectable(t.items[static_cast<size_t>(at)]) ? at : -1, true);
      }
      return;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      if (msg.message == WM_RBUTTONUP && !(t.flags & TPM_RIGHTBUTTON)) return;
      // A release outside does nothing, so letting go of the button that opened the menu doesn't
      // close it.
      if (inside) Choose(t, ItemAt(t, msg.pt));
      return;
    default:
      return;
  }
}

HFONT MenuFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// The items' rectangles and the window's size.
SIZE Layout(Tracker& t) {
  // The window doesn't exist yet, so the text is measured on the screen's device context with the
  // menu font selected; the old font goes back before the release.
  HDC hdc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(hdc, t.font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(hdc, &metrics);
  const int itemHeight = metrics.tmHeight + 6;
  int widest = 0;
  for (const MenuItem& item : t.items) {
    if (item.flags & MF_SEPARATOR) continue;
    RECT r{0, 0, 0, 0};
    DrawTextW(hdc, item.text.c_str(), static_cast<int>(item.text.size()), &r, DT_CALCRECT | DT_SINGLELINE);
    widest = std::max<int>(widest, r.right);
  }
  SelectObject(hdc, old);
  ReleaseDC(nullptr, hdc);
  // With a widest text of 80 the width is 6 + 17 + 80 + 17 = 120. Item rectangles then run from 3
  // to 117, and Paint puts the text from 20 to 100, exactly the measured width.
  const int width = 2 * kFrame + kCheckColumn + widest + kRightColumn;
  int y = kFrame;
  // rects gets one entry for each item, separators included, so one index serves both vectors.
  t.rects.clear();
  for (const MenuItem& item : t.items) {
    const int h = (item.flags & MF_SEPARATOR) ? kSeparatorHeight : itemHeight;
    t.rects.push_back(RECT{kFrame, y, width - kFrame, y + h});
    y += h;
  }
  // With a text height of 13, items are 19 high; item, separator, item gives 3 + 19 + 9 + 19 + 3 =
  // 53.
  return SIZE{width, y + kFrame};
}

// Where the menu goes: at the point as the flags align it, flipped to the other side of the point
// when it would leave the work area of the point's monitor, then moved inside it.
POINT Place(POINT at, SIZE size, UINT flags) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &info);
  const RECT& work = info.rcWork;
  int x = at.x, y = at.y;
  if (flags & TPM_RIGHTALIGN) x -= size.cx;
  else if (flags & TPM_CENTERALIGN) x -= size.cx / 2;
  if (flags & TPM_BOTTOMALIGN) y -= size.cy;
  else if (flags & TPM_VCENTERALIGN) y -= size.cy / 2;
  // Flipping keeps the menu touching the point: at x 1900 with width 120 and a work area ending at
  // 1920, the right edge would be 2020, so x becomes 1780. Centred menus are not flipped, only
  // moved inside below.
  if (x + size.cx > work.right && !(flags & (TPM_RIGHTALIGN | TPM_CENTERALIGN))) x = at.x - size.cx;
  if (x < work.left && (flags & TPM_RIGHTALIGN)) x = at.x;
  if (y + size.cy > work.bottom && !(flags & (TPM_BOTTOMALIGN | TPM_VCENTERALIGN))) y = at.y - size.cy;
  if (y < work.top && (flags & TPM_BOTTOMALIGN)) y = at.y;
  // The left and top limits are applied last, so a menu larger than the work area keeps its left
  // and top edges visible and runs over on the far side.
  x = std::max<int>(std::min<int>(x, work.right - size.cx), work.left);
  y = std::max<int>(std::min<int>(y, work.bottom - size.cy), work.top);
  return POINT{x, y};
}

void Paint(HWND window, HDC hdc) {
  Tracker* t = t_tracker;
  RECT client{};
  GetClientRect(window, &client);
  FillRect(hdc, &client, GetSysColorBrush(COLOR_MENU));
  RECT edge = client;
  DrawEdge(hdc, &edge, EDGE_RAISED, BF_RECT);
  // t.window is set only after CreateWindowExW returns; a paint before that gets the background
  // and frame alone.
  if (!t || t->window != window) return;
  HGDIOBJ old = SelectObject(hdc, t->font);
  SetBkMode(hdc, TRANSPARENT);
  for (size_t i = 0; i < t->items.size(); ++i) {
    const MenuItem& item = t->items[i];
    const RECT& r = t->rects[i];
    if (item.flags & MF_SEPARATOR) {
      RECT line{r.left + 1, (r.top + r.bottom) / 2 - 1, r.right - 1, (r.top + r.bottom) / 2 + 1};
      DrawEdge(hdc, &line, EDGE_ETCHED, BF_TOP);
      continue;
    }
    const bool hot = static_cast<int>(i) == t->hot;
    const bool grey = (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
    if (hot) FillRect(hdc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    RECT text{r.left + kCheckColumn, r.top, r.right - kRightColumn, r.bottom};
    const UINT format = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
    if (grey && !hot) {
      // Greyed text is embossed: a highlight copy one pixel down and right under the grey one.
      RECT shadow = text;
      OffsetRect(&shadow, 1, 1);
      SetTextColor(hdc, GetSysColor(COLOR_3DHILIGHT));
      DrawTextW(hdc, item.text.c_str(), static_cast<int>(item.text.size()), &shadow, format);
    }
    SetTextColor(hdc, GetSysColor(grey ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    DrawTextW(hdc, item.text.c_str(), static_cast<int>(item.text.size()), &text, format);
  }
  SelectObject(hdc, old);
}

LRESULT CALLBACK MenuWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEACTIVATE:
      // The menu window must not take activation on a click, so the owner's window stays active
      // while the loop reads the keys.
      return MA_NOACTIVATE;
    case WM_ERASEBKGND:
      // Paint fills the whole client area itself, so the erase is reported as done and the
      // background isn't drawn twice.
      return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return platform::ui::AnswerPaint(window, message, wParam, Paint);
    case WM_CAPTURECHANGED:
      // Losing the mouse to another window ends the menu.
      if (t_tracker && t_tracker->window == window && reinterpret_cast<HWND>(lParam) != window) t_tracker->ended = true;
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

const wchar_t* MenuClass() {
  static std::once_flag once;
  platform::ui::RegisterControlClass(once, {.name = L"#32768", .proc = MenuWindowProc,
                                            .style = CS_SAVEBITS | CS_DBLCLKS | CS_GLOBALCLASS, .cursor = IDC_ARROW});
  return L"#32768";
}

bool IsKeyMessage(UINT message) { return message >= WM_KEYFIRST && message <= WM_KEYLAST; }
bool IsMouseMessage(UINT message) {
  return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || (message >= WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK);
}

// Finds an item by command or position.
MenuItem* FindItem(Menu& menu, UINT item, UINT flags) {
  // MF_BYCOMMAND is zero, so the lack of MF_BYPOSITION means a search by id. The first match wins
  // when ids repeat. Separators are skipped because they are stored with id 0 and would otherwise
  // answer for a command 0. The pointer is good only under the lock, as an append may move the
  // items.
  if (flags & MF_BYPOSITION) return item < menu.items.size() ? &menu.items[item] : nullptr;
  for (MenuItem& entry : menu.items)
    if (!(entry.flags & MF_SEPARATOR) && entry.id == item) return &entry;
  return nullptr;
}

}  // namespace

HMENU CreatePopupMenu() {
  std::lock_guard lock(MenuMutex());
  HMENU menu = reinterpret_cast<HMENU>(NextHandle());
  NextHandle() += 4;
  Menus()[menu] = Menu{};
  return menu;
}

BOOL DestroyMenu(HMENU menu) {
  std::lock_guard lock(MenuMutex());
  // Destroying a menu that is on show doesn't close it, as the Tracker works from its own copy.
  if (Menus().erase(menu) == 0) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  std::lock_guard lock(MenuMutex());
  return Menus().count(menu) != 0;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
  constexpr UINT kPopup = 0x0010u;  // MF_POPUP: sub-menus are not built
  if (flags & kPopup) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(MenuMutex());
  auto it = Menus().find(menu);
  if (it == Menus().end()) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  MenuItem item;
  // Only the state bits are stored, so other bits passed by the caller never show up in
  // GetMenuState.
  item.flags = flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR);
  item.id = (flags & MF_SEPARATOR) ? 0 : static_cast<UINT>(id);
  if (!(flags & MF_SEPARATOR) && text) item.text = text;
  it->second.items.push_back(std::move(item));
  return TRUE;
}

int GetMenuItemCount(HMENU menu) {
  std::lock_guard lock(MenuMutex());
  auto it = Menus().find(menu);
  if (it == Menus().end()) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return -1;
  }
  return static_cast<int>(it->second.items.size());
}

UINT GetMenuItemID(HMENU menu, int position) {
  std::lock_guard lock(MenuMutex());
  auto it = Menus().find(menu);
  if (it == Menus().end() || position < 0 || static_cast<size_t>(position) >= it->second.items.size()) return static_cast<UINT>(-1);
  const MenuItem& item = it->second.items[static_cast<size_t>(position)];
  return (item.flags & MF_SEPARATOR) ? static_cast<UINT>(-1) : item.id;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  std::lock_guard lock(MenuMutex());
  auto it = Menus().find(menu);
  // enable holds both the new state and the MF_BYPOSITION bit that tells FindItem how to read
  // item.
  MenuItem* entry = it == Menus().end() ? nullptr : FindItem(it->second, item, enable);
  // Zero already means that the item was enabled before, so a missing item needs the distinct
  // answer -1.
  if (!entry) return -1;
  const UINT previous = entry->flags & (MF_GRAYED | MF_DISABLED);
  entry->flags = (entry->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(previous);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lock(MenuMutex());
  auto it = Menus().find(menu);
  MenuItem* entry = it == Menus().end() ? nullptr : FindItem(it->second, item, flags);
  return entry ? entry->flags : static_cast<UINT>(-1);
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int max, UINT flags) {
  std::lock_guard lock(MenuMutex());
  auto it = Menus().find(menu);
  MenuItem* entry = it == Menus().end() ? nullptr : FindItem(it->second, item, flags);
  if (!entry) return 0;
  // Without a usable buffer the answer is the full length, not counting the terminator, so a
  // caller can size its buffer first.
  if (!buffer || max <= 0) return static_cast<int>(entry->text.size());
  // One place is kept for the terminator: with max 5, "Delete" is cut to "Dele" and the answer is
  // 4.
  const size_t n = std::min(entry->text.size(), static_cast<size_t>(max - 1));
  std::copy_n(entry->text.data(), n, buffer);
  buffer[n] = L'\0';
  return static_cast<int>(n);
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const void*) {
  return TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr);
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  if (!IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!IsMenu(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (t_tracker) {
    // One menu at a time on a thread.
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Tracker t;
  t.menu = menu;
  t.owner = owner;
  t.flags = flags;
  t.font = MenuFont();
  t_tracker = &t;
  // Clears the thread's pointer on each way out. Left set, it would dangle into a dead frame and
  // the check above would refuse further menus on the thread.
  struct Reset {
    ~Reset() { t_tracker = nullptr; }
  } reset;
  if (Notifies(t)) {
    // Sent without MenuMutex held: the handler may call AppendMenuW or EnableMenuItem, which lock
    // it, and the mutex is not recursive.
    SendMessageW(owner, WM_ENTERMENULOOP, TRUE, 0);
    SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, FALSE));
  }
  // What the owner made of the menu in WM_INITMENUPOPUP is what shows.
  {
    std::lock_guard lock(MenuMutex());
    auto it = Menus().find(menu);
    // If the handler destroyed the menu, items stays empty and a bare frame is shown.
    if (it != Menus().end()) t.items = it->second.items;
  }
  const SIZE size = Layout(t);
  const POINT at = Place(POINT{x, y}, size, flags);
  t.window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, MenuClass(), L"", WS_POPUP | WS_CLIPSIBLINGS, at.x, at.y,
                             size.cx, size.cy, owner, nullptr, nullptr, nullptr);
  if (!t.window) {
    if (Notifies(t)) SendMessageW(owner, WM_EXITMENULOOP, TRUE, 0);
    return FALSE;
  }
  SetWindowPos(t.window, HWND_TOPMOST, at.x, at.y, size.cx, size.cy, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  // Capture brings mouse messages from outside the menu to this window, which is how Mouse learns
  // of a click elsewhere on the screen.
  SetCapture(t.window);

  bool handled = true;  // a message was handled since the last WM_ENTERIDLE
  while (!t.ended) {
    // Dispatched messages run arbitrary handlers, which may destroy the owner or the menu window,
    // so both are checked on each round.
    if (!IsWindow(owner) || !IsWindow(t.window)) break;
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (handled && Notifies(t)) {
        handled = false;
        SendMessageW(owner, WM_ENTERIDLE, MSGF_MENU, reinterpret_cast<LPARAM>(t.window));
        // The handler may have posted messages or ended the menu, so the loop looks again before
        // it blocks in WaitMessage. With handled now false, the next empty look goes on to wait.
        continue;
      }
      WaitMessage();
      continue;
    }
    handled = true;
    if (msg.message == WM_QUIT) {
      // This loop has taken the quit message off the queue, so it is posted again for the outer
      // loop, with the same exit code.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (IsKeyMessage(msg.message)) {
      // Key releases and characters are dropped too: nothing typed while the menu is up reaches
      // the focus window.
      if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) Key(t, static_cast<UINT>(msg.wParam));
      continue;
    }
    if (IsMouseMessage(msg.message)) {
      Mouse(t, msg);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }

  // Capture is released only if the menu still has it, so another window's capture isn't taken
  // away.
  if (GetCapture() == t.window) ReleaseCapture();
  if (IsWindow(t.window)) {
    ShowWindow(t.window, SW_HIDE);
    DestroyWindow(t.window);
  }
  // From here GetMenuItemRect fails and EndMenu posts nothing, even when called from the handlers
  // of the closing messages.
  t.window = nullptr;
  if (Notifies(t) && IsWindow(owner)) {
    SendMessageW(owner, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    SendMessageW(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    SendMessageW(owner, WM_EXITMENULOOP, TRUE, 0);
  }
  // Zero stands for no choice here, so an item with id 0 can't be told from a cancelled menu.
  if (flags & TPM_RETURNCMD) return t.chosen ? static_cast<BOOL>(t.command) : 0;
  if (t.chosen && IsWindow(owner)) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(t.command, 0), 0);
  return TRUE;
}

BOOL GetMenuItemRect(HWND, HMENU menu, UINT item, LPRECT rect) {
  Tracker* t = t_tracker;
  if (!rect || !t || t->menu != menu || !t->window || item >= t->rects.size()) return FALSE;
  *rect = t->rects[item];
  // A RECT is passed as two points, its top left and bottom right corners, and both are mapped to
  // the screen.
  MapWindowPoints(t->window, nullptr, reinterpret_cast<POINT*>(rect), 2);
  return TRUE;
}

BOOL EndMenu() {
  if (!t_tracker) return FALSE;
  t_tracker->ended = true;
  // The loop may be blocked in WaitMessage; this empty message wakes it so that it sees the ended
  // flag.
  if (t_tracker->window) PostMessageW(t_tracker->window, WM_NULL, 0, 0);
  return TRUE;
}
