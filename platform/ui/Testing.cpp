/*
 * Records the messages delivered to window procedures as readable lines, injects keyboard and
 * mouse input, pumps the calling thread and prints window trees. One recorder, installed in the
 * window manager as delivery observer, offers each delivery to the registered logs; a log filters
 * it and keeps its own copy. Names set for windows live in a table apart from the window objects,
 * which are read under the WaitEngine lock. Locks nest in one order: recorder, log, then either
 * the name table or the engine lock, and those last two are not held together.
 */
#include "platform/ui/Testing.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <iterator>
#include <map>

#include "platform/ui/MessageNames.h"
#include "platform/win32/Input.h"
#include "platform/win32/Messages.h"
#include "platform/win32/VirtualClock.h"
#include "platform/win32/Threads.h"
#include "platform/win32/WaitEngine.h"
#include "platform/win32/Window.h"
#include "platform/win32/WindowManager.h"

namespace platform::ui::test {

namespace {

using win32::WaitEngine;
using win32::WindowClass;
using win32::WindowManager;
using win32::WindowObject;

// The mutex guards byWindow. An entry stays until SetLogName removes it, so a named window keeps
// its name in log lines even when its object can no longer be found.
struct Names {
  std::mutex mutex;
  std::map<HWND, std::wstring> byWindow;
};
Names& LogNames() {
  // Created on first use and not deleted, so the table can still be used while other statics are
  // destroyed at exit.
  static auto* names = new Names;
  return *names;
}

// Leaves name untouched when the window has no entry; DumpWindowTree relies on this and passes the
// class name in as the default.
bool FindName(HWND hwnd, std::wstring& name) {
  Names& names = LogNames();
  std::lock_guard<std::mutex> lock(names.mutex);
  auto it = names.byWindow.find(hwnd);
  if (it == names.byWindow.end()) return false;
  name = it->second;
  return true;
}

// The class a window shows in logs: an automatic ATL name gives way to the class it superclasses.
std::wstring ShownClass(const WindowClass* windowClass) {
  if (!windowClass) return L"#32769";  // the desktop's class on Windows
  // rfind with position 0 matches only at the start of the name. "ATL:0042" over "Edit" shows as
  // "Edit"; without a base class it stays "ATL:0042".
  if (windowClass->name.rfind(L"ATL:", 0) == 0 && !windowClass->baseName.empty()) return windowClass->baseName;
  return windowClass->name;
}

// The class that tells a control's notification codes apart.
std::wstring KindOf(HWND hwnd) {
  // Takes the engine lock itself, so a caller must not already hold it. Unlike ShownClass it
  // prefers the base class whenever there is one: a control "MyEdit" built on "Edit" sends Edit's
  // codes.
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  auto window = WindowManager::Instance().FindLocked(hwnd);
  if (!window || !window->windowClass) return L"";
  return window->windowClass->baseName.empty() ? window->windowClass->name : window->windowClass->baseName;
}

// The caller holds the engine lock for as long as it uses the window object.
std::wstring NameOfObjectLocked(const WindowObject& window) {
  std::wstring name = ShownClass(window.windowClass.get());
  if (window.parent) name += L"#" + std::to_wstring(static_cast<int>(window.id));
  return name;
}

// The macros sign-extend each half, so points left of or above the origin stay negative:
// 0x0005FFF6 gives "(-10,5)".
std::wstring PointText(LPARAM lParam) {
  return L"(" + std::to_wstring(GET_X_LPARAM(lParam)) + L"," + std::to_wstring(GET_Y_LPARAM(lParam)) + L")";
}

std::wstring HitTestName(LRESULT code) {
  // Indexed by the hit-test code itself, so the order must follow the values from HTNOWHERE (0) to
  // HTBORDER (18). The negative codes are handled before the lookup, and a code past the end is
  // shown by number, such as "ht=20".
  static const wchar_t* const names[] = {L"HTNOWHERE", L"HTCLIENT", L"HTCAPTION", L"HTSYSMENU", L"HTGROWBOX",
                                         L"HTMENU", L"HTHSCROLL", L"HTVSCROLL", L"HTMINBUTTON", L"HTMAXBUTTON",
                                         L"HTLEFT", L"HTRIGHT", L"HTTOP", L"HTTOPLEFT", L"HTTOPRIGHT",
                                         L"HTBOTTOM", L"HTBOTTOMLEFT", L"HTBOTTOMRIGHT", L"HTBORDER"};
  if (code == HTERROR) return L"HTERROR";
  if (code == HTTRANSPARENT) return L"HTTRANSPARENT";
  if (code >= 0 && code < static_cast<LRESULT>(std::size(names))) return names[code];
  return L"ht=" + std::to_wstring(code);
}

// Runs during the delivery with the recorder's mutex held, so nothing here may send a window
// message: the nested delivery would lock that mutex again on the same thread. An empty result
// adds nothing to the line.
std::wstring Details(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      const WORD code = HIWORD(wParam);
      const std::wstring id = L" id=" + std::to_wstring(LOWORD(wParam));
      // Without a sending control the high word tells the source: wParam 0x00010065 gives
      // "accelerator id=101", 0x00000065 gives "menu id=101".
      if (lParam == 0) return (code == 1 ? L"accelerator" : L"menu") + id;
      // The same code number means different things to different control classes, so the sender's
      // class is looked up first.
      return CommandCodeName(KindOf(reinterpret_cast<HWND>(lParam)), code) + id;
    }
    case WM_NOTIFY: {
      // The header belongs to the sender and need not outlive the delivery, which is why the text
      // is built now and not when the log is read.
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (!header) return L"";
      return NotifyCodeName(header->code) + L" id=" + std::to_wstring(header->idFrom);
    }
    case WM_PARENTNOTIFY: {
      const WORD event = LOWORD(wParam);
      // For these two events the high word of wParam is the child's id; for the mouse events
      // lParam holds a point instead.
      if (event == WM_CREATE || event == WM_DESTROY)
        return MessageNameOf(event) + L" id=" + std::to_wstring(HIWORD(wParam));
      return MessageNameOf(event) + L" (" + std::to_wstring(GET_X_LPARAM(lParam)) + L"," +
             std::to_wstring(GET_Y_LPARAM(lParam)) + L")";
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      return KeyName(static_cast<UINT>(wParam));
    case WM_CHAR:
    case WM_SYSCHAR:
      return CharacterName(static_cast<UINT>(wParam));
    case WM_TIMER:
      return L"id=" + std::to_wstring(wParam);
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    // This and WM_NCHITTEST carry screen coordinates, the mouse messages above client coordinates,
    // all packed alike. A context menu opened from the keyboard shows as "(-1,-1)".
    case WM_CONTEXTMENU:
    case WM_NCHITTEST:
      return PointText(lParam);
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONUP:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONUP:
    case WM_NCMBUTTONDBLCLK:
      return HitTestName(static_cast<LRESULT>(wParam)) + L" " + PointText(lParam);
    case WM_MOUSEWHEEL:
      // The turn is the signed high word: 0xFF88 gives "delta=-120".
      return L"delta=" + std::to_wstring(static_cast<short>(HIWORD(wParam))) + L" " + PointText(lParam);
    case WM_SETCURSOR:
    case WM_MOUSEACTIVATE:
      // The hit-test code comes as 16 bits, and the cast to short restores its sign: 0xFFFE
      // becomes -2, HTERROR, instead of 65534. The high word is the mouse message that caused this
      // one.
      return HitTestName(static_cast<short>(LOWORD(lParam))) + L" " + MessageNameOf(HIWORD(lParam));
    case WM_ACTIVATE:
      // Only the low word is the state; the high word tells whether the window is minimized.
      return LOWORD(wParam) == WA_INACTIVE ? L"WA_INACTIVE" : LOWORD(wParam) == WA_CLICKACTIVE ? L"WA_CLICKACTIVE" : L"WA_ACTIVE";
    default:
      return L"";
  }
}

}  // namespace

