#include "platform/win32/Module.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <dirent.h>
#include <map>
#include <mutex>

#include "platform/win32/TextCase.h"
#include "platform/win32/Utf8Text.h"
#include "platform/win32/WinError.h"

using platform::detail::Utf8FromWide;
using platform::detail::WideFromUtf8;

namespace platform {
namespace {

// Libraries loaded through LoadLibrary: handle -> dlopen handle and how often it was loaded.
struct LoadedLibrary {
  void* dl = nullptr;
  int count = 0;
};
std::mutex& LibraryLock() {
  static std::mutex m;
  return m;
}
std::map<HMODULE, LoadedLibrary>& Libraries() {
  static std::map<HMODULE, LoadedLibrary> libs;
  return libs;
}

// Held around dlopen and the reading of the link map it answers, and around dlclose. The dynamic
// linker orders loads and unloads with a lock of its own, out of ThreadSanitizer's sight (a
// library unloaded and loaded again at the same address would look like a race); this one makes
// the order visible. Recursive: the constructors and destructors of a library may load and free
// libraries, as they may under the dynamic linker's lock.
std::recursive_mutex& LoaderLock() {
  static auto* m = new std::recursive_mutex;
  return *m;
}

HMODULE ModuleOfDlHandle(void* dl) {
  link_map* lm = nullptr;
  if (!dl || dlinfo(dl, RTLD_DI_LINKMAP, &lm) != 0 || !lm) return nullptr;
  return ModuleFromAddress(lm->l_ld);
}

HMODULE MainModule() {
  static const HMODULE main = [] {
    void* self = dlopen(nullptr, RTLD_NOW);
    HMODULE h = ModuleOfDlHandle(self);
    if (self) dlclose(self);
    return h;
  }();
  return main;
}

std::string ExecutablePath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return {};
  buf[n] = 0;
  return buf;
}

std::string Folder(const std::string& path) {
  size_t p = path.rfind('/');
  return p == std::string::npos ? std::string() : path.substr(0, p == 0 ? 1 : p);
}

bool IsFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// File names as the file system gives them, compared as Windows compares them: without case.
bool EqualNoCase(const std::string& a, const std::string& b) {
  return platform::EqualNoCase(WideFromUtf8(a), WideFromUtf8(b));
}

// A file in the folder named like `name`: the exact spelling first, else one that differs in case.
std::string FindInFolder(const std::string& folder, const std::string& name) {
  std::string exact = folder.empty() ? name : folder + "/" + name;
  if (IsFile(exact)) return exact;
  DIR* d = opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = readdir(d)) {
    if (EqualNoCase(e->d_name, name)) {
      std::string candidate = folder.empty() ? std::string(e->d_name) : folder + "/" + e->d_name;
      if (IsFile(candidate)) {
        found = candidate;
        break;
      }
    }
  }
  closedir(d);
  return found;
}

std::string ToSlashes(const std::wstring& w) {
  std::string s = Utf8FromWide(w);
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// dlopen for a Windows-style library name following the mapping of the header.
void* OpenLibrary(const std::wstring& name) {
  std::string path = ToSlashes(name);
  if (path.empty()) return nullptr;
  const int flags = RTLD_NOW | RTLD_LOCAL;
  size_t slash = path.rfind('/');
  // A bare name is never taken from the current directory (see the header).
  if (slash != std::string::npos && IsFile(path)) return dlopen(path.c_str(), flags);
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
  std::wstring file = WideFromUtf8(slash == std::string::npos ? path : path.substr(slash + 1));
  std::vector<std::wstring> names = SharedLibraryNames(file);
  std::vector<std::string> folders;
  if (slash != std::string::npos) {
    folders.push_back(folder);
  } else {
    folders.push_back(Folder(ExecutablePath()));
    folders.push_back(Utf8FromWide(SystemDirectory()));
  }
  for (const std::string& f : folders) {
    if (f.empty()) continue;
    for (const std::wstring& n : names) {
      std::string hit = FindInFolder(f, Utf8FromWide(n));
      if (!hit.empty()) {
        if (void* dl = dlopen(hit.c_str(), flags)) return dl;
      }
    }
  }
  if (slash == std::string::npos) {
    for (const std::wstring& n : names)
      if (void* dl = dlopen(Utf8FromWide(n).c_str(), flags)) return dl;
  }
  return nullptr;
}

struct FindByName {
  std::vector<std::string> names;
  HMODULE found = nullptr;
};

int MatchLoadedObject(dl_phdr_info* info, size_t, void* data) {
  auto* q = static_cast<FindByName*>(data);
  if (!info->dlpi_name || !*info->dlpi_name) return 0;
  std::string path = info->dlpi_name;
  size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  for (const std::string& n : q->names) {
    if (EqualNoCase(base, n)) {
      for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type == PT_LOAD) {
          q->found = ModuleFromAddress(reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr));
          return 1;
        }
      }
    }
  }
  return 0;
}

