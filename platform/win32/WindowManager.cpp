/*
 * Keeps the table of windows and window classes and implements the window calls of the Win32 API
 * on top of it: registering classes, creating and destroying windows, delivering messages, default
 * handling, window data, text and properties. The tables are shared by all threads and guarded by
 * the WaitEngine lock; names ending in Locked expect the caller to hold it. That lock is not
 * recursive, and window procedures call back into this API, so it is released before a message is
 * delivered and the window is looked up again afterwards. Deliver picks the procedure of a window
 * and Invoke runs it, either as a plain function or through a registered WindowThunk, whose
 * address serves as a WNDPROC value.
 */
#include "platform/win32/WindowManager.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/ui/controls/ScrollBar.h"
#include "platform/ui/gdi/Objects.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Input.h"
#include "platform/win32/Messages.h"
#include "platform/win32/WaitEngine.h"
#include "platform/win32/Synchronization.h"
#include "platform/win32/TextCase.h"
#include "platform/win32/Window.h"
#include "platform/win32/WindowFrame.h"
#include "platform/win32/AtlWindow.h"

namespace platform::win32 {

namespace {

// A fixed handle value, so that GetDesktopWindow can return it without a lock or a lookup.
// FindLocked makes the object behind it when it is first asked for.
constexpr uintptr_t kDesktopWindow = 0x10010;

// Live thunks: a WNDPROC value that is one of them is called through it.
struct ThunkRegistry {
  // Separate from the WaitEngine lock, so thunks can be made and destroyed without touching the
  // window tables.
  std::mutex mutex;
  // Holds addresses only. A WNDPROC value is looked up here before anything is read through it as
  // a thunk.
  std::unordered_set<const platform::WindowThunk*> thunks;
};
// The registry is never freed, so a thunk destroyed during static destruction can still take
// itself out of it.
ThunkRegistry& Thunks() {
  static auto* registry = new ThunkRegistry;
  return *registry;
}

// How deep the calling thread is in window procedures (for the delivery observer).
thread_local int t_deliveryDepth = 0;

// Property names compare without case; an atom given in place of a name has a form of its own.
std::wstring PropertyKey(LPCWSTR name) {
  // The integer 5 becomes the key "#5", which keeps small integers from being read as string
  // pointers.
  if (IS_INTRESOURCE(name)) return L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name));
  return platform::UpperText(name);
}

}  // namespace

// Made on first use and never freed, so windows and threads that end late still find the tables.
WindowManager& WindowManager::Instance() {
  static WindowManager* manager = new WindowManager;
  return *manager;
}

// The caller holds the WaitEngine lock. The shared pointer keeps the object alive even if the
// window is taken out of the table later, so holding one does not prove that the window still
// exists. Returns null for an unknown handle, including a null one.
std::shared_ptr<WindowObject> WindowManager::FindLocked(HWND hwnd) const {
  auto it = windows.find(reinterpret_cast<uintptr_t>(hwnd));
  if (it != windows.end()) return it->second;
  if (reinterpret_cast<uintptr_t>(hwnd) == kDesktopWindow) {
    // The desktop window is made on first use.
    auto desktop = std::make_shared<WindowObject>();
    desktop->hwnd = hwnd;
    desktop->proc = DefWindowProcW;
    desktop->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    desktop->windowRect = {0, 0, kScreenWidth, kScreenHeight};
    desktop->clientRect = desktop->windowRect;
    // The method is const for its callers, yet the first lookup of the desktop adds an entry to
    // the table; the lock held by the caller covers this write too.
    const_cast<WindowManager*>(this)->windows[kDesktopWindow] = desktop;
    return desktop;
  }
  return nullptr;
}

// Climbs from hwnd through the parents until it meets window. Owners are not followed, so an owned
// popup is no descendant of its owner. The limit of 1000 steps ends the walk should the parent
// links form a loop.
bool WindowManager::IsSelfOrDescendantLocked(HWND window, HWND hwnd) const {
  for (int depth = 0; hwnd && depth < 1000; ++depth) {
    if (hwnd == window) return true;
    auto it = windows.find(reinterpret_cast<uintptr_t>(hwnd));
    if (it == windows.end()) return false;
    hwnd = it->second->parent;
  }
  return false;
}

// The list that holds this window: the children of its parent, or the top-level windows. Null for
// a message-only window and for one without a thread, which are in neither list. The pointer leads
// into live tables and is good only while the lock is held.
std::vector<HWND>* WindowManager::SiblingsLocked(const WindowObject& window) {
  if (window.parent) {
    auto parent = FindLocked(window.parent);
    return parent ? &parent->children : nullptr;
  }
  if (window.messageOnly || window.threadId == 0) return nullptr;
  return &topLevels;
}

// Top-level windows have no parent link to the desktop; their list is given out as its children
// here.
const std::vector<HWND>* WindowManager::ChildrenLocked(HWND hwnd) {
  if (reinterpret_cast<uintptr_t>(hwnd) == kDesktopWindow) return &topLevels;
  auto window = FindLocked(hwnd);
  return window ? &window->children : nullptr;
}

// Client rectangles are relative to the client area of the parent, so the origins are summed up
// the chain. A child at (10, 20) in a parent whose client area starts at (100, 50) gives (110, 70)
// on the screen.
POINT WindowManager::ClientOriginLocked(const WindowObject& window) const {
  POINT origin{window.clientRect.left, window.clientRect.top};
  HWND parent = window.parent;
  for (int depth = 0; parent && depth < 1000; ++depth) {
    auto it = windows.find(reinterpret_cast<uintptr_t>(parent));
    if (it == windows.end()) break;
    origin.x = AddWrapping(origin.x, it->second->clientRect.left);
    origin.y = AddWrapping(origin.y, it->second->clientRect.top);
    parent = it->second->parent;
  }
  return origin;
}

