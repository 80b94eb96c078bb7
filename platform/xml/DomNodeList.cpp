/*
 * Hands out the list's nodes by index or through the next_ cursor, adding a reference for the
 * caller each time; get_item leaves the cursor alone.
 */
#include "platform/xml/DomNodeList.h"

namespace platform::xml {

DomNodeList::~DomNodeList() {
  for (DomNodeBase* n : nodes_) n->ReleaseNode();
}

STDMETHODIMP DomNodeList::get_item(LONG index, IXMLDOMNode** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  // With three nodes, 3 and -1 both give S_FALSE, which SUCCEEDED accepts, so callers must test
  // the item too.
  if (index < 0 || static_cast<size_t>(index) >= nodes_.size()) return S_FALSE;
  *item = nodes_[static_cast<size_t>(index)]->Node();
  (*item)->AddRef();
  return S_OK;
}

STDMETHODIMP DomNodeList::get_length(LONG* length) {
  if (!length) return E_POINTER;
  *length = static_cast<LONG>(nodes_.size());
  return S_OK;
}

STDMETHODIMP DomNodeList::raw_nextNode(IXMLDOMNode** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  // The cursor stays at the end until raw_reset.
  if (next_ >= nodes_.size()) return S_FALSE;
  *item = nodes_[next_++]->Node();
  (*item)->AddRef();
  return S_OK;
}

STDMETHODIMP DomNodeList::raw_reset() {
  next_ = 0;
  return S_OK;
}

STDMETHODIMP DomNodeList::get__newEnum(IUnknown** enumerator) {
  if (!enumerator) return E_POINTER;
  *enumerator = nullptr;
  return E_NOTIMPL;
}

}  // namespace platform::xml