// The one delivery observer: hands each delivery to the logs that want it.
class LogRecorder : public win32::DeliveryObserver {
 public:
  static LogRecorder& Instance() {
    // The first log installs the observer. The recorder is not deleted, so the pointer given to
    // the window manager stays valid.
    static auto* recorder = [] {
      auto* made = new LogRecorder;
      WindowManager::Instance().SetDeliveryObserver(made);
      return made;
    }();
    return *recorder;
  }

  // The pointer is borrowed: the log must take itself out with Remove before it dies.
  void Add(MessageLog* log) {
    std::lock_guard<std::mutex> lock(mutex_);
    logs_.push_back(log);
  }
  void Remove(MessageLog* log) {
    // Waits for a delivery in progress on another thread, so once Remove returns the recorder no
    // longer touches the log.
    std::lock_guard<std::mutex> lock(mutex_);
    logs_.erase(std::remove(logs_.begin(), logs_.end(), log), logs_.end());
  }

  void Delivering(const win32::Delivery& delivery) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (logs_.empty()) return;
    const DWORD thread = GetCurrentThreadId();
    MessageLog::Entry entry;
    entry.hwnd = delivery.hwnd;
    entry.message = delivery.message;
    entry.wParam = delivery.wParam;
    entry.lParam = delivery.lParam;
    entry.posted = delivery.posted;
    // The line is built for the first log that wants the message and shared with the rest; a
    // message no log wants is never formatted.
    bool formatted = false;
    for (MessageLog* log : logs_) {
      std::lock_guard<std::mutex> logLock(log->mutex_);
      if (!log->Wants(entry, thread)) continue;
      if (!formatted) {
        const std::wstring details = Details(delivery.message, delivery.wParam, delivery.lParam);
        entry.line = LogName(delivery.hwnd) + L" <- " + MessageNameOf(delivery.message) +
                     (details.empty() ? L"" : L" " + details);
        formatted = true;
      }
      // Each log gets its own copy because the depth depends on the log.
      MessageLog::Entry kept = entry;
      // Depth counts from where the log was created, on its own thread only: with a base of 2, a
      // delivery at depth 3 is kept as 1. One at depth 1, after the creating handler has returned,
      // would give -1 and is held at 0.
      kept.depth = std::max(0, delivery.depth - (thread == log->threadId_ ? log->baseDepth_ : 0));
      log->entries_.push_back(std::move(kept));
    }
  }

 private:
  std::mutex mutex_;
  std::vector<MessageLog*> logs_;
};

