/*
 * Checks how CLanguageSupportImpl loads texts from XML files, XML strings and binary files, and
 * how it answers look-ups. The fixture gives a test an empty text table and a temporary folder,
 * whose files are written and sometimes changed behind the loader's back. The tests follow three
 * rules through the load paths: the keep flag decides whether old texts survive, the current file
 * is not read again, and a load that throws leaves the table as it was. The tests of the free
 * functions install the table as the global one and must put the previous one back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "foundation/LanguageSupportImpl.h"
#include "platform/win32/Utf16.h"
#include "platform/win32/WinError.h"
#include "tests/foundation/XmlTestSupport.h"

namespace {

std::wstring W(const _bstr_t& s) { return s.wstr(); }

// The lcid picks a code, and the code picks the locale elements: 1031 leads to "de" and so to
// "Hallo". ONLY_ENGLISH has no German locale, which shows what keep does, and the text without a
// key must not stop the load.
const char kLanguageFile[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<NLS>
  <languages>
    <language lcid="1033" code="en"/>
    <language lcid="1031" code="de"/>
  </languages>
  <texts>
    <text key="GREETING"><locale code="en">Hello</locale><locale code="de">Hallo</locale></text>
    <text key="ONLY_ENGLISH"><locale code="en">English only</locale></text>
    <text><locale code="en">a text without key</locale></text>
    <text key="VALUE_OF"><locale code="en">Value {0} of {0}</locale><locale code="de">Wert {0}</locale></text>
  </texts>
</NLS>
)";

// Binary language text file builder: little-endian counts, UTF-16LE strings.
class BinaryFile {
 public:
  // The layout is the language id, then for an entry the key count, the key, the text count and
  // the text, with a 0 unit after both strings.
  explicit BinaryFile(uint32_t languageId) { UInt32(languageId); }
  BinaryFile& UInt32(uint32_t value) {
    // Lowest byte first: 1031 is 0x407 and becomes 07 04 00 00.
    for (int i = 0; i < 4; ++i) m_Bytes.push_back(static_cast<char>(value >> (8 * i)));
    return *this;
  }
  BinaryFile& Units(const std::wstring& text) {
    for (uint8_t b : platform::EncodeUtf16LE(text)) m_Bytes.push_back(static_cast<char>(b));
    m_Bytes.append(2, '\0');
    return *this;
  }
  BinaryFile& Entry(const std::wstring& key, const std::wstring& text) {
    // Counts are in UTF-16 units and leave out the terminator. A character beyond the basic plane
    // counts as two, so U+1F600, a space and U+00E4 make 4.
    UInt32(static_cast<uint32_t>(platform::Utf16Length(key))).Units(key);
    return UInt32(static_cast<uint32_t>(platform::Utf16Length(text))).Units(text);
  }
  // Adds bytes with neither count nor terminator, to build files that break off in the middle of
  // an entry.
  BinaryFile& Raw(const char* bytes, size_t count) {
    m_Bytes.append(bytes, count);
    return *this;
  }
  std::string Bytes() const { return m_Bytes; }

 private:
  std::string m_Bytes;
};

class LanguageSupportTest : public ComThreadTest {
 protected:
  TemporaryFolder m_Folder{"language"};
  CLanguageSupportImpl m_Texts;

  // Writing a name again replaces the file's content. The returned path is a copy, so it outlives
  // the temporary wide string.
  _bstr_t Write(const std::string& name, const std::string& content) {
    m_Folder.Write(name, content);
    return (m_Folder.Path() / name).wstring().c_str();
  }
  // Hands the exception back so that a test can look at several of its parts. If nothing is
  // thrown, the test is marked as failed but goes on with an empty exception.
  CBaseException Failure(const std::function<void()>& load) {
    try {
      load();
    } catch (const CBaseException& e) {
      return e;
    }
    ADD_FAILURE() << "no exception";
    return CBaseException();
  }
};

TEST_F(LanguageSupportTest, StartsEmptyAndAnswersMissingKeysWithThePrefix) {
  EXPECT_FALSE(m_Texts.HasText(L"K"));
  EXPECT_EQ(L"##K", W(m_Texts.GetText(L"K")));
  EXPECT_EQ(L"", W(m_Texts.GetLanguageCode()));
  m_Texts.SetMissingTextPrefix(L"");
  EXPECT_EQ(L"K", W(m_Texts.GetText(L"K")));
  m_Texts.SetText(L"K", L"text");
  m_Texts.SetText(L"K", L"newer text");
  EXPECT_TRUE(m_Texts.HasText(L"K"));
  EXPECT_FALSE(m_Texts.HasText(L"k"));
  EXPECT_EQ(L"newer text", W(m_Texts.GetText(L"K")));
  // The key holds the code in decimal: 0x249 is 585.
  EXPECT_EQ(L"ERROR_TEXT_585", W(m_Texts.GetErrorTextKey(0x249)));
}

TEST_F(LanguageSupportTest, XmlFileTextsByLanguageId) {
  const _bstr_t file = Write("Language.xml", kLanguageFile);
  m_Texts.SetLanguageFromFile(file, L"1033", false);
  // The language code is the id that was asked for, not the "en" of the file.
  EXPECT_EQ(L"1033", W(m_Texts.GetLanguageCode()));
  EXPECT_EQ(L"Hello", W(m_Texts.GetText(L"GREETING")));
  EXPECT_EQ(L"English only", W(m_Texts.GetText(L"ONLY_ENGLISH")));
  EXPECT_EQ(L"Value {0} of {0}", W(m_Texts.GetText(L"VALUE_OF")));

  // A second language: with keep false it replaces every text, with keep true the texts it does
  // not hold stay.
  struct Case {
    bool keep;
    const wchar_t* onlyEnglish;
  };
  for (const Case& c : {Case{false, L"##ONLY_ENGLISH"}, Case{true, L"English only"}}) {
    SCOPED_TRACE(c.keep);
    // Start from English again in both cases. Without this the second case would find file and
    // 1031 still current from the first, and its load would be skipped.
    m_Texts.SetLanguageFromFile(file, L"1033", false);
    m_Texts.SetLanguageFromFile(file, L"1031", c.keep);
    EXPECT_EQ(L"1031", W(m_Texts.GetLanguageCode()));
    EXPECT_EQ(L"Hallo", W(m_Texts.GetText(L"GREETING")));
    EXPECT_EQ(L"Wert {0}", W(m_Texts.GetText(L"VALUE_OF")));
    EXPECT_EQ(c.onlyEnglish, W(m_Texts.GetText(L"ONLY_ENGLISH")));
  }
}

// SetLanguage, as the DTM core calls it, is the load of an XML language file.
TEST_F(LanguageSupportTest, SetLanguageLoadsTheXmlFile) {
  const _bstr_t file = Write("Language.xml", kLanguageFile);
  CLanguageSupport& texts = m_Texts;
  texts.SetLanguage(file, L"1033", false);
  texts.SetLanguage(file, L"1031", true);
  EXPECT_EQ(L"1031", W(texts.GetLanguageCode()));
  EXPECT_EQ(L"Hallo", W(texts.GetText(L"GREETING")));
  EXPECT_EQ(L"English only", W(texts.GetText(L"ONLY_ENGLISH")));
  // 1036 is not among the file's languages.
  EXPECT_EQ(0x208, Failure([&] { texts.SetLanguage(file, L"1036", false); }).GetErrorCode());
}

TEST_F(LanguageSupportTest, TheCurrentFileAndLanguageAreNotReadAgain) {
  const _bstr_t file = Write("Language.xml", kLanguageFile);
  m_Texts.SetLanguageFromFile(file, L"1033", false);
  std::string changed = kLanguageFile;
  // The German text stays as it is, so a changed greeting proves that the English one was read
  // again.
  changed.replace(changed.find(">Hello<"), 7, ">Howdy<");
  Write("Language.xml", changed);

  m_Texts.SetLanguageFromFile(file, L"1033", false);
  EXPECT_EQ(L"Hello", W(m_Texts.GetText(L"GREETING")));
  // Loading another language ends the currency of 1033, so the load after it goes to the file and
  // finds the new text.
  m_Texts.SetLanguageFromFile(file, L"1031", false);
  m_Texts.SetLanguageFromFile(file, L"1033", false);
  EXPECT_EQ(L"Howdy", W(m_Texts.GetText(L"GREETING")));
}

TEST_F(LanguageSupportTest, XmlFailuresKeepTheTextsLoadedBefore) {
  const _bstr_t file = Write("Language.xml", kLanguageFile);
  m_Texts.SetLanguageFromFile(file, L"1033", false);

  CBaseException unknown = Failure([&] { m_Texts.SetLanguageFromFile(file, L"1036", false); });
  EXPECT_EQ(0x208, unknown.GetErrorCode());
  EXPECT_EQ(L"1036", W(unknown.GetAdditionalInfo()));
  EXPECT_EQ(0u, W(unknown.GetLocation()).rfind(L"CLanguageSupportImpl::SetLanguageFromFile (", 0));
  // The location names the outer method first and the method it called on a later line.
  EXPECT_NE(std::wstring::npos, W(unknown.GetLocation()).find(L"\nCLanguageSupportImpl::SetLanguage ("));

  CBaseException missing = Failure([&] {
    m_Texts.SetLanguageFromFile((m_Folder.Path() / "Missing.xml").wstring().c_str(), L"1033", false);
  });
  // A file that is missing and one that is not well-formed give the same code.
  EXPECT_EQ(0x20E, missing.GetErrorCode());
  CBaseException broken = Failure([&] { m_Texts.SetLanguageFromFile(Write("Broken.xml", "<NLS>"), L"1033", false); });
  EXPECT_EQ(0x20E, broken.GetErrorCode());

  EXPECT_EQ(L"Hello", W(m_Texts.GetText(L"GREETING")));
  EXPECT_EQ(L"1033", W(m_Texts.GetLanguageCode()));
}

TEST_F(LanguageSupportTest, TextsFromAString) {
  const _bstr_t file = Write("Language.xml", kLanguageFile);
  m_Texts.SetLanguageFromFile(file, L"1033", false);
  m_Texts.SetLanguageFromString(kLanguageFile, L"1031", true);
  EXPECT_EQ(L"1031", W(m_Texts.GetLanguageCode()));
  EXPECT_EQ(L"Hallo", W(m_Texts.GetText(L"GREETING")));
  EXPECT_EQ(L"English only", W(m_Texts.GetText(L"ONLY_ENGLISH")));
  // The string leaves no current file behind: the file is read again.
  m_Texts.SetLanguageFromFile(file, L"1031", false);
  EXPECT_EQ(L"##ONLY_ENGLISH", W(m_Texts.GetText(L"ONLY_ENGLISH")));

  CBaseException unknown = Failure([&] { m_Texts.SetLanguageFromString(kLanguageFile, L"9", false); });
  EXPECT_EQ(0x208, unknown.GetErrorCode());
  EXPECT_NE(std::wstring::npos, W(unknown.GetLocation()).find(L"\nCLanguageSupportImpl::SetLanguageFromString ("));
  EXPECT_EQ(0x20E, Failure([&] { m_Texts.SetLanguageFromString(L"not xml", L"1033", false); }).GetErrorCode());
  // Neither failed load touched the texts, although both asked for keep false.
  EXPECT_EQ(L"Hallo", W(m_Texts.GetText(L"GREETING")));
}

TEST_F(LanguageSupportTest, FormattedTextReplacesTheFirstPlaceholderOnly) {
  // The free functions GetText and GetFormattedText read from the table installed here. It is a
  // member of the fixture, so the previous one must be back before the test ends.
  CLanguageSupport* previous = SetTestLanguageSupport(&m_Texts);
  m_Texts.SetLanguageFromString(kLanguageFile, L"1033", false);
  EXPECT_EQ(L"Hello", W(GetText(L"GREETING")));
  EXPECT_EQ(L"Value 7 of {0}", W(GetFormattedText(L"VALUE_OF", L"7")));
  EXPECT_EQ(L"Hello", W(GetFormattedText(L"GREETING", L"7")));
  EXPECT_EQ(L"##NONE", W(GetFormattedText(L"NONE", L"7")));
  SetTestLanguageSupport(previous);
}

// A language that overrides the text of an error code and one that does not, loaded in turn while
// another thread asks for the error text: the answer is one language's text or the other's, never
// the missing-text answer of a key that went away between a test and a read.
TEST_F(LanguageSupportTest, ErrorTextStaysWholeWhileTheLanguageIsReloaded) {
  const char kOverride[] = R"(<NLS>
  <languages><language lcid="1033" code="en"/><language lcid="1031" code="de"/></languages>
  <text key="ERROR_TEXT_525"><locale code="de">Abgelehnt</locale></text>
  <text key="GREETING"><locale code="en">Hello</locale></text>
</NLS>)";
  // ERROR_TEXT_525 has a German text and no English one. With 1033 loaded, the exception therefore
  // answers with its built-in English text.
  CLanguageSupport* previous = SetTestLanguageSupport(&m_Texts);
  m_Texts.SetLanguageFromString(kOverride, L"1031", false);
  std::atomic<bool> done{false};
  std::atomic<int> answers{0};
  // A plain string is enough: the reader thread alone writes it, and the test reads it after the
  // join.
  std::wstring unexpected;
  std::thread reader([&] {
    const CBaseException rejected(L"L", DTM_E_REJECTED_BY_STATE_MACHINE, L"");
    // The lower bound of 1000 answers keeps the test from passing unchecked when the reader starts
    // after the reloads are over.
    while (!done.load() || answers.load() < 1000) {
      const std::wstring text = W(rejected.GetErrorText());
      if (text != L"Abgelehnt" && text != L"Operation rejected by the state machine") unexpected = text;
      ++answers;
    }
  });
  // Even rounds load English and odd ones German, so the override comes and goes all the time.
  for (int i = 0; i < 1000; ++i) m_Texts.SetLanguageFromString(kOverride, i % 2 ? L"1031" : L"1033", false);
  done = true;
  reader.join();
  // Comes after the join, because the reader still asks the installed table until then.
  SetTestLanguageSupport(previous);
  EXPECT_EQ(L"", unexpected);
}

TEST_F(LanguageSupportTest, BinaryFiles) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::pair<std::wstring, std::wstring>> texts;  // expected, in any order
    // A file of just the 4-byte id leaves the code empty, while a single byte after the id is
    // enough for "1031".
    const wchar_t* languageCode;
  };
  const std::wstring beyondBmp = L"\U0001F600 \u00e4";
  // A damaged entry ends the reading without an exception, and the entries before it are kept. The
  // huge counts are chosen for 32-bit sizes: 0x80000000 units of 2 bytes make 0x100000000, which
  // wraps to 0, and 0x7FFFFFFF and 0xFFFFFFFF units wrap to 0 once the terminator is added.
  const Case cases[] = {
      {"two entries", BinaryFile(1031).Entry(L"A", L"Alpha").Entry(L"B", L"").Bytes(),
       {{L"A", L"Alpha"}, {L"B", L""}}, L"1031"},
      {"characters beyond the basic plane", BinaryFile(1033).Entry(beyondBmp, beyondBmp).Bytes(),
       {{beyondBmp, beyondBmp}}, L"1033"},
      {"last text count points past the end",
       BinaryFile(1033).Entry(L"A", L"Alpha").UInt32(1).Units(L"B").UInt32(50).Units(L"short").Bytes(),
       {{L"A", L"Alpha"}}, L"1033"},
      {"last key cut short", BinaryFile(1033).Entry(L"A", L"Alpha").UInt32(4).Raw("K\0E", 3).Bytes(),
       {{L"A", L"Alpha"}}, L"1033"},
      {"last count cut short", BinaryFile(1033).Entry(L"A", L"Alpha").Raw("\x02\0", 2).Bytes(), {{L"A", L"Alpha"}},
       L"1033"},
      {"last text without its terminator",
       BinaryFile(1033).Entry(L"A", L"Alpha").UInt32(1).Units(L"B").UInt32(1).Raw("X\0", 2).Bytes(),
       {{L"A", L"Alpha"}}, L"1033"},
      // Counts whose byte sizes wrap around in 32 bits must not lead the reader astray.
      {"key count of 0x80000000", BinaryFile(1033).Entry(L"A", L"Alpha").UInt32(0x80000000u).Units(L"K").Bytes(),
       {{L"A", L"Alpha"}}, L"1033"},
      {"key count of 0xFFFFFFFF", BinaryFile(1033).UInt32(0xFFFFFFFFu).Units(L"K").UInt32(1).Units(L"T").Bytes(),
       {}, L"1033"},
      {"text count of 0x7FFFFFFF",
       BinaryFile(1033).Entry(L"A", L"Alpha").UInt32(1).Units(L"B").UInt32(0x7FFFFFFFu).Units(L"T").Bytes(),
       {{L"A", L"Alpha"}}, L"1033"},
      {"a key holding a 0 unit ends there", BinaryFile(1033).UInt32(3).Units(std::wstring(L"K\0L", 3)).UInt32(1).Units(L"T").Bytes(),
       {{L"K", L"T"}}, L"1033"},
      {"only the language id", BinaryFile(1031).Bytes(), {}, L""},
      {"empty file", "", {}, L""},
      {"language id and one byte", BinaryFile(1031).Raw("\x01", 1).Bytes(), {}, L"1031"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLanguageSupportImpl texts;
    texts.SetText(L"OLD", L"old text");
    texts.SetLanguageFromBinaryFile(Write("texts" + std::to_string(++n) + ".bin", c.bytes), false);
    // With keep false the old texts go even when the file is empty.
    EXPECT_FALSE(texts.HasText(L"OLD"));
    EXPECT_EQ(c.languageCode, W(texts.GetLanguageCode()));
    for (const auto& [key, text] : c.texts) EXPECT_EQ(text, W(texts.GetText(key.c_str()))) << platform::ToUtf8(key);
    // These strings stand in the damaged tails. T is a text in the table, so finding it as a key
    // would mean that the reader had lost its place.
    for (const wchar_t* absent : {L"B", L"K", L"T"}) {
      bool expected = false;
      for (const auto& entry : c.texts) expected = expected || entry.first == absent;
      EXPECT_EQ(expected, texts.HasText(absent)) << platform::ToUtf8(absent);
    }
  }
}

TEST_F(LanguageSupportTest, BinaryFileKeepsOrReplacesAndIsNotReadTwice) {
  const _bstr_t file = Write("texts.bin", BinaryFile(1031).Entry(L"A", L"Alpha").Bytes());
  m_Texts.SetText(L"OLD", L"old text");
  m_Texts.SetLanguageFromBinaryFile(file, true);
  EXPECT_EQ(L"old text", W(m_Texts.GetText(L"OLD")));
  EXPECT_EQ(L"Alpha", W(m_Texts.GetText(L"A")));

  Write("texts.bin", BinaryFile(1031).Entry(L"A", L"Changed").Bytes());
  // This load has no language argument, so the path alone decides that the file is current. The
  // call does nothing at all, and even keep false does not remove OLD.
  m_Texts.SetLanguageFromBinaryFile(file, false);
  EXPECT_EQ(L"Alpha", W(m_Texts.GetText(L"A")));
  EXPECT_TRUE(m_Texts.HasText(L"OLD"));
}

TEST_F(LanguageSupportTest, BinaryFileThatCannotBeOpenedOrIsTooLarge) {
  m_Texts.SetText(L"OLD", L"old text");
  CBaseException missing = Failure(
      [&] { m_Texts.SetLanguageFromBinaryFile((m_Folder.Path() / "missing.bin").wstring().c_str(), false); });
  // Here the code is the Win32 error itself, unlike the 0x20E of a missing XML file.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, missing.GetErrorCode());
  EXPECT_EQ(L"", W(missing.GetAdditionalInfo()));
  EXPECT_EQ(0u, W(missing.GetLocation()).rfind(L"CLanguageSupportImpl::SetLanguageFromBinaryFile (", 0));

  // A sparse file of 4 GiB takes no room on the disk.
  const _bstr_t huge = Write("huge.bin", "");
  // 0x100000000 is one more than 32 bits can hold; cut to 32 bits the size would be 0 and the file
  // would look empty.
  if (truncate((m_Folder.Path() / "huge.bin").c_str(), off_t(0x100000000LL)) != 0) GTEST_SKIP() << "no sparse file";
  EXPECT_EQ(0x203, Failure([&] { m_Texts.SetLanguageFromBinaryFile(huge, false); }).GetErrorCode());
  // Both failures came before the old texts were cleared, in spite of keep false.
  EXPECT_EQ(L"old text", W(m_Texts.GetText(L"OLD")));
}

}  // namespace
