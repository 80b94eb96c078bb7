// The X11 presenter (the only file that uses Xlib). See X11Presenter.h.
//
// Threads: only the presenter's thread uses the X connection. It reads the window system under
// the wait engine's lock (a snapshot of the visible top-level windows), copies pixels with
// CaptureWindow (under each image's mutex) and hands input on with the raw-input calls and posted
// calls, none of which waits for another thread.
#include "platform/ui/present/X11Presenter.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ui/Screen.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/win32/Input.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/ThreadState.h"
#include "platform/win32/Utf16.h"
#include "platform/win32/WaitEngine.h"
#include "platform/win32/Window.h"
#include "platform/win32/WindowManager.h"
#include "platform/win32/Windows.h"

// After the window system's headers: Xlib's macros (None, Bool, Status, True, False) would
// otherwise meet their names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

namespace platform::ui {

namespace {

using win32::WaitEngine;
using win32::WindowManager;
using win32::WindowObject;

// ---- keys ----

struct KeyRow {
  KeySym keysym;
  UINT virtualKey;
};

// Keysyms with a virtual key of their own; letters and digits are handled by range. The shifted
// characters of the US layout give the key they are on.
constexpr KeyRow kKeys[] = {
    {XK_BackSpace, VK_BACK},     {XK_Tab, VK_TAB},           {XK_ISO_Left_Tab, VK_TAB},
    {XK_Return, VK_RETURN},      {XK_KP_Enter, VK_RETURN},   {XK_Escape, VK_ESCAPE},
    {XK_space, VK_SPACE},        {XK_Delete, VK_DELETE},     {XK_KP_Delete, VK_DELETE},
    {XK_Insert, VK_INSERT},      {XK_KP_Insert, VK_INSERT},  {XK_Home, VK_HOME},
    {XK_KP_Home, VK_HOME},       {XK_End, VK_END},           {XK_KP_End, VK_END},
    {XK_Prior, VK_PRIOR},        {XK_KP_Prior, VK_PRIOR},    {XK_Next, VK_NEXT},
    {XK_KP_Next, VK_NEXT},       {XK_Left, VK_LEFT},         {XK_KP_Left, VK_LEFT},
    {XK_Up, VK_UP},              {XK_KP_Up, VK_UP},          {XK_Right, VK_RIGHT},
    {XK_KP_Right, VK_RIGHT},     {XK_Down, VK_DOWN},         {XK_KP_Down, VK_DOWN},
    {XK_Shift_L, VK_SHIFT},      {XK_Shift_R, VK_SHIFT},     {XK_Control_L, VK_CONTROL},
    {XK_Control_R, VK_CONTROL},  {XK_Alt_L, VK_MENU},        {XK_Alt_R, VK_MENU},
    {XK_Meta_L, VK_MENU},        {XK_Meta_R, VK_MENU},       {XK_Caps_Lock, VK_CAPITAL},
    {XK_Num_Lock, VK_NUMLOCK},   {XK_Scroll_Lock, VK_SCROLL}, {XK_Pause, VK_PAUSE},
    {XK_Print, VK_SNAPSHOT},     {XK_Menu, VK_APPS},         {XK_Super_L, VK_LWIN},
    {XK_Super_R, VK_RWIN},       {XK_KP_Add, VK_ADD},        {XK_KP_Subtract, VK_SUBTRACT},
    {XK_KP_Multiply, VK_MULTIPLY}, {XK_KP_Divide, VK_DIVIDE}, {XK_KP_Decimal, VK_DECIMAL},
    {XK_KP_Separator, VK_SEPARATOR},
    {XK_minus, VK_OEM_MINUS},    {XK_underscore, VK_OEM_MINUS}, {XK_equal, VK_OEM_PLUS},
    {XK_plus, VK_OEM_PLUS},      {XK_comma, VK_OEM_COMMA},   {XK_less, VK_OEM_COMMA},
    {XK_period, VK_OEM_PERIOD},  {XK_greater, VK_OEM_PERIOD}, {XK_slash, VK_OEM_2},
    {XK_question, VK_OEM_2},     {XK_semicolon, VK_OEM_1},   {XK_colon, VK_OEM_1},
    {XK_apostrophe, VK_OEM_7},   {XK_quotedbl, VK_OEM_7},    {XK_bracketleft, VK_OEM_4},
    {XK_braceleft, VK_OEM_4},    {XK_backslash, VK_OEM_5},   {XK_bar, VK_OEM_5},
    {XK_bracketright, VK_OEM_6}, {XK_braceright, VK_OEM_6},  {XK_grave, VK_OEM_3},
    {XK_asciitilde, VK_OEM_3},   {XK_exclam, '1'},           {XK_at, '2'},
    {XK_numbersign, '3'},        {XK_dollar, '4'},           {XK_percent, '5'},
    {XK_asciicircum, '6'},       {XK_ampersand, '7'},        {XK_asterisk, '8'},
    {XK_parenleft, '9'},         {XK_parenright, '0'},
};

UINT VirtualKeyOf(KeySym keysym) {
  if (keysym >= XK_a && keysym <= XK_z) return static_cast<UINT>('A' + (keysym - XK_a));
  if (keysym >= XK_A && keysym <= XK_Z) return static_cast<UINT>('A' + (keysym - XK_A));
  if (keysym >= XK_0 && keysym <= XK_9) return static_cast<UINT>('0' + (keysym - XK_0));
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<UINT>(VK_NUMPAD0 + (keysym - XK_KP_0));
  if (keysym >= XK_F1 && keysym <= XK_F12) return static_cast<UINT>(VK_F1 + (keysym - XK_F1));
  for (const KeyRow& row : kKeys)
    if (row.keysym == keysym) return row.virtualKey;
  return 0;
}

// ---- the presenter ----

// One X window showing one top-level window.
struct Shown {
  HWND hwnd = nullptr;
  Window xwindow = 0;
  DWORD threadId = 0;
  RECT rect{};
  bool overrideRedirect = false;
  std::wstring title;
  std::deque<RECT> placed;   // places asked of the server whose ConfigureNotify has not come
  std::vector<RECT> exposed; // window coordinates
  bool whole = true;         // copy all of it (new, resized)
};

struct TopLevel {
  HWND hwnd;
  DWORD threadId;
  RECT rect;
  DWORD style;
  std::wstring title;
};

constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                            KeyReleaseMask | FocusChangeMask | StructureNotifyMask;

// The wake-up of the presenter's poll: made once, never closed, so that a drawing thread that
// signals while the presenter stops writes to it harmlessly.
int WakeFd() {
  static const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return fd;
}

void Wake() {
  const uint64_t one = 1;
  if (WakeFd() >= 0) {
    [[maybe_unused]] const ssize_t n = write(WakeFd(), &one, sizeof one);
  }
}

class Presenter {
 public:
  Presenter(Display* display, Visual* visual, int depth) : display_(display), visual_(visual), depth_(depth) {}