void CopyOut(const std::wstring& s, LPWSTR buf, DWORD size, DWORD* result) {
  if (size == 0) {
    *result = 0;
    return;
  }
  if (s.size() < size) {
    std::wmemcpy(buf, s.c_str(), s.size() + 1);
    *result = static_cast<DWORD>(s.size());
  } else {
    std::wmemcpy(buf, s.c_str(), size - 1);
    buf[size - 1] = 0;
    *result = size;
  }
}

}  // namespace

HMODULE ModuleFromAddress(const void* address) {
  Dl_info info;
  if (!address || dladdr(address, &info) == 0 || !info.dli_fbase) return nullptr;
  return static_cast<HMODULE>(info.dli_fbase);
}

std::wstring ModuleFileName(HMODULE module) {
  if (!module || module == MainModule()) return WideFromUtf8(ExecutablePath());
  Dl_info info;
  if (dladdr(module, &info) == 0 || info.dli_fbase != module || !info.dli_fname || !*info.dli_fname) return {};
  char* real = realpath(info.dli_fname, nullptr);
  std::string path = real ? real : info.dli_fname;
  std::free(real);
  return WideFromUtf8(path);
}

std::wstring SystemDirectory() {
  std::string dir;
  if (const char* env = std::getenv("VALVEPOS_SYSTEM_DIR"); env && *env) {
    dir = env;
  } else {
    dir = Folder(Utf8FromWide(ModuleFileName(ModuleFromAddress(reinterpret_cast<const void*>(&SystemDirectory)))));
  }
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  return WideFromUtf8(dir);
}

std::vector<std::wstring> SharedLibraryNames(const std::wstring& fileName) {
  if (EndsWithNoCase(fileName, L".dll")) {
    std::wstring stem = fileName.substr(0, fileName.size() - 4);
    return {L"lib" + stem + L".so", stem + L".so"};
  }
  if (EndsWithNoCase(fileName, L".so") || fileName.find(L".so.") != std::wstring::npos) return {fileName};
  if (fileName.find(L'.') == std::wstring::npos) return {L"lib" + fileName + L".so", fileName + L".so", fileName};
  return {fileName};
}

}  // namespace platform

using namespace platform;

HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE, DWORD) {
  if (!lpLibFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* dl;
  HMODULE h;
  {
    std::lock_guard<std::recursive_mutex> loader(LoaderLock());
    dl = OpenLibrary(lpLibFileName);
    h = dl ? ModuleOfDlHandle(dl) : nullptr;
    if (!h && dl) dlclose(dl);
  }
  if (!h) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(LibraryLock());
  LoadedLibrary& lib = Libraries()[h];
  lib.dl = dl;  // dlopen answers the same handle for the same library
  ++lib.count;
  return h;
}

HMODULE LoadLibraryW(LPCWSTR lpLibFileName) { return LoadLibraryExW(lpLibFileName, nullptr, 0); }

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
  if (!lpLibFileName) return nullptr;
  return LoadLibraryW(WideFromUtf8(lpLibFileName).c_str());
}