// Affects lines formatted from now on; entries already recorded keep their text.
void SetLogName(HWND hwnd, const std::wstring& name) {
  Names& names = LogNames();
  std::lock_guard<std::mutex> lock(names.mutex);
  if (name.empty()) names.byWindow.erase(hwnd);
  else names.byWindow[hwnd] = name;
}

std::wstring LogName(HWND hwnd) {
  std::wstring name;
  // The name table's mutex is released again before the engine lock is taken.
  if (FindName(hwnd, name)) return name;
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  auto window = hwnd ? WindowManager::Instance().FindLocked(hwnd) : nullptr;
  return window ? NameOfObjectLocked(*window) : L"?";
}

std::wstring MessageName(UINT message) { return MessageNameOf(message); }

// Thread and base depth are set before the log is registered, since a delivery on another thread
// can reach it as soon as Add returns.
MessageLog::MessageLog() : threadId_(GetCurrentThreadId()), baseDepth_(WindowManager::CurrentDepth()) {
  LogRecorder::Instance().Add(this);
}

// Runs before the members are destroyed, so the log leaves the recorder while its mutex and
// entries still exist.
MessageLog::~MessageLog() { LogRecorder::Instance().Remove(this); }

MessageLog& MessageLog::Window(HWND hwnd) {
  std::lock_guard<std::mutex> lock(mutex_);
  windows_.push_back(hwnd);
  return *this;
}

