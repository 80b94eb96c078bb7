// The project's topology below the DTM through the frame link and the stand-in frame: the system
// tags of the child DTMs below one of the DTM's channels (the support library's stand-in channels,
// whose path is the owner's system tag, "/" and the channel's id), and creating and deleting a
// child DTM there.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/DtmPelliumClasses.h"
#include "tests/dtmbase/FrameLinkRig.h"

namespace framelink {
namespace {

constexpr wchar_t kTag[] = L"Positioner_1";
constexpr wchar_t kChannel[] = L"PV";
// Must stay kTag, a slash and kChannel. The tests expect the link to pass exactly this path to the
// frame, so the three constants have to change together.
constexpr wchar_t kChannelPath[] = L"Positioner_1/PV";

// Copies the tags into plain strings that EXPECT_EQ can compare and print as one list. Order and
// duplicates are kept, because the tests check both.
std::vector<std::wstring> Texts(const std::vector<_bstr_t>& tags) {
  std::vector<std::wstring> texts;
  for (const _bstr_t& tag : tags) texts.push_back(tag.wstr());
  return texts;
}

// Matches the level exactly, not as a threshold, and keeps the order of logging. A caller that
// wants errors and warnings has to ask twice.
std::vector<LoggedEntry> AtLevel(const CapturingLogger& log, LONG level) {
  std::vector<LoggedEntry> entries;
  for (const LoggedEntry& e : log.Entries())
    if (e.level == level) entries.push_back(e);
  return entries;
}

// The frame link's DTM with one channel of the support library in its dictionary.
class Topology : public FrameLinkTest {
 protected:
  void SetUp() override {
    FrameLinkTest::SetUp();
    link_ = &AddDtm(kTag);
    IUnknown* channel = nullptr;
    // A fatal failure in SetUp makes gtest skip the test body but still run TearDown. That is why
    // link_ is set before this assertion: TearDown uses it.
    ASSERT_EQ(CoCreateInstance(CLSID_CStandInChannel, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&channel)),
              S_OK);
    // The owner's tag is the first half of the channel's path. Without it the path that reaches
    // the frame could not match kChannelPath.
    IStandInChannelPtr(channel)->SetOwnerSystemTag(_bstr_t(kTag));
    link_->CreateChannelEntry(kChannel, channel);
    // Gives back the reference that CoCreateInstance handed out. The fixture keeps no pointer to
    // the channel; the tests reach it by its name through link_.
    channel->Release();
  }
  void TearDown() override {
    // link_ is a plain pointer to the DTM that AddDtm returned, so it is used before the base
    // fixture is torn down.
    link_->InvokeOnChannelDictionary();
    FrameLinkTest::TearDown();
  }

  std::wstring AddChild(const wchar_t* path = kChannelPath) {
    std::wstring tag = frame_->AddChildDtm(kTag, path, L"<child/>");
    EXPECT_FALSE(tag.empty());
    return tag;
  }

  // What the operation threw; not set when it returned.
  static CBaseException Thrown(const std::function<void()>& operation) {
    // Catches CBaseException alone; an exception of another type passes through and fails the
    // test. The copy returned outlives the handler, and callers tell success from failure by
    // IsSet().
    try {
      operation();
    } catch (const CBaseException& error) {
      return error;
    }
    return CBaseException();
  }

  CDTMBaseImpl* link_ = nullptr;
};

TEST_F(Topology, LinkedDtmsAreAppendedInDocumentOrder) {
  // A braced list is evaluated from left to right, so children holds the tags in the order of
  // creation, which is the document order expected below. The child added next has another path
  // and must not appear in the result.
  const std::vector<std::wstring> children = {AddChild(), AddChild(), AddChild()};
  AddChild(L"Positioner_1/Other");
  // The entry already in the list shows that GetLinkedDTMs appends: one old tag and three children
  // give four entries, with the old one in front.
  std::vector<_bstr_t> tags = {L"Kept_0"};
  link_->GetLinkedDTMs(kTag, kChannelPath, tags);
  EXPECT_EQ(Texts(tags), (std::vector<std::wstring>{L"Kept_0", children[0], children[1], children[2]}));
  const std::vector<frame::CallRecord> calls = frame_->Calls(L"IFdtTopology::GetChildNodes");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].arguments, (std::vector<std::wstring>{kTag, kChannelPath}));
}