  // On the starting thread, before the presenter's thread runs: the screen is the display's
  // once StartPresenter answers.
  void Start();
  void Run();
  void Stop() {
    stopping_.store(true);
    Wake();
  }
  unsigned long WindowOf(HWND hwnd) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? 0 : it->second;
  }
  bool Flush(DWORD timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t ticket = ++flushAsked_;
    Wake();
    return flushed_cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [&] { return flushDone_ >= ticket || finished_; }) &&
           flushDone_ >= ticket;
  }

 private:
  void Finish();
  void Reconcile();
  void HandleEvent(XEvent& event);
  void CopyPixels();
  void UpdateCursorAndGrab();
  Shown* Find(Window xwindow) {
    for (auto& [hwnd, shown] : shown_)
      if (shown.xwindow == xwindow) return &shown;
    return nullptr;
  }
  void SyncModifiers(unsigned int state);
  static void PostToThread(DWORD threadId, std::function<void()> call) {
    win32::PostCallToThread(threadId, std::move(call), [] {});
  }

  Display* display_;
  Visual* visual_;
  int depth_;
  Colormap colormap_ = 0;
  Atom protocols_ = 0, deleteWindow_ = 0, netWmName_ = 0, utf8String_ = 0;
  Cursor sizeCursor_ = 0;
  bool sizeCursorShown_ = false;
  Window grabbed_ = 0;
  std::map<HWND, Shown> shown_;
  std::vector<HWND> order_;  // top first, as last told to the server
  std::atomic<bool> stopping_{false};

