// The DTM object's life-cycle calls, driven by the stand-in frame in its order of calls: the
// states they reach, what the core is asked, what the frame is told, and how refusals of the
// state machine, the frame link and the core are answered.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dtmbase/UIManager.h"
#include "tests/dtmbase/DtmObjectRig.h"
#include "tests/dtmbase/NotifiedControl.h"

namespace dtmobject {
namespace {

using frame::LifeCycleStep;
constexpr wchar_t kTag[] = L"Positioner_1";

// --- a new DTM, step by step ----------------------------------------------------------------------

TEST_F(DtmObjectTest, ANewDtmGoesFromInitNewThroughItsLifeCycle) {
  ASSERT_EQ(frame_->AddCommunicationNode(L"Modem"), S_OK);
  ASSERT_EQ(AddDtm(kTag, std::nullopt, kSupportedName, L"Modem"), S_OK);
  // Created: the logger is configured first, then the language the language support names.
  EXPECT_EQ(Core().Calls(), (std::vector<std::wstring>{L"ConfigureLogger()", L"Callback_SetLanguage(1033)"}));
  EXPECT_EQ(State(), DTMState::Up);

  const struct {
    LifeCycleStep step;
    LONG state;
  } steps[] = {
      {LifeCycleStep::PersistInitNew, DTMState::NewCreated},
      {LifeCycleStep::Environment, DTMState::NewEnabled},
      {LifeCycleStep::InitNew, DTMState::Running},
      {LifeCycleStep::Config, DTMState::Configured},
      {LifeCycleStep::SetLanguage, DTMState::Configured},
      {LifeCycleStep::PrivateDialogEnabled, DTMState::Configured},
      {LifeCycleStep::SetCommunication, DTMState::CommunicationSet},
      {LifeCycleStep::PrepareToReleaseCommunication, DTMState::CommunicationSet},
      {LifeCycleStep::PreparedToReleaseCommunication, DTMState::CommunicationSet},
      {LifeCycleStep::ReleaseCommunication, DTMState::Configured},
      {LifeCycleStep::PrepareToDelete, DTMState::Destroyed},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(frame::LifeCycleStepName(s.step));
    EXPECT_EQ(frame_->RunStep(kTag, s.step), S_OK);
    EXPECT_EQ(State(), s.state);
  }
  EXPECT_EQ(Core().CallCount(L"Callback_SetDeviceType(MXT310-V2 <Rev1>)"), 1u);
  EXPECT_EQ(Core().CallCount(L"Callback_SetCommunication()"), 1u);
  // The language was current already and the frame allows private dialogs.
  EXPECT_EQ(Core().CallCount(L"Callback_SetLanguage(1033)"), 1u);
  frame_->RunOnFrameThread([&] { EXPECT_TRUE(Core().IsPrivateDialogEnabled()); });
  EXPECT_EQ(frame_->CallCount(L"IDtmEvents::OnPreparedToReleaseCommunication"), 1u);
  EXPECT_TRUE(LinesAt(log_, LOG_LEVEL_ERROR).empty());

  // PrepareToRelease returns first; the frame hears of the release only when the creating thread
  // serves its messages.
  size_t signalledDuringTheCall = 99;
  frame_->RunOnFrameThread([&] {
    EXPECT_EQ(frame_->RunStep(kTag, LifeCycleStep::PrepareToRelease), S_OK);
    EXPECT_EQ(Core().GetState(), DTMState::Zombie);
    signalledDuringTheCall = frame_->CallCount(L"IDtmEvents::OnPreparedToRelease");
  });
  EXPECT_EQ(signalledDuringTheCall, 0u);
  ASSERT_TRUE(frame_->WaitForCalls(L"IDtmEvents::OnPreparedToRelease", 1, INFINITE));
  const frame::CallRecord released = frame_->Calls(L"IDtmEvents::OnPreparedToRelease")[0];
  EXPECT_EQ(released.threadId, frame_->FrameThreadId());
  EXPECT_EQ(released.arguments, std::vector<std::wstring>{kTag});
  EXPECT_TRUE(frame_->Faults().empty());
}

TEST_F(DtmObjectTest, AnUnsupportedDeviceTypeIsRefusedThroughTheErrorMessageAndTheDtmStaysNewEnabled) {
  EXPECT_EQ(AddDtm(kTag, LifeCycleStep::InitNew, kUnknownName), S_FALSE);
  EXPECT_EQ(State(), DTMState::NewEnabled);
  const std::vector<frame::CallRecord> messages = frame_->Calls(L"IDtmEvents::OnErrorMessage");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].arguments, (std::vector<std::wstring>{kTag, L"Device type not supported"}));
  const std::vector<LoggedEntry> errors = LinesAt(log_, LOG_LEVEL_ERROR);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message, L"Device type was not accepted!");
  EXPECT_EQ(errors[0].additionalInfo, DeviceTypeDocument(kUnknownName));
  EXPECT_EQ(errors[0].context, kDeviceTag);
  EXPECT_EQ(Core().CallCount(L"Callback_SetDeviceType(TV-100 <Rev1>)"), 0u);

  // The frame may offer another device type (here: the core learns this one).
  frame_->RunOnFrameThread([&] { Core().supported.insert(kUnknownName); });
  EXPECT_EQ(frame_->RunStep(kTag, LifeCycleStep::InitNew), S_OK);
  EXPECT_EQ(State(), DTMState::Running);
  frame_->RunOnFrameThread([&] { EXPECT_EQ(Core().GetDeviceType()->GetVerInfo_Name().wstr(), kUnknownName); });
}