MessageLog& MessageLog::Subtree(HWND hwnd) {
  std::lock_guard<std::mutex> lock(mutex_);
  subtrees_.push_back(hwnd);
  return *this;
}

// Both ends are included: Range(WM_SIZE, WM_SIZE) passes that one message. Several ranges add up.
MessageLog& MessageLog::Range(UINT first, UINT last) {
  std::lock_guard<std::mutex> lock(mutex_);
  ranges_.emplace_back(first, last);
  return *this;
}

MessageLog& MessageLog::AllThreads() {
  std::lock_guard<std::mutex> lock(mutex_);
  allThreads_ = true;
  return *this;
}

// Called by the recorder with this log's mutex held. Thread, range and window must all pass; a
// listed window or a listed subtree is enough for the last.
bool MessageLog::Wants(const Entry& entry, DWORD threadId) const {
  if (!allThreads_ && threadId != threadId_) return false;
  if (!ranges_.empty() && std::none_of(ranges_.begin(), ranges_.end(), [&](const auto& range) {
        return entry.message >= range.first && entry.message <= range.second;
      }))
    return false;
  if (windows_.empty() && subtrees_.empty()) return true;
  if (std::find(windows_.begin(), windows_.end(), entry.hwnd) != windows_.end()) return true;
  if (subtrees_.empty()) return false;
  // Taken only once the cheaper tests have left the question open, as the tree walk needs it.
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  return std::any_of(subtrees_.begin(), subtrees_.end(), [&](HWND root) {
    return WindowManager::Instance().IsSelfOrDescendantLocked(root, entry.hwnd);
  });
}

std::vector<std::wstring> MessageLog::Lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::wstring> lines;
  lines.reserve(entries_.size());
  // The recorder keeps depth at 0 or above, so the conversion to size_t cannot wrap. Depth 2 gives
  // four spaces.
  for (const Entry& entry : entries_) lines.push_back(std::wstring(2 * static_cast<size_t>(entry.depth), L' ') + entry.line);
  return lines;
}

std::vector<MessageLog::Entry> MessageLog::Entries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A copy, so recording can go on. Pointers carried in wParam or lParam may no longer be valid by
  // the time it is read.
  return entries_;
}

std::vector<UINT> MessageLog::Messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<UINT> messages;
  for (const Entry& entry : entries_) messages.push_back(entry.message);
  return messages;
}

std::wstring MessageLog::Text() const {
  std::wstring text;
  // Lines() takes the mutex, which is not recursive; locking it here as well would deadlock.
  for (const std::wstring& line : Lines()) text += line + L"\n";
  return text;
}

void MessageLog::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The filters, the base depth and the registration stay, so recording goes on as before.
  entries_.clear();
}

size_t PumpUntilIdle(size_t limit) {
  size_t count = 0;
  bool quit = false;
  int quitCode = 0;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // PM_REMOVE has already taken the message off the queue, so its exit code is saved here. It is
    // neither dispatched nor counted.
    if (msg.message == WM_QUIT) {
      quit = true;
      quitCode = static_cast<int>(msg.wParam);
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    // Counting before the test means a limit of 0 is in practice no limit.
    if (++count == limit) {
      std::fprintf(stderr, "PumpUntilIdle: still not idle after %zu messages (the last one 0x%04X)\n", count,
                   msg.message);
      break;
    }
  }
  // Posted again only after the loop, which would otherwise fetch it itself; the caller's own
  // message loop can then still see it.
  if (quit) PostQuitMessage(quitCode);
  return count;
}

void KeyDown(UINT virtualKey) { platform::InjectKeyEvent(virtualKey, true); }

void KeyUp(UINT virtualKey) { platform::InjectKeyEvent(virtualKey, false); }