  std::mutex mutex_;
  std::condition_variable flushed_cv_;
  std::map<HWND, unsigned long> windows_;  // mutex_: for PresenterWindowOf
  uint64_t flushAsked_ = 0;                // mutex_
  uint64_t flushDone_ = 0;                 // mutex_
  bool finished_ = false;                  // mutex_
};

void Presenter::Start() {
  const int screen = DefaultScreen(display_);
  colormap_ = XCreateColormap(display_, RootWindow(display_, screen), visual_, AllocNone);
  protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
  deleteWindow_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
  netWmName_ = XInternAtom(display_, "_NET_WM_NAME", False);
  utf8String_ = XInternAtom(display_, "UTF8_STRING", False);
  sizeCursor_ = XCreateFontCursor(display_, XC_sb_h_double_arrow);
  // The monitor and the work area of the display (_NET_WORKAREA of the window manager, if any).
  const int width = DisplayWidth(display_, screen), height = DisplayHeight(display_, screen);
  RECT work{0, 0, width, height};
  Atom workArea = XInternAtom(display_, "_NET_WORKAREA", True);
  if (workArea != None) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, RootWindow(display_, screen), workArea, 0, 4, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32 && count >= 4) {
      const long* values = reinterpret_cast<const long*>(data);
      work = RECT{static_cast<LONG>(values[0]), static_cast<LONG>(values[1]), static_cast<LONG>(values[0] + values[2]),
                  static_cast<LONG>(values[1] + values[3])};
    }
    if (data) XFree(data);
  }
  SetScreenFromDisplay(width, height, work);
  SetDamageNotify(&Wake);
}

void Presenter::Finish() {
  SetDamageNotify(nullptr);
  if (grabbed_) XUngrabPointer(display_, CurrentTime);
  for (auto& [hwnd, shown] : shown_) XDestroyWindow(display_, shown.xwindow);
  shown_.clear();
  XFreeCursor(display_, sizeCursor_);
  XFreeColormap(display_, colormap_);
  XCloseDisplay(display_);
  ResetScreen();
  std::lock_guard<std::mutex> lock(mutex_);
  windows_.clear();
  finished_ = true;
  flushed_cv_.notify_all();
}

