// The proxy of IDispatch, and the base for the proxies of dual interfaces:
//
//   class CFooProxy : public platform::DispatchProxy<IFoo> {   // IFoo derives from IDispatch
//    public:
//     PROXY_METHOD(GetName, (BSTR* name), name)
//   };
//
// Invoke runs on the object's thread; interface pointers held directly in the arguments
// (VT_UNKNOWN, VT_DISPATCH) and in the result are wrapped for the apartment they travel to
// (references, arrays and records are passed as they are). Type information does not cross
// apartments: GetTypeInfoCount answers 0 and GetTypeInfo E_NOTIMPL.
#pragma once

#include <vector>

#include "platform/com/Dispatch.h"
#include "platform/com/ComProxy.h"

namespace platform::com {
// IDispatch::Invoke through a proxy (DispatchProxy.cpp).
HRESULT ForwardInvoke(ProxyBase& proxy, DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* exception, UINT* argumentError);
}  // namespace platform::com

namespace platform {

template <class Itf>
class DispatchProxy : public InterfaceProxy<Itf> {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    return this->Call(&IDispatch::GetIDsOfNames, riid, names, count, lcid, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override {
    return com::ForwardInvoke(*this, member, riid, lcid, flags, params, result, exception, argumentError);
  }
};

}  // namespace platform
