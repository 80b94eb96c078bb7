/*
 * Loads a small probe library under Windows-style and native names and checks the handles, paths,
 * exports and load counts that come back. The folder searched as the system folder is set through
 * an environment variable, which a scope object changes and puts back. Loads are counted for the
 * whole process, so each test frees what it loaded; otherwise the checks that the probe is
 * unloaded would fail. One test also changes the current directory and has to restore it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/win32/Module.h"
#include "platform/win32/WinError.h"

namespace {

const std::filesystem::path kProbe = MODULE_PROBE_PATH;  // ".../lib/libmoduleprobe.so"

// Turns "/a/lib" into "\a\lib". No drive letter is added, so the loader has to accept a rooted
// path without one.
std::wstring WindowsStyle(const std::filesystem::path& p) {
  std::wstring s = p.wstring();
  for (wchar_t& c : s)
    if (c == L'/') c = L'\\';
  return s;
}

// Sets the system folder for one scope. The environment belongs to the whole process, so nested
// objects must end in reverse order, as locals do.
class SystemFolder {
 public:
  explicit SystemFolder(const std::string& dir) {
    // The old value is copied at once, because setenv may invalidate the pointer from getenv. had_
    // tells an empty value from an unset one, so the destructor can restore either.
    if (const char* old = std::getenv("VALVEPOS_SYSTEM_DIR")) old_ = old, had_ = true;
    setenv("VALVEPOS_SYSTEM_DIR", dir.c_str(), 1);
  }
  ~SystemFolder() {
    if (had_) setenv("VALVEPOS_SYSTEM_DIR", old_.c_str(), 1);
    else unsetenv("VALVEPOS_SYSTEM_DIR");
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST(Module, WindowsNamesMapToSharedLibraryNames) {
  struct Case {
    // A .dll ending is dropped in either case and the "lib" form is tried first. A name already
    // ending in .so stays as it is, and a name without an ending is also tried unchanged, last.
    const wchar_t* name;
    std::vector<std::wstring> names;
  } cases[] = {
      {L"dtmPellium_01.dll", {L"libdtmPellium_01.so", L"dtmPellium_01.so"}},
      {L"Quorvane.DLL", {L"libQuorvane.so", L"Quorvane.so"}},
      {L"libx.so", {L"libx.so"}},
      {L"plain", {L"libplain.so", L"plain.so", L"plain"}},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::SharedLibraryNames(c.name), c.names) << c.name;
}

TEST(Module, LoadsALibraryByItsWindowsStyleName) {
  const std::wstring folder = WindowsStyle(kProbe.parent_path());
  struct Case {
    std::wstring name;
    bool systemFolder;  // the system folder points at the probe's folder
  } cases[] = {
      {folder + L"\\moduleprobe.dll", false},
      {folder + L"\\MODULEPROBE.DLL", false},  // file names ignore case, as on Windows
      {kProbe.wstring(), false},
      {L"moduleprobe.dll", true},  // a bare name is found in the system folder
  };
  for (const Case& c : cases) {
    // Rows that give a path get a folder that does not exist, so they cannot succeed through the
    // system folder by accident.
    SystemFolder system(c.systemFolder ? kProbe.parent_path().string() : "/nonexistent");
    HMODULE h = LoadLibraryW(c.name.c_str());
    ASSERT_NE(h, nullptr) << c.name;
    auto answer = reinterpret_cast<int (*)()>(GetProcAddress(h, "ProbeAnswer"));
    ASSERT_NE(answer, nullptr) << c.name;
    EXPECT_EQ(answer(), 42);
    auto own = reinterpret_cast<HMODULE (*)()>(GetProcAddress(h, "ProbeOwnModule"));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own(), h) << "the library's own handle is the one LoadLibrary answered";
    // Asking for the handle adds no load, so it needs no FreeLibrary of its own.
    EXPECT_EQ(GetModuleHandleW(L"moduleprobe.dll"), h);
    wchar_t path[MAX_PATH];
    // The answer counts the characters without the terminator, which is why the string below is
    // built from exactly n of them.
    DWORD n = GetModuleFileNameW(h, path, MAX_PATH);
    EXPECT_EQ(std::wstring(path, n), std::filesystem::canonical(kProbe).wstring());
    // Only the module's own exports: not those of the platform library it links.
    EXPECT_EQ(GetProcAddress(h, "CoTaskMemAlloc"), nullptr);
    EXPECT_EQ(GetProcAddress(h, "NoSuchExport"), nullptr);
    // The only load of this round, so one call unloads the library and the next round starts
    // afresh. The second call further down gets a stale handle and must be refused.
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(GetModuleHandleW(L"moduleprobe.dll"), nullptr) << "unloaded after the last FreeLibrary";
    EXPECT_FALSE(FreeLibrary(h));
  }
}

// The platform library came with the program, not from LoadLibrary: its exports are still found.
TEST(Module, ExportsOfALibraryTheLinkerLoaded) {
  HMODULE platformLibrary = GetModuleHandleW(L"platform.dll");
  ASSERT_NE(platformLibrary, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(platformLibrary, "FreeLibrary")),
            reinterpret_cast<void*>(&FreeLibrary));
  EXPECT_EQ(GetProcAddress(platformLibrary, "NoSuchExport"), nullptr);
  HMODULE h = LoadLibraryW(kProbe.wstring().c_str());
  ASSERT_NE(h, nullptr);
  // The probe is loaded at this point, so a search through the whole process would find its
  // export. The lookup must stay within the module asked.
  EXPECT_EQ(GetProcAddress(platformLibrary, "ProbeAnswer"), nullptr) << "another module's export";
  EXPECT_TRUE(FreeLibrary(h));
}

TEST(Module, MissingLibrariesAndCountedLoads) {
  SystemFolder system("/nonexistent");
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(L"moduleprobe.dll"), nullptr);  // neither beside the executable nor in the system folder
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(LoadLibraryW(L"C:\\nowhere\\x.dll"), nullptr);
  const std::wstring name = WindowsStyle(kProbe.parent_path()) + L"\\moduleprobe.dll";
  HMODULE a = LoadLibraryW(name.c_str());
  HMODULE b = LoadLibraryW(name.c_str());
  ASSERT_NE(a, nullptr);
  // A second load answers the same handle and only raises the count to 2, so the first FreeLibrary
  // leaves the library in place.
  EXPECT_EQ(a, b);
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(GetModuleHandleW(L"moduleprobe.dll"), a) << "still loaded once";
  EXPECT_TRUE(FreeLibrary(b));
  EXPECT_EQ(GetModuleHandleW(L"moduleprobe.dll"), nullptr);
}

TEST(Module, ABareNameIsNotLoadedFromTheCurrentDirectory) {
  SystemFolder system("/nonexistent");
  // A writable array, because mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/module-plant-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::filesystem::path folder = tmpl;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  // The third row asks for a .dll name whose mapped form, libplanted.so, is the planted file, so
  // the mapped names must not be looked up in the current directory either.
  struct Case {
    const char* planted;  // a copy of the probe under this file name in the current directory
    const wchar_t* name;  // the name it is asked for by
  } cases[] = {
      {"libplanted.so", L"libplanted.so"},
      {"planted.dll", L"planted.dll"},
      {"libplanted.so", L"planted.dll"},
  };
  for (const Case& c : cases) {
    std::filesystem::copy_file(kProbe, folder / c.planted, std::filesystem::copy_options::overwrite_existing);
    HMODULE planted = LoadLibraryW(c.name);
    // Not a fatal check: the test has to reach its end to restore the current directory and remove
    // the folder.
    EXPECT_EQ(planted, nullptr) << c.planted << " was loaded as " << c.name;
    if (planted) FreeLibrary(planted);
    // Named with its folder, the copy loads: it is a library that a bare name would have found.
    const std::wstring relative = L".\\" + std::filesystem::path(c.planted).wstring();
    HMODULE named = LoadLibraryW(relative.c_str());
    EXPECT_NE(named, nullptr) << c.planted;
    if (named) FreeLibrary(named);
    std::filesystem::remove(folder / c.planted);
  }
  // The process leaves the folder before it is deleted, so that later tests do not run in a
  // directory that is gone.
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
}

TEST(Module, TheExecutableAndTheSystemFolder) {
  HMODULE exe = GetModuleHandleW(nullptr);
  ASSERT_NE(exe, nullptr);
  // The test code is linked into the executable, so the module it finds for itself is the same one
  // that a null name gives.
  EXPECT_EQ(platform::ThisModule(), exe);
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  EXPECT_EQ(std::wstring(path, n), std::filesystem::canonical("/proc/self/exe").wstring());
  EXPECT_EQ(GetModuleFileNameW(exe, path, MAX_PATH), n);
  // A buffer too small gets the truncated path, terminated, and the answer is its size.
  wchar_t small[5];
  // Room for four characters and the terminator: a path starting "/home" would come back as
  // "/hom", with the answer 5.
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 5), 5u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::wstring(small), std::wstring(path, 4));

  SystemFolder system("/opt/system32/");
  wchar_t dir[MAX_PATH];
  // The closing slash is dropped, leaving 13 characters. The answer leaves out the terminator when
  // the text fits and includes it when it does not, hence 14 below for a buffer of 13.
  EXPECT_EQ(GetSystemDirectoryW(dir, MAX_PATH), 13u);
  EXPECT_STREQ(dir, L"/opt/system32");
  EXPECT_EQ(GetSystemDirectoryW(dir, 13), 14u) << "too small: the size needed";
}

}  // namespace
