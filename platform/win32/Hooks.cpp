/*
 * Keeps a list of message hooks per thread and runs them over a message that is about to be
 * returned. SetWindowsHookExW puts a hook at the front of the caller's list; RunGetMessageHooks
 * copies that list and starts with the newest hook, and each procedure decides through
 * CallNextHookEx whether an older one runs. The copies share their Hook objects with the table, so
 * a removal marked there also reaches a chain already running. One mutex guards the table and the
 * flags and is free while a procedure runs.
 */
#include "platform/win32/Hooks.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win32/MessageQueue.h"
#include "platform/win32/Messages.h"
#include "platform/win32/Threads.h"

namespace platform::win32 {

namespace {

struct Hook {
  HHOOK handle;
  HOOKPROC proc;
  // Guarded by the table's mutex. Erasing a hook from the table does not take it out of a running
  // copy, so this flag is what stops a later call there.
  bool removed = false;
};

// The hooks of each thread, newest first. Own lock: hook procedures run without it.
struct HookTable {
  std::mutex mutex;
  std::map<DWORD, std::vector<std::shared_ptr<Hook>>> byThread;
  uintptr_t next = 0x1000;
};
// Allocated once and not deleted, so the table can still be used while static objects are
// destroyed at exit.
HookTable& Hooks() {
  static auto* table = new HookTable;
  return *table;
}

// A chain being run on this thread: the hooks as they were when it started, and the one running.
struct Running {
  std::vector<std::shared_ptr<Hook>> chain;
  size_t at = 0;
};
// A stack, because a hook procedure may itself retrieve messages and start another chain;
// CallNextHookEx serves the innermost one, at the back.
thread_local std::vector<Running*> t_running;

bool Removed(const Hook& hook) {
  std::lock_guard<std::mutex> lock(Hooks().mutex);
  return hook.removed;
}

// Calls the first hook of the chain from index from on that is still installed.
LRESULT CallFrom(Running& running, size_t from, int code, WPARAM wParam, LPARAM lParam) {
  for (size_t i = from; i < running.chain.size(); ++i) {
    if (Removed(*running.chain[i])) continue;
    const size_t previous = running.at;
    running.at = i;
    LRESULT result = running.chain[i]->proc(code, wParam, lParam);
    // Put back so that the caller's own position holds again: with hooks 0, 1 and 2, hook 0
    // calling CallNextHookEx twice reaches hook 1 both times.
    running.at = previous;
    return result;
  }
  return 0;
}

}  // namespace

void RunGetMessageHooks(MSG& msg, bool remove) {
  Running running;
  {
    HookTable& table = Hooks();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.byThread.find(GetCurrentThreadId());
    if (it == table.byThread.end() || it->second.empty()) return;
    running.chain = it->second;
  }
  t_running.push_back(&running);
  struct Pop {
    ~Pop() { t_running.pop_back(); }
  } pop;
  CallFrom(running, 0, HC_ACTION, remove ? PM_REMOVE : PM_NOREMOVE, reinterpret_cast<LPARAM>(&msg));
}

void DropThreadHooks(DWORD threadId) {
  HookTable& table = Hooks();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.byThread.find(threadId);
  if (it == table.byThread.end()) return;
  // Marked before the erase, since a running chain may still hold these hooks.
  for (auto& hook : it->second) hook->removed = true;
  table.byThread.erase(it);
}

}  // namespace platform::win32

HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId) {
  const DWORD me = GetCurrentThreadId();
  if (idHook != WH_GETMESSAGE || !proc || module || (threadId != 0 && threadId != me)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto& table = platform::win32::Hooks();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto hook = std::make_shared<platform::win32::Hook>();
  hook->handle = reinterpret_cast<HHOOK>(table.next);
  table.next += 4;
  hook->proc = proc;
  auto& chain = table.byThread[me];
  chain.insert(chain.begin(), hook);
  return hook->handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  auto& table = platform::win32::Hooks();
  std::lock_guard<std::mutex> lock(table.mutex);
  // The handle is looked up in the lists of all threads, so a hook can be removed from a thread
  // other than its own.
  for (auto& [thread, chain] : table.byThread) {
    auto it = std::find_if(chain.begin(), chain.end(), [&](const auto& h) { return h->handle == hook; });
    if (it == chain.end()) continue;
    (*it)->removed = true;
    chain.erase(it);
    return TRUE;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

LRESULT CallNextHookEx(HHOOK, int code, WPARAM wParam, LPARAM lParam) {
  if (platform::win32::t_running.empty()) return 0;
  platform::win32::Running& running = *platform::win32::t_running.back();
  return platform::win32::CallFrom(running, running.at + 1, code, wParam, lParam);
}
