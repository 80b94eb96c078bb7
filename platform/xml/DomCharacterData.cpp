/*
 * Reads and edits the text of a node by offsets in UTF-16 units. An edit turns the node's text
 * into UTF-16, replaces a range there and writes the whole text back through PutText, so
 * appending, inserting and deleting are all one replacement. Splitting also changes the tree: it
 * shortens the node and links a second one behind it.
 */
#include "platform/xml/DomCharacterData.h"

#include "platform/win32/Utf16.h"
#include "platform/xml/DomDocument.h"
#include "platform/xml/XmlChars.h"

namespace platform::xml {

HRESULT DomCharacterDataBase::Data(DomNodeBase& n, BSTR* data) { return n.Text(data); }

HRESULT DomCharacterDataBase::PutData(DomNodeBase& n, BSTR data) { return n.PutText(data); }

HRESULT DomCharacterDataBase::Length(DomNodeBase& n, LONG* length) {
  if (!length) return E_POINTER;
  *length = static_cast<LONG>(platform::Utf16Length(n.TextValue()));
  return S_OK;
}

HRESULT DomCharacterDataBase::SubstringData(DomNodeBase& n, LONG offset, LONG count, BSTR* data) {
  if (!data) return E_POINTER;
  *data = nullptr;
  std::u16string units = platform::ToUtf16(n.TextValue());
  // An offset equal to the length is allowed and gives an empty string. A count that runs past the
  // end is cut by substr: offset 3 and count 10 in "hello" give "lo".
  if (offset < 0 || count < 0 || static_cast<size_t>(offset) > units.size())
    return DomError(E_INVALIDARG, L"The offset or count is outside the text.");
  std::u16string part = units.substr(static_cast<size_t>(offset), static_cast<size_t>(count));
  return ReturnBstr(platform::FromUtf16(part), data);
}

HRESULT DomCharacterDataBase::ReplaceData(DomNodeBase& n, LONG offset, LONG count, BSTR data) {
  std::u16string units = platform::ToUtf16(n.TextValue());
  if (offset < 0 || count < 0 || static_cast<size_t>(offset) > units.size())
    return DomError(E_INVALIDARG, L"The offset or count is outside the text.");
  // The count is cut at the end here too: replacing 10 units from offset 3 of "hello" by nothing
  // leaves "hel".
  units.replace(static_cast<size_t>(offset), static_cast<size_t>(count), platform::ToUtf16(platform::BstrToWString(data)));
  std::wstring text = platform::FromUtf16(units);
  BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  HRESULT hr = n.PutText(b);
  SysFreeString(b);
  return hr;
}

HRESULT DomCharacterDataBase::SplitText(DomNodeBase& n, LONG offset, IXMLDOMText** tail) {
  if (!tail) return E_POINTER;
  *tail = nullptr;
  std::u16string units = platform::ToUtf16(n.TextValue());
  if (offset < 0 || static_cast<size_t>(offset) > units.size())
    return DomError(E_INVALIDARG, L"The offset is outside the text.");
  // Split at 2, "hello" gives the head "he" for this node and the rest "llo" for the new one.
  std::string head = ToUtf8Lenient(platform::FromUtf16(units.substr(0, static_cast<size_t>(offset))));
  std::string rest = ToUtf8Lenient(platform::FromUtf16(units.substr(static_cast<size_t>(offset))));
  xmlNodePtr node = n.XmlNode();
  DomDocument* doc = n.Document();
  xmlNodePtr second = node->type == XML_CDATA_SECTION_NODE
                          ? xmlNewCDataBlock(doc->XmlDoc(), BAD_CAST rest.c_str(), static_cast<int>(rest.size()))
                          : xmlNewDocTextLen(doc->XmlDoc(), BAD_CAST rest.c_str(), static_cast<int>(rest.size()));
  if (!second) return E_OUTOFMEMORY;
  xmlNodeSetContent(node, BAD_CAST head.c_str());
  // Linked by hand, because xmlAddNextSibling merges neighbouring text nodes and would undo the
  // split.
  if (node->parent) {
    second->parent = node->parent;
    second->prev = node;
    second->next = node->next;
    if (node->next)
      node->next->prev = second;
    else
      node->parent->last = second;
    node->next = second;
  }
  DomNodeBase* w = doc->Wrap(second);
  // Without a parent no tree owns the new node. Discard keeps it as an orphan if it was wrapped
  // and frees it if wrapping failed.
  if (!node->parent) doc->Discard(second);
  if (!w) return E_OUTOFMEMORY;
  HRESULT hr = w->QueryNode(__uuidof(IXMLDOMText), reinterpret_cast<void**>(tail));
  // The caller's reference comes from QueryNode; this drops the one from Wrap.
  w->ReleaseNode();
  return hr;
}

}  // namespace platform::xml
