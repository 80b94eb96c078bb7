// IClassFactory: the object that creates the instances of one COM class.
#pragma once

#include "platform/com/Unknown.h"

struct IClassFactory : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;

 protected:
  ~IClassFactory() = default;
};
DECLARE_INTERFACE_IID(IClassFactory, "00000001-0000-0000-C000-000000000046")
inline constexpr IID IID_IClassFactory = __uuidof(IClassFactory);
typedef IClassFactory* LPCLASSFACTORY;
