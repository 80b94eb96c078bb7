/*
 * Runs Windows-style threads on detached pthreads, each represented by a ThreadObject that handles
 * refer to. CreateThread registers the object and passes it in a heap block to ThreadEntry, which
 * adopts it as the thread's state, waits while suspended, runs the routine and stores the exit
 * code. Ending is announced later, when ThreadState's teardown marks the object ended and signals
 * it. The engine lock guards suspend counts and exit codes once the thread is running; remembered
 * priorities have a mutex of their own.
 */
#include "platform/win32/Threads.h"

#include <pthread.h>
#include <sched.h>

#include <cerrno>
#include <mutex>
#include <unordered_map>

#include "platform/win32/WaitEngine.h"

using platform::win32::KernelObject;
using platform::win32::ThreadObject;
using platform::win32::ThreadState;
using platform::win32::WaitEngine;

namespace {

// Carries the start data across pthread_create. ThreadEntry frees it once the thread runs;
// CreateThread frees it when no thread could be started.
struct StartBlock {
  std::shared_ptr<ThreadObject> object;
  LPTHREAD_START_ROUTINE start;
  LPVOID parameter;
};

// Gate for threads created suspended: they wait here until ResumeThread counts them down to 0.
std::condition_variable& ResumeGate() {
  // Allocated once and not destroyed, so threads still parked here at process exit do not lose the
  // condition variable under them.
  static auto* gate = new std::condition_variable;
  return *gate;
}

void* ThreadEntry(void* argument) {
  StartBlock* block = static_cast<StartBlock*>(argument);
  std::shared_ptr<ThreadObject> object = block->object;
  LPTHREAD_START_ROUTINE start = block->start;
  LPVOID parameter = block->parameter;
  delete block;
  // Must precede anything that calls ThreadState::Current(), which would otherwise make a second
  // state with a new id, different from the one the creator handed out.
  ThreadState::Adopt(object);
  WaitEngine& engine = WaitEngine::Instance();
  {
    std::unique_lock<std::mutex> lock(engine.Lock());
    // The gate is shared by all suspended threads, so each rechecks its own count after a wake-up.
    // Waiting releases the engine lock, which ResumeThread needs to lower the count.
    ResumeGate().wait(lock, [&] { return object->suspendCount == 0; });
  }
  DWORD exitCode = start(parameter);
  {
    std::lock_guard<std::mutex> lock(engine.Lock());
    object->exitCode = exitCode;
    // Without this flag the teardown would replace the exit code with 0.
    object->exitCodeSet = true;
  }
  // The thread object is signalled when the thread's state is torn down (after its
  // thread_local objects are gone).
  return nullptr;
}

// Gives null for an unknown handle and for one of another kind, so callers report both as
// ERROR_INVALID_HANDLE. The type check is what makes the static cast valid.
std::shared_ptr<ThreadObject> ThreadOf(HANDLE handle) {
  auto object = WaitEngine::Instance().Lookup(handle);
  if (!object || object->GetType() != KernelObject::Type::Thread) return nullptr;
  return std::static_pointer_cast<ThreadObject>(object);
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ThreadState::Current();
  auto object = std::make_shared<ThreadObject>(WaitEngine::NewThreadId());
  // Set before the thread exists, so no lock is needed and the new thread cannot slip past the
  // gate.
  if (creationFlags & CREATE_SUSPENDED) object->suspendCount = 1;
  WaitEngine& engine = WaitEngine::Instance();
  HANDLE handle = engine.AddHandle(object);

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (stackSize != 0) {
    // pthread_attr_setstacksize rejects sizes below PTHREAD_STACK_MIN, so a request of 1 byte is
    // raised to it. Zero keeps the pthread default.
    if (stackSize < static_cast<SIZE_T>(PTHREAD_STACK_MIN)) stackSize = PTHREAD_STACK_MIN;
    pthread_attr_setstacksize(&attributes, stackSize);
  }
  auto* block = new StartBlock{object, start, parameter};
  pthread_t thread;
  int error = pthread_create(&thread, &attributes, ThreadEntry, block);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    // ThreadEntry never ran, so the block still belongs to this function, and the handle added
    // above has to be withdrawn.
    delete block;
    std::lock_guard<std::mutex> lock(engine.Lock());
    engine.RemoveHandleLocked(handle);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId) *threadId = object->id;
  return handle;
}