void Presenter::Reconcile() {
  std::vector<TopLevel> tops;  // top first
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    WindowManager& manager = WindowManager::Instance();
    for (HWND hwnd : manager.topLevels) {
      auto window = manager.FindLocked(hwnd);
      if (!window || window->state != WindowObject::State::Alive || window->messageOnly || !(window->style & WS_VISIBLE))
        continue;
      const RECT& r = window->windowRect;
      if (r.right <= r.left || r.bottom <= r.top) continue;
      tops.push_back(TopLevel{hwnd, window->threadId, r, window->style, window->text});
    }
  }
  // Gone or hidden windows.
  for (auto it = shown_.begin(); it != shown_.end();) {
    const bool kept = std::any_of(tops.begin(), tops.end(), [&](const TopLevel& t) { return t.hwnd == it->first; });
    if (kept) {
      ++it;
      continue;
    }
    if (grabbed_ == it->second.xwindow) {
      XUngrabPointer(display_, CurrentTime);
      grabbed_ = 0;
    }
    XDestroyWindow(display_, it->second.xwindow);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      windows_.erase(it->first);
    }
    it = shown_.erase(it);
  }
  const int screen = DefaultScreen(display_);
  for (const TopLevel& top : tops) {
    const int width = top.rect.right - top.rect.left, height = top.rect.bottom - top.rect.top;
    auto found = shown_.find(top.hwnd);
    if (found == shown_.end()) {
      Shown shown;
      shown.hwnd = top.hwnd;
      shown.threadId = top.threadId;
      shown.rect = top.rect;
      // Pop-ups without a caption (drop-down lists, menus, tool tips, calendars) are placed by
      // the system itself, outside the window manager's control.
      shown.overrideRedirect = (top.style & WS_POPUP) && (top.style & WS_CAPTION) != WS_CAPTION;
      XSetWindowAttributes attributes{};
      attributes.override_redirect = shown.overrideRedirect ? True : False;
      attributes.event_mask = kEventMask;
      attributes.colormap = colormap_;
      attributes.border_pixel = 0;
      attributes.background_pixmap = None;
      shown.xwindow = XCreateWindow(display_, RootWindow(display_, screen), top.rect.left, top.rect.top,
                                    static_cast<unsigned>(width), static_cast<unsigned>(height), 0, depth_,
                                    InputOutput, visual_,
                                    CWOverrideRedirect | CWEventMask | CWColormap | CWBorderPixel | CWBackPixmap,
                                    &attributes);
      XSetWMProtocols(display_, shown.xwindow, &deleteWindow_, 1);
      // A window manager keeps the window where the system put it.
      XSizeHints hints{};
      hints.flags = PPosition | USPosition;
      hints.x = top.rect.left;
      hints.y = top.rect.top;
      XSetWMNormalHints(display_, shown.xwindow, &hints);
      shown.placed.push_back(top.rect);
      XMapWindow(display_, shown.xwindow);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        windows_[top.hwnd] = shown.xwindow;
      }
      found = shown_.emplace(top.hwnd, std::move(shown)).first;
    } else if (!EqualRect(&found->second.rect, &top.rect)) {
      Shown& shown = found->second;
      if (shown.rect.right - shown.rect.left != width || shown.rect.bottom - shown.rect.top != height) shown.whole = true;
      shown.rect = top.rect;
      shown.placed.push_back(top.rect);
      XMoveResizeWindow(display_, shown.xwindow, top.rect.left, top.rect.top, static_cast<unsigned>(width),
                        static_cast<unsigned>(height));
    }
    Shown& shown = found->second;
    if (shown.title != top.title) {
      shown.title = top.title;
      const std::string utf8 = ToUtf8(top.title);
      XChangeProperty(display_, shown.xwindow, netWmName_, utf8String_, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
      std::string latin1;
      for (wchar_t c : top.title) latin1 += c < 0x100 ? static_cast<char>(c) : '?';
      XStoreName(display_, shown.xwindow, latin1.c_str());
    }
  }
  // The stacking order of the system, top first.
  std::vector<HWND> order;
  for (const TopLevel& top : tops) order.push_back(top.hwnd);
  if (order != order_) {
    std::vector<Window> stack;
    for (HWND hwnd : order) stack.push_back(shown_[hwnd].xwindow);
    if (!stack.empty()) {
      XRaiseWindow(display_, stack.front());
      XRestackWindows(display_, stack.data(), static_cast<int>(stack.size()));
    }
    order_ = order;
  }
}

void Presenter::CopyPixels() {
  for (auto& [hwnd, shown] : shown_) {
    std::vector<RECT> rects = TakeDamage(hwnd);
    rects.insert(rects.end(), shown.exposed.begin(), shown.exposed.end());
    shown.exposed.clear();
    if (shown.whole) {
      rects.assign(1, RECT{0, 0, shown.rect.right - shown.rect.left, shown.rect.bottom - shown.rect.top});
      shown.whole = false;
    }
    if (rects.empty()) continue;
    Capture capture = CaptureWindow(hwnd);
    if (capture.width <= 0 || capture.height <= 0) continue;
    XImage* image = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                                 reinterpret_cast<char*>(capture.pixels.data()), static_cast<unsigned>(capture.width),
                                 static_cast<unsigned>(capture.height), 32, capture.width * 4);
    if (!image) continue;
    image->byte_order = LSBFirst;  // the pixels as they lie in memory here: B, G, R, A
    GC gc = XCreateGC(display_, shown.xwindow, 0, nullptr);
    for (RECT r : rects) {
      const RECT all{0, 0, capture.width, capture.height};
      if (!IntersectRect(&r, &r, &all)) continue;
      XPutImage(display_, shown.xwindow, gc, image, r.left, r.top, r.left, r.top, static_cast<unsigned>(r.right - r.left),
                static_cast<unsigned>(r.bottom - r.top));
    }
    XFreeGC(display_, gc);
    image->data = nullptr;  // the capture's
    XDestroyImage(image);
  }
}

