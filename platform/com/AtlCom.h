// ATL-like classes for writing COM objects and in-process servers.
//
//   class CThing : public CComObjectRootEx<CComSingleThreadModel>,
//                  public CComCoClass<CThing, &CLSID_Thing>,
//                  public IThing {
//    public:
//     DECLARE_REGISTRY_RESOURCEID(102)         // script 102, see ATL_REGISTRY_RESOURCE
//     DECLARE_PROTECT_FINAL_CONSTRUCT()
//     BEGIN_COM_MAP(CThing)
//       COM_INTERFACE_ENTRY(IThing)
//     END_COM_MAP()
//     HRESULT FinalConstruct();
//     void FinalRelease();
//   };
//   OBJECT_ENTRY_AUTO(CLSID_Thing, CThing)
//
//   class CMyModule : public CAtlDllModuleT<CMyModule> {
//    public:
//     DECLARE_REGISTRY_APPID_RESOURCEID(101, L"{...}")
//   } _AtlModule;
//   STDAPI DllGetClassObject(REFCLSID c, REFIID i, LPVOID* p) { return _AtlModule.DllGetClassObject(c, i, p); }
//   ... DllCanUnloadNow, DllRegisterServer, DllUnregisterServer likewise.
//
// Each module (the DTM, the online user interface, a test server, a test executable) has its own
// module object, object map and script table, as each Windows DLL links its own copy of ATL: the
// per-module data and the classes that reach it without being specific to one module (the object
// classes, the class factory) have hidden visibility, so that no module runs another module's
// copy. Registration scripts are texts registered with ATL_REGISTRY_RESOURCE(id, text) in place of
// the REGISTRY resources of a Windows DLL. A module should not name its module class like another
// module's (the module class template's functions are per module class).
#pragma once

#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "platform/com/Bstr.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Registrar.h"
#include "platform/win32/Utf16.h"
#include "platform/win32/Module.h"

#define ATL_HIDDEN __attribute__((visibility("hidden")))

// --- locks and threading models -------------------------------------------------------------

class CComFakeCriticalSection {
 public:
  HRESULT Lock() { return S_OK; }
  HRESULT Unlock() { return S_OK; }
  HRESULT Init() { return S_OK; }
  HRESULT Term() { return S_OK; }
};

// A re-entrant lock (a Windows critical section).
class CComCriticalSection {
 public:
  HRESULT Lock() {
    m_sec.lock();
    return S_OK;
  }
  HRESULT Unlock() {
    m_sec.unlock();
    return S_OK;
  }
  HRESULT Init() { return S_OK; }
  HRESULT Term() { return S_OK; }

 private:
  std::recursive_mutex m_sec;
};
typedef CComCriticalSection CComAutoCriticalSection;
typedef CComCriticalSection CComSafeDeleteCriticalSection;
typedef CComCriticalSection CComAutoDeleteCriticalSection;

// Scoped holder of a lock object (CComCritSecLock).
template <class TLock>
class CComCritSecLock {
 public:
  explicit CComCritSecLock(TLock& cs, bool bInitialLock = true) : m_cs(cs), m_bLocked(false) {
    if (bInitialLock) Lock();
  }
  ~CComCritSecLock() {
    if (m_bLocked) Unlock();
  }
  CComCritSecLock(const CComCritSecLock&) = delete;
  CComCritSecLock& operator=(const CComCritSecLock&) = delete;
  HRESULT Lock() {
    HRESULT hr = m_cs.Lock();
    m_bLocked = SUCCEEDED(hr);
    return hr;
  }
  void Unlock() {
    m_cs.Unlock();
    m_bLocked = false;
  }

 private:
  TLock& m_cs;
  bool m_bLocked;
};

class CComSingleThreadModel {
 public:
  static ULONG WINAPI Increment(LONG* p) { return static_cast<ULONG>(++(*p)); }
  static ULONG WINAPI Decrement(LONG* p) { return static_cast<ULONG>(--(*p)); }
  typedef CComFakeCriticalSection AutoCriticalSection;
  typedef CComFakeCriticalSection AutoDeleteCriticalSection;
  typedef CComFakeCriticalSection CriticalSection;
  typedef CComSingleThreadModel ThreadModelNoCS;
};

class CComMultiThreadModelNoCS {
 public:
  static ULONG WINAPI Increment(LONG* p) { return static_cast<ULONG>(__atomic_add_fetch(p, 1, __ATOMIC_ACQ_REL)); }
  static ULONG WINAPI Decrement(LONG* p) { return static_cast<ULONG>(__atomic_sub_fetch(p, 1, __ATOMIC_ACQ_REL)); }
  typedef CComFakeCriticalSection AutoCriticalSection;
  typedef CComFakeCriticalSection AutoDeleteCriticalSection;
  typedef CComFakeCriticalSection CriticalSection;
  typedef CComMultiThreadModelNoCS ThreadModelNoCS;
};

