/*
 * Checks Win32 file calls, from CreateFileW to SHGetFolderPathW, as they work on a POSIX file
 * system under a backslash or slash path. Each test runs with a fresh folder as the current
 * directory, so relative names resolve there, while Root() gives the same folder for absolute
 * ones. The state on disk is mostly prepared through the standard library and POSIX calls and
 * often read back that way, so a result does not rest on the calls under test alone. Many tests
 * loop over a table of cases. The current directory and the environment belong to the whole
 * process, so the tests cannot run side by side in threads.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/Windows.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder per test, and the current directory moved into it.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/win32-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // Must be read before the move on the next line, or TearDown would have no folder outside
    // root_ to go back to.
    previous_ = fs::current_path();
    fs::current_path(root_);
  }
  void TearDown() override {
    // The process leaves the folder first, so that it does not keep a deleted current directory
    // that later relative paths would fail on.
    fs::current_path(previous_);
    fs::remove_all(root_);
  }
  std::wstring Root() const { return platform::WidePath(root_.string()); }
  // Makes the parent folders as needed and replaces an existing file. The stream is a temporary
  // that closes at the end of its statement, so the content is on disk when this returns.
  void Write(const std::string& relative, const std::string& content) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << content;
  }

  fs::path root_;
  fs::path previous_;
};

TEST_F(FilesTest, ReadsAWholeFileThroughABackslashPath) {
  // The length is given by hand: four control bytes and the five letters of "hello" make the 9
  // bytes that the size and the first read are compared with.
  Write("lang/texts.bin", std::string("\x01\x02\x03\x04hello", 9));
  HANDLE file = CreateFileW((Root() + L"\\lang\\texts.bin").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Starts at a value other than 0, so the check below shows that the call really stores the high
  // half of the size.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(file, &high), 9u);
  EXPECT_EQ(high, 0u);
  char buffer[16] = {};
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(read, 9u);
  EXPECT_EQ(std::string(buffer + 4, 5), "hello");
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(read, 0u) << "end of file reads nothing and succeeds";
  // Moves past the four leading bytes. Reading two bytes from there gives "he" and leaves the
  // position at 6.
  EXPECT_EQ(SetFilePointer(file, 4, nullptr, FILE_BEGIN), 4u);
  ASSERT_TRUE(ReadFile(file, buffer, 2, &read, nullptr));
  EXPECT_EQ(std::string(buffer, 2), "he");
  // From position 6 a move of -10 would end at -4, before the start of the file, which is an error
  // and not a stop at 0.
  EXPECT_EQ(SetFilePointer(file, -10, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  EXPECT_FALSE(WriteFile(file, "x", 1, &read, nullptr)) << "opened for reading only";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(WaitForSingleObject(file, 0), WAIT_FAILED) << "a file is no wait object here";
  EXPECT_TRUE(CloseHandle(file));
}

// The error tells which part of the path failed: a missing last name gives ERROR_FILE_NOT_FOUND,
// while a missing folder before it, or a plain file used as a folder, gives ERROR_PATH_NOT_FOUND,
// even when the file was to be created.
TEST_F(FilesTest, OpenFailuresGiveTheWindowsErrorNumbers) {
  Write("present.txt", "x");
  fs::create_directory(root_ / "folder");
  struct Case {
    const wchar_t* path;
    DWORD disposition;
    DWORD expected;
  };
  const Case cases[] = {
      {L"missing.txt", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {L".\\nowhere\\missing.txt", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {L"nowhere/new.txt", CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {L"present.txt\\below.txt", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {L"present.txt", CREATE_NEW, ERROR_FILE_EXISTS},
      {L"folder", OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {L"", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {L"present.txt", 0, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    // Several neighbouring cases expect the same number, so without the reset a code left by the
    // case before could pass for this one.
    SetLastError(0);
    HANDLE file = CreateFileW(c.path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition, 0, nullptr);
    EXPECT_EQ(file, INVALID_HANDLE_VALUE) << platform::NativePath(c.path);
    EXPECT_EQ(GetLastError(), c.expected) << platform::NativePath(c.path);
  }
}

TEST_F(FilesTest, CreateDispositionsReportAnExistingFile) {
  struct Case {
    DWORD disposition;
    bool existed;
    // CREATE_ALWAYS and OPEN_ALWAYS succeed on an existing file and still report
    // ERROR_ALREADY_EXISTS, so callers can tell the two outcomes apart. TRUNCATE_EXISTING needs
    // the file to be there and therefore reports nothing special.
    DWORD lastError;
    std::string contentAfter;
  };
  const Case cases[] = {
      {CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
      {CREATE_ALWAYS, false, ERROR_SUCCESS, ""},
      {OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
      {OPEN_ALWAYS, false, ERROR_SUCCESS, ""},
      {TRUNCATE_EXISTING, true, ERROR_SUCCESS, ""},
      {CREATE_NEW, false, ERROR_SUCCESS, ""},
  };
  for (const Case& c : cases) {
    // Brings each case to a known start. Removing a file that is not there, as in the first round,
    // is no error for fs::remove.
    fs::remove(root_ / "f.txt");
    if (c.existed) Write("f.txt", "old");
    HANDLE file = CreateFileW(L".\\f.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << c.disposition;
    // Read before CloseHandle or any other call can change it. The loop never clears it by hand,
    // so the ERROR_SUCCESS of the second case cannot be the value the first open left behind.
    EXPECT_EQ(GetLastError(), c.lastError) << c.disposition;
    CloseHandle(file);
    // Opened after the handle is closed, and through a standard stream, so it shows what is on
    // disk: "old" survives only OPEN_ALWAYS.
    std::ifstream in(root_ / "f.txt");
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, c.contentAfter) << c.disposition;
  }
}

TEST_F(FilesTest, ShareModesOfOpenHandlesAreEnforced) {
  Write("shared.txt", "data");
  struct Case {
    // The rule works in both directions: the first share mode must allow the second access, and
    // the second share mode must allow the first access. In the fourth case the first handle
    // shares everything, but the second open does not accept the writer already there and fails.
    // Adding FILE_SHARE_WRITE to the second, as in the fifth case, lets it open.
    DWORD firstAccess, firstShare, secondAccess, secondShare;
    bool secondOpens;
  };
  const Case cases[] = {
      {GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ, false},
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, false},
      {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_READ, FILE_SHARE_READ, false},
      {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
  };
  for (const Case& c : cases) {
    HANDLE first = CreateFileW(L"shared.txt", c.firstAccess, c.firstShare, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    HANDLE second = CreateFileW(L"shared.txt", c.secondAccess, c.secondShare, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens);
    if (second == INVALID_HANDLE_VALUE)
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    else
      CloseHandle(second);
    CloseHandle(first);
  }
  // A share mode of 0 tolerates no other open handle, so this open would fail if one from the loop
  // were still counted.
  HANDLE again = CreateFileW(L"shared.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(again, INVALID_HANDLE_VALUE) << "closing ends the sharing restriction";
  EXPECT_FALSE(DeleteFileW(L"shared.txt")) << "open without FILE_SHARE_DELETE";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(again);
  EXPECT_TRUE(DeleteFileW(L"shared.txt"));
}

TEST_F(FilesTest, WritesAndTruncates) {
  HANDLE file = CreateFileW(L"out.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, "abcdef", 6, &written, nullptr));
  EXPECT_EQ(written, 6u);
  LARGE_INTEGER move;
  // Two bytes back from the end of the six written is position 4, and SetEndOfFile cuts the file
  // at the current position, leaving "abcd".
  move.QuadPart = -2;
  ASSERT_TRUE(SetFilePointerEx(file, move, nullptr, FILE_END));
  ASSERT_TRUE(SetEndOfFile(file));
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(size.QuadPart, 4);
  CloseHandle(file);
  EXPECT_EQ(fs::file_size(root_ / "out.bin"), 4u);
}

TEST_F(FilesTest, AttributesTellFoldersFromFiles) {
  Write("a.txt", "x");
  Write("ro.txt", "x");
  // Takes away every write bit, which is what the read-only attribute is expected to reflect.
  chmod((root_ / "ro.txt").c_str(), 0444);
  fs::create_directory(root_ / "sub");
  // Whole values are compared, not single bits: FILE_ATTRIBUTE_NORMAL stands only alone, so it
  // must be absent from the read-only file and from the folder.
  EXPECT_EQ(GetFileAttributesW(L"a.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(L".\\ro.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW((Root() + L"\\sub\\").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesW(L"none.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(L"none\\none.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// Collects the names of one search in the order they are found. The error is the one that ended
// the search: from FindFirstFileW when nothing matched, otherwise from FindNextFileW, where
// ERROR_NO_MORE_FILES is the regular end. So an empty list with its error tells a missing folder
// from a missing match.
std::vector<std::wstring> List(const std::wstring& pattern, DWORD* error = nullptr) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    if (error) *error = GetLastError();
    return names;
  }
  do names.push_back(data.cFileName);
  while (FindNextFileW(find, &data));
  // Has to be taken before FindClose, which may set a last error of its own.
  if (error) *error = GetLastError();
  FindClose(find);
  return names;
}

// Names sort by their upper-case form in UTF-16 units ("." before "1", "_" after "Z").
TEST_F(FilesTest, FindListsMatchingNamesInSortedOrder) {
  // The last name is written as its UTF-8 bytes, C3 84 for the letter U+00C4, since that is the
  // form names have on disk.
  for (const char* name : {"b.xml", "A.XML", "c.txt", "a1.xml", "_z.xml", "B2.xsd", "\xC3\x84pfel.xml"})
    Write(std::string("s/") + name, "x");
  fs::create_directory(root_ / "s" / "Sub.xml");
  struct Case {
    std::wstring pattern;
    std::vector<std::wstring> names;
  };
  // A question mark stands for exactly one character, so "?.xml" finds A.XML and b.xml but not
  // a1.xml. Matching ignores case, so "b*" also finds B2.xsd. The name with U+00C4 comes last
  // because that unit is greater than the one for "_". The entries "." and ".." appear only where
  // the pattern matches them.
  const Case cases[] = {
      {L"s\\*",
       {L".", L"..", L"A.XML", L"a1.xml", L"b.xml", L"B2.xsd", L"c.txt", L"Sub.xml", L"_z.xml", L"\u00C4pfel.xml"}},
      {L"s\\*.*",
       {L".", L"..", L"A.XML", L"a1.xml", L"b.xml", L"B2.xsd", L"c.txt", L"Sub.xml", L"_z.xml", L"\u00C4pfel.xml"}},
      {L"s/*.xml", {L"A.XML", L"a1.xml", L"b.xml", L"Sub.xml", L"_z.xml", L"\u00C4pfel.xml"}},
      {L"s\\\u00E4P*", {L"\u00C4pfel.xml"}},  // letters beyond ASCII match without case, in every locale
      {L".\\s\\?.xml", {L"A.XML", L"b.xml"}},
      {L"s\\b*", {L"b.xml", L"B2.xsd"}},
      {L"s\\c.txt", {L"c.txt"}},
  };
  for (const Case& c : cases) {
    DWORD error = 0;
    EXPECT_EQ(List(c.pattern, &error), c.names) << platform::NativePath(c.pattern);
    // Every pattern here matches at least one name, so each search ends by running out and not by
    // finding nothing.
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_NO_MORE_FILES));
  }
  WIN32_FIND_DATAW data;
  // Without a wildcard the pattern names the folder itself, so the search returns its entry and
  // not its contents.
  HANDLE find = FindFirstFileW(L"s\\Sub.xml", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_FALSE(CloseHandle(find)) << "a search is closed by FindClose";
  EXPECT_TRUE(FindClose(find));
  // The first FindClose ended the search, so the same handle is no longer accepted.
  EXPECT_FALSE(FindClose(find));
}

// A name on disk that is no valid UTF-8 is listed with its bad bytes kept as text that is no path
// syntax, and the listed name opens that very file.
TEST_F(FilesTest, NamesThatAreNoUtf8AreListedAndOpenedAsTheyAre) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // A lax decoder would turn C0 AE into ".", C0 AF into "/" and C1 9C into a backslash, and so
  // make path syntax out of a plain name. Some literals are split in two because a hex escape
  // takes in all hex digits that follow: "\xAFb" would be read as one escape.
  const Case cases[] = {
      {"overlong dots", "\xC0\xAE\xC0\xAE"},
      {"overlong slash between letters", "a\xC0\xAF" "b"},
      {"overlong backslash", "c\xC1\x9C" "d"},
      {"surrogate", "\xED\xA0\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
      {"lone continuation and truncated sequence", "e\x80" "f\xE2\x82"},
  };
  const fs::path folder = root_ / "odd";
  // A lambda, because a failing ASSERT returns from the function it stands in: here that ends only
  // the one case, and the loop still removes the folder and goes on.
  auto check = [&](const Case& c) {
    const std::string native = (folder / c.bytes).string();
    // Created by the POSIX call, so the exact bytes reach the disk without the conversion under
    // test. The content is the label of the case, which later proves that the right file was
    // opened.
    int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(::write(fd, c.what, std::strlen(c.what)), static_cast<ssize_t>(std::strlen(c.what)));
    ::close(fd);

    const std::vector<std::wstring> names = List(L"odd\\*");
    // The two dot entries and the one file. Index 2 below relies on "." and ".." sorting first.
    ASSERT_EQ(names.size(), 3u);
    const std::wstring& name = names[2];
    EXPECT_EQ(name.find_first_of(L"/\\.:"), std::wstring::npos) << "no path syntax";
    EXPECT_EQ(platform::NativePath(name), c.bytes) << "the bytes come back";

    HANDLE file = CreateFileW((L"odd\\" + name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    char buffer[64] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), c.what) << "the listed name opens that very file";
    CloseHandle(file);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case and removed after it, otherwise the count of three entries would not
    // hold from the second case on.
    fs::create_directory(folder);
    check(c);
    fs::remove_all(folder);
  }
}

TEST_F(FilesTest, FindReportsMissingEntriesAndFolders) {
  fs::create_directory(root_ / "empty");
  DWORD error = 0;
  // An empty folder still has its dot entries, but they do not match "*.xml", so the search fails
  // at its start with ERROR_FILE_NOT_FOUND.
  EXPECT_TRUE(List(L"empty\\*.xml", &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(List(L"absent\\*", &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(List(L"empty\\none.txt", &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FilesTest, FullPathNameResolvesAgainstTheCurrentDirectory) {
  const std::wstring cwd = Root();
  struct Case {
    std::wstring in;
    std::wstring out;
    std::wstring filePart;
  };
  // Results use forward slashes, whatever the input used. The work is done on the text: "dir" does
  // not exist, yet in the third case the first ".." cancels it and the second removes the last
  // part of the current directory. At the root ".." has no effect, and a trailing slash is kept
  // and leaves no file part.
  const Case cases[] = {
      {L"a.txt", cwd + L"/a.txt", L"a.txt"},
      {L".\\dir\\a.txt", cwd + L"/dir/a.txt", L"a.txt"},
      {L"dir\\..\\..\\x", cwd.substr(0, cwd.rfind(L'/')) + L"/x", L"x"},
      {L"\\usr\\\\lib\\.\\libx.so", L"/usr/lib/libx.so", L"libx.so"},
      {L"/a/b/", L"/a/b/", L""},
      {L"/../..", L"/", L""},
  };
  for (const Case& c : cases) {
    wchar_t buffer[MAX_PATH];
    LPWSTR part = nullptr;
    DWORD length = GetFullPathNameW(c.in.c_str(), MAX_PATH, buffer, &part);
    EXPECT_EQ(std::wstring(buffer), c.out) << platform::NativePath(c.in);
    EXPECT_EQ(length, c.out.size());
    // A null part pointer means that the path ends without a file name, and is compared as an
    // empty string.
    EXPECT_EQ(part ? std::wstring(part) : L"", c.filePart) << platform::NativePath(c.in);
  }
  wchar_t small[4];
  // "/abcdef" has 7 characters, so 8 are needed. On success the returned length leaves the
  // terminator out, so a result not below the buffer size means it did not fit.
  EXPECT_EQ(GetFullPathNameW(L"/abcdef", 4, small, nullptr), 8u) << "size needed with the terminator";
  EXPECT_EQ(GetFullPathNameW(L"", MAX_PATH, small, nullptr), 0u);
}

TEST_F(FilesTest, CreateDirectoryMakesOneLevel) {
  EXPECT_TRUE(CreateDirectoryW(L"one", nullptr));
  EXPECT_FALSE(CreateDirectoryW(L"one", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryW(L"two\\three", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(RemoveDirectoryW(L"one"));
}

TEST_F(FilesTest, ShCreateDirectoryExMakesTheWholeChain) {
  const std::wstring deep = Root() + L"\\logs\\vendor\\product";
  // The result is the error number itself, not a BOOL with the number in GetLastError.
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, deep.c_str(), nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(fs::is_directory(root_ / "logs/vendor/product"));
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, deep.c_str(), nullptr), ERROR_ALREADY_EXISTS);
  Write("file", "x");
  // A plain file in the place of the last folder and one in the middle of the chain give different
  // errors.
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, (Root() + L"\\file").c_str(), nullptr), ERROR_FILE_EXISTS);
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, (Root() + L"\\file\\below").c_str(), nullptr), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, L"relative\\path", nullptr), ERROR_BAD_PATHNAME);
  EXPECT_FALSE(fs::exists(root_ / "relative"));
  // The slash and MAX_PATH letters make 261 characters, one more than MAX_PATH even before the
  // terminator.
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, (L"/" + std::wstring(MAX_PATH, L'a')).c_str(), nullptr),
            ERROR_FILENAME_EXCED_RANGE);
}

// Sets environment variables for one test and puts the old values back.
class Environment {
 public:
  void Set(const char* name, const std::string& value) {
    Remember(name);
    setenv(name, value.c_str(), 1);
  }
  void Unset(const char* name) {
    Remember(name);
    unsetenv(name);
  }
  // Runs when the test body is left, also through a failed ASSERT. A variable that did not exist
  // before is removed again and not set to an empty string.
  ~Environment() {
    for (auto& [name, value] : saved_) {
      if (value.second)
        setenv(name.c_str(), value.first.c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  void Remember(const char* name) {
    // Only the first change saves a value. Without this a second Set of the same variable would
    // save the test's own value as the old one.
    if (saved_.count(name)) return;
    const char* old = std::getenv(name);
    saved_[name] = {old ? old : "", old != nullptr};
  }
  // Variable name to its old value and whether it was set at all, which keeps an unset variable
  // apart from an empty one.
  std::map<std::string, std::pair<std::string, bool>> saved_;
};

TEST_F(FilesTest, SpecialFoldersAreTheXdgFolders) {
  Environment env;
  const std::string home = root_.string() + "/home";
  fs::create_directory(home);
  env.Set("HOME", home);
  env.Set("XDG_DATA_HOME", root_.string() + "/data");
  env.Set("XDG_DOCUMENTS_DIR", "relative/docs");  // not absolute: ignored
  env.Set("XDG_DATA_DIRS", root_.string() + "/shared:/usr/share");
  // The common folder has to exist beforehand, because looking it up does not create it, as the
  // end of the test shows.
  fs::create_directory(root_ / "shared");
  struct Case {
    int folder;
    DWORD type;
    std::string expected;
  };
  // SHGFP_TYPE_DEFAULT passes over XDG_DATA_HOME and gives the standard place below the home
  // folder. For the common folder the first entry of the list in XDG_DATA_DIRS is taken.
  const Case cases[] = {
      {CSIDL_APPDATA, SHGFP_TYPE_CURRENT, root_.string() + "/data"},
      {CSIDL_LOCAL_APPDATA, SHGFP_TYPE_CURRENT, root_.string() + "/data"},
      {CSIDL_APPDATA, SHGFP_TYPE_DEFAULT, home + "/.local/share"},
      {CSIDL_PERSONAL, SHGFP_TYPE_CURRENT, home + "/Documents"},
      {CSIDL_PROFILE, SHGFP_TYPE_CURRENT, home},
      {CSIDL_COMMON_APPDATA, SHGFP_TYPE_CURRENT, root_.string() + "/shared"},
  };
  for (const Case& c : cases) {
    // Filled with text so that a call that reports success without writing the path would be
    // noticed.
    wchar_t path[MAX_PATH] = L"junk";
    EXPECT_EQ(SHGetFolderPathW(nullptr, c.folder, nullptr, c.type, path), S_OK) << c.folder;
    EXPECT_EQ(platform::NativePath(path), c.expected) << c.folder;
    EXPECT_TRUE(fs::is_directory(c.expected)) << "a user folder is created when missing";
  }
  wchar_t path[MAX_PATH] = L"junk";
  // For a number that is no known folder the output must be emptied, so the old text cannot be
  // mistaken for a path.
  EXPECT_EQ(SHGetFolderPathW(nullptr, 0x7E, nullptr, 0, path), E_INVALIDARG);
  EXPECT_EQ(path[0], L'\0');
  // With the first entry missing, the plain request fails, and only CSIDL_FLAG_CREATE makes the
  // folder. The user folders above were made without that flag.
  env.Set("XDG_DATA_DIRS", root_.string() + "/no-common");
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, path), E_FAIL);
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path), S_OK);
  EXPECT_EQ(platform::NativePath(path), root_.string() + "/no-common");
}

}  // namespace