// Keeps the topmost windows together at the front of the list. A topmost window goes to the very
// front, another one just behind the last of the leading topmost ones: adding C to T1, T2, A gives
// T1, T2, C, A.
void WindowManager::AddTopLevelLocked(HWND hwnd, bool topmost) {
  auto at = topLevels.begin();
  if (!topmost) {
    while (at != topLevels.end()) {
      auto other = FindLocked(*at);
      if (!other || !(other->exStyle & WS_EX_TOPMOST)) break;
      ++at;
    }
  }
  topLevels.insert(at, hwnd);
}

// Counts the nested calls of Deliver on this thread; procedures run through CallWindowProcW do not
// add to it.
int WindowManager::CurrentDepth() { return t_deliveryDepth; }

void WindowManager::SetDeliveryObserver(DeliveryObserver* observer) {
  // The release store pairs with the acquire load in Deliver, so a thread that sees the pointer
  // also sees the finished observer. Only the pointer is kept: the observer has to outlive any
  // delivery that may have loaded it.
  observer_.store(observer, std::memory_order_release);
}

// Runs a procedure value of either kind. For a thunk, the object it was set up with takes the
// place of the window handle as first argument; a null procedure gives 0.
LRESULT WindowManager::Invoke(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  const auto* thunk = reinterpret_cast<const platform::WindowThunk*>(proc);
  bool isThunk;
  {
    // The registry lock covers the lookup only. The procedure may itself create or destroy thunks,
    // which would deadlock if the lock were still held during the call.
    ThunkRegistry& registry = Thunks();
    std::lock_guard<std::mutex> lock(registry.mutex);
    isThunk = registry.thunks.count(thunk) != 0;
  }
  if (isThunk) return thunk->proc(reinterpret_cast<HWND>(thunk->self), message, wParam, lParam);
  return proc(hwnd, message, wParam, lParam);
}

// Calls the window's procedure directly on the calling thread. A missing window or one of another
// thread gives 0 without a call, which a caller cannot tell from a procedure that answered 0.
LRESULT WindowManager::Deliver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool posted) {
  WNDPROC proc;
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    auto window = FindLocked(hwnd);
    if (!window || window->threadId != ThreadState::Current().Id()) return 0;
    // Copied under the lock and called without it: the procedure may replace itself or destroy the
    // window while it runs.
    proc = window->proc;
  }
  // The observer is told before the depth goes up, so an outermost message is reported with depth
  // 0 and one sent from inside its handler with depth 1.
  if (DeliveryObserver* observer = observer_.load(std::memory_order_acquire))
    observer->Delivering(Delivery{hwnd, message, wParam, lParam, posted, t_deliveryDepth});
  // A scope object, so the depth is restored even when the procedure leaves by an exception.
  struct Depth {
    Depth() { ++t_deliveryDepth; }
    ~Depth() { --t_deliveryDepth; }
  } depth;
  return Invoke(proc, hwnd, message, wParam, lParam);
}

// Drops the windows of a thread without sending them any message. The windows are erased first and
// the links swept afterwards, so the test for a vanished handle gives the right answer whatever
// order the table is walked in.
void WindowManager::ForgetThreadWindows(DWORD threadId) {
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  for (auto it = windows.begin(); it != windows.end();) {
    WindowObject& window = *it->second;
    // Thread id 0 never matches, which keeps windows without a thread in the table.
    if (window.threadId != threadId || threadId == 0) {
      ++it;
      continue;
    }
    // UnregisterClassW refuses a class while this count is above 0, so each window removed has to
    // be taken off it.
    if (window.windowClass) --window.windowClass->windows;
    ForgetFocusLocked(window.hwnd, threadId);
    it = windows.erase(it);
  }
  // Windows of other threads may still name an erased one as child, parent or owner; the sweep
  // below clears these links.
  auto gone = [&](HWND hwnd) { return windows.count(reinterpret_cast<uintptr_t>(hwnd)) == 0; };
  for (auto& [value, window] : windows) {
    auto& children = window->children;
    children.erase(std::remove_if(children.begin(), children.end(), gone), children.end());
    if (window->parent && gone(window->parent)) window->parent = nullptr;
    if (window->owner && gone(window->owner)) window->owner = nullptr;
  }
  topLevels.erase(std::remove_if(topLevels.begin(), topLevels.end(), gone), topLevels.end());
}

namespace {

// Accepts an atom in the form of a small integer or a name, compared without case. A null or
// unknown class gives null; setting the error code is left to the caller.
std::shared_ptr<WindowClass> FindClassLocked(LPCWSTR className) {
  WindowManager& manager = WindowManager::Instance();
  if (!className) return nullptr;
  if (IS_INTRESOURCE(className)) {
    auto it = manager.classesByAtom.find(static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(className)));
    return it == manager.classesByAtom.end() ? nullptr : it->second;
  }
  auto it = manager.classesByName.find(platform::UpperText(className));
  return it == manager.classesByName.end() ? nullptr : it->second;
}

// Looks the window up and records the error for an unknown handle. It does not check which thread
// owns the window; callers that need this test it themselves. The lock must be held.
std::shared_ptr<WindowObject> WindowOfCaller(HWND hwnd) {
  auto window = WindowManager::Instance().FindLocked(hwnd);
  if (!window) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return window;
}

