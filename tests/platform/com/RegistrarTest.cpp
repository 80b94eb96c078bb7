/*
 * Runs registration scripts through a Registrar and checks what they leave under
 * HKEY_CURRENT_USER. The fixture gives each test a fresh registry file and a fresh Registrar; a
 * test passes script text to StringRegister or StringUnregister and then reads the outcome back
 * through the registry functions, not through the registrar. The tests cover value types and
 * replacements, the flags that steer registration and removal, and scripts that must fail without
 * having written anything.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PrivateRegistry.h"
#include "platform/com/Registrar.h"
#include "platform/com/Registry.h"

namespace {

class RegistrarTest : public ::testing::Test {
 protected:
  static bool Exists(const std::wstring& path) { return platform::RegistryKeyExists(HKEY_CURRENT_USER, path); }
  // Turns a failed read into a marker text, so one comparison tells an absent value from an empty
  // one. A null value name reads the key's default value.
  static std::wstring Text(const std::wstring& path, const wchar_t* value = nullptr) {
    std::wstring s;
    return platform::RegistryReadString(HKEY_CURRENT_USER, path, value, &s) ? s : L"<missing>";
  }
  // Reads the bytes and type as stored. The first query asks only for the size and the second
  // fills a buffer of that size; a key that can't be opened gives an empty vector and leaves *type
  // as it was.
  static std::vector<BYTE> Raw(const std::wstring& path, const wchar_t* value, DWORD* type) {
    HKEY key;
    std::vector<BYTE> out;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
    DWORD size = 0;
    RegQueryValueExW(key, value, nullptr, type, nullptr, &size);
    out.resize(size);
    RegQueryValueExW(key, value, nullptr, type, out.data(), &size);
    RegCloseKey(key);
    return out;
  }
  // Declared before registrar_, so the private file is in place before the registrar is built and
  // outlives it.
  PrivateRegistry registry_;
  platform::Registrar registrar_;
};

TEST_F(RegistrarTest, WritesKeysAndValuesOfEachType) {
  // Inside a script a quote has to be doubled, but replacement text is put in as it stands, so its
  // quote must not end the value.
  registrar_.AddReplacement(L"MODULE", L"/home/o'neil/lib x.so");  // a quote and a blank inside
  // '%%' stands for one percent sign, so '%%HOME%%/x' is stored as %HOME%/x and no replacement is
  // looked up. In this raw literal the \0 of List is a backslash and a zero digit, which the
  // registrar turns into the separator.
  const wchar_t* script = LR"(
    HKCU
    {
      'Top Key' = s 'it''s the default'
      {
        val Text = s '%MODULE%'
        val Expand = e '%%HOME%%/x'
        val Number = d '4096'
        val Hex = d '0xFFFFFFFF'
        val Blob = b '00FF10'
        val List = m 'one\0two'
        Sub = s '%module%'
      }
    })";
  ASSERT_EQ(registrar_.StringRegister(script), S_OK) << registrar_.LastError();
  EXPECT_EQ(Text(L"Top Key"), L"it's the default");
  EXPECT_EQ(Text(L"Top Key", L"Text"), L"/home/o'neil/lib x.so");
  EXPECT_EQ(Text(L"Top Key\\Sub"), L"/home/o'neil/lib x.so") << "replacement names ignore case";
  EXPECT_EQ(Text(L"Top Key", L"Expand"), L"%HOME%/x");
  DWORD type = 0;
  std::vector<BYTE> number = Raw(L"Top Key", L"Number", &type);
  ASSERT_EQ(number.size(), 4u);
  EXPECT_EQ(type, REG_DWORD);
  DWORD n;
  std::memcpy(&n, number.data(), 4);
  EXPECT_EQ(n, 4096u);
  std::memcpy(&n, Raw(L"Top Key", L"Hex", &type).data(), 4);
  EXPECT_EQ(n, 0xFFFFFFFFu);
  EXPECT_EQ(Raw(L"Top Key", L"Blob", &type), (std::vector<BYTE>{0x00, 0xFF, 0x10}));
  EXPECT_EQ(type, REG_BINARY);
  std::vector<BYTE> list = Raw(L"Top Key", L"List", &type);
  EXPECT_EQ(type, REG_MULTI_SZ);
  // The text holds zeros, so its length is given: 3 + 1 + 3 + 1 characters for the two entries and
  // 1 for the closing zero make 9.
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(list.data()), list.size() / sizeof(wchar_t)),
            std::wstring(L"one\0two\0\0", 9));
}

TEST_F(RegistrarTest, FlagsOnRegistrationAndUnregistration) {
  // Used for registering and, later, for unregistering, so each flag shows its effect in both
  // directions. What the setup script below adds first, such as Old and Inside, is foreign to this
  // one.
  const wchar_t* script = LR"(
    HKCU
    {
      NoRemove Kept
      {
        val Mine = s 'x'
        Plain
        {
          Leaf
        }
        ForceRemove Forced = s 'new'
        {
          Fresh
        }
        Delete Doomed
      }
    })";
  // Before: foreign content that the flags treat differently.
  ASSERT_EQ(registrar_.StringRegister(LR"(
    HKCU
    {
      Kept
      {
        val Foreign = s 'f'
        Plain { Foreign }
        Forced { Old }
        Doomed { Inside }
      }
    })"),
            S_OK);
  ASSERT_EQ(registrar_.StringRegister(script), S_OK) << registrar_.LastError();
  EXPECT_FALSE(Exists(L"Kept\\Forced\\Old")) << "ForceRemove replaces the key whole";
  EXPECT_TRUE(Exists(L"Kept\\Forced\\Fresh"));
  EXPECT_EQ(Text(L"Kept\\Forced"), L"new");
  EXPECT_FALSE(Exists(L"Kept\\Doomed")) << "Delete removes the key on registration";
  EXPECT_TRUE(Exists(L"Kept\\Plain\\Foreign")) << "a plain key keeps what it had";

  // Unregistering takes away what the script names, not what lies beside it: Mine goes while
  // Foreign stays in the same key.
  ASSERT_EQ(registrar_.StringUnregister(script), S_OK) << registrar_.LastError();
  EXPECT_TRUE(Exists(L"Kept")) << "NoRemove";
  EXPECT_EQ(Text(L"Kept", L"Mine"), L"<missing>") << "its script values go";
  EXPECT_EQ(Text(L"Kept", L"Foreign"), L"f");
  EXPECT_FALSE(Exists(L"Kept\\Forced"));
  EXPECT_FALSE(Exists(L"Kept\\Plain\\Leaf"));
  EXPECT_TRUE(Exists(L"Kept\\Plain\\Foreign")) << "a plain key with foreign subkeys stays";

  // Once the foreign subkey is gone, the plain key goes with its script.
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Kept\\Plain\\Foreign");
  // Mine, Forced and Leaf are already gone by now, so this call also shows that entries missing at
  // unregistration are no error.
  ASSERT_EQ(registrar_.StringUnregister(script), S_OK);
  EXPECT_FALSE(Exists(L"Kept\\Plain"));
}

TEST_F(RegistrarTest, AFaultyScriptChangesNothing) {
  struct Case {
    const char* what;
    const wchar_t* script;
  } cases[] = {
      {"unknown root", L"HKXX { A }"},
      {"missing brace", L"HKCU { A { B }"},
      {"unterminated quote", L"HKCU { A = s 'open }"},
      {"unknown replacement", L"HKCU { A = s '%NOPE%' }"},
      {"unclosed replacement", L"HKCU { A = s '%MODULE' }"},
      {"bad number", L"HKCU { A { val N = d 'twelve' } }"},
      {"odd binary", L"HKCU { A { val B = b 'ABC' } }"},
      {"unknown type", L"HKCU { A = q 'x' }"},
      {"brace as a name", L"HKCU { = s 'x' }"},
      // Names the registry refuses fail the script before anything is written (found by
      // fuzzing: a control character standing alone as a key name).
      {"a control character as a key name", L"HKCU { A { \x17 } }"},
      {"a tab in a quoted key name", L"HKCU { A { 'x\ty' } }"},
      {"a line feed in a quoted key name", L"HKCU { 'x\ny' }"},
      {"DEL in a key name", L"HKCU { A\x7f }"},
      {"a control character from a replacement", L"HKCU { A { '%CONTROL%' } }"},
  };
  // The hexadecimal escape takes in the b, so the text is an a followed by the control character
  // 0x1B. It is not visible in the script itself, so names have to be checked after replacement.
  registrar_.AddReplacement(L"CONTROL", L"a\x01b");
  for (const Case& c : cases) {
    // The valid part before the fault must not be applied either.
    std::wstring script = std::wstring(L"HKCU { Before = s 'x' } ") + c.script;
    // All cases share one registrar and one registry: a failed script must not spoil the next
    // call, and anything it wrote would show up in the later cases too.
    EXPECT_EQ(registrar_.StringRegister(script.c_str()), DISP_E_EXCEPTION) << c.what;
    EXPECT_FALSE(registrar_.LastError().empty()) << c.what;
    EXPECT_FALSE(Exists(L"Before")) << c.what;
    EXPECT_FALSE(Exists(L"A")) << c.what;
  }
}

// The registry holds keys at most 512 levels below a root; a script nesting deeper fails before
// anything is written, also when it nests far deeper. (Found by running the registrar's fuzz target
// on a long script: 100000 nested blocks overflowed the stack.)
TEST_F(RegistrarTest, KeysNestedDeeperThanTheRegistryHoldsFailTheScript) {
  // The number is the depth of the last k below the root: nested(2) ends in HKCU { k { k { } } }.
  // The leading block is valid and shows whether a failing script was applied in part.
  auto nested = [](size_t levels) {
    std::wstring script = L"HKCU { Before = s 'x' } HKCU {";
    for (size_t i = 0; i < levels; ++i) script += L" k {";
    for (size_t i = 0; i < levels; ++i) script += L" }";
    return script + L" }";
  };
  std::wstring deepest = L"k";
  for (int i = 1; i < 512; ++i) deepest += L"\\k";
  ASSERT_EQ(registrar_.StringRegister(nested(512).c_str()), S_OK);
  EXPECT_TRUE(Exists(deepest));
  ASSERT_EQ(registrar_.StringUnregister(nested(512).c_str()), S_OK);
  EXPECT_FALSE(Exists(L"k"));
  // 513 is the first depth over the limit. The unregistering above has cleared both keys, so a
  // Before or k found here would come from a script that failed.
  for (size_t levels : {size_t{513}, size_t{100000}}) {
    EXPECT_EQ(registrar_.StringRegister(nested(levels).c_str()), DISP_E_EXCEPTION) << levels;
    EXPECT_NE(registrar_.LastError().find(L"deeper than 512 levels"), std::wstring::npos) << levels;
    EXPECT_FALSE(Exists(L"Before")) << levels;
    EXPECT_FALSE(Exists(L"k")) << levels;
  }
}

}  // namespace