void Presenter::UpdateCursorAndGrab() {
  const bool sizing = GetCursor() == LoadCursorW(nullptr, IDC_SIZEWE);
  if (sizing != sizeCursorShown_) {
    for (auto& [hwnd, shown] : shown_) {
      if (sizing)
        XDefineCursor(display_, shown.xwindow, sizeCursor_);
      else
        XUndefineCursor(display_, shown.xwindow);
    }
    sizeCursorShown_ = sizing;
  }
  // A menu or a dropped list holds the mouse capture in its pop-up: the pointer is grabbed so
  // that a click outside any of the system's windows reaches it too, and dismisses it.
  Window wanted = 0;
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    WindowManager& manager = WindowManager::Instance();
    for (auto& [hwnd, shown] : shown_) {
      if (!shown.overrideRedirect) continue;
      auto thread = win32::ThreadState::Find(shown.threadId);
      win32::MessageQueue* queue = thread ? win32::MessageQueue::OfLocked(*thread) : nullptr;
      if (!queue || !queue->capture) continue;
      HWND root = queue->capture;
      for (auto w = manager.FindLocked(root); w && w->parent; w = manager.FindLocked(w->parent)) root = w->parent;
      if (root == hwnd) wanted = shown.xwindow;
    }
  }
  if (wanted != grabbed_) {
    if (grabbed_) XUngrabPointer(display_, CurrentTime);
    grabbed_ = 0;
    if (wanted && XGrabPointer(display_, wanted, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                               GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess)
      grabbed_ = wanted;
  }
}

// Shift and Ctrl as the event says they are, for events whose own modifier presses were not
// seen (sent with XSendEvent, or pressed before the window had the focus).
void Presenter::SyncModifiers(unsigned int state) {
  const struct {
    unsigned int mask;
    UINT key;
  } modifiers[] = {{ShiftMask, VK_SHIFT}, {ControlMask, VK_CONTROL}};
  for (const auto& m : modifiers) {
    const bool down = (state & m.mask) != 0;
    const bool known = (GetAsyncKeyState(static_cast<int>(m.key)) & 0x8000) != 0;
    if (down != known) InjectKeyEvent(m.key, down);
  }
}

