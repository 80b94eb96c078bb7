// Raw key events, the key messages made of them, the key state and TranslateMessage.
#include <mutex>

#include "platform/win32/Input.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Messages.h"
#include "platform/win32/Threads.h"
#include "platform/win32/WaitEngine.h"
#include "platform/win32/Window.h"
#include "platform/win32/WindowManager.h"

namespace platform::win32 {

namespace {

// The raw state of every key (0x80: down), by the events delivered; guarded by the engine lock.
BYTE g_asyncState[256] = {};

// A code of 0 means that the key has no entry; extended becomes bit 24 of the key message's
// lParam.
struct ScanCode {
  BYTE code;
  bool extended;
};

// Set-1 scan codes of a US keyboard.
ScanCode ScanCodeOf(UINT vk) {
  static const BYTE letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                   0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (vk >= 'A' && vk <= 'Z') return {letters[vk - 'A'], false};
  // The codes run from 0x02 for '1' to 0x0A for '9'. '0' follows at 0x0B although its character
  // comes before '1', so the switch below handles it.
  if (vk >= '1' && vk <= '9') return {static_cast<BYTE>(0x02 + vk - '1'), false};
  // F1 to F10 are consecutive, so F4 gives 0x3B + 3 = 0x3E; F11 and F12 lie outside this run and
  // have their own cases.
  if (vk >= VK_F1 && vk <= VK_F10) return {static_cast<BYTE>(0x3B + vk - VK_F1), false};
  static const BYTE numpad[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return {numpad[vk - VK_NUMPAD0], false};
  switch (vk) {
    case '0': return {0x0B, false};
    case VK_ESCAPE: return {0x01, false};
    case VK_BACK: return {0x0E, false};
    case VK_TAB: return {0x0F, false};
    case VK_RETURN: return {0x1C, false};
    case VK_CONTROL: return {0x1D, false};
    case VK_SHIFT: return {0x2A, false};
    case VK_MENU: return {0x38, false};
    case VK_SPACE: return {0x39, false};
    case VK_CAPITAL: return {0x3A, false};
    case VK_F11: return {0x57, false};
    case VK_F12: return {0x58, false};
    case VK_NUMLOCK: return {0x45, false};
    case VK_SCROLL: return {0x46, false};
    case VK_MULTIPLY: return {0x37, false};
    case VK_SUBTRACT: return {0x4A, false};
    case VK_ADD: return {0x4E, false};
    case VK_DECIMAL: return {0x53, false};
    case VK_DIVIDE: return {0x35, true};
    // The navigation keys share their codes with the numeric pad: Home and numpad 7 are both 0x47,
    // and only the extended flag tells them apart.
    case VK_HOME: return {0x47, true};
    case VK_UP: return {0x48, true};
    case VK_PRIOR: return {0x49, true};
    case VK_LEFT: return {0x4B, true};
    case VK_RIGHT: return {0x4D, true};
    case VK_END: return {0x4F, true};
    case VK_DOWN: return {0x50, true};
    case VK_NEXT: return {0x51, true};
    case VK_INSERT: return {0x52, true};
    case VK_DELETE: return {0x53, true};
    case VK_OEM_1: return {0x27, false};
    case VK_OEM_PLUS: return {0x0D, false};
    case VK_OEM_COMMA: return {0x33, false};
    case VK_OEM_MINUS: return {0x0C, false};
    case VK_OEM_PERIOD: return {0x34, false};
    case VK_OEM_2: return {0x35, false};
    case VK_OEM_3: return {0x29, false};
    case VK_OEM_4: return {0x1A, false};
    case VK_OEM_5: return {0x2B, false};
    case VK_OEM_6: return {0x1B, false};
    case VK_OEM_7: return {0x28, false};
    // The key message is still made, with scan code 0; VK_PACKET and the left and right variants
    // of Shift, Ctrl and Alt end here.
    default: return {0, false};
  }
}

// The mask keeps the index inside the 256-byte state array for any key value.
bool Down(const BYTE* state, UINT vk) { return (state[vk & 0xFF] & 0x80) != 0; }

// Locked: the handle itself while its window is Alive, else null, so that a key message is not
// addressed to a window being destroyed.
HWND LiveOrNull(HWND hwnd) {
  auto window = hwnd ? WindowManager::Instance().FindLocked(hwnd) : nullptr;
  return window && window->state == WindowObject::State::Alive ? hwnd : nullptr;
}

// The message a raw key event becomes with the key state as it stands.
MSG KeyMessageLocked(const MessageQueue& queue, const KeyInput& key) {
  // The state from before this event: TakeInputLocked applies the event only after its message is
  // built, and the tests below rely on that.
  const BYTE* state = queue.keyState;
  const bool alt = Down(state, VK_MENU);
  const bool ctrl = Down(state, VK_CONTROL);
  // Alt, keys pressed with Alt, and F10 are system keys; Ctrl with Alt is not (AltGr).
  const bool system = !ctrl && (key.vk == VK_MENU || key.vk == VK_F10 || alt);
  UINT message = key.down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  const ScanCode scan = ScanCodeOf(key.vk);
  // The low word is the repeat count, 1 here, and the scan code sits in bits 16 to 23. A first
  // press of A (0x1E) gives 0x001E0001 and its release 0xC01E0001; F4 pressed with Alt held gives
  // 0x203E0001.
  DWORD flags = 1u | (static_cast<DWORD>(scan.code) << 16);
  if (scan.extended) flags |= 1u << 24;
  // For Alt itself the stored state is one event behind: it is still down when the release is
  // handled. The event's own direction is used instead, so releasing Alt leaves bit 29 clear. F10
  // without Alt is a system key with that bit clear as well.
  const bool altHeld = key.vk == VK_MENU ? key.down : alt;
  if (system && altHeld) flags |= 1u << 29;
  if (!key.down || Down(state, key.vk)) flags |= 1u << 30;  // the key was down before
  if (!key.down) flags |= 1u << 31;
  // The target is chosen at retrieval, not when the event was delivered, so a focus change in
  // between redirects keys still waiting. With neither window alive the message has a null hwnd.
  HWND target = LiveOrNull(queue.focus);
  if (!target) target = LiveOrNull(queue.active);
  // The cast through LONG sign-extends the flags where LPARAM is wider than 32 bits, so a release,
  // with bit 31 set, gives a negative lParam.
  return MSG{target, message, key.vk, static_cast<LPARAM>(static_cast<LONG>(flags)), key.time, key.pt};
}

// Bit 0x80 is "down" and bit 0x01 the toggle. Starting from 0x00, a press gives 0x81, a repeated
// press leaves 0x81, the release gives 0x01, and the next press and release give 0x80 and 0x00.
// Without the test for 0x80, auto-repeat would flip Caps Lock again and again.
void ApplyKeyLocked(BYTE* state, const KeyInput& key) {
  BYTE& entry = state[key.vk & 0xFF];
  if (key.down) {
    if (!(entry & 0x80)) entry ^= 0x01;  // a press toggles
    entry |= 0x80;
  } else {
    entry &= static_cast<BYTE>(~0x80);
  }
}

// The characters a key types on a US layout (none: an empty text).
std::wstring UsCharacters(UINT vk, bool shift, bool ctrl, bool alt, bool caps) {
  // Ctrl with Alt counts as AltGr, which types nothing on this layout. Alt alone is not filtered
  // out: its character goes out as WM_SYSCHAR.
  if (ctrl && alt) return L"";
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl with a letter gives the control characters 1 to 26, so Ctrl+C is 'C' - 'A' + 1 = 3,
    // whatever Shift and Caps Lock are.
    if (ctrl) return std::wstring(1, static_cast<wchar_t>(vk - 'A' + 1));
    // Shift and Caps Lock cancel each other: either one alone gives the capital, both together the
    // small letter.
    return std::wstring(1, static_cast<wchar_t>((shift != caps) ? vk : vk - 'A' + 'a'));
  }
  if (ctrl) {
    switch (vk) {
      case VK_BACK: return std::wstring(1, L'\x7F');
      case VK_RETURN: return std::wstring(1, L'\n');
      case VK_ESCAPE: return std::wstring(1, L'\x1B');
      case VK_OEM_4: return std::wstring(1, L'\x1B');
      case VK_OEM_5: return std::wstring(1, L'\x1C');
      case VK_OEM_6: return std::wstring(1, L'\x1D');
      case VK_SPACE: return L" ";
      default: return L"";
    }
  }
  // The string is indexed by the digit and therefore starts with the shifted '0': Shift+2 picks
  // index 2, '@'.
  if (vk >= '0' && vk <= '9') return std::wstring(1, shift ? L")!@#$%^&*("[vk - '0'] : static_cast<wchar_t>(vk));
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return std::wstring(1, static_cast<wchar_t>(L'0' + vk - VK_NUMPAD0));
  struct Oem {
    UINT vk;
    wchar_t plain;
    wchar_t shifted;
  };
  // Keys that Shift does not change carry the same character twice, so the lookup below needs no
  // special case for them.
  static const Oem oem[] = {{VK_OEM_1, L';', L':'},      {VK_OEM_PLUS, L'=', L'+'}, {VK_OEM_COMMA, L',', L'<'},
                            {VK_OEM_MINUS, L'-', L'_'},  {VK_OEM_PERIOD, L'.', L'>'}, {VK_OEM_2, L'/', L'?'},
                            {VK_OEM_3, L'`', L'~'},      {VK_OEM_4, L'[', L'{'},    {VK_OEM_5, L'\\', L'|'},
                            {VK_OEM_6, L']', L'}'},      {VK_OEM_7, L'\'', L'"'},  {VK_SPACE, L' ', L' '},
                            {VK_MULTIPLY, L'*', L'*'},   {VK_ADD, L'+', L'+'},      {VK_SUBTRACT, L'-', L'-'},
                            {VK_DECIMAL, L'.', L'.'},    {VK_DIVIDE, L'/', L'/'},   {VK_BACK, L'\b', L'\b'},
                            {VK_TAB, L'\t', L'\t'},      {VK_RETURN, L'\r', L'\r'}, {VK_ESCAPE, L'\x1B', L'\x1B'}};
  for (const Oem& key : oem)
    if (key.vk == vk) return std::wstring(1, shift ? key.shifted : key.plain);
  return L"";
}

}  // namespace

// Locked: looks for the oldest event that fits. A key event is turned into its message in out and
// answers true. A mouse event that may fit ends the search with false and a copy in *mouse, and it
// stays in the queue even when remove is set; false with *mouse untouched means that nothing fits.
bool TakeInputLocked(MessageQueue& queue, const MessageFilter& filter, const std::function<bool(UINT)>& inRange,
                     bool remove, MSG& out, KeyInput* mouse) {
  // Each event is seen with the key state of the events retrieved before it (an event passed over
  // by a filter does not change that state).
  for (auto it = queue.input.begin(); it != queue.input.end(); ++it) {
    if (it->mouseMessage) {
      // Its message is one of the client or the non-client mouse messages (or the wheel).
      const UINT raw = it->mouseMessage;
      // The non-client messages are numbered in the same order as the client ones: WM_LBUTTONDOWN
      // 0x201 becomes 0x201 - 0x200 + 0xA0 = 0xA1, WM_NCLBUTTONDOWN. A double click is 2 above its
      // down message, 0x203 for the left button.
      const UINT nonClient = raw - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
      // A down may become a double click.
      const bool wanted = raw == WM_MOUSEWHEEL ? inRange(raw)
                                               : inRange(raw) || inRange(raw + 2) || inRange(nonClient) || inRange(nonClient + 2);
      if (!wanted) continue;
      *mouse = *it;
      return false;
    }
    MSG msg = KeyMessageLocked(queue, *it);
    if (!filter(msg.hwnd, msg.message)) continue;
    out = msg;
    if (remove) {
      // Only a removed event changes the key state. If a mere peek did, the same press would be
      // applied twice and would then look like a repeat.
      ApplyKeyLocked(queue.keyState, *it);
      if (it->down) {
        // Noted for every key press removed, also one without text, so that the text of an earlier
        // press cannot be taken for this one. TranslateMessage compares the noted message with the
        // one it is given.
        queue.hasKeyText = !it->text.empty();
        queue.keyTextMsg = msg;
        queue.keyText = it->text;
      }
      queue.input.erase(it);
    }
    return true;
  }
  return false;
}

}  // namespace platform::win32

