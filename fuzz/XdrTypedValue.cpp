// Fuzz target: nodeTypedValue of arbitrary text for each XDR data type. The first byte picks the
// type, the rest is the element's text. A text the type takes must be a value the validator's
// check takes too; its typed value must be written back (put_nodeTypedValue) and read again, and
// the text written for that value must stay the same when its own typed value is written again.
#include <cmath>
#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/com/SafeArray.h"
#include "platform/win32/Utf16.h"
#include "platform/xml/XdrDataType.h"

namespace {

const char* const kTypes[] = {
    "string", "number", "int", "i1", "i2", "i4", "i8", "ui1", "ui2", "ui4", "ui8", "r4", "r8", "float",
    "boolean", "uuid", "id", "idref", "idrefs", "nmtoken", "nmtokens", "enumeration", "date", "dateTime",
    "dateTime.tz", "time", "time.tz", "bin.hex", "bin.base64", "char", "fixed.14.4", "uri", "entity",
    "entities", "notation", "unknown",
};

IXMLDOMDocument2Ptr* g_Document = nullptr;

// An element of the document with the text and the type; null when the element refuses either.
IXMLDOMElementPtr TypedElement(const _bstr_t& text, const _bstr_t& type) {
  IXMLDOMElementPtr element = (*g_Document)->createElement(L"value");
  if (FAILED(element->put_text(text))) return nullptr;
  if (FAILED(element->put_dataType(type))) return nullptr;
  return element;
}

_bstr_t TextOf(IXMLDOMElement* element) { return element->Gettext(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  g_Document = new IXMLDOMDocument2Ptr(fuzz::NewDocument());  // kept for the whole process
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* typeName = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
  const _bstr_t type = fuzz::Bstr(platform::FromUtf8(typeName));
  const _bstr_t text = fuzz::Bstr(data + 1, size - 1);

  IXMLDOMElementPtr element = TypedElement(text, type);
  if (!element) return 0;
  VARIANT raw;
  VariantInit(&raw);
  if (FAILED(element->get_nodeTypedValue(&raw))) fuzz::Fail("a text the type took has no typed value", text.wstr());
  _variant_t value(raw, false);

  // An enumeration's allowed values are its schema's: the DOM takes any text for it.
  platform::xml::XdrDataType xdrType;
  if (platform::xml::XdrDataTypeFromName(typeName, &xdrType) && xdrType != platform::xml::XdrDataType::Enumeration &&
      !platform::xml::XdrCheckValue(xdrType, platform::ToUtf8(text.wstr())))
    fuzz::Fail("a text the DOM takes as a typed value is refused by validation", text.wstr());

  // The value written back, and its text's value written once more: the text must settle.
  IXMLDOMElementPtr copy = TypedElement(L"", type);
  if (!copy) copy = TypedElement(text, type);
  if (FAILED(copy->put_nodeTypedValue(value))) fuzz::Fail("a typed value cannot be written back", text.wstr());
  const _bstr_t written = TextOf(copy);
  VARIANT again;
  VariantInit(&again);
  if (FAILED(copy->get_nodeTypedValue(&again)))
    fuzz::Fail("the text written for a typed value is no value of its type", written.wstr());
  _variant_t second(again, false);
  if (second.vt != value.vt) fuzz::Fail("a typed value changes its type when written and read", written.wstr());
  IXMLDOMElementPtr third = TypedElement(written, type);
  if (!third || FAILED(third->put_nodeTypedValue(second)))
    fuzz::Fail("a typed value read from written text cannot be written", written.wstr());
  if (TextOf(third).wstr() != written.wstr())
    fuzz::Fail("the text of a typed value does not settle", written.wstr() + L" then " + TextOf(third).wstr());
  return 0;
}
