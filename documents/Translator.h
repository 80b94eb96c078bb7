// CTranslator: puts language texts in place of the text keys of a document's attributes.
#pragma once

#include "platform/xml/MsXml.h"

class CTranslator {
 public:
  CTranslator() = default;
  virtual ~CTranslator() = default;

  // Every attribute of the node's whole document whose value is a key in braces ("{key}", at
  // least the two braces) gets the language text of the key (GetText: "##" and the key when the
  // language has none). Other values stay. A null node throws CBaseException 0x227; DOM failures
  // pass on as COM errors.
  void TranslateAttributeValues(IXMLDOMNode* node);
};
