// The HART process channels: which parameters get a channel, which read and write commands each
// channel names (grouping by read command and the preferences of the choice), and the channel
// parameter document each channel is given. The DTM base's channel administration is a recording
// stand-in whose channels keep what they are given.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/HARTCommand.h"
#include "DeviceModel/HARTExportService.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/ParameterFactory.h"
#include "DeviceModel/StringParameter.h"
#include "dtmbase/ChannelAdministration.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "platform/com/AtlCom.h"
#include "platform/fdt/DtmPelliumLib.h"
#include "tests/DeviceModel/support/ExportRig.h"
#include "tests/DeviceModel/support/RecordingChannels.h"

using namespace devicemodel_test;

namespace {

// Expected in front of "|HART" in the protocol entry of each channel.
constexpr wchar_t kHart[] = L"036D1498-387B-11D4-86E1-00E0987270B9";
// The warning for a parameter whose flags give no usable direction; its channel is then stated as
// output.
constexpr wchar_t kNoSignalType[] =
    L"No signal type defined for the process channel parameter. | We set it to output by default.";

IXMLDOMDocument2Ptr Load(const std::wstring& text) {
  return GetXMLLoader()->LoadFromString(text.c_str(), false, GetNullNamespaceManager());
}

// A missing channel, an unreadable document or a path without matches gives an empty list, so the
// caller's comparison fails with a message instead of a crash.
std::vector<std::wstring> AllSelected(const FakeChannel* channel, const wchar_t* path) {
  std::vector<std::wstring> values;
  IXMLDOMDocument2Ptr document = channel ? Load(channel->document) : nullptr;
  IXMLDOMNodeListPtr nodes = document ? document->selectNodes(path) : nullptr;
  for (LONG i = 0; nodes && i < nodes->Getlength(); ++i) values.push_back(nodes->Getitem(i)->Gettext().wstr());
  return values;
}

// The read and write command numbers of a channel's document, "-" for an absent command.
std::wstring Commands(const FakeChannel* channel) {
  // For example "13/18" for a channel with both commands and "1/-" for one that can only be read.
  const std::wstring read = Selected(channel, L"/FDT/FDTChannel/ReadCommand/@commandNumber");
  const std::wstring write = Selected(channel, L"/FDT/FDTChannel/WriteCommand/@commandNumber");
  return (read == L"<none>" ? L"-" : read) + L"/" + (write == L"<none>" ? L"-" : write);
}

using Strings = std::vector<std::wstring>;

struct ProcessChannelTest : ::testing::Test {
  // Every channel: its id, its document's fdt:id and its entry name agree, it declares HART, and
  // every idref of its document names a channel of the same preparation.
  void ExpectConsistent() {
    std::set<std::wstring> ids;
    // The ids are collected before any document is looked at, because a channel may name one that
    // was entered after it: sensor_value names sensor_units.
    for (const FakeChannel* channel : channels.entered) ids.insert(channel->id);
    for (const FakeChannel* channel : channels.entered) {
      EXPECT_EQ(Selected(channel, L"/FDT/FDTChannel/@fdt:id"), channel->id);
      EXPECT_EQ(channel->protocols, Strings{std::wstring(kHart) + L"|HART"}) << channel->id;
      for (const std::wstring& idref : AllSelected(channel, L"//fdt:ChannelReference/@idref"))
        EXPECT_TRUE(ids.count(idref)) << channel->id << " names " << std::string(idref.begin(), idref.end());
    }
    for (const std::wstring& call : channels.calls) {
      // The four characters of "Add " are cut off to leave the id; resets and creations are passed
      // over.
      if (call.rfind(L"Add ", 0) != 0) continue;
      EXPECT_TRUE(ids.count(call.substr(4))) << std::string(call.begin(), call.end());
    }
  }

