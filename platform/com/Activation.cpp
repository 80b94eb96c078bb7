/*
 * Resolves class ids and ProgIDs and creates objects, asking a process-wide table of built-in
 * classes before the registry. CoCreateInstance goes through CoGetClassObject, which either wraps
 * a built-in creator in a short-lived factory or loads the registered library and calls its
 * export. The built-in table and the list of loaded servers have a mutex each, and neither is held
 * while a creator or DllGetClassObject runs, so that code may activate further classes. Each
 * server counts the activations inside it, and CoFreeUnusedLibraries drops a library only when
 * that count is zero and the library agrees.
 */
#include "platform/com/Activation.h"

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/com/ComInitialization.h"
#include "platform/com/Registry.h"
#include "platform/win32/Module.h"
#include "platform/win32/TextCase.h"

namespace platform {
namespace {

// Holds its own copies of the ProgIDs, so the registering caller's strings need not live on. An
// empty ProgID means that there is none.
struct BuiltinClass {
  CLSID clsid;
  std::wstring progId;
  std::wstring viProgId;
  BuiltinClassCreator create;
};

std::mutex& BuiltinLock() {
  static std::mutex* m = new std::mutex;  // never destroyed: used from static destructors too
  return *m;
}
// Callers hold BuiltinLock while they use the reference. As a local static it is built on first
// use, so registering from static initializers works in whatever order they run.
std::vector<BuiltinClass>& Builtins() {
  static auto* v = new std::vector<BuiltinClass>;
  return *v;
}

// Copies the entry out under the lock. The caller can then run its creator with the lock released,
// even if another thread replaces or removes the class meanwhile.
bool FindBuiltin(REFCLSID clsid, BuiltinClass* out) {
  std::lock_guard<std::mutex> g(BuiltinLock());
  for (const BuiltinClass& c : Builtins())
    if (c.clsid == clsid) {
      *out = c;
      return true;
    }
  return false;
}

// Starts with no references, so whoever makes one must AddRef before anything can Release it. The
// private destructor leaves Release as the way to destroy it.
class BuiltinFactory final : public IClassFactory {
 public:
  explicit BuiltinFactory(BuiltinClassCreator create) : create_(create) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because refs_ is gone once the object is deleted.
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    return create_(outer, riid, ppv);
  }
  // Built-in classes have no entry in the server list, so there is no library for a lock to keep
  // loaded.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  ~BuiltinFactory() = default;
  BuiltinClassCreator create_;
  std::atomic<ULONG> refs_{0};
};

// In-process server libraries loaded by activation; each is held with one LoadLibrary count.
// `activations` counts the CoGetClassObject calls that use the library now: CoFreeUnusedLibraries
// leaves such a library loaded, since the object its DllGetClassObject is making does not count
// in DllCanUnloadNow yet.
struct Server {
  HMODULE module;
  int activations;
};
std::mutex& ServerLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::vector<Server>& Servers() {
  static auto* v = new std::vector<Server>;
  return *v;
}
// The caller holds ServerLock for as long as it uses the iterator, since an insertion or removal
// by another thread would invalidate it.
std::vector<Server>::iterator FindServer(HMODULE h) {
  auto& s = Servers();
  return std::find_if(s.begin(), s.end(), [h](const Server& server) { return server.module == h; });
}

typedef HRESULT (*DllGetClassObjectFn)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT (*DllCanUnloadNowFn)();

// Loads the server and counts an activation in it; EndActivation ends it.
HRESULT BeginActivation(const std::wstring& path, HMODULE* out) {
  // Loaded before the lock is taken, because loading runs the library's static initializers.
  HMODULE h = LoadLibraryW(path.c_str());
  if (!h) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  bool known;
  {
    std::lock_guard<std::mutex> g(ServerLock());
    // If two threads load a new server together, the load count is 2. The first adds the entry
    // with one activation, the second raises it to two and gives its extra load back, which leaves
    // one load count for the list.
    auto it = FindServer(h);
    known = it != Servers().end();
    if (known)
      ++it->activations;
    else
      Servers().push_back({h, 1});
  }
  // A single load count per server: the list's count stays while the activation is counted.
  if (known) FreeLibrary(h);
  *out = h;
  return S_OK;
}

// Call once for each successful BeginActivation. The entry is then sure to be found, as a server
// with a running activation is never taken off the list.
void EndActivation(HMODULE h) {
  std::lock_guard<std::mutex> g(ServerLock());
  --FindServer(h)->activations;
}

// Accepts only the braced form: 32 hex digits, 4 hyphens and 2 braces make 38 characters.
bool ReadClsidValue(const std::wstring& key, CLSID* out) {
  std::wstring text;
  return RegistryReadString(HKEY_CLASSES_ROOT, key, nullptr, &text) && text.size() == 38 && text[0] == L'{' &&
         ParseGuid(text, out);
}

}  // namespace

void RegisterBuiltinClass(REFCLSID clsid, const wchar_t* progId, const wchar_t* versionIndependentProgId,
                          BuiltinClassCreator create) {
  if (!create) return;
  BuiltinClass c{clsid, progId ? progId : L"", versionIndependentProgId ? versionIndependentProgId : L"", create};
  std::lock_guard<std::mutex> g(BuiltinLock());
  for (BuiltinClass& old : Builtins())
    if (old.clsid == clsid) {
      // Overwriting in place keeps one entry per class id, so the lookups can stop at the first
      // match.
      old = c;
      return;
    }
  Builtins().push_back(c);
}