void Presenter::HandleEvent(XEvent& event) {
  Shown* shown = Find(event.xany.window);
  if (!shown) return;
  switch (event.type) {
    case Expose:
      shown->exposed.push_back(RECT{event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                                    event.xexpose.y + event.xexpose.height});
      break;
    case ButtonPress:
    case ButtonRelease: {
      const bool down = event.type == ButtonPress;
      const POINT point{shown->rect.left + event.xbutton.x, shown->rect.top + event.xbutton.y};
      SyncModifiers(event.xbutton.state);
      switch (event.xbutton.button) {
        case Button1: InjectMouseEvent(down ? WM_LBUTTONDOWN : WM_LBUTTONUP, point); break;
        case Button2: InjectMouseEvent(down ? WM_MBUTTONDOWN : WM_MBUTTONUP, point); break;
        case Button3: InjectMouseEvent(down ? WM_RBUTTONDOWN : WM_RBUTTONUP, point); break;
        // The wheel: one notch per press, away from the user first.
        case Button4: if (down) InjectMouseEvent(WM_MOUSEWHEEL, point, WHEEL_DELTA); break;
        case Button5: if (down) InjectMouseEvent(WM_MOUSEWHEEL, point, -WHEEL_DELTA); break;
        default: break;
      }
      break;
    }
    case MotionNotify:
      InjectMouseEvent(WM_MOUSEMOVE, POINT{shown->rect.left + event.xmotion.x, shown->rect.top + event.xmotion.y});
      break;
    case KeyPress:
    case KeyRelease: {
      char buffer[32] = {};
      KeySym keysym = NoSymbol;
      const int length = XLookupString(&event.xkey, buffer, sizeof buffer - 1, &keysym, nullptr);
      const PresentedKey key = KeyOfKeysym(keysym, std::string(buffer, static_cast<size_t>(std::max(0, length))));
      if (!key.virtualKey) break;
      if (key.virtualKey != VK_SHIFT && key.virtualKey != VK_CONTROL) SyncModifiers(event.xkey.state);
      const bool down = event.type == KeyPress;
      InjectKeyEvent(key.virtualKey, down, down ? key.text : std::wstring());
      break;
    }
    case FocusIn:
      if (event.xfocus.mode == NotifyGrab || event.xfocus.detail == NotifyPointer) break;
      PostToThread(shown->threadId, [hwnd = shown->hwnd] {
        if (IsWindow(hwnd)) SetForegroundWindow(hwnd);
      });
      break;
    case FocusOut:
      if (event.xfocus.mode == NotifyGrab || event.xfocus.detail == NotifyPointer ||
          event.xfocus.detail == NotifyInferior)
        break;
      PostToThread(shown->threadId, [hwnd = shown->hwnd] {
        if (GetActiveWindow() == hwnd) SetActiveWindow(nullptr);
      });
      break;
    case ConfigureNotify: {
      const XConfigureEvent& c = event.xconfigure;
      RECT place{c.x, c.y, c.x + c.width, c.y + c.height};
      // The answer to a place the presenter asked for: nothing to tell.
      auto asked = std::find_if(shown->placed.begin(), shown->placed.end(), [&](const RECT& r) {
        return r.right - r.left == c.width && r.bottom - r.top == c.height;
      });
      if (!c.send_event && asked != shown->placed.end()) {
        shown->placed.erase(shown->placed.begin(), asked + 1);
        break;
      }
      // A window manager tells the place on the screen in a synthetic event; a real one (from a
      // reparenting window manager) gives the place in its frame, so only its size counts.
      if (!c.send_event) place = RECT{shown->rect.left, shown->rect.top, shown->rect.left + c.width, shown->rect.top + c.height};
      if (EqualRect(&place, &shown->rect)) break;
      PostToThread(shown->threadId, [hwnd = shown->hwnd, place] {
        if (IsWindow(hwnd))
          SetWindowPos(hwnd, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
      });
      break;
    }
    case ClientMessage:
      if (event.xclient.message_type == protocols_ && static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow_)
        PostToThread(shown->threadId, [hwnd = shown->hwnd] {
          if (IsWindow(hwnd)) SendMessageW(hwnd, WM_CLOSE, 0, 0);
        });
      break;
    default:
      break;
  }
}

void Presenter::Run() {
  pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {WakeFd(), POLLIN, 0}};
  while (!stopping_.load()) {
    uint64_t ticket;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ticket = flushAsked_;
    }
    const bool flushing = ticket != 0 && ticket != flushDone_;
    // A flush makes the server answer, so that every event sent before it is here to be read.
    if (flushing) XSync(display_, False);
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
      HandleEvent(event);
    }
    Reconcile();
    UpdateCursorAndGrab();
    CopyPixels();
    if (flushing) {
      // The windows mapped or moved in this turn answer with Expose and ConfigureNotify: one
      // more round takes them in.
      XSync(display_, False);
      for (int round = 0; round < 4 && XPending(display_); ++round) {
        while (XPending(display_)) {
          XEvent event;
          XNextEvent(display_, &event);
          HandleEvent(event);
        }
        CopyPixels();
        XSync(display_, False);
      }
      std::lock_guard<std::mutex> lock(mutex_);
      flushDone_ = ticket;
      flushed_cv_.notify_all();
      continue;
    }
    XFlush(display_);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (flushAsked_ != flushDone_) continue;
    }
    // Hidden, moved and destroyed windows draw nothing: a slow poll finds them.
    if (poll(fds, 2, 50) > 0 && (fds[1].revents & POLLIN)) {
      uint64_t count;
      [[maybe_unused]] ssize_t n = read(WakeFd(), &count, sizeof count);
    }
  }
  Finish();
}