BOOL FreeLibrary(HMODULE hLibModule) {
  void* dl = nullptr;
  {
    std::lock_guard<std::mutex> guard(LibraryLock());
    auto it = Libraries().find(hLibModule);
    if (it == Libraries().end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    dl = it->second.dl;
    if (--it->second.count == 0) Libraries().erase(it);
  }
  // Outside the library lock: unloading runs the library's destructors, which may load or free
  // libraries.
  std::lock_guard<std::recursive_mutex> loader(LoaderLock());
  dlclose(dl);
  return TRUE;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  SetLastError(ERROR_PROC_NOT_FOUND);
  // Lookups by ordinal (a number below 0x10000 in place of a name) do not exist here.
  if (!lpProcName || reinterpret_cast<uintptr_t>(lpProcName) < 0x10000) return nullptr;
  if (!hModule) hModule = MainModule();
  // The lookup uses a handle the process already holds where there is one: a dlopen per lookup
  // takes the dynamic linker's lock, and under ThreadSanitizer each dlopen costs address space that
  // is never given back (a server polled by CoFreeUnusedLibraries is looked up all the time).
  void* sym = nullptr;
  if (hModule == MainModule()) {
    static void* const self = dlopen(nullptr, RTLD_NOW);
    if (!self) return nullptr;
    sym = dlsym(self, lpProcName);
  } else {
    bool held = false;
    {
      // Under the library lock an entry holds at least one dlopen count, so its handle stays valid.
      std::lock_guard<std::mutex> guard(LibraryLock());
      auto it = Libraries().find(hModule);
      if (it != Libraries().end()) {
        held = true;
        sym = dlsym(it->second.dl, lpProcName);
      }
    }
    if (!held) {  // a library the linker loaded, not LoadLibrary
      std::string file = Utf8FromWide(ModuleFileName(hModule));
      if (file.empty()) return nullptr;
      void* dl = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
      if (!dl) return nullptr;
      sym = dlsym(dl, lpProcName);
      dlclose(dl);
    }
  }
  // dlsym also searches the libraries the module depends on; Windows looks at the module alone.
  if (!sym || ModuleFromAddress(sym) != hModule) return nullptr;
  SetLastError(ERROR_SUCCESS);
  return reinterpret_cast<FARPROC>(sym);
}

HMODULE GetModuleHandleW(LPCWSTR lpModuleName) {
  if (!lpModuleName) return MainModule();
  std::string path = ToSlashes(lpModuleName);
  size_t slash = path.rfind('/');
  FindByName q;
  for (const std::wstring& n : SharedLibraryNames(WideFromUtf8(slash == std::string::npos ? path : path.substr(slash + 1))))
    q.names.push_back(Utf8FromWide(n));
  dl_iterate_phdr(MatchLoadedObject, &q);
  if (!q.found) SetLastError(ERROR_MOD_NOT_FOUND);
  return q.found;
}

HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
  if (!lpModuleName) return MainModule();
  return GetModuleHandleW(WideFromUtf8(lpModuleName).c_str());
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  std::wstring path = ModuleFileName(hModule);
  if (path.empty() || !lpFilename) {
    SetLastError(path.empty() ? ERROR_MOD_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return 0;
  }
  DWORD n;
  CopyOut(path, lpFilename, nSize, &n);
  // A truncated path answers nSize, with ERROR_INSUFFICIENT_BUFFER as on Windows.
  SetLastError(n == nSize ? ERROR_INSUFFICIENT_BUFFER : ERROR_SUCCESS);
  return n;
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  std::string path = Utf8FromWide(ModuleFileName(hModule));
  if (path.empty() || !lpFilename || nSize == 0) return 0;
  if (path.size() < nSize) {
    std::memcpy(lpFilename, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
  }
  std::memcpy(lpFilename, path.c_str(), nSize - 1);
  lpFilename[nSize - 1] = 0;
  return nSize;
}

UINT GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize) {
  std::wstring dir = SystemDirectory();
  if (!lpBuffer || uSize <= dir.size()) return static_cast<UINT>(dir.size() + 1);
  std::wmemcpy(lpBuffer, dir.c_str(), dir.size() + 1);
  return static_cast<UINT>(dir.size());
}
