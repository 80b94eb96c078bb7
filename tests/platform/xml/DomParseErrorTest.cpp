// Parse errors (MSXML's codes, positions in UTF-16 units, reasons, source lines), the safety of
// parsing outside input, and documents loaded by several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "DomTestSupport.h"
#include "platform/xml/XmlParser.h"

namespace {

using namespace dom_test;
using platform::xml::ParseLimits;
using platform::xml::XmlParser;

struct ErrorCase {
  const char* name;
  std::wstring input;
  uint32_t code;
  // line and linepos count from 1 and filepos counts from 0, so on the first line linepos is
  // filepos + 1. Empty input reports 0 for all three.
  LONG line, linepos, filepos;
  std::wstring reason;  // without the closing "\r\n"
  // The source line that holds the error, not the whole input.
  std::wstring srcText;
};

class ParseErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ParseErrorTest, FillsTheParseErrorAndLeavesTheDocumentEmpty) {
  const ErrorCase& c = GetParam();
  // Loads a good document first, so the final check shows that a failed load also discards the
  // earlier content.
  IXMLDOMDocument2Ptr doc = Load(L"<previous/>");
  EXPECT_EQ(doc->loadXML(c.input.c_str()), VARIANT_FALSE);
  IXMLDOMParseErrorPtr e = doc->GetparseError();
  // errorCode is a signed number and these codes have the top bit set, so it is cast before the
  // comparison.
  EXPECT_EQ(static_cast<uint32_t>(e->GeterrorCode()), c.code);
  EXPECT_EQ(e->Getline(), c.line);
  EXPECT_EQ(e->Getlinepos(), c.linepos);
  EXPECT_EQ(e->Getfilepos(), c.filepos);
  EXPECT_EQ(W(e->Getreason()), c.reason + L"\r\n");
  EXPECT_EQ(W(e->GetsrcText()), c.srcText);
  EXPECT_FALSE(doc->GetdocumentElement());
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, ParseErrorTest,
    ::testing::Values(
        ErrorCase{"Empty", L"", 0xC00CE558, 0, 0, 0, L"XML document must have a top level element.", L""},
        ErrorCase{"DeclarationOnly", L"<?xml version='1.0'?>\n", 0xC00CE558, 2, 1, 22,
                  L"XML document must have a top level element.", L""},
        ErrorCase{"TextAtTopLevel", L"abc", 0xC00CE556, 1, 1, 0, L"Invalid at the top level of the document.", L"abc"},
        ErrorCase{"TwoRoots", L"<a/><b/>", 0xC00CE555, 1, 5, 4,
                  L"Only one top level element is allowed in an XML document.", L"<a/><b/>"},
        ErrorCase{"EndTagMismatch", L"<a>\n  <b>\n</a>", 0xC00CE56D, 3, 5, 14,
                  L"End tag 'a' does not match the start tag 'b'.", L"</a>"},
        ErrorCase{"PositionsCountUtf16Units", L"<a>\U0001F600</b>", 0xC00CE56D, 1, 10, 9,
                  L"End tag 'b' does not match the start tag 'a'.", L"<a>\U0001F600</b>"},
        ErrorCase{"Truncated", L"<FDT><Request fdt:tag='x'", 0xC00CE559, 1, 26, 25, L"Unexpected end of file.",
                  L"<FDT><Request fdt:tag='x'"},
        ErrorCase{"UnclosedElements", L"<a><b>", 0xC00CE553, 1, 7, 6,
                  L"Unexpected end of file. The following elements are not closed: b, a.", L"<a><b>"},
        ErrorCase{"DuplicateAttribute", L"<a x='1' x='2'/>", 0xC00CE554, 1, 15, 14, L"Duplicate attribute.",
                  L"<a x='1' x='2'/>"},
        ErrorCase{"MissingQuote", L"<a x=1/>", 0xC00CE502, 1, 6, 5,
                  L"A string literal was expected, but no opening quote character was found.", L"<a x=1/>"},
        ErrorCase{"UndefinedEntity", L"<a>&undefined;</a>", 0xC00CE57C, 1, 15, 14,
                  L"Reference to undefined entity 'undefined'.", L"<a>&undefined;</a>"},
        ErrorCase{"UndeclaredPrefix", L"<a><fdt:b/></a>", 0xC00CE01D, 1, 10, 9,
                  L"Reference to undeclared namespace prefix: 'fdt'.", L"<a><fdt:b/></a>"},
        ErrorCase{"CharacterNotAllowed", L"<a>&#1;</a>", 0xC00CE508, 1, 8, 7,
                  L"An invalid character was found in text content.", L"<a>&#1;</a>"},
        ErrorCase{"UnclosedComment", L"<a/><!-- x", 0xC00CE561, 1, 11, 10, L"A comment was not closed.", L"<a/><!-- x"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// Uses one document for both loads, since the point is that the second load resets what the first
// one recorded.
TEST(ParseError, SuccessfulLoadClearsTheError) {
  IXMLDOMDocument2Ptr doc = NewDocument();
  EXPECT_EQ(doc->loadXML(L"<a>"), VARIANT_FALSE);
  EXPECT_NE(doc->GetparseError()->GeterrorCode(), 0);
  EXPECT_EQ(doc->loadXML(L"<a/>"), VARIANT_TRUE);
  IXMLDOMParseErrorPtr e = doc->GetparseError();
  EXPECT_EQ(e->GeterrorCode(), 0);
  EXPECT_EQ(W(e->Getreason()), L"");
}

TEST(ParseError, FailedLoadReturnsFalseWithoutThrowing) {
  IXMLDOMDocument2Ptr doc = NewDocument();
  VARIANT_BOOL ok = VARIANT_TRUE;
  // S_FALSE is a success code, so the loadXML wrapper returns normally; callers learn of the
  // failure from the returned flag. ok starts as VARIANT_TRUE to show that the call writes it.
  EXPECT_EQ(doc->raw_loadXML(_bstr_t(L"<a"), &ok), S_FALSE);
  EXPECT_EQ(ok, VARIANT_FALSE);
}

// ---------------------------------------------------------------------------------------------
// Safety

struct Refusal {
  const char* name;
  std::wstring input;
  // The code tells a refusal by policy or limit from the syntax errors in the table above, which
  // use other codes.
  uint32_t code;
};

class RefusedInputTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedInputTest, EndsInAParseError) {
  IXMLDOMDocument2Ptr doc = NewDocument();
  EXPECT_EQ(doc->loadXML(GetParam().input.c_str()), VARIANT_FALSE);
  EXPECT_EQ(static_cast<uint32_t>(doc->GetparseError()->GeterrorCode()), GetParam().code);
  EXPECT_FALSE(doc->GetdocumentElement());
}

// Builds depth elements inside one another: 2 gives "<e><e></e></e>". A depth of 0 gives an empty
// string, which is not a document.
std::wstring Nested(int depth) {
  std::wstring s;
  for (int i = 0; i < depth; ++i) s += L"<e>";
  for (int i = 0; i < depth; ++i) s += L"</e>";
  return s;
}

// Entity declarations in the internal subset are refused whatever they lead to. EntityExpansion
// would yield just 8 * 8 * 2 = 128 characters, so size is not what stops it. TooDeep is above the
// default depth limit, while the 200 levels in the next test are within it.
INSTANTIATE_TEST_SUITE_P(
    Outside, RefusedInputTest,
    ::testing::Values(
        Refusal{"InternalEntity", L"<!DOCTYPE a [<!ENTITY x 'y'>]><a>&x;</a>", 0x80070005},
        Refusal{"ExternalEntity", L"<!DOCTYPE a [<!ENTITY x SYSTEM 'file:///etc/hostname'>]><a>&x;</a>", 0x80070005},
        Refusal{"ParameterEntity", L"<!DOCTYPE a [<!ENTITY % p SYSTEM 'http://localhost/p.dtd'> %p;]><a/>",
                0x80070005},
        Refusal{"EntityExpansion",
                L"<!DOCTYPE a [<!ENTITY l0 'ha'><!ENTITY l1 '&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;'>"
                L"<!ENTITY l2 '&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;'>]><a>&l2;</a>",
                0x80070005},
        Refusal{"TooDeep", Nested(300), 0x80004004}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

TEST(Safety, DepthWithinTheLimitLoads) {
  IXMLDOMDocument2Ptr doc = NewDocument();
  EXPECT_EQ(doc->loadXML(Nested(200).c_str()), VARIANT_TRUE);
}

TEST(Safety, MaxElementDepthLowersTheLimit) {
  IXMLDOMDocument2Ptr doc = NewDocument();
  // Lowers the limit for this document. The limit is inclusive: 10 levels load and the 11th is
  // refused.
  doc->setProperty(L"MaxElementDepth", 10);
  EXPECT_EQ(doc->loadXML(Nested(10).c_str()), VARIANT_TRUE);
  EXPECT_EQ(doc->loadXML(Nested(11).c_str()), VARIANT_FALSE);
  EXPECT_EQ(static_cast<uint32_t>(doc->GetparseError()->GeterrorCode()), 0x80004004u);
}

TEST(Safety, InputLargerThanTheLimitIsRefused) {
  // The limits belong to the parser class and not to a document, so a changed value would reach
  // later tests. The old ones are kept here to be put back.
  ParseLimits saved = XmlParser::Limits();
  ParseLimits small = saved;
  small.maxInputSize = 1000;
  XmlParser::SetLimits(small);
  IXMLDOMDocument2Ptr doc = NewDocument();
  std::wstring big = L"<a>" + std::wstring(2000, L'x') + L"</a>";
  // The result and the code are stored first and checked after the limits are restored.
  VARIANT_BOOL ok = doc->loadXML(big.c_str());
  HRESULT code = doc->GetparseError()->GeterrorCode();
  XmlParser::SetLimits(saved);
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_EQ(static_cast<uint32_t>(code), 0x80004004u);
  // The same 2007 characters load once the limit is back, so the refusal came from the limit and
  // not from the input.
  EXPECT_EQ(doc->loadXML(big.c_str()), VARIANT_TRUE);
}

// A scratch directory that lives as long as the object; the destructor deletes it with its
// contents, so paths from File() must not be used after that.
class TempFolder {
 public:
  TempFolder() {
    // The object's address keeps two folders that exist at the same time in one process apart.
    path_ = std::filesystem::temp_directory_path() /
            ("dom-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  // The name may contain subfolders, which are created on the way. Binary mode writes the bytes
  // without translating line ends, and the temporary stream closes at the end of its statement, so
  // the file is complete when the path is returned.
  std::filesystem::path File(const std::string& name, const std::string& bytes) const {
    std::filesystem::path p = path_ / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

TEST(Safety, ExternalDtdIsNotRead) {
  TempFolder folder;
  // Provides two signs that would betray a read: an entity and a default value for an attribute.
  folder.File("ext.dtd", "<!ENTITY e 'from-dtd'><!ATTLIST a def CDATA 'from-dtd'>");
  std::filesystem::path withDefault = folder.File("default.xml", "<!DOCTYPE a SYSTEM 'ext.dtd'><a/>");
  std::filesystem::path withEntity = folder.File("entity.xml", "<!DOCTYPE a SYSTEM 'ext.dtd'><a>&e;</a>");
  IXMLDOMDocument2Ptr doc = NewDocument();
  // Naming an external DTD is no error in itself; the document loads, but without the default
  // attribute. The assertion stops the test here on failure because the next line needs a root
  // element.
  ASSERT_EQ(doc->load(withDefault.c_str()), VARIANT_TRUE);
  EXPECT_EQ(doc->GetdocumentElement()->getAttribute(L"def").vt, VT_NULL);
  // As the DTD was not read, "e" has no definition and the load fails with the code of the
  // UndefinedEntity case.
  EXPECT_EQ(doc->load(withEntity.c_str()), VARIANT_FALSE);
  EXPECT_EQ(static_cast<uint32_t>(doc->GetparseError()->GeterrorCode()), 0xC00CE57Cu);
}

TEST(Safety, NetworkLocationsAreNotLoaded) {
  IXMLDOMDocument2Ptr doc = NewDocument();
  // The last location is a network share written as a path, which must be refused just like the
  // two URLs.
  for (const wchar_t* url : {L"http://localhost/a.xml", L"https://localhost/a.xml", L"\\\\server\\share\\a.xml"}) {
    EXPECT_EQ(doc->load(url), VARIANT_FALSE);
    IXMLDOMParseErrorPtr e = doc->GetparseError();
    EXPECT_EQ(static_cast<uint32_t>(e->GeterrorCode()), 0x80070005u);
    // The refused location is still recorded in the parse error, so a caller can report what was
    // asked for.
    EXPECT_EQ(W(e->Geturl()), url);
  }
}

// ---------------------------------------------------------------------------------------------
// Threads

TEST(Threads, DocumentsLoadAtOnceWithoutMixingTheirErrors) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 150;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads run. The threads count
    // failures in the shared atomic, and the test checks the total after they have finished.
    threads.emplace_back([t, &failures] {
      std::wstring open = L"open" + std::to_wstring(t);
      std::wstring close = L"close" + std::to_wstring(t);
      // The mismatched end tag is on the third line, and its names contain the thread's number, so
      // an error text that leaked from another thread would differ from the expected one.
      std::wstring bad = L"<" + open + L">\n<x a='" + std::to_wstring(t) + L"'/>\n</" + close + L">";
      std::wstring good = L"<r" + std::to_wstring(t) + L" n=\"" + std::to_wstring(t) + L"\">\t</r" +
                          std::to_wstring(t) + L">";
      std::wstring expected = L"End tag '" + close + L"' does not match the start tag '" + open + L"'.\r\n";
      for (int i = 0; i < kRounds; ++i) {
        IXMLDOMDocument2Ptr doc = NewDocument();
        if (doc->loadXML(bad.c_str()) != VARIANT_FALSE) ++failures;
        IXMLDOMParseErrorPtr e = doc->GetparseError();
        if (W(e->Getreason()) != expected || e->Getline() != 3) ++failures;
        // The same document is used again, so this also checks that the good load clears the error
        // of the bad one.
        if (doc->loadXML(good.c_str()) != VARIANT_TRUE || doc->GetparseError()->GeterrorCode() != 0) ++failures;
        // The good input is already in the form the writer produces, with double quotes and the
        // tab kept, so the output must equal it plus the closing line break.
        if (W(doc->Getxml()) != good + L"\r\n") ++failures;
      }
    });
  }
  // The threads refer to the local counter, so they must have ended before it is read and goes out
  // of scope.
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
