// Single-threaded apartments and the calls that cross into them.
//
// A thread that called CoInitialize(Ex) with COINIT_APARTMENTTHREADED is a single-threaded
// apartment: its objects are used on its thread only, and calls from other apartments are
// posted to its message queue (in first-in first-out order with its posted messages) and run
// when it looks at the queue: in GetMessage and PeekMessage loops, in pumping waits, and while it
// waits for a call of its own into another apartment. A plain WaitForSingleObject serves
// nothing. The multithreaded apartment is one for the process; its objects are free-threaded and
// are used directly from every thread.
//
// An apartment ends with the thread's last CoUninitialize (after the hooks registered with
// platform::AtApartmentExit): the references it handed to other apartments are released there,
// on its thread, and every call into it from then on fails with RPC_E_DISCONNECTED. A thread
// that ends without CoUninitialize ends its apartment the same way while its thread_local
// objects are destroyed.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/com/Unknown.h"

namespace platform::com {

struct Stub;
class ProxyManager;
struct CallPacket;

class ComApartment {
 public:
  // The calling thread's apartment; null when the thread has not initialized COM.
  static std::shared_ptr<ComApartment> Current();
  // The apartment of a single-threaded thread by id; null when it has none.
  static std::shared_ptr<ComApartment> OfThread(DWORD threadId);

  ComApartment(DWORD threadId, bool multithreaded) : threadId(threadId), multithreaded(multithreaded) {}

  const DWORD threadId;      // the thread of a single-threaded apartment; 0 for the multithreaded one
  const bool multithreaded;
  std::atomic<bool> alive{true};

  // Guarded by mutex:
  std::mutex mutex;
  std::vector<Stub*> stubs;                          // references handed out by this apartment
  std::vector<std::weak_ptr<CallPacket>> pending;    // calls posted into it, not yet run
  std::map<std::pair<IUnknown*, ComApartment*>, ProxyManager*> proxies;  // proxies used here, by object

  // Ends the apartment (on its thread): fails the calls that wait, and with releaseReferences
  // lets go of what it handed out.
  void Disconnect(bool releaseReferences);
};

// A reference of one apartment's object, held for others. Made with MakeStub; the last owner's
// release lets go of the object on its own apartment's thread (posted when needed).
struct Stub {
  IUnknown* identity;    // the object's IUnknown
  void* pointer;         // the interface for iid
  IID iid;
  std::shared_ptr<ComApartment> home;
  bool released = false; // guarded by home->mutex

  // On the home thread: releases both references (once).
  void ReleaseReferences();
};

// Takes over one reference of identity and pointer, which belong to home's thread.
std::shared_ptr<Stub> MakeStub(IUnknown* identity, void* pointer, REFIID iid, std::shared_ptr<ComApartment> home);

// Runs work on the home apartment's thread and waits for it. A single-threaded caller keeps
// serving its own queue while it waits (re-entrancy, as an apartment does). Answers work's
// result; RPC_E_DISCONNECTED when the apartment has ended or ends before the call runs;
// RPC_E_SERVERFAULT when work throws; CO_E_NOTINITIALIZED for a caller without COM.
HRESULT RunInApartment(const std::shared_ptr<ComApartment>& home, const std::function<HRESULT()>& work);

// Called by CoInitialize(Ex) when a thread's count goes from 0 to 1, and by CoUninitialize when
// it drops back to 0 (after the apartment's exit hooks).
void ApartmentStarted(bool singleThreaded);
void ApartmentEnded();

}  // namespace platform::com