struct LinkedCase {
  // Becomes the last part of the gtest test name, so it must be unique within the suite and
  // consist of letters and digits.
  const char* name;
  std::function<void(frame::StandInFrame&, CDTMBaseImpl&)> arrange;
  LONG level;                // of the one line written
  std::wstring message;      // its message (empty: any, for the cascade's line)
  // Three meanings: empty demands that the line has no additional text, "any" demands some text
  // without comparing it, and anything else must match exactly.
  std::wstring additional;
};

// gtest finds this function by the argument's type and prints the case's name in its reports
// instead of the raw bytes of the structure.
void PrintTo(const LinkedCase& c, std::ostream* out) { *out << c.name; }

class LinkedDtmFailures : public Topology, public ::testing::WithParamInterface<LinkedCase> {};

TEST_P(LinkedDtmFailures, LeaveTheListAsItWasAndWriteOneLine) {
  const LinkedCase& c = GetParam();
  AddChild();
  c.arrange(*frame_, *link_);
  std::vector<_bstr_t> tags = {L"Kept_0"};
  // Created after the case is arranged and just before the call, so that the lines counted below
  // belong to GetLinkedDTMs.
  CapturingLogger log;
  link_->GetLinkedDTMs(kTag, kChannelPath, tags);
  EXPECT_EQ(Texts(tags), std::vector<std::wstring>{L"Kept_0"});
  // Errors and warnings are joined before counting, so a case that wrote one of each would fail
  // with two lines. Lines of other levels are ignored.
  std::vector<LoggedEntry> lines = AtLevel(log, LOG_LEVEL_ERROR);
  const std::vector<LoggedEntry> warnings = AtLevel(log, LOG_LEVEL_WARNING);
  lines.insert(lines.end(), warnings.begin(), warnings.end());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, c.level);
  if (!c.message.empty()) {
    EXPECT_EQ(lines[0].message, c.message);
  }
  // Compares emptiness first, which is the whole check for "any"; the exact comparison that
  // follows is for the other values.
  EXPECT_EQ(lines[0].additionalInfo.empty(), c.additional.empty());
  if (c.additional != L"any") {
    EXPECT_EQ(lines[0].additionalInfo, c.additional);
  }
}

INSTANTIATE_TEST_SUITE_P(
    FrameLink, LinkedDtmFailures,
    ::testing::Values(
        LinkedCase{"NoTopology",
                   [](frame::StandInFrame& f, CDTMBaseImpl&) { f.SetInterfaceEnabled(frame::FrameInterface::Topology, false); },
                   LOG_LEVEL_WARNING, L"Container application does not suppoert IFdtTopology", L""},
        LinkedCase{"FrameFails",
                   [](frame::StandInFrame& f, CDTMBaseImpl&) {
                     // E_FAIL is 0x80004005. Written as a signed 32-bit decimal that is
                     // -2147467259, the additional text expected for this case.
                     f.SetAnswer(L"IFdtTopology::GetChildNodes", frame::Answer::Fails(E_FAIL));
                   },
                   LOG_LEVEL_WARNING, L"IFdtContainer::GetChildNodes failed!", L"-2147467259"},
        LinkedCase{"AnswerNotXml",
                   [](frame::StandInFrame& f, CDTMBaseImpl&) {
                     // The frame call itself succeeds here; the failure arises when the answer is
                     // read as XML. The line is therefore an error, not the warning of the two
                     // cases above.
                     f.SetAnswer(L"IFdtTopology::GetChildNodes", frame::Answer::Text(L"three children"));
                   },
                   LOG_LEVEL_ERROR, L"", L"any"},
        // An FDT 1.2.1 frame permits no topology call before the DTM is configured.
        LinkedCase{"RefusedByTheFdtVersion",
                   [](frame::StandInFrame& f, CDTMBaseImpl& l) { f.RunOnFrameThread([&] { l.SetFdtVersion(1); }); },
                   LOG_LEVEL_ERROR, L"", L"any"}),
    [](const ::testing::TestParamInfo<LinkedCase>& info) { return std::string(info.param.name); });

