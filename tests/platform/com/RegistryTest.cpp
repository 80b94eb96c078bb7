/*
 * Checks the registry functions together with the text file that keeps their keys and values. Some
 * tests write through handles and read back, in one case after pointing VALVEPOS_REGISTRY at a
 * copy so that the answers must come from disk; others write the file by hand to see what the
 * reader accepts and what it skips. The fixture gives each test a file path of its own, and the
 * tests close the handles they open. The last test lets several processes write to the same file
 * at once.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PrivateRegistry.h"
#include "platform/com/Registry.h"

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  PrivateRegistry registry_;

  // Creates the key with the parents it lacks, or opens it if it exists; disposition tells which.
  // A failure is recorded but does not stop the test, and the handle is the caller's to close.
  HKEY Create(HKEY root, const wchar_t* path, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, disposition), ERROR_SUCCESS);
    return key;
  }
  // Makes the registry read its file again, as another process would see it.
  void ReadFromDiskNextTime() {
    // A change of path is what triggers the new read, so the same content is offered under another
    // name. Later writes go to the copy while registry_.Path() still names the first file; the
    // fixture removes both with the folder.
    std::string copy = registry_.Folder() + "/copy.txt";
    std::filesystem::copy_file(registry_.Path(), copy, std::filesystem::copy_options::overwrite_existing);
    setenv("VALVEPOS_REGISTRY", copy.c_str(), 1);
  }
};

TEST_F(RegistryTest, ValuesOfEveryTypeSurviveTheFile) {
  // Holds characters that a quoted, line-based format has to escape, and two beyond ASCII, the
  // last of them outside the 16-bit range.
  const std::wstring text = L"quote \" backslash \\ tab\t newline\n \u00e9 \U0001F600 end";
  // The length 8 counts both zeros, 3 + 1 + 3 + 1. The zero that closes the whole list is added by
  // wide().
  const std::wstring multi(L"one\0two\0", 8);
  const DWORD dword = 0xDEADBEEF;
  const uint64_t qword = 0x0123456789ABCDEFull;
  const BYTE binary[] = {0x00, 0xFF, 0x10, 0x7F};
  struct Case {
    const wchar_t* name;
    DWORD type;
    std::vector<BYTE> data;  // as handed to RegSetValueEx
    std::vector<BYTE> back;  // as RegQueryValueEx answers
  };
  auto wide = [](const std::wstring& s, bool terminate) {
    // The buffer starts out zeroed, so the terminator needs no copying. Without it "abc" is
    // exactly three characters long.
    std::vector<BYTE> b((s.size() + (terminate ? 1 : 0)) * sizeof(wchar_t), 0);
    std::memcpy(b.data(), s.data(), s.size() * sizeof(wchar_t));
    return b;
  };
  auto raw = [](const void* p, size_t n) {
    return std::vector<BYTE>(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n);
  };
  // Data and answer differ just for NoTerminator: text stored without a closing zero comes back
  // with one. The empty name is the key's default value, and a type number the registry doesn't
  // know must come back with its bytes unchanged.
  std::vector<Case> cases = {
      {L"", REG_SZ, wide(L"default", true), wide(L"default", true)},
      {L"Text", REG_SZ, wide(text, true), wide(text, true)},
      {L"NoTerminator", REG_SZ, wide(L"abc", false), wide(L"abc", true)},
      {L"Expand", REG_EXPAND_SZ, wide(L"%HOME%\\x", true), wide(L"%HOME%\\x", true)},
      {L"Multi", REG_MULTI_SZ, wide(multi, true), wide(multi, true)},
      {L"Dword", REG_DWORD, raw(&dword, 4), raw(&dword, 4)},
      {L"Qword", REG_QWORD, raw(&qword, 8), raw(&qword, 8)},
      {L"Binary", REG_BINARY, raw(binary, 4), raw(binary, 4)},
      {L"EmptyBinary", REG_BINARY, {}, {}},
      {L"OddType", 0x1234, raw(binary, 3), raw(binary, 3)},
  };
  HKEY key = Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vendor\\Product");
  // For EmptyBinary data() may be null, which has to be accepted along with a size of 0.
  for (const Case& c : cases)
    ASSERT_EQ(RegSetValueExW(key, c.name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())), ERROR_SUCCESS)
        << c.name;
  RegCloseKey(key);
  // Without this step the queries could be answered from memory, and neither the writing nor the
  // parsing of the file would be tested.
  ReadFromDiskNextTime();
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vendor\\Product", 0, KEY_READ, &key), ERROR_SUCCESS);
  for (const Case& c : cases) {
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    ASSERT_EQ(size, c.back.size()) << c.name;
    // The extra byte keeps the pointer non-null for EmptyBinary, so that the second query is a
    // real read and not another question for the size.
    std::vector<BYTE> got(size + 1, 0xCC);
    ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, got.data(), &size), ERROR_SUCCESS) << c.name;
    got.resize(size);
    EXPECT_EQ(got, c.back) << c.name;
  }
  RegCloseKey(key);
}

TEST_F(RegistryTest, QueryAnswersSizesAndMissingEntries) {
  HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Q");
  const wchar_t value[] = L"twelve chars";
  ASSERT_EQ(RegSetValueExW(key, L"V", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof(value)), ERROR_SUCCESS);
  wchar_t small[4];
  DWORD size = sizeof(small), type = 0;
  // The buffer holds 4 characters and the value needs 13 with its terminator, so the call fails
  // but reports the full size in bytes. Asking for "v" also shows that value names ignore case.
  EXPECT_EQ(RegQueryValueExW(key, L"v", nullptr, &type, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof(value));
  EXPECT_EQ(RegQueryValueExW(key, L"Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // A key whose default value was never set has none.
  EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  HKEY missing = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Q\\Nope", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
  // The failed open leaves no handle behind that would need closing.
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(RegDeleteValueW(key, L"Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueW(key, L"V"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key, L"V", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  // The first close ended the handle, and using it again is answered with an error code instead of
  // being ignored.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, NamesIgnoreCaseKeepTheirSpellingAndEnumerateInOrder) {
  DWORD disposition = 0;
  // Enum doesn't exist yet and is created on the way to beta.
  RegCloseKey(Create(HKEY_CLASSES_ROOT, L"Enum\\beta", &disposition));
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  RegCloseKey(Create(HKEY_CLASSES_ROOT, L"Enum\\Alpha"));
  // Opens the key made as "Enum\beta" and leaves its spelling alone: the enumeration below still
  // lists "beta".
  RegCloseKey(Create(HKEY_CLASSES_ROOT, L"ENUM\\BETA", &disposition));
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  RegCloseKey(Create(HKEY_CLASSES_ROOT, L"Enum\\gamma"));
  // Case is ignored beyond ASCII too, whatever the process locale.
  RegCloseKey(Create(HKEY_CLASSES_ROOT, L"Enum\\\u00C4rger"));
  RegCloseKey(Create(HKEY_CLASSES_ROOT, L"Enum\\\u00E4RGER", &disposition));
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  HKEY key = Create(HKEY_CLASSES_ROOT, L"enum");
  const DWORD one = 1;
  // Five writes leave three values, since ZULU and the second omega spelling each hit a value that
  // is already there.
  for (const wchar_t* name : {L"Zulu", L"alpha", L"ZULU", L"\u03A9mega", L"\u03C9MEGA"})
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);

  std::vector<std::wstring> keys;
  wchar_t name[64];
  for (DWORD i = 0;; ++i) {
    // Going in, this is the room in characters; coming out, it is the length without the
    // terminator. It must be set anew for each call, or the next name would have to fit the length
    // of the last one.
    DWORD cch = 64;
    LONG r = RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(r, ERROR_SUCCESS);
    EXPECT_EQ(cch, std::wcslen(name));
    keys.push_back(name);
  }
  // Keys come sorted without regard to case, not in the order of creation, in which beta was
  // first. The umlaut sorts after gamma, so the order follows character numbers and not the rules
  // of a language.
  EXPECT_EQ(keys, (std::vector<std::wstring>{L"Alpha", L"beta", L"gamma", L"\u00C4rger"}));
  // "Alpha" needs room for 5 characters and a terminator.
  DWORD tiny = 3;
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &tiny, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  std::vector<std::wstring> values;
  for (DWORD i = 0;; ++i) {
    // cch and cb are both overwritten by the call, so they are set up again on every turn.
    DWORD cch = 64, type = 0, data = 0, cb = sizeof(data);
    LONG r = RegEnumValueW(key, i, name, &cch, nullptr, &type, reinterpret_cast<BYTE*>(&data), &cb);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(r, ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(data, 1u);
    values.push_back(name);
  }
  // Setting "ZULU" wrote the existing "Zulu"; values keep the order they were first set in.
  EXPECT_EQ(values, (std::vector<std::wstring>{L"Zulu", L"alpha", L"\u03A9mega"}));
  RegCloseKey(key);
}

TEST_F(RegistryTest, DeletingKeys) {
  RegCloseKey(Create(HKEY_CLASSES_ROOT, L"Tree\\Branch\\Leaf"));
  HKEY leaf = nullptr;
  // Opened before the tree is deleted, so that this handle outlives its key.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"Tree\\Branch\\Leaf", 0, KEY_ALL_ACCESS, &leaf), ERROR_SUCCESS);
  // RegDeleteKey takes only keys without subkeys, while RegDeleteTree below takes the same key
  // together with Leaf. The parent Tree has to survive both.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L"Tree\\Branch"), ERROR_ACCESS_DENIED);  // it has a subkey
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L"Tree\\Nothing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Tree\\Branch"), ERROR_SUCCESS);
  EXPECT_FALSE(platform::RegistryKeyExists(HKEY_CLASSES_ROOT, L"Tree\\Branch"));
  EXPECT_TRUE(platform::RegistryKeyExists(HKEY_CLASSES_ROOT, L"Tree"));
  const DWORD v = 5;
  // A handle to a key that is gone answers ERROR_KEY_DELETED.
  EXPECT_EQ(RegSetValueExW(leaf, L"x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_KEY_DELETED);
  RegCloseKey(leaf);
  // Without a subkey name RegDeleteTree empties the key and keeps it.
  HKEY tree = Create(HKEY_CLASSES_ROOT, L"Tree\\Other");
  // The call was only needed to create Tree\Other; the variable is used again for Tree itself.
  RegCloseKey(tree);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"Tree", 0, KEY_ALL_ACCESS, &tree), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(tree, L"x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeW(tree, nullptr), ERROR_SUCCESS);
  // The handle still works, because the key was emptied and not deleted. ERROR_KEY_DELETED here
  // would mean that Tree itself had gone.
  EXPECT_EQ(RegQueryValueExW(tree, L"x", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(platform::RegistryKeyExists(HKEY_CLASSES_ROOT, L"Tree\\Other"));
  EXPECT_TRUE(platform::RegistryKeyExists(HKEY_CLASSES_ROOT, L"Tree"));
  RegCloseKey(tree);
  // Tree has no subkeys left, so the plain delete now succeeds.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L"Tree"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L""), ERROR_ACCESS_DENIED);  // a root stays
}

TEST_F(RegistryTest, RefusesWritesThroughReadHandlesAndBadPaths) {
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, L"ReadOnly"));
  HKEY key = nullptr;
  // The key was created with full access a moment ago, so the refusals below come from the rights
  // of this handle and not from the key. Setting a value and creating a subkey both count as
  // writing.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"ReadOnly", 0, KEY_READ, &key), ERROR_SUCCESS);
  const DWORD v = 5;
  EXPECT_EQ(RegSetValueExW(key, L"x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_ACCESS_DENIED);
  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKeyExW(key, L"Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
  RegCloseKey(key);
  // A leading backslash and a doubled one both put an empty name into the path.
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"\\Lead", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
            ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"a\\\\b", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
            ERROR_BAD_PATHNAME);
  // No call handed out this number, so the registry has to recognise its own handles before it
  // uses them.
  EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(0x1234), L"x", 0, KEY_READ, &sub), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, ReadsAFileWrittenByHand) {
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the first registry call. The content mixes both kinds of line end and leaves parents
  // such as SOFTWARE without a line of their own.
  std::ofstream(registry_.Path()) << "; written by hand\n"
                                     "[HKEY_CLASSES_ROOT\\Hand.Made\\CLSID]\n"
                                     "@=sz:\"{00000000-0000-0000-0000-000000000001}\"\n"
                                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer]\r\n"
                                     "\"Version\"=sz:\"9.11.\\u{41}\"\r\n"
                                     "\"Quota\"=dword:00002710\n"
                                     "this line means nothing and is skipped\n";
  std::wstring text;
  // The file spells the key "Hand.Made\CLSID", so the lookup ignores case for keys read from disk
  // too. The null name finds the value written with @.
  ASSERT_TRUE(platform::RegistryReadString(HKEY_CLASSES_ROOT, L"hand.made\\clsid", nullptr, &text));
  EXPECT_EQ(text, L"{00000000-0000-0000-0000-000000000001}");
  ASSERT_TRUE(platform::RegistryReadString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Internet Explorer", L"Version",
                                           &text));
  EXPECT_EQ(text, L"9.11.A");
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Internet Explorer", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD quota = 0, cb = sizeof(quota);
  EXPECT_EQ(RegQueryValueExW(key, L"Quota", nullptr, nullptr, reinterpret_cast<BYTE*>(&quota), &cb), ERROR_SUCCESS);
  // The digits in the file are hexadecimal: 0x2710 is 10000.
  EXPECT_EQ(quota, 10000u);
  RegCloseKey(key);
}

// A key line of a file that names a key no registry function could create or open is skipped
// with its values; the keys around it stay. (Found by fuzzing: a key read with a 0 in its name
// enumerated under a name that opened another key.)
TEST_F(RegistryTest, SkipsKeysOfTheFileThatNoFunctionCouldOpen) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    // A std::string, built with the s suffix where the line holds a 0, because a plain literal
    // would be cut off there.
    std::string line;
  } const cases[] = {
      {"0 in a name", "[HKEY_CURRENT_USER\\Bad\0\0name]"s},
      {"a name of a 0 alone", "[HKEY_CURRENT_USER\\\0]"s},
      {"a tab in a name", "[HKEY_CURRENT_USER\\Bad\tname]"},
      {"DEL in a name", "[HKEY_CURRENT_USER\\Bad\x7fname]"},
      {"an empty name in the path", "[HKEY_CURRENT_USER\\Bad\\\\Inner]"},
      {"an empty last name", "[HKEY_CURRENT_USER\\Bad\\]"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A file of its own per case, so that the registry reads each afresh.
    const std::string path = registry_.Folder() + "/case" + std::to_string(n++) + ".txt";
    // A good key stands on each side of the faulty line. If the reader skipped the key line alone,
    // "lost" would land in Good, the last key it accepted, which is why Good is searched for it
    // below.
    std::ofstream(path, std::ios::binary) << "[HKEY_CURRENT_USER\\Good]\n\"v\"=dword:00000001\n"
                                          << c.line << "\n\"lost\"=dword:00000002\n"
                                          << "[HKEY_CURRENT_USER\\After]\n";
    setenv("VALVEPOS_REGISTRY", path.c_str(), 1);
    std::vector<std::wstring> names;
    wchar_t name[64];
    // Any error ends the loop, so a failing enumeration shows up as a list that is too short.
    for (DWORD i = 0;; ++i) {
      DWORD length = 64;
      if (RegEnumKeyExW(HKEY_CURRENT_USER, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      // Built with the reported length, so that a 0 inside a name would be kept and fail the
      // comparison.
      names.emplace_back(name, length);
    }
    // Enumeration sorts the names, so After comes first although the file has it last.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"After", L"Good"})) << c.what;
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Good", 0, KEY_READ, &key), ERROR_SUCCESS) << c.what;
    EXPECT_EQ(RegQueryValueExW(key, L"lost", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND) << c.what;
    RegCloseKey(key);
  }
}

// Keys lie at most 512 levels below their root: a deeper key is neither created nor read from the
// file. (Found by running the registry file's fuzz target on a path of 200000 levels: writing the
// file back took minutes, and its keys' recursion would have run out of stack.)
TEST_F(RegistryTest, KeysLieAtMost512LevelsBelowTheirRoot) {
  // path(3) is k\k\k, one name per level.
  auto path = [](size_t levels) {
    std::wstring p = L"k";
    for (size_t i = 1; i < levels; ++i) p += L"\\k";
    return p;
  };
  HKEY key = Create(HKEY_CURRENT_USER, path(512).c_str());
  RegCloseKey(key);
  HKEY deeper = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path(513).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &deeper,
                            nullptr),
            ERROR_INVALID_PARAMETER);
  HKEY middle = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path(500).c_str(), 0, KEY_ALL_ACCESS, &middle), ERROR_SUCCESS);
  // The limit counts from the root and not from the handle: 500 levels above plus 13 below make
  // 513, although the path given is short.
  EXPECT_EQ(RegCreateKeyExW(middle, path(13).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &deeper, nullptr),
            ERROR_INVALID_PARAMETER);
  RegCloseKey(middle);

  // The loop starts at 0, unlike the one in path(), because the root's name already stands in
  // front and each level adds a backslash and a k.
  auto line = [](size_t levels) {
    std::string l = "[HKEY_LOCAL_MACHINE";
    for (size_t i = 0; i < levels; ++i) l += "\\k";
    return l + "]\n\"v\"=dword:00000001\n";
  };
  const std::string file = registry_.Folder() + "/deep.txt";
  // The two lines that are too deep come first, so finding the third shows that they were skipped
  // and did not end the reading.
  std::ofstream(file, std::ios::binary) << line(513) << line(200000) << line(512);
  setenv("VALVEPOS_REGISTRY", file.c_str(), 1);
  EXPECT_TRUE(platform::RegistryKeyExists(HKEY_LOCAL_MACHINE, path(512)));
  HKEY deepest = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path(512).c_str(), 0, KEY_READ, &deepest), ERROR_SUCCESS);
  // Starts at 1, so the expected 0 has to come from the call. A subkey here would mean that one of
  // the deeper lines had been read after all.
  DWORD subkeys = 1;
  EXPECT_EQ(RegQueryInfoKeyW(deepest, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 0u);
  RegCloseKey(deepest);
}

// Several processes adding values to one key at once lose none of them.
TEST_F(RegistryTest, ConcurrentWritersOfSeveralProcessesLoseNothing) {
  constexpr int kProcesses = 4, kValues = 20;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    // This test makes no registry call before the fork, so no child starts with a handle or with
    // content read from this file.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A failed expectation in a child would not reach the parent's test result, so failures are
      // counted and reported through the exit code.
      int failures = 0;
      for (int i = 0; i < kValues; ++i) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
            ERROR_SUCCESS) {
          ++failures;
          continue;
        }
        // Names run from p0v0 to p3v19 and no two processes share one, so a lost write lowers the
        // count instead of being hidden by another.
        std::wstring name = L"p" + std::to_wstring(p) + L"v" + std::to_wstring(i);
        DWORD v = static_cast<DWORD>(p * 100 + i);
        if (RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4) != ERROR_SUCCESS)
          ++failures;
        RegCloseKey(key);
      }
      // The child must not return from the test: its copy of registry_ would delete the folder
      // that the others are writing in, and it would go on to run further tests.
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    // Every child has to be finished before the values are counted.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Shared", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD count = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  // 4 processes with 20 values each make 80. If two writers loaded the file at once and each saved
  // its own state, the later one would wipe out values of the other.
  EXPECT_EQ(count, static_cast<DWORD>(kProcesses * kValues));
  RegCloseKey(key);
}

}  // namespace
