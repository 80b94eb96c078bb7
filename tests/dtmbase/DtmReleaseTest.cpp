// The end of the DTM object's life: what late calls get once the asynchronous release has taken
// the frame link down, calls from other threads while it goes, and the creations that fail.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dtmbase/MessageDecoupler.h"
#include "tests/dtmbase/DtmObjectRig.h"
#include "tests/dtmbase/FrameLinkRig.h"
#include "tests/dtmbase/WindowClassGone.h"

namespace dtmobject {
namespace {

using frame::LifeCycleStep;
// The frame knows the DTM by this system tag. It differs from kDeviceTag (PV-101) on purpose, so a
// check can tell which of the two an answer or log line carries.
constexpr wchar_t kTag[] = L"Positioner_1";
// Compared with the whole message of a log line, so any text added to that message fails the
// worker and the face tests alike.
const std::wstring kNotInitialized = L"Class is not initialized";

// The level-1 lines written since the mark.
std::vector<LoggedEntry> ErrorsSince(const CapturingLogger& log, size_t mark) {
  // The mark is the number of log entries taken before the step under test. With a mark of 40 and
  // 43 entries now, indexes 40 to 42 are looked at. A mark taken too early counts lines of earlier
  // steps.
  std::vector<LoggedEntry> errors;
  const std::vector<LoggedEntry> entries = log.Entries();
  for (size_t i = mark; i < entries.size(); ++i)
    if (entries[i].level == LOG_LEVEL_ERROR) errors.push_back(entries[i]);
  return errors;
}

// rfind with start position 0 can match only at the very beginning, so this is a prefix test and
// does not search the rest of the text.
bool StartsWith(const std::wstring& text, const std::wstring& prefix) { return text.rfind(prefix, 0) == 0; }

// Tests on this fixture call Release() first. They then work on an object that the frame still
// holds but whose link to the frame is down, which is the state a late caller meets.
class AfterTheRelease : public DtmObjectTest {
 protected:
  // A configured DTM whose release has completed; the frame still holds the object.
  void Release() {
    ASSERT_EQ(AddDtm(kTag, LifeCycleStep::PrivateDialogEnabled), S_OK);
    // The S_OK of this step only says that the release was accepted. Its completion is signalled
    // later through OnPreparedToRelease, hence the wait that follows.
    ASSERT_EQ(frame_->RunStep(kTag, LifeCycleStep::PrepareToRelease), S_OK);
    ASSERT_TRUE(frame_->WaitForCalls(L"IDtmEvents::OnPreparedToRelease", 1, INFINITE));
    // The release's last steps run in the same window message as the signal.
    frame_->RunOnFrameThread([] {});
    // The late calls go through the frame's reference and through the raw pointer behind Core(),
    // so both need an object that is still alive here.
    ASSERT_NE(ObjectOf(kTag), nullptr);
    // Drops what the frame recorded during start-up and release, so that a later check for an
    // empty record speaks of the late calls alone.
    frame_->ClearCalls();
  }
};

// --- every worker -------------------------------------------------------------------------------------

struct LateCall {
  const char* name;
  // The start of the log location. The worker test appends " (" before it compares, so
  // "_PrepareToRelease" does not match a line of "_PrepareToReleaseCommunication".
  const wchar_t* worker;
  // Runs on the frame thread with the object and a slot for the boolean answer. Entries without
  // such an answer leave the slot untouched and set hasResult to false.
  std::function<HRESULT(IUnknown*, VARIANT_BOOL*)> call;
  HRESULT hr;
  bool hasResult;  // the VARIANT_BOOL answer, VARIANT_FALSE
};

// The smart pointer queries the interface from the object and holds a reference until the call has
// returned. Persist, Events and Face work the same way for their interfaces.
HRESULT Dtm(IUnknown* object, const std::function<HRESULT(IDtm*)>& call) { return call(IDtmPtr(object)); }
HRESULT Persist(IUnknown* object, const std::function<HRESULT(IPersistStreamInit*)>& call) {
  return call(_com_ptr_t<IPersistStreamInit>(object));
}
HRESULT Events(IUnknown* object, const std::function<HRESULT(IFdtEvents*)>& call) {
  return call(_com_ptr_t<IFdtEvents>(object));
}
HRESULT WithStream(IUnknown* object, const std::function<HRESULT(IPersistStreamInit*, IStream*)>& call) {
  IStream* stream = nullptr;
  // TRUE makes the stream own its memory block, so the Release below frees both. The call only
  // borrows the stream.
  CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  const HRESULT hr = Persist(object, [&](IPersistStreamInit* p) { return call(p, stream); });
  stream->Release();
  return hr;
}
// The methods take a BSTR, which a plain wide literal is not. The temporary lives to the end of
// the full expression, so it outlasts the call it is passed to.
_bstr_t Text(const wchar_t* text) { return _bstr_t(text); }
// A call with a text answer, which must be null.
HRESULT NullText(const std::function<HRESULT(BSTR*)>& call) {
  BSTR text = nullptr;
  const HRESULT hr = call(&text);
  // A non-fatal check, so that a string returned against expectation is still freed below.
  // SysFreeString accepts null.
  EXPECT_EQ(text, nullptr);
  SysFreeString(text);
  return hr;
}
template <class Itf>
HRESULT Face(IUnknown* object, const std::function<HRESULT(Itf*)>& call) {
  // Itf cannot be deduced from a lambda, so callers name it, as in Face<IDtmParameter>(...).
  return call(_com_ptr_t<Itf>(object));
}

const std::vector<LateCall>& LateCalls() {
  // Built once, on the first call. The failure value depends on the face: the persistence methods
  // return E_FAIL, except IsDirty, whose S_FALSE means "not dirty". The other methods return S_OK
  // and report the failure through VARIANT_FALSE or a null answer, except GetDTMInfo, GetItem and
  // SetItem, which return 0x80040210. A new worker needs its own entry here to be covered.
  static const std::vector<LateCall> calls = {
      {"PersistInitNew", L"CDTMBase::_InitNew (IPersistInit)",
       [](IUnknown* o, VARIANT_BOOL*) { return Persist(o, [](IPersistStreamInit* p) { return p->InitNew(); }); }, E_FAIL, false},
      {"Load", L"CDTMBase::_Load",
       [](IUnknown* o, VARIANT_BOOL*) { return WithStream(o, [](IPersistStreamInit* p, IStream* s) { return p->Load(s); }); },
       E_FAIL, false},
      {"Save", L"CDTMBase::_Save",
       [](IUnknown* o, VARIANT_BOOL*) { return WithStream(o, [](IPersistStreamInit* p, IStream* s) { return p->Save(s, TRUE); }); },
       E_FAIL, false},
      {"GetClassID", L"CDTMBase::_GetClassID",
       [](IUnknown* o, VARIANT_BOOL*) {
         CLSID id = GUID_NULL;
         const HRESULT hr = Persist(o, [&](IPersistStreamInit* p) { return p->GetClassID(&id); });
         EXPECT_EQ(id, GUID_NULL);
         return hr;
       },
       E_FAIL, false},
      {"IsDirty", L"CDTMBase::_IsDirty",
       [](IUnknown* o, VARIANT_BOOL*) { return Persist(o, [](IPersistStreamInit* p) { return p->IsDirty(); }); }, S_FALSE, false},
      {"GetSizeMax", L"CDTMBase::_GetSizeMax",
       [](IUnknown* o, VARIANT_BOOL*) {
         ULARGE_INTEGER size;
         // A start value other than zero, so the check below proves that the method wrote the zero
         // itself.
         size.QuadPart = 77;
         const HRESULT hr = Persist(o, [&](IPersistStreamInit* p) { return p->GetSizeMax(&size); });
         EXPECT_EQ(size.QuadPart, 0u);
         return hr;
       },
       E_FAIL, false},
      {"Environment", L"CDTMBase::_Environment",
       [](IUnknown* o, VARIANT_BOOL* r) { return Dtm(o, [&](IDtm* d) { return d->Environment(Text(kTag), nullptr, r); }); }, S_OK,
       true},
      {"InitNew", L"CDTMBase::_InitNew",
       [](IUnknown* o, VARIANT_BOOL* r) {
         // The document names a device type the core supports, so a refusal comes from the
         // released state and not from the name.
         return Dtm(o, [&](IDtm* d) { return d->InitNew(_bstr_t(DeviceTypeDocument(kSupportedName).c_str()), r); });
       },
       S_OK, true},
      {"Config", L"CDTMBase::_Config", [](IUnknown* o, VARIANT_BOOL* r) { return Dtm(o, [&](IDtm* d) { return d->Config(nullptr, r); }); },
       S_OK, true},
      {"SetCommunication", L"CDTMBase::_SetCommunication",
       [](IUnknown* o, VARIANT_BOOL* r) { return Dtm(o, [&](IDtm* d) { return d->SetCommunication(nullptr, r); }); }, S_OK, true},
      {"PrepareToReleaseCommunication", L"CDTMBase::_PrepareToReleaseCommunication",
       [](IUnknown* o, VARIANT_BOOL* r) { return Dtm(o, [&](IDtm* d) { return d->PrepareToReleaseCommunication(r); }); }, S_OK, true},
      {"ReleaseCommunication", L"CDTMBase::_ReleaseCommunication",
       [](IUnknown* o, VARIANT_BOOL* r) { return Dtm(o, [&](IDtm* d) { return d->ReleaseCommunication(r); }); }, S_OK, true},
      {"PrepareToDelete", L"CDTMBase::_PrepareToDelete",
       [](IUnknown* o, VARIANT_BOOL* r) { return Dtm(o, [&](IDtm* d) { return d->PrepareToDelete(r); }); }, S_OK, true},
      {"PrepareToRelease", L"CDTMBase::_PrepareToRelease",
       [](IUnknown* o, VARIANT_BOOL* r) { return Dtm(o, [&](IDtm* d) { return d->PrepareToRelease(r); }); }, S_OK, true},
      {"SetLanguage", L"CDTMBase::_SetLanguage",
       [](IUnknown* o, VARIANT_BOOL* r) { return Dtm(o, [&](IDtm* d) { return d->SetLanguage(1031, r); }); }, S_OK, true},
      {"PrivateDialogEnabled", L"CDTMBase::_PrivateDialogEnabled",
       [](IUnknown* o, VARIANT_BOOL* r) { return Dtm(o, [&](IDtm* d) { return d->PrivateDialogEnabled(VARIANT_TRUE, r); }); }, S_OK,
       true},
      {"OnChildParameterChanged", L"CDTMBase::_OnChildParameterChanged",
       [](IUnknown* o, VARIANT_BOOL*) { return Events(o, [](IFdtEvents* e) { return e->OnChildParameterChanged(Text(L"Child_1")); }); },
       S_OK, false},
      {"OnParameterChanged", L"CDTMBase::_OnParameterChanged",
       [](IUnknown* o, VARIANT_BOOL*) { return Events(o, [](IFdtEvents* e) { return e->OnParameterChanged(Text(kTag), nullptr); }); },
       S_OK, false},
      {"OnLockDataSet", L"CDTMBase::_OnLockDataSet",
       [](IUnknown* o, VARIANT_BOOL*) { return Events(o, [](IFdtEvents* e) { return e->OnLockDataSet(Text(kTag), Text(L"x")); }); },
       S_OK, false},
      {"OnUnlockDataSet", L"CDTMBase::_OnUnlockDataSet",
       [](IUnknown* o, VARIANT_BOOL* r) { return Events(o, [&](IFdtEvents* e) { return e->OnUnlockDataSet(Text(kTag), Text(L"x"), r); }); },
       S_OK, true},
      {"GetFunctions", L"CDTMBase::_GetFunctions",
       [](IUnknown* o, VARIANT_BOOL*) {
         // NullText supplies the slot and checks it, Dtm supplies the interface, and the HRESULT
         // passes through both back to the table's check.
         return NullText([&](BSTR* t) { return Dtm(o, [&](IDtm* d) { return d->GetFunctions(nullptr, t); }); });
       },
       S_OK, false},
      {"InvokeFunctionRequest", L"CDTMBase::_InvokeFunctionRequest",
       [](IUnknown* o, VARIANT_BOOL* r) { return Dtm(o, [&](IDtm* d) { return d->InvokeFunctionRequest(Text(L"{i}"), nullptr, r); }); },
       S_OK, true},
      {"GetParameters", L"CDTMBase::_GetParameters",
       [](IUnknown* o, VARIANT_BOOL*) {
         return NullText([&](BSTR* t) { return Face<IDtmParameter>(o, [&](IDtmParameter* p) { return p->GetParameters(nullptr, t); }); });
       },
       S_OK, false},
      {"GetInformation", L"CDTMBase::_GetInformation",
       [](IUnknown* o, VARIANT_BOOL*) {
         return NullText([&](BSTR* t) { return Face<IDtmInformation>(o, [&](IDtmInformation* i) { return i->GetInformation(t); }); });
       },
       S_OK, false},
      {"GetActiveXGuid", L"CDTMBase::_GetActiveXGuid",
       [](IUnknown* o, VARIANT_BOOL*) {
         return NullText([&](BSTR* t) {
           return Face<IDtmActiveXInformation>(o, [&](IDtmActiveXInformation* a) { return a->GetActiveXGuid(nullptr, t); });
         });
       },
       S_OK, false},
      {"GetActiveXProgId", L"CDTMBase::_GetActiveXProgId",
       [](IUnknown* o, VARIANT_BOOL*) {
         return NullText([&](BSTR* t) {
           return Face<IDtmActiveXInformation>(o, [&](IDtmActiveXInformation* a) { return a->GetActiveXProgId(nullptr, t); });
         });
       },
       S_OK, false},
      {"SetParameters", L"CDTMBase::_SetParameters",
       [](IUnknown* o, VARIANT_BOOL* r) {
         return Face<IDtmParameter>(o, [&](IDtmParameter* p) { return p->SetParameters(nullptr, Text(L"<FDT/>"), r); });
       },
       S_OK, true},
      {"GetDeviceIdentificationInformation", L"CDTMBase::_GetDeviceIdentificationInformation",
       [](IUnknown* o, VARIANT_BOOL*) {
         return NullText([&](BSTR* t) {
           return Face<IDtmInformation2>(o, [&](IDtmInformation2* i) {
             return i->GetDeviceIdentificationInformation(_bstr_t(DeviceTypeDocument(kSupportedName).c_str()), Text(L"x"), t);
           });
         });
       },
       S_OK, false},
      {"GetChannels", L"CDTMBase::_GetChannels",
       [](IUnknown* o, VARIANT_BOOL*) {
         // Starts as null and must still be null afterwards, so there is no collection to release.
         IFdtChannelCollection* channels = nullptr;
         const HRESULT hr = Face<IDtmChannel>(o, [&](IDtmChannel* c) { return c->GetChannels(&channels); });
         EXPECT_EQ(channels, nullptr);
         return hr;
       },
       S_OK, false},
      {"CloseRequest", L"CDTMBase::_CloseRequest",
       [](IUnknown* o, VARIANT_BOOL*) { return Face<IDTMBaseServices>(o, [](IDTMBaseServices* s) { return s->CloseRequest(Text(L"{ui}")); }); },
       S_OK, false},
      {"GetText", L"CDTMBase::_GetText",
       [](IUnknown* o, VARIANT_BOOL*) {
         return NullText([&](BSTR* t) { return Face<IDTMBaseServices>(o, [&](IDTMBaseServices* s) { return s->GetText(Text(L"K"), t); }); });
       },
       S_OK, false},
      {"LockDataSet", L"CDTMBase::_LockDataSet",
       [](IUnknown* o, VARIANT_BOOL* r) { return Face<IDTMBaseServices>(o, [&](IDTMBaseServices* s) { return s->LockDataSet(r); }); },
       S_OK, true},
      {"UnlockDataSet", L"CDTMBase::_UnlockDataSet",
       [](IUnknown* o, VARIANT_BOOL* r) { return Face<IDTMBaseServices>(o, [&](IDTMBaseServices* s) { return s->UnlockDataSet(r); }); },
       S_OK, true},
      {"GetVersionInfo", L"CDTMBase::_GetVersionInfo",
       [](IUnknown* o, VARIANT_BOOL*) {
         return NullText([&](BSTR* t) { return Face<IDTMBaseServices>(o, [&](IDTMBaseServices* s) { return s->GetVersionInfo(t); }); });
       },
       S_OK, false},
      {"GetDTMInfo", L"CDTMBase::_GetDTMInfo",
       [](IUnknown* o, VARIANT_BOOL*) {
         BSTR document = nullptr;
         const HRESULT hr = Face<IDTMBaseServices>(o, [&](IDTMBaseServices* s) { return s->GetDTMInfo(&document); });
         // The one text answer that is not null: an empty DTMInfo element comes along with the
         // failure code, so NullText does not fit here. The "<null>" text keeps the string from
         // being built from a null pointer and makes a failure readable.
         EXPECT_EQ(std::wstring(document ? document : L"<null>"), L"<DTMInfo/>");
         SysFreeString(document);
         return hr;
       },
       static_cast<HRESULT>(0x80040210), false},
      {"GetItem", L"CDTMBase::_GetItem",
       [](IUnknown* o, VARIANT_BOOL*) {
         VARIANT value;
         // A type other than VT_EMPTY, so the check shows that the method reset the value. VT_I4
         // owns no memory, so nothing is lost when it is overwritten.
         value.vt = VT_I4;
         const HRESULT hr = Face<IDTMBaseServices>(o, [&](IDTMBaseServices* s) { return s->GetItem(Text(L"Tag"), &value); });
         EXPECT_EQ(value.vt, VT_EMPTY);
         return hr;
       },
       static_cast<HRESULT>(0x80040210), false},
      {"SetItem", L"CDTMBase::_SetItem",
       [](IUnknown* o, VARIANT_BOOL* r) {
         return Face<IDTMBaseServices>(o, [&](IDTMBaseServices* s) { return s->SetItem(Text(L"ShowHelp"), _variant_t(1L), r); });
       },
       static_cast<HRESULT>(0x80040210), true},
      {"RegisterActiveXControl", L"CDTMBase::_RegisterActiveXControl",
       [](IUnknown* o, VARIANT_BOOL* r) {
         return Face<IDTMBaseServices>(o, [&](IDTMBaseServices* s) {
           return s->RegisterActiveXControl(Text(L"P"), Text(L"{ui}"), nullptr, VARIANT_TRUE, r);
         });
       },
       S_OK, true},
      {"UnregisterActiveXControl", L"CDTMBase::_UnregisterActiveXControl",
       [](IUnknown* o, VARIANT_BOOL* r) {
         return Face<IDTMBaseServices>(o, [&](IDTMBaseServices* s) { return s->UnregisterActiveXControl(Text(L"{ui}"), VARIANT_TRUE, r); });
       },
       S_OK, true},
  };
  return calls;
}

TEST_F(AfterTheRelease, EveryWorkerAnswersNotInitializedWithItsFailureValue) {
  Release();
  // Start-up and release have called hooks of the core. Without this the check for an empty record
  // at the end would fail on them.
  Core().ClearCalls();
  for (const LateCall& c : LateCalls()) {
    SCOPED_TRACE(c.name);
    // Taken anew for each call, so that exactly one error line can be demanded per worker.
    const size_t mark = log_.Entries().size();
    // 99 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a worker that leaves the slot
    // alone is noticed.
    VARIANT_BOOL result = 99;
    // If the frame had let go of the object, OnFrame would answer E_NOINTERFACE, which no entry of
    // the table expects.
    EXPECT_EQ(OnFrame<IUnknown>(kTag, [&](IUnknown* o) { return c.call(o, &result); }), c.hr);
    if (c.hasResult) {
      EXPECT_EQ(result, VARIANT_FALSE);
    }
    const std::vector<LoggedEntry> errors = ErrorsSince(log_, mark);
    // Fatal, because the lines below index the first entry. A second line would mean that the call
    // went on past its first check.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, kNotInitialized);
    EXPECT_TRUE(StartsWith(errors[0].location, c.worker + std::wstring(L" ("))) << errors[0].location;
    // The line still carries the device tag PV-101, although the system tag can no longer be read
    // after the release.
    EXPECT_EQ(errors[0].context, kDeviceTag);
  }
  // Nothing came back to life, nothing reached the core or the frame.
  EXPECT_EQ(State(), DTMState::Zombie);
  // Covers the hooks that record themselves. Callback_GetTag records nothing, so a read of the tag
  // would not show here.
  EXPECT_TRUE(Core().Calls().empty());
  EXPECT_TRUE(frame_->Calls().empty());
}

// --- the faces ---------------------------------------------------------------------------------------

TEST_F(AfterTheRelease, TheFacesAnswerNotInitializedWithTheirFailureValues) {
  // These methods are called on the core directly, without the COM object in between. Each check
  // holds the failure value that its caller gets: false, null, an empty text or Zombie. Methods
  // without an answer are judged by their log line alone.
  const struct {
    const char* name;
    std::function<void(StandInCore&)> check;
  } cases[] = {
      {"LockDataSet", [](StandInCore& c) { EXPECT_FALSE(c.LockDataSet()); }},
      {"SignalSaveRequest", [](StandInCore& c) { EXPECT_FALSE(c.SignalSaveRequest()); }},
      {"SignalError", [](StandInCore& c) { c.SignalError(L"late"); }},
      {"GetFrameContainer", [](StandInCore& c) { EXPECT_FALSE(c.GetFrameContainer()); }},
      {"GetDtmEvents", [](StandInCore& c) { EXPECT_FALSE(c.GetDtmEvents()); }},
      {"UserDialog", [](StandInCore& c) { EXPECT_EQ(c.UserDialog(L"<FDT/>").length(), 0u); }},
      {"GetState", [](StandInCore& c) { EXPECT_EQ(c.GetState(), DTMState::Zombie); }},
      {"SetState", [](StandInCore& c) { c.SetState(DTMState::NewCreated, true, L""); }},
      {"GetSystemTag", [](StandInCore& c) { EXPECT_EQ(c.GetSystemTag().length(), 0u); }},
      {"GetPersistenceManager", [](StandInCore& c) { EXPECT_EQ(c.GetPersistenceManager(), nullptr); }},
      {"GetChannelDictionary", [](StandInCore& c) { EXPECT_FALSE(c.GetChannelDictionary()); }},
      {"OnMessage", [](StandInCore& c) { c.OnMessage(WM_DECOUPLED_CALL, MakeDecoupledText(L"invoke-7"), 0); }},
  };
  Release();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t mark = log_.Entries().size();
    // Run on the frame thread, as the worker calls are. The core is passed in at this point
    // because the table was built before the release.
    frame_->RunOnFrameThread([&] { c.check(Core()); });
    const std::vector<LoggedEntry> errors = ErrorsSince(log_, mark);
    // One line is due even for GetState, whose answer Zombie is a proper state.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, kNotInitialized);
  }
  // Read after the loop because GetState writes an error line of its own, which would spoil a
  // count. SetState(NewCreated) was among the cases, so this also shows that it changed nothing.
  EXPECT_EQ(State(), DTMState::Zombie);
  EXPECT_TRUE(frame_->Calls().empty());