class CComMultiThreadModel {
 public:
  static ULONG WINAPI Increment(LONG* p) { return CComMultiThreadModelNoCS::Increment(p); }
  static ULONG WINAPI Decrement(LONG* p) { return CComMultiThreadModelNoCS::Decrement(p); }
  typedef CComAutoCriticalSection AutoCriticalSection;
  typedef CComAutoDeleteCriticalSection AutoDeleteCriticalSection;
  typedef CComCriticalSection CriticalSection;
  typedef CComMultiThreadModelNoCS ThreadModelNoCS;
};

typedef CComMultiThreadModel CComGlobalsThreadModel;
typedef CComSingleThreadModel CComObjectThreadModel;

// --- the module ---------------------------------------------------------------------------

struct _ATL_REGMAP_ENTRY {
  LPCOLESTR szKey;
  LPCOLESTR szData;
};

typedef HRESULT(WINAPI _ATL_CREATORFUNC)(void* pv, REFIID riid, LPVOID* ppv);

// One class of the module's object map (OBJECT_ENTRY_AUTO).
struct _ATL_OBJMAP_ENTRY {
  const CLSID* pclsid;
  HRESULT(WINAPI* pfnUpdateRegistry)(BOOL bRegister);
  _ATL_CREATORFUNC* pfnGetClassObject;  // null: the class is registered but not creatable
  _ATL_CREATORFUNC* pfnCreateInstance;
  IUnknown* pCF;  // the class factory, created on first request and kept
  _ATL_OBJMAP_ENTRY* pNext;
};

// A registration script of the module (ATL_REGISTRY_RESOURCE).
struct _ATL_REGISTRY_SCRIPT {
  UINT nResID;
  LPCOLESTR szScript;
  _ATL_REGISTRY_SCRIPT* pNext;
};

namespace platform::atl {
// Per-module lists; plain pointers, so they stay valid while static objects are destroyed.
ATL_HIDDEN inline _ATL_OBJMAP_ENTRY* g_objectMapHead = nullptr;
ATL_HIDDEN inline _ATL_OBJMAP_ENTRY* g_objectMapTail = nullptr;
ATL_HIDDEN inline _ATL_REGISTRY_SCRIPT* g_scripts = nullptr;

ATL_HIDDEN inline void AddObjectEntry(_ATL_OBJMAP_ENTRY* e) {
  e->pNext = nullptr;
  if (g_objectMapTail) g_objectMapTail->pNext = e;
  else g_objectMapHead = e;
  g_objectMapTail = e;
}
ATL_HIDDEN inline LPCOLESTR FindScript(UINT id) {
  for (_ATL_REGISTRY_SCRIPT* s = g_scripts; s; s = s->pNext)
    if (s->nResID == id) return s->szScript;
  return nullptr;
}
}  // namespace platform::atl

class CAtlModule;
// The module object of this module (set by the module's constructor).
ATL_HIDDEN inline CAtlModule* _pAtlModule = nullptr;

class CAtlModule {
 public:
  CAtlModule() : m_nLockCnt(0), m_hInst(nullptr) {}
  virtual ~CAtlModule() = default;
  CAtlModule(const CAtlModule&) = delete;
  CAtlModule& operator=(const CAtlModule&) = delete;

  virtual LONG Lock() { return CComGlobalsThreadModel::Increment(&m_nLockCnt); }
  virtual LONG Unlock() { return CComGlobalsThreadModel::Decrement(&m_nLockCnt); }
  virtual LONG GetLockCount() { return __atomic_load_n(&m_nLockCnt, __ATOMIC_ACQUIRE); }

  HINSTANCE GetModuleInstance() const { return m_hInst; }
  HINSTANCE GetResourceInstance() const { return m_hInst; }

  // Adds the module's own replacements (%APPID% ...) to a registrar.
  virtual HRESULT AddCommonRGSReplacements(platform::Registrar*) { return S_OK; }

