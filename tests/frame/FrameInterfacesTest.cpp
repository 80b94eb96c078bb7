// The interfaces of the frame's container: each can be switched off, every call is recorded with
// its arguments and thread, each answers as scripted, and the user dialog, the audit trail and the
// user interfaces behave as a frame's do.
#include <functional>
#include <thread>

#include "FrameTestSupport.h"
#include "platform/xml/MsXml.h"

namespace {

using frame::Answer;
using frame::FrameInterface;

struct FaceCase {
  FrameInterface itf;
  const IID* iid;
};

// Both loops of the switching test run over this list, so an interface missing here is checked
// neither switched off nor while another is off.
std::vector<FaceCase> ContainerFaces() {
  return {
      {FrameInterface::Container, &IID_IFdtContainer},   {FrameInterface::DtmEvents, &IID_IDtmEvents},
      {FrameInterface::DtmEvents2, &IID_IDtmEvents2},    {FrameInterface::AuditTrailEvents, &IID_IDtmAuditTrailEvents},
      {FrameInterface::ActiveX, &IID_IFdtActiveX},       {FrameInterface::Dialog, &IID_IFdtDialog},
      {FrameInterface::Topology, &IID_IFdtTopology},     {FrameInterface::ScanEvents, &IID_IFrameScanEvents},
      {FrameInterface::Navigation, &IID_IFrameNavigation},
  };
}

// Reports just the outcome of the query. The reference a successful query adds is given back at
// once, so the object's count ends as it began; on failure p stays null and nothing is released.
HRESULT Query(IUnknown* object, REFIID iid) {
  IUnknown* p = nullptr;
  HRESULT hr = object->QueryInterface(iid, reinterpret_cast<void**>(&p));
  if (p) p->Release();
  return hr;
}

TEST_F(FrameTest, EachInterfaceCanBeSwitchedOffAlone) {
  CTestDtm* dtm = AddDtm(L"Positioner_1");
  IFdtContainer* container = dtm->container;
  for (const FaceCase& off : ContainerFaces()) {
    // Nine interfaces, each queried with each one off, make 81 queries. With Dialog off,
    // IID_IFdtDialog gives E_NOINTERFACE and the other eight S_OK. The container pointer fetched
    // earlier can still be queried while Container is off: the switch shows in the answer of
    // QueryInterface.
    frame_->SetInterfaceEnabled(off.itf, false);
    for (const FaceCase& c : ContainerFaces())
      EXPECT_EQ(Query(container, *c.iid), c.itf == off.itf ? E_NOINTERFACE : S_OK)
          << frame::InterfaceName(c.itf) << " with " << frame::InterfaceName(off.itf) << " off";
    frame_->SetInterfaceEnabled(off.itf, true);
  }
  // One identity for all faces.
  IUnknown* a = nullptr;
  IUnknown* b = nullptr;
  IDtmEventsPtr events = container;
  // COM compares objects by their IUnknown. The two interface pointers themselves may differ on
  // one object, so they are queried for IUnknown first.
  ASSERT_EQ(container->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a)), S_OK);
  ASSERT_EQ(events->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b)), S_OK);
  EXPECT_EQ(a, b);
  a->Release();
  b->Release();
}

TEST_F(FrameTest, TheTwoFrameExtensionsAnswerUnderTheirConfiguredIds) {
  CTestDtm* dtm = AddDtm(L"Positioner_1");
  const IID configured = MakeGuid("0B5D1F4E-6A7C-4E21-9D3B-2C8F7A6E5D41");
  // These ids are set through free functions, not on frame_, and have to be put back for later
  // tests. The checks up to the reset are EXPECT, so a failed one still lets the reset run.
  platform::fdt::SetFrameScanEventsIid(configured);
  platform::fdt::SetFrameNavigationIid(MakeGuid("0B5D1F4E-6A7C-4E21-9D3B-2C8F7A6E5D42"));
  EXPECT_EQ(Query(dtm->container, configured), S_OK);
  EXPECT_EQ(Query(dtm->container, MakeGuid("0B5D1F4E-6A7C-4E21-9D3B-2C8F7A6E5D42")), S_OK);
  EXPECT_EQ(Query(dtm->container, platform::fdt::kDefaultFrameScanEventsIid), E_NOINTERFACE);
  // GUID_NULL stands for no configured id and brings the default back.
  platform::fdt::SetFrameScanEventsIid(GUID_NULL);
  platform::fdt::SetFrameNavigationIid(GUID_NULL);
  EXPECT_EQ(Query(dtm->container, platform::fdt::kDefaultFrameScanEventsIid), S_OK);
  EXPECT_EQ(Query(dtm->container, configured), E_NOINTERFACE);
}

