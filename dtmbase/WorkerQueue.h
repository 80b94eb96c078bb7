// Threading::CWorkerQueue: one worker thread that hands heap-allocated requests, in list order, to
// a member function of its owner; the predicates that select queued requests; the thread starter;
// and the waits that keep a thread's window messages moving.
#pragma once

#include <atomic>
#include <list>
#include <stdexcept>

#include "dtmbase/AutoLock.h"
#include "foundation/CatchCascade.h"
#include "platform/com/AtlCom.h"
#include "platform/com/ComApi.h"
#include "platform/win32/Windows.h"

namespace Threading {

// Dispatches every message waiting in the calling thread's queue, dropping keyboard (0x100 to
// 0x108) and mouse (0x200 to 0x20D) input, so that windows of the thread stay served but cannot be
// operated. Answers 0 once no message is left.
LRESULT PumpMessages();

// Waits for the handles as MsgWaitForMultipleObjects does, pumping the thread's messages whenever
// input arrives (PumpMessages), until a handle answers or the time-out has passed. Answers the
// wait result: WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i, WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitWithMessagePump(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

struct ThreadStart {
  HANDLE handle;  // 0 when the thread could not be created
  DWORD id;
};

namespace detail {
template <class T>
struct ThreadClosure {
  T* object;
  unsigned (T::*function)();
};

template <class T>
unsigned __stdcall ThreadStartTrampoline(void* argument) {
  ThreadClosure<T>* closure = static_cast<ThreadClosure<T>*>(argument);
  T* object = closure->object;
  unsigned (T::*function)() = closure->function;
  delete closure;
  const unsigned result = (object->*function)();
  // The lock taken for the thread at its start goes last: the library that runs it may not be
  // unloaded before the thread is out of its code.
  platform::atl::ModuleUnlock();
  return result;
}
}  // namespace detail

// Starts a thread, running at once, that calls the member function on the object; the thread's
// exit code is the function's result. The thread keeps its module locked until it ends.
template <class T>
ThreadStart StartThread(T* object, unsigned (T::*function)()) {
  auto* closure = new detail::ThreadClosure<T>{object, function};
  unsigned id = 0;
  platform::atl::ModuleLock();
  uintptr_t handle = _beginthreadex(nullptr, 0, &detail::ThreadStartTrampoline<T>, closure, 0, &id);
  if (handle == 0) {
    platform::atl::ModuleUnlock();
    delete closure;
    return {nullptr, 0};
  }
  return {reinterpret_cast<HANDLE>(handle), static_cast<DWORD>(id)};
}

// Selects queued requests for CWorkerQueue::RemoveIf. The base selects none.
template <class Request>
class CPredicateBase {
 public:
  typedef Request* argument_type;
  typedef bool result_type;

  virtual ~CPredicateBase() = default;
  virtual bool operator()(Request* request) const {
    (void)request;
    return false;
  }
};

// The queue of one worker thread. Posters create requests with new and give them up when a post
// succeeds; a refused post leaves the request with its poster. A queue that owns its requests
// deletes each one after its handler returned, and the ones RemoveIf takes out.
//
// Stopping drains the queue: the worker serves every request still queued, then ends. Any thread
// may post, remove, pause, resume, start or stop; the handler runs on the worker thread only, one
// request at a time, with no lock of the queue held (it may post to the same queue).
template <class Owner, class Request>
class CWorkerQueue {
 public:
  typedef void (Owner::*Handler)(Request*);