TEST_F(Topology, ChildrenAreListedCreatedAndDeletedBelowTheNamedChannel) {
  const std::wstring first = AddChild();
  std::vector<_bstr_t> tags;
  link_->GetChildren(kChannel, tags);
  EXPECT_EQ(Texts(tags), std::vector<std::wstring>{first});
  EXPECT_EQ(frame_->Calls(L"IFdtTopology::GetChildNodes").at(0).arguments,
            (std::vector<std::wstring>{kTag, kChannelPath}));

  const _bstr_t created = link_->CreateChild(kChannel, L"<deviceType name='MXT110'/>");
  EXPECT_EQ(frame_->Children(kTag, kChannelPath), (std::vector<std::wstring>{first, created.wstr()}));
  EXPECT_EQ(frame_->ChildDeviceType(created.wstr()), L"<deviceType name='MXT110'/>") << "passed on unchanged";

  link_->DeleteChild(kChannel, first.c_str());
  EXPECT_EQ(frame_->Children(kTag, kChannelPath), std::vector<std::wstring>{created.wstr()});
  // Emptied first, so that the expected list does not depend on whether GetChildren appends or
  // replaces.
  tags.clear();
  link_->GetChildren(kChannel, tags);
  EXPECT_EQ(Texts(tags), std::vector<std::wstring>{created.wstr()});
}

TEST_F(Topology, DeleteChildTakesAnyAnswerButZeroAsDone) {
  const std::wstring child = AddChild();
  // VARIANT_TRUE is -1, so 1 and 2 stand for frames that answer with some other nonzero value. The
  // casts give the list a single element type, which the range-based loop needs. Zero is covered
  // by DeleteChildRefused below.
  for (VARIANT_BOOL answer : {VARIANT_TRUE, static_cast<VARIANT_BOOL>(1), static_cast<VARIANT_BOOL>(2)}) {
    frame_->QueueAnswer(L"IFdtTopology::DeleteChild", frame::Answer::Bool(answer));
    EXPECT_FALSE(Thrown([&] { link_->DeleteChild(kChannel, child.c_str()); }).IsSet()) << answer;
  }
}

struct ChildFailureCase {
  const char* name;
  std::function<void(CDTMBaseImpl&)> operation;
  std::function<void(frame::StandInFrame&, CDTMBaseImpl&)> arrange;
  WORD code;
  // Compared exactly in each case; unlike LinkedCase there is no "any" here.
  std::wstring additional;
  std::wstring location;        // the operation's, first in the chain
  std::wstring innerLocation;   // the next one; empty: none looked at
};

void PrintTo(const ChildFailureCase& c, std::ostream* out) { *out << c.name; }

class ChildFailures : public Topology, public ::testing::WithParamInterface<ChildFailureCase> {};

TEST_P(ChildFailures, LeaveAsABaseExceptionThatNamesTheOperation) {
  const ChildFailureCase& c = GetParam();
  AddChild();
  c.arrange(*frame_, *link_);
  const CBaseException error = Thrown([&] { c.operation(*link_); });
  ASSERT_TRUE(error.IsSet());
  EXPECT_EQ(error.GetErrorCode(), c.code);
  EXPECT_EQ(error.GetAdditionalInfo().wstr(), c.additional);
  const std::wstring chain = LocationOf(error);
  // rfind with position 0 tests for a prefix. The " (" after the name makes sure that the whole
  // method name matches, not just the beginning of a longer one.
  EXPECT_EQ(chain.rfind(c.location + L" (", 0), 0u) << chain;
  if (!c.innerLocation.empty()) {
    // The chain holds one location per line, with the operation first. The text after the first
    // line break is the next location; some expected values start with a blank because the
    // comparison is exact.
    const size_t next = chain.find(L'\n');
    ASSERT_NE(next, std::wstring::npos) << chain;
    EXPECT_EQ(chain.compare(next + 1, c.innerLocation.size(), c.innerLocation), 0) << chain;
  }
}

// The lambda keeps only the pointer, so the channel name must outlive the test registration. The
// string literals and kChannel passed here do, as they have static storage.
auto GetChildrenOf(const wchar_t* channel) {
  return [channel](CDTMBaseImpl& l) {
    std::vector<_bstr_t> tags;
    l.GetChildren(channel, tags);
  };
}
auto DeleteChildOf(const wchar_t* channel) {
  return [channel](CDTMBaseImpl& l) { l.DeleteChild(channel, L"Positioner_1.1"); };
}
auto CreateChildOf(const wchar_t* channel) {
  return [channel](CDTMBaseImpl& l) { l.CreateChild(channel, L"<deviceType/>"); };
}
auto Nothing() {
  return [](frame::StandInFrame&, CDTMBaseImpl&) {};
}
auto WithoutTopology() {
  return [](frame::StandInFrame& f, CDTMBaseImpl&) { f.SetInterfaceEnabled(frame::FrameInterface::Topology, false); };
}
// The answer is captured by value, since the lambda runs long after the parameter is gone.
auto Answering(const wchar_t* call, frame::Answer answer) {
  return [call, answer](frame::StandInFrame& f, CDTMBaseImpl&) { f.SetAnswer(call, answer); };
}

