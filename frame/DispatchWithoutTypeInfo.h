// IDispatch of the frame's COM objects (the container's faces, the child DTMs, the HART channel):
// there is no type information here, so callers use the vtable; late-bound calls answer
// E_NOTIMPL, as a dual interface without a registered type library does.
#pragma once

#include "platform/com/Dispatch.h"

namespace frame {

template <class Itf>
class DispatchWithoutTypeInfo : public Itf {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override {
    if (ppTInfo) *ppTInfo = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

 protected:
  ~DispatchWithoutTypeInfo() = default;
};

}  // namespace frame
