// CFdtVersionExtender_1_2: the DTM in an FDT 1.2 frame: every outgoing call is permitted in every
// state, and documents pass the FDT 1.2 tag filter.
#pragma once

#include "dtmbase/FdtVersionExtenderBase.h"
#include "dtmbase/XMLTagFilter_1_2.h"

class CFdtVersionExtender_1_2 : public CFdtVersionExtenderBase {
 public:
  explicit CFdtVersionExtender_1_2(IDTMStatus* status) : CFdtVersionExtenderBase(status), m_Filter(status) {}

  // The version (FDT 1.2) and the permission of every call are the base's answers.
  CXMLTagFilterBase* GetTagFilter() override { return &m_Filter; }

 private:
  CXMLTagFilter_1_2 m_Filter;
};
