// Proxies: interfaces of a single-threaded apartment's object as other apartments use them.
//
// A proxy forwards every call to the object's apartment thread (RunInApartment) and waits;
// QueryInterface runs there too and gives a proxy for the new interface (E_NOINTERFACE when the
// object lacks it, or when no proxy is declared for it). The proxies of one object in one
// apartment share one interlocked reference count and one identity (QueryInterface for
// IUnknown); the last Release lets go of the object on its own thread. Interface pointers passed
// as arguments or returned as results are wrapped for the apartment they travel to (a proxy that
// goes home becomes the object again). A proxy is used in the apartment that got it; from
// another apartment its calls fail with RPC_E_WRONG_THREAD.
//
// The proxy of an interface is a class with one line per method:
//
//   class CFooProxy : public platform::InterfaceProxy<IFoo> {
//    public:
//     PROXY_METHOD(GetName, (BSTR* name), name)
//     PROXY_METHOD(SetSink, (ISink* sink), sink)            // wrapped for the object's apartment
//     PROXY_METHOD(GetChild, (IFoo** child), child)          // wrapped for the caller's apartment
//     PROXY_METHOD(GetObject, (REFIID riid, void** ppv), riid, platform::OutInterface(riid, ppv))
//   };
//   DECLARE_INTERFACE_PROXY(IFoo, CFooProxy)
//
// Arguments: an `I*` of an interface type is wrapped on the way in, an `I**` on the way out (its
// value on entry is not passed); other arguments are passed as they are, which is sound because
// the caller waits: pointers to the caller's memory stay valid for the call. Interface pointers
// inside VARIANTs and structures are not wrapped. Methods answer HRESULT.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/com/Unknown.h"
#include "platform/com/ComApartment.h"

namespace platform::com {

class ProxyBase;

// The id under which QueryInterface answers a proxy's manager (not an interface).
inline constexpr IID kProxyManagerId = MakeGuid("8F2C4A71-3D5E-4B9A-A1C6-52E7D0F3B914");

// Gives a reference of an interface of the calling thread's apartment to other apartments (a
// proxy gives the stub it forwards to). S_OK with a null stub for a null pointer.
HRESULT Marshal(IUnknown* pointer, REFIID iid, const std::shared_ptr<ComApartment>& apartment,
                std::shared_ptr<Stub>& stub);
// The interface of a stub for use in the calling thread's apartment: the object itself in its own
// apartment (or in the multithreaded one), a proxy elsewhere. AddRef'd.
HRESULT Unmarshal(const std::shared_ptr<Stub>& stub, const std::shared_ptr<ComApartment>& apartment, void** ppv);

// The proxies of one object in one client apartment.
class ProxyManager {
 public:
  ProxyManager(std::shared_ptr<ComApartment> client, std::shared_ptr<ComApartment> home, IUnknown* identity);
  ~ProxyManager();

  HRESULT QueryInterface(REFIID iid, void** ppv);
  ULONG AddRef();
  ULONG Release();

  // The stub of an interface of the object, asking the object (on its thread) when needed.
  HRESULT StubFor(REFIID iid, std::shared_ptr<Stub>& stub);
  // The proxy for a stub's interface (made when needed), AddRef'd.
  HRESULT InterfaceFor(const std::shared_ptr<Stub>& stub, void** ppv);

  const std::shared_ptr<ComApartment> client;
  const std::shared_ptr<ComApartment> home;
  IUnknown* const identity;  // the key of the manager (the stubs hold the reference)

