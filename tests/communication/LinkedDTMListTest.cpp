// The frame link's list of linked child DTMs, refreshed through the real frame link from the
// stand-in frame's child DTMs below one channel path: each entry with its tag, the name of its
// device type and its bus information, read through a proxy that gives the child back at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "communication/LinkedDTM.h"
#include "communication/LinkedDTMListImpl.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "tests/communication/ChildDtmRig.h"

namespace childdtm {
namespace {

std::wstring Lower(std::wstring text) {
  for (wchar_t& ch : text) ch = static_cast<wchar_t>(towlower(ch));
  return text;
}

// One list entry as plain texts, so that a whole list can be compared in one step, member by
// member.
struct Entry {
  std::wstring tag, deviceTypeName, address;
  bool operator==(const Entry&) const = default;
};

// Cuts each character to one byte, which is enough for the ASCII texts in failure messages.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// gtest finds this overload through the namespace of Entry; without it a failed comparison would
// print raw bytes.
void PrintTo(const Entry& e, std::ostream* out) {
  *out << Narrow(e.tag) << "/" << Narrow(e.deviceTypeName) << "/" << Narrow(e.address);
}

// The place on the bus that the bus-information text names, in either form ("" for none).
std::wstring AddressIn(const std::wstring& busInformation) {
  IXMLDOMDocument2Ptr document =
      GetXMLLoader()->LoadFromString(busInformation.c_str(), false, GetNullNamespaceManager());
  // The union covers both forms: slaveAddress for HART and busAddress for the master-slave bus.
  IXMLDOMNodePtr address = document->selectSingleNode(L"//SlaveAddress/@slaveAddress|//MasterSlaveBus/@busAddress");
  return address ? address->Gettext().wstr() : L"<none>";
}

// Keeps the list's own order, so comparing the result also checks the order.
std::vector<Entry> Entries(CLinkedDTMList& list) {
  std::vector<Entry> entries;
  for (int i = 0; i < list.GetCount(); ++i) {
    CLinkedDTM* entry = list.GetAt(i);
    entries.push_back({entry->GetTag().wstr(), entry->GetDeviceTypeName().wstr(), AddressIn(entry->GetBusInformation().wstr())});
  }
  return entries;
}

// For the calls that get and release a DTM, the first argument is the child's system tag. A call
// recorded without arguments makes at() throw and fails the test.
std::vector<std::wstring> FirstArguments(const std::vector<frame::CallRecord>& calls) {
  std::vector<std::wstring> arguments;
  for (const frame::CallRecord& call : calls) arguments.push_back(call.arguments.at(0));
  return arguments;
}

// The list is the one that the frame link owns and hands out, so the tests run through the link's
// own wiring.
class LinkedDTMList : public ChildDtmTest {
 protected:
  CLinkedDTMList& List() { return *link_->GetLinkedDTMList(); }
};

TEST_F(LinkedDTMList, IsEmptyWhenTheFrameReportsNoLinkedDtm) {
  EXPECT_EQ(List().GetCount(), 0) << "nothing is read at the frame link's start";
  List().Refresh(kTag, kChannelPath, kHart);
  EXPECT_EQ(List().GetCount(), 0);
  const std::vector<frame::CallRecord> asked = frame_->Calls(L"IFdtTopology::GetChildNodes");
  // Exactly one question to the frame, and a guard for the index below.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].arguments, (std::vector<std::wstring>{kTag, kChannelPath}));
}

// The protocol id given to Refresh, together with the function that writes a matching bus
// information for an address.
struct ProtocolCase {
  const char* name;
  std::wstring protocolId;
  std::wstring (*bus)(int);
};

void PrintTo(const ProtocolCase& c, std::ostream* out) { *out << c.name; }

class LinkedDTMsOfAProtocol : public LinkedDTMList, public ::testing::WithParamInterface<ProtocolCase> {};

// Covers the full round: children listed in the frame's order, each one asked for once and given
// back once, no error logged, and a second refresh that starts over.
TEST_P(LinkedDTMsOfAProtocol, AreListedInTheFramesOrderAndGivenBack) {
  const ProtocolCase& c = GetParam();
  const std::vector<std::wstring> children = {AddChild(ChildDocument(L"TT-1", L"Transmitter", c.bus(4))),
                                              AddChild(ChildDocument(L"TV-2", L"Valve", c.bus(9)))};
  // A child with an empty bus text is no error: it is listed with an empty address.
  AddChild(ChildDocument(L"TX-3", L"Elsewhere", L""));
  frame_->AddChildDtm(kTag, L"Positioner_1/Other", L"<child/>");  // below another channel: not listed
  frame_->ClearCalls();
  CapturingLogger log;

  List().Refresh(kTag, kChannelPath, c.protocolId.c_str());
  EXPECT_EQ(Entries(List()), (std::vector<Entry>{{L"TT-1", L"Transmitter", L"4"}, {L"TV-2", L"Valve", L"9"}, {L"TX-3", L"Elsewhere", L""}}));
  std::vector<std::wstring> expected = children;
  // The third child's system tag was not kept when it was added, so it is taken from the frame.
  // Index 2 is right because the child below the other channel does not count among this channel's
  // children.
  expected.push_back(frame_->Children(kTag, kChannelPath).at(2));
  EXPECT_EQ(FirstArguments(frame_->Calls(L"IFdtTopology::GetDtmForSystemTag")), expected);
  // The same tags in the same order as the gets. Entries has already run by now, so reading tags,
  // names and bus information must not have asked the frame for a child again.
  EXPECT_EQ(FirstArguments(frame_->Calls(L"IFdtTopology::ReleaseDtmForSystemTag")), expected);
  EXPECT_TRUE(Messages(log, LOG_LEVEL_ERROR).empty());

  // A second refresh replaces the entries.
  frame_->SetChildParameters(children[0], ChildDocument(L"TT-1b", L"Transmitter", c.bus(5)));
  List().Refresh(kTag, kChannelPath, c.protocolId.c_str());
  // Still 3 and not 6: the old entries are gone before the new ones count.
  EXPECT_EQ(List().GetCount(), 3);
  EXPECT_EQ(Entries(List()).at(0), (Entry{L"TT-1b", L"Transmitter", L"5"}));
}

// The lower-case row shows that the protocol id is compared without regard to case.
INSTANTIATE_TEST_SUITE_P(LinkedDTMList, LinkedDTMsOfAProtocol,
                         ::testing::Values(ProtocolCase{"Hart", kHart, &SlaveAddress},
                                           ProtocolCase{"HartInLowerCase", Lower(kHart), &SlaveAddress},
                                           ProtocolCase{"MasterSlaveBus", kMasterSlaveBus, &MasterSlaveBus}),
                         [](const ::testing::TestParamInfo<ProtocolCase>& info) { return std::string(info.param.name); });

// The protocol matters only once there is a child whose bus information must be read: with no
// children the same id passes, with one it fails before that child is asked for.
TEST_F(LinkedDTMList, AnotherProtocolFailsAsSoonAsTheFrameReportsAChild) {
  const wchar_t kOther[] = L"11111111-2222-3333-4444-555555555555";
  List().Refresh(kTag, kChannelPath, kOther);
  EXPECT_EQ(List().GetCount(), 0) << "no child: no bus information is needed";

  AddChild(ChildDocument(L"TT-1", L"Transmitter", SlaveAddress(4)));
  frame_->ClearCalls();
  const CBaseException error = Thrown([&] { List().Refresh(kTag, kChannelPath, kOther); });
  ASSERT_TRUE(error.IsSet());
  EXPECT_EQ(error.GetErrorCode(), DTM_E_PROTOCOL_NOT_SUPPORTED);
  EXPECT_EQ(error.GetAdditionalInfo().wstr(), kOther);
  EXPECT_NE(error.GetLocation().wstr().find(L"CLinkedDTMListImpl::Refresh"), std::wstring::npos);
  EXPECT_EQ(List().GetCount(), 0);
  EXPECT_EQ(frame_->CallCount(L"IFdtTopology::GetDtmForSystemTag"), 0u) << "the child is not asked for";
}

// A list made on its own, outside the frame link, has no container services. Refresh must refuse
// before it asks the frame for anything.
TEST_F(LinkedDTMList, WithoutContainerServicesCannotRefresh) {
  CLinkedDTMListImpl list;
  const CBaseException error = Thrown([&] { list.Refresh(kTag, kChannelPath, kHart); });
  ASSERT_TRUE(error.IsSet());
  EXPECT_EQ(error.GetErrorCode(), DTM_E_NOT_INITIALIZED);
  EXPECT_NE(error.GetLocation().wstr().find(L"CLinkedDTMListImpl::Refresh"), std::wstring::npos);
  EXPECT_EQ(frame_->CallCount(L"IFdtTopology::GetChildNodes"), 0u);
}

// A child that cannot be read is left out with one level-1 line; it is given back all the same.
struct UnreadableCase {
  const char* name;
  std::wstring document;
};

void PrintTo(const UnreadableCase& c, std::ostream* out) { *out << c.name; }

class UnreadableChild : public LinkedDTMList, public ::testing::WithParamInterface<UnreadableCase> {};

// The broken child comes first, so the good one after it shows that the refresh goes on past the
// failure.
TEST_P(UnreadableChild, IsLeftOutWithOneLine) {
  const std::wstring broken = AddChild(GetParam().document);
  const std::wstring good = AddChild(ChildDocument(L"TV-2", L"Valve", SlaveAddress(9)));
  frame_->ClearCalls();
  CapturingLogger log;
  List().Refresh(kTag, kChannelPath, kHart);
  EXPECT_EQ(Entries(List()), (std::vector<Entry>{{L"TV-2", L"Valve", L"9"}}));
  EXPECT_EQ(Messages(log, LOG_LEVEL_ERROR).size(), 1u);
  // Both children are given back, the broken one too; otherwise the frame would keep it in use.
  EXPECT_EQ(FirstArguments(frame_->Calls(L"IFdtTopology::ReleaseDtmForSystemTag")),
            (std::vector<std::wstring>{broken, good}));
}

// The rows fail at different points: the document does not parse, the address is no number, or the
// element has no address. The last differs from a child with an empty bus text, which is listed.
INSTANTIATE_TEST_SUITE_P(
    LinkedDTMList, UnreadableChild,
    ::testing::Values(UnreadableCase{"DocumentNotXml", L"<FDT><DtmDevice"},
                      UnreadableCase{"AddressNotANumber",
                                     ChildDocument(L"TT-1", L"Transmitter", L"<SlaveAddress slaveAddress='four'/>")},
                      UnreadableCase{"AddressMissing", ChildDocument(L"TT-1", L"Transmitter", L"<SlaveAddress/>")}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });

// Setting an entry's bus information writes through to the child's parameters in the frame, and
// the entry shows the new address without another refresh.
TEST_F(LinkedDTMList, AnEntrysBusInformationReachesTheChild) {
  const std::wstring child = AddChild(ChildDocument(L"TT-1", L"Transmitter", SlaveAddress(4)));
  List().Refresh(kTag, kChannelPath, kHart);
  ASSERT_EQ(List().GetCount(), 1);
  CLinkedDTM* entry = List().GetAt(0);
  CSlaveAddressInfo address;
  address.SetSlaveAddress(5);
  frame_->ClearCalls();

  entry->SetBusInformation(address.GetXML());
  EXPECT_EQ(SlaveAddressOf(frame_->ChildParameters(child)), L"5");
  EXPECT_EQ(AddressIn(entry->GetBusInformation().wstr()), L"5");
  EXPECT_EQ(entry->GetTag().wstr(), L"TT-1");
  // Compares the two counts and not a fixed number: what matters is that each DTM asked for is
  // given back.
  EXPECT_EQ(frame_->CallCount(L"IFdtTopology::GetDtmForSystemTag"), frame_->CallCount(L"IFdtTopology::ReleaseDtmForSystemTag"));
}

// The refusal comes before anything is written: SetParameters is not called, and both the child
// and the entry keep address 4.
TEST_F(LinkedDTMList, AnEntryRefusesABusInformationWithoutAnAddress) {
  const std::wstring child = AddChild(ChildDocument(L"TT-1", L"Transmitter", SlaveAddress(4)));
  List().Refresh(kTag, kChannelPath, kHart);
  ASSERT_EQ(List().GetCount(), 1);
  frame_->ClearCalls();
  const CBaseException error = Thrown([&] { List().GetAt(0)->SetBusInformation(L"<BusInformation/>"); });
  ASSERT_TRUE(error.IsSet());
  EXPECT_EQ(error.GetErrorCode(), DTM_E_INVALID_ARGUMENT);
  EXPECT_EQ(frame_->CallCount(L"IDtmParameter::SetParameters"), 0u);
  EXPECT_EQ(SlaveAddressOf(frame_->ChildParameters(child)), L"4");
  EXPECT_EQ(AddressIn(List().GetAt(0)->GetBusInformation().wstr()), L"4");
}

TEST_F(LinkedDTMList, AnIndexOutsideTheEntriesIsRefused) {
  AddChild(ChildDocument(L"TT-1", L"Transmitter", SlaveAddress(4)));
  AddChild(ChildDocument(L"TV-2", L"Valve", SlaveAddress(9)));
  List().Refresh(kTag, kChannelPath, kHart);
  ASSERT_EQ(List().GetCount(), 2);
  // 2 is the first index past the two entries; the last two are the limits of int. The lowest is
  // written as a subtraction because 2147483648 does not fit an int, and the list's elements must
  // all have one type.
  for (int index : {2, -1, -2147483647 - 1, 2147483647}) {
    const CBaseException error = Thrown([&] { List().GetAt(index); });
    ASSERT_TRUE(error.IsSet()) << index;
    EXPECT_EQ(error.GetErrorCode(), DTM_E_INVALID_INDEX) << index;
    EXPECT_NE(error.GetLocation().wstr().find(L"CLinkedDTMListImpl::GetAt"), std::wstring::npos) << index;
  }
  // The refused indexes leave the list usable, and its last entry can still be read.
  EXPECT_EQ(List().GetAt(1)->GetTag().wstr(), L"TV-2");
  List().Clear();
  EXPECT_EQ(List().GetCount(), 0);
  // After Clear even index 0 lies outside the entries.
  EXPECT_EQ(Thrown([&] { List().GetAt(0); }).GetErrorCode(), DTM_E_INVALID_INDEX);
}

}  // namespace
}  // namespace childdtm