  // The module's full path as "%MODULE%" gives it: quoted when the module is the process's main
  // program; a path of MAX_PATH characters or more fails as GetModuleFileName's buffer would.
  HRESULT GetModulePathForScripts(std::wstring* out) const {
    std::wstring path = platform::ModuleFileName(m_hInst);
    if (path.empty()) return E_FAIL;
    if (path.size() >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    *out = m_hInst == GetModuleHandleW(nullptr) ? L"\"" + path + L"\"" : path;
    return S_OK;
  }

  HRESULT UpdateRegistryFromScript(LPCOLESTR script, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = nullptr) {
    if (!script) return E_INVALIDARG;
    platform::Registrar registrar;
    std::wstring module;
    HRESULT hr = GetModulePathForScripts(&module);
    if (FAILED(hr)) return hr;
    registrar.AddReplacement(L"MODULE", module.c_str());
    std::wstring raw = platform::ModuleFileName(m_hInst);
    registrar.AddReplacement(L"MODULE_RAW", raw.c_str());
    hr = AddCommonRGSReplacements(&registrar);
    if (FAILED(hr)) return hr;
    for (_ATL_REGMAP_ENTRY* e = pMapEntries; e && e->szKey; ++e) {
      hr = registrar.AddReplacement(e->szKey, e->szData ? e->szData : L"");
      if (FAILED(hr)) return hr;
    }
    return bRegister ? registrar.StringRegister(script) : registrar.StringUnregister(script);
  }

  // The script registered under nResID in this module (ATL_REGISTRY_RESOURCE); a missing one
  // answers HRESULT_FROM_WIN32(ERROR_RESOURCE_TYPE_NOT_FOUND) as a missing resource would.
  HRESULT UpdateRegistryFromResource(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = nullptr) {
    LPCOLESTR script = FindRegistryScript(nResID);
    if (!script) return HRESULT_FROM_WIN32(1813);
    return UpdateRegistryFromScript(script, bRegister, pMapEntries);
  }
  HRESULT UpdateRegistryFromResourceS(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = nullptr) {
    return UpdateRegistryFromResource(nResID, bRegister, pMapEntries);
  }
  HRESULT UpdateRegistryFromResourceD(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = nullptr) {
    return UpdateRegistryFromResource(nResID, bRegister, pMapEntries);
  }

  // The script of this module under a resource id (null when there is none).
  virtual LPCOLESTR FindRegistryScript(UINT nResID) = 0;

  // Serializes the one-time creation of class factories and other static data.
  CComCriticalSection m_csStaticDataInitAndTypeInfo;

 protected:
  LONG m_nLockCnt;
  HINSTANCE m_hInst;
};

// Type libraries and merged proxy/stubs have nothing to register here: calls into the system's
// merged proxy/stub code (the Prx* entry points of its generated code) serve no class and allow
// unloading, and registering either answers S_OK.
inline HRESULT AtlRegisterTypeLib(HINSTANCE, LPCOLESTR) { return S_OK; }
inline HRESULT AtlUnRegisterTypeLib(HINSTANCE, LPCOLESTR) { return S_OK; }
ATL_HIDDEN inline HRESULT PrxDllGetClassObject(REFCLSID, REFIID, LPVOID* ppv) {
  if (ppv) *ppv = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}
ATL_HIDDEN inline HRESULT PrxDllCanUnloadNow() { return S_OK; }
ATL_HIDDEN inline HRESULT PrxDllRegisterServer() { return S_OK; }
ATL_HIDDEN inline HRESULT PrxDllUnregisterServer() { return S_OK; }

template <class T>
class CAtlModuleT : public CAtlModule {
 public:
  // Set up here, in a class specific to the module, so that the module's own data is reached.
  CAtlModuleT() {
    _pAtlModule = this;
    m_hInst = platform::ThisModule();
  }
  ~CAtlModuleT() override {
    if (_pAtlModule == this) _pAtlModule = nullptr;
  }
  LPCOLESTR FindRegistryScript(UINT nResID) override { return platform::atl::FindScript(nResID); }

  // Modules with an AppID script hide these with DECLARE_REGISTRY_APPID_RESOURCEID.
  static LPCOLESTR GetAppId() { return nullptr; }
  static HRESULT WINAPI UpdateRegistryAppId(BOOL) { return S_OK; }

  HRESULT AddCommonRGSReplacements(platform::Registrar* registrar) override {
    if (LPCOLESTR appId = T::GetAppId()) return registrar->AddReplacement(L"APPID", appId);
    return S_OK;
  }

  // The AppID script, then each class of the object map (in map order), then the type library;
  // the first failure ends it.
  HRESULT RegisterServer(BOOL bRegTypeLib = FALSE, const CLSID* pCLSID = nullptr) {
    HRESULT hr = T::UpdateRegistryAppId(TRUE);
    if (FAILED(hr)) return hr;
    for (_ATL_OBJMAP_ENTRY* e = platform::atl::g_objectMapHead; e; e = e->pNext) {
      if (pCLSID && *pCLSID != *e->pclsid) continue;
      hr = e->pfnUpdateRegistry(TRUE);
      if (FAILED(hr)) return hr;
    }
    return bRegTypeLib ? AtlRegisterTypeLib(m_hInst, nullptr) : S_OK;
  }
  // The reverse order: the classes and the type library, then the AppID script.
  HRESULT UnregisterServer(BOOL bUnRegTypeLib, const CLSID* pCLSID = nullptr) {
    HRESULT hr = S_OK;
    for (_ATL_OBJMAP_ENTRY* e = platform::atl::g_objectMapHead; e; e = e->pNext) {
      if (pCLSID && *pCLSID != *e->pclsid) continue;
      hr = e->pfnUpdateRegistry(FALSE);
      if (FAILED(hr)) return hr;
    }
    if (bUnRegTypeLib) {
      hr = AtlUnRegisterTypeLib(m_hInst, nullptr);
      if (FAILED(hr)) return hr;
    }
    return T::UpdateRegistryAppId(FALSE);
  }
};

template <class T>
class CAtlDllModuleT : public CAtlModuleT<T> {
 public:
  ~CAtlDllModuleT() override {
    // The cached class factories go with the module.
    for (_ATL_OBJMAP_ENTRY* e = platform::atl::g_objectMapHead; e; e = e->pNext) {
      if (e->pCF) {
        IUnknown* cf = e->pCF;
        e->pCF = nullptr;
        cf->Release();
      }
    }
  }