using platform::win32::MessageQueue;
using platform::win32::ThreadState;
using platform::win32::WaitEngine;
using platform::win32::WindowManager;

bool platform::InjectKeyEvent(UINT virtualKey, bool down, const std::wstring& text) {
  WaitEngine& engine = WaitEngine::Instance();
  ThreadState& me = ThreadState::Current();
  std::lock_guard<std::mutex> lock(engine.Lock());
  // Owns a reference, so the thread's state stays valid while it is used below.
  std::shared_ptr<ThreadState> target;
  if (HWND foreground = platform::win32::ForegroundLocked()) {
    if (auto window = WindowManager::Instance().FindLocked(foreground)) target = ThreadState::Find(window->threadId);
  }
  ThreadState& thread = target ? *target : me;
  // The caller's own queue is created on demand; another thread's queue must exist already, or the
  // event is refused.
  MessageQueue* queue = &thread == &me ? &MessageQueue::EnsureLocked(me) : MessageQueue::OfLocked(thread);
  if (!queue || queue->closed || thread.ending) return false;
  // Changed only after the checks above, so a refused event leaves the asynchronous state as it
  // was. GetKeyState does not see the change until the event is retrieved.
  BYTE& raw = platform::win32::g_asyncState[virtualKey & 0xFF];
  raw = down ? static_cast<BYTE>(raw | 0x80) : static_cast<BYTE>(raw & ~0x80);
  platform::win32::KeyInput key;
  key.vk = virtualKey & 0xFF;
  key.down = down;
  key.text = text;
  key.time = static_cast<DWORD>(engine.NowLocked());
  queue->input.push_back(std::move(key));
  queue->newKinds |= QS_KEY;
  // Called last, when the event and its QS_KEY bit are already in the queue.
  engine.QueueChangedLocked(thread);
  return true;
}