// Declared ahead because it and FinishDestroy call each other for owned windows and children.
bool DestroyWindowOf(HWND hwnd, bool notifyParent);

// Sends the last messages of a window and takes it out of the tables; the caller has marked it
// as being destroyed. The windows it owns go first, then WM_DESTROY, the children and
// WM_NCDESTROY; only WM_NCDESTROY is due for a failed create.
void FinishDestroy(HWND hwnd, bool sendDestroy) {
  WindowManager& manager = WindowManager::Instance();
  WaitEngine& engine = WaitEngine::Instance();
  std::vector<HWND> children;
  if (sendDestroy) {
    std::vector<HWND> owned;
    {
      // The handles are collected under the lock and destroyed after it is released, since
      // DestroyWindowOf takes the lock itself and changes the list being walked.
      std::lock_guard<std::mutex> lock(engine.Lock());
      const DWORD thread = ThreadState::Current().Id();
      for (HWND top : manager.topLevels) {
        auto other = manager.FindLocked(top);
        if (other && other->owner == hwnd && other->threadId == thread) owned.push_back(top);
      }
    }
    for (HWND window : owned) DestroyWindowOf(window, false);
    FocusBeforeDestroy(hwnd);
    manager.Deliver(hwnd, WM_DESTROY, 0, 0);
    std::lock_guard<std::mutex> lock(engine.Lock());
    // Read after WM_DESTROY, so children that its handler added or destroyed are accounted for.
    // The copy is needed because each child takes itself out of its parent's list; the lock ends
    // with this block, before the loop.
    if (auto window = manager.FindLocked(hwnd)) children = window->children;
  }
  for (HWND child : children) DestroyWindowOf(child, false);
  // The window must still be in the table here, because Deliver finds the procedure there. It is
  // erased only after this last message.
  manager.Deliver(hwnd, WM_NCDESTROY, 0, 0);

  std::lock_guard<std::mutex> lock(engine.Lock());
  auto window = manager.FindLocked(hwnd);
  if (!window) return;
  // The local shared pointer keeps the object alive past this line; its class, parent, children
  // and thread are still read below.
  manager.windows.erase(reinterpret_cast<uintptr_t>(hwnd));
  if (window->windowClass) --window->windowClass->windows;
  if (auto parent = manager.FindLocked(window->parent)) {
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
  }
  manager.topLevels.erase(std::remove(manager.topLevels.begin(), manager.topLevels.end(), hwnd),
                          manager.topLevels.end());
  // Children that could not be destroyed (another thread's) lose their parent, owned windows of
  // other threads their owner.
  for (HWND child : window->children)
    if (auto c = manager.FindLocked(child)) c->parent = nullptr;
  for (HWND top : manager.topLevels)
    if (auto other = manager.FindLocked(top); other && other->owner == hwnd) other->owner = nullptr;
  ForgetFocusLocked(hwnd, window->threadId);
  // The thread may be gone already, in which case there is no queue left to clear.
  if (auto owner = ThreadState::Find(window->threadId)) DropWindowMessagesLocked(*owner, hwnd);
}

// Destroys a window of the calling thread; only the window DestroyWindow names tells its
// ancestors (WM_PARENTNOTIFY): the children destroyed with it go with their parent.
bool DestroyWindowOf(HWND hwnd, bool notifyParent) {
  ThreadState& me = ThreadState::Current();
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    auto window = WindowOfCaller(hwnd);
    if (!window) return false;
    if (window->threadId != me.Id()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    if (window->state != WindowObject::State::Alive) {
      // Already on its way out (DestroyWindow from inside its own WM_DESTROY): nothing more to do.
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    // Set under the same lock as the test above, so a second DestroyWindow, say from the
    // WM_DESTROY handler, is turned away instead of running the teardown twice.
    window->state = WindowObject::State::Destroying;
  }
  // Comes first, while the window and its parent link are still in the table.
  if (notifyParent) NotifyParentOfDestroy(hwnd);
  FinishDestroy(hwnd, true);
  return true;
}

}  // namespace

}  // namespace platform::win32

using platform::win32::ThreadState;
using platform::win32::WaitEngine;
using platform::win32::WindowClass;
using platform::win32::WindowManager;
using platform::win32::WindowObject;

