#include "foundation/StringObject.h"

#include "foundation/CatchCascade.h"
#include "foundation/XMLLoader.h"

void CStringObject::ReadFromXML(const _bstr_t& xml) {
  _bstr_t value = xml;
  // A text that is not XML is the value as it stands, so the load's failure is not reported.
  TryAndTranslate([&] {
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml, false, GetNullNamespaceManager());
    IXMLDOMNodePtr node = document->selectSingleNode(L"//StringObject");
    if (node) value = node->Gettext();
  });
  m_Value = value;
  m_Modified = false;
}

_bstr_t CStringObject::WriteToXML() { return m_Value; }

void CStringObject::SetValue(const _bstr_t& value) {
  _bstr_t text = value.length() != 0 ? value : _bstr_t(L"");
  if (text == m_Value) return;
  m_Value = text;
  m_Modified = true;
}
