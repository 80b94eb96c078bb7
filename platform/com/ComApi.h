// The COM runtime's functions: initialization, activation, task memory.
#pragma once

#include "platform/com/Unknown.h"

enum tagCLSCTX : DWORD {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_INPROC_SERVER16 = 0x8,
  CLSCTX_REMOTE_SERVER = 0x10,
};
typedef DWORD CLSCTX;
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

enum tagCOINIT : DWORD {
  COINIT_MULTITHREADED = 0x0,
  COINIT_APARTMENTTHREADED = 0x2,
  COINIT_DISABLE_OLE1DDE = 0x4,
  COINIT_SPEED_OVER_MEMORY = 0x8,
};
typedef DWORD COINIT;

STDAPI CoInitialize(LPVOID pvReserved);
STDAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
STDAPI_(void) CoUninitialize();

STDAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);

STDAPI_(LPVOID) CoTaskMemAlloc(SIZE_T cb);
STDAPI_(LPVOID) CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
STDAPI_(void) CoTaskMemFree(LPVOID pv);

// Activation, class-id texts and the rest of the runtime (Activation.cpp, ComApi.cpp).
#include "platform/com/ClassFactory.h"

#define CLSCTX_NO_CODE_DOWNLOAD 0x400
#define CLSCTX_ENABLE_CODE_DOWNLOAD 0x2000
#define CLSCTX_NO_FAILURE_LOG 0x4000
#define CLSCTX_DISABLE_AAA 0x8000
#define CLSCTX_ENABLE_AAA 0x10000
#define CLSCTX_FROM_DEFAULT_CONTEXT 0x20000
#define CLSCTX_ACTIVATE_64_BIT_SERVER 0x80000

struct COSERVERINFO;

STDAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO* pServerInfo, REFIID riid, LPVOID* ppv);
// Unloads every in-process server whose DllCanUnloadNow answers S_OK. Servers are unloaded only here.
STDAPI_(void) CoFreeUnusedLibraries();
STDAPI_(void) CoFreeUnusedLibrariesEx(DWORD dwUnloadDelay, DWORD dwReserved);
// Objects here are always running: S_OK for any object, E_INVALIDARG for null.
STDAPI OleRun(LPUNKNOWN pUnknown);
STDAPI CoLockObjectExternal(LPUNKNOWN pUnk, BOOL fLock, BOOL fLastUnlockReleases);

STDAPI CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);
STDAPI ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);
// The braced form; like Windows it also takes a ProgID.
STDAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
STDAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
STDAPI StringFromIID(REFIID rclsid, LPOLESTR* lplpsz);
STDAPI_(int) StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
STDAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid);

// The typed form: CoCreateInstance(clsid, nullptr, CLSCTX_ALL, &pItf).
template <class Q>
inline HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, Q** pp) {
  return CoCreateInstance(rclsid, pUnkOuter, dwClsContext, __uuidof(Q), reinterpret_cast<void**>(pp));
}
