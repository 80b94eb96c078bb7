/*
 * Checks the helpers that join paths and URLs, test whether a file exists and find a module's
 * folder. The joining cases are plain string work in a table, while the other tests use a real
 * temporary folder and the modules loaded in the test process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "foundation/PathHelpers.h"
#include "platform/win32/Module.h"

namespace {

std::wstring W(const _bstr_t& s) { return s.wstr(); }

TEST(PathHelpers, CombinePathAndURL) {
  // One separator is added unless the folder already ends in a slash or backslash. An empty folder
  // becomes "." for a path, but an empty URL base stays empty and gives "/a". The name is appended
  // as it is, so ".\\NLS" keeps its dot.
  const struct {
    const char* name;
    _bstr_t result;
    const wchar_t* expected;
  } cases[] = {
      {"empty folder", CombinePath(L"", L"XML\\DTMSettings.xml"), L".\\XML\\DTMSettings.xml"},
      {"null folder", CombinePath(_bstr_t(), L"a.xml"), L".\\a.xml"},
      {"folder", CombinePath(L"C:\\dtm", L"a.xml"), L"C:\\dtm\\a.xml"},
      {"folder ending in backslash", CombinePath(L"C:\\dtm\\", L"a.xml"), L"C:\\dtm\\a.xml"},
      {"folder ending in slash", CombinePath(L"/opt/dtm/", L".\\NLS\\Language.xml"), L"/opt/dtm/.\\NLS\\Language.xml"},
      {"empty name", CombinePath(L"C:\\dtm", L""), L"C:\\dtm\\"},
      {"url", CombineURL(L"x-schema:", L"FDT.xml"), L"x-schema:/FDT.xml"},
      {"url ending in slash", CombineURL(L"http://host/", L"a"), L"http://host/a"},
      {"empty base", CombineURL(L"", L"a"), L"/a"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, W(c.result)) << c.name;
}

TEST(PathHelpers, FileExists) {
  // The process id keeps test runs at the same time out of each other's folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("foundation-path-helpers-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "present.txt";
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(nullptr, f);
  std::fclose(f);
  EXPECT_TRUE(FileExists(file.wstring().c_str()));
  EXPECT_TRUE(FileExists(folder.wstring().c_str()));  // a folder counts
  EXPECT_FALSE(FileExists((folder / "absent.txt").wstring().c_str()));
  EXPECT_FALSE(FileExists(L""));
  std::filesystem::remove_all(folder);
}

TEST(PathHelpers, ModuleDirectoryEndsWithItsSeparator) {
  const std::wstring executable = platform::ModuleFileName(nullptr);
  ASSERT_FALSE(executable.empty());
  const std::wstring folder = W(GetModuleDirectory(nullptr));
  ASSERT_FALSE(folder.empty());
  // The separator at the end lets callers append a file name directly.
  EXPECT_EQ(L'/', folder.back());
  EXPECT_EQ(std::filesystem::path(executable).parent_path().wstring() + L"/", folder);
  // A shared library in another folder than the executable.
  const HMODULE library = platform::ModuleFromAddress(reinterpret_cast<const void*>(&GetModuleFileNameW));
  const std::wstring libraryFile = platform::ModuleFileName(library);
  // Were both the same file, the check below would merely repeat the one for the executable.
  ASSERT_NE(executable, libraryFile);
  EXPECT_EQ(std::filesystem::path(libraryFile).parent_path().wstring() + L"/", W(GetModuleDirectory(library)));
  // The address of a local variable is no module handle; the answer is an empty string, not a lone
  // separator.
  int notAModule = 0;
  EXPECT_EQ(L"", W(GetModuleDirectory(reinterpret_cast<HMODULE>(&notAModule))));
}

}  // namespace
