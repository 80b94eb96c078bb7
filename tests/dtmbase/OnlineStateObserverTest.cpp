// The online-state observer of the frame link: the frame and the open user interfaces follow the
// DTM connecting, disconnecting and losing its connection, in the FDT 1.2 form (going online and
// offline) and the FDT 1.2.1 form (every transition as a state-transition document), through the
// stand-in frame, with the state changed on a worker thread as the communication side changes it.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "dtmbase/UIManager.h"
#include "foundation/CommunicationErrorDocument.h"
#include "tests/dtmbase/FrameLinkRig.h"
#include "tests/dtmbase/NotifiedControl.h"

namespace framelink {
namespace {

namespace S = DTMState;

constexpr wchar_t kTag[] = L"Positioner_1";

struct Step {
  LONG state;
  std::wstring argument;  // "$error": a communication-error document
};

// A transition document as the frame received it: its two states and whether the transition's
// last child is the communication error (CommunicationError of the FDT data types, whatever
// prefix it is written with).
struct Transition {
  std::wstring previous;
  std::wstring current;
  bool error;
  bool operator==(const Transition&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of Transition.
void PrintTo(const Transition& t, std::ostream* out) {
  *out << "{" << std::string(t.previous.begin(), t.previous.end()) << " -> "
       << std::string(t.current.begin(), t.current.end()) << (t.error ? ", error}" : "}");
}

// One case: the prelude brings the DTM to a start state, the steps are then driven from a second
// thread, and the remaining fields say what the frame, the control and the log must have received.
// The list below fills the fields by position.
struct SequenceCase {
  const char* name;
  LONG fdtVersion;
  std::vector<LONG> prelude;        // forced states that lead to the start (not examined)
  std::vector<Step> steps;
  bool withEvents;                  // the frame offers IDtmEvents / IDtmEvents2
  std::vector<std::wstring> online;       // FDT 1.2: the online arguments of OnOnlineStateChanged
  std::vector<Transition> transitions;    // FDT 1.2.1: the documents of OnStateChanged
  std::vector<std::wstring> fragments;    // the states of the "DTMInfo" fragments
  size_t errorLines;                      // level-1 lines
};

void PrintTo(const SequenceCase& c, std::ostream* out) { *out << c.name; }

// Turns a document into a value that can be compared as a whole. Text that does not load gives
// <not xml> as the previous state, so the failed comparison shows the cause.
Transition Read(const std::wstring& document) {
  IXMLDOMDocument2Ptr dom(CLSID_DOMDocument30);
  if (dom->loadXML(_bstr_t(document.c_str())) != VARIANT_TRUE) return {L"<not xml>", L"", false};
  // MSXML resolves the prefixes in the paths below through this property, so it has to be set
  // before the first selectSingleNode.
  dom->setProperty(L"SelectionNamespaces", _variant_t(L"xmlns:s='x-schema:DTMStateSchema.xml' "
                                                      L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'"));
  auto state = [&](const wchar_t* path) {
    IXMLDOMNodePtr node = dom->selectSingleNode(path);
    return node ? node->Gettext().wstr() : std::wstring(L"<none>");
  };
  IXMLDOMNodePtr transition = dom->selectSingleNode(L"/s:FDT/s:DtmStateTransition");
  IXMLDOMNodePtr last = transition ? transition->GetlastChild() : nullptr;
  // Base name and namespace are compared instead of the qualified name, so the writer's prefix has
  // no influence. The null check covers a transition that is missing or has no children.
  const bool error = last && last->GetbaseName().wstr() == L"CommunicationError" &&
                     last->GetnamespaceURI().wstr() == L"x-schema:FDTDataTypesSchema.xml";
  return {state(L"//s:PreviousState/@fdt:dtmStateMachine"), state(L"//s:CurrentState/@fdt:dtmStateMachine"), error};
}

class OnlineStateSequences : public FrameLinkTest, public ::testing::WithParamInterface<SequenceCase> {
 protected:
  void TearDown() override {
    // The control is a member of the fixture, so it is taken out of the manager before the base
    // class tears the rig down. link_ is still null when the test ended before AddDtm returned.
    if (link_) link_->GetUIManager()->UnregisterControl(L"observer-rig");
    frame_->SetInterfaceEnabled(frame::FrameInterface::DtmEvents, true);  // for the DTM's release
    FrameLinkTest::TearDown();
  }
  CDTMBaseImpl* link_ = nullptr;
  NotifiedControl control_;
};

TEST_P(OnlineStateSequences, ReachTheFrameAndTheUserInterfacesInTheFormOfTheFdtVersion) {
  const SequenceCase& c = GetParam();
  link_ = &AddDtm(kTag);
  CDTMBaseImpl& link = *link_;
  link.GetUIManager()->RegisterControl(L"Observer.UICtrl", L"observer-rig", control_.Unknown());
  frame_->RunOnFrameThread([&] { link.SetFdtVersion(c.fdtVersion); });
  const _bstr_t error = BuildCommunicationErrorXML(1, kTag, L"", L"connection lost", L"");

  std::thread prelude([&] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Forced, unlike the steps examined later, so a case can start at Online straight from
    // Configured without the states between.
    for (LONG state : c.prelude) link.SetState(state, true, L"");
    CoUninitialize();
  });
  prelude.join();
  // Counts the updates the prelude itself causes, one for each of its states that is among the
  // observed ones. They are skipped by index later on.
  size_t before = 0;
  for (LONG state : c.prelude)
    for (LONG observed : COnlineStateObserver::kObservedStates) before += state == observed;
  // The prelude's updates must have arrived before the interfaces are switched and the calls
  // cleared, since late ones would otherwise be mixed with the examined sequence.
  control_.PumpUntilCount(before);
  frame_->SetInterfaceEnabled(frame::FrameInterface::DtmEvents, c.withEvents);
  frame_->SetInterfaceEnabled(frame::FrameInterface::DtmEvents2, c.withEvents);
  frame_->ClearCalls();

  CapturingLogger log;
  std::thread communication([&] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    for (const Step& step : c.steps)
      link.SetState(step.state, false, step.argument == L"$error" ? error : _bstr_t(step.argument.c_str()));
    CoUninitialize();
  });
  communication.join();

  // The communication thread has ended, but updates may still need this thread's message pump to
  // arrive. The wait has no time limit: a case that lists more fragments than are sent stays here,
  // while surplus ones already received fail the comparison.
  const std::vector<ControlUpdate> updates = control_.PumpUntilCount(before + c.fragments.size());
  std::vector<std::wstring> fragments;
  for (size_t i = before; i < updates.size(); ++i) {
    EXPECT_EQ(updates[i].code, 1);
    fragments.push_back(updates[i].data);
  }
  std::vector<std::wstring> expected;
  for (const std::wstring& state : c.fragments) expected.push_back(L"<DTMInfo state='" + state + L"' />");
  EXPECT_EQ(fragments, expected);

  std::vector<std::wstring> online;
  for (const frame::CallRecord& call : frame_->Calls(L"IDtmEvents::OnOnlineStateChanged")) {
    EXPECT_EQ(call.arguments.at(0), kTag);
    online.push_back(call.arguments.at(1));
  }
  EXPECT_EQ(online, c.online);
  std::vector<Transition> transitions;
  for (const frame::CallRecord& call : frame_->Calls(L"IDtmEvents2::OnStateChanged")) {
    EXPECT_EQ(call.arguments.at(0), kTag);
    transitions.push_back(Read(call.arguments.at(1)));
  }
  EXPECT_EQ(transitions, c.transitions);
  EXPECT_TRUE(frame_->Faults().empty()) << "the documents validate against the frame's schemas";

  size_t errorLines = 0;
  for (const LoggedEntry& e : log.Entries()) {
    if (e.level != LOG_LEVEL_ERROR) continue;
    ++errorLines;
    // Without the event interfaces each error line must be a failed report with these details. The
    // case whose argument is not XML has the interfaces, so its line is only counted.
    if (!c.withEvents) {
      EXPECT_EQ(e.message, L"Failed!");
      EXPECT_EQ(e.additionalInfo, L"-2147467259");
      EXPECT_EQ(e.context, kDeviceTag);
    }
  }
  EXPECT_EQ(errorLines, c.errorLines);
}

// Starts from Configured and gives three fragments, but the step to CommunicationSet is not
// reported to the frame: version 1.2 makes one call, with -1, and version 1.2.1 sends two
// documents.
const std::vector<Step> kConnect = {{S::CommunicationSet, L""}, {S::GoingOnline, L""}, {S::Online, L""}};
// Starts from Online. The last step, to Configured, gives a fragment but no document, so version
// 1.2.1 sends two here as well.
const std::vector<Step> kDisconnect = {{S::GoingOffline, L""}, {S::CommunicationSet, L""}, {S::Configured, L""}};

// The expected error lines follow the number of reports: connecting without the event interfaces
// costs one line in version 1.2 and two in version 1.2.1. CommunicationSet with an argument is
// shown to the user interface as Aborted. In version 1.2 an abort reaches the frame when the DTM
// was Online, but not while it was still GoingOnline.
INSTANTIATE_TEST_SUITE_P(
    FrameLink, OnlineStateSequences,
    ::testing::Values(
        SequenceCase{"Connect12", FDT_VERSION_1_2, {S::Configured}, kConnect, true, {L"-1"}, {},
                     {L"CommunicationSet", L"GoingOnline", L"Online"}, 0},
        SequenceCase{"Disconnect12", FDT_VERSION_1_2, {S::Configured, S::Online}, kDisconnect, true, {L"0"}, {},
                     {L"GoingOffline", L"CommunicationSet", L"Configured"}, 0},
        SequenceCase{"AbortWhileConnecting12", FDT_VERSION_1_2, {S::Configured, S::GoingOnline},
                     {{S::CommunicationSet, L"$error"}}, true, {}, {}, {L"Aborted"}, 0},
        SequenceCase{"AbortWhileOnline12", FDT_VERSION_1_2, {S::Configured, S::Online}, {{S::CommunicationSet, L"$error"}},
                     true, {L"0"}, {}, {L"Aborted"}, 0},
        // A frame without IDtmEvents: each reported transition is one line; the fragments go on.
        SequenceCase{"ConnectWithoutEvents12", FDT_VERSION_1_2, {S::Configured}, kConnect, false, {}, {},
                     {L"CommunicationSet", L"GoingOnline", L"Online"}, 1},
        SequenceCase{"Connect121", FDT_VERSION_1_2_1, {S::Configured}, kConnect, true, {},
                     {{L"communicationSet", L"goingOnline", false}, {L"goingOnline", L"online", false}},
                     {L"CommunicationSet", L"GoingOnline", L"Online"}, 0},
        SequenceCase{"Disconnect121", FDT_VERSION_1_2_1, {S::Configured, S::Online}, kDisconnect, true, {},
                     {{L"online", L"goingOffline", false}, {L"goingOffline", L"communicationSet", false}},
                     {L"GoingOffline", L"CommunicationSet", L"Configured"}, 0},
        SequenceCase{"AbortWhileConnecting121", FDT_VERSION_1_2_1, {S::Configured, S::GoingOnline},
                     {{S::CommunicationSet, L"$error"}}, true, {}, {{L"goingOnline", L"communicationSet", true}},
                     {L"Aborted"}, 0},
        // An argument that is not XML: the document has no error, and the reading is one line.
        SequenceCase{"AbortWithAnArgumentThatIsNotXml121", FDT_VERSION_1_2_1, {S::Configured, S::GoingOnline},
                     {{S::CommunicationSet, L"connection lost"}}, true, {},
                     {{L"goingOnline", L"communicationSet", false}}, {L"Aborted"}, 1},
        SequenceCase{"ConnectWithoutEvents121", FDT_VERSION_1_2_1, {S::Configured}, kConnect, false, {}, {},
                     {L"CommunicationSet", L"GoingOnline", L"Online"}, 2}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

TEST_F(FrameLinkTest, AStateOutsideTheOnlineStatesHasAnEmptyTextInTheTransitionDocument) {
  CDTMBaseImpl& link = AddDtm(kTag);
  frame_->RunOnFrameThread([&] {
    link.SetFdtVersion(FDT_VERSION_1_2_1);
    link.SetState(S::Running, true, L"");
    link.SetState(S::GoingOffline, true, L"");
  });
  const std::vector<frame::CallRecord> calls = frame_->Calls(L"IDtmEvents2::OnStateChanged");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(Read(calls[0].arguments.at(1)), (Transition{L"", L"goingOffline", false}));
}

}  // namespace
}  // namespace framelink