  // The check and the channel operations pass the answer to their caller.
  frame_->RunOnFrameThread([&] {
    // These four have no failure value to return, so they throw. Each has its own try block, so
    // one exception does not keep the others from running.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { Core().VerifyCondition(IncomingCondition::IDtm_Config); },
             [&] { Core().AddChannel(L"Channel_1", nullptr); },
             [&] { Core().CreateChannel(4, &Core(), 0, 0, 0); },
             [&] { Core().LoadSchemaCache(); },
         }) {
      try {
        call();
        ADD_FAILURE() << "no exception";
      } catch (const CBaseException& e) {
        // The code matters as well as the type: another CBaseException would mean that the call
        // got past the check for the link.
        EXPECT_EQ(e.GetErrorCode(), DTM_E_NOT_INITIALIZED);
      }
    }
  });
}

TEST_F(AfterTheRelease, TheFinalReleaseTerminatesNoMoreAndTheObjectGoes) {
  Release();
  // Taken after the release, so the lines of the link's own shutdown are not counted below.
  const size_t mark = log_.Entries().size();
  ASSERT_EQ(CDtmObject::LiveCount(), 1);
  // Destroying the frame drops its references to the object. From here on dtm_ points at a
  // destroyed object, so nothing below may use Core().
  frame_.reset();
  EXPECT_EQ(CDtmObject::LiveCount(), 0);
  size_t terminates = 0, linkTerminates = 0;
  const std::vector<LoggedEntry> entries = log_.Entries();
  for (size_t i = mark; i < entries.size(); ++i) {
    // The comparison adds 0 or 1. The two prefixes differ right after "CDTMBase", so no line is
    // counted twice.
    terminates += StartsWith(entries[i].location, L"CDTMBase::Terminate (");
    linkTerminates += StartsWith(entries[i].location, L"CDTMBaseImpl::Terminate (");
  }
  // The final release still enters CDTMBase::Terminate once, but finds no link to take down, so
  // CDTMBaseImpl::Terminate must not show up again.
  EXPECT_EQ(terminates, 1u);
  EXPECT_EQ(linkTerminates, 0u);
  EXPECT_TRUE(ErrorsSince(log_, mark).empty());
  // TearDown asks frame_ for its system tags before it resets it, so it needs a frame here.
  frame_ = std::make_unique<frame::StandInFrame>();
}