  HRESULT DllCanUnloadNow() { return this->GetLockCount() == 0 ? S_OK : S_FALSE; }
  HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return GetClassObject(rclsid, riid, ppv); }
  HRESULT DllRegisterServer(BOOL bRegTypeLib = TRUE) { return this->RegisterServer(bRegTypeLib); }
  HRESULT DllUnregisterServer(BOOL bUnRegTypeLib = TRUE) { return this->UnregisterServer(bUnRegTypeLib); }

  // The class factory of a class of the object map, created once (under the module's lock).
  HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    for (_ATL_OBJMAP_ENTRY* e = platform::atl::g_objectMapHead; e; e = e->pNext) {
      if (!e->pfnGetClassObject || *e->pclsid != rclsid) continue;
      HRESULT hr = S_OK;
      IUnknown* cf = __atomic_load_n(&e->pCF, __ATOMIC_ACQUIRE);
      if (!cf) {
        CComCritSecLock<CComCriticalSection> lock(this->m_csStaticDataInitAndTypeInfo);
        cf = __atomic_load_n(&e->pCF, __ATOMIC_RELAXED);
        if (!cf) {
          IUnknown* made = nullptr;
          hr = e->pfnGetClassObject(reinterpret_cast<void*>(e->pfnCreateInstance), IID_IUnknown,
                                    reinterpret_cast<void**>(&made));
          if (SUCCEEDED(hr) && made) {
            __atomic_store_n(&e->pCF, made, __ATOMIC_RELEASE);  // published only when complete
            cf = made;
          }
        }
      }
      if (FAILED(hr)) return hr;
      return cf ? cf->QueryInterface(riid, ppv) : CLASS_E_CLASSNOTAVAILABLE;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
  }
};

// --- object roots -------------------------------------------------------------------------

class CComObjectRootBase {
 public:
  CComObjectRootBase() : m_dwRef(0) {}
  HRESULT FinalConstruct() { return S_OK; }
  void FinalRelease() {}
  HRESULT _AtlInitialConstruct() { return S_OK; }
  HRESULT _AtlFinalConstruct() { return S_OK; }
  void _AtlFinalRelease() {}
  // Without DECLARE_PROTECT_FINAL_CONSTRUCT nothing guards the object while FinalConstruct runs.
  void InternalFinalConstructAddRef() {}
  void InternalFinalConstructRelease() {}
  static void WINAPI ObjectMain(bool) {}
  void SetVoid(void*) {}

  ULONG OuterAddRef() { return m_pOuterUnknown->AddRef(); }
  ULONG OuterRelease() { return m_pOuterUnknown->Release(); }
  HRESULT OuterQueryInterface(REFIID iid, void** ppvObject) { return m_pOuterUnknown->QueryInterface(iid, ppvObject); }

  union {
    LONG m_dwRef;
    IUnknown* m_pOuterUnknown;
  };
};

template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
 public:
  typedef ThreadModel _ThreadModel;
  typedef typename ThreadModel::AutoCriticalSection _CritSec;
  typedef typename ThreadModel::AutoDeleteCriticalSection _AutoDelCritSec;

  ULONG InternalAddRef() { return ThreadModel::Increment(&m_dwRef); }
  ULONG InternalRelease() { return ThreadModel::Decrement(&m_dwRef); }
  void Lock() { m_critsec.Lock(); }
  void Unlock() { m_critsec.Unlock(); }

  // Holds the object's lock for a scope.
  class ObjectLock {
   public:
    explicit ObjectLock(CComObjectRootEx* p) : m_p(p) {
      if (m_p) m_p->Lock();
    }
    ~ObjectLock() {
      if (m_p) m_p->Unlock();
    }

   private:
    CComObjectRootEx* m_p;
  };

 private:
  _AutoDelCritSec m_critsec;
};

typedef CComObjectRootEx<CComObjectThreadModel> CComObjectRoot;

// While FinalConstruct runs the object holds a reference of its own, so that handing itself out
// and releasing inside FinalConstruct does not destroy it.
#define DECLARE_PROTECT_FINAL_CONSTRUCT()             \
  void InternalFinalConstructAddRef() { this->InternalAddRef(); } \
  void InternalFinalConstructRelease() { this->InternalRelease(); }

// For a class that aggregates others: the unknown to hand to them as their outer object.
#define DECLARE_GET_CONTROLLING_UNKNOWN() \
 public:                                  \
  virtual IUnknown* GetControllingUnknown() { return this->GetUnknown(); }

// --- interface maps -----------------------------------------------------------------------

