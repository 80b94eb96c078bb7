// The DTM object's methods reach the core: each forwarded FDT method its worker (the worker's
// entry line in the DTM's log), the communication events nothing, the operations that come with
// the device model a safe answer before it is set up, and the user messages the frame's dialog.
#include <functional>

#include "DtmLibraryRig.h"

namespace dtmcore_test {
namespace {

// The DTM's state after its life cycle up to Environment is NewEnabled; the calls below may be
// refused there by the state machine, but each one passes its worker's entry first.
struct ForwardCase {
  // Label for the failure trace; it does not take part in the check.
  const char* method;
  const char* workerLine;  // the location of the worker's entry line
  // Gets the DTM object as a plain IUnknown and finds its own interface on it, so that rows for
  // different interfaces fit in one table.
  std::function<HRESULT(IUnknown*)> call;
};

// Turns a call on one interface into a call on any IUnknown. The interface is named explicitly
// because a lambda argument gives the compiler nothing to deduce Itf from. The call is captured by
// value, so the result can be stored in a table after the original lambda is gone.
template <class Itf>
std::function<HRESULT(IUnknown*)> Face(std::function<HRESULT(Itf*)> call) {
  return [call](IUnknown* object) {
    _com_ptr_t<Itf> face;
    // QueryInterface hands over a counted reference, which the smart pointer releases when the
    // lambda returns, after the call has finished.
    HRESULT hr = object->QueryInterface(__uuidof(Itf), reinterpret_cast<void**>(&face));
    // An interface the object does not offer gives the QueryInterface error, and the call is not
    // made. In a forwarding table that row then fails, because no entry line appears in the log.
    return FAILED(hr) ? hr : call(face.GetInterfacePtr());
  };
}

// Each test starts with a DTM tagged PV-1 that has been taken through its life cycle as far as
// Environment, and no further. Calls go through Run, which puts them on the frame's thread.
class ForwardingTest : public DtmLibraryTest {
 protected:
  // The base class sets up first, since the registration and the frame used here come from it. The
  // ASSERT ends the set-up on failure, and GoogleTest then skips the test body.
  void SetUp() override {
    DtmLibraryTest::SetUp();
    Register();
    ASSERT_EQ(AddDtm(L"PV-1", frame::LifeCycleStep::Environment), S_OK);
  }
  // Carries one call over to the frame's thread and brings its HRESULT back. The lambda writes to
  // a local by reference, so this relies on RunOnFrameThread returning after the work is done.
  HRESULT Run(const std::function<HRESULT(IUnknown*)>& call) {
    // Starting value that remains if the work is not run at all, so a lost call cannot pass for
    // S_OK.
    HRESULT hr = E_UNEXPECTED;
    Frame().RunOnFrameThread([&] {
      // The reference is taken and dropped inside the lambda, so the object's count is changed on
      // the frame's thread, not on the test's. A missing object gives E_NOINTERFACE.
      _com_ptr_t<IUnknown> object = Frame().DtmObject(L"PV-1");
      hr = object ? call(object.GetInterfacePtr()) : E_NOINTERFACE;
    });
    return hr;
  }
  // Checks the rows by counting log lines before and after the call. Mere presence would prove
  // nothing: Environment already ran in the set-up, and two rows of the first table share the
  // _InitNew line.
  void RunTable(const std::vector<ForwardCase>& cases) {
    for (const ForwardCase& c : cases) {
      SCOPED_TRACE(c.method);
      const size_t before = LogCount(c.workerLine);
      // The HRESULT is dropped on purpose: a worker may refuse the call in the present state and
      // still count as reached.
      Run(c.call);
      // More than before, not exactly one more, so a worker that writes its entry line several
      // times passes too.
      EXPECT_GT(LogCount(c.workerLine), before) << "the worker was not reached";
    }
  }
};

// Most document, site and stream arguments are null, because the row is decided by the worker's
// entry line and not by what the worker makes of its input. The out variables are shared by the
// rows.
TEST_F(ForwardingTest, EveryForwardedMethodReachesItsWorker) {
  VARIANT_BOOL result = VARIANT_FALSE;
  ULARGE_INTEGER size{};
  CLSID classId{};
  _bstr_t tag(L"PV-1");
  RunTable({
      {"IDtm::Environment", "CDTMBase::_Environment (",
       Face<IDtm>([&](IDtm* d) { return d->Environment(tag, nullptr, &result); })},
      {"IDtm::InitNew", "CDTMBase::_InitNew (", Face<IDtm>([&](IDtm* d) { return d->InitNew(nullptr, &result); })},
      {"IDtm::Config", "CDTMBase::_Config (", Face<IDtm>([&](IDtm* d) { return d->Config(nullptr, &result); })},
      {"IDtm::SetCommunication", "CDTMBase::_SetCommunication (",
       Face<IDtm>([&](IDtm* d) { return d->SetCommunication(nullptr, &result); })},
      {"IDtm::PrepareToReleaseCommunication", "CDTMBase::_PrepareToReleaseCommunication (",
       Face<IDtm>([&](IDtm* d) { return d->PrepareToReleaseCommunication(&result); })},
      {"IDtm::ReleaseCommunication", "CDTMBase::_ReleaseCommunication (",
       Face<IDtm>([&](IDtm* d) { return d->ReleaseCommunication(&result); })},
      {"IDtm::SetLanguage", "CDTMBase::_SetLanguage (", Face<IDtm>([&](IDtm* d) { return d->SetLanguage(1033, &result); })},
      {"IDtm::PrivateDialogEnabled", "CDTMBase::_PrivateDialogEnabled (",
       Face<IDtm>([&](IDtm* d) { return d->PrivateDialogEnabled(VARIANT_TRUE, &result); })},
      {"IPersistStreamInit::GetClassID", "CDTMBase::_GetClassID (",
       Face<IPersistStreamInit>([&](IPersistStreamInit* p) { return p->GetClassID(&classId); })},
      {"IPersistStreamInit::IsDirty", "CDTMBase::_IsDirty (",
       Face<IPersistStreamInit>([&](IPersistStreamInit* p) { return p->IsDirty(); })},
      {"IPersistStreamInit::Load", "CDTMBase::_Load (",
       Face<IPersistStreamInit>([&](IPersistStreamInit* p) { return p->Load(nullptr); })},
      {"IPersistStreamInit::Save", "CDTMBase::_Save (",
       Face<IPersistStreamInit>([&](IPersistStreamInit* p) { return p->Save(nullptr, FALSE); })},
      {"IPersistStreamInit::GetSizeMax", "CDTMBase::_GetSizeMax (",
       Face<IPersistStreamInit>([&](IPersistStreamInit* p) { return p->GetSizeMax(&size); })},
      {"IPersistStreamInit::InitNew", "CDTMBase::_InitNew (",
       Face<IPersistStreamInit>([&](IPersistStreamInit* p) { return p->InitNew(); })},
      {"IFdtEvents::OnChildParameterChanged", "CDTMBase::_OnChildParameterChanged (",
       Face<IFdtEvents>([&](IFdtEvents* e) { return e->OnChildParameterChanged(tag); })},
      {"IFdtEvents::OnParameterChanged", "CDTMBase::_OnParameterChanged (",
       Face<IFdtEvents>([&](IFdtEvents* e) { return e->OnParameterChanged(tag, nullptr); })},
      {"IFdtEvents::OnLockDataSet", "CDTMBase::_OnLockDataSet (",
       Face<IFdtEvents>([&](IFdtEvents* e) { return e->OnLockDataSet(tag, nullptr); })},
      {"IFdtEvents::OnUnlockDataSet", "CDTMBase::_OnUnlockDataSet (",
       Face<IFdtEvents>([&](IFdtEvents* e) { return e->OnUnlockDataSet(tag, nullptr, &result); })},
  });
  // Shows that the out argument passes through as well: the variable was zeroed at the start, so
  // the class ID must have been written by the GetClassID row.
  EXPECT_EQ(classId, CLSID_DTMCore);
}

// The function, information, parameter, channel and user-interface-service methods.
TEST_F(ForwardingTest, TheFunctionInformationParameterChannelAndServiceMethodsReachTheirWorkers) {
  VARIANT_BOOL result = VARIANT_FALSE;
  BSTR text = nullptr;
  // Each text answer goes into a freshly emptied out, so that no answer is lost unfreed.
  auto freshText = [&text]() {
    // Frees the answer of the previous text call before handing out the address again. This runs
    // when the row is called, not when the table is built, and the first time it frees null, which
    // SysFreeString accepts.
    SysFreeString(text);
    text = nullptr;
    return &text;
  };
  VARIANT value;
  // Makes the variant a valid VT_EMPTY, as it goes to GetItem for the answer and then to SetItem
  // as the input.
  VariantInit(&value);
  IFdtChannelCollection* channels = nullptr;
  _bstr_t key(L"K");
  // The rows run in the order written, on the same DTM, so the data set is locked before the row
  // that unlocks it.
  RunTable({
      {"IDtm::GetFunctions", "CDTMBase::_GetFunctions (", Face<IDtm>([&](IDtm* d) { return d->GetFunctions(nullptr, freshText()); })},
      {"IDtm::InvokeFunctionRequest", "CDTMBase::_InvokeFunctionRequest (",
       Face<IDtm>([&](IDtm* d) { return d->InvokeFunctionRequest(key, nullptr, &result); })},
      {"IDtmActiveXInformation::GetActiveXGuid", "CDTMBase::_GetActiveXGuid (",
       Face<IDtmActiveXInformation>([&](IDtmActiveXInformation* a) { return a->GetActiveXGuid(nullptr, freshText()); })},
      {"IDtmActiveXInformation::GetActiveXProgId", "CDTMBase::_GetActiveXProgId (",
       Face<IDtmActiveXInformation>([&](IDtmActiveXInformation* a) { return a->GetActiveXProgId(nullptr, freshText()); })},
      {"IDTMBaseServices::CloseRequest", "CDTMBase::_CloseRequest (",
       Face<IDTMBaseServices>([&](IDTMBaseServices* s) { return s->CloseRequest(key); })},
      {"IDTMBaseServices::LockDataSet", "CDTMBase::_LockDataSet (",
       Face<IDTMBaseServices>([&](IDTMBaseServices* s) { return s->LockDataSet(&result); })},
      {"IDTMBaseServices::UnlockDataSet", "CDTMBase::_UnlockDataSet (",
       Face<IDTMBaseServices>([&](IDTMBaseServices* s) { return s->UnlockDataSet(&result); })},
      {"IDTMBaseServices::GetVersionInfo", "CDTMBase::_GetVersionInfo (",
       Face<IDTMBaseServices>([&](IDTMBaseServices* s) { return s->GetVersionInfo(freshText()); })},
      {"IDTMBaseServices::GetDTMInfo", "CDTMBase::_GetDTMInfo (",
       Face<IDTMBaseServices>([&](IDTMBaseServices* s) { return s->GetDTMInfo(freshText()); })},
      {"IDTMBaseServices::RegisterActiveXControl", "CDTMBase::_RegisterActiveXControl (",
       Face<IDTMBaseServices>([&](IDTMBaseServices* s) { return s->RegisterActiveXControl(key, key, nullptr, VARIANT_FALSE, &result); })},
      {"IDTMBaseServices::UnregisterActiveXControl", "CDTMBase::_UnregisterActiveXControl (",
       Face<IDTMBaseServices>([&](IDTMBaseServices* s) { return s->UnregisterActiveXControl(key, VARIANT_FALSE, &result); })},
      {"IDtmInformation::GetInformation", "CDTMBase::_GetInformation (",
       Face<IDtmInformation>([&](IDtmInformation* i) { return i->GetInformation(freshText()); })},
      {"IDtmParameter::GetParameters", "CDTMBase::_GetParameters (",
       Face<IDtmParameter>([&](IDtmParameter* p) { return p->GetParameters(nullptr, freshText()); })},
      {"IDtmParameter::SetParameters", "CDTMBase::_SetParameters (",
       Face<IDtmParameter>([&](IDtmParameter* p) { return p->SetParameters(nullptr, nullptr, &result); })},
      {"IDtmChannel::GetChannels", "CDTMBase::_GetChannels (",
       Face<IDtmChannel>([&](IDtmChannel* c) { return c->GetChannels(&channels); })},
      {"IDtmInformation2::GetDeviceIdentificationInformation", "CDTMBase::_GetDeviceIdentificationInformation (",
       Face<IDtmInformation2>([&](IDtmInformation2* i) { return i->GetDeviceIdentificationInformation(nullptr, key, freshText()); })},
  });
  // GetText, GetItem and SetItem write no line: their rows check the answer.
  BSTR answer = nullptr;
  // An unknown text key is no error: the answer is S_OK and the key itself behind two hash signs,
  // so a missing text can be recognised where it is displayed.
  EXPECT_EQ(Run(Face<IDTMBaseServices>([&](IDTMBaseServices* s) { return s->GetText(_bstr_t(L"NO_SUCH_KEY"), &answer); })), S_OK);
  // With false the _bstr_t takes the string over instead of copying it, and frees it at the end of
  // the statement.
  EXPECT_EQ(_bstr_t(answer, false).wstr(), L"##NO_SUCH_KEY");
  // Reading an unknown item succeeds with an empty variant, whereas writing one, as done next, is
  // an error.
  EXPECT_EQ(Run(Face<IDTMBaseServices>([&](IDTMBaseServices* s) { return s->GetItem(_bstr_t(L"NoSuchItem"), &value); })), S_OK);
  EXPECT_EQ(value.vt, VT_EMPTY);
  // An item the DTM does not know is refused with the framework's "not found" error.
  EXPECT_EQ(Run(Face<IDTMBaseServices>([&](IDTMBaseServices* s) { return s->SetItem(_bstr_t(L"NoSuchItem"), value, &result); })),
            static_cast<HRESULT>(0x80040000 | 0x20C));
  EXPECT_EQ(result, VARIANT_FALSE);
  // The helper frees an answer when the next one is asked for, so the text of the last row is
  // still held here.
  if (text) SysFreeString(text);
  // The collection came with a reference for the caller, which has to be given back; the pointer
  // stays null if GetChannels supplied none.
  if (channels) channels->Release();
}

// Log, life-cycle stage and number of recorded frame calls are taken before the four events and
// compared afterwards. An event that wrote a line, moved the stage or called back into the frame
// would change one of the three.
TEST_F(ForwardingTest, CommunicationEventsAnswerAtOnceAndChangeNothing) {
  const std::string logBefore = Log();
  const frame::DtmStage stage = Frame().Stage(L"PV-1");
  const size_t frameCalls = Frame().Calls().size();
  _bstr_t id(L"{1E2D3C4B-5A69-4788-9A0B-C1D2E3F40516}");
  _bstr_t document(L"<FDT/>");
  // The element type is spelled out because lambdas have distinct types and could not share an
  // array otherwise; it is also the type that Face takes.
  const std::function<HRESULT(IFdtCommunicationEvents*)> calls[] = {
      [&](IFdtCommunicationEvents* e) { return e->OnAbort(id); },
      [&](IFdtCommunicationEvents* e) { return e->OnConnectResponse(id, document); },
      [&](IFdtCommunicationEvents* e) { return e->OnDisconnectResponse(id, document); },
      [&](IFdtCommunicationEvents* e) { return e->OnTransactionResponse(id, document); },
  };
  for (const auto& call : calls) EXPECT_EQ(Run(Face<IFdtCommunicationEvents>(call)), S_OK);
  EXPECT_EQ(Log(), logBefore);
  EXPECT_EQ(Frame().Stage(L"PV-1"), stage);
  EXPECT_EQ(Frame().Calls().size(), frameCalls);
}

TEST_F(ForwardingTest, OperationsOfTheDeviceModelAnswerSafelyBeforeTheModelIsSetUp) {
  // One text for whatever document, identifier or name a call wants; its content does not matter
  // here.
  _bstr_t x(L"x");
  // Each call gets a stale text, a true flag and a number; a text comes back null (or empty, as the
  // row says), the flag and the number as the row says. The DTM has no device type yet, so its
  // device model is not started: what needs it fails (E_FAIL), what does not answers (S_OK), and
  // nothing waits.
  enum Outs { kText = 1, kFlag = 2, kNumber = 4, kEmptyText = 8 };
  // The outs say which of the three out values a row checks; flag and number mean nothing in rows
  // without their bit.
  struct Case {
    const char* name;
    // An int, since combined bits are no longer an Outs value: kText | kNumber gives 5 in the
    // GetParameterDescription row.
    int outs;
    HRESULT hr;
    VARIANT_BOOL flag;
    LONG number;
    // Receives the addresses of all three out values; a row passes on those its method has and
    // leaves the others unnamed.
    std::function<HRESULT(IUnknown*, BSTR*, VARIANT_BOOL*, LONG*)> call;
  };
  // In these rows the cancelling calls succeed with a true flag although nothing is running, while
  // the download, upload and method requests succeed as calls but answer false, meaning not
  // accepted.
  const Case cases[] = {
      {"IDTMCore::Cancel", kFlag, S_OK, VARIANT_TRUE, 0, [&](IUnknown* o, BSTR*, VARIANT_BOOL* b, LONG*) {
         // Face builds the adapter and the trailing (o) runs it at once, already on the frame's
         // thread because the row is called from within Run.
         return Face<IDTMCore>([&](IDTMCore* c) { return c->Cancel(x, b); })(o); }},
      {"IDTMCore::DownloadRequest", kFlag, S_OK, VARIANT_FALSE, 0, [&](IUnknown* o, BSTR*, VARIANT_BOOL* b, LONG*) {
         return Face<IDTMCore>([&](IDTMCore* c) { return c->DownloadRequest(x, x, b); })(o); }},
      {"IDTMCore::UploadRequest", kFlag, S_OK, VARIANT_FALSE, 0, [&](IUnknown* o, BSTR*, VARIANT_BOOL* b, LONG*) {
         return Face<IDTMCore>([&](IDTMCore* c) { return c->UploadRequest(x, x, b); })(o); }},
      {"IParameterAccess::GetLayoutDescription", kText, E_FAIL, VARIANT_FALSE, 0, [&](IUnknown* o, BSTR* s, VARIANT_BOOL*, LONG*) {
         return Face<IParameterAccess>([&](IParameterAccess* p) { return p->GetLayoutDescription(x, 2, s); })(o); }},
      {"IParameterAccess::GetViewDataOfView", kText, E_FAIL, VARIANT_FALSE, 0, [&](IUnknown* o, BSTR* s, VARIANT_BOOL*, LONG*) {
         return Face<IParameterAccess>([&](IParameterAccess* p) { return p->GetViewDataOfView(x, 2, 1, s); })(o); }},
      {"IParameterAccess::GetViewData", kText, E_FAIL, VARIANT_FALSE, 0, [&](IUnknown* o, BSTR* s, VARIANT_BOOL*, LONG*) {
         return Face<IParameterAccess>([&](IParameterAccess* p) { return p->GetViewData(2, x, s); })(o); }},
      {"IParameterAccess::GetParameterDescription", kText | kNumber, E_FAIL, VARIANT_FALSE, 0, [&](IUnknown* o, BSTR* s, VARIANT_BOOL*, LONG* l) {
         // The one row that checks two outs: the failing call must null the text and also bring
         // the number from 77 down to 0.
         return Face<IParameterAccess>([&](IParameterAccess* p) { return p->GetParameterDescription(2, 1, l, s); })(o); }},
      {"IParameterAccess::SetEngineeringValue", kText, E_FAIL, VARIANT_FALSE, 0, [&](IUnknown* o, BSTR* s, VARIANT_BOOL*, LONG*) {
         return Face<IParameterAccess>([&](IParameterAccess* p) { return p->SetEngineeringValue(2, 1, x, s); })(o); }},
      {"IParameterAccess::ReadParameter", kFlag, E_FAIL, VARIANT_FALSE, 0, [&](IUnknown* o, BSTR*, VARIANT_BOOL* b, LONG*) {
         return Face<IParameterAccess>([&](IParameterAccess* p) { return p->ReadParameter(2, x, 1, VARIANT_TRUE, b); })(o); }},
      {"IParameterAccess::PostEditAction", kFlag, E_FAIL, VARIANT_FALSE, 0, [&](IUnknown* o, BSTR*, VARIANT_BOOL* b, LONG*) {
         return Face<IParameterAccess>([&](IParameterAccess* p) { return p->PostEditAction(2, x, 1, VARIANT_TRUE, b); })(o); }},
      {"IParameterAccess::CancelEditRequests", kFlag, S_OK, VARIANT_TRUE, 0, [&](IUnknown* o, BSTR*, VARIANT_BOOL* b, LONG*) {
         return Face<IParameterAccess>([&](IParameterAccess* p) { return p->CancelEditRequests(x, VARIANT_TRUE, b); })(o); }},
      {"IParameterAccess::CancelPostEditRequests", kFlag, S_OK, VARIANT_TRUE, 0, [&](IUnknown* o, BSTR*, VARIANT_BOOL* b, LONG*) {
         return Face<IParameterAccess>([&](IParameterAccess* p) { return p->CancelPostEditRequests(x, VARIANT_TRUE, b); })(o); }},
      {"IParameterAccess::MapFunctionId", kNumber, E_FAIL, VARIANT_FALSE, 77, [&](IUnknown* o, BSTR*, VARIANT_BOOL*, LONG* l) {
         // 77 is the number the loop puts in beforehand, so here a failed mapping is expected to
         // leave the caller's value alone, unlike GetParameterDescription, which resets it.
         return Face<IParameterAccess>([&](IParameterAccess* p) { return p->MapFunctionId(x, l); })(o); }},
      {"IParameterAccess::GetViewLayoutDescription", kText, E_FAIL, VARIANT_FALSE, 0, [&](IUnknown* o, BSTR* s, VARIANT_BOOL*, LONG*) {
         return Face<IParameterAccess>([&](IParameterAccess* p) { return p->GetViewLayoutDescription(x, 2, 1, s); })(o); }},
      {"IMethodInteraction::ExecuteMethod", kFlag, S_OK, VARIANT_FALSE, 0, [&](IUnknown* o, BSTR*, VARIANT_BOOL* b, LONG*) {
         return Face<IMethodInteraction>([&](IMethodInteraction* m) { return m->ExecuteMethod(x, x, b); })(o); }},
      {"IMethodInteraction::CancelMethod", kFlag, S_OK, VARIANT_TRUE, 0, [&](IUnknown* o, BSTR*, VARIANT_BOOL* b, LONG*) {
         return Face<IMethodInteraction>([&](IMethodInteraction* m) { return m->CancelMethod(x, b); })(o); }},
      {"IMethodInteraction::SetMethodResponse", kFlag, S_OK, VARIANT_TRUE, 0, [&](IUnknown* o, BSTR*, VARIANT_BOOL* b, LONG*) {
         return Face<IMethodInteraction>([&](IMethodInteraction* m) { return m->SetMethodResponse(x, b); })(o); }},
      {"IObserveUIAccess::GetObserveUIParams", kText, E_FAIL, VARIANT_FALSE, 0, [&](IUnknown* o, BSTR* s, VARIANT_BOOL*, LONG*) {
         return Face<IObserveUIAccess>([&](IObserveUIAccess* u) { return u->GetObserveUIParams(s); })(o); }},
      // A documentation without a device model is empty.
      {"IDtmDocumentation::GetDocumentation", kEmptyText, S_OK, VARIANT_FALSE, 0, [&](IUnknown* o, BSTR* s, VARIANT_BOOL*, LONG*) {
         return Face<IDtmDocumentation>([&](IDtmDocumentation* d) { return d->GetDocumentation(x, s); })(o); }},
      // Last: an edit session starts the request queue.
      {"IParameterAccess::ManageEditSession", kFlag, S_OK, VARIANT_TRUE, 0, [&](IUnknown* o, BSTR*, VARIANT_BOOL* b, LONG*) {
         return Face<IParameterAccess>([&](IParameterAccess* p) { return p->ManageEditSession(2, 1, x, b); })(o); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A second pointer keeps hold of the old string. A COM out argument is overwritten without
    // freeing what it held, so the test stays its owner and can also tell whether the call
    // replaced it.
    BSTR stale = SysAllocString(L"stale");
    BSTR text = stale;
    // The flag starts true and the number at 77, so a row expecting false or 0 passes only if the
    // call has written it.
    VARIANT_BOOL flag = VARIANT_TRUE;
    LONG number = 77;
    EXPECT_EQ(Run([&](IUnknown* o) { return c.call(o, &text, &flag, &number); }), c.hr);
    if (c.outs & kText) {
      EXPECT_EQ(text, nullptr);
    }
    if (c.outs & kEmptyText) {
      // The old pointer must be gone; a null and a newly allocated empty string both pass, as
      // SysStringLen gives 0 for null.
      EXPECT_NE(text, stale);
      EXPECT_EQ(SysStringLen(text), 0u);
      // Frees a string the call allocated. The stale one is left out because it is freed at the
      // end of the loop and must not be freed twice.
      if (text != stale) SysFreeString(text);
    }
    if (c.outs & kFlag) {
      EXPECT_EQ(flag, c.flag);
    }
    if (c.outs & kNumber) {
      EXPECT_EQ(number, c.number);
    }
    // Needed in every row, as text no longer points to this string once a call has overwritten it.
    SysFreeString(stale);
  }
}

TEST_F(ForwardingTest, UserMessageReachesTheFramesDialog) {
  EXPECT_EQ(Run(Face<IUserInteraction>([&](IUserInteraction* u) {
              return u->ShowUserMessage(1, _bstr_t(L"Title"), _bstr_t(L"Calibration done"));
            })),
            S_OK);
  const std::vector<frame::CallRecord> dialogs = Frame().Calls(L"IFdtDialog::UserDialog");
  // An ASSERT, because the lines below index into the vector; the same goes for the argument
  // count.
  ASSERT_EQ(dialogs.size(), 1u);
  ASSERT_EQ(dialogs[0].arguments.size(), 2u);
  // The frame is told which DTM is speaking by its tag. The message is searched for within the
  // second argument, which may hold more than the bare text.
  EXPECT_EQ(dialogs[0].arguments[0], L"PV-1");
  EXPECT_NE(dialogs[0].arguments[1].find(L"Calibration done"), std::wstring::npos);
}

// The frame's answer is scripted by button name and must come back as the matching number. With no
// name set, default button 4 gives answer 5, so the answer is not simply the default button's
// number handed back.
TEST_F(ForwardingTest, UserDialogAnswersTheFramesButton) {
  struct Case {
    const wchar_t* frameButton;  // empty: the default button
    LONG buttons;
    LONG defaultButton;
    LONG answer;
  } cases[] = {
      {L"buttonNo", 4, 5, 7},
      {L"buttonYes", 4, 6, 6},
      {L"", 2, 4, 5},
      {L"buttonRetry", 3, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frameButton);
    // Has to be set before the call, since the frame answers the dialog while ShowUserDialog is
    // running.
    Frame().SetDialogButton(c.frameButton);
    // -1 is none of the expected answers, so an answer that was not written is noticed.
    LONG answer = -1;
    EXPECT_EQ(Run(Face<IUserInteraction>([&](IUserInteraction* u) {
                return u->ShowUserDialog(2, _bstr_t(L"Title"), _bstr_t(L"Go on?"), c.buttons, c.defaultButton, &answer);
              })),
              S_OK);
    EXPECT_EQ(answer, c.answer);
  }
  // Counted after the loop, so that the dialogs shown there do not disturb the last check.
  const size_t dialogs = Frame().CallCount(L"IFdtDialog::UserDialog");
  EXPECT_EQ(Run(Face<IUserInteraction>([&](IUserInteraction* u) {
              return u->ShowUserDialog(2, _bstr_t(L"Title"), _bstr_t(L"Go on?"), 4, 5, nullptr);
            })),
            E_POINTER);
  // A null answer pointer is refused before the frame is asked: the count is unchanged, so the
  // user does not see a question whose answer could not be delivered.
  EXPECT_EQ(Frame().CallCount(L"IFdtDialog::UserDialog"), dialogs);
}

}  // namespace
}  // namespace dtmcore_test
