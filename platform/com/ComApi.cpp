// Task memory, class-id texts and the small runtime calls of ComApi.h.
#include "platform/com/ComApi.h"

#include <cstdlib>
#include <cwchar>
#include <string>

// The caller owns the returned text and frees it with CoTaskMemFree. When the allocation fails,
// *lplpsz is null.
HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
  if (!lplpsz) return E_INVALIDARG;
  std::wstring s = platform::GuidToBracedString(rclsid);
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(OLECHAR)));
  *lplpsz = out;
  if (!out) return E_OUTOFMEMORY;
  std::wmemcpy(out, s.c_str(), s.size() + 1);
  return S_OK;
}

HRESULT StringFromIID(REFIID riid, LPOLESTR* lplpsz) { return StringFromCLSID(riid, lplpsz); }

// Both cchMax and the result count the terminator: the 38-character braced form needs cchMax of at
// least 39 and answers 39. With a smaller buffer the result is 0 and nothing is written.
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  std::wstring s = platform::GuidToBracedString(rguid);
  if (!lpsz || cchMax < static_cast<int>(s.size() + 1)) return 0;
  std::wmemcpy(lpsz, s.c_str(), s.size() + 1);
  return static_cast<int>(s.size() + 1);
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
  if (!pclsid) return E_INVALIDARG;
  if (!lpsz) {
    *pclsid = CLSID_NULL;
    return S_OK;
  }
  // A leading brace settles how the text is read: it is not looked up as a ProgID, even when it
  // fails to parse.
  if (lpsz[0] == L'{') {
    std::wstring s(lpsz);
    if (s.size() == 38 && platform::ParseGuid(s, pclsid)) return S_OK;
    *pclsid = CLSID_NULL;
    return CO_E_CLASSSTRING;
  }
  if (SUCCEEDED(CLSIDFromProgID(lpsz, pclsid))) return S_OK;
  *pclsid = CLSID_NULL;
  return CO_E_CLASSSTRING;
}

// Unlike CLSIDFromString this tries no ProgID, and malformed text answers E_INVALIDARG.
HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
  if (!lpiid) return E_INVALIDARG;
  if (!lpsz) {
    *lpiid = IID_NULL;
    return S_OK;
  }
  std::wstring s(lpsz);
  if (s.size() == 38 && s[0] == L'{' && platform::ParseGuid(s, lpiid)) return S_OK;
  return E_INVALIDARG;
}

// A request for 0 bytes asks malloc for 1, so a null result means failure only.
LPVOID CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb ? cb : 1); }

LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
  // Null here means freed, not failed. When the realloc below fails, the old block still belongs
  // to the caller.
  if (pv && cb == 0) {
    std::free(pv);
    return nullptr;
  }
  return std::realloc(pv, cb ? cb : 1);
}

void CoTaskMemFree(LPVOID pv) { std::free(pv); }

HRESULT OleRun(LPUNKNOWN pUnknown) { return pUnknown ? S_OK : E_INVALIDARG; }

// The external lock is a reference of its own, taken on lock and given back on unlock.
HRESULT CoLockObjectExternal(LPUNKNOWN pUnk, BOOL fLock, BOOL) {
  if (!pUnk) return E_INVALIDARG;
  if (fLock) pUnk->AddRef();
  else pUnk->Release();
  return S_OK;
}