// --- other threads during the release -------------------------------------------------------------

TEST_F(DtmObjectTest, CallsFromOtherThreadsDuringTheReleaseFindTheLinkOrTheNotInitializedAnswer) {
  ASSERT_EQ(AddDtm(kTag, LifeCycleStep::PrivateDialogEnabled), S_OK);
  StandInCore& core = Core();
  // Set only once the release is complete. A thread that read true before its calls must get the
  // late answers.
  std::atomic<bool> released{false};
  std::atomic<int> lateAnswers{0};
  constexpr int kThreads = 4;
  constexpr int kLateRounds = 20;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      // No step expression: only rounds begun after the release count. A thread makes as many
      // rounds as it can during the release and then exactly 20 more.
      for (int late = 0; late < kLateRounds;) {
        // Must be read before the calls. Read after them, it could be true for answers obtained
        // while the link was still up.
        const bool gone = released.load();
        const LONG state = core.GetState();
        const _bstr_t tag = core.GetSystemTag();
        core.SetStatusNote(L"working");
        core.SignalFunctionChanged();
        const bool busy = core.IsBusy();
        if (gone) {
          EXPECT_EQ(state, DTMState::Zombie);
          EXPECT_EQ(tag.length(), 0u);
          EXPECT_FALSE(busy);
          ++late;
          ++lateAnswers;
        } else {
          // The release may finish between the load and this call, so both the full tag and an
          // empty one are right. Anything else, such as a partial tag, is not.
          EXPECT_TRUE(tag.length() == 0 || tag == _bstr_t(kTag));
        }
      }
      CoUninitialize();
    });
  }
  EXPECT_EQ(frame_->RunStep(kTag, LifeCycleStep::PrepareToRelease), S_OK);
  ASSERT_TRUE(frame_->WaitForCalls(L"IDtmEvents::OnPreparedToRelease", 1, INFINITE));
  // The signal comes before the release's last steps. This waits until the frame thread is through
  // with them, so that released is not set too early.
  frame_->RunOnFrameThread([] {});
  released = true;
  // The threads use the core and locals of this test by reference, so they must end before the
  // test does.
  for (std::thread& t : threads) t.join();
  // 4 threads with 20 late rounds each make 80.
  EXPECT_EQ(lateAnswers.load(), kThreads * kLateRounds);
}