// One entry of an interface map. A "simple" entry gives the interface by a cast of the object; a
// function entry (aggregation, chaining) answers the query itself. A null iid matches any id
// (blind entries); the map ends with an entry that has neither a cast nor a function.
struct _ATL_INTMAP_ENTRY {
  const IID* piid;
  IUnknown* (*pCast)(void* pThis);
  HRESULT (*pFunc)(void* pThis, REFIID riid, LPVOID* ppv);
};

namespace platform::atl {
// Searches the map in order; the first entry is the object's identity (IUnknown).
inline HRESULT InternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* entries, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (iid == IID_IUnknown && entries[0].pCast) {
    IUnknown* unk = entries[0].pCast(pThis);
    unk->AddRef();
    *ppv = unk;
    return S_OK;
  }
  for (const _ATL_INTMAP_ENTRY* e = entries; e->pCast || e->pFunc; ++e) {
    bool matches = !e->piid || *e->piid == iid;
    if (!matches) continue;
    if (e->pCast) {
      IUnknown* unk = e->pCast(pThis);
      unk->AddRef();
      *ppv = unk;
      return S_OK;
    }
    HRESULT hr = e->pFunc(pThis, iid, ppv);
    if (hr == S_OK) return S_OK;
    // A failing entry for this very id ends the search; blind entries let it go on.
    if (FAILED(hr) && e->piid) return hr;
  }
  return E_NOINTERFACE;
}
}  // namespace platform::atl

#define BEGIN_COM_MAP(x)                                                                              \
 public:                                                                                              \
  typedef x _ComMapClass;                                                                             \
  IUnknown* _GetRawUnknown() { return _GetEntries()[0].pCast(static_cast<_ComMapClass*>(this)); }     \
  IUnknown* GetUnknown() { return _GetRawUnknown(); }                                                \
  HRESULT _InternalQueryInterface(REFIID iid, void** ppvObject) {                                     \
    return ::platform::atl::InternalQueryInterface(static_cast<_ComMapClass*>(this), _GetEntries(), iid, \
                                                   ppvObject);                                        \
  }                                                                                                   \
  static const _ATL_INTMAP_ENTRY* WINAPI _GetEntries() {                                              \
    static const _ATL_INTMAP_ENTRY _entries[] = {

#define END_COM_MAP()                                                    \
  { nullptr, nullptr, nullptr }                                          \
  }                                                                      \
  ;                                                                      \
  return _entries;                                                       \
  }                                                                      \
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;                          \
  virtual ULONG STDMETHODCALLTYPE Release() = 0;                         \
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) = 0;

#define COM_INTERFACE_ENTRY_IID(iid, x)                                                          \
  {&(iid), [](void* p) -> IUnknown* { return static_cast<x*>(static_cast<_ComMapClass*>(p)); }, \
   nullptr},
#define COM_INTERFACE_ENTRY(x) COM_INTERFACE_ENTRY_IID(__uuidof(x), x)
// Interface x reached through the base x2 (for an interface that several bases derive from).
#define COM_INTERFACE_ENTRY2_IID(iid, x, x2)                                                      \
  {&(iid),                                                                                        \
   [](void* p) -> IUnknown* { return static_cast<x*>(static_cast<x2*>(static_cast<_ComMapClass*>(p))); }, \
   nullptr},
#define COM_INTERFACE_ENTRY2(x, x2) COM_INTERFACE_ENTRY2_IID(__uuidof(x), x, x2)
// Interface iid answered by the aggregated inner object held in member punk.
#define COM_INTERFACE_ENTRY_AGGREGATE(iid, punk)                                           \
  {&(iid), nullptr, [](void* p, REFIID riid, LPVOID* ppv) -> HRESULT {                   \
     IUnknown* inner = static_cast<_ComMapClass*>(p)->punk;                              \
     return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;                    \
   }},
// Every interface not found before is asked of the inner object held in member punk.
#define COM_INTERFACE_ENTRY_AGGREGATE_BLIND(punk)                                          \
  {nullptr, nullptr, [](void* p, REFIID riid, LPVOID* ppv) -> HRESULT {                  \
     IUnknown* inner = static_cast<_ComMapClass*>(p)->punk;                              \
     return inner ? inner->QueryInterface(riid, ppv) : S_FALSE;                          \
   }},
// Continues with the interface map of a base class.
#define COM_INTERFACE_ENTRY_CHAIN(classname)                                                          \
  {nullptr, nullptr, [](void* p, REFIID riid, LPVOID* ppv) -> HRESULT {                             \
     HRESULT hr = ::platform::atl::InternalQueryInterface(                                          \
         static_cast<classname*>(static_cast<_ComMapClass*>(p)), classname::_GetEntries(), riid, ppv); \
     return hr == S_OK ? S_OK : S_FALSE;                                                            \
   }},

// --- object classes -----------------------------------------------------------------------