SHORT GetKeyState(int virtualKey) {
  ThreadState& me = ThreadState::Current();
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  const BYTE state = MessageQueue::EnsureLocked(me).keyState[virtualKey & 0xFF];
  // A key that is down sets the whole high byte, so the SHORT is negative: down and toggled gives
  // 0xFF81, toggled only gives 1.
  return static_cast<SHORT>(((state & 0x80) ? 0xFF80 : 0) | (state & 0x01));
}

SHORT GetAsyncKeyState(int virtualKey) {
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  return static_cast<SHORT>((platform::win32::g_asyncState[virtualKey & 0xFF] & 0x80) ? 0x8000 : 0);
}

// Turns a key press into posted character messages. The text delivered with the event comes first,
// then help for F1, then the US layout. Releases answer TRUE without posting, and so does a press
// that types nothing; other messages answer FALSE.
BOOL TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  const UINT message = msg->message;
  if (message == WM_KEYUP || message == WM_SYSKEYUP) return TRUE;
  if (message != WM_KEYDOWN && message != WM_SYSKEYDOWN) return FALSE;
  std::wstring text;
  bool shift, ctrl, alt, caps;
  HWND helpTarget = nullptr;
  {
    // Everything needed is copied in this block, because GetWindowContextHelpId below takes the
    // same non-recursive lock, and the window handling WM_HELP may call functions that take it
    // too.
    ThreadState& me = ThreadState::Current();
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    MessageQueue& queue = MessageQueue::EnsureLocked(me);
    const MSG& noted = queue.keyTextMsg;
    // All five fields must agree, so a message built or altered by the caller falls back to the
    // layout instead of getting text that belongs to another press.
    if (queue.hasKeyText && noted.hwnd == msg->hwnd && noted.message == message && noted.wParam == msg->wParam &&
        noted.lParam == msg->lParam && noted.time == msg->time)
      text = queue.keyText;
    shift = (queue.keyState[VK_SHIFT] & 0x80) != 0;
    ctrl = (queue.keyState[VK_CONTROL] & 0x80) != 0;
    alt = (queue.keyState[VK_MENU] & 0x80) != 0;
    caps = (queue.keyState[VK_CAPITAL] & 0x01) != 0;
    helpTarget = platform::win32::LiveOrNull(queue.focus);
    if (!helpTarget) helpTarget = platform::win32::LiveOrNull(queue.active);
  }
  if (text.empty() && message == WM_KEYDOWN && msg->wParam == VK_F1 && !shift && !ctrl) {
    // F1 asks the focus window for help; DefWindowProc hands WM_HELP on to the parent.
    if (helpTarget) {
      HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, GetDlgCtrlID(helpTarget), helpTarget,
                    GetWindowContextHelpId(helpTarget), msg->pt};
      SendMessageW(helpTarget, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    }
    return TRUE;
  }
  if (text.empty()) text = platform::win32::UsCharacters(static_cast<UINT>(msg->wParam), shift, ctrl, alt, caps);
  const UINT charMessage = message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  // Posted one by one in text order, each with the key's own lParam, so a text of three units
  // gives three character messages.
  for (wchar_t c : text) PostMessageW(msg->hwnd, charMessage, static_cast<WPARAM>(c), msg->lParam);
  return TRUE;
}
