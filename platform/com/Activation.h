// Finding and creating COM classes.
//
// CoGetClassObject / CoCreateInstance look for a class id first among the built-in classes of the
// process (below), then in the registry: HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 names the
// in-process server, a shared library that is loaded (LoadLibrary, so Windows-style names map as
// in platform/win32/Module.h) and asked through its exported DllGetClassObject. A server library
// stays loaded until CoFreeUnusedLibraries finds that its DllCanUnloadNow answers S_OK while no
// CoGetClassObject is in the library; nothing unloads it otherwise (threads of a library can
// outlive its last object).
// CLSIDFromProgID looks at HKEY_CLASSES_ROOT\<ProgID>\CLSID, and when that is missing follows
// <ProgID>\CurVer to the versioned ProgID. Every activation call needs an initialized thread
// (CO_E_NOTINITIALIZED otherwise); the ProgID and text functions do not.
#pragma once

#include <string>

#include "platform/com/ComApi.h"

namespace platform {

// Creates an instance of a built-in class: `outer` is the controlling unknown when aggregated
// (then `iid` is IID_IUnknown, which the caller checks); answers like IClassFactory::CreateInstance.
typedef HRESULT (*BuiltinClassCreator)(IUnknown* outer, REFIID iid, void** ppv);

// Makes a class known to the process without the registry (the platform's own classes, classes of
// a test). Usable from static initializers of any module. Both ProgIDs may be null; when given,
// CLSIDFromProgID and ProgIDFromCLSID answer them (ProgIDFromCLSID: the versioned one if given).
// A later registration of the same class id replaces the earlier one. An aggregating creation
// asking for another interface than IUnknown is refused (CLASS_E_NOAGGREGATION) before `create`.
PLATFORM_API void RegisterBuiltinClass(REFCLSID clsid, const wchar_t* progId, const wchar_t* versionIndependentProgId,
                                       BuiltinClassCreator create);
// Forgets a built-in class; false when it was not registered.
PLATFORM_API bool UnregisterBuiltinClass(REFCLSID clsid);

// Path of the in-process server registered for a class ("" when none), as the registry holds it
// (surrounding quotes removed).
PLATFORM_API std::wstring InprocServerPath(REFCLSID clsid);

}  // namespace platform