// ---- classes ----

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) {
  // The test for an integer name must come before the first character is read: such a value is no
  // valid pointer. Classes can be looked up by atom but have to be registered with a real name.
  if (!windowClass || windowClass->cbSize != sizeof(WNDCLASSEXW) || !windowClass->lpfnWndProc ||
      !windowClass->lpszClassName || IS_INTRESOURCE(windowClass->lpszClassName) || !*windowClass->lpszClassName ||
      windowClass->cbWndExtra < 0 || windowClass->cbClsExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WindowManager& manager = WindowManager::Instance();
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  std::wstring key = platform::UpperText(windowClass->lpszClassName);
  if (manager.classesByName.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto entry = std::make_shared<WindowClass>();
  entry->name = windowClass->lpszClassName;
  entry->info = *windowClass;
  // Points at the entry's own copy, since the caller's string may not outlast this call. The entry
  // is held by shared pointers and is not moved, so the pointer stays good as long as the entry
  // lives.
  entry->info.lpszClassName = entry->name.c_str();
  // The menu name is not kept, so GetClassInfoExW reports none.
  entry->info.lpszMenuName = nullptr;
  entry->atom = manager.nextAtom++;
  // 0 is the failure value of RegisterClassExW and must not be given out as an atom; the counter
  // starts over at 0xC000.
  if (manager.nextAtom == 0) manager.nextAtom = 0xC000;
  manager.classesByName[key] = entry;
  manager.classesByAtom[entry->atom] = entry;
  return entry->atom;
}

// Widens the older structure and leaves the checks to RegisterClassExW; the small icon, which
// WNDCLASSW lacks, is null.
ATOM RegisterClassW(const WNDCLASSW* windowClass) {
  if (!windowClass) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXW ex{sizeof(WNDCLASSEXW), windowClass->style, windowClass->lpfnWndProc, windowClass->cbClsExtra,
                 windowClass->cbWndExtra, windowClass->hInstance, windowClass->hIcon, windowClass->hCursor,
                 windowClass->hbrBackground, windowClass->lpszMenuName, windowClass->lpszClassName, nullptr};
  return RegisterClassExW(&ex);
}

// The instance is ignored: a class name is unique across the whole table, not per module.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  WindowManager& manager = WindowManager::Instance();
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  auto entry = platform::win32::FindClassLocked(className);
  if (!entry) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (entry->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  // Both tables hold the same entry, so it has to leave both. The local pointer keeps its name and
  // atom readable between the two erasures.
  manager.classesByName.erase(platform::UpperText(entry->name));
  manager.classesByAtom.erase(entry->atom);
  return TRUE;
}

// Returns the atom as the true value. A null output pointer fails with the same error as an
// unknown class. The name pointer copied out belongs to the class entry and ends with it.
BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, LPWNDCLASSEXW windowClass) {
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  auto entry = platform::win32::FindClassLocked(className);
  if (!entry || !windowClass) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *windowClass = entry->info;
  return static_cast<BOOL>(entry->atom);
}

// ---- windows ----

namespace platform::win32 {
namespace {

// The size of a new window: CW_USEDEFAULT gives an overlapped top-level window the next place of
// the cascade and the default size, any other window 0. Negative sizes become 0.
RECT InitialRect(int x, int y, int width, int height, bool overlapped, size_t cascadePlace) {
  if (overlapped && x == CW_USEDEFAULT) {
    // With x left to the system, y is ignored. Place 0 gives (26, 26), place 7 gives (208, 208)
    // and place 8 starts over at (26, 26).
    x = y = kCascadeStep * static_cast<int>(1 + cascadePlace % kCascadePlaces);
  } else {
    if (x == CW_USEDEFAULT) x = y = 0;
    if (y == CW_USEDEFAULT) y = 0;
  }
  // A default width decides the height as well, whatever was passed for it: 768 by 576 for an
  // overlapped window, 0 by 0 for any other.
  if (width == CW_USEDEFAULT) {
    width = overlapped ? kDefaultWidth : 0;
    height = overlapped ? kDefaultHeight : 0;
  }
  if (height == CW_USEDEFAULT) height = 0;
  width = std::max(width, 0);
  height = std::max(height, 0);
  // Far-off positions keep their edges within the coordinate range.
  const auto edge = [](int from, int extent) {
    // Added in 64 bits and capped, so the right edge cannot wrap round to the left of the left
    // one. From x 2147483600 with width 100, the right edge is 2147483647 and the window 47 wide.
    return static_cast<LONG>(std::min<int64_t>(int64_t{from} + extent, INT32_MAX));
  };
  return RECT{x, y, edge(x, width), edge(y, height)};
}

}  // namespace
}  // namespace platform::win32

// Enters the window in the tables under one lock, then sends the creation messages without it:
// WM_GETMINMAXINFO where due, WM_NCCREATE, the client area, WM_CREATE, and the closing steps with
// the show. A handler may destroy the window at any of them, so it is looked up again before it is
// written to or returned.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  ThreadState& me = ThreadState::Current();
  WindowManager& manager = WindowManager::Instance();
  WaitEngine& engine = WaitEngine::Instance();
  HWND hwnd;
  bool asksMinMax;
  RECT rect;
  {
    std::lock_guard<std::mutex> lock(engine.Lock());
    platform::win32::MessageQueue::EnsureLocked(me);
    auto windowClass = platform::win32::FindClassLocked(className);
    if (!windowClass) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    const bool messageOnly = parent == HWND_MESSAGE;
    std::shared_ptr<WindowObject> parentWindow;
    // The desktop counts as no parent: a window given it becomes top-level. GetDesktopWindow takes
    // no lock, so it may be called here.
    if (parent && !messageOnly && parent != GetDesktopWindow()) {
      parentWindow = manager.FindLocked(parent);
      if (!parentWindow) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
    }
    if ((style & WS_CHILD) && !parentWindow && !messageOnly && parent != GetDesktopWindow()) {
      SetLastError(1406);  // ERROR_TLW_WITH_WSCHILD: a child window needs a parent
      return nullptr;
    }
    // Needs both the style and a real parent. WS_CHILD with the desktop as parent gives a window
    // that sits among the top-level ones, with no parent link.
    const bool child = parentWindow && (style & WS_CHILD);
    const bool overlapped = !(style & (WS_CHILD | WS_POPUP)) && !messageOnly;
    // An overlapped window always has a caption and a border.
    if (overlapped) style |= WS_CAPTION | WS_CLIPSIBLINGS;
    // The place is the number of top-level windows this thread has now, of any style. With two
    // present the new window gets place 2 and starts at (78, 78).
    size_t cascadePlace = 0;
    if (overlapped)
      for (HWND top : manager.topLevels)
        if (auto other = manager.FindLocked(top); other && other->threadId == me.Id()) ++cascadePlace;
    rect = platform::win32::InitialRect(x, y, width, height, overlapped, cascadePlace);
    asksMinMax = !child && !messageOnly && platform::win32::AsksMinMaxInfo(style);

    auto window = std::make_shared<WindowObject>();
    // The counter only moves forward here, so the handle of a destroyed window is not handed out
    // again by the next creation.
    hwnd = reinterpret_cast<HWND>(manager.nextWindow);
    manager.nextWindow += 2;
    window->hwnd = hwnd;
    window->threadId = me.Id();
    window->windowClass = windowClass;
    window->proc = windowClass->info.lpfnWndProc;
    // Not visible until the show at the end of the creation.
    window->style = style & ~WS_VISIBLE;
    window->exStyle = exStyle;
    window->instance = instance;
    window->messageOnly = messageOnly;
    window->parent = child ? parent : nullptr;
    // A parent given to a window that is not a child makes the top-level window above it the owner.
    if (parentWindow && !child) {
      // Climbs to the top of the parent chain, because an owner has to be a top-level window: a
      // dialog created with a button as its parent is owned by the window around the button.
      auto root = parentWindow;
      for (int depth = 0; root->parent && depth < 1000; ++depth) {
        auto up = manager.FindLocked(root->parent);
        if (!up) break;
        root = up;
      }
      window->owner = root->hwnd;
    }
    // For a WS_CHILD window the menu argument carries the control id; for other windows it is not
    // stored as an id.
    window->id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
    window->windowRect = rect;
    // A stand-by value equal to the whole window, until CalcCreatedClient works out the client
    // area after WM_NCCREATE.
    window->clientRect = rect;
    // Zero filled; its size sets the range of offsets that GetWindowLongPtrW and SetWindowLongPtrW
    // accept.
    window->extra.assign(static_cast<size_t>(windowClass->info.cbWndExtra), 0);
    if (child)
      parentWindow->children.push_back(hwnd);
    else if (!messageOnly)
      manager.AddTopLevelLocked(hwnd, (exStyle & WS_EX_TOPMOST) != 0);
    ++windowClass->windows;
    manager.windows[reinterpret_cast<uintptr_t>(hwnd)] = window;
  }
  if (asksMinMax) {
    // The creation size is kept within the tracking sizes the window answers.
    const MINMAXINFO info = platform::win32::QueryMinMaxInfo(hwnd, style, exStyle);
    // std::clamp needs a lower bound no greater than the upper, and the handler may answer
    // otherwise, so the maximum is raised to the minimum. With minimum 112 and maximum 100, any
    // width becomes 112.
    const LONG w = std::clamp<LONG>(rect.right - rect.left, info.ptMinTrackSize.x,
                                    std::max(info.ptMinTrackSize.x, info.ptMaxTrackSize.x));
    const LONG h = std::clamp<LONG>(rect.bottom - rect.top, info.ptMinTrackSize.y,
                                    std::max(info.ptMinTrackSize.y, info.ptMaxTrackSize.y));
    rect.right = rect.left + w;
    rect.bottom = rect.top + h;
    std::lock_guard<std::mutex> lock(engine.Lock());
    auto window = manager.FindLocked(hwnd);
    if (!window) return nullptr;  // destroyed while being created
    window->windowRect = window->clientRect = rect;
  }
  // Filled in the field order of CREATESTRUCTW: height before width, y before x. It shows the
  // adjusted size and the style with WS_VISIBLE still in it, although the window's own style does
  // not have that bit yet.
  CREATESTRUCTW create{param,
                       instance,
                       menu,
                       parent,
                       static_cast<int>(rect.bottom - rect.top),
                       static_cast<int>(rect.right - rect.left),
                       static_cast<int>(rect.top),
                       static_cast<int>(rect.left),
                       static_cast<LONG>(style),
                       windowName,
                       className,
                       exStyle};
  // A zero answer stops the creation. The window is marked first, so a DestroyWindow from its
  // WM_NCDESTROY handler finds nothing to do, and it gets no WM_DESTROY since it never saw
  // WM_CREATE.
  if (!manager.Deliver(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
    {
      std::lock_guard<std::mutex> lock(engine.Lock());
      if (auto window = manager.FindLocked(hwnd)) window->state = WindowObject::State::Destroying;
    }
    platform::win32::FinishDestroy(hwnd, false);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  platform::win32::CalcCreatedClient(hwnd);
  if (manager.Deliver(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    // After WM_CREATE the full teardown is due, WM_DESTROY included. The error code is set last
    // because the handlers run by it may change it.
    DestroyWindow(hwnd);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Reads the local style, which still has the WS_VISIBLE bit held back from the stored one.
  platform::win32::FinishCreatedWindow(hwnd, (style & WS_VISIBLE) != 0);
  {
    std::lock_guard<std::mutex> lock(engine.Lock());
    if (!manager.FindLocked(hwnd)) return nullptr;  // destroyed while being created
  }
  return hwnd;
}

BOOL DestroyWindow(HWND hWnd) { return platform::win32::DestroyWindowOf(hWnd, true) ? TRUE : FALSE; }

// True for a window that is still handling its destruction too, because it leaves the table only
// after WM_NCDESTROY. Leaves the last error alone, unlike the calls that go through
// WindowOfCaller.
BOOL IsWindow(HWND hWnd) {
  if (!hWnd) return FALSE;
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  return WindowManager::Instance().FindLocked(hWnd) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD processId) {
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  auto window = platform::win32::WindowOfCaller(hWnd);
  if (!window) return 0;
  // All windows in the table belong to this process, so its own id is the answer.
  if (processId) *processId = GetCurrentProcessId();
  return window->threadId;
}

HWND GetParent(HWND hWnd) {
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  auto window = platform::win32::WindowOfCaller(hWnd);
  if (!window) return nullptr;
  if (window->parent) return window->parent;
  // Only a popup reports its owner here; an overlapped window gives null even when it has one.
  return (window->style & WS_POPUP) ? window->owner : nullptr;
}

// A window is not its own child, which is why equality is ruled out before the walk that would
// accept it.
BOOL IsChild(HWND parent, HWND hWnd) {
  if (!parent || parent == hWnd) return FALSE;
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  return WindowManager::Instance().IsSelfOrDescendantLocked(parent, hWnd) ? TRUE : FALSE;
}

HWND GetDesktopWindow() { return reinterpret_cast<HWND>(platform::win32::kDesktopWindow); }

// The last stop for messages a procedure does not handle. Text is read and written under the lock;
// everything that sends messages or calls other API functions runs without it.
LRESULT DefWindowProcW(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      // A name may also be a small integer instead of a string, and that must not be read as a
      // pointer.
      if (create && create->lpszName && !IS_INTRESOURCE(create->lpszName)) {
        std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
        if (auto window = WindowManager::Instance().FindLocked(hWnd)) window->text = create->lpszName;
      }
      // A nonzero answer lets CreateWindowExW go on. A procedure that answers WM_NCCREATE itself
      // without coming here leaves the window without its title.
      return TRUE;
    }
    case WM_CLOSE:
      DestroyWindow(hWnd);
      return 0;
    case WM_SETTEXT: {
      std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
      auto window = WindowManager::Instance().FindLocked(hWnd);
      if (!window) return FALSE;
      window->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
      return TRUE;
    }
    case WM_GETTEXT: {
      std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
      auto window = WindowManager::Instance().FindLocked(hWnd);
      auto* buffer = reinterpret_cast<LPWSTR>(lParam);
      // The test for 0 also keeps wParam - 1 below from wrapping to a huge count.
      if (!window || !buffer || wParam == 0) return 0;
      // One place is kept for the terminator: "Window" read into a buffer of 5 gives "Wind" and
      // returns 4.
      size_t count = std::min(window->text.size(), static_cast<size_t>(wParam - 1));
      std::wmemcpy(buffer, window->text.data(), count);
      buffer[count] = L'\0';
      return static_cast<LRESULT>(count);
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
      auto window = WindowManager::Instance().FindLocked(hWnd);
      return window ? static_cast<LRESULT>(window->text.size()) : 0;
    }
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_NCCALCSIZE:
      return platform::win32::DefaultNcCalcSize(hWnd, wParam, lParam);
    case WM_NCHITTEST:
      return platform::win32::DefaultNcHitTest(hWnd, lParam);
    case WM_WINDOWPOSCHANGING:
      return platform::win32::DefaultWindowPosChanging(hWnd, lParam);
    case WM_WINDOWPOSCHANGED:
      return platform::win32::DefaultWindowPosChanged(hWnd, lParam);
    case WM_ACTIVATE:
      // A window activated takes the focus.
      if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) SetFocus(hWnd);
      return 0;
    case WM_NCACTIVATE:
      return TRUE;
    case WM_PAINT: {
      // Validates (and so draws the frame and erases where asked).
      PAINTSTRUCT paint;
      if (BeginPaint(hWnd, &paint)) EndPaint(hWnd, &paint);
      return 0;
    }
    case WM_NCPAINT:
      platform::ui::gdi::DefaultNcPaint(hWnd);
      return 0;
    case WM_ERASEBKGND:
      return platform::ui::gdi::DefaultEraseBackground(hWnd, reinterpret_cast<HDC>(wParam));
    case WM_PRINT:
      platform::ui::gdi::DefaultPrint(hWnd, reinterpret_cast<HDC>(wParam), lParam);
      return 0;
    case WM_SETCURSOR:
      return platform::win32::DefaultSetCursor(hWnd, wParam, lParam);
    case WM_MOUSEACTIVATE:
      return platform::win32::DefaultMouseActivate(hWnd, wParam, lParam);
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: {
      // The mouse on the window's scroll bars.
      LRESULT result = 0;
      platform::ui::scrollbars::DefaultMouse(hWnd, message, wParam, lParam, result);
      return result;
    }
    case WM_RBUTTONUP: {
      // The context menu is asked for with the point in screen coordinates.
      POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(hWnd, &point);
      // Sent rather than handled here, so the window's own procedure sees it first. Each
      // coordinate keeps its low 16 bits, and GET_X_LPARAM restores the sign: -5 travels as 0xFFFB
      // and is read as -5.
      SendMessageW(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd),
                   MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
      return 0;
    }
    case WM_NCRBUTTONUP:
      // Non-client mouse messages already carry screen coordinates, so the point is passed on
      // unchanged.
      SendMessageW(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), lParam);
      return 0;
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
      // A child hands these on to its parent.
      if (GetWindowLongW(hWnd, GWL_STYLE) & WS_CHILD) {
        // The parent's default handling does the same, so the message climbs until a procedure
        // handles it or a window without WS_CHILD is reached. wParam is unchanged, so
        // WM_CONTEXTMENU still names the window clicked.
        if (HWND parent = GetParent(hWnd)) return SendMessageW(parent, message, wParam, lParam);
      }
      return 0;
    case WM_HELP: {
      // To the parent of a child, to the owner of a top-level window.
      HWND next = GetAncestor(hWnd, GA_PARENT);
      // The parent of a top-level window is the desktop, which has no use for the message, so the
      // owner is tried instead.
      if (!next || next == GetDesktopWindow()) next = GetWindow(hWnd, GW_OWNER);
      if (next) return SendMessageW(next, WM_HELP, wParam, lParam);
      return TRUE;
    }
    default:
      return 0;
  }
}