namespace platform::atl {
ATL_HIDDEN inline void ModuleLock() {
  if (_pAtlModule) _pAtlModule->Lock();
}
ATL_HIDDEN inline void ModuleUnlock() {
  if (_pAtlModule) _pAtlModule->Unlock();
}
// The construction steps after new, for every creator: FinalConstruct between the initial and final
// steps, guarded by the object's own reference where the class protects it
// (DECLARE_PROTECT_FINAL_CONSTRUCT). The steps are public members, as CComCreator needs them.
template <class T>
ATL_HIDDEN HRESULT Construct(T* p) {
  p->InternalFinalConstructAddRef();
  HRESULT hr = p->_AtlInitialConstruct();
  if (SUCCEEDED(hr)) hr = p->FinalConstruct();
  if (SUCCEEDED(hr)) hr = p->_AtlFinalConstruct();
  p->InternalFinalConstructRelease();
  return hr;
}
}  // namespace platform::atl

// The count a destructor sets, so that a Release from inside the destructor (FinalRelease code
// that hands out and releases the object) cannot reach 0 again and delete the object twice.
#define ATL_DESTRUCTOR_REFCOUNT (-(0x7FFFFFFF / 2))  // LONG is 32-bit

// The usual object: its own reference count; it keeps the module locked while it lives.
template <class Base>
class ATL_HIDDEN CComObject : public Base {
 public:
  typedef Base _BaseClass;
  explicit CComObject(void* = nullptr) { platform::atl::ModuleLock(); }
  virtual ~CComObject() {
    this->m_dwRef = ATL_DESTRUCTOR_REFCOUNT;
    this->FinalRelease();
    platform::atl::ModuleUnlock();
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return this->InternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG l = this->InternalRelease();
    if (l == 0) delete this;
    return l;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppvObject) override {
    return this->_InternalQueryInterface(iid, ppvObject);
  }
  template <class Q>
  HRESULT STDMETHODCALLTYPE QueryInterface(Q** pp) {
    return QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));
  }

  // A new object with a reference count of 0 after a successful FinalConstruct; the object is
  // deleted and *pp null when construction does not answer S_OK.
  static HRESULT WINAPI CreateInstance(CComObject<Base>** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    auto* p = new (std::nothrow) CComObject<Base>();
    if (!p) return E_OUTOFMEMORY;
    p->SetVoid(nullptr);
    HRESULT hr = platform::atl::Construct(p);
    if (hr != S_OK) {
      delete p;
      return hr;
    }
    *pp = p;
    return hr;
  }
};

// An object that does not lock the module (objects the module itself owns).
template <class Base>
class ATL_HIDDEN CComObjectNoLock : public Base {
 public:
  typedef Base _BaseClass;
  explicit CComObjectNoLock(void* = nullptr) {}
  virtual ~CComObjectNoLock() {
    this->m_dwRef = ATL_DESTRUCTOR_REFCOUNT;
    this->FinalRelease();
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return this->InternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG l = this->InternalRelease();
    if (l == 0) delete this;
    return l;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppvObject) override {
    return this->_InternalQueryInterface(iid, ppvObject);
  }
};

// An object the module keeps (a class factory): the module is locked only while someone else
// holds a reference too.
template <class Base>
class ATL_HIDDEN CComObjectCached : public Base {
 public:
  typedef Base _BaseClass;
  explicit CComObjectCached(void* = nullptr) {}
  virtual ~CComObjectCached() {
    this->m_dwRef = ATL_DESTRUCTOR_REFCOUNT;
    this->FinalRelease();
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    ULONG l = this->InternalAddRef();
    if (l == 2) platform::atl::ModuleLock();
    return l;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG l = this->InternalRelease();
    if (l == 0) delete this;
    else if (l == 1) platform::atl::ModuleUnlock();
    return l;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppvObject) override {
    return this->_InternalQueryInterface(iid, ppvObject);
  }
};

// The inner part of an aggregated object: its IUnknown calls go to the controlling unknown.
template <class Base>
class ATL_HIDDEN CComContainedObject : public Base {
 public:
  typedef Base _BaseClass;
  explicit CComContainedObject(void* pv) { this->m_pOuterUnknown = static_cast<IUnknown*>(pv); }
  ULONG STDMETHODCALLTYPE AddRef() override { return this->OuterAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return this->OuterRelease(); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppvObject) override {
    return this->OuterQueryInterface(iid, ppvObject);
  }
  IUnknown* GetControllingUnknown() { return this->m_pOuterUnknown; }
};

