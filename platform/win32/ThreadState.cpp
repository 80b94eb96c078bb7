#include "platform/win32/ThreadState.h"

#include <pthread.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "platform/win32/WaitEngine.h"

namespace platform::win32 {

namespace {

// The calling thread's state. Its owner is a pthread key, whose destructor runs after every C++
// thread_local destructor of the thread, so that code in those destructors still finds a state.
thread_local ThreadState* t_current = nullptr;

pthread_key_t g_key;
std::once_flag g_keyOnce;

// Live threads by id. Its own lock, so that a thread's state can be created also while the
// engine lock is held (the order is always engine lock, then registry lock).
struct ThreadRegistry {
  std::mutex mutex;
  std::map<DWORD, std::weak_ptr<ThreadState>> threads;
};
ThreadRegistry& Registry() {
  static auto* registry = new ThreadRegistry;
  return *registry;
}

struct HookList {
  std::mutex mutex;
  std::vector<std::pair<int, ThreadState::ExitHook>> hooks;
};
HookList& Hooks() {
  static auto* hooks = new HookList;
  return *hooks;
}

void DestroyState(void* value);

void Install(std::shared_ptr<ThreadState> state) {
  std::call_once(g_keyOnce, [] { pthread_key_create(&g_key, DestroyState); });
  auto* holder = new std::shared_ptr<ThreadState>(state);
  pthread_setspecific(g_key, holder);
  t_current = state.get();
  ThreadRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.threads[state->Id()] = state;
}

}  // namespace

struct ThreadExitRunner {
  static void Run(ThreadState& state) { state.RunExit(); }
};

namespace {
void DestroyState(void* value) {
  auto* holder = static_cast<std::shared_ptr<ThreadState>*>(value);
  ThreadExitRunner::Run(**holder);
  t_current = nullptr;
  delete holder;
}
}  // namespace

ThreadState::ThreadState(std::shared_ptr<ThreadObject> object) : object(std::move(object)) {}

ThreadState& ThreadState::Current() {
  if (t_current) return *t_current;
  auto state = std::make_shared<ThreadState>(
      std::make_shared<ThreadObject>(WaitEngine::NewThreadId()));
  Install(state);
  return *state;
}

std::shared_ptr<ThreadState> ThreadState::CurrentShared() { return Find(Current().Id()); }

std::shared_ptr<ThreadState> ThreadState::Find(DWORD id) {
  ThreadRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.threads.find(id);
  return it == registry.threads.end() ? nullptr : it->second.lock();
}

void ThreadState::Adopt(std::shared_ptr<ThreadObject> object) {
  Install(std::make_shared<ThreadState>(std::move(object)));
}

void ThreadState::AddExitHook(int rank, ExitHook hook) {
  HookList& list = Hooks();
  std::lock_guard<std::mutex> lock(list.mutex);
  list.hooks.emplace_back(rank, hook);
  std::stable_sort(list.hooks.begin(), list.hooks.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

void ThreadState::RunExit() {
  std::vector<std::pair<int, ExitHook>> hooks;
  {
    HookList& list = Hooks();
    std::lock_guard<std::mutex> lock(list.mutex);
    hooks = list.hooks;
  }
  for (auto& entry : hooks) entry.second(*this);

  WaitEngine& engine = WaitEngine::Instance();
  std::unique_ptr<WaitableQueue> queue;
  {
    std::lock_guard<std::mutex> lock(engine.Lock());
    ending = true;
    // A mutex still owned by an ending thread is abandoned: its next owner learns of it.
    std::vector<std::shared_ptr<MutexObject>> owned = std::move(ownedMutexes);
    ownedMutexes.clear();
    for (auto& mutex : owned) {
      if (mutex->owner != Id()) continue;
      mutex->owner = 0;
      mutex->count = 0;
      mutex->abandoned = true;
      engine.SignaledLocked(*mutex);
    }
    if (!object->exitCodeSet) object->exitCode = 0;
    object->ended = true;
    engine.SignaledLocked(*object);
    {
      ThreadRegistry& registry = Registry();
      std::lock_guard<std::mutex> registryLock(registry.mutex);
      registry.threads.erase(Id());
    }
    queue = std::move(this->queue);
  }
  // The queue goes outside the lock: what it still holds may run destructors.
  queue.reset();
}

}  // namespace platform::win32