// Goes past Deliver: no check of the thread, no report to the observer and no change of depth.
// Subclassing code needs this call for a saved procedure, since the value may be a thunk and not a
// callable function.
LRESULT CallWindowProcW(WNDPROC proc, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return WindowManager::Instance().Invoke(proc, hWnd, message, wParam, lParam);
}

namespace {

// Named values have negative indexes and ignore size; an index from 0 up is a byte offset into the
// extra bytes. Returns false for an unknown negative index or an access past the end. The caller
// holds the lock.
bool ReadWindowData(const WindowObject& window, int index, size_t size, LONG_PTR& value) {
  switch (index) {
    case GWLP_WNDPROC: value = reinterpret_cast<LONG_PTR>(window.proc); return true;
    case GWLP_HINSTANCE: value = reinterpret_cast<LONG_PTR>(window.instance); return true;
    case GWLP_HWNDPARENT:
      value = reinterpret_cast<LONG_PTR>(window.parent ? window.parent : window.owner);
      return true;
    case GWLP_ID: value = window.id; return true;
    // Goes through LONG so that the value is sign-extended as on Windows: a style with the top bit
    // set, such as WS_POPUP, reads as a negative number.
    case GWL_STYLE: value = static_cast<LONG>(window.style); return true;
    case GWL_EXSTYLE: value = static_cast<LONG>(window.exStyle); return true;
    case GWLP_USERDATA: value = window.userData; return true;
    default:
      // With 8 extra bytes, offset 4 is good for a 4-byte value but not for an 8-byte one, which
      // would end at 12. The negative test comes first, as the cast would turn such an index into
      // a huge one.
      if (index < 0 || static_cast<size_t>(index) + size > window.extra.size()) return false;
      value = 0;
      // Copied bytewise because the offset need not be aligned. A 4-byte value fills only the low
      // half of a 64-bit one, so it is sign-extended next: a stored -1 reads as -1, not
      // 4294967295.
      std::memcpy(&value, window.extra.data() + index, size);
      if (size == sizeof(LONG)) value = static_cast<LONG>(value);
      return true;
  }
}

// Takes the same indexes and bounds as ReadWindowData. Style words come here only as plain values;
// SetData sends them to SetStyle instead, so that the window is told.
bool WriteWindowData(WindowObject& window, int index, size_t size, LONG_PTR value) {
  switch (index) {
    case GWLP_WNDPROC: window.proc = reinterpret_cast<WNDPROC>(value); return true;
    case GWLP_HINSTANCE: window.instance = reinterpret_cast<HINSTANCE>(value); return true;
    case GWLP_HWNDPARENT:
      // Sets the owner of a top-level window; a child keeps its parent (nothing re-parents).
      if (!window.parent) window.owner = reinterpret_cast<HWND>(value);
      return true;
    case GWLP_ID: window.id = value; return true;
    case GWL_STYLE: window.style = static_cast<DWORD>(value); return true;
    case GWL_EXSTYLE: window.exStyle = static_cast<DWORD>(value); return true;
    case GWLP_USERDATA: window.userData = value; return true;
    default:
      if (index < 0 || static_cast<size_t>(index) + size > window.extra.size()) return false;
      std::memcpy(window.extra.data() + index, &value, size);
      return true;
  }
}

// 0 may be the stored value or a failure. The error code is set on failure but not cleared on
// success, so a caller who must know clears it first.
LONG_PTR GetData(HWND hWnd, int index, size_t size) {
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  auto window = platform::win32::WindowOfCaller(hWnd);
  if (!window) return 0;
  LONG_PTR value = 0;
  if (!ReadWindowData(*window, index, size, value)) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return value;
}

// A new style word: WM_STYLECHANGING (the handler may edit the new style), the change, then
// WM_STYLECHANGED.
LONG_PTR SetStyle(HWND hWnd, int index, LONG_PTR value) {
  DWORD old;
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    auto window = platform::win32::WindowOfCaller(hWnd);
    if (!window) return 0;
    if (window->threadId == 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    // Remembered from before the messages; this is the value returned, whatever the handlers do
    // meanwhile.
    old = index == GWL_STYLE ? window->style : window->exStyle;
  }
  const WPARAM which = static_cast<WPARAM>(static_cast<LONG_PTR>(index));
  STYLESTRUCT change{old, static_cast<DWORD>(value)};
  SendMessageW(hWnd, WM_STYLECHANGING, which, reinterpret_cast<LPARAM>(&change));
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    // Looked up again, because the WM_STYLECHANGING handler ran without the lock and may have
    // destroyed the window.
    auto window = platform::win32::WindowOfCaller(hWnd);
    if (!window) return 0;
    (index == GWL_STYLE ? window->style : window->exStyle) = change.styleNew;
  }
  // A fresh structure, so the old style is reported correctly even if the first handler wrote over
  // that field.
  STYLESTRUCT done{old, change.styleNew};
  SendMessageW(hWnd, WM_STYLECHANGED, which, reinterpret_cast<LPARAM>(&done));
  SetLastError(ERROR_SUCCESS);
  return static_cast<LONG>(old);
}