TEST_F(DtmObjectTest, ACallThatATerminateOvertakesGoesOnWithTheFrameLinkItHolds) {
  ASSERT_EQ(AddDtm(kTag, LifeCycleStep::PrivateDialogEnabled), S_OK);
  bool membersKept = false;
  LONG stateSeen = -1;
  // As a Terminate on another thread would do while the frame's PrepareToRelease runs.
  Core().duringPrepareToRelease = [&] {
    // Runs inside the frame's PrepareToRelease, so the link is taken down while that call is still
    // using it.
    Core().Terminate();
    stateSeen = Core().GetState();
    CPersistenceManager* data = Core().GetPersistenceManager();
    // The state is Zombie at once, yet the members stay reachable for the call in progress.
    // IsDirty is really called, which shows a working object and not just a pointer that is not
    // null. The chain stops at a null manager before that.
    membersKept = data && Core().GetDeviceType() && Core().GetUIManager() && Core().GetStateMachine() &&
                  data->IsDirty() == 1;
  };
  VARIANT_BOOL result = 99;
  EXPECT_EQ(OnFrame<IDtm>(kTag, [&](IDtm* d) { return d->PrepareToRelease(&result); }), S_OK);
  // The overtaken call ends with its normal answer, not with the not-initialized one.
  EXPECT_EQ(result, VARIANT_TRUE);
  EXPECT_TRUE(membersKept);
  EXPECT_EQ(stateSeen, DTMState::Zombie);
  // The release that follows finds nothing left to take down, and the members go with the call.
  frame_->RunOnFrameThread([&] {
    // The function refers to locals of this test, so it is removed before they go out of scope.
    Core().duringPrepareToRelease = nullptr;
    // The call that kept the members has returned, so the manager is null now, as after a complete
    // release.
    EXPECT_EQ(Core().GetPersistenceManager(), nullptr);
  });
  EXPECT_EQ(OnFrame<IPersistStreamInit>(kTag, [](IPersistStreamInit* p) { return p->InitNew(); }), E_FAIL);
}