// One call of each notification; what the record must show.
struct NotificationCase {
  // name is the key for the record and for the scripted answer alike, so it has to match the
  // frame's spelling.
  const wchar_t* name;
  std::function<HRESULT(IFdtContainer*)> call;
  std::vector<std::wstring> arguments;
};

// The expected arguments show how values are recorded as text: VARIANT_TRUE as -1, VARIANT_FALSE
// as 0, a number in decimal with its sign (-3), and a null string as an empty one, as for
// OnParameterChanged and NavigationD.
std::vector<NotificationCase> Notifications() {
  auto events = [](IFdtContainer* c) { return IDtmEventsPtr(c); };
  return {
      {L"IDtmEvents::OnParameterChanged", [=](IFdtContainer* c) { return events(c)->OnParameterChanged(_bstr_t(L"T"), nullptr); }, {L"T", L""}},
      {L"IDtmEvents::OnErrorMessage", [=](IFdtContainer* c) { return events(c)->OnErrorMessage(_bstr_t(L"T"), _bstr_t(L"bad")); }, {L"T", L"bad"}},
      {L"IDtmEvents::OnProgress", [=](IFdtContainer* c) { return events(c)->OnProgress(_bstr_t(L"T"), _bstr_t(L"Upload"), -3, VARIANT_TRUE); },
       {L"T", L"Upload", L"-3", L"-1"}},
      {L"IDtmEvents::OnUploadFinished", [=](IFdtContainer* c) { return events(c)->OnUploadFinished(_bstr_t(L"ID"), VARIANT_FALSE); }, {L"ID", L"0"}},
      {L"IDtmEvents::OnDownloadFinished", [=](IFdtContainer* c) { return events(c)->OnDownloadFinished(_bstr_t(L"ID"), VARIANT_TRUE); }, {L"ID", L"-1"}},
      {L"IDtmEvents::OnApplicationClosed", [=](IFdtContainer* c) { return events(c)->OnApplicationClosed(_bstr_t(L"ID")); }, {L"ID"}},
      {L"IDtmEvents::OnFunctionChanged", [=](IFdtContainer* c) { return events(c)->OnFunctionChanged(_bstr_t(L"T")); }, {L"T"}},
      {L"IDtmEvents::OnChannelFunctionChanged", [=](IFdtContainer* c) { return events(c)->OnChannelFunctionChanged(_bstr_t(L"T"), _bstr_t(L"T/pv")); }, {L"T", L"T/pv"}},
      {L"IDtmEvents::OnPrint", [=](IFdtContainer* c) { return events(c)->OnPrint(_bstr_t(L"T"), _bstr_t(L"<FDT/>")); }, {L"T", L"<FDT/>"}},
      {L"IDtmEvents::OnNavigation", [=](IFdtContainer* c) { return events(c)->OnNavigation(_bstr_t(L"T")); }, {L"T"}},
      {L"IDtmEvents::OnOnlineStateChanged", [=](IFdtContainer* c) { return events(c)->OnOnlineStateChanged(_bstr_t(L"T"), VARIANT_TRUE); }, {L"T", L"-1"}},
      {L"IDtmEvents::OnPreparedToRelease", [=](IFdtContainer* c) { return events(c)->OnPreparedToRelease(_bstr_t(L"T")); }, {L"T"}},
      {L"IDtmEvents::OnPreparedToReleaseCommunication", [=](IFdtContainer* c) { return events(c)->OnPreparedToReleaseCommunication(_bstr_t(L"T")); }, {L"T"}},
      {L"IDtmEvents::OnInvokedFunctionFinished", [=](IFdtContainer* c) { return events(c)->OnInvokedFunctionFinished(_bstr_t(L"ID"), VARIANT_TRUE); }, {L"ID", L"-1"}},
      {L"IDtmEvents::OnScanResponse", [=](IFdtContainer* c) { return events(c)->OnScanResponse(_bstr_t(L"ID"), _bstr_t(L"<Scan/>")); }, {L"ID", L"<Scan/>"}},
      {L"IDtmEvents2::OnStateChanged", [](IFdtContainer* c) { return IDtmEvents2Ptr(c)->OnStateChanged(_bstr_t(L"T"), _bstr_t(L"<State/>")); }, {L"T", L"<State/>"}},
      {L"IDtmAuditTrailEvents::OnAuditTrailEvent", [](IFdtContainer* c) { return IDtmAuditTrailEventsPtr(c)->OnAuditTrailEvent(_bstr_t(L"T"), _bstr_t(L"<Audit/>")); }, {L"T", L"<Audit/>"}},
      {L"IFrameScanEvents::OnScanResponse", [](IFdtContainer* c) { return IFrameScanEventsPtr(c)->OnScanResponse(_bstr_t(L"ID"), _bstr_t(L"x")); }, {L"ID", L"x"}},
      {L"IFrameScanEvents::OnScanHardwareResponse", [](IFdtContainer* c) { return IFrameScanEventsPtr(c)->OnScanHardwareResponse(_bstr_t(L"ID"), _bstr_t(L"y")); }, {L"ID", L"y"}},
      {L"IFrameNavigation::NavigationA", [](IFdtContainer* c) { return IFrameNavigationPtr(c)->NavigationA(_bstr_t(L"a"), _bstr_t(L"b")); }, {L"a", L"b"}},
      {L"IFrameNavigation::NavigationD", [](IFdtContainer* c) { return IFrameNavigationPtr(c)->NavigationD(_bstr_t(L"c"), nullptr); }, {L"c", L""}},
      {L"IFrameNavigation::NavigationC", [](IFdtContainer* c) { return IFrameNavigationPtr(c)->NavigationC(_bstr_t(L"e"), _bstr_t(L"f")); }, {L"e", L"f"}},
      {L"IFrameNavigation::NavigationB", [](IFdtContainer* c) { return IFrameNavigationPtr(c)->NavigationB(_bstr_t(L"g"), _bstr_t(L"h")); }, {L"g", L"h"}},
  };
}