void Key(UINT virtualKey, unsigned modifiers) {
  // Parallel to bits. The second loop runs backwards so the modifiers nest: Ctrl+Shift+S is Ctrl,
  // Shift and S down, then S, Shift and Ctrl up.
  const UINT order[] = {VK_CONTROL, VK_MENU, VK_SHIFT};
  const unsigned bits[] = {kCtrl, kAlt, kShift};
  for (int i = 0; i < 3; ++i)
    if (modifiers & bits[i]) KeyDown(order[i]);
  KeyDown(virtualKey);
  KeyUp(virtualKey);
  for (int i = 2; i >= 0; --i)
    if (modifiers & bits[i]) KeyUp(order[i]);
}

void Type(const std::wstring& text) {
  for (wchar_t c : text) {
    UINT vk = 0;
    bool shift = false;
    if (c >= L'a' && c <= L'z') {
      // The virtual key of a letter is its capital's code: 'b' (0x62) becomes 0x42 without Shift,
      // 'B' the same key with it.
      vk = static_cast<UINT>(c - L'a' + L'A');
    } else if ((c >= L'A' && c <= L'Z')) {
      vk = static_cast<UINT>(c);
      shift = true;
    } else if (c >= L'0' && c <= L'9') {
      vk = static_cast<UINT>(c);
    } else {
      struct Typed {
        wchar_t c;
        UINT vk;
        bool shift;
      };
      // Both '\r' and '\n' press Enter, so "\r\n" presses it twice.
      static const Typed keys[] = {
          {L' ', VK_SPACE, false},     {L'\t', VK_TAB, false},      {L'\r', VK_RETURN, false},
          {L'\n', VK_RETURN, false},   {L'\b', VK_BACK, false},     {L'\x1B', VK_ESCAPE, false},
          {L'.', VK_OEM_PERIOD, false}, {L'>', VK_OEM_PERIOD, true}, {L',', VK_OEM_COMMA, false},
          {L'<', VK_OEM_COMMA, true},   {L'-', VK_OEM_MINUS, false}, {L'_', VK_OEM_MINUS, true},
          {L'=', VK_OEM_PLUS, false},   {L'+', VK_OEM_PLUS, true},   {L';', VK_OEM_1, false},
          {L':', VK_OEM_1, true},       {L'/', VK_OEM_2, false},     {L'?', VK_OEM_2, true},
          {L'`', VK_OEM_3, false},      {L'~', VK_OEM_3, true},      {L'[', VK_OEM_4, false},
          {L'{', VK_OEM_4, true},       {L'\\', VK_OEM_5, false},   {L'|', VK_OEM_5, true},
          {L']', VK_OEM_6, false},      {L'}', VK_OEM_6, true},      {L'\'', VK_OEM_7, false},
          {L'"', VK_OEM_7, true},       {L')', '0', true},           {L'!', '1', true},
          {L'@', '2', true},            {L'#', '3', true},           {L'$', '4', true},
          {L'%', '5', true},            {L'^', '6', true},           {L'&', '7', true},
          {L'*', '8', true},            {L'(', '9', true},
      };
      for (const Typed& key : keys)
        if (key.c == c) {
          vk = key.vk;
          shift = key.shift;
        }
    }
    if (vk == 0) {
      // A character no key of the layout types comes as text of its own.
      platform::InjectKeyEvent(VK_PACKET, true, std::wstring(1, c));
      platform::InjectKeyEvent(VK_PACKET, false);
      continue;
    }
    Key(vk, shift ? unsigned{kShift} : 0u);
  }
}

namespace {

POINT ScreenPoint(HWND hwnd, POINT point) {
  // Converted when the event is injected, so moving the window afterwards does not move the point.
  ClientToScreen(hwnd, &point);
  return point;
}

UINT DownMessage(Button button) {
  return button == Button::kRight ? WM_RBUTTONDOWN : button == Button::kMiddle ? WM_MBUTTONDOWN : WM_LBUTTONDOWN;
}

}  // namespace

void MouseMove(HWND hwnd, POINT point) { platform::InjectMouseEvent(WM_MOUSEMOVE, ScreenPoint(hwnd, point)); }

void MouseDown(HWND hwnd, POINT point, Button button) {
  platform::InjectMouseEvent(DownMessage(button), ScreenPoint(hwnd, point));
}