// --- the core's part in SetCommunication -----------------------------------------------------------

struct CommunicationCase {
  const char* name;
  std::optional<HookAnswer> core;  // unset: the framework's default (ready)
  VARIANT_BOOL result;
  LONG state;
  bool channelHeld;
};

void PrintTo(const CommunicationCase& c, std::ostream* out) { *out << c.name; }

class SetCommunication : public DtmObjectTest, public ::testing::WithParamInterface<CommunicationCase> {};

TEST_P(SetCommunication, KeepsTheChannelOnlyWhenTheCoreIsReady) {
  const CommunicationCase& c = GetParam();
  ASSERT_EQ(frame_->AddCommunicationNode(L"Modem"), S_OK);
  ASSERT_EQ(AddDtm(kTag, LifeCycleStep::PrivateDialogEnabled, kSupportedName, L"Modem"), S_OK);
  if (c.core) Core().Script(L"Callback_SetCommunication", *c.core);

  VARIANT_BOOL result = 99;
  EXPECT_EQ(frame_->RunStep(kTag, LifeCycleStep::SetCommunication, &result), c.result == VARIANT_TRUE ? S_OK : S_FALSE);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(State(), c.state);
  frame_->RunOnFrameThread([&] { EXPECT_EQ(static_cast<bool>(Core().GetFdtCommunication()), c.channelHeld); });
  // A core that throws is logged once by the inner cascade.
  EXPECT_EQ(LinesAt(log_, LOG_LEVEL_ERROR).size(), c.core && c.core->throws ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(DtmObject, SetCommunication,
                         ::testing::Values(CommunicationCase{"ready", std::nullopt, VARIANT_TRUE, DTMState::CommunicationSet, true},
                                           CommunicationCase{"refused", HookAnswer{false}, VARIANT_FALSE, DTMState::Configured, false},
                                           CommunicationCase{"throws", HookAnswer{true, true}, VARIANT_FALSE, DTMState::Configured,
                                                             false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- who tells the frame that the communication may go ---------------------------------------------

TEST_F(DtmObjectTest, PrepareToReleaseCommunicationSignalsAtOnceUnlessTheCoreTakesItOver) {
  const struct {
    const char* name;
    std::optional<HookAnswer> core;
    VARIANT_BOOL result;
    size_t signalledDuringTheCall;
  } cases[] = {
      {"default", std::nullopt, VARIANT_TRUE, 1},
      {"the core signals later", HookAnswer{true, false, true}, VARIANT_TRUE, 0},
      {"the core refuses", HookAnswer{false}, VARIANT_FALSE, 0},
  };
  ASSERT_EQ(frame_->AddCommunicationNode(L"Modem"), S_OK);
  ASSERT_EQ(AddDtm(kTag, LifeCycleStep::PrivateDialogEnabled, kSupportedName, L"Modem"), S_OK);
  ASSERT_EQ(frame_->RunStep(kTag, LifeCycleStep::SetCommunication), S_OK);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    frame_->ClearCalls();
    Core().ClearScripts();
    if (c.core) Core().Script(L"Callback_PrepareToReleaseCommunication", *c.core);
    VARIANT_BOOL result = 99;
    size_t signalled = 99;
    frame_->RunOnFrameThread([&] {
      frame_->RunStep(kTag, LifeCycleStep::PrepareToReleaseCommunication, &result);
      signalled = frame_->CallCount(L"IDtmEvents::OnPreparedToReleaseCommunication");
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(signalled, c.signalledDuringTheCall);
    EXPECT_EQ(State(), DTMState::CommunicationSet);
  }
}

// --- refusals of the state machine --------------------------------------------------------------------

struct RefusalCase {
  const char* name;
  std::optional<LifeCycleStep> reached;  // the frame's sequence up to here
  std::function<HRESULT(IUnknown*, VARIANT_BOOL*)> call;
  HRESULT hr;  // VARIANT_FALSE with S_OK for the IDtm calls
  std::wstring refusal;
  LONG state;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

HRESULT Dtm(IUnknown* object, const std::function<HRESULT(IDtm*)>& call) { return call(IDtmPtr(object)); }
HRESULT Persist(IUnknown* object, const std::function<HRESULT(IPersistStreamInit*)>& call) {
  return call(_com_ptr_t<IPersistStreamInit>(object));
}

class StateMachineRefusal : public DtmObjectTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(StateMachineRefusal, AnswersTheFailureValueWithOneLineOfTheRefusal) {
  const RefusalCase& c = GetParam();
  ASSERT_EQ(AddDtm(kTag, c.reached), S_OK);
  const size_t before = log_.Entries().size();

  VARIANT_BOOL result = 99;
  EXPECT_EQ(OnFrame<IUnknown>(kTag, [&](IUnknown* object) { return c.call(object, &result); }), c.hr);
  if (c.hr == S_OK) {
    EXPECT_EQ(result, VARIANT_FALSE);
  }
  EXPECT_EQ(State(), c.state);

  std::vector<LoggedEntry> errors;
  const std::vector<LoggedEntry> entries = log_.Entries();
  for (size_t i = before; i < entries.size(); ++i)
    if (entries[i].level == LOG_LEVEL_ERROR) errors.push_back(entries[i]);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message, L"Operation rejected by the state machine");
  EXPECT_EQ(errors[0].additionalInfo, c.refusal);
  EXPECT_EQ(errors[0].context, kDeviceTag);
}

BSTR DeviceType() {
  static _bstr_t document(DeviceTypeDocument(kSupportedName).c_str());
  return document;
}

INSTANTIATE_TEST_SUITE_P(
    DtmObject, StateMachineRefusal,
    ::testing::Values(
        RefusalCase{"PersistInitNewTwice", LifeCycleStep::PersistInitNew,
                    [](IUnknown* o, VARIANT_BOOL*) { return Persist(o, [](IPersistStreamInit* p) { return p->InitNew(); }); },
                    E_FAIL, L"IPersistXXX::InitNew [State:NewCreated]", DTMState::NewCreated},
        RefusalCase{"LoadAfterInitNew", LifeCycleStep::Environment,
                    [](IUnknown* o, VARIANT_BOOL*) {
                      return Persist(o, [](IPersistStreamInit* p) {
                        IStream* stream = nullptr;
                        CreateStreamOnHGlobal(nullptr, TRUE, &stream);
                        const HRESULT hr = p->Load(stream);
                        stream->Release();
                        return hr;
                      });
                    },
                    E_FAIL, L"IPersistXXX::Load [State:NewEnabled]", DTMState::NewEnabled},
        RefusalCase{"SaveWhileRunning", LifeCycleStep::InitNew,
                    [](IUnknown* o, VARIANT_BOOL*) {
                      return Persist(o, [](IPersistStreamInit* p) {
                        IStream* stream = nullptr;
                        CreateStreamOnHGlobal(nullptr, TRUE, &stream);
                        const HRESULT hr = p->Save(stream, TRUE);
                        stream->Release();
                        return hr;
                      });
                    },
                    E_FAIL, L"IPersistXXX::Save [State:Running]", DTMState::Running},
        RefusalCase{"EnvironmentTwice", LifeCycleStep::Environment,
                    [](IUnknown* o, VARIANT_BOOL* r) {
                      return Dtm(o, [&](IDtm* d) { return d->Environment(_bstr_t(kTag), nullptr, r); });
                    },
                    S_OK, L"IDtm::Environment [State:NewEnabled]", DTMState::NewEnabled},
        RefusalCase{"InitNewWhileRunning", LifeCycleStep::InitNew,
                    [](IUnknown* o, VARIANT_BOOL* r) { return Dtm(o, [&](IDtm* d) { return d->InitNew(DeviceType(), r); }); },
                    S_OK, L"IDtm::InitNew [State:Running]", DTMState::Running},
        RefusalCase{"ConfigBeforeInitNew", LifeCycleStep::Environment,
                    [](IUnknown* o, VARIANT_BOOL* r) { return Dtm(o, [&](IDtm* d) { return d->Config(nullptr, r); }); },
                    S_OK, L"IDtm::Config [State:NewEnabled]", DTMState::NewEnabled},
        RefusalCase{"SetCommunicationWhileRunning", LifeCycleStep::InitNew,
                    [](IUnknown* o, VARIANT_BOOL* r) { return Dtm(o, [&](IDtm* d) { return d->SetCommunication(nullptr, r); }); },
                    S_OK, L"IDtm::SetCommunication [State:Running]", DTMState::Running},
        RefusalCase{"PrepareToReleaseCommunicationWithoutChannel", LifeCycleStep::Config,
                    [](IUnknown* o, VARIANT_BOOL* r) { return Dtm(o, [&](IDtm* d) { return d->PrepareToReleaseCommunication(r); }); },
                    S_OK, L"IDtm::PrepareToReleaseCommunication [State:Configured]", DTMState::Configured},
        RefusalCase{"ReleaseCommunicationWithoutChannel", LifeCycleStep::Config,
                    [](IUnknown* o, VARIANT_BOOL* r) { return Dtm(o, [&](IDtm* d) { return d->ReleaseCommunication(r); }); },
                    S_OK, L"IDtm::ReleaseCommunication [State:Configured]", DTMState::Configured},
        RefusalCase{"PrepareToDeleteWhileRunning", LifeCycleStep::InitNew,
                    [](IUnknown* o, VARIANT_BOOL* r) { return Dtm(o, [&](IDtm* d) { return d->PrepareToDelete(r); }); },
                    S_OK, L"IDtm::PreparedToDelete [State:Running]", DTMState::Running},
        RefusalCase{"PrepareToReleaseWhileRunning", LifeCycleStep::InitNew,
                    [](IUnknown* o, VARIANT_BOOL* r) { return Dtm(o, [&](IDtm* d) { return d->PrepareToRelease(r); }); },
                    S_OK, L"IDtm::PrepareToRelease [State:Running]", DTMState::Running},
        RefusalCase{"SetLanguageBeforeEnvironment", LifeCycleStep::PersistInitNew,
                    [](IUnknown* o, VARIANT_BOOL* r) { return Dtm(o, [&](IDtm* d) { return d->SetLanguage(1031, r); }); },
                    S_OK, L"IDtm::SetLanguage [State:NewCreated]", DTMState::NewCreated},
        RefusalCase{"PrivateDialogEnabledWhileRunning", LifeCycleStep::InitNew,
                    [](IUnknown* o, VARIANT_BOOL* r) {
                      return Dtm(o, [&](IDtm* d) { return d->PrivateDialogEnabled(VARIANT_TRUE, r); });
                    },
                    S_OK, L"IDtm::PrivateDialogEnabled [State:Running]", DTMState::Running}),
    [](const auto& info) { return std::string(info.param.name); });

// --- a null result pointer ------------------------------------------------------------------------

TEST_F(DtmObjectTest, ANullResultPointerIsAnsweredAtOnceWithOnlyTheEntryLine) {
  const struct {
    const char* name;
    std::function<HRESULT(IUnknown*)> call;
    const wchar_t* worker;
  } cases[] = {
      {"Environment", [](IUnknown* o) { return Dtm(o, [](IDtm* d) { return d->Environment(_bstr_t(kTag), nullptr, nullptr); }); },
       L"CDTMBase::_Environment"},
      {"InitNew", [](IUnknown* o) { return Dtm(o, [](IDtm* d) { return d->InitNew(DeviceType(), nullptr); }); }, L"CDTMBase::_InitNew"},
      {"Config", [](IUnknown* o) { return Dtm(o, [](IDtm* d) { return d->Config(nullptr, nullptr); }); }, L"CDTMBase::_Config"},
      {"SetCommunication", [](IUnknown* o) { return Dtm(o, [](IDtm* d) { return d->SetCommunication(nullptr, nullptr); }); },
       L"CDTMBase::_SetCommunication"},
      {"PrepareToReleaseCommunication", [](IUnknown* o) { return Dtm(o, [](IDtm* d) { return d->PrepareToReleaseCommunication(nullptr); }); },
       L"CDTMBase::_PrepareToReleaseCommunication"},
      {"ReleaseCommunication", [](IUnknown* o) { return Dtm(o, [](IDtm* d) { return d->ReleaseCommunication(nullptr); }); },
       L"CDTMBase::_ReleaseCommunication"},
      {"PrepareToDelete", [](IUnknown* o) { return Dtm(o, [](IDtm* d) { return d->PrepareToDelete(nullptr); }); },
       L"CDTMBase::_PrepareToDelete"},
      {"PrepareToRelease", [](IUnknown* o) { return Dtm(o, [](IDtm* d) { return d->PrepareToRelease(nullptr); }); },
       L"CDTMBase::_PrepareToRelease"},
      {"SetLanguage", [](IUnknown* o) { return Dtm(o, [](IDtm* d) { return d->SetLanguage(1031, nullptr); }); }, L"CDTMBase::_SetLanguage"},
      {"PrivateDialogEnabled", [](IUnknown* o) { return Dtm(o, [](IDtm* d) { return d->PrivateDialogEnabled(VARIANT_FALSE, nullptr); }); },
       L"CDTMBase::_PrivateDialogEnabled"},
      {"GetClassID", [](IUnknown* o) { return Persist(o, [](IPersistStreamInit* p) { return p->GetClassID(nullptr); }); },
       L"CDTMBase::_GetClassID"},
      {"GetSizeMax", [](IUnknown* o) { return Persist(o, [](IPersistStreamInit* p) { return p->GetSizeMax(nullptr); }); },
       L"CDTMBase::_GetSizeMax"},
      {"OnUnlockDataSet",
       [](IUnknown* o) {
         _com_ptr_t<IFdtEvents> events(o);
         return events->OnUnlockDataSet(_bstr_t(kTag), _bstr_t(L"someone"), nullptr);
       },
       L"CDTMBase::_OnUnlockDataSet"},
  };
  // Configured: every IDtm call but Config and the persistence of a new DTM would be served.
  ASSERT_EQ(AddDtm(kTag, LifeCycleStep::PrivateDialogEnabled), S_OK);
  ASSERT_EQ(frame_->LockByOtherParty(kTag, L"someone"), S_OK);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = log_.Entries().size();
    EXPECT_EQ(OnFrame<IUnknown>(kTag, c.call), E_POINTER);
    const std::vector<LoggedEntry> entries = log_.Entries();
    ASSERT_EQ(entries.size(), before + 1);
    EXPECT_EQ(entries.back().level, LOG_LEVEL_LIBRARY_TRACE);
    EXPECT_EQ(entries.back().location.rfind(c.worker + std::wstring(L" ("), 0), 0u) << entries.back().location;
    EXPECT_EQ(State(), DTMState::Configured);
  }
  // The other party's lock stands: the unlock did nothing, and the DTM does not ask the frame.
  frame_->ClearCalls();
  frame_->RunOnFrameThread([&] { EXPECT_FALSE(Core().GetPersistenceManager()->LockDataSet()); });
  EXPECT_EQ(frame_->CallCount(L"IFdtContainer::LockDataSet"), 0u);
  VARIANT_BOOL unlocked = 99;
  ASSERT_EQ(frame_->UnlockByOtherParty(kTag, L"someone", &unlocked), S_OK);
}

// --- refusals of the frame link and the core ----------------------------------------------------------

TEST_F(DtmObjectTest, TheReleaseCallsAreRefusedWhileBusyWithOpenViewsOrByTheCore) {
  enum class Call { PrepareToReleaseCommunication, ReleaseCommunication, PrepareToDelete, PrepareToRelease };
  NotifiedControl control;  // an open user interface
  const struct {
    const char* name;
    Call call;
    std::function<void(StandInCore&)> arrange;
    WORD code;              // the refusal logged; 0: none
    const wchar_t* location;
    bool coreAsked;
  } cases[] = {
      {"busy: PrepareToReleaseCommunication", Call::PrepareToReleaseCommunication, [](StandInCore& c) { c.SetBusy(true); },
       DTM_E_BUSY, L"CDTMBase::_PrepareToReleaseCommunication", false},
      {"busy: PrepareToDelete", Call::PrepareToDelete, [](StandInCore& c) { c.SetBusy(true); }, DTM_E_BUSY,
       L"CDTMBase::PrepareToDelete", false},
      {"busy: PrepareToRelease", Call::PrepareToRelease, [](StandInCore& c) { c.SetBusy(true); }, DTM_E_BUSY,
       L"CDTMBase::PrepareToRelease", false},
      {"open view: PrepareToDelete", Call::PrepareToDelete,
       [&](StandInCore& c) { c.GetUIManager()->RegisterControl(L"ValvePosDtm.Online.UICtrl", L"invoke-1", control.Unknown()); },
       DTM_E_OPEN_VIEWS, L"CDTMBase::PrepareToDelete", true},
      {"core refuses: ReleaseCommunication", Call::ReleaseCommunication,
       [](StandInCore& c) { c.Script(L"Callback_ReleaseCommunication", HookAnswer{false}); }, 0, L"", true},
      {"core refuses: PrepareToDelete", Call::PrepareToDelete,
       [](StandInCore& c) { c.Script(L"Callback_PrepareToDelete", HookAnswer{false}); }, 0, L"", true},
      {"core refuses: PrepareToRelease", Call::PrepareToRelease,
       [](StandInCore& c) { c.Script(L"Callback_PrepareToRelease", HookAnswer{false}); }, 0, L"", true},
  };
  const wchar_t* const hooks[] = {L"Callback_PrepareToReleaseCommunication()", L"Callback_ReleaseCommunication()",
                                  L"Callback_PrepareToDelete()", L"Callback_PrepareToRelease()"};
  ASSERT_EQ(frame_->AddCommunicationNode(L"Modem"), S_OK);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring tag = L"Positioner_" + std::to_wstring(++n);
    ASSERT_EQ(AddDtm(tag, LifeCycleStep::PrivateDialogEnabled, kSupportedName, L"Modem"), S_OK);
    const bool withChannel = c.call == Call::PrepareToReleaseCommunication || c.call == Call::ReleaseCommunication;
    if (withChannel) {
      ASSERT_EQ(frame_->RunStep(tag, LifeCycleStep::SetCommunication), S_OK);
    }
    const LONG state = State();
    frame_->RunOnFrameThread([&] { c.arrange(Core()); });
    const size_t before = log_.Entries().size();

    VARIANT_BOOL result = 99;
    OnFrame<IDtm>(tag, [&](IDtm* d) {
      switch (c.call) {
        case Call::PrepareToReleaseCommunication: return d->PrepareToReleaseCommunication(&result);
        case Call::ReleaseCommunication: return d->ReleaseCommunication(&result);
        case Call::PrepareToDelete: return d->PrepareToDelete(&result);
        case Call::PrepareToRelease: return d->PrepareToRelease(&result);
      }
      return E_UNEXPECTED;
    });
    EXPECT_EQ(result, VARIANT_FALSE);
    EXPECT_EQ(State(), state);
    EXPECT_EQ(Core().CallCount(hooks[static_cast<int>(c.call)]), c.coreAsked ? 1u : 0u);
    std::vector<LoggedEntry> errors;
    const std::vector<LoggedEntry> entries = log_.Entries();
    for (size_t i = before; i < entries.size(); ++i)
      if (entries[i].level == LOG_LEVEL_ERROR) errors.push_back(entries[i]);
    if (c.code == 0) {
      EXPECT_TRUE(errors.empty());
    } else {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].message, CBaseException(c.code).GetErrorText().wstr());
      EXPECT_EQ(errors[0].location.rfind(c.location + std::wstring(L" ("), 0), 0u) << errors[0].location;
    }
    // Back to the core's own answers, with no open view and nothing busy.
    frame_->RunOnFrameThread([&] {
      Core().SetBusy(false);
      Core().GetUIManager()->UnregisterControl(L"invoke-1");
      Core().ClearScripts();
    });
    if (withChannel) {
      ASSERT_EQ(frame_->ReleaseCommunication(tag), S_OK);
    }
  }
}

// --- the frame's arguments ---------------------------------------------------------------------------

TEST_F(DtmObjectTest, ANewLanguageReachesTheCoreAndTheFunctionLabelsTheCurrentOneNothing) {
  const struct {
    LONG language;
    size_t coreCalls;
    size_t functionChanged;
    const wchar_t* current;
  } cases[] = {{1033, 0, 0, L"1033"}, {1031, 1, 1, L"1031"}, {1031, 0, 0, L"1031"}};
  ASSERT_EQ(AddDtm(kTag, LifeCycleStep::PrivateDialogEnabled), S_OK);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    Core().ClearCalls();
    frame_->ClearCalls();
    VARIANT_BOOL result = 99;
    EXPECT_EQ(OnFrame<IDtm>(kTag, [&](IDtm* d) { return d->SetLanguage(c.language, &result); }), S_OK);
    EXPECT_EQ(result, VARIANT_TRUE);
    EXPECT_EQ(Core().CallCount(L"Callback_SetLanguage(" + std::to_wstring(c.language) + L")"), c.coreCalls);
    EXPECT_EQ(frame_->CallCount(L"IDtmEvents::OnFunctionChanged"), c.functionChanged);
    frame_->RunOnFrameThread([&] { EXPECT_EQ(Core().GetLanguage().wstr(), c.current); });
  }
}

TEST_F(DtmObjectTest, PrivateDialogsAreAllowedOnlyByVariantTrue) {
  ASSERT_EQ(AddDtm(kTag, LifeCycleStep::PrivateDialogEnabled), S_OK);
  for (const auto& [enabled, allowed] : std::vector<std::pair<VARIANT_BOOL, bool>>{{VARIANT_FALSE, false}, {VARIANT_TRUE, true}, {1, false}}) {
    SCOPED_TRACE(enabled);
    VARIANT_BOOL result = 99;
    EXPECT_EQ(OnFrame<IDtm>(kTag, [&](IDtm* d) { return d->PrivateDialogEnabled(enabled, &result); }), S_OK);
    EXPECT_EQ(result, VARIANT_TRUE);
    frame_->RunOnFrameThread([&] { EXPECT_EQ(Core().IsPrivateDialogEnabled(), allowed); });
  }
}

TEST_F(DtmObjectTest, PrepareToReleaseOffersAChangedDataSetOnlyWhenConfigured) {
  const struct {
    LifeCycleStep reached;
    size_t saveRequests;
  } cases[] = {{LifeCycleStep::PrivateDialogEnabled, 1}, {LifeCycleStep::Environment, 0}};
  int n = 0;
  for (const auto& c : cases) {
    const std::wstring tag = L"Positioner_" + std::to_wstring(++n);
    SCOPED_TRACE(tag);
    ASSERT_EQ(AddDtm(tag, c.reached), S_OK);
    frame_->ClearCalls();
    // The new data set is dirty; the frame's own close would have saved it first.
    EXPECT_EQ(frame_->RunStep(tag, LifeCycleStep::PrepareToRelease), S_OK);
    EXPECT_EQ(frame_->CallCount(L"IFdtContainer::SaveRequest"), c.saveRequests);
    ASSERT_TRUE(frame_->WaitForCalls(L"IDtmEvents::OnPreparedToRelease", 1, INFINITE));
    EXPECT_EQ(frame_->HasProjectStream(tag), c.saveRequests > 0);
  }
}

}  // namespace
}  // namespace dtmobject