TEST_F(FrameTest, RecordsEveryNotificationWithItsArgumentsAndThreadAndAnswersAsScripted) {
  CTestDtm* dtm = AddDtm(L"Positioner_1");
  IFdtContainer* container = dtm->container;
  frame_->ClearCalls();
  for (const NotificationCase& c : Notifications()) {
    // From a thread of its own: the record names the thread the call ran on.
    HRESULT hr = E_UNEXPECTED;
    DWORD caller = 0;
    // The raw pointer is used here, not a proxy from the global interface table, so the call runs
    // on the calling thread instead of moving to the frame thread.
    std::thread([&] {
      caller = GetCurrentThreadId();
      hr = c.call(container);
    }).join();
    EXPECT_EQ(hr, S_OK) << c.name;
    auto calls = frame_->Calls(c.name);
    ASSERT_EQ(calls.size(), 1u) << c.name;
    EXPECT_EQ(calls[0].arguments, c.arguments) << c.name;
    EXPECT_EQ(calls[0].threadId, caller) << c.name;
    // The node comes from the container the call arrived on, not from the arguments, none of which
    // names Positioner_1 here.
    EXPECT_EQ(calls[0].node, L"Positioner_1") << c.name;

    // The cast is needed because the literal is beyond the range of the signed HRESULT; the
    // value's top bit makes it a failure code. The answer stands for this name alone, so later
    // cases begin with S_OK.
    frame_->SetAnswer(c.name, Answer::Fails(static_cast<HRESULT>(0x80040247)));
    EXPECT_EQ(c.call(container), static_cast<HRESULT>(0x80040247)) << c.name;
    EXPECT_EQ(frame_->CallCount(c.name), 2u) << "a failing call is recorded too: " << c.name;
  }
  // 23 notifications, called twice each, give 46 records; a larger number would mean that one
  // notification also records another call.
  EXPECT_EQ(frame_->Calls().size(), 2 * Notifications().size());
}