  // COM initialization 1: the worker is a single-threaded apartment.
  CWorkerQueue(bool ownsRequests, LONG comInitialization)
      : m_OwnsRequests(ownsRequests), m_ComInitialization(comInitialization) {
    InitializeCriticalSection(&m_ListLock);
    InitializeCriticalSection(&m_StateLock);
    m_StopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_WorkEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_PauseEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_ResumeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_StoppedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_PausedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  CWorkerQueue(const CWorkerQueue&) = delete;
  CWorkerQueue& operator=(const CWorkerQueue&) = delete;

  // The owner stops the queue before it destroys it. A queue destroyed with its worker still
  // running is stopped here first (without pumping), so that the worker never outlives it.
  virtual ~CWorkerQueue() {
    if (IsRunning()) Stop(false);
    for (HANDLE event : {m_StopEvent, m_WorkEvent, m_PauseEvent, m_ResumeEvent, m_StoppedEvent, m_PausedEvent}) {
      if (event) CloseHandle(event);
    }
    DeleteCriticalSection(&m_ListLock);
    DeleteCriticalSection(&m_StateLock);
  }

  // Takes the head request; null when the list is empty or there is no worker.
  virtual Request* Dequeue() {
    if (!IsRunning()) return nullptr;
    CAutoLock list(&m_ListLock);
    Request* request = nullptr;
    if (!m_Requests.empty()) {
      request = m_Requests.front();
      m_Requests.pop_front();
    }
    if (m_Requests.empty()) ResetEvent(m_WorkEvent);
    return request;
  }

  // Creates the worker, unless one exists (then nothing changes, the first handler stays).
  // Throws std::runtime_error "CWorkerQueue: Thread creation failed!" when it cannot.
  void Start(Owner* owner, Handler handler) {
    CAutoLock state(&m_StateLock);
    if (IsRunning()) return;
    m_Owner = owner;
    m_Handler = handler;
    ThreadStart thread = StartThread(this, &CWorkerQueue::ThreadProc);
    if (thread.handle == nullptr || thread.handle == INVALID_HANDLE_VALUE) {
      throw std::runtime_error("CWorkerQueue: Thread creation failed!");
    }
    m_ThreadId = thread.id;
    m_Thread = thread.handle;
    m_Running = true;
    m_Paused = false;
  }

  // Whether a worker thread exists (also while it is stopping).
  bool IsRunning() const {
    HANDLE thread = m_Thread.load();
    return thread != nullptr && thread != INVALID_HANDLE_VALUE;
  }
  // Whether the worker waits for Resume.
  bool IsPaused() const { return m_Paused.load(); }

  size_t GetCount() {
    CAutoLock list(&m_ListLock);
    return m_Requests.size();
  }

  // Appends the request; false (nothing queued) when the queue has no worker or is stopping.
  bool Enqueue(Request* request) { return Post(request, false); }
  // Puts the request at the head, so that it is the next one served.
  bool EnqueueFront(Request* request) { return Post(request, true); }

  // Takes every queued request that the predicate selects out of the list, keeping the others in
  // their order; a queue that owns its requests deletes them. Answers how many were taken. The
  // predicate runs under the list lock and must not post to this queue.
  size_t RemoveIf(const CPredicateBase<Request>& predicate) {
    CAutoLock list(&m_ListLock);
    size_t removed = 0;
    for (auto it = m_Requests.begin(); it != m_Requests.end();) {
      if (predicate(*it)) {
        if (m_OwnsRequests) delete *it;
        it = m_Requests.erase(it);
        ++removed;
      } else {
        ++it;
      }
    }
    return removed;
  }

  // Asks the worker to pause before its next request. With wait, waits (pumping messages) until
  // the worker reports paused, at most a little more than 100 ms; without a worker there is
  // nobody to wait for. The wait ends on the worker's signal, not at the next step of a poll.
  void Pause(bool wait) {
    ResetEvent(m_ResumeEvent);
    SetEvent(m_PauseEvent);
    if (!wait || !IsRunning()) return;
    const DWORD start = GetTickCount();
    bool paused = ReadPaused();
    if (!paused) PumpMessages();
    while (!paused) {
      const DWORD elapsed = GetTickCount() - start;
      if (elapsed > kPauseWaitMs) break;
      WaitWithMessagePump(1, &m_PausedEvent, FALSE, kPauseWaitMs + 1 - elapsed);
      paused = ReadPaused();
    }
  }

  void Resume() {
    ResetEvent(m_PauseEvent);
    SetEvent(m_ResumeEvent);
  }

  // Refuses posts from now on and waits until the worker has served every queued request and
  // ended; with pumpMessages the calling thread's messages are dispatched meanwhile. The first of
  // several concurrent stoppers ends the worker; the others wait until the queue is stopped.
  // Afterwards Start may start the queue again.
  //
  // With a time-out (platform clock) the wait gives up after it and answers false: the queue stays
  // stopping (posts refused, the worker still running), and the next Stop takes the stop over and
  // waits again. True once the queue is stopped (also when it was not running).
  bool Stop(bool pumpMessages, DWORD timeoutMs = INFINITE) {
    CAutoLock state(&m_StateLock);
    if (!IsRunning()) {
      m_Handler = nullptr;
      return true;
    }
    HANDLE thread = m_Thread.load();
    if (m_Stopping && !m_StopAbandoned) {
      state.Unlock();
      return Wait(m_StoppedEvent, pumpMessages, timeoutMs);
    }
    if (m_StopAbandoned) {
      // An earlier stopper gave up waiting: this one finishes its stop.
      m_StopAbandoned = false;
      state.Unlock();
    } else {
      m_Stopping = true;
      ResetEvent(m_StoppedEvent);
      m_Running = false;
      state.Unlock();
      ResetEvent(m_PauseEvent);
      SetEvent(m_ResumeEvent);
      SetEvent(m_WorkEvent);
      SetEvent(m_StopEvent);
    }
    if (!Wait(thread, pumpMessages, timeoutMs)) {
      CAutoLock abandoned(&m_StateLock);
      m_StopAbandoned = true;
      return false;
    }

    CAutoLock stopped(&m_StateLock);
    ResetEvent(m_StopEvent);
    CloseHandle(thread);
    m_Thread = INVALID_HANDLE_VALUE;
    m_ThreadId = 0;
    m_Handler = nullptr;
    m_Stopping = false;
    SetEvent(m_StoppedEvent);
    return true;
  }

 private:
  bool Post(Request* request, bool atFront) {
    CAutoLock state(&m_StateLock);
    if (!IsRunning() || !m_Running) return false;
    CAutoLock list(&m_ListLock);
    if (atFront) {
      m_Requests.push_front(request);
    } else {
      m_Requests.push_back(request);
    }
    if (m_Requests.size() == 1) {
      // A post into an empty queue also cancels a pending pause and releases a paused worker.
      list.Unlock();
      ResetEvent(m_PauseEvent);
      SetEvent(m_ResumeEvent);
      SetEvent(m_WorkEvent);
    }
    return true;
  }

  bool ReadPaused() {
    CAutoLock state(&m_StateLock);
    return m_Paused.load();
  }

  // True when the handle was signalled within the time-out.
  static bool Wait(HANDLE handle, bool pumpMessages, DWORD timeoutMs) {
    const DWORD result =
        pumpMessages ? WaitWithMessagePump(1, &handle, FALSE, timeoutMs) : WaitForSingleObject(handle, timeoutMs);
    return result == WAIT_OBJECT_0;
  }

  void Serve(Request* request) {
    // A handler's exception must not end the process: it is logged, and the next request follows.
    Owner* owner = m_Owner;
    Handler handler = m_Handler;
    TryAndLog(L"", CATCH_LOCATION(".\\WorkerQueue"), [owner, handler, request] {
      if (owner && handler) (owner->*handler)(request);
    });
    if (m_OwnsRequests) delete request;
  }

  unsigned ThreadProc() {
    const bool initialized = m_ComInitialization == 1 && SUCCEEDED(CoInitialize(nullptr));
    const HANDLE events[] = {m_PauseEvent, m_WorkEvent, m_StopEvent};
    for (;;) {
      DWORD result = WaitForMultipleObjects(3, events, FALSE, INFINITE);
      if (result == WAIT_OBJECT_0) {
        m_Paused = true;
        SetEvent(m_PausedEvent);
        WaitForSingleObject(m_ResumeEvent, INFINITE);
        ResetEvent(m_PausedEvent);
        m_Paused = false;
      } else if (result == WAIT_OBJECT_0 + 1) {
        if (Request* request = Dequeue()) Serve(request);
      } else if (result == WAIT_OBJECT_0 + 2) {
        if (initialized) CoUninitialize();
        return 0;
      }
    }
  }

  std::list<Request*> m_Requests;
  Owner* m_Owner = nullptr;
  Handler m_Handler = nullptr;
  CRITICAL_SECTION m_ListLock;
  CRITICAL_SECTION m_StateLock;
  std::atomic<HANDLE> m_Thread{INVALID_HANDLE_VALUE};
  DWORD m_ThreadId = 0;
  HANDLE m_StopEvent = nullptr;
  HANDLE m_WorkEvent = nullptr;
  HANDLE m_PauseEvent = nullptr;
  HANDLE m_ResumeEvent = nullptr;
  std::atomic<bool> m_Running{false};
  const bool m_OwnsRequests;
  std::atomic<bool> m_Paused{false};
  // Set while the worker is paused: what Pause with wait waits for.
  HANDLE m_PausedEvent = nullptr;
  static constexpr DWORD kPauseWaitMs = 100;
  const LONG m_ComInitialization;
  // Set while one stopper ends the worker; the stopped event is set when the queue is stopped.
  bool m_Stopping = false;
  // A timed stop gave up waiting for the worker; the next stopper takes the stop over.
  bool m_StopAbandoned = false;
  HANDLE m_StoppedEvent = nullptr;
};

}  // namespace Threading