namespace {
struct BeginThreadArguments {
  unsigned (*start)(void*);
  void* argument;
};
// Copies the arguments and frees the heap block before calling start, because start may end the
// thread through _endthreadex and never return here.
DWORD WINAPI BeginThreadTrampoline(LPVOID parameter) {
  BeginThreadArguments arguments = *static_cast<BeginThreadArguments*>(parameter);
  delete static_cast<BeginThreadArguments*>(parameter);
  return arguments.start(arguments.argument);
}
}  // namespace

uintptr_t _beginthreadex(void*, unsigned stackSize, unsigned(__stdcall* start)(void*), void* argument,
                         unsigned initFlag, unsigned* threadId) {
  if (!start) {
    errno = EINVAL;
    return 0;
  }
  auto* arguments = new BeginThreadArguments{start, argument};
  DWORD id = 0;
  HANDLE handle = CreateThread(nullptr, stackSize, BeginThreadTrampoline, arguments, initFlag, &id);
  if (!handle) {
    // The trampoline frees the arguments only if it runs, so after a failed start they are freed
    // here.
    delete arguments;
    errno = EAGAIN;
    return 0;
  }
  if (threadId) *threadId = id;
  return reinterpret_cast<uintptr_t>(handle);
}

// The code is stored here because pthread_exit skips the rest of ThreadEntry, where a returning
// routine's result is recorded.
void ExitThread(DWORD exitCode) {
  ThreadState& thread = ThreadState::Current();
  {
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    thread.object->exitCode = exitCode;
    thread.object->exitCodeSet = true;
  }
  // Unwinds the thread's stack (destructors run) and ends it; the exit code stays as set.
  pthread_exit(nullptr);
}

void _endthreadex(unsigned exitCode) { ExitThread(exitCode); }

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto object = ThreadOf(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!exitCode) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  // The test is on ended, not exitCodeSet: after a routine returns 5, callers still get
  // STILL_ACTIVE until teardown marks the object ended, then 5.
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  *exitCode = object->ended ? object->exitCode : STILL_ACTIVE;
  return TRUE;
}

// Answers the count before the call. For a thread created suspended the first call gives 1 and
// opens the gate; a second gives 0 and changes nothing.
DWORD ResumeThread(HANDLE thread) {
  auto object = ThreadOf(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
  DWORD previous = object->suspendCount;
  if (previous > 0 && --object->suspendCount == 0) ResumeGate().notify_all();
  return previous;
}

DWORD GetThreadId(HANDLE thread) {
  auto object = ThreadOf(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return object->id;
}

DWORD GetCurrentThreadId() { return ThreadState::Current().Id(); }

HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(-2)); }

namespace {
// Remembered priorities by thread id (only for GetThreadPriority).
std::mutex g_priorityMutex;
std::unordered_map<DWORD, int>& Priorities() {
  static auto* priorities = new std::unordered_map<DWORD, int>;
  return *priorities;
}
// Accepts -2 to 2 plus the two extremes -15 and 15, so 3 is refused. THREAD_PRIORITY_ERROR_RETURN
// can therefore never be stored and remains distinct as GetThreadPriority's failure answer.
bool ValidPriority(int priority) {
  return (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST) ||
         priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL;
}
}  // namespace

BOOL SetThreadPriority(HANDLE thread, int priority) {
  auto object = ThreadOf(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!ValidPriority(priority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(g_priorityMutex);
  Priorities()[object->id] = priority;
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  auto object = ThreadOf(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  std::lock_guard<std::mutex> lock(g_priorityMutex);
  auto it = Priorities().find(object->id);
  // A thread whose priority was never set has no entry and counts as normal.
  return it == Priorities().end() ? THREAD_PRIORITY_NORMAL : it->second;
}

// Answers TRUE whether or not another thread actually got to run.
BOOL SwitchToThread() {
  sched_yield();
  return TRUE;
}