  ExportRig rig;
  RecordingChannels channels;
  // Declared last because it is given the addresses of the rig's parts and of the recording
  // channels, which must exist before it and outlast it.
  CHARTExportService service{&rig.services, &rig.registry, &rig.audit, &channels, nullptr, &rig.commands};
};

TEST_F(ProcessChannelTest, AnEmptyListAnswersFalseAndLeavesTheChannels) {
  EXPECT_FALSE(service.PrepareExportedChannels());
  // Not even the reset is recorded, so channels from an earlier preparation would stay.
  EXPECT_TRUE(channels.calls.empty());
}

// The description's list: sensor_value and the sensor_units that its read command carries;
// sensor_damping_value has no read command and no chosen command carries it.
TEST_F(ProcessChannelTest, TheDescriptionsListGivesTwoChannelsWithTheFilledTemplate) {
  for (ULONG id : kProcessChannelParameters) service.AddExportedParameter(static_cast<LONG>(id));
  // sensor_value is already in the list; adding it again must not give it a second channel.
  service.AddExportedParameter(kSensorValue);
  EXPECT_TRUE(service.PrepareExportedChannels());
  // One reset comes first, then each channel is created and added before the next is begun.
  EXPECT_EQ(channels.calls, (Strings{L"Reset", L"Create 4 0", L"Add sensor_value_Id", L"Create 4 0",
                                     L"Add sensor_units_Id"}));
  EXPECT_EQ(channels.EnteredIds(), (Strings{L"sensor_value_Id", L"sensor_units_Id"}));
  // The template with its places filled in. The references follow the order in the reply of
  // command 1, where sensor_units precedes sensor_value, and not the order of the channels.
  const std::wstring expected =
      L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTHARTChannelParameterSchema.xml' "
      L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><FDTChannelType><fdt:VersionInformation "
      L"name='sensor_value_ProcessChannel' date='2008-04-03'/></FDTChannelType><FDTChannel fdt:tag='sensor_value_Tag' "
      L"fdt:id='sensor_value_Id' protectedByChannelAssignment='0' fdt:dataType='float' byteLength='4' "
      L"fdt:signalType='output'><ReadCommand commandNumber='1'><Reply><fdt:ChannelReference idref='sensor_units_Id'/>"
      L"<fdt:ChannelReference idref='sensor_value_Id'/></Reply><ResponseCodes><fdt:EnumeratorEntry index='0' "
      L"name='No command-specific errors'/><fdt:EnumeratorEntry index='16' name='Access restricted'/>"
      L"</ResponseCodes></ReadCommand></FDTChannel></FDT>";
  const FakeChannel* value = channels.Entered(L"sensor_value_Id");
  ASSERT_TRUE(value);
  // Both texts go through the same parser and are written out again, so differences in quoting,
  // such as the single quotes used above, do not matter.
  EXPECT_EQ(Load(value->document)->Getxml().wstr(), Load(expected)->Getxml().wstr());
  const FakeChannel* units = channels.Entered(L"sensor_units_Id");
  EXPECT_EQ(Selected(units, L"/FDT/FDTChannel/@fdt:dataType"), L"enumerator");
  EXPECT_EQ(Selected(units, L"/FDT/FDTChannel/@byteLength"), L"1");
  // sensor_units is read by the same command as sensor_value, and no write command is named for
  // it.
  EXPECT_EQ(Commands(units), L"1/-");
  // Neither parameter has a signal type.
  EXPECT_EQ(rig.LogLines(2), (Strings{kNoSignalType, kNoSignalType}));
  ExpectConsistent();
}

TEST_F(ProcessChannelTest, ADescriptorNamesItsReadAndWriteCommandsAndTheCarriedParametersGetChannels) {
  // Only the descriptor is listed; tag and date get channels because the descriptor's command
  // carries them.
  service.AddExportedParameter(kDescriptor);
  EXPECT_TRUE(service.PrepareExportedChannels());
  // The listed parameter comes first and the carried ones follow in the command's order, while the
  // references inside the document keep tag, descriptor, date.
  EXPECT_EQ(channels.EnteredIds(), (Strings{L"descriptor_Id", L"tag_Id", L"date_Id"}));
  const FakeChannel* descriptor = channels.Entered(L"descriptor_Id");
  const Strings references{L"tag_Id", L"descriptor_Id", L"date_Id"};
  EXPECT_EQ(Commands(descriptor), L"13/18");
  // A read command that carries nothing in its request gets no Request element at all, not an
  // empty one. The write command carries the three parameters both ways.
  EXPECT_EQ(Selected(descriptor, L"//ReadCommand/Request"), L"<none>");
  EXPECT_EQ(AllSelected(descriptor, L"//ReadCommand/Reply/fdt:ChannelReference/@idref"), references);
  EXPECT_EQ(AllSelected(descriptor, L"//WriteCommand/Request/fdt:ChannelReference/@idref"), references);
  EXPECT_EQ(AllSelected(descriptor, L"//WriteCommand/Reply/fdt:ChannelReference/@idref"), references);
  EXPECT_EQ(AllSelected(descriptor, L"//WriteCommand/ResponseCodes/fdt:EnumeratorEntry/@index"), (Strings{L"0", L"16"}));
  EXPECT_EQ(Selected(descriptor, L"/FDT/FDTChannel/@fdt:dataType"), L"packedAscii");
  // Packed text is stated with length 0, in contrast to the date below with 10.
  EXPECT_EQ(Selected(descriptor, L"/FDT/FDTChannel/@byteLength"), L"0");
  EXPECT_EQ(Commands(channels.Entered(L"tag_Id")), L"13/18");
  const FakeChannel* date = channels.Entered(L"date_Id");
  EXPECT_EQ(Commands(date), L"13/18");
  EXPECT_EQ(Selected(date, L"/FDT/FDTChannel/@fdt:dataType"), L"date");
  EXPECT_EQ(Selected(date, L"/FDT/FDTChannel/@byteLength"), L"10");
  ExpectConsistent();
}

// The channel's references and entries are in the data-types namespace, written with its prefix.
TEST_F(ProcessChannelTest, ReferencesAndEntriesAreInTheDataTypesNamespace) {
  service.AddExportedParameter(kSensorValue);
  ASSERT_TRUE(service.PrepareExportedChannels());
  const FakeChannel* value = channels.Entered(L"sensor_value_Id");
  ASSERT_TRUE(value);
  IXMLDOMDocument2Ptr document = Load(value->document);
  // The path finds the nodes by prefix; comparing the namespace URI makes sure that the prefix
  // stands for the right schema.
  for (const wchar_t* path : {L"//Reply/fdt:ChannelReference", L"//ResponseCodes/fdt:EnumeratorEntry"}) {
    IXMLDOMNodePtr node = document->selectSingleNode(path);
    ASSERT_TRUE(node) << path;
    EXPECT_EQ(node->GetnamespaceURI().wstr(), L"x-schema:FDTDataTypesSchema.xml");
  }
  // The search begins at the channel element, since the root above it declares the prefix once. A
  // second declaration further down would mean that a node was added outside the document's own
  // namespace. The blank after "FDTChannel" keeps "FDTChannelType" from matching.
  EXPECT_EQ(value->document.find(L"xmlns:fdt", value->document.find(L"<FDTChannel ")), std::wstring::npos)
      << value->document;
}

TEST_F(ProcessChannelTest, AFailingChannelIsLeftOutAndThePreparationAnswersFalse) {
  channels.refused.insert(L"sensor_units_Id");
  service.AddExportedParameter(kSensorValue);
  EXPECT_FALSE(service.PrepareExportedChannels());
  // Both channels were created; the failure concerns the second one, and the first stays entered.
  EXPECT_EQ(channels.created.size(), 2u);
  EXPECT_EQ(channels.EnteredIds(), Strings{L"sensor_value_Id"});
  // A second preparation starts again from the reset.
  channels.refused.clear();
  // Clearing the record makes front() below the first call of the second preparation. The list of
  // exported parameters is not given again, so the service must have kept it.
  channels.calls.clear();
  EXPECT_TRUE(service.PrepareExportedChannels());
  EXPECT_EQ(channels.calls.front(), L"Reset");
  EXPECT_EQ(channels.EnteredIds(), (Strings{L"sensor_value_Id", L"sensor_units_Id"}));
}

// One parameter of a value type, read by a command of its own: the channel's type and signal.
struct TypeCase {
  const char* label;
  LONG valueType;
  // Flag 1 gives input and 2 gives output. With 0, and with 3, the channel becomes output and the
  // warning is logged.
  LONG extraFlags;
  const wchar_t* dataType;
  const wchar_t* byteLength;
  const wchar_t* signalType;
  bool warned;
};
// googletest finds this overload by the argument's type and shows the label in its messages
// instead of the raw bytes.
void PrintTo(const TypeCase& c, std::ostream* out) { *out << c.label; }

struct ChannelTypeTest : ProcessChannelTest, ::testing::WithParamInterface<TypeCase> {};

TEST_P(ChannelTypeTest, TheDocumentStatesTheTypeAndTheSignal) {
  const TypeCase& c = GetParam();
  constexpr ULONG kId = 50;
  constexpr LONG kCommand = 60;
  CParameterFactory factory(&rig.online, nullptr);
  CPrimitiveParameter* parameter = nullptr;
  // The value type decides which factory method is used: 81 makes a text, 60 to 63 an enumeration,
  // 70 to 73 a bit enumeration, and the rest a number. Type 72 therefore reaches the bit
  // enumeration and is expected with 3 bytes.
  if (c.valueType == 81) parameter = factory.CreateStringParameter(kId, L"probe", 81, 8);
  else if (c.valueType >= 60 && c.valueType <= 63) parameter = factory.CreateEnumParameter(kId, L"probe", c.valueType);
  else if (c.valueType >= 70 && c.valueType <= 73) parameter = factory.CreateBitEnumParameter(kId, L"probe", c.valueType);
  else parameter = factory.CreateNumericParameter(kId, L"probe", c.valueType);
  ASSERT_TRUE(parameter);
  parameter->SetExtraFlags(c.extraFlags);
  auto command = std::make_unique<CHARTCommand>(kCommand);
  command->AddReplyParameter(static_cast<LONG>(kId), 0, 0, -1, 0);
  // On success the assembler owns the command, and the release that follows prevents a second
  // deletion. If the check fails, the test ends here and the unique_ptr still frees the command.
  ASSERT_TRUE(rig.commands.assembler.AddCommand(command.get(), kCommand));
  command.release();
  // The last argument false registers the command for reading. Without a read candidate the
  // parameter would get no channel, as the last case of the choice table shows.
  rig.commands.selector.AddCommandForParameter(static_cast<LONG>(kId), kCommand, 0, false);
  service.AddExportedParameter(static_cast<LONG>(kId));
  EXPECT_TRUE(service.PrepareExportedChannels());
  const FakeChannel* channel = channels.Entered(L"probe_Id");
  EXPECT_EQ(Selected(channel, L"/FDT/FDTChannel/@fdt:dataType"), c.dataType);
  EXPECT_EQ(Selected(channel, L"/FDT/FDTChannel/@byteLength"), c.byteLength);
  EXPECT_EQ(Selected(channel, L"/FDT/FDTChannel/@fdt:signalType"), c.signalType);
  // A command without response codes gives no ResponseCodes element.
  EXPECT_EQ(Selected(channel, L"//ReadCommand/ResponseCodes"), L"<none>");
  // Level 2 holds the warnings; one is expected for the one channel, or none.
  EXPECT_EQ(rig.LogLines(2), c.warned ? Strings{kNoSignalType} : Strings{});
}

INSTANTIATE_TEST_SUITE_P(
    Types, ChannelTypeTest,
    ::testing::Values(TypeCase{"UInt16, input", 11, 1, L"unsigned", L"2", L"input", false},
                      TypeCase{"Int32, output", 21, 2, L"int", L"4", L"output", false},
                      TypeCase{"double, no signal type", 51, 0, L"double", L"8", L"output", true},
                      TypeCase{"ASCII", 81, 1, L"ascii", L"0", L"input", false},
                      TypeCase{"Enum16", 61, 1, L"enumerator", L"2", L"input", false},
                      TypeCase{"BitEnum24, unknown flag", 72, 3, L"bitEnumerator", L"3", L"output", true}));

// --- grouping and choice ---------------------------------------------------------------------

constexpr LONG kA = static_cast<LONG>(kSensorUnits);
constexpr LONG kB = static_cast<LONG>(kSensorValue);
constexpr LONG kC = static_cast<LONG>(kDescriptor);

struct CommandRow {
  LONG number;
  std::vector<LONG> request;
  std::vector<LONG> reply;
};
struct CandidateRow {
  LONG id;
  bool write;
  // The first entry is the preferred one when no other rule decides.
  std::vector<LONG> numbers;  // in registration order
};
struct ChoiceCase {
  const char* label;
  std::vector<CommandRow> commands;
  std::vector<CandidateRow> candidates;
  // The exported parameters in the order in which they are added to the service.
  std::vector<LONG> list;
  Strings channels;  // "id read/write" in creation order
};
void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.label; }

