// The frame's console user interface on its own, against a DTM of the test that records what the
// console asks and sends it scripted notifications: the registration, the record of the
// notifications, how method pages are shown and answered (count-down, refreshing and modal pages,
// choices, values, the end of the answers, answers that fit no control, malformed pages), and the
// reading of layouts and view data into the data-set table.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frame/ConsoleMethodPage.h"
#include "frame/ConsoleUserInterface.h"
#include "frame/DispatchWithoutTypeInfo.h"
#include "frame/FrameSteps.h"
#include "platform/com/ComApi.h"
#include "platform/win32/Utf16.h"
#include "platform/xml/MsXml.h"

namespace {

using frame::ConsoleUserInterface;
using frame::UiNotification;

// A DTM as far as the console uses it: IDTMBaseServices records the registration, and
// IMethodInteraction records the method calls and answers each with the notifications the test
// scripted for it, sent to the console before the call returns.
class ScriptedDtm final : public frame::DispatchWithoutTypeInfo<IDtm>,
                          public frame::DispatchWithoutTypeInfo<IDTMBaseServices>,
                          public frame::DispatchWithoutTypeInfo<IMethodInteraction> {
 public:
  // Clears the result first, so an unsupported interface leaves a null pointer beside
  // E_NOINTERFACE.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    // The class inherits IUnknown and IDispatch along three paths, so a plain conversion would be
    // ambiguous. Both are answered through the IDtm base, which gives one stable IUnknown pointer
    // for the object, as COM identity requires.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IDtm) *ppv = static_cast<IDtm*>(this);
    else if (riid == IID_IDTMBaseServices) *ppv = static_cast<IDTMBaseServices*>(this);
    else if (riid == IID_IMethodInteraction) *ppv = static_cast<IMethodInteraction*>(this);
    else return E_NOINTERFACE;
    return S_OK;
  }
  // The counts are fixed because the object is a member of the fixture and lives as long as it
  // does. References taken and dropped by the console must not delete it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  // IDtm: not used by the console.
  STDMETHODIMP Environment(BSTR, IFdtContainer*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP InitNew(FdtXmlDocument, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP Config(FdtXmlDocument, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP SetCommunication(IFdtCommunication*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP PrepareToRelease(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP PrepareToReleaseCommunication(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP ReleaseCommunication(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP PrepareToDelete(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP SetLanguage(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP GetFunctions(FdtXmlDocument, FdtXmlDocument*) override { return E_NOTIMPL; }
  STDMETHODIMP InvokeFunctionRequest(FdtUUIDString, FdtXmlDocument, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP PrivateDialogEnabled(VARIANT_BOOL, VARIANT_BOOL*) override { return E_NOTIMPL; }

  // IDTMBaseServices
  STDMETHODIMP CloseRequest(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP GetText(BSTR, BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP LockDataSet(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP UnlockDataSet(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP GetVersionInfo(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP GetDTMInfo(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP GetItem(BSTR, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP SetItem(BSTR, VARIANT, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP RegisterActiveXControl(BSTR progId, BSTR invokeId, IUnknown* control, VARIANT_BOOL lockDataSet,
                                      VARIANT_BOOL* locked) override {
    // Recorded before the result is returned, so a refused registration appears in the list as
    // well.
    registered.push_back({Text(progId), Text(invokeId), lockDataSet});
    // Kept as a plain pointer without a reference. It can be used for sending until the fixture
    // releases the console in TearDown.
    registeredControl = control;
    *locked = VARIANT_FALSE;
    // S_OK unless a test sets another result to play a DTM that refuses the control.
    return registerResult;
  }
  STDMETHODIMP UnregisterActiveXControl(BSTR invokeId, VARIANT_BOOL unlockDataSet, VARIANT_BOOL* unlocked) override {
    // The call carries no ProgID, so that part of the shared record stays empty, and the lock
    // field holds the unlock flag instead.
    unregistered.push_back({L"", Text(invokeId), unlockDataSet});
    *unlocked = VARIANT_FALSE;
    return S_OK;
  }

  // IMethodInteraction
  STDMETHODIMP ExecuteMethod(BSTR progId, BSTR name, VARIANT_BOOL* accepted) override {
    executed.push_back(Text(progId) + L" " + Text(name));
    *accepted = VARIANT_TRUE;
    // The scripted notifications arrive while the console is still inside its own ExecuteMethod
    // call. It therefore has to accept UpdateUI before the call that caused it has returned.
    Send(onExecute);
    return S_OK;
  }
  // Counts the requests and then sends onCancel, which by default holds the end notification, so a
  // cancelled run can finish in the normal way.
  STDMETHODIMP CancelMethod(BSTR, VARIANT_BOOL* result) override {
    ++cancels;
    *result = VARIANT_TRUE;
    Send(onCancel);
    return S_OK;
  }
  STDMETHODIMP SetMethodResponse(BSTR response, VARIANT_BOOL* result) override {
    responses.push_back(Text(response));
    *result = VARIANT_TRUE;
    // The count includes the response just stored, so the first response sends onResponse[0]. Once
    // the list is used up, the DTM stays silent after further responses.
    const size_t n = responses.size();
    if (n <= onResponse.size()) Send(onResponse[n - 1]);
    return S_OK;
  }

  // Serves both the registrations and the unregistrations; for the latter, lock means whether to
  // unlock the data set.
  struct Registration {
    std::wstring progId, invokeId;
    VARIANT_BOOL lock;
  };
  using Script = std::vector<UiNotification>;

  IUnknown* registeredControl = nullptr;
  HRESULT registerResult = S_OK;
  std::vector<Registration> registered, unregistered;
  std::vector<std::wstring> executed, responses;
  int cancels = 0;
  Script onExecute;
  std::vector<Script> onResponse;  // after the first, second ... response
  // Stands ready in every test, so that a run which gives up still receives the end of the method.
  // A test of a silent DTM has to empty it.
  Script onCancel = {{frame::ui_code::kMethodEnded, L""}};

 private:
  // Takes the length from the BSTR and treats a null one as an empty string, which is how COM
  // defines a null BSTR.
  static std::wstring Text(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }
  void Send(const Script& script) {
    // Queries the registered control for the interface that takes notifications and holds a
    // reference to it for as long as the script is being sent.
    IUpdateUIPtr ui(registeredControl);
    for (const UiNotification& n : script) {
      _variant_t data(n.text.c_str());
      ui->UpdateUI(n.code, data);
    }
  }
};

// Pages as the DTM's built-ins write them.
std::wstring Page(const std::wstring& controls, const std::wstring& data, const std::wstring& response) {
  // Joins layout, control data and prepared response with tabs into one MethodPage. The caption
  // with controlId 1 is always there and supplies the title, so callers number their own controls
  // from 2.
  return L"<MethodPage>\t<UILayoutDescription><ApplicationArea><GenericView layoutManager='SingleColumnLayout' viewId='1'>"
         L"<FdtCaptionControl controlId='1' label='Title'/>" + controls +
         L"</GenericView></ApplicationArea></UILayoutDescription>\t" + data + L"\t" + response + L"</MethodPage>";
}
// Label and tag are the same word, so the text shown for a button is also the answer that presses
// it.
std::wstring Button(const wchar_t* id, const wchar_t* tag) {
  return std::wstring(L"<FdtButtonControl controlId='") + id + L"' label='" + tag + L"' tag='" + tag +
         L"' actionId='0' groupType='1'/>";
}
// The text is not in the layout: the static control has an empty label, and the ControlData with
// the same tag supplies it. The clicked argument names the button that the prepared response
// presses.
std::wstring MessagePage(const std::wstring& text, const std::wstring& buttons, const wchar_t* clicked) {
  return Page(L"<FdtStaticTextControl controlId='2' label='' tag='static_control'/>" + buttons,
              L"<ControlData tag='static_control' label='" + text + L"'/>",
              std::wstring(L"<Response clicked='") + clicked + L"'/>");
}
const std::wstring kAcknowledge = MessagePage(L"Go on?", Button(L"3", L"ok") + Button(L"4", L"cancel"), L"ok");
const std::wstring kPutMessage = MessagePage(L"Done.", Button(L"3", L"ok"), L"ok");
// A page that the DTM counts down by sending it again; cancel is its sole button. The line break
// in the text must come out as a space when the page is described.
const std::wstring kDelay = MessagePage(L"Wait\nDelay for 3 s", Button(L"5", L"cancel"), L"cancel");
// Differs from kPutMessage just in its text and in the controlId of its ok button, 5 instead of 3.
// It is nevertheless read as a refreshing page and kPutMessage as a modal one, so a change to
// either value can change the kind.
const std::wstring kDynamics = MessagePage(L"Travel 12.5 %", Button(L"5", L"ok"), L"ok");
// The options are numbered 0 to 2 by their tags, and an answer gives that number. The prepared
// response starts with the value 0, which the console replaces with the one chosen.
const std::wstring kChoice =
    Page(L"<FdtComboBoxControl controlId='2' label='Step' tag='user_selection'><ChoiceCollection>"
         L"<Choice caption='Coarse' tag='0'/><Choice caption='Middle' tag='1'/><Choice caption='Fine' tag='2'/>"
         L"</ChoiceCollection></FdtComboBoxControl>" +
             Button(L"3", L"ok") + Button(L"4", L"cancel"),
         L"<ControlData tag='user_selection' value='0'/>",
         L"<Response clicked='ok'><Value tag='user_selection' value='0'/></Response>");
// A value page whose control's tag holds an apostrophe.
const std::wstring kApostropheValue =
    Page(L"<FdtNumericControl controlId='3' label='Limit' tag=\"it's\"/>" + Button(L"4", L"ok") + Button(L"5", L"cancel"),
         L"<ControlData tag=\"it's\" label='Limit' value='1.5' unit='mm'/>",
         L"<Response clicked='ok'><Value tag=\"it's\" value='1.5'/></Response>");

constexpr LONG kPage = frame::ui_code::kMethodPage;
constexpr LONG kEnd = frame::ui_code::kMethodEnded;

// The attribute the selection names in the document (empty when none).
std::wstring Selected(const std::wstring& xml, const wchar_t* path) {
  IXMLDOMDocument2Ptr document;
  document.CreateInstance(CLSID_DOMDocument30);
  document->Putasync(VARIANT_FALSE);
  // Text that does not parse gives a marker instead of an empty string, so a broken response
  // cannot pass for one that merely lacks the attribute.
  if (document->loadXML(_bstr_t(xml.c_str())) != VARIANT_TRUE) return L"<no XML>";
  IXMLDOMNodePtr node = document->selectSingleNode(path);
  return node ? std::wstring(node->Gettext().wstr()) : L"";
}

// COM for the documents of a test.
class ComTest : public ::testing::Test {
 protected:
  // Insists on S_OK because S_FALSE would mean that the thread had been initialized before, for
  // instance by a test that did not pair its calls. TearDown supplies the matching CoUninitialize.
  void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK); }
  void TearDown() override { CoUninitialize(); }
};
using ConsoleMethodPageTest = ComTest;
using ConsoleLayoutTest = ComTest;

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    // Create hands over a reference that the fixture owns and gives back in TearDown.
    console_ = ConsoleUserInterface::Create(L"Test.UICtrl");
  }
  void TearDown() override {
    // The console is released while COM is still initialized, since it may hold interface pointers
    // and documents until then.
    console_->Release();
    CoUninitialize();
  }
  // Not part of SetUp, so that a test can first choose the registration result and the scripts. It
  // returns void because the ASSERT macros return from the function they stand in.
  void Init() {
    VARIANT_BOOL ok = VARIANT_FALSE;
    // The cast picks one base explicitly, because the DTM has several bases through which it is an
    // IDispatch.
    ASSERT_EQ(console_->Init(_bstr_t(L"invoke-1"), _bstr_t(L"<FDT/>"), static_cast<IDtm*>(&dtm_), &ok), S_OK);
    ASSERT_EQ(ok, VARIANT_TRUE);
  }
  // Runs the method named m. Answers come from the given list first and then line by line from the
  // input; the end of the input means that there are no more.
  frame::MethodRun Run(std::deque<std::string> given, const std::string& input, std::string* printed = nullptr,
                       DWORD waitMs = 10000) {
    // The answers hold a pointer to this stream, so it has to outlive the call to RunMethod.
    std::istringstream lines(input);
    frame::MethodAnswers answers{std::move(given), &lines};
    std::ostringstream out;
    // The function passed as a parameter runs the work at once on the calling thread, so the
    // script and the replies play out in a fixed order. The wait bound matters when the script
    // stops short; the default of 10000 ms leaves ample room for the others.
    const frame::MethodRun run =
        console_->RunMethod("m", answers, out, [](const std::function<void()>& work) { work(); }, waitMs);
    if (printed) *printed = out.str();
    return run;
  }

  // Members are destroyed after TearDown has released the console, so the DTM outlives the pointer
  // the console has to it.
  ScriptedDtm dtm_;
  ConsoleUserInterface* console_ = nullptr;
};

TEST_F(ConsoleTest, InitRegistersUnderItsProgIdWithoutTheLockAndPrepareToReleaseUnregisters) {
  Init();
  ASSERT_EQ(dtm_.registered.size(), 1u);
  EXPECT_EQ(dtm_.registered[0].progId, L"Test.UICtrl");
  EXPECT_EQ(dtm_.registered[0].invokeId, L"invoke-1");
  EXPECT_EQ(dtm_.registered[0].lock, VARIANT_FALSE);
  EXPECT_TRUE(console_->Registered());

  // Every notification in order, data of another type as its text.
  IUpdateUIPtr ui(dtm_.registeredControl);
  ASSERT_TRUE(ui);
  // The repeated 503 checks that equal notifications are not merged, and the LONG 42 has to appear
  // as the text 42.
  ui->UpdateUI(503, _variant_t(L"Success"));
  ui->UpdateUI(100, _variant_t(static_cast<LONG>(42)));
  ui->UpdateUI(503, _variant_t(L"Success"));
  EXPECT_EQ(console_->Notifications(),
            (std::vector<UiNotification>{{503, L"Success"}, {100, L"42"}, {503, L"Success"}}));
  // A wait time of 0 turns the call into a plain question: three notifications are recorded, so
  // asking for three succeeds and asking for four fails without delay.
  EXPECT_TRUE(console_->WaitForNotifications(3, 0));
  EXPECT_FALSE(console_->WaitForNotifications(4, 0));

  VARIANT_BOOL released = VARIANT_FALSE;
  ASSERT_EQ(console_->PrepareToRelease(&released), S_OK);
  EXPECT_EQ(released, VARIANT_TRUE);
  ASSERT_EQ(dtm_.unregistered.size(), 1u);
  // The invoke ID has to be the one given at registration, since it is all that tells the DTM
  // which control is leaving. No unlock is requested, because no lock was asked for.
  EXPECT_EQ(dtm_.unregistered[0].invokeId, L"invoke-1");
  EXPECT_EQ(dtm_.unregistered[0].lock, VARIANT_FALSE);
  EXPECT_FALSE(console_->Registered());
  // The pointer to the DTM's method interface is dropped as well, so no method can be started
  // through a released console.
  EXPECT_FALSE(console_->MethodInteraction());
}

TEST_F(ConsoleTest, ARefusedRegistrationFailsInit) {
  dtm_.registerResult = E_FAIL;
  // Starts as true so that the check below proves the console wrote false.
  VARIANT_BOOL ok = VARIANT_TRUE;
  // The refusal is reported in the out parameter while the call itself answers S_OK. The DTM's own
  // result remains available from RegistrationResult.
  ASSERT_EQ(console_->Init(_bstr_t(L"invoke-1"), _bstr_t(L"<FDT/>"), static_cast<IDtm*>(&dtm_), &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_EQ(console_->RegistrationResult(), E_FAIL);
  VARIANT_BOOL released = VARIANT_FALSE;
  console_->PrepareToRelease(&released);
  // Releasing after a refused registration must not unregister, as the DTM never accepted the
  // control.
  EXPECT_TRUE(dtm_.unregistered.empty());
}

// How the console goes through a method's pages: the DTM's script, the answers, and what the
// console sent back.
struct RunCase {
  std::string name;
  ScriptedDtm::Script onExecute;
  std::vector<ScriptedDtm::Script> onResponse;
  // The given answers are used up before the input lines are read; some cases supply more than the
  // run needs to show that the surplus is not consumed.
  std::deque<std::string> given;
  std::string input;
  // Expected: the pressed buttons of the responses in order, with the value of a value control.
  std::vector<std::pair<std::wstring, std::wstring>> sent;
  int cancels;
  // In these cases 0 covers a normal end and a cancel at the end of the input, 1 a page that
  // cannot be read, and 2 an answer that fits no control.
  int exitCode;
  // Repeats of a refreshing or count-down page count once, and a page that cannot be read does not
  // count.
  int pages;
};
// GoogleTest finds this by its name and prints the case name in messages instead of the raw bytes
// of the struct.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class ConsoleRunTest : public ConsoleTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(ConsoleRunTest, AnswersAsTheOnlineUserInterfaceDoes) {
  const RunCase& c = GetParam();
  dtm_.onExecute = c.onExecute;
  dtm_.onResponse = c.onResponse;
  Init();
  std::string printed;
  const frame::MethodRun run = Run(c.given, c.input, &printed);
  // Adds what the console printed to any failure below, which shows the pages and where the run
  // went astray.
  SCOPED_TRACE(printed);
  EXPECT_EQ(dtm_.executed, std::vector<std::wstring>{L"Test.UICtrl m"});
  // Stops the test on a different number of responses, because the loop indexes both lists by the
  // expected size.
  ASSERT_EQ(dtm_.responses.size(), c.sent.size());
  for (size_t i = 0; i < c.sent.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Selected(dtm_.responses[i], L"//@clicked"), c.sent[i].first);
    // An empty expected value means that the value is not checked, as for pages that have buttons
    // alone.
    if (!c.sent[i].second.empty()) {
      EXPECT_EQ(Selected(dtm_.responses[i], L"//Response/Value/@value"), c.sent[i].second);
    }
  }
  EXPECT_EQ(dtm_.cancels, c.cancels);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.step << ": " << run.answer;
  EXPECT_EQ(run.pages, c.pages);
  // Holds for the cancelled cases too, because the default cancel script sends the end
  // notification.
  EXPECT_TRUE(run.ended);
}

// The inner lists of onResponse follow the responses: the first list is sent after the first
// answer, the second after the second. A case that expects a cancel leaves it empty, since nothing
// is answered.
std::vector<RunCase> RunCases() {
  const UiNotification end{kEnd, L""};
  // Repetition is judged by kind, not by equal text. After one ok, kDynamics arrives three more
  // times and needs no further answer, giving one page; kChoice sent twice is two questions,
  // answered 1 and 2. In the mixed case ok comes from the given list, 2 from the input, and the
  // empty line accepts the last page with its prepared value 1.5. An answer of 3 to kChoice fits
  // nothing, as the tags end at 2.
  return {
      {"ACountDownPageIsNeverAnswered",
       {{kPage, kDelay}, {kPage, kDelay}, end}, {}, {"ok"}, "", {}, 0, 0, 1},
      {"ARefreshingPageReSentThreeTimesTakesOneAnswer",
       {{kPage, kDynamics}}, {{{kPage, kDynamics}, {kPage, kDynamics}, {kPage, kDynamics}, end}}, {"ok", "ok"}, "",
       {{L"ok", L""}}, 0, 0, 1},
      {"TwoIdenticalChoicePagesTakeTwoAnswers",
       {{kPage, kChoice}}, {{{kPage, kChoice}}, {end}}, {"1", "2"}, "", {{L"ok", L"1"}, {L"ok", L"2"}}, 0, 0, 2},
      {"APutMessagePageIsNoRefreshingPage",
       {{kPage, kPutMessage}}, {{{kPage, kPutMessage}}, {end}}, {"ok", "ok"}, "", {{L"ok", L""}, {L"ok", L""}}, 0, 0, 2},
      {"AValueWhoseTagHasAnApostropheIsSet",
       {{kPage, kApostropheValue}}, {{end}}, {"7.25"}, "", {{L"ok", L"7.25"}}, 0, 0, 1},
      {"AButtonTagPressesThatButton",
       {{kPage, kAcknowledge}}, {{end}}, {"cancel"}, "", {{L"cancel", L""}}, 0, 0, 1},
      {"InputLinesFollowTheGivenAnswersAndAnEmptyLineIsOk",
       {{kPage, kAcknowledge}}, {{{kPage, kChoice}}, {{kPage, kApostropheValue}}, {end}}, {"ok"}, "2\n\n",
       {{L"ok", L""}, {L"ok", L"2"}, {L"ok", L"1.5"}}, 0, 0, 3},
      {"TheEndOfTheInputCancelsTheMethod",
       {{kPage, kAcknowledge}}, {}, {}, "", {}, 1, 0, 1},
      {"AnAnswerThatFitsNoControlCancelsAndEndsWithTwo",
       {{kPage, kAcknowledge}}, {}, {"7"}, "", {}, 1, 2, 1},
      {"AChoiceThePageDoesNotOfferFitsNoControl",
       {{kPage, kChoice}}, {}, {"3"}, "", {}, 1, 2, 1},
      {"AMalformedPageCancelsAndEndsWithOne",
       {{kPage, L"<MethodPage><UILayoutDescription>"}}, {}, {"ok"}, "", {}, 1, 1, 0},
      {"ParameterEventsAndOtherCodesDoNotTakeAnswers",
       {{100, L"108"}, {1600, L"x"}, {kPage, kAcknowledge}}, {{{100, L"109"}, {100, L"108"}, end}}, {"ok"}, "",
       {{L"ok", L""}}, 0, 0, 1},
  };
}

// The case names become part of the test names, so they have to be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Pages, ConsoleRunTest, ::testing::ValuesIn(RunCases()),
                         [](const ::testing::TestParamInfo<RunCase>& info) { return info.param.name; });

TEST_F(ConsoleTest, TheParameterEventsOfTheRunAreKeptInTheirFirstOrder) {
  dtm_.onExecute = {{100, L"108"}, {100, L"174"}, {100, L"108"}, {kEnd, L""}};
  Init();
  const frame::MethodRun run = Run({}, "");
  // The texts are turned into numbers and repeats are dropped: 108, 174, 108 gives 108, 174. They
  // are not pages, so the page count stays 0 and no answer is needed.
  EXPECT_EQ(run.parameterEvents, (std::vector<LONG>{108, 174}));
  EXPECT_EQ(run.pages, 0);
}

TEST_F(ConsoleTest, ARunWithoutTheNextNotificationEndsAtTheBound) {
  dtm_.onExecute = {{kPage, kAcknowledge}};
  dtm_.onResponse = {{}};  // the DTM goes silent after the answer
  // Replaces the default end notification, so even the cancel is met with silence.
  dtm_.onCancel = {};
  Init();
  // The bound of 20 ms keeps the test short, since the wait is certain to run out here.
  const frame::MethodRun run = Run({"ok"}, "", nullptr, 20);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.step.find("waiting for the next notification"), std::string::npos) << run.step;
  // The run gives up and cancels once, yet reports that the method did not end, because no end
  // notification ever came. The caller can tell this from a cancel that the DTM confirmed.
  EXPECT_FALSE(run.ended);
  EXPECT_EQ(dtm_.cancels, 1);
}

TEST_F(ConsoleMethodPageTest, ReadsTheKindTitleTextsAndControlsOfAPage) {
  struct Case {
    const char* name;
    std::wstring xml;
    frame::ConsoleMethodPage::Kind kind;
    std::string described;
  };
  using Kind = frame::ConsoleMethodPage::Kind;
  // The description is the title, then the text or label, then the possible answers in brackets. A
  // choice shows its number before its caption, a value shows its current content and unit, and
  // buttons follow in page order. These strings are compared exactly, so any change to the format
  // shows here.
  const Case cases[] = {
      {"acknowledge", kAcknowledge, Kind::Modal, "Title: Go on? [ok | cancel]"},
      {"put message", kPutMessage, Kind::Modal, "Title: Done. [ok]"},
      {"delay", kDelay, Kind::CountDown, "Title: Wait Delay for 3 s [cancel]"},
      {"dynamics", kDynamics, Kind::Refreshing, "Title: Travel 12.5 % [ok]"},
      {"choice", kChoice, Kind::Modal, "Title: Step [0 Coarse | 1 Middle | 2 Fine | ok | cancel]"},
      {"value", kApostropheValue, Kind::Modal, "Title: Limit [value 1.5 mm | ok | cancel]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const frame::ConsoleMethodPage page(c.xml);
    ASSERT_TRUE(page.Valid()) << page.Fault();
    EXPECT_EQ(page.PageKind(), c.kind);
    EXPECT_EQ(page.Describe(), c.described);
  }
  // Covers empty text, XML that is not closed, a different root element and a layout without an
  // application area. The constructor must not throw for these but report them through Valid.
  for (const wchar_t* bad : {L"", L"<MethodPage>", L"<Other/>", L"<MethodPage><UILayoutDescription/></MethodPage>"}) {
    SCOPED_TRACE(platform::ToUtf8(bad));
    EXPECT_FALSE(frame::ConsoleMethodPage(bad).Valid());
  }
}

// ------------------------------------------------------------------------------------------------
// Layouts and view data

const wchar_t kLayout[] =
    L"<UILayoutDescription progId='Test.UICtrl'><NavigationArea hide='0'>"
    L"<Entry label='Device' assignedApplicationViewId='10' tag='RootItem'>"
    L"<Entry label='Setup' assignedApplicationViewId='11'><Entry label='Travel' assignedApplicationViewId='13'/></Entry>"
    L"<Entry label='Review' assignedApplicationViewId='12'/></Entry></NavigationArea>"
    L"<ApplicationArea enableIconTooltip='1'><GenericView viewId='0' layoutManager='SingleColumnLayout'/>"
    L"</ApplicationArea></UILayoutDescription>";

TEST_F(ConsoleLayoutTest, TheNavigationIsReadDepthFirstWithThePathOfEachEntry) {
  std::vector<frame::NavigationEntry> entries;
  ASSERT_TRUE(frame::ReadNavigation(kLayout, entries));
  // Stops here on a wrong count, as the loop below indexes the entries by position.
  ASSERT_EQ(entries.size(), 4u);
  const std::vector<std::pair<std::wstring, std::vector<std::wstring>>> expected = {
      {L"10", {L"Device"}},
      {L"11", {L"Device", L"Setup"}},
      {L"13", {L"Device", L"Setup", L"Travel"}},
      {L"12", {L"Device", L"Review"}}};
  // Travel comes before Review because the children of Setup are read before its next sibling. A
  // path runs from the outermost entry to the entry itself, so its last element equals the label.
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(entries[i].viewId, expected[i].first);
    EXPECT_EQ(entries[i].path, expected[i].second);
    EXPECT_EQ(entries[i].label, expected[i].second.back());
  }
  EXPECT_FALSE(frame::ReadNavigation(L"<UILayoutDescription>", entries));
}

TEST_F(ConsoleLayoutTest, AParameterIsShownInItsFirstViewAndNamedInTheLaterOnes) {
  // Shared by all the views below, because whether a parameter is new or repeated depends on the
  // views added before. The order of the calls therefore matters.
  frame::DataSetTable table;
  frame::DataSetTable::View setup{L"11", L"Setup", {}, {}};
  // Four controls give two rows. The method entry has no numeric tag and the last control has no
  // attributes, so both are left out. Parameter 2 has no parameterID and is still taken, with its
  // tag as the ID. It is marked hidden by visible='0' but is listed among the shown ones all the
  // same.
  ASSERT_TRUE(frame::AddViewRows(
      table, setup,
      L"<ViewData><ControlData tag='73' parameterID='73' name='sensor_damping_value' label='Damping' value='1.00' unit='s' visible='1'/>"
      L"<ControlData tag='dp_clear_method' label='Clear' name='' tooltip='' onlineMethod='1'/>"
      L"<ControlData tag='2' name='tag' value='FCV-101' unit='' visible='0'/><ControlData /></ViewData>"));
  frame::DataSetTable::View review{L"12", L"Review", {}, {}};
  ASSERT_TRUE(frame::AddViewRows(table, review,
                                 L"<ViewData><ControlData tag='2' name='tag' value='FCV-101'/>"
                                 L"<ControlData tag='219' name='message' value='FACTORY SETTINGS'/></ViewData>"));
  EXPECT_EQ(table.order, (std::vector<LONG>{73, 2, 219}));
  EXPECT_EQ(setup.shown, (std::vector<LONG>{73, 2}));
  EXPECT_TRUE(setup.again.empty());
  // Parameter 2 already has a row from Setup, so Review lists it under again and just 219 under
  // shown. The table keeps one row per parameter, in the order of first appearance: 73, 2, 219.
  EXPECT_EQ(review.shown, std::vector<LONG>{219});
  EXPECT_EQ(review.again, std::vector<LONG>{2});
  EXPECT_EQ(table.rows.at(73).value, L"1.00");
  EXPECT_EQ(table.rows.at(73).unit, L"s");
  EXPECT_FALSE(table.rows.at(73).hidden);
  // Review names parameter 2 without a visible attribute, and the row still keeps the hidden mark
  // from its first view.
  EXPECT_TRUE(table.rows.at(2).hidden);
  ASSERT_NE(table.FindByName(L"message"), nullptr);
  EXPECT_EQ(table.FindByName(L"message")->id, 219);
  EXPECT_EQ(table.FindByName(L"nosuch"), nullptr);
  frame::DataSetTable::View broken{L"13", L"Travel", {}, {}};
  // Text that does not parse is reported as false, so the caller can tell it from a view without
  // parameters.
  EXPECT_FALSE(frame::AddViewRows(table, broken, L"<ViewData>"));
}

TEST_F(ConsoleLayoutTest, TheMethodButtonsOfAViewAreItsButtonControls) {
  std::vector<frame::MethodButton> buttons;
  // Both kinds of button control are taken, and the caption and the numeric control are passed
  // over. The label comes from the attribute label for one kind and from buttonText for the other.
  ASSERT_TRUE(frame::MethodButtonsOfView(
      L"<UILayoutDescription><NavigationArea/><ApplicationArea><GenericView viewId='11'>"
      L"<FdtCaptionControl label='Setup'/><FdtNumericControl tag='73' label='Damping'/>"
      L"<FdtButtonControl tag='auto_setup_method' label='Auto setup' actionId='20001'/>"
      L"<FdtLabelButtonControl tag='reset_correct_method' buttonText='Reset' actionId='20002'/>"
      L"</GenericView></ApplicationArea></UILayoutDescription>",
      {L"Device", L"Setup"}, buttons));
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0].tag, L"auto_setup_method");
  EXPECT_EQ(buttons[0].label, L"Auto setup");
  EXPECT_EQ(buttons[1].tag, L"reset_correct_method");
  EXPECT_EQ(buttons[1].label, L"Reset");
  // The path is not in the layout; the caller supplies it, and it is stored with the button so
  // that the button can be traced back to its view.
  EXPECT_EQ(buttons[1].path, (std::vector<std::wstring>{L"Device", L"Setup"}));
}

}  // namespace
