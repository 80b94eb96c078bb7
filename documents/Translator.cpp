/*
 * Swaps brace-wrapped attribute values for language texts, editing the DOM in place in one pass.
 */
#include "documents/Translator.h"

#include <string>

#include "foundation/BaseException.h"
#include "foundation/LanguageSupport.h"

namespace {
const char kFile[] = ".\\Translator";
}

void CTranslator::TranslateAttributeValues(IXMLDOMNode* node) {
  if (!node)
    throw CBaseException(FormatLocation(L"CTranslator::TranslateAttributeValues", kFile, __LINE__),
                         DTM_E_INVALID_ARGUMENT, L"");
  IXMLDOMNodeListPtr attributes = node->selectNodes(L"//@*");
  LONG count = attributes->Getlength();
  for (LONG i = 0; i < count; ++i) {
    IXMLDOMNodePtr attribute = attributes->Getitem(i);
    std::wstring value = attribute->Gettext().wstr();
    // The length test comes first because front() and back() are undefined on an empty string;
    // "{abc}", length 5, yields the key "abc".
    if (value.size() < 2 || value.front() != L'{' || value.back() != L'}') continue;
    attribute->PutnodeValue(_variant_t(GetText(value.substr(1, value.size() - 2).c_str())));
  }
}
