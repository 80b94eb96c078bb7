// The DTM object's data set as the frame keeps it (IPersistStreamInit) and the frame's events
// about it (IFdtEvents), through the stand-in frame and its project streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dtmbase/DtmObjectRig.h"

namespace dtmobject {
namespace {

using frame::LifeCycleStep;
// The frame finds a DTM and its project stream by this tag. Tests that reopen a DTM therefore pass
// the same one to AddDtm, ReleaseDtm and Reopen.
constexpr wchar_t kTag[] = L"Positioner_1";

HRESULT SizeMax(IPersistStreamInit* persist, ULARGE_INTEGER& size) { return persist->GetSizeMax(&size); }

// The first half produces the stored data set: a value is set in a configured DTM, and releasing
// the DTM must leave a project stream behind. The second half reopens the tag and expects that
// value, the device type's name and the tag in the core.
TEST_F(DtmObjectTest, AnExistingDtmGoesFromLoadToRunningWithItsDataSet) {
  ASSERT_EQ(AddDtm(kTag, LifeCycleStep::PrivateDialogEnabled), S_OK);
  frame_->RunOnFrameThread([&] { Core().data.SetValue(L"stroke=42;travel=linear"); });
  ASSERT_EQ(frame_->ReleaseDtm(kTag), S_OK);
  ASSERT_TRUE(frame_->HasProjectStream(kTag));

  ASSERT_EQ(Reopen(kTag, LifeCycleStep::Environment), S_OK);
  EXPECT_EQ(State(), DTMState::Running);
  frame_->RunOnFrameThread([&] {
    EXPECT_EQ(Core().data.GetValue().wstr(), L"stroke=42;travel=linear");
    EXPECT_EQ(Core().GetDeviceType()->GetVerInfo_Name().wstr(), kSupportedName);
    EXPECT_EQ(Core().GetSystemTag().wstr(), kTag);
  });
  const std::vector<std::wstring> calls = Core().Calls();
  // The whole list is compared, so an extra, missing or reordered call fails too. The core is
  // asked whether it supports the loaded type before it is told to set up for it.
  EXPECT_EQ(calls, (std::vector<std::wstring>{L"ConfigureLogger()", L"Callback_SetLanguage(1033)",
                                              L"Callback_IsDeviceTypeSupported(MXT310-V2 <Rev1>)",
                                              L"Callback_SetDeviceType(MXT310-V2 <Rev1>)"}));
  // A first load ends clean; IDtm::InitNew is not for a loaded DTM.
  EXPECT_EQ(OnFrame<IPersistStreamInit>(kTag, [](IPersistStreamInit* p) { return p->IsDirty(); }), S_FALSE);
  EXPECT_EQ(frame_->RunStep(kTag, LifeCycleStep::Config), S_OK);
  EXPECT_TRUE(frame_->Faults().empty());
  EXPECT_TRUE(LinesAt(log_, LOG_LEVEL_ERROR).empty());
}

TEST_F(DtmObjectTest, ALoadThatFailsLeavesTheDtmWhereItWas) {
  // Saved by a DTM whose core knew the device type; the reopened core does not.
  ASSERT_EQ(AddDtm(kTag, LifeCycleStep::Environment, kUnknownName), S_OK);
  // The name has to be in the core's set before InitNew runs, otherwise there would be no data set
  // to save for this type.
  frame_->RunOnFrameThread([&] { Core().supported.insert(kUnknownName); });
  ASSERT_EQ(frame_->RunStep(kTag, LifeCycleStep::InitNew), S_OK);
  ASSERT_EQ(frame_->RunStep(kTag, LifeCycleStep::Config), S_OK);
  ASSERT_EQ(frame_->ReleaseDtm(kTag), S_OK);
  // Entries up to here belong to the set-up; the loop below starts at this index, so only errors
  // logged from the reopening on are collected.
  const size_t mark = log_.Entries().size();

  EXPECT_EQ(Reopen(kTag, LifeCycleStep::PersistLoad), E_FAIL);
  EXPECT_EQ(State(), DTMState::Up);
  std::vector<std::wstring> logged;
  const std::vector<LoggedEntry> entries = log_.Entries();
  for (size_t i = mark; i < entries.size(); ++i)
    if (entries[i].level == LOG_LEVEL_ERROR) logged.push_back(entries[i].message);
  EXPECT_EQ(logged, std::vector<std::wstring>{L"Device type not supported"});
  // Still a DTM the frame can start as new.
  EXPECT_EQ(frame_->RunStep(kTag, LifeCycleStep::PersistInitNew), S_OK);
  EXPECT_EQ(State(), DTMState::NewCreated);
}

// The rows run in order on one DTM, each starting from the dirty state the previous one left.
// FALSE keeps a dirty set dirty in the first row and a clean one clean in the third; only TRUE
// changes the state.
TEST_F(DtmObjectTest, TheDataSetIsDirtyUntilASaveClearsItAndTheSizeIsWhatSaveWrites) {
  ASSERT_EQ(AddDtm(kTag, LifeCycleStep::PrivateDialogEnabled), S_OK);
  auto isDirty = [&] { return OnFrame<IPersistStreamInit>(kTag, [](IPersistStreamInit* p) { return p->IsDirty(); }); };
  // A new DTM is dirty before anyone changes a value. IsDirty answers S_OK for dirty and S_FALSE
  // for clean, so SUCCEEDED could not tell them apart.
  EXPECT_EQ(isDirty(), S_OK);

  const struct {
    BOOL clearDirty;
    HRESULT dirtyAfter;
  } saves[] = {{FALSE, S_OK}, {TRUE, S_FALSE}, {FALSE, S_FALSE}};
  for (const auto& s : saves) {
    SCOPED_TRACE(s.clearDirty);
    ULARGE_INTEGER size;
    // All 64 bits are preset, so the HighPart check below passes only if GetSizeMax writes the
    // upper half as well.
    size.QuadPart = ~0ull;
    ULARGE_INTEGER written{};
    EXPECT_EQ(OnFrame<IPersistStreamInit>(kTag,
                                          [&](IPersistStreamInit* p) {
                                            // Size and save share one visit to the DTM, so both
                                            // describe the same data set.
                                            HRESULT hr = SizeMax(p, size);
                                            if (FAILED(hr)) return hr;
                                            IStream* stream = nullptr;
                                            CreateStreamOnHGlobal(nullptr, TRUE, &stream);
                                            hr = p->Save(stream, s.clearDirty);
                                            LARGE_INTEGER zero{};
                                            // Moving by zero from the current position only
                                            // reports it. The stream began empty at position 0, so
                                            // this is the number of bytes Save wrote.
                                            stream->Seek(zero, STREAM_SEEK_CUR, &written);
                                            stream->Release();
                                            return hr;
                                          }),
              S_OK);
    EXPECT_EQ(size.u.HighPart, 0u);
    EXPECT_EQ(size.QuadPart, written.QuadPart);
    // Without this, a size of 0 and an empty save would count as a match.
    EXPECT_GT(written.QuadPart, 0u);
    EXPECT_EQ(isDirty(), s.dirtyAfter);
  }
}

TEST_F(DtmObjectTest, TheClassIdIsTheCoresInEveryState) {
  const std::optional<LifeCycleStep> stages[] = {std::nullopt, LifeCycleStep::PersistInitNew, LifeCycleStep::PrivateDialogEnabled};
  int n = 0;
  for (const auto& last : stages) {
    // Each stage gets a DTM of its own, Positioner_1 to Positioner_3, since a tag already added
    // stays in the frame during the loop.
    const std::wstring tag = L"Positioner_" + std::to_wstring(++n);
    SCOPED_TRACE(tag);
    ASSERT_EQ(AddDtm(tag, last), S_OK);
    CLSID id = GUID_NULL;
    EXPECT_EQ(OnFrame<IPersistStreamInit>(tag, [&](IPersistStreamInit* p) { return p->GetClassID(&id); }), S_OK);
    EXPECT_EQ(id, CLSID_DtmObject);
  }
}

// --- the frame's events -------------------------------------------------------------------------------

TEST_F(DtmObjectTest, AnotherPartysLockKeepsTheDtmFromLockingAndItsUnlockAnswersFalse) {
  ASSERT_EQ(AddDtm(kTag, LifeCycleStep::PrivateDialogEnabled), S_OK);
  // Tries a hold of the DTM's own and gives it back at once, so the probe leaves no hold for the
  // next case.
  auto lockOwn = [&] {
    bool locked = false;
    frame_->RunOnFrameThread([&] {
      CPersistenceManager* data = Core().GetPersistenceManager();
      locked = data->LockDataSet();
      if (locked) data->UnlockDataSet();
    });
    return locked;
  };
  // The counts are the other party's calls. In the last row two locks and one unlock leave the DTM
  // free to lock; if locks were counted, one would remain and lockOwn would return false.
  const struct {
    const char* name;
    int locks;
    int unlocks;
    bool lockedAfter;
  } cases[] = {
      {"unlock without lock", 0, 1, false},
      {"lock", 1, 0, true},
      {"lock, unlock", 1, 1, false},
      {"two locks, one unlock: not counted", 2, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < c.locks; ++i) ASSERT_EQ(frame_->LockByOtherParty(kTag, L"engineer"), S_OK);
    for (int i = 0; i < c.unlocks; ++i) {
      // 99 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the check fails if the answer is
      // left unwritten.
      VARIANT_BOOL answer = 99;
      ASSERT_EQ(frame_->UnlockByOtherParty(kTag, L"engineer", &answer), S_OK);
      EXPECT_EQ(answer, VARIANT_FALSE);
    }
    // From here the record holds only what lockOwn causes: one LockDataSet call when the DTM is
    // free, none when it is blocked.
    frame_->ClearCalls();
    EXPECT_EQ(lockOwn(), !c.lockedAfter);
    // While another party holds it, the frame is not even asked.
    EXPECT_EQ(frame_->CallCount(L"IFdtContainer::LockDataSet"), c.lockedAfter ? 0u : 1u);
    // All cases share one DTM, so a lock still standing must go before the next row.
    if (c.lockedAfter) {
      ASSERT_EQ(frame_->UnlockByOtherParty(kTag, L"engineer"), S_OK);
    }
  }
  EXPECT_TRUE(LinesAt(log_, LOG_LEVEL_ERROR).empty());
}

TEST_F(DtmObjectTest, AChildsChangeReachesTheCoreAndAParameterChangeNothing) {
  ASSERT_EQ(AddDtm(kTag, LifeCycleStep::PrivateDialogEnabled), S_OK);
  // Starting the DTM has already called the core and the frame; both records are emptied so that
  // the checks below see the two events alone.
  Core().ClearCalls();
  frame_->ClearCalls();
  EXPECT_EQ(frame_->ChildParametersChanged(kTag, L"Child_1"), S_OK);
  EXPECT_EQ(frame_->ParametersChangedByOtherParty(kTag, L"<FDT/>"), S_OK);
  // One entry for two events: the child's change is passed on with its tag, while the other
  // party's parameter change adds no second entry.
  EXPECT_EQ(Core().Calls(), std::vector<std::wstring>{L"Callback_OnChildParameterChanged(Child_1)"});
  EXPECT_EQ(State(), DTMState::Configured);
  EXPECT_TRUE(frame_->Calls().empty());
}

}  // namespace
}  // namespace dtmobject