// The first case asks for "pv" while the dictionary holds "PV", so the lookup must tell upper from
// lower case. In DeleteChildRefused the call returns success with a false answer: the text then
// shows hr=0, yet the operation must still throw. The failing calls show E_FAIL as -2147467259.
INSTANTIATE_TEST_SUITE_P(
    FrameLink, ChildFailures,
    ::testing::Values(
        ChildFailureCase{"GetChildrenOfAnUnknownChannel", GetChildrenOf(L"pv"), Nothing(), DTM_E_CHANNEL_NOT_FOUND, L"",
                         L"CDTMBaseImpl::GetChildren", L" CDTMBaseImpl::FindChannelByName"},
        ChildFailureCase{"GetChildrenWithoutTopology", GetChildrenOf(kChannel), WithoutTopology(),
                         DTM_E_INTERFACE_NOT_SUPPORTED, L"IFdtTopology", L"CDTMBaseImpl::GetChildren", L""},
        ChildFailureCase{"GetChildrenFails", GetChildrenOf(kChannel),
                         Answering(L"IFdtTopology::GetChildNodes", frame::Answer::Fails(E_FAIL)), DTM_E_FRAME_CALL_FAILED,
                         L"IFdtTopology::GetChildren hr=-2147467259", L"CDTMBaseImpl::GetChildren", L""},
        ChildFailureCase{"GetChildrenRefusedByTheFdtVersion", GetChildrenOf(kChannel),
                         [](frame::StandInFrame& f, CDTMBaseImpl& l) { f.RunOnFrameThread([&] { l.SetFdtVersion(1); }); },
                         DTM_E_REJECTED_BY_STATE_MACHINE, L"IFdtTopology [State:Up]", L"CDTMBaseImpl::GetChildren",
                         L"CDTMBaseImpl::VerifyCondition (outgoing)"},
        ChildFailureCase{"DeleteChildRefused", DeleteChildOf(kChannel),
                         Answering(L"IFdtTopology::DeleteChild", frame::Answer::Bool(VARIANT_FALSE)),
                         DTM_E_FRAME_CALL_FAILED, L"IFdtTopology::DeleteChild hr=0", L"CDTMBaseImpl::DeleteChild", L""},
        ChildFailureCase{"DeleteChildFails", DeleteChildOf(kChannel),
                         Answering(L"IFdtTopology::DeleteChild", frame::Answer::Fails(E_FAIL)), DTM_E_FRAME_CALL_FAILED,
                         L"IFdtTopology::DeleteChild hr=-2147467259", L"CDTMBaseImpl::DeleteChild", L""},
        ChildFailureCase{"DeleteChildWithoutTopology", DeleteChildOf(kChannel), WithoutTopology(),
                         DTM_E_INTERFACE_NOT_SUPPORTED, L"IFdtTopology", L"CDTMBaseImpl::DeleteChild", L""},
        ChildFailureCase{"CreateChildAnswersEmpty", CreateChildOf(kChannel),
                         Answering(L"IFdtTopology::CreateChild", frame::Answer::Text(L"")), DTM_E_FRAME_CALL_FAILED,
                         L"IFdtTopology::CreateChild hr=0", L"CDTMBaseImpl::CreateChild", L""},
        ChildFailureCase{"CreateChildFails", CreateChildOf(kChannel),
                         Answering(L"IFdtTopology::CreateChild", frame::Answer::Fails(E_FAIL)), DTM_E_FRAME_CALL_FAILED,
                         L"IFdtTopology::CreateChild hr=-2147467259", L"CDTMBaseImpl::CreateChild", L""},
        ChildFailureCase{"CreateChildOfAnUnknownChannel", CreateChildOf(L"Other"), Nothing(), DTM_E_CHANNEL_NOT_FOUND,
                         L"", L"CDTMBaseImpl::CreateChild", L" CDTMBaseImpl::FindChannelByName"}),
    [](const ::testing::TestParamInfo<ChildFailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace framelink