// An object aggregated into an outer one: this object is the inner, non-delegating IUnknown
// that the outer object holds; the contained object's interfaces delegate to the outer unknown.
template <class contained>
class ATL_HIDDEN CComAggObject : public IUnknown,
                      public CComObjectRootEx<typename contained::_ThreadModel::ThreadModelNoCS> {
 public:
  typedef contained _BaseClass;
  explicit CComAggObject(void* pv) : m_contained(pv) { platform::atl::ModuleLock(); }
  virtual ~CComAggObject() {
    this->m_dwRef = ATL_DESTRUCTOR_REFCOUNT;
    FinalRelease();
    platform::atl::ModuleUnlock();
  }
  HRESULT _AtlInitialConstruct() { return m_contained._AtlInitialConstruct(); }
  HRESULT FinalConstruct() { return m_contained.FinalConstruct(); }
  HRESULT _AtlFinalConstruct() { return m_contained._AtlFinalConstruct(); }
  void FinalRelease() { m_contained.FinalRelease(); }

  ULONG STDMETHODCALLTYPE AddRef() override { return this->InternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG l = this->InternalRelease();
    if (l == 0) delete this;
    return l;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (iid == IID_IUnknown) {
      *ppvObject = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return m_contained._InternalQueryInterface(iid, ppvObject);
  }

  static HRESULT WINAPI CreateInstance(IUnknown* pUnkOuter, CComAggObject<contained>** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (!pUnkOuter) return CLASS_E_NOAGGREGATION;
    auto* p = new (std::nothrow) CComAggObject<contained>(pUnkOuter);
    if (!p) return E_OUTOFMEMORY;
    HRESULT hr = platform::atl::Construct(p);
    if (hr != S_OK) {
      delete p;
      return hr;
    }
    *pp = p;
    return hr;
  }

  CComContainedObject<contained> m_contained;
};

// --- creators and class factories ---------------------------------------------------------

// Creates T (a CComObject<>, CComAggObject<> ...) with pv as its constructor argument (the outer
// unknown), runs FinalConstruct and answers the asked interface; the object goes when either fails.
template <class T1>
class ATL_HIDDEN CComCreator {
 public:
  static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    auto* p = new (std::nothrow) T1(pv);
    if (!p) return E_OUTOFMEMORY;
    p->SetVoid(pv);
    HRESULT hr = platform::atl::Construct(p);
    if (hr == S_OK) hr = p->QueryInterface(riid, ppv);
    if (hr != S_OK) delete p;
    return hr;
  }
};

template <HRESULT hr>
class ATL_HIDDEN CComFailCreator {
 public:
  static HRESULT WINAPI CreateInstance(void*, REFIID, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return hr;
  }
};

// T1 without an outer unknown, T2 with one.
template <class T1, class T2>
class ATL_HIDDEN CComCreator2 {
 public:
  static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, LPVOID* ppv) {
    return pv ? T2::CreateInstance(pv, riid, ppv) : T1::CreateInstance(pv, riid, ppv);
  }
};

#define DECLARE_NOT_AGGREGATABLE(x) \
 public:                            \
  typedef CComCreator2<CComCreator<CComObject<x>>, CComFailCreator<CLASS_E_NOAGGREGATION>> _CreatorClass;
#define DECLARE_AGGREGATABLE(x) \
 public:                        \
  typedef CComCreator2<CComCreator<CComObject<x>>, CComCreator<CComAggObject<x>>> _CreatorClass;
#define DECLARE_ONLY_AGGREGATABLE(x) \
 public:                             \
  typedef CComCreator2<CComFailCreator<E_FAIL>, CComCreator<CComAggObject<x>>> _CreatorClass;

class ATL_HIDDEN CComClassFactory : public IClassFactory, public CComObjectRootEx<CComGlobalsThreadModel> {
 public:
  BEGIN_COM_MAP(CComClassFactory)
  COM_INTERFACE_ENTRY(IClassFactory)
  END_COM_MAP()

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObj) override {
    if (!ppvObj) return E_POINTER;
    *ppvObj = nullptr;
    // An aggregating creation must ask for IUnknown.
    if (pUnkOuter && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    return m_pfnCreateInstance(pUnkOuter, riid, ppvObj);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override {
    if (fLock) platform::atl::ModuleLock();
    else platform::atl::ModuleUnlock();
    return S_OK;
  }
  // The creator function arrives through the creator's pv.
  void SetVoid(void* pv) { m_pfnCreateInstance = reinterpret_cast<_ATL_CREATORFUNC*>(pv); }

 private:
  _ATL_CREATORFUNC* m_pfnCreateInstance = nullptr;
};

#define DECLARE_CLASSFACTORY_EX(cf) typedef CComCreator<CComObjectCached<cf>> _ClassFactoryCreatorClass;
#define DECLARE_CLASSFACTORY() DECLARE_CLASSFACTORY_EX(CComClassFactory)

// --- error information --------------------------------------------------------------------

// Sets the thread's error information (description, source = the class's ProgID when it has one,
// the interface id) and answers hRes, or DISP_E_EXCEPTION when hRes is 0.
inline HRESULT AtlReportError(const CLSID& clsid, LPCOLESTR lpszDesc, const IID& iid = GUID_NULL, HRESULT hRes = 0) {
  ICreateErrorInfo* create = nullptr;
  if (SUCCEEDED(CreateErrorInfo(&create)) && create) {
    create->SetDescription(const_cast<LPOLESTR>(lpszDesc ? lpszDesc : L""));
    create->SetGUID(iid);
    LPOLESTR progId = nullptr;
    if (SUCCEEDED(ProgIDFromCLSID(clsid, &progId)) && progId) {
      create->SetSource(progId);
      CoTaskMemFree(progId);
    }
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))) && info) {
      SetErrorInfo(0, info);
      info->Release();
    }
    create->Release();
  }
  return hRes == 0 ? DISP_E_EXCEPTION : hRes;
}