 private:
  std::atomic<ULONG> refs_{0};  // drops to 0 only under client->mutex, where Unmarshal finds it
  std::mutex mutex_;
  std::map<IID, std::shared_ptr<Stub>> stubs_;
  std::map<IID, std::unique_ptr<ProxyBase>> proxies_;
};

class ProxyBase {
 public:
  virtual ~ProxyBase() = default;
  virtual IUnknown* Interface() = 0;
  ProxyManager* manager = nullptr;
  std::shared_ptr<Stub> target;  // the object's interface the proxy forwards to
};

typedef ProxyBase* (*ProxyFactory)();
void RegisterProxyFactory(REFIID iid, ProxyFactory factory);
ProxyFactory FindProxyFactory(REFIID iid);

// An interface-pointer result given with its id (QueryInterface-style methods).
struct OutInterfaceArg {
  const IID* iid;
  void** ppv;
};

// How one argument crosses: Before on the caller's thread, Prepare / Pass / HomeAfter on the
// object's thread, After on the caller's thread again.
template <class T, class = void>
struct ProxyArg {
  T value;
  explicit ProxyArg(T v) : value(v) {}
  HRESULT Before(const std::shared_ptr<ComApartment>&) { return S_OK; }
  HRESULT Prepare(const std::shared_ptr<ComApartment>&) { return S_OK; }
  T Pass() { return value; }
  void HomeAfter(const std::shared_ptr<ComApartment>&) {}
  HRESULT After(const std::shared_ptr<ComApartment>&) { return S_OK; }
};

template <class I>
struct ProxyArg<I*, std::enable_if_t<std::is_base_of_v<IUnknown, I>>> {
  I* value;
  std::shared_ptr<Stub> stub;
  I* local = nullptr;
  explicit ProxyArg(I* v) : value(v) {}
  HRESULT Before(const std::shared_ptr<ComApartment>& caller) { return Marshal(value, __uuidof(I), caller, stub); }
  HRESULT Prepare(const std::shared_ptr<ComApartment>& home) {
    if (!stub) return S_OK;
    void* p = nullptr;
    HRESULT hr = Unmarshal(stub, home, &p);
    local = static_cast<I*>(p);
    return hr;
  }
  I* Pass() { return local; }
  void HomeAfter(const std::shared_ptr<ComApartment>&) {
    if (local) local->Release();
    local = nullptr;
  }
  HRESULT After(const std::shared_ptr<ComApartment>&) {
    stub.reset();
    return S_OK;
  }
};

// Common part of the interface results.
struct OutResult {
  void** ppv;
  IID iid;
  void* local = nullptr;
  std::shared_ptr<Stub> stub;
  HRESULT marshaled = S_OK;
  OutResult(void** ppv, REFIID iid) : ppv(ppv), iid(iid) {}
  HRESULT Before(const std::shared_ptr<ComApartment>&) {
    if (ppv) *ppv = nullptr;
    return S_OK;
  }
  HRESULT Prepare(const std::shared_ptr<ComApartment>&) { return S_OK; }
  void HomeAfter(const std::shared_ptr<ComApartment>& home) {
    if (!local) return;
    auto* unknown = static_cast<IUnknown*>(local);
    marshaled = Marshal(unknown, iid, home, stub);
    unknown->Release();
    local = nullptr;
  }
  HRESULT After(const std::shared_ptr<ComApartment>& caller) {
    HRESULT hr = marshaled;
    if (ppv && stub && SUCCEEDED(hr)) hr = Unmarshal(stub, caller, ppv);
    stub.reset();
    return hr;
  }
};

template <class I>
struct ProxyArg<I**, std::enable_if_t<std::is_base_of_v<IUnknown, I>>> : OutResult {
  explicit ProxyArg(I** v) : OutResult(reinterpret_cast<void**>(v), __uuidof(I)) {}
  I** Pass() { return ppv ? reinterpret_cast<I**>(&local) : nullptr; }
};

struct OutInterfaceProxyArg : OutResult {
  explicit OutInterfaceProxyArg(OutInterfaceArg a) : OutResult(a.ppv, *a.iid) {}
  void** Pass() { return ppv ? &local : nullptr; }
};

template <class P, class A>
struct ArgFor {
  typedef ProxyArg<P> type;
};
template <class A>
struct ArgFor<void**, A> {
  static_assert(std::is_same_v<std::decay_t<A>, OutInterfaceArg>,
                "a void** result needs platform::OutInterface(iid, ppv)");
  typedef OutInterfaceProxyArg type;
};

// Forwards one call of a proxy to its object.
template <class Itf, class C, class... P, class... A>
HRESULT ForwardCall(ProxyBase& proxy, HRESULT (STDMETHODCALLTYPE C::*method)(P...), A&&... args) {
  static_assert(std::is_base_of_v<C, Itf>, "the method must belong to the proxied interface");
  static_assert(sizeof...(P) == sizeof...(A), "one argument per parameter");
  ProxyManager& manager = *proxy.manager;
  auto caller = ComApartment::Current();
  if (!caller) return CO_E_NOTINITIALIZED;
  if (caller != manager.client) return RPC_E_WRONG_THREAD;
  const std::shared_ptr<ComApartment>& home = manager.home;
  std::tuple<typename ArgFor<P, A>::type...> marshaled{typename ArgFor<P, A>::type(std::forward<A>(args))...};

  HRESULT hr = S_OK;
  std::apply([&](auto&... a) { ((hr = SUCCEEDED(hr) ? a.Before(caller) : hr), ...); }, marshaled);
  if (FAILED(hr)) return hr;
  Stub& target = *proxy.target;
  hr = RunInApartment(home, [&]() -> HRESULT {
    HRESULT r = S_OK;
    std::apply([&](auto&... a) { ((r = SUCCEEDED(r) ? a.Prepare(home) : r), ...); }, marshaled);
    if (SUCCEEDED(r)) {
      Itf* object = static_cast<Itf*>(target.pointer);
      r = std::apply([&](auto&... a) { return (object->*method)(a.Pass()...); }, marshaled);
    }
    std::apply([&](auto&... a) { (a.HomeAfter(home), ...); }, marshaled);
    return r;
  });
  HRESULT after = S_OK;
  std::apply(
      [&](auto&... a) {
        auto step = [&](auto& arg) {
          HRESULT r = arg.After(caller);
          if (SUCCEEDED(after)) after = r;
        };
        (step(a), ...);
      },
      marshaled);
  return SUCCEEDED(hr) && FAILED(after) ? after : hr;
}

}  // namespace platform::com

