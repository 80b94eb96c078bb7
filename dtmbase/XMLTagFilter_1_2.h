// CXMLTagFilter_1_2: the filter for an FDT 1.2 frame. It removes or rewrites what an FDT 1.2 frame
// does not know (the FDT 1.2.1 additions to the parameter, information and functions documents
// and to the device types in them), then hands the text on to the FDT 1.2.1 filter.
//
// A document operation loads the text without validation, applies its rules, replaces the text
// with the document's XML and calls the next filter. A failure is logged at level 1 and ends the
// operation: the text stays as it was when the failure came before it was replaced, and the next
// filter is not called. No operation throws.
#pragma once

#include "dtmbase/XMLTagFilter_1_2_1.h"
#include "platform/xml/MsXml.h"

class CXMLTagFilter_1_2 : public CXMLTagFilterBase {
 public:
  explicit CXMLTagFilter_1_2(IDTMStatus* status) : CXMLTagFilterBase(status), m_Next(status) {}
  void FilterParameterDocument(_bstr_t& document) override;
  void FilterInformationDocument(_bstr_t& document) override;
  void FilterFunctionsDocument(_bstr_t& document) override;
  // Works on one fdt:DtmDeviceType element inside the caller's document; neither writes text back
  // nor calls the next filter. A null element only gives the failure lines.
  virtual void FilterDeviceType(IXMLDOMElement* element);

 private:
  CXMLTagFilter_1_2_1 m_Next;
};
