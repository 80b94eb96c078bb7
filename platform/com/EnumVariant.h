// IEnumVARIANT: the enumerator of a collection's _NewEnum (For Each over a collection).
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"

struct IEnumVARIANT : public IUnknown {
  // Copies up to celt items into rgVar (each initialized by the caller, filled by the enumerator);
  // S_OK when celt items were given, S_FALSE when fewer (the count in *pCeltFetched, which may be
  // null when celt is 1).
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) = 0;
  // S_FALSE when fewer than celt items were left to skip.
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG celt) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  // A new enumerator over the same items at the same position.
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** ppEnum) = 0;

 protected:
  ~IEnumVARIANT() = default;
};
DECLARE_INTERFACE_IID(IEnumVARIANT, "00020404-0000-0000-C000-000000000046")
inline constexpr IID IID_IEnumVARIANT = __uuidof(IEnumVARIANT);
typedef IEnumVARIANT* LPENUMVARIANT;
_COM_SMARTPTR_TYPEDEF(IEnumVARIANT, __uuidof(IEnumVARIANT));