void MouseUp(HWND hwnd, POINT point, Button button) {
  // Adding 1 works for all three buttons: 0x0201 to 0x0202 (left), 0x0204 to 0x0205 (right) and
  // 0x0207 to 0x0208 (middle).
  platform::InjectMouseEvent(DownMessage(button) + 1, ScreenPoint(hwnd, point));  // the up follows the down
}

void Click(HWND hwnd, POINT point, Button button) {
  MouseDown(hwnd, point, button);
  MouseUp(hwnd, point, button);
}

void RightClick(HWND hwnd, POINT point) { Click(hwnd, point, Button::kRight); }

void DoubleClick(HWND hwnd, POINT point) {
  Click(hwnd, point);
  Click(hwnd, point);
}

// Both points are converted before the drag is handled, so a window that follows the cursor does
// not shift the end point.
void Drag(HWND hwnd, POINT from, POINT to, Button button) {
  MouseDown(hwnd, from, button);
  MouseMove(hwnd, to);
  MouseUp(hwnd, to, button);
}

void Wheel(HWND hwnd, POINT point, int delta) {
  platform::InjectMouseEvent(WM_MOUSEWHEEL, ScreenPoint(hwnd, point), delta);
}

size_t AdvanceAndPump(ULONGLONG milliseconds) {
  platform::VirtualClock::Advance(milliseconds);
  return PumpUntilIdle();
}

// Works in two passes: the first copies what it needs under the engine lock, the second formats
// the copies without it, when the name table can be locked.
std::wstring DumpWindowTree(HWND root) {
  struct Line {
    HWND hwnd;
    int depth;
    std::wstring name;
    RECT rect;
    DWORD style;
    DWORD exStyle;
    std::wstring text;
  };
  std::vector<Line> lines;
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    WindowManager& manager = WindowManager::Instance();
    struct Walker {
      WindowManager& manager;
      std::vector<Line>& lines;
      void Visit(HWND hwnd, int depth) {
        auto window = manager.FindLocked(hwnd);
        // An unknown root gives an empty dump. The depth limit bounds the recursion.
        if (!window || depth > 100) return;
        lines.push_back({hwnd, depth, NameOfObjectLocked(*window), window->windowRect, window->style, window->exStyle,
                         window->text});
        // Walks a copy of the child list; a window without a list ends the branch. Pushing the
        // parent first puts each window above its children.
        if (const std::vector<HWND>* children = manager.ChildrenLocked(hwnd))
          for (HWND child : std::vector<HWND>(*children)) Visit(child, depth + 1);
      }
    } walker{manager, lines};
    walker.Visit(root, 0);
  }
  std::wstring text;
  for (const Line& line : lines) {
    std::wstring name = line.name;
    FindName(line.hwnd, name);
    // Room enough for four ints of up to 11 characters each, the eight digits of the style and the
    // fixed text.
    wchar_t numbers[160];
    std::swprintf(numbers, 160, L" (%d,%d %dx%d) style=0x%08X", static_cast<int>(line.rect.left),
                  static_cast<int>(line.rect.top), static_cast<int>(line.rect.right - line.rect.left),
                  static_cast<int>(line.rect.bottom - line.rect.top), static_cast<unsigned>(line.style));
    std::wstring ex;
    if (line.exStyle) {
      wchar_t exText[32];
      std::swprintf(exText, 32, L" ex=0x%08X", static_cast<unsigned>(line.exStyle));
      ex = exText;
    }
    // The window text goes in unescaped, so a line break in it splits the window's entry over
    // several lines.
    text += std::wstring(2 * static_cast<size_t>(line.depth), L' ') + name + numbers + ex + L" \"" + line.text + L"\"" +
            ((line.style & WS_VISIBLE) ? L" visible" : L" hidden") +
            ((line.style & WS_DISABLED) ? L" disabled" : L" enabled") + L"\n";
  }
  return text;
}

}  // namespace platform::ui::test