// Reads the previous value and writes the new one under a single lock, so no other change can fall
// between them. An invalid index fails in the read and nothing is written.
LONG_PTR SetData(HWND hWnd, int index, size_t size, LONG_PTR value) {
  if (index == GWL_STYLE || index == GWL_EXSTYLE) return SetStyle(hWnd, index, value);
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  auto window = platform::win32::WindowOfCaller(hWnd);
  if (!window) return 0;
  if (window->threadId == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  LONG_PTR previous = 0;
  if (!ReadWindowData(*window, index, size, previous) || !WriteWindowData(*window, index, size, value)) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  // Clears the code so that a previous value of 0 can be told from a failure, which also returns
  // 0.
  SetLastError(ERROR_SUCCESS);
  return previous;
}

}  // namespace

// This pair and the LONG pair below share one path; the size passed decides how many extra bytes
// an offset covers.
LONG_PTR GetWindowLongPtrW(HWND hWnd, int index) { return GetData(hWnd, index, sizeof(LONG_PTR)); }
LONG_PTR SetWindowLongPtrW(HWND hWnd, int index, LONG_PTR value) {
  return SetData(hWnd, index, sizeof(LONG_PTR), value);
}
LONG GetWindowLongW(HWND hWnd, int index) { return static_cast<LONG>(GetData(hWnd, index, sizeof(LONG))); }
LONG SetWindowLongW(HWND hWnd, int index, LONG value) {
  return static_cast<LONG>(SetData(hWnd, index, sizeof(LONG), value));
}

