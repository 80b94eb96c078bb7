/*
 * Carries an IDispatch::Invoke call to the object's apartment and back, and registers the plain
 * IDispatch proxy during static initialization. ForwardInvoke turns interface arguments into stubs
 * on the calling thread, unwraps them on the object's thread and makes the call there. An
 * interface result makes the reverse trip, while other results are copied bitwise.
 */
#include "platform/com/DispatchProxy.h"

#include <cstring>

#include "platform/com/Variant.h"

namespace platform::com {


namespace {

// The match is exact: VT_DISPATCH | VT_BYREF, for example, answers false and is passed as it is.
bool HoldsInterface(const VARIANT& v) { return v.vt == VT_UNKNOWN || v.vt == VT_DISPATCH; }
const IID& InterfaceOf(const VARIANT& v) { return v.vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown; }

class IDispatchProxy : public platform::DispatchProxy<IDispatch> {};
[[maybe_unused]] const bool g_registered = platform::RegisterInterfaceProxy<IDispatch, IDispatchProxy>();

}  // namespace

HRESULT ForwardInvoke(ProxyBase& proxy, DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* exception, UINT* argumentError) {
  ProxyManager& manager = *proxy.manager;
  auto caller = ComApartment::Current();
  if (!caller) return CO_E_NOTINITIALIZED;
  if (caller != manager.client) return RPC_E_WRONG_THREAD;
  const auto& home = manager.home;
  const UINT count = params ? params->cArgs : 0;

  // Interface arguments leave the caller's apartment as stubs.
  std::vector<std::shared_ptr<Stub>> in(count);
  for (UINT i = 0; i < count; ++i) {
    const VARIANT& arg = params->rgvarg[i];
    if (!HoldsInterface(arg)) continue;
    HRESULT hr = Marshal(arg.punkVal, InterfaceOf(arg), caller, in[i]);
    if (FAILED(hr)) return hr;
  }
  std::shared_ptr<Stub> out;
  VARTYPE outType = VT_EMPTY;
  HRESULT marshaled = S_OK;
  if (result) VariantInit(result);
  Stub& target = *proxy.target;

  HRESULT hr = RunInApartment(home, [&]() -> HRESULT {
    std::vector<VARIANTARG> args;
    std::vector<IUnknown*> held;
    if (count) args.assign(params->rgvarg, params->rgvarg + count);  // bitwise: the caller still owns them
    HRESULT r = S_OK;
    for (UINT i = 0; i < count && SUCCEEDED(r); ++i) {
      // No stub means a plain value or a null interface, and the bitwise copy is already right for
      // both.
      if (!in[i]) continue;
      void* local = nullptr;
      r = Unmarshal(in[i], home, &local);
      // Only the copy is changed; the caller's array keeps its own pointers.
      args[i].punkVal = static_cast<IUnknown*>(local);
      if (local) held.push_back(static_cast<IUnknown*>(local));
    }
    if (SUCCEEDED(r)) {
      DISPPARAMS local{};
      if (params) local = *params;
      local.rgvarg = count ? args.data() : nullptr;
      VARIANT value;
      VariantInit(&value);
      auto* object = static_cast<IDispatch*>(target.pointer);
      r = object->Invoke(member, riid, lcid, flags, params ? &local : nullptr, result ? &value : nullptr, exception,
                         argumentError);
      if (result) {
        if (HoldsInterface(value)) {
          outType = value.vt;
          marshaled = Marshal(value.punkVal, InterfaceOf(value), home, out);
          // Drops the reference Invoke returned, on the object's thread and after marshaling has
          // used it.
          VariantClear(&value);
        } else {
          std::memcpy(result, &value, sizeof value);  // no interface inside: it may travel as it is
        }
      }
    }
    // Runs after a failure too: if the third of three interfaces cannot be unwrapped, the first
    // two are still released here.
    for (IUnknown* p : held) p->Release();
    return r;
  });
  in.clear();
  if (out) {
    void* local = nullptr;
    if (SUCCEEDED(marshaled)) marshaled = Unmarshal(out, caller, &local);
    if (SUCCEEDED(marshaled)) {
      result->vt = outType;
      result->punkVal = static_cast<IUnknown*>(local);
    }
    out.reset();
  }
  // A failure of the call itself takes precedence over one in carrying its result.
  return SUCCEEDED(hr) && FAILED(marshaled) ? marshaled : hr;
}

}  // namespace platform::com