TEST_F(FrameTest, AQueuedAnswerServesOneCallBeforeTheStandingAnswer) {
  CTestDtm* dtm = AddDtm(L"Positioner_1");
  frame_->SetAnswer(L"IFdtContainer::LockDataSet", Answer::Bool(VARIANT_FALSE));
  frame_->QueueAnswer(L"IFdtContainer::LockDataSet", Answer::Fails(E_ACCESSDENIED));
  frame_->QueueAnswer(L"IFdtContainer::LockDataSet", Answer::Bool(VARIANT_TRUE));
  std::vector<std::pair<HRESULT, VARIANT_BOOL>> got;
  frame_->RunOnFrameThread([&] {
    // The first two calls use up the queue in order, E_ACCESSDENIED and then VARIANT_TRUE. Calls
    // three and four fall back to the standing VARIANT_FALSE, which is not used up.
    for (int i = 0; i < 4; ++i) {
      // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a result the frame does not write
      // would show.
      VARIANT_BOOL r = 7;
      HRESULT hr = dtm->container->LockDataSet(_bstr_t(L"Positioner_1"), &r);
      got.emplace_back(hr, r);
    }
  });
  // The failing call also writes its result: VARIANT_FALSE in the first pair, not the 7 it was
  // given.
  std::vector<std::pair<HRESULT, VARIANT_BOOL>> expected = {
      {E_ACCESSDENIED, VARIANT_FALSE}, {S_OK, VARIANT_TRUE}, {S_OK, VARIANT_FALSE}, {S_OK, VARIANT_FALSE}};
  EXPECT_EQ(got, expected);
}

TEST_F(FrameTest, ResultCallsRefuseANullResultPointer) {
  CTestDtm* dtm = AddDtm(L"Positioner_1");
  IFdtContainer* c = dtm->container;
  EXPECT_EQ(c->SaveRequest(_bstr_t(L"Positioner_1"), nullptr), E_POINTER);
  EXPECT_EQ(c->GetXmlSchemaPath(nullptr), E_POINTER);
  EXPECT_EQ(IDtmAuditTrailEventsPtr(c)->OnStartTransaction(_bstr_t(L"Positioner_1"), nullptr), E_POINTER);
  EXPECT_EQ(IFdtDialogPtr(c)->UserDialog(_bstr_t(L"Positioner_1"), _bstr_t(L"<FDT/>"), nullptr), E_POINTER);
  EXPECT_EQ(IFdtTopologyPtr(c)->GetDtmForSystemTag(_bstr_t(L"Positioner_1"), nullptr), E_POINTER);
}

// Turns the answer into one comparable string. The two markers keep a missing message apart from a
// message without a resultMessage, and as neither is a button name, a comparison with a button
// fails on both.
std::wstring ResultOf(const std::wstring& answer) {
  MSXML2::IXMLDOMDocumentPtr doc;
  EXPECT_EQ(doc.CreateInstance(CLSID_DOMDocument30), S_OK);
  EXPECT_EQ(doc->loadXML(_bstr_t(answer.c_str())), VARIANT_TRUE);
  MSXML2::IXMLDOMElementPtr message = doc->selectSingleNode(L"//FDTUserMessage");
  if (!message) return L"<no message>";
  // A missing attribute comes back as a variant that is not VT_BSTR, so the type is tested before
  // bstrVal is read.
  _variant_t result = message->getAttribute(L"resultMessage");
  return result.vt == VT_BSTR ? platform::BstrToWString(result.bstrVal) : L"<none>";
}