// A factory handed out earlier has its own copy of the creator and goes on working after this.
bool UnregisterBuiltinClass(REFCLSID clsid) {
  std::lock_guard<std::mutex> g(BuiltinLock());
  auto& v = Builtins();
  for (auto it = v.begin(); it != v.end(); ++it)
    if (it->clsid == clsid) {
      v.erase(it);
      return true;
    }
  return false;
}

// Reads the default value of the key. The quotes go only as a pair, and the length test keeps a
// lone quote from counting as both ends: a quoted path of 8 characters gives the 6 between them.
std::wstring InprocServerPath(REFCLSID clsid) {
  std::wstring path;
  if (!RegistryReadString(HKEY_CLASSES_ROOT, L"CLSID\\" + GuidToBracedString(clsid) + L"\\InprocServer32", nullptr,
                          &path))
    return {};
  // A module that is the process's main program is registered in quotes.
  if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') path = path.substr(1, path.size() - 2);
  return path;
}

}  // namespace platform

using namespace platform;

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO*, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (!IsComInitialized()) return CO_E_NOTINITIALIZED;
  BuiltinClass builtin;
  if (FindBuiltin(rclsid, &builtin)) {
    IClassFactory* f = new BuiltinFactory(builtin.create);
    // This reference spans the query. On success the caller's own reference keeps the factory
    // alive after the Release below; when the interface is refused, that Release deletes it.
    f->AddRef();
    HRESULT hr = f->QueryInterface(riid, ppv);
    f->Release();
    return hr;
  }
  // Tested after the built-in classes, so those are found whatever context is asked for.
  if (!(dwClsContext & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER))) return REGDB_E_CLASSNOTREG;
  std::wstring path = InprocServerPath(rclsid);
  if (path.empty()) return REGDB_E_CLASSNOTREG;
  HMODULE module;
  if (HRESULT hr = BeginActivation(path, &module); FAILED(hr)) return hr;
  auto get = reinterpret_cast<DllGetClassObjectFn>(GetProcAddress(module, "DllGetClassObject"));
  // A library without the export answers CO_E_ERRORINDLL. The activation is ended on this path
  // too, otherwise the library could never be unloaded.
  HRESULT hr = get ? get(rclsid, riid, ppv) : CO_E_ERRORINDLL;
  EndActivation(module);
  return hr;
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  factory->Release();
  return hr;
}

void CoFreeUnusedLibraries() {
  // The answer of DllCanUnloadNow and the unload decision are taken under the lock, so that no
  // activation begins in between (DllCanUnloadNow must not activate classes itself).
  std::vector<HMODULE> unused;
  {
    std::lock_guard<std::mutex> g(ServerLock());
    auto& s = Servers();
    for (auto it = s.begin(); it != s.end();) {
      auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(GetProcAddress(it->module, "DllCanUnloadNow"));
      // A server without DllCanUnloadNow is never unloaded, as on Windows.
      if (it->activations == 0 && canUnload && canUnload() == S_OK) {
        // The list's load count passes to this vector. If the library is activated again before
        // the FreeLibrary below, that activation has its own load count and the library stays.
        unused.push_back(it->module);
        // erase answers the next entry, so only the other branch steps forward.
        it = s.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Outside the lock: unloading runs the library's destructors.
  for (HMODULE h : unused) FreeLibrary(h);
}

void CoFreeUnusedLibrariesEx(DWORD, DWORD) { CoFreeUnusedLibraries(); }

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
  if (!lpszProgID || !lpclsid) return E_INVALIDARG;
  {
    std::lock_guard<std::mutex> g(BuiltinLock());
    for (const BuiltinClass& c : Builtins()) {
      // Empty names are skipped, so an empty argument cannot match a class registered without a
      // ProgID.
      if ((!c.progId.empty() && EqualNoCase(c.progId, lpszProgID)) ||
          (!c.viProgId.empty() && EqualNoCase(c.viProgId, lpszProgID))) {
        *lpclsid = c.clsid;
        return S_OK;
      }
    }
  }
  std::wstring progId = lpszProgID;
  *lpclsid = CLSID_NULL;
  if (progId.empty()) return CO_E_CLASSSTRING;
  // A version-independent ProgID without a CLSID key of its own names its current version.
  for (int hop = 0; hop < 4; ++hop) {
    if (ReadClsidValue(progId + L"\\CLSID", lpclsid)) return S_OK;
    std::wstring curVer;
    if (!RegistryReadString(HKEY_CLASSES_ROOT, progId + L"\\CurVer", nullptr, &curVer) || curVer.empty() ||
        EqualNoCase(curVer, progId))
      break;
    progId = curVer;
  }
  *lpclsid = CLSID_NULL;
  return CO_E_CLASSSTRING;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
  if (!lplpszProgID) return E_INVALIDARG;
  *lplpszProgID = nullptr;
  std::wstring progId;
  BuiltinClass builtin;
  if (FindBuiltin(clsid, &builtin)) {
    // A built-in class without either name ends as not registered; the registry is not asked for
    // it.
    progId = builtin.progId.empty() ? builtin.viProgId : builtin.progId;
  } else {
    RegistryReadString(HKEY_CLASSES_ROOT, L"CLSID\\" + GuidToBracedString(clsid) + L"\\ProgID", nullptr, &progId);
  }
  if (progId.empty()) return REGDB_E_CLASSNOTREG;
  // The caller frees the text with CoTaskMemFree. The extra element is for the terminating zero,
  // which the copy below includes.
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((progId.size() + 1) * sizeof(OLECHAR)));
  if (!out) return E_OUTOFMEMORY;
  std::wmemcpy(out, progId.c_str(), progId.size() + 1);
  *lplpszProgID = out;
  return S_OK;
}