// --- coclasses ----------------------------------------------------------------------------

template <class T, const CLSID* pclsid = &CLSID_NULL>
class CComCoClass {
 public:
  DECLARE_CLASSFACTORY()
  DECLARE_AGGREGATABLE(T)
  static const CLSID& WINAPI GetObjectCLSID() { return *pclsid; }
  static LPCOLESTR WINAPI GetObjectDescription() { return nullptr; }

  static HRESULT WINAPI Error(LPCOLESTR lpszDesc, const IID& iid = GUID_NULL, HRESULT hRes = 0) {
    return AtlReportError(GetObjectCLSID(), lpszDesc, iid, hRes);
  }
  static HRESULT WINAPI Error(LPCOLESTR lpszDesc, HRESULT hRes) {
    return AtlReportError(GetObjectCLSID(), lpszDesc, GUID_NULL, hRes);
  }
  static HRESULT WINAPI Error(LPCSTR lpszDesc, const IID& iid = GUID_NULL, HRESULT hRes = 0) {
    std::wstring wide = platform::FromUtf8(lpszDesc ? lpszDesc : "");
    return AtlReportError(GetObjectCLSID(), wide.c_str(), iid, hRes);
  }

  template <class Q>
  static HRESULT CreateInstance(IUnknown* punkOuter, Q** pp) {
    return T::_CreatorClass::CreateInstance(punkOuter, __uuidof(Q), reinterpret_cast<void**>(pp));
  }
  template <class Q>
  static HRESULT CreateInstance(Q** pp) {
    return T::_CreatorClass::CreateInstance(nullptr, __uuidof(Q), reinterpret_cast<void**>(pp));
  }
};

// --- registration -------------------------------------------------------------------------

#define DECLARE_NO_REGISTRY() \
  static HRESULT WINAPI UpdateRegistry(BOOL) { return S_OK; }
#define DECLARE_REGISTRY_RESOURCEID(x)                   \
  static HRESULT WINAPI UpdateRegistry(BOOL bRegister) { \
    return _pAtlModule->UpdateRegistryFromResource(x, bRegister); \
  }
// The class's script given as text.
#define DECLARE_REGISTRY_SCRIPT(text)                    \
  static HRESULT WINAPI UpdateRegistry(BOOL bRegister) { \
    return _pAtlModule->UpdateRegistryFromScript(text, bRegister); \
  }
// In the module class: the AppID and the script that registers it (with %APPID% replaced).
#define DECLARE_REGISTRY_APPID_RESOURCEID(resid, appid)                           \
  static LPCOLESTR GetAppId() { return appid; }                                   \
  static HRESULT WINAPI UpdateRegistryAppId(BOOL bRegister) {                     \
    _ATL_REGMAP_ENTRY entries[] = {{L"APPID", GetAppId()}, {nullptr, nullptr}};   \
    return _pAtlModule->UpdateRegistryFromResource(resid, bRegister, entries);    \
  }

#define ATL_CONCAT_INNER(a, b) a##b
#define ATL_CONCAT(a, b) ATL_CONCAT_INNER(a, b)

namespace platform::atl {
struct ATL_HIDDEN ScriptRegistration {
  ScriptRegistration(UINT id, LPCOLESTR text) : script{id, text, g_scripts} { g_scripts = &script; }
  _ATL_REGISTRY_SCRIPT script;
};

template <class T, bool creatable>
struct ObjectRegistration {
  explicit ObjectRegistration(const CLSID* clsid) {
    entry.pclsid = clsid;
    entry.pfnUpdateRegistry = &T::UpdateRegistry;
    if constexpr (creatable) {
      entry.pfnGetClassObject = &T::_ClassFactoryCreatorClass::CreateInstance;
      entry.pfnCreateInstance = &T::_CreatorClass::CreateInstance;
    } else {
      entry.pfnGetClassObject = nullptr;
      entry.pfnCreateInstance = nullptr;
    }
    entry.pCF = nullptr;
    AddObjectEntry(&entry);
  }
  _ATL_OBJMAP_ENTRY entry;
};
}  // namespace platform::atl

// A registration script of this module under a resource id (at namespace scope).
#define ATL_REGISTRY_RESOURCE(id, text) \
  static ::platform::atl::ScriptRegistration ATL_CONCAT(_atlScript, __LINE__)((id), (text));
// Adds a class to this module's object map (at namespace scope, once per class).
#define OBJECT_ENTRY_AUTO(clsid, class) \
  static ::platform::atl::ObjectRegistration<class, true> ATL_CONCAT(_atlObject, __LINE__)(&(clsid));
// A class that is registered with the module but not created through it.
#define OBJECT_ENTRY_NON_CREATEABLE_EX_AUTO(clsid, class) \
  static ::platform::atl::ObjectRegistration<class, false> ATL_CONCAT(_atlObject, __LINE__)(&(clsid));

