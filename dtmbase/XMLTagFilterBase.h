// CXMLTagFilterBase: adapts an outgoing FDT document to the frame's FDT version. Filters form a
// chain: each makes its own changes and then hands the text to the filter of the next newer
// version; CXMLTagFilterDummy, the newest link, changes nothing.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/xml/MsXml.h"

class IDTMStatus;

class CXMLTagFilterBase {
 public:
  explicit CXMLTagFilterBase(IDTMStatus* status) : m_Status(status) {}
  CXMLTagFilterBase(const CXMLTagFilterBase&) = delete;
  CXMLTagFilterBase& operator=(const CXMLTagFilterBase&) = delete;

  // Each replaces the document text with the filtered text; none throws.
  virtual void FilterParameterDocument(_bstr_t& document) = 0;
  virtual void FilterInformationDocument(_bstr_t& document) = 0;
  virtual void FilterFunctionsDocument(_bstr_t& document) = 0;

 protected:
  // Filters are members of their owner and die with it, never through this type.
  ~CXMLTagFilterBase() = default;

  // The logged DOM edits of the filters. Each writes its line at the level (with the document's
  // name) also when the DOM found nothing to change; a DOM call that fails is logged at level 1
  // instead, and the edit returns.
  void RemoveXMLAttribute(IXMLDOMNode* element, const _bstr_t& name, const _bstr_t& documentName, LONG level) noexcept;
  void RemoveXMLElement(IXMLDOMNode* element, const _bstr_t& documentName, LONG level) noexcept;
  void ReplaceXMLElement(IXMLDOMNode* oldElement, IXMLDOMNode* newElement, const _bstr_t& documentName,
                         LONG level) noexcept;
  // The device tag of the status: the context of the filters' log lines.
  _bstr_t LogContext() noexcept;

  IDTMStatus* m_Status;  // not owned; its device tag is the context of the filters' log lines
};

// The end of the chain: leaves every document as it is.
class CXMLTagFilterDummy final : public CXMLTagFilterBase {
 public:
  using CXMLTagFilterBase::CXMLTagFilterBase;
  void FilterParameterDocument(_bstr_t&) override {}
  void FilterInformationDocument(_bstr_t&) override {}
  void FilterFunctionsDocument(_bstr_t&) override {}
};
