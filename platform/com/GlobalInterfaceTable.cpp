/*
 * Keeps a process-wide map from cookies to marshaled interfaces, so that a pointer registered in
 * one apartment can be fetched in another. Registering marshals the interface into a Stub for the
 * current apartment, fetching unmarshals that stub for the caller's apartment, and revoking
 * removes it from the map. One mutex guards the map and the cookie counter and is held only while
 * they are used.
 */
#include "platform/com/GlobalInterfaceTable.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/com/Activation.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComApartment.h"
#include "platform/com/ComProxy.h"

namespace {

using platform::com::ComApartment;
using platform::com::Stub;

class GlobalInterfaceTable final : public IGlobalInterfaceTable {
 public:
  static GlobalInterfaceTable& Instance() {
    static auto* table = new GlobalInterfaceTable;  // one for the process, never destroyed
    return *table;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IGlobalInterfaceTable) {
      *ppv = static_cast<IGlobalInterfaceTable*>(this);
      // No AddRef is needed, since the table is not reference counted.
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The table lives as long as the process.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE RegisterInterfaceInGlobal(IUnknown* pUnk, REFIID riid, DWORD* pdwCookie) override {
    if (pdwCookie) *pdwCookie = 0;
    if (!pUnk || !pdwCookie) return E_INVALIDARG;
    auto apartment = ComApartment::Current();
    if (!apartment) return CO_E_NOTINITIALIZED;
    std::shared_ptr<Stub> stub;
    // Runs before the lock is taken, so the mutex is not held while marshaling.
    HRESULT hr = platform::com::Marshal(pUnk, riid, apartment, stub);
    if (FAILED(hr)) return hr;
    std::lock_guard<std::mutex> lock(mutex_);
    DWORD cookie = next_++;
    // After 0xFFFFFFFF the counter wraps to 0 and restarts at 0x100, which keeps 0 free to mean
    // "no cookie".
    if (next_ == 0) next_ = 0x100;
    entries_[cookie] = stub;
    *pdwCookie = cookie;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE RevokeInterfaceFromGlobal(DWORD dwCookie) override {
    if (!ComApartment::Current()) return CO_E_NOTINITIALIZED;
    // Declared outside the locked block so that the reference is dropped only after the mutex is
    // released.
    std::shared_ptr<Stub> stub;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = entries_.find(dwCookie);
      if (it == entries_.end()) return E_INVALIDARG;
      stub = std::move(it->second);
      entries_.erase(it);
    }
    return S_OK;  // dropping the stub releases the reference on its own thread
  }

  HRESULT STDMETHODCALLTYPE GetInterfaceFromGlobal(DWORD dwCookie, REFIID riid, void** ppv) override {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    auto apartment = ComApartment::Current();
    if (!apartment) return CO_E_NOTINITIALIZED;
    std::shared_ptr<Stub> stub;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = entries_.find(dwCookie);
      if (it == entries_.end()) return E_INVALIDARG;
      // The copied shared_ptr keeps the stub alive if another thread revokes the cookie meanwhile.
      stub = it->second;
    }
    void* registered = nullptr;
    HRESULT hr = platform::com::Unmarshal(stub, apartment, &registered);
    if (FAILED(hr)) return hr;
    // Same interface as registered: the reference from Unmarshal passes to the caller.
    if (riid == stub->iid) {
      *ppv = registered;
      return S_OK;
    }
    auto* unknown = static_cast<IUnknown*>(registered);
    // For another interface the caller gets QueryInterface's own reference, and the one from
    // Unmarshal is released whether or not that succeeds.
    hr = unknown->QueryInterface(riid, ppv);
    unknown->Release();
    return hr;
  }

 private:
  GlobalInterfaceTable() = default;
  std::mutex mutex_;
  std::map<DWORD, std::shared_ptr<Stub>> entries_;
  DWORD next_ = 0x100;
};

HRESULT CreateTable(IUnknown* outer, REFIID iid, void** ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  return GlobalInterfaceTable::Instance().QueryInterface(iid, ppv);
}

// Its initializer registers the class during static initialization; the comma expression only
// supplies a value for the constant.
[[maybe_unused]] const bool g_registered =
    (platform::RegisterBuiltinClass(CLSID_StdGlobalInterfaceTable, nullptr, nullptr, CreateTable), true);

}  // namespace