namespace platform {

// The base of an interface's proxy: IUnknown is answered by the proxy manager, the methods call
// Call (or PROXY_METHOD) to run on the object's thread.
template <class Itf>
class InterfaceProxy : public Itf, public com::ProxyBase {
 public:
  typedef Itf ProxiedInterface;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppv) override {
    return manager->QueryInterface(iid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return manager->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return manager->Release(); }
  IUnknown* Interface() override { return static_cast<Itf*>(this); }

 protected:
  template <class C, class... P, class... A>
  HRESULT Call(HRESULT (STDMETHODCALLTYPE C::*method)(P...), A&&... args) {
    return com::ForwardCall<Itf>(*this, method, std::forward<A>(args)...);
  }
};

// An interface result given with its id, for a method of the form (REFIID, void**).
inline com::OutInterfaceArg OutInterface(REFIID iid, void** ppv) { return {&iid, ppv}; }

// Declares the proxy class of an interface (in any module; repeating it is harmless).
template <class Itf, class Proxy>
bool RegisterInterfaceProxy() {
  com::RegisterProxyFactory(__uuidof(Itf), []() -> com::ProxyBase* { return new Proxy; });
  return true;
}

}  // namespace platform

#define PLATFORM_PROXY_JOIN2(a, b) a##b
#define PLATFORM_PROXY_JOIN(a, b) PLATFORM_PROXY_JOIN2(a, b)
#define DECLARE_INTERFACE_PROXY(Itf, ProxyClass)                                   \
  [[maybe_unused]] static const bool PLATFORM_PROXY_JOIN(g_interfaceProxy_, __COUNTER__) = \
      ::platform::RegisterInterfaceProxy<Itf, ProxyClass>();

// One forwarding method: PROXY_METHOD(Name, (parameters), arguments...).
#define PROXY_METHOD(Name, Parameters, ...) \
  HRESULT STDMETHODCALLTYPE Name Parameters override { return this->Call(&ProxiedInterface::Name __VA_OPT__(, ) __VA_ARGS__); }