TEST_F(FrameTest, UserDialogAnswersWithTheChosenOrElseTheDefaultButton) {
  CTestDtm* dtm = AddDtm(L"Positioner_1");
  IFdtDialogPtr dialog = IFdtDialogPtr(dtm->container.p);
  const _bstr_t question(
      L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTUserMessageSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
      L"<FDTUserMessage messageType='messageQuestion' messageButtons='buttonsOkCancel' messageDefault='buttonCancel' "
      L"title='Download'><TextLine fdt:string='Continue?'/></FDTUserMessage></FDT>");
  BSTR answer = nullptr;
  ASSERT_EQ(dialog->UserDialog(_bstr_t(L"Positioner_1"), question, &answer), S_OK);
  EXPECT_EQ(ResultOf(Take(answer)), L"buttonCancel");
  frame_->SetDialogButton(L"buttonOk");
  ASSERT_EQ(dialog->UserDialog(_bstr_t(L"Positioner_1"), question, &answer), S_OK);
  std::wstring text = Take(answer);
  EXPECT_EQ(ResultOf(text), L"buttonOk");
  EXPECT_NE(text.find(L"Continue?"), std::wstring::npos) << "the message itself comes back";

  // A refused document also clears the result, so the caller has nothing to free.
  EXPECT_EQ(dialog->UserDialog(_bstr_t(L"Positioner_1"), _bstr_t(L"not xml"), &answer), E_INVALIDARG);
  EXPECT_EQ(answer, nullptr);
  // A scripted text takes the place of the dialog's own work: the same document that was just
  // refused now gives S_OK.
  frame_->SetAnswer(L"IFdtDialog::UserDialog", Answer::Text(L"<scripted/>"));
  ASSERT_EQ(dialog->UserDialog(_bstr_t(L"Positioner_1"), _bstr_t(L"not xml"), &answer), S_OK);
  EXPECT_EQ(Take(answer), L"<scripted/>");
}

TEST_F(FrameTest, KeepsTheAuditTrailOfEachDtmAndItsTransaction) {
  CTestDtm* dtm = AddDtm(L"Positioner_1");
  IDtmAuditTrailEventsPtr audit = IDtmAuditTrailEventsPtr(dtm->container.p);
  VARIANT_BOOL r = 7;
  // An end without a start is answered, not failed: S_OK with VARIANT_FALSE. r begins at 7 so that
  // the frame has to write it.
  ASSERT_EQ(audit->OnEndTransaction(_bstr_t(L"Positioner_1"), &r), S_OK);
  EXPECT_EQ(r, VARIANT_FALSE) << "no transaction was started";
  ASSERT_EQ(audit->OnStartTransaction(_bstr_t(L"Positioner_1"), &r), S_OK);
  EXPECT_EQ(r, VARIANT_TRUE);
  ASSERT_EQ(audit->OnAuditTrailEvent(_bstr_t(L"Positioner_1"), _bstr_t(L"<first/>")), S_OK);
  ASSERT_EQ(audit->OnAuditTrailEvent(_bstr_t(L"Positioner_1"), _bstr_t(L"<second/>")), S_OK);
  ASSERT_EQ(audit->OnEndTransaction(_bstr_t(L"Positioner_1"), &r), S_OK);
  EXPECT_EQ(r, VARIANT_TRUE);
  // The events come back in the order they were sent; starting and ending the transaction add no
  // entry of their own.
  EXPECT_EQ(frame_->AuditTrail(L"Positioner_1"), (std::vector<std::wstring>{L"<first/>", L"<second/>"}));
}

