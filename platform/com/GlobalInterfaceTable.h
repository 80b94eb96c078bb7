// The standard global interface table (class {00000323-0000-0000-C000-000000000046}, created
// with CoCreateInstance; one table for the process).
//
// RegisterInterfaceInGlobal keeps a reference of the interface for the registering apartment and
// answers a 32-bit cookie (never 0). GetInterfaceFromGlobal answers, in the registering apartment
// (or when it is the multithreaded one), the object itself; in another single-threaded apartment
// a proxy (platform/com/ComProxy.h) whose calls run on the registering thread. Both need an
// initialized thread (CO_E_NOTINITIALIZED). Revoking lets go of the table's reference (on the
// registering thread); pointers fetched before stay valid. After the registering apartment has
// ended, fetching answers RPC_E_DISCONNECTED.
#pragma once

#include "platform/com/Unknown.h"

struct IGlobalInterfaceTable : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE RegisterInterfaceInGlobal(IUnknown* pUnk, REFIID riid, DWORD* pdwCookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE RevokeInterfaceFromGlobal(DWORD dwCookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInterfaceFromGlobal(DWORD dwCookie, REFIID riid, void** ppv) = 0;
};
DECLARE_INTERFACE_IID(IGlobalInterfaceTable, "00000146-0000-0000-C000-000000000046")
inline constexpr IID IID_IGlobalInterfaceTable = __uuidof(IGlobalInterfaceTable);
inline constexpr CLSID CLSID_StdGlobalInterfaceTable = MakeGuid("00000323-0000-0000-C000-000000000046");