BOOL SetWindowTextW(HWND hWnd, LPCWSTR text) {
  // IsWindow takes and releases the lock itself, so it is free again when the message is sent.
  // Going through WM_SETTEXT lets the window's procedure see or change the text.
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return static_cast<BOOL>(SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextW(HWND hWnd, LPWSTR buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  // Emptied first, so the caller has a terminated string even when the window is gone or its
  // procedure writes nothing.
  buffer[0] = L'\0';
  return static_cast<int>(SendMessageW(hWnd, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hWnd) { return static_cast<int>(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0)); }

BOOL SetPropW(HWND hWnd, LPCWSTR name, HANDLE data) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  auto window = platform::win32::WindowOfCaller(hWnd);
  if (!window) return FALSE;
  // Replaces an earlier value under the same name. Only the handle value is stored; what it refers
  // to remains the caller's to free.
  window->properties[platform::win32::PropertyKey(name)] = data;
  return TRUE;
}

HANDLE GetPropW(HWND hWnd, LPCWSTR name) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  auto window = platform::win32::WindowOfCaller(hWnd);
  if (!window) return nullptr;
  auto it = window->properties.find(platform::win32::PropertyKey(name));
  // Null stands for a missing property as well as for one stored as null.
  return it == window->properties.end() ? nullptr : it->second;
}

// Gives the stored handle back to the caller, who may then release what it refers to.
HANDLE RemovePropW(HWND hWnd, LPCWSTR name) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  auto window = platform::win32::WindowOfCaller(hWnd);
  if (!window) return nullptr;
  auto it = window->properties.find(platform::win32::PropertyKey(name));
  if (it == window->properties.end()) return nullptr;
  HANDLE data = it->second;
  window->properties.erase(it);
  return data;
}