// Command tables of the case's own.
class CaseCommands : public CommandTables {
 public:
  CaseCommands(ICommonServices* services, IParameters* parameters, const ChoiceCase& c)
      : CommandTables(services, parameters, false) {
    for (const CommandRow& row : c.commands) {
      auto command = std::make_unique<CHARTCommand>(row.number);
      for (LONG id : row.request) command->AddRequestParameter(id, 0, 0, -1, 0);
      for (LONG id : row.reply) command->AddReplyParameter(id, 0, 0, -1, 0);
      // The command is let go only when the assembler has accepted it; a refused one is deleted at
      // the end of the loop pass.
      if (assembler.AddCommand(command.get(), row.number)) command.release();
    }
    // Registered row by row and number by number, so the order written in the table is the order
    // the selector sees.
    for (const CandidateRow& row : c.candidates)
      for (LONG number : row.numbers) selector.AddCommandForParameter(row.id, number, 0, row.write);
  }
};

struct ChoiceTest : ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChoiceTest, ChoosesTheCommandsOfEachChannel) {
  const ChoiceCase& c = GetParam();
  ExportRig rig;
  // Replaces the rig's own command tables, so a case depends on nothing but its rows.
  CaseCommands commands(&rig.services, &rig.registry, c);
  RecordingChannels channels;
  CHARTExportService service(&rig.services, &rig.registry, &rig.audit, &channels, nullptr, &commands);
  for (LONG id : c.list) service.AddExportedParameter(id);
  // True also for the case that ends without channels: a listed parameter that cannot be read is
  // no failure, whereas an empty list is.
  EXPECT_TRUE(service.PrepareExportedChannels());
  Strings made;
  // Gives lines such as "sensor_units_Id 5/6", which also fix the order in which the channels are
  // entered.
  for (const FakeChannel* channel : channels.entered) made.push_back(channel->id + L" " + Commands(channel));
  EXPECT_EQ(made, c.channels);
  // The reset happens even when no channel follows it.
  EXPECT_EQ(channels.calls.front(), L"Reset");
}

