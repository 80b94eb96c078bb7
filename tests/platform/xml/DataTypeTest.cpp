// The values of the XDR data types: one table, run through the validation of a typed element and
// through the DOM's typed value (nodeTypedValue by the type a validation gives, and put_dataType),
// which must agree on every text.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <string>

#include "DomTestSupport.h"
#include "platform/win32/Utf16.h"
#include "platform/xml/XdrDataType.h"
#include "platform/xml/XdrSchema.h"
#include "platform/xml/XdrValidator.h"

namespace {

using namespace platform::xml;
using dom_test::Load;

// Lets unique_ptr free a libxml2 document on every way out of Validates.
struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

// Both the schema and the test document use this namespace. It is what connects the element v to
// its declaration.
const std::string kNs = "x-schema:V.xml";

// Whether the validation of <v>text</v> against an ElementType v of the type takes the value; an
// idref that names no id of the document is a value of its type (only its reference fails).
bool Validates(const std::string& type, const std::string& text) {
  // Type and text are pasted into markup here and below without escaping, so table entries must
  // not contain characters such as "<" or "&".
  const std::string schemaText =
      "<Schema xmlns='urn:schemas-microsoft-com:xml-data' xmlns:dt='urn:schemas-microsoft-com:datatypes'>"
      "<ElementType name='v' dt:type='" + type + "'/></Schema>";
  XdrError err;
  auto schema = XdrSchema::ParseText(schemaText, kNs, &err);
  EXPECT_TRUE(schema) << type;
  // The failure is already recorded above. Without it, a row that expects false would pass for the
  // wrong reason.
  if (!schema) return false;
  XdrSchemaSet set;
  set.Add(schema);
  const std::string doc = "<v xmlns='" + kNs + "'>" + text + "</v>";
  std::unique_ptr<xmlDoc, DocFree> parsed(
      xmlReadMemory(doc.data(), static_cast<int>(doc.size()), nullptr, nullptr, XML_PARSE_NONET));
  EXPECT_TRUE(parsed) << doc;
  if (!parsed) return false;
  // Validation of "x.y" as an idref fails because no element has that id, yet the value itself is
  // well formed. That one error code therefore counts as accepted.
  return ValidateDocument(parsed.get(), set, nullptr, &err, doc) || err.code == XDR_E_ELEMENT_ID_NOT_FOUND;
}

// Whether nodeTypedValue gives a value for <v>text</v> typed as a validation types it.
bool TypedValueReads(const std::string& type, const std::string& text) {
  // No schema takes part: the type is written straight into the document's type annotations under
  // the element's libxml2 node, where a validation would leave it.
  IXMLDOMDocument2Ptr doc = Load(L"<v>" + platform::FromUtf8(text) + L"</v>");
  IXMLDOMElementPtr v = doc->GetdocumentElement();
  (*TypeAnnotationsOf(doc))[XmlNodeOf(v)] = type;
  VARIANT value;
  // The variant starts out empty, so clearing it is valid even when the call fails without setting
  // it.
  VariantInit(&value);
  HRESULT hr = v->get_nodeTypedValue(&value);
  VariantClear(&value);
  return SUCCEEDED(hr);
}

// Whether put_dataType takes the type for <v>text</v>.
bool DataTypeIsTaken(const std::string& type, const std::string& text) {
  // The text is in place before the type is set, so put_dataType has an existing value to judge.
  IXMLDOMDocument2Ptr doc = Load(L"<v>" + platform::FromUtf8(text) + L"</v>");
  return SUCCEEDED(doc->GetdocumentElement()->put_dataType(_bstr_t(platform::FromUtf8(type).c_str())));
}

// Many rows stand in pairs around a limit: ui1 takes 255 and not 256, and r4 takes 3.4e38 but not
// 3.5e38, which is above the largest float. fixed.14.4 allows 14 digits before the point and 4
// after it, so 123456789012345 fails with 15. 2024-02-29 exists because 2024 is a leap year;
// 2023-02-29 does not.
TEST(XdrDataTypeTest, ValuesOfEachType) {
  struct Case {
    const char* type;
    const char* value;
    // One expected answer for all four ways of checking, so a row cannot allow them to differ.
    bool valid;
  };
  // In base64, "TWE=" ends in E, value 4 or 000100, whose two unused low bits are zero. "TWF="
  // ends in F, 000101, and fails because an unused bit is set. A char must fit one UTF-16 unit: C3
  // A9 is U+00E9 and fits, while F0 9F 98 80 is U+1F600 and would need two.
  const Case cases[] = {
      {"string", "", true},           {"string", " any text ", true},
      {"ui1", "0", true},             {"ui1", "255", true},
      {"ui1", "256", false},          {"ui1", "-1", false},
      {"ui1", " 7 ", true},           {"ui1", "", false},
      {"ui2", "65535", true},         {"ui2", "65536", false},
      {"ui4", "4294967295", true},    {"ui4", "4294967296", false},
      {"ui8", "18446744073709551615", true}, {"ui8", "18446744073709551616", false},
      {"i1", "-128", true},           {"i1", "128", false},
      {"i2", "-32769", false},        {"i4", "-2147483648", true},
      {"i4", "2147483648", false},    {"int", "+12", true},
      {"int", "1.0", false},          {"int", "+-5", false},
      {"i8", "-9223372036854775808", true}, {"i8", "9223372036854775808", false},
      {"r8", "1.5e300", true},        {"r8", "1e999", false},
      {"r8", "abc", false},           {"r8", "inf", false},
      {"r4", "3.4e38", true},         {"r4", "3.5e38", false},
      {"float", ".5", true},          {"float", "5.", true},
      {"float", "1,5", false},        {"number", "-12.25E-3", true},
      {"number", "e5", false},        {"number", "twelve", false},
      {"fixed.14.4", "12345678901234.1234", true}, {"fixed.14.4", "123456789012345", false},
      {"fixed.14.4", "1.12345", false}, {"fixed.14.4", "1e3", false},
      {"boolean", "0", true},         {"boolean", "1", true},
      {"boolean", " 1 ", true},       {"boolean", "true", false},
      {"boolean", "false", false},    {"boolean", "2", false},
      {"uuid", "333C7BC4-460F-11D0-BC04-0080C7055A83", true},
      {"uuid", "333c7bc4460f11d0bc040080c7055a83", true},
      {"uuid", "{333C7BC4-460F-11D0-BC04-0080C7055A83}", false},
      {"uuid", "333C7BC4-460F-11D0-BC04-0080C7055A8", false},
      {"id", "a1", true},             {"id", "1a", false},
      {"idref", "x.y", true},         {"idrefs", "a b  c", true},
      {"idrefs", "", false},          {"nmtoken", "1-a", true},
      {"nmtoken", "a b", false},      {"nmtokens", "1 2", true},
      {"date", "2024-02-29", true},   {"date", "2023-02-29", false},
      {"date", "2024-13-01", false},  {"date", "2024-1-01", false},
      {"dateTime", "1988-04-07T18:39:09", true}, {"dateTime", "1988-04-07", true},
      {"dateTime", "1988-04-07T18:39:09.25", true}, {"dateTime", "1988-04-07T24:00:00", false},
      {"dateTime", "1988-04-07T18:39:09Z", false}, {"dateTime", "1988-04-07T23:59:60", false},
      {"dateTime.tz", "1988-04-07T18:39:09-08:00", true}, {"dateTime.tz", "1988-04-07T18:39:09+15:00", false},
      {"time", "08:15:27", true},     {"time", "08:60:00", false},
      {"time", "24:00:00", false},    {"time", "08:15:27Z", false},
      {"time.tz", "08:15:27Z", true}, {"time.tz", "08:15:27+01:00", true},
      {"bin.hex", "0aFF", true},      {"bin.hex", "0aF", false},
      {"bin.hex", "0g", false},       {"bin.base64", "TWFu", true},
      {"bin.base64", "TWE=", true},   {"bin.base64", "TQ==\n", true},
      {"bin.base64", "TWE", false},   {"bin.base64", "T=E=", false},
      {"bin.base64", "TWF=", false},  {"char", "x", true},
      {"char", "\xC3\xA9", true},     {"char", "\xF0\x9F\x98\x80", false},
      {"char", "xy", false},          {"char", "", false},
      {"uri", "not a uri really", true},
  };
  for (const auto& c : cases) {
    XdrDataType t;
    ASSERT_TRUE(XdrDataTypeFromName(c.type, &t)) << c.type;
    // The bare check comes first: if it fails as well, the rule for the type is at fault, and if
    // only a later one fails, the path through validation or the DOM is.
    EXPECT_EQ(XdrCheckValue(t, c.value), c.valid) << c.type << " '" << c.value << "'";
    EXPECT_EQ(Validates(c.type, c.value), c.valid) << "validation of " << c.type << " '" << c.value << "'";
    EXPECT_EQ(TypedValueReads(c.type, c.value), c.valid) << "nodeTypedValue of " << c.type << " '" << c.value << "'";
    EXPECT_EQ(DataTypeIsTaken(c.type, c.value), c.valid) << "dataType " << c.type << " for '" << c.value << "'";
  }
  // These bytes go straight to the check because they are not valid UTF-8 and an XML parser would
  // reject them first. C0 AE would decode to 2E, a full stop, and ED A0 80 to D800, half of a
  // surrogate pair.
  XdrDataType t;
  ASSERT_TRUE(XdrDataTypeFromName("char", &t));
  EXPECT_FALSE(XdrCheckValue(t, "\xC0\xAE")) << "an overlong form is no character";
  EXPECT_FALSE(XdrCheckValue(t, "\xED\xA0\x80")) << "nor is a surrogate";
  // Type names are matched with case: "ui1" is known from the table, "UI1" is not.
  EXPECT_FALSE(XdrDataTypeFromName("entity", &t));
  EXPECT_FALSE(XdrDataTypeFromName("UI1", &t));
  // Kept out of the table because an enumeration needs its list of allowed values as a third
  // argument.
  ASSERT_TRUE(XdrDataTypeFromName("enumeration", &t));
  EXPECT_TRUE(XdrCheckValue(t, "b", {"a", "b"}));
  EXPECT_FALSE(XdrCheckValue(t, "c", {"a", "b"}));
}

}  // namespace
