// Text, CDATA section and comment nodes. Offsets and lengths count UTF-16 units, as MSXML counts
// them.
#pragma once

#include <type_traits>

#include "platform/xml/DomNode.h"

namespace platform::xml {

// The IXMLDOMCharacterData methods over a node's content.
class DomCharacterDataBase {
 protected:
  static HRESULT Data(DomNodeBase& n, BSTR* data);
  static HRESULT PutData(DomNodeBase& n, BSTR data);
  static HRESULT Length(DomNodeBase& n, LONG* length);
  static HRESULT SubstringData(DomNodeBase& n, LONG offset, LONG count, BSTR* data);
  // The one function behind append, insert, delete and replace. It refuses a negative offset or
  // count and an offset beyond the end.
  static HRESULT ReplaceData(DomNodeBase& n, LONG offset, LONG count, BSTR data);
  static HRESULT SplitText(DomNodeBase& n, LONG offset, IXMLDOMText** tail);
};

// Joins the node implementation for one interface with the shared text functions. The methods only
// pass *this on to the static functions of the base, so the work itself is not repeated for each
// interface.
template <class Itf>
class DomCharacterData : public DomNodeImpl<Itf>, protected DomCharacterDataBase {
 public:
  DomCharacterData(DomDocument* doc, xmlNodePtr node) : DomNodeImpl<Itf>(doc, node) {}

  void* CastMore(REFIID riid) override {
    if (riid == __uuidof(IXMLDOMCharacterData)) return static_cast<IXMLDOMCharacterData*>(this);
    // The interface of a CDATA section derives from IXMLDOMText, so it answers to that as well. A
    // comment's does not, and the cast would not compile there.
    if constexpr (std::is_base_of_v<IXMLDOMText, Itf>)
      if (riid == __uuidof(IXMLDOMText)) return static_cast<IXMLDOMText*>(this);
    return nullptr;
  }

  STDMETHODIMP get_data(BSTR* data) override { return Data(*this, data); }
  STDMETHODIMP put_data(BSTR data) override { return PutData(*this, data); }
  STDMETHODIMP get_length(LONG* length) override { return Length(*this, length); }
  STDMETHODIMP raw_substringData(LONG offset, LONG count, BSTR* data) override {
    return SubstringData(*this, offset, count, data);
  }
  STDMETHODIMP raw_appendData(BSTR data) override {
    // Appending is inserting at the end: for "abc" the offset is 3 and the count 0.
    LONG length = 0;
    Length(*this, &length);
    return ReplaceData(*this, length, 0, data);
  }
  STDMETHODIMP raw_insertData(LONG offset, BSTR data) override { return ReplaceData(*this, offset, 0, data); }
  STDMETHODIMP raw_deleteData(LONG offset, LONG count) override {
    // Deleting is replacing by no text; a count past the end stops at the end.
    return ReplaceData(*this, offset, count, nullptr);
  }
  STDMETHODIMP raw_replaceData(LONG offset, LONG count, BSTR data) override {
    return ReplaceData(*this, offset, count, data);
  }
};

class DomText final : public DomCharacterData<IXMLDOMText> {
 public:
  using DomCharacterData::DomCharacterData;
  STDMETHODIMP raw_splitText(LONG offset, IXMLDOMText** tail) override { return SplitText(*this, offset, tail); }
};

// Splitting a CDATA section makes a second CDATA section, handed out as IXMLDOMText.
class DomCDATASection final : public DomCharacterData<IXMLDOMCDATASection> {
 public:
  using DomCharacterData::DomCharacterData;
  STDMETHODIMP raw_splitText(LONG offset, IXMLDOMText** tail) override { return SplitText(*this, offset, tail); }
};

// Has no splitText, since a comment is character data but not text.
class DomComment final : public DomCharacterData<IXMLDOMComment> {
 public:
  using DomCharacterData::DomCharacterData;
};

}  // namespace platform::xml
