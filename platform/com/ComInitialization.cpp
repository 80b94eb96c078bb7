#include "platform/com/ComInitialization.h"

#include <vector>

#include "platform/com/ComApi.h"
#include "platform/com/ComApartment.h"

namespace platform {
namespace {
struct ThreadComState {
  ULONG initCount = 0;
  ApartmentKind kind = ApartmentKind::None;
  std::vector<std::function<void()>> exitHooks;
};

ThreadComState& State() {
  thread_local ThreadComState state;
  return state;
}
}  // namespace

ApartmentKind CurrentApartmentKind() { return State().kind; }
ULONG CurrentApartmentInitCount() { return State().initCount; }
bool IsComInitialized() { return State().initCount > 0; }

HRESULT EnterApartment(DWORD coInit) {
  ThreadComState& s = State();
  ApartmentKind wanted =
      (coInit & COINIT_APARTMENTTHREADED) ? ApartmentKind::SingleThreaded : ApartmentKind::MultiThreaded;
  if (s.initCount == 0) {
    s.kind = wanted;
    s.initCount = 1;
    // A single-threaded apartment is served through the thread's message queue.
    com::ApartmentStarted(wanted == ApartmentKind::SingleThreaded);
    return S_OK;
  }
  if (s.kind != wanted) return RPC_E_CHANGED_MODE;
  ++s.initCount;
  return S_FALSE;
}

void LeaveApartment() {
  ThreadComState& s = State();
  if (s.initCount == 0) return;  // unbalanced CoUninitialize: ignored, as on Windows
  if (--s.initCount > 0) return;
  // Hooks may register further hooks or initialize COM again; take them out first.
  std::vector<std::function<void()>> hooks;
  hooks.swap(s.exitHooks);
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (*it)();
  if (s.initCount == 0) {
    // Disconnects the apartment's objects from the other apartments (their releases still run
    // inside the apartment).
    com::ApartmentEnded();
    s.kind = ApartmentKind::None;
  }
}

bool AtApartmentExit(std::function<void()> fn) {
  ThreadComState& s = State();
  if (s.initCount == 0) return false;
  s.exitHooks.push_back(std::move(fn));
  return true;
}

}  // namespace platform

HRESULT CoInitializeEx(LPVOID, DWORD dwCoInit) { return platform::EnterApartment(dwCoInit); }
HRESULT CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }
void CoUninitialize() { platform::LeaveApartment(); }
