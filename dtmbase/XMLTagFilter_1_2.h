// CXMLTagFilter_1_2: the filter for an FDT 1.2 frame. Its own rules (what an FDT 1.2 frame does
// not know is removed or rewritten) come with the tag filters; until then it hands each document
// on to the FDT 1.2.1 filter unchanged.
#pragma once

#include "dtmbase/XMLTagFilter_1_2_1.h"
#include "platform/xml/MsXml.h"

class CXMLTagFilter_1_2 : public CXMLTagFilterBase {
 public:
  explicit CXMLTagFilter_1_2(IDTMStatus* status) : CXMLTagFilterBase(status), m_Next(status) {}
  void FilterParameterDocument(_bstr_t& document) override { m_Next.FilterParameterDocument(document); }
  void FilterInformationDocument(_bstr_t& document) override { m_Next.FilterInformationDocument(document); }
  void FilterFunctionsDocument(_bstr_t& document) override { m_Next.FilterFunctionsDocument(document); }
  // Works on one fdt:DtmDeviceType element inside the caller's document.
  virtual void FilterDeviceType(IXMLDOMElement*) {}

 private:
  CXMLTagFilter_1_2_1 m_Next;
};
