/*
 * Pins down how the FDT version a DTM runs under decides which outgoing calls to the frame are
 * permitted, which tag filter applies and what is logged on a change of version. The expected
 * answers for FDT 1.2.1 stand in one table, which the first test compares with the extender for
 * each condition in each state. The extenders get the state from the status object they are built
 * on, so a test moves the rig's status and asks the same extender again. Later tests go through
 * the status itself, whose SetFdtVersion exchanges the extender it holds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "dtmbase/FdtVersionExtender_1_2_1.h"
#include "tests/dtmbase/StatusRig.h"
#include "tests/support/CapturingLogger.h"

namespace {

using namespace DTMState;

// Per outgoing call, in condition order: its name and the states in which an FDT 1.2.1 frame
// permits it.
struct OutgoingCase {
  const wchar_t* name;
  // Numeric DTMState values. A state in no row, such as 0, 1 or 9, permits no outgoing call at
  // all.
  std::vector<LONG> states;
};
// The row index is used as the OutgoingCondition value, so a new condition needs its row at the
// same position here as in the enumeration.
const OutgoingCase kOutgoing[] = {
    {L"IFdtContainer::GetXMLSchemaPath", {2, 3, 4, 5, 6, 7, 8, 10}},
    {L"IFdtContainer::LockDataSet", {4, 5, 6, 7, 8, 10}},
    {L"IFdtContainer::SaveRequest", {4, 5, 6, 7, 8, 10}},
    {L"IFdtContainer::UnlockDataSet", {4, 5, 6, 7, 8, 10}},
    {L"IDtmEvents::OnApplicationClosed", {4, 5, 6, 7, 8, 10}},
    {L"IDtmEvents::OnDownloadFinished", {7}},
    {L"IDtmEvents::OnErrorMessage", {2, 3, 4, 5, 6, 7, 8, 10}},
    {L"IDtmEvents::OnFunctionChanged", {4, 5, 6, 7, 8, 10}},
    {L"IDtmEvents::OnChannelFunctionChanged", {4, 5, 6, 7, 8, 10}},
    {L"IDtmEvents::OnInvokedFunctionFinished", {4, 5, 6, 7, 8, 10}},
    {L"IDtmEvents::OnNavigation", {5, 6, 7, 8, 10}},
    {L"IDtmEvents::OnOnlineStateChanged", {6, 7, 8, 10}},
    {L"IDtmEvents::OnParameterChanged", {4, 5, 6, 7, 8, 10}},
    {L"IDtmEvents::OnPreparedToRelease", {11}},
    {L"IDtmEvents::OnPreparedToReleaseCommunication", {6, 7, 8, 10}},
    {L"IDtmEvents::OnPrint", {4, 5, 6, 7, 8, 10}},
    {L"IDtmEvents::OnProgress", {5, 6, 7, 8, 10}},
    {L"IDtmEvents::OnScanResponse", {7}},
    {L"IDtmEvents::OnUploadFinished", {7}},
    {L"IDtmAuditTrailEvents", {5, 6, 7, 8, 10}},
    {L"IFdtActiveX", {4, 5, 6, 7, 8, 10}},
    {L"IFdtActiveX2", {4, 5, 6, 7, 8, 10}},
    {L"IFdtBulkData", {2, 4, 5, 6, 7, 8, 10}},
    {L"IFdtDialog", {4, 5, 6, 7, 8, 10}},
    {L"IFdtTopology", {5, 6, 7, 8, 10}},
    {L"IDtmSingleDeviceDataAccessEvents::OnItemListResponse", {5, 6, 7, 8, 10}},
    {L"IDtmSingleDeviceDataAccessEvents::OnDeviceItemListChanged", {5, 6, 7, 8, 10}},
    {L"IDtmSingleDeviceDataAccessEvents::OnReadResponse", {7, 8, 10}},
    {L"IDtmSingleDeviceDataAccessEvents::OnWriteResponse", {7, 8, 10}},
    {L"IDtmSingleInstanceDataAccessEvents", {5, 6, 7, 8, 10}},
};

TEST(FdtVersionExtender, Fdt121PermitsEachCallInExactlyTheListedStates) {
  // Checked before the loops, which index the table up to OutgoingConditionCount and would read
  // past its end if a row were missing.
  ASSERT_EQ(static_cast<size_t>(OutgoingConditionCount), std::size(kOutgoing));
  StatusRig rig;
  CFdtVersionExtender_1_2_1 extender(&rig.status);
  // The names prove the row order. Neighbours such as LockDataSet and SaveRequest have equal state
  // lists, so the permission check alone would not notice them swapped.
  for (LONG row = 0; row < OutgoingConditionCount; ++row)
    EXPECT_EQ(std::wstring(kOutgoing[row].name), extender.GetOutgoingConditionName(static_cast<OutgoingCondition>(row)).wstr());
  for (LONG state = 0; state < Count; ++state) {
    rig.status.SetState(state, true, L"");
    for (LONG row = 0; row < OutgoingConditionCount; ++row) {
      SCOPED_TRACE(testing::Message() << "condition " << row << " in state " << state);
      const std::vector<LONG>& states = kOutgoing[row].states;
      // Checks both directions: OnDownloadFinished lists only 7, so the extender must answer true
      // in state 7 and false in state 8.
      EXPECT_EQ(std::find(states.begin(), states.end(), state) != states.end(),
                extender.IsCallPermitted(static_cast<OutgoingCondition>(row)));
    }
    // The first value past the last condition is refused whatever the state.
    EXPECT_FALSE(extender.IsCallPermitted(static_cast<OutgoingCondition>(OutgoingConditionCount)));
  }
}

TEST(FdtVersionExtender, Fdt12PermitsEveryCallInEveryState) {
  StatusRig rig;
  CFdtVersionExtender_1_2 extender(&rig.status);
  for (LONG state = 0; state < Count; ++state) {
    rig.status.SetState(state, true, L"");
    for (LONG row = 0; row < OutgoingConditionCount; ++row)
      EXPECT_TRUE(extender.IsCallPermitted(static_cast<OutgoingCondition>(row))) << row << " in " << state;
  }
}

TEST(FdtVersionExtender, UnknownConditionsHaveOneName) {
  StatusRig rig;
  CFdtVersionExtender_1_2 extender(&rig.status);
  // One value past the end and one below zero, so both bounds of the name lookup are tried. The -1
  // is spelled as a LONG because the elements of a braced list must share one type.
  for (LONG row : {OutgoingConditionCount, LONG{-1}})
    EXPECT_EQ(L"? Unknown Condition ?", extender.GetOutgoingConditionName(static_cast<OutgoingCondition>(row)).wstr());
}

TEST(FdtVersionExtender, EachVersionAnswersItsVersionAndItsFilter) {
  // A status that was not initialized still answers version 1.2, but has no extender, so callers
  // can't rely on the pointer this early.
  StatusRig uninitialized(false);
  EXPECT_EQ(FDT_VERSION_1_2, uninitialized.status.GetFdtVersion());
  EXPECT_EQ(nullptr, uninitialized.status.GetVersionExtender());

  StatusRig rig;
  EXPECT_EQ(FDT_VERSION_1_2, rig.status.GetFdtVersion());
  EXPECT_NE(nullptr, dynamic_cast<CXMLTagFilter_1_2*>(rig.status.GetVersionExtender()->GetTagFilter()));
  rig.status.SetFdtVersion(FDT_VERSION_1_2_1);
  EXPECT_EQ(FDT_VERSION_1_2_1, rig.status.GetFdtVersion());
  // The extender is fetched again after the switch, since the one obtained for 1.2 belongs to the
  // previous version.
  EXPECT_NE(nullptr, dynamic_cast<CXMLTagFilter_1_2_1*>(rig.status.GetVersionExtender()->GetTagFilter()));
}

TEST(FdtVersionExtender, Fdt121FilterLeavesEveryDocumentAsItIs) {
  StatusRig rig;
  CFdtVersionExtender_1_2_1 extender(&rig.status);
  CXMLTagFilterBase* filter = extender.GetTagFilter();
  const _bstr_t original(L"<FDT  xmlns='x-schema:DTMParameterSchema.xml'><BusInformation/></FDT>");
  for (void (CXMLTagFilterBase::*operation)(_bstr_t&) : {&CXMLTagFilterBase::FilterParameterDocument,
                                                          &CXMLTagFilterBase::FilterInformationDocument,
                                                          &CXMLTagFilterBase::FilterFunctionsDocument}) {
    // The filters change their argument in place, so each operation starts from a fresh copy.
    _bstr_t document = original;
    (filter->*operation)(document);
    // Compares pointers, not characters. A copied _bstr_t shares its buffer with the original, so
    // a filter that assigned a new string of equal text would fail here too.
    EXPECT_EQ(static_cast<const wchar_t*>(original), static_cast<const wchar_t*>(document));
  }
}

TEST(FdtVersionExtender, SetFdtVersionLogsEachExchangeAndTheFallbackOfAnUnknownVersion) {
  struct Line {
    LONG level;
    std::wstring message;
  };
  const struct {
    const char* name;
    // Set one after the other on a fresh status, which starts at version 0, that is 1.2.
    std::vector<LONG> versions;
    std::vector<Line> lines;
    LONG version;
  } cases[] = {
      {"the current version", {0}, {}, 0},
      {"1.2.1 twice", {1, 1}, {{5, L"Running in Fdt 1.2.1"}}, 1},
      {"1.2.1 and back", {1, 0}, {{5, L"Running in Fdt 1.2.1"}, {5, L"Running in Fdt 1.2"}}, 0},
      {"an unknown version twice",
       {7, 7},
       {{2, L"Unknown Fdt Version, fall back to 1.2"},
        {5, L"Running in Fdt 1.2"},
        {2, L"Unknown Fdt Version, fall back to 1.2"},
        {5, L"Running in Fdt 1.2"}},
       0},
  };
  // Setting the version already in force logs nothing, so {1, 1} gives one line. An unknown
  // version is not remembered: {7, 7} falls back to 0 each time and logs the warning and the
  // exchange twice, four lines in all.
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    StatusRig rig;
    CapturingLogger logger;
    for (LONG version : test.versions) rig.status.SetFdtVersion(version);
    EXPECT_EQ(test.version, rig.status.GetFdtVersion());
    const std::vector<LoggedEntry> entries = logger.Entries();
    // Stops the case on a different count, because the loop below indexes both lists with the same
    // i.
    ASSERT_EQ(test.lines.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(test.lines[i].level, entries[i].level);
      EXPECT_EQ(test.lines[i].message, entries[i].message);
      EXPECT_EQ(L"PV-101", entries[i].context);
      // Position 0 means the location begins with this text; what follows the colon is left open.
      EXPECT_EQ(0u, entries[i].location.find(L"CDTMBaseImpl::SetFdtVersion (.\\DTMBaseImpl:"));
    }
  }
}

TEST(FdtVersionExtender, AnExtenderDeletedThroughItsBaseIsDestroyedWhole) {
  StatusRig rig;
  // Lives outside the extender, because it is read after that object is gone.
  bool destroyed = false;
  class Extender : public CFdtVersionExtender_1_2_1 {
   public:
    Extender(IDTMStatus* status, bool& destroyed) : CFdtVersionExtender_1_2_1(status), m_Destroyed(destroyed) {}
    ~Extender() override { m_Destroyed = true; }

   private:
    bool& m_Destroyed;
  };
  // Held by a pointer to the base, so reset() deletes through the base type and reaches the
  // derived destructor only because the base's is virtual.
  std::unique_ptr<CFdtVersionExtenderBase> extender = std::make_unique<Extender>(&rig.status, destroyed);
  extender.reset();
  EXPECT_TRUE(destroyed);
}

}  // namespace
