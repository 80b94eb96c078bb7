// The tag filters of the FDT version adaptation: what the FDT 1.2 filter removes or rewrites in
// the parameter, information and functions documents (and in the device types in them), what it
// logs, how it fails, and that the FDT 1.2.1 filter passes every text on as it is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dtmbase/XMLTagFilter_1_2.h"
#include "foundation/Logger.h"
#include "tests/dtmbase/StatusRig.h"
#include "tests/support/CapturingLogger.h"

namespace {

// The tag is left open here: Parameters appends further attributes and the closing bracket. The
// unprefixed element names of the cases fall into the default namespace, and the fdt prefix has to
// be declared on the root, or the DOM would refuse a text that uses it.
const std::wstring kParameterRoot =
    L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'";
const std::wstring kInformationRoot =
    L"<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'";
// The appId prefix is declared in addition because Id writes appId:ApplicationId elements. Markup
// from Id put under one of the other two roots would not parse.
const std::wstring kFunctionsRoot =
    L"<FDT xmlns='x-schema:DTMFunctionsSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
    L"xmlns:appId='x-schema:FDTApplicationIdSchema.xml'";

// A parameter document: the root's further attributes, its device type and its further content.
std::wstring Parameters(const std::wstring& attributes, const std::wstring& content,
                        const std::wstring& deviceType = L"<fdt:DtmDeviceType/>") {
  // The device type comes before the content. Its default is an empty element, not nothing,
  // because the parameter filter logs errors for a document that has no device type, and the rule
  // cases expect no errors.
  return kParameterRoot + attributes + L">" + deviceType + content + L"</FDT>";
}
// An information document with the device types.
std::wstring Information(const std::wstring& dtmInfo, const std::wstring& deviceTypes) {
  // Both arguments are inserted as raw markup, so they must be well formed by themselves. An empty
  // deviceTypes gives an empty DtmDeviceTypes element; the element itself is still there.
  return kInformationRoot + L"><DtmInfo>" + dtmInfo + L"</DtmInfo><DtmDeviceTypes>" + deviceTypes +
         L"</DtmDeviceTypes></FDT>";
}
// A functions document: the attributes go straight behind the last namespace declaration, so a
// value that is not empty must begin with a space, as in " defaultFunctionId='3'".
std::wstring Functions(const std::wstring& attributes, const std::wstring& content) {
  return kFunctionsRoot + attributes + L">" + content + L"</FDT>";
}
// An application id element as the functions documents hold it. The id is put between single
// quotes without escaping, so it must not contain a quote or markup characters.
std::wstring Id(const std::wstring& applicationId) {
  return L"<appId:ApplicationId applicationId='" + applicationId + L"'/>";
}

// The text as the DOM writes it, the form in which a filter gives back what it changed.
std::wstring AsWritten(const std::wstring& xml) {
  // Creating the document needs COM to be initialised on the calling thread; the smart pointer's
  // constructor throws if the class cannot be created.
  IXMLDOMDocument2Ptr document(CLSID_DOMDocument30);
  // Malformed text is reported through the return value, not by an exception. The expectation
  // prints the text, so that a typing error in a case's expected document is not mistaken for a
  // wrong edit by the filter.
  EXPECT_EQ(document->loadXML(xml.c_str()), VARIANT_TRUE) << xml;
  // Writing the tree out normalises what the parser does not keep: a='x' comes back as a="x", for
  // instance. An expected text has to take the same way as the filtered one before the two can be
  // compared as strings.
  return document->Getxml().wstr();
}

// Tells Filter which of the three document methods a text is meant for.
enum class Kind { Parameters, Information, Functions };

// One rule as a pair of documents. The before text goes to the filter exactly as typed, while the
// after text passes through AsWritten first, so its quoting is free but the order of its elements
// and attributes counts.
struct FilterCase {
  const char* rule;
  Kind kind;
  std::wstring before;
  std::wstring after;
  // Replacements count as well as removals. A StandardFunctions group with the id fdtCalibration
  // gives 2: one line for the removed appId:ApplicationId and one for the element replaced by
  // Functions. Removed attributes are logged at level 3 and do not count.
  size_t warnings;  // removals logged at level 2
};

// The table serves two tests: the FDT 1.2 test compares each before with its after, and the FDT
// 1.2.1 test takes the before texts alone. The order of elements inside a case matters. With
// UserDefinedBus, MasterSlaveBus and SlaveAddress in one BusInformation, the first stays and the
// other two go with one warning each, hence 2. Of the ids fdtMainOperation, fdtDiagnosis and
// fdtNetworkManagement, the middle one stays, which again makes 2.
const std::vector<FilterCase>& Cases() {
  // Built once, on the first call, when the root strings above have already been initialised. The
  // reference handed out stays valid for the rest of the run.
  static const std::vector<FilterCase> cases = {
      // --- the parameter document ---
      {"modified-in-device flag", Kind::Parameters, Parameters(L" fdt:modifiedInDevice='1'", L"<DtmDevice/>"),
       Parameters(L"", L"<DtmDevice/>"), 0},
      {"device type of the parameters", Kind::Parameters,
       Parameters(L"", L"<DtmDevice/>", L"<fdt:DtmDeviceType deviceTypeInformationPath='a.xml' dtmDevTypeID='7'/>"),
       Parameters(L"", L"<DtmDevice/>"), 0},
      {"channel information", Kind::Parameters,
       Parameters(L"", L"<DtmDevice><fdt:ChannelReferences><fdt:ChannelReference idref='c1'><fdt:ChannelInformation/>"
                       L"</fdt:ChannelReference><fdt:ChannelReference idref='c2'><fdt:ChannelInformation/>"
                       L"</fdt:ChannelReference></fdt:ChannelReferences></DtmDevice>"),
       Parameters(L"", L"<DtmDevice><fdt:ChannelReferences><fdt:ChannelReference idref='c1'/>"
                       L"<fdt:ChannelReference idref='c2'/></fdt:ChannelReferences></DtmDevice>"),
       0},
      {"second bus information", Kind::Parameters,
       Parameters(L"", L"<DtmDevice><BusInformation><SlaveAddress address='1'/></BusInformation>"
                       L"<BusInformation><SlaveAddress address='2'/></BusInformation></DtmDevice>"),
       Parameters(L"", L"<DtmDevice><BusInformation><SlaveAddress address='1'/></BusInformation></DtmDevice>"), 1},
      {"bus category, redundancy and a second kind of address", Kind::Parameters,
       Parameters(L"", L"<DtmDevice><BusInformation fdt:busCategory='hart'><SlaveAddress address='1'/>"
                       L"<MasterSlaveBus/><fdt:BusRedundancy/></BusInformation></DtmDevice>"),
       Parameters(L"", L"<DtmDevice><BusInformation><SlaveAddress address='1'/></BusInformation></DtmDevice>"), 1},
      {"the kind of address that comes first stays", Kind::Parameters,
       Parameters(L"", L"<DtmDevice><BusInformation><UserDefinedBus/><MasterSlaveBus/><SlaveAddress address='1'/>"
                       L"</BusInformation></DtmDevice>"),
       Parameters(L"", L"<DtmDevice><BusInformation><UserDefinedBus/></BusInformation></DtmDevice>"), 2},
      {"semantic information", Kind::Parameters,
       Parameters(L"", L"<DtmDevice><fdt:DtmVariables><fdt:DtmVariable name='PV'><fdt:SemanticInformation/>"
                       L"</fdt:DtmVariable></fdt:DtmVariables></DtmDevice>"),
       Parameters(L"", L"<DtmDevice><fdt:DtmVariables><fdt:DtmVariable name='PV'/></fdt:DtmVariables></DtmDevice>"), 0},
      {"raw values and text or time ranges", Kind::Parameters,
       Parameters(L"", L"<DtmDevice><fdt:Range><fdt:LowerRawValue/><fdt:UpperRawValue/>"
                       L"<fdt:LowerRange><fdt:StringData/><fdt:NumberData value='0'/></fdt:LowerRange>"
                       L"<fdt:UpperRange><fdt:TimeData/><fdt:NumberData value='1'/></fdt:UpperRange></fdt:Range>"
                       L"</DtmDevice>"),
       Parameters(L"", L"<DtmDevice><fdt:Range><fdt:LowerRange><fdt:NumberData value='0'/></fdt:LowerRange>"
                       L"<fdt:UpperRange><fdt:NumberData value='1'/></fdt:UpperRange></fdt:Range></DtmDevice>"),
       0},
      // --- the information document ---
      {"schema paths and the version's release and build", Kind::Information,
       Information(L"<FDTVersion major='1' minor='2' release='1' build='0'/><DtmSchemaPaths><DtmSchemaPath "
                   L"fdt:path='x'/></DtmSchemaPaths>",
                   L""),
       Information(L"<FDTVersion major='1' minor='2'/>", L""), 0},
      {"attributes of every device type", Kind::Information,
       Information(L"<FDTVersion major='1' minor='2'/>",
                   L"<fdt:DtmDeviceType deviceTypeInformationPath='a' classificationId='universal' dtmDevTypeID='1' "
                   L"dtmDevTypeIDVersion='2' deviceTypeId='139'/>"
                   L"<fdt:DtmDeviceType classificationId='customValve' dtmDevTypeID='3'/>"),
       Information(L"<FDTVersion major='1' minor='2'/>",
                   L"<fdt:DtmDeviceType deviceTypeId='139'/><fdt:DtmDeviceType classificationId='customValve'/>"),
       0},
      {"physical layers, documents, bitmaps, classifications, formats, variants", Kind::Information,
       Information(L"<FDTVersion major='1' minor='2'/>",
                   L"<fdt:DtmDeviceType><fdt:BusCategories><fdt:BusCategory busCategory='h'><fdt:PhysicalLayer/>"
                   L"<fdt:PhysicalLayer/></fdt:BusCategory></fdt:BusCategories><fdt:DtmDocuments/><fdt:DeviceBitmap/>"
                   L"<fdt:DeviceBitmap/><fdt:ClassificationIds/><fdt:DataSetFormats/><fdt:DeviceTypeVariants/>"
                   L"</fdt:DtmDeviceType>"),
       Information(L"<FDTVersion major='1' minor='2'/>",
                   L"<fdt:DtmDeviceType><fdt:BusCategories><fdt:BusCategory busCategory='h'/></fdt:BusCategories>"
                   L"</fdt:DtmDeviceType>"),
       0},
      {"icons that all have a state: the first stays, without it", Kind::Information,
       Information(L"<FDTVersion major='1' minor='2'/>",
                   L"<fdt:DtmDeviceType><fdt:DeviceIcon name='a' deviceGraphicState='1'/>"
                   L"<fdt:DeviceIcon name='b' deviceGraphicState='3'/></fdt:DtmDeviceType>"),
       Information(L"<FDTVersion major='1' minor='2'/>", L"<fdt:DtmDeviceType><fdt:DeviceIcon name='a'/></fdt:DtmDeviceType>"),
       0},
      {"the icon without a state stays alone", Kind::Information,
       Information(L"<FDTVersion major='1' minor='2'/>",
                   L"<fdt:DtmDeviceType><fdt:DeviceIcon name='a' deviceGraphicState='3'/><fdt:DeviceIcon name='b'/>"
                   L"<fdt:DeviceIcon name='c' deviceGraphicState='1'/></fdt:DtmDeviceType>"),
       Information(L"<FDTVersion major='1' minor='2'/>", L"<fdt:DtmDeviceType><fdt:DeviceIcon name='b'/></fdt:DtmDeviceType>"),
       0},
      // --- the functions document ---
      {"default function and module ids", Kind::Functions,
       Functions(L" defaultFunctionId='3'", L"<Functions label='a' moduleId='m1'><Function functionId='1'/></Functions>"
                                            L"<StandardFunctions moduleId='m2'>" + Id(L"fdtConfiguration") +
                                                L"</StandardFunctions>"),
       Functions(L"", L"<Functions label='a'><Function functionId='1'/></Functions><StandardFunctions>" +
                          Id(L"fdtConfiguration") + L"</StandardFunctions>"),
       0},
      {"a group of a new standard id becomes a labelled group", Kind::Functions,
       Functions(L"", L"<StandardFunctions moduleId='m'>" + Id(L"fdtCalibration") +
                          L"<Function functionId='5'/></StandardFunctions>"),
       Functions(L"", L"<Functions label='fdtCalibration'><Function functionId='5'/></Functions>"), 2},
      {"a standard function of a new standard id becomes a labelled function", Kind::Functions,
       Functions(L"", L"<Functions><StandardFunction functionId='3' printableStandardFunction='1' "
                      L"resizableStandardFunction='0'>" + Id(L"fdtIdentify") +
                          L"<Status enabled='1'/></StandardFunction></Functions>"),
       Functions(L"", L"<Functions><Function functionId='3' label='fdtIdentify' printable='1' resizable='0'>"
                      L"<Status enabled='1'/></Function></Functions>"),
       4},
      {"a standard function of an older id stays", Kind::Functions,
       Functions(L"", L"<Functions><StandardFunction functionId='3' printableStandardFunction='1'>" +
                          Id(L"fdtOnlineParameterize") + L"</StandardFunction></Functions>"),
       Functions(L"", L"<Functions><StandardFunction functionId='3' printableStandardFunction='1'>" +
                          Id(L"fdtOnlineParameterize") + L"</StandardFunction></Functions>"),
       0},
      {"new standard ids of a function", Kind::Functions,
       Functions(L"", L"<Functions><Function functionId='4'><appId:FDTApplicationIds>" + Id(L"fdtMainOperation") +
                          Id(L"fdtDiagnosis") + Id(L"fdtNetworkManagement") +
                          L"</appId:FDTApplicationIds></Function></Functions>"),
       Functions(L"", L"<Functions><Function functionId='4'><appId:FDTApplicationIds>" + Id(L"fdtDiagnosis") +
                          L"</appId:FDTApplicationIds></Function></Functions>"),
       2},
  };
  return cases;
}

// Takes the base class, so that both filter versions run through the same dispatch. The text is
// input and output: the filter replaces it in place. A new Kind needs a case here, otherwise its
// text comes back unfiltered and a test might compare it without noticing why.
void Filter(CXMLTagFilterBase& filter, Kind kind, _bstr_t& text) {
  switch (kind) {
    case Kind::Parameters: filter.FilterParameterDocument(text); break;
    case Kind::Information: filter.FilterInformationDocument(text); break;
    case Kind::Functions: filter.FilterFunctionsDocument(text); break;
  }
}

// Copies the entries of exactly this level, in the order they were logged; more severe entries are
// not included, so errors and warnings can be counted separately.
std::vector<LoggedEntry> At(const CapturingLogger& log, LONG level) {
  std::vector<LoggedEntry> lines;
  for (const LoggedEntry& e : log.Entries())
    if (e.level == level) lines.push_back(e);
  return lines;
}

// The filters keep to the status of this fixture by address. As a member it outlives the filters,
// which are locals of the test bodies.
class XMLTagFilterTest : public ::testing::Test {
 protected:
  StatusRig rig;
  // Read by the tests that look at a whole run. Tests that need a count for each case or kind
  // create a CapturingLogger of their own and read that one.
  CapturingLogger log;
};

TEST_F(XMLTagFilterTest, Fdt12RulesBeforeAndAfter) {
  for (const FilterCase& c : Cases()) {
    SCOPED_TRACE(c.rule);
    // A new logger for each case keeps the counts apart; with a shared one, the warnings of
    // earlier cases would be added to those of the current one.
    CapturingLogger caseLog;
    // Each case also gets its own filter, so that its result cannot depend on the documents
    // filtered before it.
    CXMLTagFilter_1_2 filter(&rig.status);
    _bstr_t text(c.before.c_str());
    Filter(filter, c.kind, text);
    EXPECT_EQ(text.wstr(), AsWritten(c.after));
    // The filter swallows its failures and only logs them, so a rule that broke off could still
    // leave a text that looks right. Expecting no error lines catches that.
    EXPECT_EQ(At(caseLog, LOG_LEVEL_ERROR).size(), 0u);
    EXPECT_EQ(At(caseLog, LOG_LEVEL_WARNING).size(), c.warnings);
  }
}

// The same documents leave the FDT 1.2.1 filter as they came, character for character.
TEST_F(XMLTagFilterTest, Fdt121LeavesEveryTextAsItIs) {
  CXMLTagFilter_1_2_1 filter(&rig.status);
  // The first text would not survive a trip through the DOM, which rewrites its quotes and the
  // spaces inside the tag. The second cannot be parsed. Both must come back unchanged, so they
  // show that the filter does not load and rewrite the text.
  std::vector<std::wstring> texts = {L"<FDT  a = 'x' ><!-- kept -->\t</FDT>", L"not xml <", L""};
  for (const FilterCase& c : Cases()) texts.push_back(c.before);
  for (const std::wstring& original : texts) {
    // Every text goes through all three methods, whatever kind of document it is, since none of
    // them may touch it.
    for (Kind kind : {Kind::Parameters, Kind::Information, Kind::Functions}) {
      _bstr_t text(original.c_str());
      Filter(filter, kind, text);
      EXPECT_EQ(text.wstr(), original);
    }
  }
  // The log covers the whole loop. A parse attempt on "not xml <" that was logged as a failure
  // would show up here even though the text stayed the same.
  EXPECT_TRUE(log.Entries().empty());
}

// The lines of the edits: what was removed or replaced, from which node, in which document, and
// the device tag of the status as their context.
TEST_F(XMLTagFilterTest, EditLines) {
  CXMLTagFilter_1_2 filter(&rig.status);
  // Chosen to set off several rules in one pass: a flag on the root, the default device type, and
  // two BusInformation elements, of which the second is surplus.
  _bstr_t parameters(Parameters(L" fdt:modifiedInDevice='0'",
                                L"<DtmDevice><BusInformation><SlaveAddress/></BusInformation>"
                                L"<BusInformation/></DtmDevice>").c_str());
  filter.FilterParameterDocument(parameters);
  _bstr_t functions(Functions(L"", L"<StandardFunctions>" + Id(L"fdtCalibration") + L"</StandardFunctions>").c_str());
  filter.FilterFunctionsDocument(functions);

  std::vector<std::wstring> messages;
  for (const LoggedEntry& e : log.Entries()) {
    // Keeps the lines logged from the base class's own methods. A location without the prefix
    // gives npos, which is not 0 either, so it is skipped too.
    if (e.location.find(L"CXMLTagFilterBase::") != 0) continue;
    // The level is put in front of the message, so that the comparison below also checks that
    // attributes are logged at 3 and elements at 2.
    messages.push_back(std::to_wstring(e.level) + L" " + e.message);
    EXPECT_EQ(e.context, rig.status.GetDeviceTag().wstr());
    EXPECT_EQ(e.additionalInfo, L"");
  }
  // The order is that of the rules. Attribute lines appear even where the attribute was absent:
  // the device type here has no attributes, yet three lines name it. The surplus BusInformation is
  // removed before the bus category rule runs, so that rule logs one line, not two. Edits inside a
  // device type name fdt:DtmDeviceType as their document instead of ParameterDocument.
  const std::vector<std::wstring> expected = {
      L"3 Removed attribute \"fdt:modifiedInDevice\" from node \"FDT\" in ParameterDocument",
      L"3 Removed attribute \"deviceTypeInformationPath\" from node \"fdt:DtmDeviceType\" in fdt:DtmDeviceType",
      L"3 Removed attribute \"dtmDevTypeID\" from node \"fdt:DtmDeviceType\" in fdt:DtmDeviceType",
      L"3 Removed attribute \"dtmDevTypeIDVersion\" from node \"fdt:DtmDeviceType\" in fdt:DtmDeviceType",
      L"2 Removed element \"BusInformation\" from ParameterDocument",
      L"3 Removed attribute \"fdt:busCategory\" from node \"BusInformation\" in ParameterDocument",
      L"3 Removed attribute \"defaultFunctionId\" from node \"FDT\" in FunctionsDocument",
      L"3 Removed attribute \"moduleId\" from node \"StandardFunctions\" in FunctionsDocument",
      L"2 Removed element \"appId:ApplicationId\" from FunctionsDocument",
      L"2 Replaced element \"StandardFunctions\" with \"Functions\" from FunctionsDocument",
  };
  EXPECT_EQ(messages, expected);
}

// A text that is not XML stays as it is, after one level-1 line; a document without the elements
// the single-element rules work on gives their failure lines and is still filtered.
TEST_F(XMLTagFilterTest, FailuresAreLoggedAndSwallowed) {
  CXMLTagFilter_1_2 filter(&rig.status);
  for (Kind kind : {Kind::Parameters, Kind::Information, Kind::Functions}) {
    CapturingLogger caseLog;
    // The end tag of FDT arrives while "unclosed" is still open, so the text is not well formed
    // and loading it fails.
    _bstr_t text(L"<FDT><unclosed></FDT>");
    Filter(filter, kind, text);
    EXPECT_EQ(text.wstr(), L"<FDT><unclosed></FDT>");
    // Exactly one line for each kind: a text that cannot be loaded ends the filtering there,
    // before single rules could add failure lines of their own.
    EXPECT_EQ(At(caseLog, LOG_LEVEL_ERROR).size(), 1u);
  }

  // No FDT element for the flag, no device type: one line for the flag, two for the device type
  // (its first edit, then the rule that reads the classification ends it).
  CapturingLogger caseLog;
  // ChannelInformation is in the document to give a rule something to remove; its absence
  // afterwards shows that filtering went on despite the failed rules.
  _bstr_t text(L"<Other xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:ChannelInformation/></Other>");
  filter.FilterParameterDocument(text);
  EXPECT_EQ(text.wstr(), AsWritten(L"<Other xmlns:fdt='x-schema:FDTDataTypesSchema.xml'/>"));
  EXPECT_EQ(At(caseLog, LOG_LEVEL_ERROR).size(), 3u);
}

}  // namespace
