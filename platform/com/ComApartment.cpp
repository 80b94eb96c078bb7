#include "platform/com/ComApartment.h"

#include <algorithm>

#include "platform/com/ComInitialization.h"
#include "platform/com/ComApi.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Messages.h"
#include "platform/win32/Synchronization.h"
#include "platform/win32/Threads.h"
#include "platform/win32/WaitEngine.h"

namespace platform::com {

using namespace platform::win32;

// A call posted into an apartment. Pending -> Running -> Done, or Pending -> Cancelled when the
// apartment ends before the call ran.
struct CallPacket {
  enum State { Pending, Running, Finished };
  std::atomic<int> state{Pending};
  const std::function<HRESULT()>* work = nullptr;  // the caller waits, so it stays valid while Pending/Running
  HRESULT result = RPC_E_DISCONNECTED;
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~CallPacket() { CloseHandle(done); }

  // Takes the packet for running; false when it was cancelled.
  bool Start() {
    int expected = Pending;
    return state.compare_exchange_strong(expected, Running);
  }
  // Ends a packet that did not run.
  void Cancel() {
    int expected = Pending;
    if (!state.compare_exchange_strong(expected, Finished)) return;
    result = RPC_E_DISCONNECTED;
    SetEvent(done);
  }
  void Finish(HRESULT hr) {
    result = hr;
    state = Finished;
    SetEvent(done);
  }
};

namespace {

struct Registry {
  std::mutex mutex;
  std::map<DWORD, std::shared_ptr<ComApartment>> singleThreaded;
  std::shared_ptr<ComApartment> multithreaded;
};
Registry& Apartments() {
  static auto* registry = new Registry;
  return *registry;
}

void EndApartmentOfThread(DWORD threadId, bool releaseReferences) {
  std::shared_ptr<ComApartment> apartment;
  {
    Registry& registry = Apartments();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.singleThreaded.find(threadId);
    if (it == registry.singleThreaded.end()) return;
    apartment = std::move(it->second);
    registry.singleThreaded.erase(it);
  }
  apartment->Disconnect(releaseReferences);
}

// A thread that ends with its apartment still open: the apartment ends while the thread's
// objects are torn down (its thread_local objects made after CoInitialize are gone, the COM state
// made before is still there), so its references are released on the thread.
struct ApartmentGuard {
  ~ApartmentGuard() { EndApartmentOfThread(GetCurrentThreadId(), true); }
};
void Guard() { static thread_local ApartmentGuard guard; }

// The last resort, when the guard could not run: disconnect without releasing.
void OnThreadExit(ThreadState& thread) { EndApartmentOfThread(thread.Id(), false); }
[[maybe_unused]] const bool g_exitHookRegistered = (ThreadState::AddExitHook(5, OnThreadExit), true);

// Waits for a call's end; a single-threaded caller serves its queue meanwhile. A WM_QUIT taken
// out of the queue during the wait is put back afterwards.
void WaitForCall(CallPacket& packet, bool serveQueue) {
  if (serveQueue)
    platform::WaitHandlingMessages(packet.done, INFINITE);
  else
    WaitForSingleObject(packet.done, INFINITE);
}

}  // namespace

std::shared_ptr<ComApartment> ComApartment::Current() {
  ApartmentKind kind = CurrentApartmentKind();
  if (kind == ApartmentKind::None) return nullptr;
  Registry& registry = Apartments();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (kind == ApartmentKind::MultiThreaded) return registry.multithreaded;
  auto it = registry.singleThreaded.find(GetCurrentThreadId());
  return it == registry.singleThreaded.end() ? nullptr : it->second;
}

std::shared_ptr<ComApartment> ComApartment::OfThread(DWORD threadId) {
  Registry& registry = Apartments();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.singleThreaded.find(threadId);
  return it == registry.singleThreaded.end() ? nullptr : it->second;
}

void ComApartment::Disconnect(bool releaseReferences) {
  alive = false;
  std::vector<std::weak_ptr<CallPacket>> waiting;
  std::vector<IUnknown*> references;
  {
    std::lock_guard<std::mutex> lock(mutex);
    waiting.swap(pending);
    if (releaseReferences) {
      // Taken out under the lock; released after it, since a release may drop further stubs.
      for (Stub* stub : stubs) {
        if (stub->released) continue;
        stub->released = true;
        references.push_back(static_cast<IUnknown*>(stub->pointer));
        references.push_back(stub->identity);
      }
    }
  }
  for (auto& weak : waiting)
    if (auto packet = weak.lock()) packet->Cancel();
  for (IUnknown* reference : references)
    if (reference) reference->Release();
}

void Stub::ReleaseReferences() {
  IUnknown* object;
  IUnknown* unknown;
  {
    std::lock_guard<std::mutex> lock(home->mutex);
    if (released) return;
    released = true;
    object = static_cast<IUnknown*>(pointer);
    unknown = identity;
  }
  // Every interface begins with IUnknown's methods, so an interface pointer is released as one.
  if (object) object->Release();
  if (unknown) unknown->Release();
}

namespace {
void DeleteStub(Stub* stub) {
  {
    std::lock_guard<std::mutex> lock(stub->home->mutex);
    auto& list = stub->home->stubs;
    list.erase(std::remove(list.begin(), list.end(), stub), list.end());
  }
  delete stub;
}

void ReleaseStub(Stub* stub) {
  const auto& home = stub->home;
  if (home->multithreaded || (home->threadId == GetCurrentThreadId() && home->alive)) {
    stub->ReleaseReferences();
    DeleteStub(stub);
    return;
  }
  // An ended apartment has let go already (or keeps what it cannot release any more).
  if (!home->alive) {
    DeleteStub(stub);
    return;
  }
  bool posted = PostCallToThread(
      home->threadId,
      [stub] {
        if (stub->home->alive) stub->ReleaseReferences();
        DeleteStub(stub);
      },
      [stub] { DeleteStub(stub); });
  if (!posted) DeleteStub(stub);
}
}  // namespace

std::shared_ptr<Stub> MakeStub(IUnknown* identity, void* pointer, REFIID iid, std::shared_ptr<ComApartment> home) {
  auto* stub = new Stub{identity, pointer, iid, home};
  {
    std::lock_guard<std::mutex> lock(home->mutex);
    home->stubs.push_back(stub);
  }
  return std::shared_ptr<Stub>(stub, ReleaseStub);
}

HRESULT RunInApartment(const std::shared_ptr<ComApartment>& home, const std::function<HRESULT()>& work) {
  auto caller = ComApartment::Current();
  if (!caller) return CO_E_NOTINITIALIZED;
  if (!home || !home->alive) return RPC_E_DISCONNECTED;
  if (home->multithreaded || home.get() == caller.get()) {
    try {
      return work();
    } catch (...) {
      return RPC_E_SERVERFAULT;
    }
  }
  auto packet = std::make_shared<CallPacket>();
  packet->work = &work;
  {
    std::lock_guard<std::mutex> lock(home->mutex);
    auto& pending = home->pending;
    pending.erase(std::remove_if(pending.begin(), pending.end(), [](auto& w) { return w.expired(); }), pending.end());
    pending.push_back(packet);
  }
  std::weak_ptr<ComApartment> weakHome = home;
  bool posted = PostCallToThread(
      home->threadId,
      [packet, weakHome] {
        if (!packet->Start()) return;
        auto target = weakHome.lock();
        if (!target || !target->alive) {
          packet->Finish(RPC_E_DISCONNECTED);
          return;
        }
        HRESULT hr;
        try {
          hr = (*packet->work)();
        } catch (...) {
          hr = RPC_E_SERVERFAULT;
        }
        packet->Finish(hr);
      },
      [packet] { packet->Cancel(); });
  // The apartment may have ended between the look and the post: Disconnect has cancelled it.
  if (!posted) packet->Cancel();
  if (!home->alive) packet->Cancel();
  WaitForCall(*packet, !caller->multithreaded);
  return packet->result;
}

void ApartmentStarted(bool singleThreaded) {
  Registry& registry = Apartments();
  if (!singleThreaded) {
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (!registry.multithreaded) registry.multithreaded = std::make_shared<ComApartment>(0, true);
    return;
  }
  const DWORD self = GetCurrentThreadId();
  // A new apartment on a thread whose old one was not ended (re-initialized from an exit hook).
  EndApartmentOfThread(self, true);
  {
    // Calls reach the apartment through the thread's queue.
    ThreadState& thread = ThreadState::Current();
    std::lock_guard<std::mutex> lock(WaitEngine::Instance().Lock());
    MessageQueue::EnsureLocked(thread);
  }
  Guard();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.singleThreaded[self] = std::make_shared<ComApartment>(self, false);
}

void ApartmentEnded() { EndApartmentOfThread(GetCurrentThreadId(), true); }

}  // namespace platform::com