// A user interface of the tests: it notes how the frame initializes and closes it.
inline constexpr CLSID CLSID_TestControl = MakeGuid("863688CF-86C1-4ABB-B170-8D75C27FD2CC");

// The frame creates the control itself, so the test has no instance to prepare. Static members
// carry what has to be set before creation or read after destruction; the plain members hold what
// Init passed to one instance.
class CTestControl : public CComObjectRootEx<CComMultiThreadModel>, public IDtmActiveXControl {
 public:
  BEGIN_COM_MAP(CTestControl)
  COM_INTERFACE_ENTRY(IDtmActiveXControl)
  COM_INTERFACE_ENTRY2(IDispatch, IDtmActiveXControl)
  END_COM_MAP()
  static inline CTestControl* latest = nullptr;
  static inline VARIANT_BOOL initAnswer = VARIANT_TRUE;
  static inline VARIANT_BOOL releaseAnswer = VARIANT_TRUE;
  // Raised in FinalConstruct and lowered in FinalRelease; 0 after a close shows that the last
  // reference is gone.
  static inline int live = 0;
  // CreateInstance leaves the count at zero; the query takes the first reference, which belongs to
  // the caller. latest holds none, so it may be used only while the frame keeps the control.
  static HRESULT Create(IUnknown*, REFIID iid, void** ppv) {
    CComObject<CTestControl>* c = nullptr;
    HRESULT hr = CComObject<CTestControl>::CreateInstance(&c);
    if (FAILED(hr)) return hr;
    latest = c;
    return c->QueryInterface(iid, ppv);
  }
  HRESULT FinalConstruct() {
    ++live;
    return S_OK;
  }
  void FinalRelease() { --live; }

  std::wstring invokeId, functionCall;
  bool gotDtm = false;
  static inline int prepareCalls = 0;

  STDMETHOD(GetTypeInfoCount)(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  // Copies both strings, whose BSTRs belong to the caller, and notes whether a DTM was passed
  // without keeping a reference to it. A refusal goes into result; the call itself succeeds.
  STDMETHOD(Init)(FdtUUIDString id, FdtXmlDocument call, IDtm* dtm, VARIANT_BOOL* result) override {
    invokeId = platform::BstrToWString(id);
    functionCall = platform::BstrToWString(call);
    gotDtm = dtm != nullptr;
    *result = initAnswer;
    return S_OK;
  }
  // Just answers; letting go of the control is left to whoever holds it. Refused attempts count
  // too.
  STDMETHOD(PrepareToRelease)(VARIANT_BOOL* result) override {
    ++prepareCalls;
    *result = releaseAnswer;
    return S_OK;
  }
};

class FrameControls : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    platform::RegisterBuiltinClass(CLSID_TestControl, L"Test.Control.1", nullptr, &CTestControl::Create);
    // Statics keep their values from test to test in one process, so each test starts by putting
    // them back.
    CTestControl::initAnswer = VARIANT_TRUE;
    CTestControl::releaseAnswer = VARIANT_TRUE;
    CTestControl::prepareCalls = 0;
  }
  void TearDown() override {
    // The frame is taken down first, while the control's class is still registered.
    FrameTest::TearDown();
    platform::UnregisterBuiltinClass(CLSID_TestControl);
  }
  VARIANT_BOOL Open(CTestDtm* dtm) {
    // Starts at 7 so that an unwritten result matches neither VARIANT_BOOL value. The HRESULT is
    // dropped, so a failure has to show through this value.
    VARIANT_BOOL r = 7;
    frame_->RunOnFrameThread([&] {
      IFdtActiveXPtr(dtm->container.p)->OpenActiveXControlRequest(_bstr_t(L"Positioner_1"), _bstr_t(L"<FDT call/>"), &r);
    });
    return r;
  }
  VARIANT_BOOL Close(CTestDtm* dtm, const std::wstring& invokeId) {
    VARIANT_BOOL r = 7;
    frame_->RunOnFrameThread([&] { IFdtActiveXPtr(dtm->container.p)->CloseActiveXControlRequest(_bstr_t(invokeId.c_str()), &r); });
    return r;
  }
};