// --- creations that fail -------------------------------------------------------------------------------

// The top-level windows of the thread.
int WindowsOf(DWORD thread) {
  // Carries the thread to look for and the running count through the single LPARAM that
  // EnumWindows passes on. The callback cannot capture, because it must convert to a plain
  // function pointer.
  struct Count {
    DWORD thread;
    int windows = 0;
  } count{thread};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* c = reinterpret_cast<Count*>(data);
        if (GetWindowThreadProcessId(window, nullptr) == c->thread) ++c->windows;
        // TRUE continues the enumeration. FALSE would end it at the first window and make the
        // count too low.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count.windows;
}

TEST_F(DtmObjectTest, AFailedInitializeFailsTheCreationAndLeavesNoWindowBehind) {
  framelink::TempFolder emptySystemFolder;
  const struct {
    const char* name;
    // Both arrangements fit one type because shared_ptr<void> keeps the deleter of the real
    // object. The disturbance lasts as long as the pointer does.
    std::function<std::shared_ptr<void>()> arrange;
    WORD code;
    // Whether start-up got as far as the frame link, which then must be terminated again.
    bool linkStarted;
  } cases[] = {
      {"the message window cannot be created", [] { return std::make_shared<WindowClassGone>(); }, DTM_E_CANNOT_CREATE_OBJECT, false},
      {"the frame link cannot start",
       [&] {
         return std::make_shared<framelink::ScopedEnvironment>("VALVEPOS_SYSTEM_DIR", emptySystemFolder.Path().string());
       },
       DTM_E_COM_OBJECT_NOT_CREATED, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Windows and link starts are compared with their values before the case, not with zero, since
    // the frame thread may have windows of its own.
    const int windows = WindowsOf(frame_->FrameThreadId());
    const ULONG links = CDTMBaseImpl::GetInitializeCount();
    const size_t mark = log_.Entries().size();
    {
      // The inner block ends the disturbance before the checks and before the next case, so each
      // case starts from a normal environment.
      std::shared_ptr<void> arranged = c.arrange();
      EXPECT_EQ(AddDtm(L"Failing", std::nullopt), E_FAIL);
    }
    EXPECT_EQ(CDtmObject::LiveCount(), 0);
    EXPECT_EQ(WindowsOf(frame_->FrameThreadId()), windows);
    // Back at its former value, so a link that was started for the failed object has been given up
    // again.
    EXPECT_EQ(CDTMBaseImpl::GetInitializeCount(), links);

    const std::vector<LoggedEntry> errors = ErrorsSince(log_, mark);
    ASSERT_EQ(errors.size(), 1u);
    // The caller sees E_FAIL in both cases. Only the logged text tells the causes apart, so the
    // expected text is built from the case's error code.
    EXPECT_EQ(errors[0].message, CBaseException(c.code).GetErrorText().wstr());
    bool released = false, linkTerminated = false;
    const std::vector<LoggedEntry> entries = log_.Entries();
    for (size_t i = mark; i < entries.size(); ++i) {
      released |= StartsWith(entries[i].location, L"CDTMBase::AsynchronousReleaseDTM (");
      linkTerminated |= StartsWith(entries[i].location, L"CDTMBaseImpl::Terminate (");
    }
    // The window's last message did not reach the object that failed.
    EXPECT_FALSE(released);
    // Without a message window the link is never reached, so no Terminate line is due. In the
    // second case the link had begun to start and must be taken down.
    EXPECT_EQ(linkTerminated, c.linkStarted);
  }
  // The frame serves on, and a DTM made now starts.
  EXPECT_EQ(AddDtm(kTag, LifeCycleStep::PrivateDialogEnabled), S_OK);
}

}  // namespace
}  // namespace dtmobject