struct State {
  std::mutex mutex;
  std::unique_ptr<Presenter> presenter;
  std::thread thread;
};

State& TheState() {
  static State* state = new State;  // used until the process ends
  return *state;
}

// An X error (a window that went away between two requests, say) is no reason to end the
// process, which Xlib's default handler does: it is reported and the presenter goes on.
int OnXError(Display* display, XErrorEvent* error) {
  char text[128] = {};
  XGetErrorText(display, error->error_code, text, sizeof text - 1);
  std::fprintf(stderr, "presenter: X error %d (%s) of request %d\n", error->error_code, text, error->request_code);
  return 0;
}

}  // namespace

PresentedKey KeyOfKeysym(unsigned long keysym, const std::string& latin1Text) {
  PresentedKey key;
  key.virtualKey = VirtualKeyOf(static_cast<KeySym>(keysym));
  for (unsigned char c : latin1Text)
    if (c >= 0x20 && c != 0x7F) key.text += static_cast<wchar_t>(c);
  if (key.text.size() != latin1Text.size()) key.text.clear();  // control characters: the layout's
  // Keysyms of Unicode characters beyond Latin-1 (0x01000000 + the code point).
  if (latin1Text.empty() && keysym > 0x010000FF && keysym <= 0x0110FFFF) {
    const auto code = static_cast<char32_t>(keysym - 0x01000000);
    if (code < 0x10000) {
      key.text = std::wstring(1, static_cast<wchar_t>(code));
    } else {
      key.text = std::wstring{static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10)),
                              static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF))};
    }
  }
  if (!key.virtualKey && !key.text.empty()) key.virtualKey = VK_PACKET;
  // Keys whose characters the layout knows type them from there (the keypad, space, letters
  // with Ctrl): only text beyond the layout is handed on.
  return key;
}

bool StartPresenter() {
  State& state = TheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.presenter) return true;
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    std::fprintf(stderr, "presenter: DISPLAY is not set; the user interface runs without a display\n");
    return false;
  }
  // The tests' own connections and the presenter's live on different threads.
  XInitThreads();
  XSetErrorHandler(&OnXError);
  Display* display = XOpenDisplay(name);
  if (!display) {
    std::fprintf(stderr, "presenter: cannot open display \"%s\"; the user interface runs without a display\n", name);
    return false;
  }
  XVisualInfo info{};
  if (!XMatchVisualInfo(display, DefaultScreen(display), 24, TrueColor, &info) || info.red_mask != 0xFF0000 ||
      info.green_mask != 0xFF00 || info.blue_mask != 0xFF) {
    std::fprintf(stderr, "presenter: display \"%s\" has no 24-bit TrueColor visual; the user interface runs without a display\n",
                 name);
    XCloseDisplay(display);
    return false;
  }
  state.presenter = std::make_unique<Presenter>(display, info.visual, info.depth);
  state.presenter->Start();
  state.thread = std::thread([p = state.presenter.get()] { p->Run(); });
  // Named before StartPresenter answers (as /proc and debuggers show it).
  pthread_setname_np(state.thread.native_handle(), "ui-presenter");
  return true;
}

void StopPresenter() {
  State& state = TheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.presenter) return;
  state.presenter->Stop();
  state.thread.join();
  state.presenter.reset();
}

bool PresenterRunning() {
  State& state = TheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.presenter != nullptr;
}

namespace test {

unsigned long PresenterWindowOf(HWND topLevel) {
  State& state = TheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.presenter ? state.presenter->WindowOf(topLevel) : 0;
}

bool PresenterFlush(DWORD timeoutMs) {
  State& state = TheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.presenter && state.presenter->Flush(timeoutMs);
}

}  // namespace test

namespace {

// VALVEPOS_UI_DISPLAY=1 shows the user interface from the start; at exit the presenter stops.
struct AutoStart {
  AutoStart() {
    const char* wanted = std::getenv("VALVEPOS_UI_DISPLAY");
    if (wanted && std::strcmp(wanted, "1") == 0) StartPresenter();
  }
  ~AutoStart() { StopPresenter(); }
} g_autoStart;

}  // namespace

}  // namespace platform::ui