// ---- thunks and creation data ----

namespace platform {

// The object's address is its identity as a procedure, so it is registered from construction to
// destruction.
WindowThunk::WindowThunk() {
  auto& registry = win32::Thunks();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.thunks.insert(this);
}

// Once unregistered, the address would be taken for a plain function and jumped to. No window may
// still have it as its procedure by then.
WindowThunk::~WindowThunk() {
  auto& registry = win32::Thunks();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.thunks.erase(this);
}

// Must come before the first message reaches the thunk: Invoke reads both fields without a lock.
void WindowThunk::Init(WNDPROC procedure, void* object) {
  proc = procedure;
  self = object;
}

// The result is the address of this object, not of code. It works only through Invoke, so it must
// be passed to the window calls or CallWindowProcW and not called directly.
WNDPROC WindowThunk::GetWNDPROC() const {
  return reinterpret_cast<WNDPROC>(const_cast<WindowThunk*>(this));
}

namespace {
// Kept per thread and used as a stack, so creations that nest take their own object first and
// threads do not mix theirs.
thread_local std::vector<void*> t_createData;
}

void PushCreateWindowData(void* object) { t_createData.push_back(object); }

void NoteSuperclass(ATOM atom, LPCWSTR originalClass) {
  win32::WindowManager& manager = win32::WindowManager::Instance();
  std::lock_guard<std::mutex> lock(win32::WaitEngine::Instance().Lock());
  auto it = manager.classesByAtom.find(atom);
  auto original = win32::FindClassLocked(originalClass);
  if (it == manager.classesByAtom.end() || !original) return;
  // Carries the first name down a chain: a class made from one that is itself based on "Button"
  // also gets "Button" as its base name, not the name of the class in between.
  it->second->baseName = original->baseName.empty() ? original->name : original->baseName;
}

// Takes the newest entry and removes it; null means that nothing is waiting on this thread.
void* TakeCreateWindowData() {
  if (t_createData.empty()) return nullptr;
  void* object = t_createData.back();
  t_createData.pop_back();
  return object;
}

// Removes the newest entry for the object, or does nothing if it was already taken. With a, b, a
// on the stack, cancelling a leaves a, b.
void CancelCreateWindowData(void* object) {
  auto it = std::find(t_createData.rbegin(), t_createData.rend(), object);
  // erase needs a forward iterator, and base() of a reverse one points one element further on;
  // stepping once before the conversion lands on the element found.
  if (it != t_createData.rend()) t_createData.erase(std::next(it).base());
}

}  // namespace platform

namespace platform {
// One mutex for all callers, made on first use and never destroyed, so it can still be locked
// while the program shuts down.
std::mutex& AtlWindowClassLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
}  // namespace platform
