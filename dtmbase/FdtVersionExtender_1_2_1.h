// CFdtVersionExtender_1_2_1: the DTM in an FDT 1.2.1 frame: an outgoing call is permitted in the
// states of the FDT 1.2.1 permission table, and documents leave unfiltered.
#pragma once

#include "dtmbase/DTMStatus.h"
#include "dtmbase/FdtVersionExtender_1_2.h"

class CFdtVersionExtender_1_2_1 : public CFdtVersionExtender_1_2 {
 public:
  explicit CFdtVersionExtender_1_2_1(IDTMStatus* status) : CFdtVersionExtender_1_2(status), m_Filter(status) {}

  LONG GetFdtVersion() override { return FDT_VERSION_1_2_1; }
  CXMLTagFilterBase* GetTagFilter() override { return &m_Filter; }
  // By the DTM's current state; a number outside the table is refused.
  bool IsCallPermitted(OutgoingCondition condition) override {
    return IsPermittedByFdt121(condition, m_Status->GetState());
  }

 private:
  CXMLTagFilter_1_2_1 m_Filter;
};