// In the first case the list starts with C, yet A and B come first because their group is larger.
// With equal groups 4 beats 9 although 9 was registered first. For writing, the group's own
// command comes before the first candidate (5 over 9), then a candidate already chosen for another
// group (6 over 9), and only then the first registered, so 9 wins over 8 although 8 is lower.
INSTANTIATE_TEST_SUITE_P(
    Rules, ChoiceTest,
    ::testing::Values(
        // 5 reads A and B, 6 only A, 7 only C: 5 forms the larger group and reads both; A gets 5 though
        // its first candidate is 6.
        ChoiceCase{"the larger group reads both",
                   {{5, {}, {kA, kB}}, {6, {}, {kA}}, {7, {}, {kC}}},
                   {{kA, false, {6, 5}}, {kB, false, {5}}, {kC, false, {7}}},
                   {kC, kA, kB},
                   {L"sensor_units_Id 5/-", L"sensor_value_Id 5/-", L"descriptor_Id 7/-"}},
        ChoiceCase{"equal groups: the lower number first", {{4, {}, {kA}}, {9, {}, {kA}}}, {{kA, false, {9, 4}}},
                   {kA}, {L"sensor_units_Id 4/-"}},
        ChoiceCase{"a listed id twice is listed once", {{5, {}, {kA}}}, {{kA, false, {5}}}, {kA, kA},
                   {L"sensor_units_Id 5/-"}},
        ChoiceCase{"write: the group command",
                   {{5, {kA}, {kA}}, {9, {kA}, {}}},
                   {{kA, false, {5}}, {kA, true, {9, 5}}},
                   {kA},
                   {L"sensor_units_Id 5/5"}},
        // A's write candidate 6 is chosen as B's group; 6 carries B, which then gets 6 too.
        ChoiceCase{"write: the first candidate already chosen",
                   {{5, {}, {kA}}, {6, {kA}, {kB}}, {9, {kA}, {}}},
                   {{kA, false, {5}}, {kA, true, {9, 6}}, {kB, false, {6}}},
                   {kA, kB},
                   {L"sensor_units_Id 5/6", L"sensor_value_Id 6/-"}},
        ChoiceCase{"write: else the first candidate",
                   {{5, {}, {kA}}, {8, {kA}, {}}, {9, {kA}, {}}},
                   {{kA, false, {5}}, {kA, true, {9, 8}}},
                   {kA},
                   {L"sensor_units_Id 5/9"}},
        ChoiceCase{"no read candidates: no group", {{9, {kA}, {}}}, {{kA, true, {9}}}, {kA}, {}}));

}  // namespace
