// CXMLTagFilter_1_2_1: the filter for an FDT 1.2.1 frame, which takes the DTM's documents as they
// are: each operation hands the text on to the end of the chain.
#pragma once

#include "dtmbase/XMLTagFilterBase.h"

class CXMLTagFilter_1_2_1 : public CXMLTagFilterBase {
 public:
  explicit CXMLTagFilter_1_2_1(IDTMStatus* status) : CXMLTagFilterBase(status), m_Next(status) {}
  void FilterParameterDocument(_bstr_t& document) override { m_Next.FilterParameterDocument(document); }
  void FilterInformationDocument(_bstr_t& document) override { m_Next.FilterInformationDocument(document); }
  void FilterFunctionsDocument(_bstr_t& document) override { m_Next.FilterFunctionsDocument(document); }

 private:
  CXMLTagFilterDummy m_Next;
};
