/*
 * Chooses the COM wrapper class for a libxml2 node from its type field, and answers a document
 * type's two map queries with a newly built map on each call.
 */
#include "platform/xml/DomNodeFactory.h"

#include "platform/xml/DomAttribute.h"
#include "platform/xml/DomCharacterData.h"
#include "platform/xml/DomElement.h"
#include "platform/xml/DomNamedNodeMap.h"

namespace platform::xml {

// Does not check _private for an existing wrapper, so call it only for a node that has none.
DomNodeBase* CreateNodeWrapper(DomDocument* doc, xmlNodePtr node) {
  switch (node->type) {
    case XML_ELEMENT_NODE: return new DomElement(doc, node);
    case XML_ATTRIBUTE_NODE: return new DomAttribute(doc, node);
    case XML_TEXT_NODE: return new DomText(doc, node);
    case XML_CDATA_SECTION_NODE: return new DomCDATASection(doc, node);
    case XML_COMMENT_NODE: return new DomComment(doc, node);
    case XML_PI_NODE: return new DomProcessingInstruction(doc, node);
    case XML_DOCUMENT_FRAG_NODE: return new DomDocumentFragment(doc, node);
    case XML_ENTITY_REF_NODE: return new DomEntityReference(doc, node);
    case XML_DTD_NODE: return new DomDocumentType(doc, node);
    // XML_DOCUMENT_NODE also lands here, so callers must test the result for null.
    default: return nullptr;
  }
}

STDMETHODIMP DomDocumentType::get_entities(IXMLDOMNamedNodeMap** map) {
  if (!map) return E_POINTER;
  *map = new DomNamedNodeMap(nullptr);
  return S_OK;
}

STDMETHODIMP DomDocumentType::get_notations(IXMLDOMNamedNodeMap** map) {
  if (!map) return E_POINTER;
  *map = new DomNamedNodeMap(nullptr);
  return S_OK;
}

}  // namespace platform::xml
