// Child DTMs below the frame link's DTM: the frame link of tests/dtmbase in the stand-in frame,
// with child DTMs of the frame below one of its channel paths, each holding a parameter document
// that a test writes, and the helpers that read what the frame saw.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "communication/HART/SlaveAddressInfo.h"
#include "foundation/BaseException.h"
#include "tests/dtmbase/FrameLinkRig.h"
#include "tests/support/CapturingLogger.h"

namespace childdtm {

inline constexpr wchar_t kTag[] = L"Positioner_1";
inline constexpr wchar_t kChannelPath[] = L"Positioner_1/PV";
inline constexpr wchar_t kUnknownTag[] = L"Nowhere_9";
inline constexpr wchar_t kHart[] = L"036D1498-387B-11D4-86E1-00E0987270B9";
inline constexpr wchar_t kMasterSlaveBus[] = L"036D1499-387B-11D4-86E1-00E0987270B9";
inline constexpr wchar_t kImbalance[] = L"Imbalance between GetDTMForSystemTag and ReleaseDTMForSystemTag detected!";

// A child's parameter document: its tag, the name of its device type and a BusInformation with
// the element (the whole element text; empty: no BusInformation).
inline std::wstring ChildDocument(const std::wstring& tag, const std::wstring& typeName, const std::wstring& busElement) {
  std::wstring bus = busElement.empty() ? L"" : L"<BusInformation>" + busElement + L"</BusInformation>";
  return L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'"
         L" fdt:dataSetState='allDataLoaded'><DtmDevice fdt:tag='" +
         tag + L"'><fdt:DtmDeviceType manufacturerId='96'><fdt:VersionInformation name='" + typeName +
         L"' vendor='Velcora' version='1.0' date='2024-03-15'/></fdt:DtmDeviceType>" + bus + L"</DtmDevice></FDT>";
}
inline std::wstring SlaveAddress(int address) {
  return L"<SlaveAddress slaveAddress='" + std::to_wstring(address) + L"'/>";
}
inline std::wstring MasterSlaveBus(int address) {
  return L"<MasterSlaveBus busAddress='" + std::to_wstring(address) + L"' busMasterConfigurationPart='AB'/>";
}

// The slave address the document holds ("" without one).
inline std::wstring SlaveAddressOf(const std::wstring& document) {
  CSlaveAddressInfo info;
  info.Parse(document.c_str());
  return info.GetSlaveAddressText().wstr();
}

// What the operation threw; not set when it returned.
inline CBaseException Thrown(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const CBaseException& error) {
    return error;
  }
  return CBaseException();
}

inline std::vector<std::wstring> Messages(const CapturingLogger& log, LONG level) {
  std::vector<std::wstring> messages;
  for (const LoggedEntry& e : log.Entries())
    if (e.level == level) messages.push_back(e.message);
  return messages;
}
inline bool Has(const std::vector<std::wstring>& messages, const std::wstring& message) {
  for (const std::wstring& m : messages)
    if (m == message) return true;
  return false;
}

// The frame link's DTM in the project, introduced by the frame (Environment, so that its schema
// cache holds the frame's schemas).
class ChildDtmTest : public framelink::FrameLinkTest {
 protected:
  void SetUp() override {
    FrameLinkTest::SetUp();
    link_ = &AddDtm(kTag);
    count_ = CDTMBaseImpl::GetSystemTagCount();
  }
  void TearDown() override {
    EXPECT_EQ(CDTMBaseImpl::GetSystemTagCount(), count_) << "every DTM obtained by system tag was given back";
    FrameLinkTest::TearDown();
  }

  // A new child DTM below the channel path with the document; its system tag.
  std::wstring AddChild(const std::wstring& document) {
    const std::wstring child = frame_->AddChildDtm(kTag, kChannelPath, L"<child/>");
    EXPECT_FALSE(child.empty());
    frame_->SetChildParameters(child, document);
    return child;
  }

  // Releases the frame link's DTM as the frame does; the log lines the frame link wrote at its
  // end. The DTM is gone afterwards.
  std::vector<std::wstring> WarningsAtTheEnd() {
    CapturingLogger log;
    EXPECT_EQ(frame_->ReleaseDtm(kTag), S_OK);
    link_ = nullptr;
    return Messages(log, LOG_LEVEL_WARNING);
  }

  CDTMBaseImpl* link_ = nullptr;
  LONG count_ = 0;
};

}  // namespace childdtm
