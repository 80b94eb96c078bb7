// IUnknown: the base of every COM interface.
#pragma once

#include "platform/com/Guid.h"

struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

  template <class Q>
  HRESULT QueryInterface(Q** pp) {
    return QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));
  }

 protected:
  // Objects are destroyed through Release, never through an interface pointer.
  ~IUnknown() = default;
};
DECLARE_INTERFACE_IID(IUnknown, "00000000-0000-0000-C000-000000000046")
inline constexpr IID IID_IUnknown = __uuidof(IUnknown);
typedef IUnknown* LPUNKNOWN;