TEST_F(FrameControls, OpensTheControlTheDtmNamesAndClosesItWhenItAgrees) {
  CTestDtm* dtm = AddDtm(L"Positioner_1");
  EXPECT_EQ(Open(dtm), VARIANT_FALSE) << "the DTM names no control";
  dtm->activeXProgId = L"Test.Control.1";
  ASSERT_EQ(Open(dtm), VARIANT_TRUE);
  CTestControl* control = CTestControl::latest;
  ASSERT_NE(control, nullptr);
  EXPECT_TRUE(control->gotDtm);
  EXPECT_EQ(control->functionCall, L"<FDT call/>");
  ASSERT_EQ(frame_->OpenControls(L"Positioner_1"), std::vector<std::wstring>{control->invokeId});
  GUID parsed{};
  EXPECT_TRUE(platform::ParseGuid(control->invokeId, &parsed)) << "the invoke id is a UUID";

  EXPECT_EQ(Close(dtm, L"not-open"), VARIANT_FALSE);
  CTestControl::releaseAnswer = VARIANT_FALSE;
  EXPECT_EQ(Close(dtm, control->invokeId), VARIANT_FALSE);
  EXPECT_EQ(frame_->OpenControls(L"Positioner_1").size(), 1u) << "a control that refuses stays open";
  CTestControl::releaseAnswer = VARIANT_TRUE;
  // Copied because the close destroys the control, and its member with it.
  const std::wstring invokeId = control->invokeId;
  EXPECT_EQ(Close(dtm, invokeId), VARIANT_TRUE);  // the control goes here
  // The refused and the accepted close make two; the close with an unknown id reached no control.
  EXPECT_EQ(CTestControl::prepareCalls, 2);
  EXPECT_TRUE(frame_->OpenControls(L"Positioner_1").empty());
  EXPECT_EQ(CTestControl::live, 0) << "the frame released the control";
}

TEST_F(FrameControls, ReleasesAControlThatDoesNotInitializeAndForgetsOneThatClosedItself) {
  CTestDtm* dtm = AddDtm(L"Positioner_1");
  dtm->activeXProgId = L"Test.Control.1";
  // Init will return S_OK with VARIANT_FALSE, and the frame treats that as a failed open and drops
  // the control.
  CTestControl::initAnswer = VARIANT_FALSE;
  EXPECT_EQ(Open(dtm), VARIANT_FALSE);
  EXPECT_EQ(CTestControl::live, 0);
  CTestControl::initAnswer = VARIANT_TRUE;
  ASSERT_EQ(Open(dtm), VARIANT_TRUE);
  std::wstring id = CTestControl::latest->invokeId;
  // The DTM reports that the user interface has closed.
  ASSERT_EQ(IDtmEventsPtr(dtm->container.p)->OnApplicationClosed(_bstr_t(id.c_str())), S_OK);
  EXPECT_TRUE(frame_->OpenControls(L"Positioner_1").empty());
  EXPECT_EQ(CTestControl::live, 0);
}

TEST_F(FrameControls, AScriptedOpenKeepsAnInvokeIdThatCanBeClosed) {
  CTestDtm* dtm = AddDtm(L"Positioner_1");
  // activeXProgId stays unset, so no control stands behind this open; the scripted answer alone
  // makes the frame list an id.
  frame_->SetAnswer(L"IFdtActiveX::OpenActiveXControlRequest", Answer::Bool(VARIANT_TRUE));
  ASSERT_EQ(Open(dtm), VARIANT_TRUE);
  auto open = frame_->OpenControls(L"Positioner_1");
  ASSERT_EQ(open.size(), 1u);
  // Close is not scripted. It succeeds without a control to ask.
  EXPECT_EQ(Close(dtm, open[0]), VARIANT_TRUE);
  EXPECT_TRUE(frame_->OpenControls(L"Positioner_1").empty());
}

}  // namespace
