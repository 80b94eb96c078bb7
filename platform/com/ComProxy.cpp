/*
 * Lets an object of one apartment be used from another. Marshal wraps an interface in a Stub, and
 * Unmarshal turns the Stub into a direct pointer where the object may be called directly, or
 * otherwise into a proxy. The proxies of one object in one client apartment share a ProxyManager,
 * which counts references for all of them and fetches further interfaces through calls into the
 * home apartment. The client apartment's mutex guards finding and removing managers, while mutex_
 * guards a manager's own stubs and proxies.
 */
#include "platform/com/ComProxy.h"

#include "platform/com/ComApi.h"

namespace platform::com {

namespace {

struct FactoryRegistry {
  std::mutex mutex;
  std::map<IID, ProxyFactory> factories;
};
FactoryRegistry& Factories() {
  // Never deleted, so lookups still work while other statics are being destroyed.
  static auto* registry = new FactoryRegistry;
  return *registry;
}

// The proxy that stands for the object's identity: IUnknown only.
class UnknownProxy : public platform::InterfaceProxy<IUnknown> {};

}  // namespace

void RegisterProxyFactory(REFIID iid, ProxyFactory factory) {
  FactoryRegistry& registry = Factories();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.factories[iid] = factory;
}

ProxyFactory FindProxyFactory(REFIID iid) {
  // IUnknown is answered before the registry, so a factory registered for it would not be used.
  if (iid == IID_IUnknown) return []() -> ProxyBase* { return new UnknownProxy; };
  FactoryRegistry& registry = Factories();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.factories.find(iid);
  return it == registry.factories.end() ? nullptr : it->second;
}

HRESULT Marshal(IUnknown* pointer, REFIID iid, const std::shared_ptr<ComApartment>& apartment,
                std::shared_ptr<Stub>& stub) {
  stub.reset();
  if (!pointer) return S_OK;
  if (!apartment) return CO_E_NOTINITIALIZED;
  ProxyManager* manager = nullptr;
  // Only a proxy answers this id. Passing on its stub keeps the new reference tied to the original
  // home apartment instead of stacking one proxy on another.
  if (SUCCEEDED(pointer->QueryInterface(kProxyManagerId, reinterpret_cast<void**>(&manager))) && manager) {
    // A proxy passes on the reference it stands for.
    HRESULT hr = manager->StubFor(iid, stub);
    manager->Release();
    return hr;
  }
  void* itf = nullptr;
  HRESULT hr = pointer->QueryInterface(iid, &itf);
  if (FAILED(hr)) return hr;
  if (!itf) return E_NOINTERFACE;
  IUnknown* identity = nullptr;
  if (FAILED(pointer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || !identity) {
    static_cast<IUnknown*>(itf)->Release();
    return E_NOINTERFACE;
  }
  // Both references obtained above now belong to the stub, so neither is released here.
  stub = MakeStub(identity, itf, iid, apartment);
  return S_OK;
}

HRESULT Unmarshal(const std::shared_ptr<Stub>& stub, const std::shared_ptr<ComApartment>& apartment, void** ppv) {
  *ppv = nullptr;
  if (!stub) return S_OK;
  if (!apartment) return CO_E_NOTINITIALIZED;
  const auto& home = stub->home;
  if (home == apartment || home->multithreaded) {
    // ReleaseReferences may run on another thread. Under this lock the released flag cannot change
    // between the check and the AddRef.
    std::lock_guard<std::mutex> lock(home->mutex);
    if (stub->released || !home->alive) return RPC_E_DISCONNECTED;
    static_cast<IUnknown*>(stub->pointer)->AddRef();
    *ppv = stub->pointer;
    return S_OK;
  }
  if (!home->alive) return RPC_E_DISCONNECTED;
  ProxyManager* manager;
  {
    std::lock_guard<std::mutex> lock(apartment->mutex);
    // One manager per object and home, so repeated unmarshalling yields the same proxies. The map
    // holds plain pointers without a reference.
    auto key = std::make_pair(stub->identity, home.get());
    auto it = apartment->proxies.find(key);
    if (it != apartment->proxies.end()) {
      manager = it->second;
      manager->AddRef();  // held while the interface is looked up
    } else {
      manager = new ProxyManager(apartment, home, stub->identity);
      manager->AddRef();
      apartment->proxies[key] = manager;
    }
  }
  HRESULT hr = manager->InterfaceFor(stub, ppv);
  // Gives back only the reference held for the lookup; the returned interface has its own. It must
  // stay outside the block above, because Release may lock the same mutex.
  manager->Release();
  return hr;
}

ProxyManager::ProxyManager(std::shared_ptr<ComApartment> client, std::shared_ptr<ComApartment> home,
                           IUnknown* identity)
    : client(std::move(client)), home(std::move(home)), identity(identity) {}

ProxyManager::~ProxyManager() {
  // The proxies go first; dropping the stubs lets go of the object on its own thread.
  proxies_.clear();
  stubs_.clear();
}

ULONG ProxyManager::AddRef() { return ++refs_; }

ULONG ProxyManager::Release() {
  // A release that leaves others holding the manager needs no lock.
  ULONG current = refs_.load();
  // A failed exchange reloads current: 3 goes to 2 without the lock, but once 1 is seen the locked
  // path decides.
  while (current > 1)
    if (refs_.compare_exchange_weak(current, current - 1)) return current - 1;
  // What may be the last reference goes under the client's lock, where Unmarshal finds managers:
  // a manager found again before is kept, and none is found once the count is 0.
  {
    std::lock_guard<std::mutex> lock(client->mutex);
    ULONG left = --refs_;
    if (left != 0) return left;
    client->proxies.erase(std::make_pair(identity, home.get()));
  }
  // The lock is released by now. Deleting drops client, which may be the last owner of that mutex.
  delete this;
  return 0;
}

HRESULT ProxyManager::StubFor(REFIID iid, std::shared_ptr<Stub>& stub) {
  std::shared_ptr<Stub> any;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = stubs_.find(iid);
    if (it != stubs_.end()) {
      stub = it->second;
      return S_OK;
    }
    if (stubs_.empty()) return E_UNEXPECTED;
    // Any stub will do, as all lead to the same object. The copy keeps it alive once mutex_ is
    // released.
    any = stubs_.begin()->second;
  }
  std::shared_ptr<Stub> made;
  // mutex_ is not held during the call: a single-threaded caller serves its queue while waiting
  // and may re-enter this manager.
  HRESULT hr = RunInApartment(home, [&]() -> HRESULT {
    IUnknown* unknown = static_cast<IUnknown*>(any->pointer);
    void* itf = nullptr;
    HRESULT r = unknown->QueryInterface(iid, &itf);
    if (FAILED(r)) return r;
    if (!itf) return E_NOINTERFACE;
    // MakeStub takes over a reference to the identity as well as the one QueryInterface gave for
    // itf.
    any->identity->AddRef();
    made = MakeStub(any->identity, itf, iid, home);
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  std::lock_guard<std::mutex> lock(mutex_);
  auto inserted = stubs_.emplace(iid, made);
  stub = inserted.first->second;  // another thread may have been quicker
  return S_OK;
}

HRESULT ProxyManager::InterfaceFor(const std::shared_ptr<Stub>& stub, void** ppv) {
  *ppv = nullptr;
  ProxyFactory factory = FindProxyFactory(stub->iid);
  if (!factory) return E_NOINTERFACE;
  std::lock_guard<std::mutex> lock(mutex_);
  // The first stub for an interface is kept and later ones are ignored, so its proxy keeps one
  // target.
  auto& kept = stubs_[stub->iid];
  if (!kept) kept = stub;
  auto& proxy = proxies_[stub->iid];
  if (!proxy) {
    proxy.reset(factory());
    proxy->manager = this;
    proxy->target = kept;
  }
  AddRef();
  *ppv = proxy->Interface();
  return S_OK;
}

HRESULT ProxyManager::QueryInterface(REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Answered before the apartment checks, so Marshal can recognize a proxy from any thread.
  if (iid == kProxyManagerId) {
    AddRef();
    *ppv = this;
    return S_OK;
  }
  auto caller = ComApartment::Current();
  if (!caller) return CO_E_NOTINITIALIZED;
  if (caller != client) return RPC_E_WRONG_THREAD;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = proxies_.find(iid);
    if (it != proxies_.end()) {
      AddRef();
      *ppv = it->second->Interface();
      return S_OK;
    }
  }
  // Checked first to save a call into the home apartment for an interface that could not be
  // proxied anyway.
  if (!FindProxyFactory(iid)) return E_NOINTERFACE;
  std::shared_ptr<Stub> stub;
  if (iid == IID_IUnknown) {
    // The identity needs no call: it is answered here.
    std::lock_guard<std::mutex> lock(mutex_);
    if (stubs_.empty()) return E_UNEXPECTED;
    stub = stubs_.begin()->second;
    // The same slot that InterfaceFor uses, so IUnknown pointers of one object compare equal
    // within the client apartment.
    auto& proxy = proxies_[IID_IUnknown];
    if (!proxy) {
      proxy.reset(FindProxyFactory(IID_IUnknown)());
      proxy->manager = this;
      proxy->target = stub;
    }
    AddRef();
    *ppv = proxy->Interface();
    return S_OK;
  }
  HRESULT hr = StubFor(iid, stub);
  if (FAILED(hr)) return hr;
  return InterfaceFor(stub, ppv);
}

}  // namespace platform::com
