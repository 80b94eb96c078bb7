// The DTM as a frame meets it, through the stand-in frame and the library built with the test
// description: the device types it offers and accepts, the set-up for one of them with its device
// model, the parameter document both ways, the functions and their changes, the data set across a
// reload (and after a load that failed) and the device identification.
#include <algorithm>
#include <atomic>
#include <thread>

#include "DtmLibraryRig.h"
#include "foundation/XMLLoaderImpl.h"

namespace dtmcore_test {
namespace {

// The tests address their DTM in the frame by this key through the whole life cycle. It is
// separate from the tag in the parameter document, which starts as the device type's name.
const wchar_t kTag[] = L"Positioner_1";
const wchar_t kNode[] = L"Modem";
const wchar_t kHartProtocolId[] = L"036D1498-387B-11D4-86E1-00E0987270B9";
const wchar_t kRuntime[] = L"<FDT xmlns='x-schema:FDTOperationPhaseSchema.xml' operationPhase='runtime'/>";
// MSXML resolves the prefixes in an XPath by this list and not by the prefixes of the document
// itself, so a path with a prefix missing here fails whatever the document holds.
const wchar_t kSelection[] =
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:par='x-schema:DTMParameterSchema.xml' "
    L"xmlns:info='x-schema:DTMInformationSchema.xml' xmlns:fun='x-schema:DTMFunctionsSchema.xml' "
    L"xmlns:id='x-schema:DTMIdentSchema.xml'";

// The order counts: InformationTest compares entry i with the i-th device type the DTM lists. The
// names are matched exactly, blanks and angle brackets included.
const wchar_t* const kDeviceTypes[] = {L"MXT110-V2 <Rev1>", L"MXT210-V2 <Rev1>", L"MXT310-V2 <Rev1>",
                                       L"MXR140-V2 <Rev1>"};

// A text that does not parse is recorded as a failure, but the document is still returned, empty.
// Paths on it then select nothing, and a caller that uses a node unchecked gets a COM error.
IXMLDOMDocument2Ptr Load(const std::wstring& text) {
  IXMLDOMDocument2Ptr document(CLSID_DOMDocument30);
  document->Putasync(VARIANT_FALSE);
  EXPECT_EQ(document->loadXML(_bstr_t(text.c_str())), VARIANT_TRUE) << text;
  document->setProperty(L"SelectionNamespaces", _variant_t(kSelection));
  return document;
}

// A missing node gives a marker text instead of an empty string, so a comparison tells an absent
// attribute from one that is present and empty. A null context counts as a missing node.
std::wstring Value(IXMLDOMNode* context, const wchar_t* path) {
  IXMLDOMNodePtr node = context ? context->selectSingleNode(path) : nullptr;
  return node ? node->Gettext().wstr() : L"<none>";
}

// The version is the name of a folder below FDTSchemas, such as 1.2.1. The check records its own
// failure together with the loader's error text, so callers may ignore the result.
bool IsValidIn(const char* version, const std::wstring& xml) {
  CXMLLoaderImpl loader;
  EXPECT_TRUE(loader.LoadSchemasFromFolder((ShippedData() / "FDTSchemas" / version).wstring().c_str(), true));
  const bool valid = loader.IsValid(L"document", _bstr_t(xml.c_str()), true);
  EXPECT_TRUE(valid) << version << ": " << loader.GetLastErrorText().wstr() << "\n" << xml;
  return valid;
}

class CoreSetUpTest : public DtmLibraryTest {
 protected:
  // Replaces the frame the fixture holds, so it is called before the library is registered and a
  // DTM is added.
  void UseFrame(frame::SchemaSet schemas) {
    frame::FrameSettings settings;
    settings.schemas = schemas;
    frame_ = std::make_unique<frame::StandInFrame>(settings);
  }

  // Runs the call through OnFrame and takes ownership of the BSTR it returns: the text is copied
  // and the BSTR freed before the callback ends. A result other than S_OK fails the test but does
  // not stop it.
  std::wstring Text(const std::function<HRESULT(IDtm*, BSTR*)>& call) {
    std::wstring text;
    EXPECT_EQ(OnFrame<IDtm>(kTag, [&](IDtm* dtm) {
                BSTR out = nullptr;
                const HRESULT hr = call(dtm, &out);
                text = platform::BstrToWString(out);
                SysFreeString(out);
                return hr;
              }),
              S_OK);
    return text;
  }
  std::wstring Information() {
    return Text([](IDtm* dtm, BSTR* out) { return IDtmInformationPtr(dtm)->GetInformation(out); });
  }
  std::wstring Parameters() {
    return Text([](IDtm* dtm, BSTR* out) { return IDtmParameterPtr(dtm)->GetParameters(_bstr_t(L""), out); });
  }
  std::wstring Functions() {
    return Text([](IDtm* dtm, BSTR* out) { return dtm->GetFunctions(_bstr_t(kRuntime), out); });
  }
  // A refused document still has to answer S_OK; the refusal is told by the returned flag alone.
  // The flag starts as false, so a call that leaves it unwritten reads as a refusal.
  VARIANT_BOOL SetParameters(const std::wstring& document) {
    VARIANT_BOOL accepted = VARIANT_FALSE;
    EXPECT_EQ(OnFrame<IDtmParameter>(kTag, [&](IDtmParameter* p) {
                return p->SetParameters(_bstr_t(L""), _bstr_t(document.c_str()), &accepted);
              }),
              S_OK);
    return accepted;
  }

  // The DTM's device-type element of the name; with `as`, the element renamed to it.
  std::wstring DeviceTypeElement(const std::wstring& name, const std::wstring& as = L"") {
    // The element comes from the DTM's own information, so the DTM has to exist and answer
    // GetInformation first; the tests bring it to Environment before they ask.
    IXMLDOMDocument2Ptr information = Load(Information());
    IXMLDOMNodeListPtr types = information->selectNodes(L"//fdt:DtmDeviceType");
    for (LONG i = 0; i < types->Getlength(); ++i) {
      IXMLDOMNodePtr type = types->Getitem(i);
      IXMLDOMNodePtr nameNode = type->selectSingleNode(L"./fdt:VersionInformation/@name");
      if (nameNode->Gettext().wstr() != name) continue;
      // Only the name in this parsed copy changes. The rest of the element stays as the DTM
      // offered it, so a refusal can come from the name alone.
      if (!as.empty()) nameNode->PutnodeValue(_variant_t(as.c_str()));
      return type->Getxml().wstr();
    }
    ADD_FAILURE() << "the information lacks " << name;
    return L"";
  }

  // Registers the library, creates the DTM up to Environment and sends InitNew with the device
  // type (renamed to `as` when given); the InitNew step's result.
  HRESULT CreateAndInitNew(const std::wstring& name, const std::wstring& as = L"") {
    // The order is fixed by what each step needs: the DTM has to be added before its information
    // can be read, and the device type has to be chosen before InitNew hands it over. The checks
    // are EXPECT because ASSERT cannot be used in a function that returns a value.
    Register();
    EXPECT_EQ(AddDtm(kTag, frame::LifeCycleStep::Environment), S_OK);
    EXPECT_EQ(Frame().ChooseDeviceType(kTag, DeviceTypeElement(name, as)), S_OK);
    return Frame().RunStep(kTag, frame::LifeCycleStep::InitNew);
  }
  // A DTM set up for the device type and configured by a planning engineer.
  void StartConfigured(const std::wstring& name = kDeviceTypes[0]) {
    // An ASSERT that fails here leaves this helper only; the test that called it goes on with a
    // DTM that is not configured.
    ASSERT_EQ(CreateAndInitNew(name), S_OK);
    ASSERT_EQ(Frame().RunStep(kTag, frame::LifeCycleStep::Config), S_OK);
  }

  std::vector<std::wstring> ErrorMessages() {
    // The second argument of a record is the message text. A record with fewer arguments adds an
    // empty text, so the length of the list stays equal to the number of calls.
    std::vector<std::wstring> messages;
    for (const frame::CallRecord& call : Frame().Calls(L"IDtmEvents::OnErrorMessage"))
      messages.push_back(call.arguments.size() > 1 ? call.arguments[1] : L"");
    return messages;
  }
};

// --- device types -------------------------------------------------------------------------------

class AcceptedDeviceTypeTest : public CoreSetUpTest,
                               public ::testing::WithParamInterface<std::tuple<const wchar_t*, frame::SchemaSet>> {};

// Runs for each device type under each schema set. The values checked are the defaults of a DTM
// nobody has edited, which other tests here rely on as the starting state.
TEST_P(AcceptedDeviceTypeTest, SetsTheDtmUpWithTheNameAsTagAndSlaveAddressZero) {
  const auto [name, schemas] = GetParam();
  UseFrame(schemas);
  StartConfigured(name);
  EXPECT_TRUE(ErrorMessages().empty()) << "the device model is set up";
  const std::wstring parameters = Parameters();
  IXMLDOMDocument2Ptr document = Load(parameters);
  EXPECT_EQ(Value(document, L"//par:DtmDevice/@fdt:tag"), name);
  EXPECT_EQ(Value(document, L"//fdt:DtmDeviceType/fdt:VersionInformation/@name"), name);
  EXPECT_EQ(Value(document, L"//par:DtmDevice/par:BusInformation/par:SlaveAddress/@slaveAddress"), L"0");
  EXPECT_EQ(Value(document, L"//par:FDT/@fdt:storageState"), L"transient") << "nothing saved yet";
  // The parameter document is validated against the schemas of the frame in use, so a DTM that
  // writes the newer form to an older frame fails here.
  IsValidIn(schemas == frame::SchemaSet::Fdt12 ? "1.2" : "1.2.1", parameters);
  EXPECT_TRUE(Frame().Faults().empty());
}

// Four names with two schema sets give eight runs.
INSTANTIATE_TEST_SUITE_P(EachBrandedName, AcceptedDeviceTypeTest,
                         ::testing::Combine(::testing::ValuesIn(kDeviceTypes),
                                            ::testing::Values(frame::SchemaSet::Fdt12, frame::SchemaSet::Fdt121)));

class RefusedDeviceTypeTest : public CoreSetUpTest, public ::testing::WithParamInterface<const wchar_t*> {};

TEST_P(RefusedDeviceTypeTest, IsReportedAndLeavesTheDtmReadyForAGoodOne) {
  // The element of the first device type is sent under the refused name. S_FALSE is a success code
  // in COM, so a caller testing with SUCCEEDED would miss the refusal; the exact value matters.
  EXPECT_EQ(CreateAndInitNew(kDeviceTypes[0], GetParam()), S_FALSE);
  const std::vector<std::wstring> messages = ErrorMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(L"Device type not supported"), std::wstring::npos) << messages[0];
  // The stage has not moved on, which is what lets InitNew be run again on the same DTM below.
  EXPECT_EQ(Frame().Stage(kTag), frame::DtmStage::NewEnabled);

  // The second try uses another device type than the refused element came from, so the tag checked
  // at the end can only stem from this choice.
  ASSERT_EQ(Frame().ChooseDeviceType(kTag, DeviceTypeElement(kDeviceTypes[1])), S_OK);
  EXPECT_EQ(Frame().RunStep(kTag, frame::LifeCycleStep::InitNew), S_OK);
  ASSERT_EQ(Frame().RunStep(kTag, frame::LifeCycleStep::Config), S_OK);
  EXPECT_EQ(Value(Load(Parameters()), L"//par:DtmDevice/@fdt:tag"), kDeviceTypes[1]);
}

// The first name differs from a supported one only in case and the third only by a blank at its
// end; both must be refused, so a lookup that folds case or trims would fail here.
INSTANTIATE_TEST_SUITE_P(CaseAndUnknown, RefusedDeviceTypeTest,
                         ::testing::Values(L"mxt110-v2 <rev1>", L"MXT999-V2 <Rev1>", L"MXT110-V2 <Rev1> "));

class InformationTest : public CoreSetUpTest, public ::testing::WithParamInterface<frame::SchemaSet> {};

TEST_P(InformationTest, ListsTheFourDeviceTypesWithTheirBrandingIcons) {
  UseFrame(GetParam());
  Register();
  ASSERT_EQ(AddDtm(kTag, frame::LifeCycleStep::Environment), S_OK);
  const std::wstring information = Information();
  IsValidIn(GetParam() == frame::SchemaSet::Fdt12 ? "1.2" : "1.2.1", information);
  IXMLDOMDocument2Ptr document = Load(information);
  // The expected icons come from the shipped branding file and are not repeated in the test, so a
  // changed icon path needs no change here.
  IXMLDOMDocument2Ptr branding = Load(platform::FromUtf8(ReadFile(ShippedData() / "XML/DTMInfo.xml")));
  IXMLDOMNodeListPtr types = document->selectNodes(L"//info:DtmDeviceTypes/fdt:DtmDeviceType");
  // This has to be fatal: the loop below takes four items by index.
  ASSERT_EQ(types->Getlength(), 4);
  for (LONG i = 0; i < 4; ++i) {
    IXMLDOMNodePtr type = types->Getitem(i);
    const std::wstring name = Value(type, L"./fdt:VersionInformation/@name");
    SCOPED_TRACE(name);
    EXPECT_EQ(name, kDeviceTypes[i]);
    IXMLDOMNodeListPtr entries = branding->selectNodes(L"//SupportedDeviceTypes/DeviceType");
    std::wstring relative;
    // Finds the branding entry with the same name as the listed type. There is no break, so with
    // duplicate names the last entry would count.
    for (LONG e = 0; e < entries->Getlength(); ++e)
      if (Value(entries->Getitem(e), L"./@name") == name) relative = Value(entries->Getitem(e), L"./DeviceIcon/@path");
    // Without an entry the expected path would shrink to the folder alone and the comparison below
    // would mislead.
    ASSERT_FALSE(relative.empty());
    // The DTM has to give the full path. The folder text and the relative path are joined as they
    // are, so the separator has to be part of one of them.
    EXPECT_EQ(Value(type, L"./fdt:DeviceIcon/@path"), folder_->FolderText() + relative);
    EXPECT_EQ(type->selectNodes(L"./fdt:DeviceIcon")->Getlength(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(BothFrames, InformationTest,
                         ::testing::Values(frame::SchemaSet::Fdt12, frame::SchemaSet::Fdt121));

// --- functions ------------------------------------------------------------------------------------

TEST_F(CoreSetUpTest, OnlineFunctionOnlyWithCommunicationAndTheInternalOneNever) {
  StartConfigured();
  // The communication node and the DTM's place below it come first, as the SetCommunication step
  // further down needs a channel to set.
  ASSERT_EQ(Frame().AddCommunicationNode(kNode), S_OK);
  ASSERT_EQ(Frame().PlaceBelow(kTag, kNode), S_OK);
  // One row per point in the life cycle. The number of function changes is the total since the
  // test began, not the number since the row before.
  struct Expected {
    const char* when;
    const wchar_t* online;
    size_t functionChanges;
  };
  // Function 10 has to stay enabled at every point, which shows that a disabled standard function
  // 3 follows the communication and is not part of a general lock.
  auto check = [&](const Expected& expected) {
    SCOPED_TRACE(expected.when);
    const std::wstring text = Functions();
    IXMLDOMDocument2Ptr document = Load(text);
    EXPECT_EQ(document->selectNodes(L"//fun:Function[@functionId='200']")->Getlength(), 0) << text;
    EXPECT_EQ(Value(document, L"//fun:Function[@functionId='10']/fun:Status/@enabled"), L"1") << text;
    EXPECT_EQ(Value(document, L"//fun:StandardFunction[@functionId='3']/fun:Status/@enabled"), expected.online);
    EXPECT_EQ(Value(document, L"//fun:StandardFunction[@functionId='3']/@printableStandardFunction"), L"1");
    EXPECT_EQ(Frame().CallCount(L"IDtmEvents::OnFunctionChanged"), expected.functionChanges);
  };
  // The totals run 0, 1, 2: setting the communication and releasing it each tell the frame exactly
  // once, and reaching the configured stage tells it nothing.
  check({"configured", L"0", 0});
  ASSERT_EQ(Frame().RunStep(kTag, frame::LifeCycleStep::SetCommunication), S_OK);
  check({"communication set", L"1", 1});
  ASSERT_EQ(Frame().ReleaseCommunication(kTag), S_OK);
  check({"communication released", L"0", 2});
}

// --- communication ----------------------------------------------------------------------------------

TEST_F(CoreSetUpTest, ReleasingTheCommunicationWindsItDownWithProgressAndTellsTheFrameEachTime) {
  // The text table is written before the DTM starts, so the wording in the progress reports is one
  // the test itself has set and does not depend on the shipped translations.
  folder_->Write("NLS/Language.xml",
                 "<?xml version='1.0'?><texts><languages><language lcid='1033' code='en'/></languages>"
                 "<text key='DTMCOREIMPL_SHUTDOWN_THREAD'><locale code='en'>Closing the connection</locale></text>"
                 "</texts>");
  StartConfigured();
  ASSERT_EQ(Frame().AddCommunicationNode(kNode), S_OK);
  ASSERT_EQ(Frame().PlaceBelow(kTag, kNode), S_OK);
  // A second set-up of the communication after a release binds a new worker to the channel.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(Frame().RunStep(kTag, frame::LifeCycleStep::SetCommunication), S_OK);
    // The calls made while the communication was set up are dropped, so the counts below belong to
    // the release of this round alone. Without it the second round would also count the first
    // release.
    Frame().ClearCalls();
    ASSERT_EQ(Frame().ReleaseCommunication(kTag), S_OK);
    EXPECT_EQ(Frame().CallCount(L"IDtmEvents::OnPreparedToReleaseCommunication"), 1u);
    const std::vector<frame::CallRecord> progress = Frame().Calls(L"IDtmEvents::OnProgress");
    // Guards the front and back calls below, which are undefined on an empty vector.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front().arguments[1], L"Closing the connection");
    // The frame records arguments as text, so the percentages are compared as strings. Only the
    // first and the last report are fixed; how many lie between depends on how long the winding
    // down takes.
    EXPECT_EQ(progress.front().arguments[2], L"0");
    EXPECT_EQ(progress.back().arguments[2], L"100") << "the ticker's last report";
    // Back at this stage the DTM can be given a communication again, which the next round does.
    EXPECT_EQ(Frame().Stage(kTag), frame::DtmStage::Configured);
  }
  EXPECT_TRUE(Frame().Faults().empty());
  EXPECT_TRUE(ErrorMessages().empty());
}

// --- data set --------------------------------------------------------------------------------------

TEST_F(CoreSetUpTest, SavedDataSetReopensAsTheSameDtmAndSavesTheSameBytes) {
  // Not the first device type, so a reload that fell back to the first one would show in the name
  // checked below.
  StartConfigured(kDeviceTypes[2]);
  std::wstring document = Parameters();
  IXMLDOMDocument2Ptr changed = Load(document);
  // The tag holds an ampersand and angle brackets, which XML has to escape. It passes through the
  // parameter document, the data set and back, and an error in escaping on either way would change
  // it.
  changed->selectSingleNode(L"//par:DtmDevice/@fdt:tag")->PutnodeValue(_variant_t(L"PV & <101>"));
  changed->selectSingleNode(L"//par:SlaveAddress/@slaveAddress")->PutnodeValue(_variant_t(L"12"));
  ASSERT_EQ(SetParameters(changed->Getxml().wstr()), VARIANT_TRUE);
  ASSERT_EQ(Frame().SaveDtm(kTag), S_OK);
  const std::vector<BYTE> saved = Frame().ProjectStream(kTag);
  ASSERT_FALSE(saved.empty());
  // The DTM is released before it is opened again, so what the reload shows comes from the stored
  // stream and not from an object still in memory.
  ASSERT_EQ(Frame().ReleaseDtm(kTag), S_OK);

  ASSERT_EQ(Frame().ReopenDtm(kTag, frame::LifeCycleStep::Config), S_OK);
  CLSID classId{};
  EXPECT_EQ(OnFrame<IPersistStreamInit>(kTag, [&](IPersistStreamInit* p) { return p->GetClassID(&classId); }), S_OK);
  // The class identifier has to be the one of the library's DTM, since a frame uses it to create
  // the right object for a stored stream.
  EXPECT_EQ(classId, CLSID_DTMCore);
  IXMLDOMDocument2Ptr reloaded = Load(Parameters());
  EXPECT_EQ(Value(reloaded, L"//par:DtmDevice/@fdt:tag"), L"PV & <101>");
  EXPECT_EQ(Value(reloaded, L"//fdt:DtmDeviceType/fdt:VersionInformation/@name"), kDeviceTypes[2]);
  EXPECT_EQ(Value(reloaded, L"//par:SlaveAddress/@slaveAddress"), L"12");
  EXPECT_EQ(Value(reloaded, L"//par:FDT/@fdt:storageState"), L"persistent");
  EXPECT_TRUE(ErrorMessages().empty());
  // Nothing was changed after the reload, so saving must give the same bytes. This fails if
  // loading adds, drops or reorders any part of the data set.
  ASSERT_EQ(Frame().SaveDtm(kTag), S_OK);
  EXPECT_EQ(Frame().ProjectStream(kTag), saved);
}

// The bytes of the text in the UTF-16 form of the data set's texts.
std::vector<BYTE> Utf16(const std::wstring& text) {
  // The low byte comes first: the letter s, 0x73, becomes the bytes 73 00. A wchar_t is one 16-bit
  // unit on Windows, so two bytes hold it whole.
  std::vector<BYTE> bytes;
  for (wchar_t c : text) {
    bytes.push_back(static_cast<BYTE>(c & 0xFF));
    bytes.push_back(static_cast<BYTE>((c >> 8) & 0xFF));
  }
  return bytes;
}

// Turns the COM structure into a plain number. It starts at zero, so a call that fails without
// writing gives size 0 along with its error.
HRESULT SizeOfDataSet(IPersistStreamInit* persist, ULONGLONG& size) {
  ULARGE_INTEGER value{};
  const HRESULT hr = persist->GetSizeMax(&value);
  size = value.QuadPart;
  return hr;
}

TEST_F(CoreSetUpTest, AfterALoadThatFailedTheDtmStartsAsNewWithOneSetOfEverything) {
  // The size of a data set as a DTM started as new holds it, and its functions.
  StartConfigured(kDeviceTypes[1]);
  ULONGLONG expectedSize = 0;
  ASSERT_EQ(OnFrame<IPersistStreamInit>(kTag, [&](IPersistStreamInit* p) { return SizeOfDataSet(p, expectedSize); }),
            S_OK);
  const std::wstring expectedFunctions = Functions();
  ASSERT_EQ(Frame().SaveDtm(kTag), S_OK);
  // A copy that can be edited; the damaged version goes back to the frame before the DTM is opened
  // again.
  std::vector<BYTE> stream = Frame().ProjectStream(kTag);
  ASSERT_EQ(Frame().ReleaseDtm(kTag), S_OK);

  // The slave address's stored text no longer holds a number: its object refuses the text, after
  // the set-up for the stored device type ran.
  const std::vector<BYTE> pattern = Utf16(L"slaveAddress='");
  auto at = std::search(stream.begin(), stream.end(), pattern.begin(), pattern.end());
  ASSERT_NE(at, stream.end());
  // The pattern has 14 characters, so it covers 28 bytes and index 28 is the low byte of the first
  // character of the value. The address 0 is stored as 30 00 and becomes 78 00, the letter x. The
  // length stays the same, so only the value is bad and not the layout of the stream.
  at[pattern.size()] = 'x';
  Frame().SetProjectStream(kTag, CLSID_DTMCore, stream);
  // The load has to fail, but the DTM is kept: the steps that follow run on this same object,
  // which has already done part of a set-up.
  EXPECT_NE(Frame().ReopenDtm(kTag, frame::LifeCycleStep::PersistLoad), S_OK);
  ASSERT_EQ(Frame().RunStep(kTag, frame::LifeCycleStep::PersistInitNew), S_OK);
  ASSERT_EQ(Frame().RunStep(kTag, frame::LifeCycleStep::Environment), S_OK);
  ASSERT_EQ(Frame().ChooseDeviceType(kTag, DeviceTypeElement(kDeviceTypes[1])), S_OK);
  ASSERT_EQ(Frame().RunStep(kTag, frame::LifeCycleStep::InitNew), S_OK);
  ASSERT_EQ(Frame().RunStep(kTag, frame::LifeCycleStep::Config), S_OK);

  ULONGLONG size = 0;
  ASSERT_EQ(OnFrame<IPersistStreamInit>(kTag, [&](IPersistStreamInit* p) { return SizeOfDataSet(p, size); }), S_OK);
  // Anything left over from the failed load and then created a second time would make the data set
  // larger than that of a DTM started once.
  EXPECT_EQ(size, expectedSize) << "the tag, the slave address and the device model's data, once each";
  // The whole function documents are compared as text, so a function registered twice shows even
  // where the data set's size would not.
  EXPECT_EQ(Functions(), expectedFunctions);
  IXMLDOMDocument2Ptr document = Load(Parameters());
  EXPECT_EQ(Value(document, L"//par:DtmDevice/@fdt:tag"), kDeviceTypes[1]);
  EXPECT_EQ(Value(document, L"//par:SlaveAddress/@slaveAddress"), L"0");
  EXPECT_TRUE(Frame().Faults().empty());
  // Saved and opened again, it is the DTM it was.
  ASSERT_EQ(Frame().SaveDtm(kTag), S_OK);
  // Equal sizes do not prove that the stream can be read, so the data set also goes through a full
  // save, reload and save with the bytes compared.
  const std::vector<BYTE> saved = Frame().ProjectStream(kTag);
  ASSERT_EQ(Frame().ReleaseDtm(kTag), S_OK);
  ASSERT_EQ(Frame().ReopenDtm(kTag, frame::LifeCycleStep::Config), S_OK);
  ASSERT_EQ(Frame().SaveDtm(kTag), S_OK);
  EXPECT_EQ(Frame().ProjectStream(kTag), saved);
}

// --- the frame's parameter document -------------------------------------------------------------------

struct SetParametersCase {
  // Becomes part of the test's name through the generator at the end of the list, so it may hold
  // letters and digits only and has to be unique.
  const char* name;
  // Changes the DTM's current parameter document, which is then sent back to it.
  std::function<void(IXMLDOMDocument2*)> edit;
  VARIANT_BOOL accepted;
  // The tag and the address the DTM must report afterwards, whether the document was accepted or
  // refused.
  const wchar_t* tag;
  const wchar_t* address;
  // How many save requests the edited document alone may cause. Zero also makes the test check
  // that the storage and data set states are unchanged.
  size_t saveRequests;
};

// GoogleTest finds this by its name and prints the case by it; without it a failure would show the
// raw bytes of the structure.
void PrintTo(const SetParametersCase& c, std::ostream* os) { *os << c.name; }

void SetTag(IXMLDOMDocument2* d, const wchar_t* tag) {
  // The attribute has to be in the document already: the selected node is used unchecked.
  d->selectSingleNode(L"//par:DtmDevice/@fdt:tag")->PutnodeValue(_variant_t(tag));
}
void SetAddress(IXMLDOMDocument2* d, const wchar_t* address) {
  d->selectSingleNode(L"//par:SlaveAddress/@slaveAddress")->PutnodeValue(_variant_t(address));
}
void Remove(IXMLDOMDocument2* d, const wchar_t* path) {
  IXMLDOMNodePtr node = d->selectSingleNode(path);
  ASSERT_TRUE(node) << path;
  // An attribute has no parent node in the DOM, so it cannot be taken out the way an element is.
  // It has to be removed through the element that owns it.
  if (node->GetnodeType() == NODE_ATTRIBUTE) {
    // The owner is always the DtmDevice element, so a path to an attribute works here only if the
    // attribute belongs to that element.
    IXMLDOMNodePtr owner = d->selectSingleNode(L"//par:DtmDevice");
    IXMLDOMAttributePtr attribute = node;
    IXMLDOMElementPtr(owner)->removeAttributeNode(attribute);
  } else {
    node->GetparentNode()->removeChild(node);
  }
}

class SetParametersTest : public CoreSetUpTest, public ::testing::WithParamInterface<SetParametersCase> {};

TEST_P(SetParametersTest, TakesWhatTheDocumentCarriesAndRefusesABadAddress) {
  const SetParametersCase& c = GetParam();
  StartConfigured();
  // A place of its own first, saved, so that keeping and changing both show.
  IXMLDOMDocument2Ptr first = Load(Parameters());
  // Neither value is a default: the tag would start as the device type's name and the address as
  // 0. A DTM that fell back to its defaults on a missing part would therefore be noticed.
  SetTag(first, L"PT-7");
  SetAddress(first, L"7");
  ASSERT_EQ(SetParameters(first->Getxml().wstr()), VARIANT_TRUE);
  ASSERT_EQ(Frame().SaveDtm(kTag), S_OK);
  IXMLDOMDocument2Ptr before = Load(Parameters());
  ASSERT_EQ(Value(before, L"//par:FDT/@fdt:storageState"), L"persistent");
  const std::wstring dataSetState = Value(before, L"//par:FDT/@fdt:dataSetState");
  // Setting the first tag and address may have asked for a save already, so the test compares the
  // growth of the count and not its total.
  const size_t saveRequestsBefore = Frame().CallCount(L"IFdtContainer::SaveRequest");
  const size_t messagesBefore = ErrorMessages().size();

  // The edit comes after the states were read from this document, as it changes the same object.
  c.edit(before);
  EXPECT_EQ(SetParameters(before->Getxml().wstr()), c.accepted);
  IXMLDOMDocument2Ptr after = Load(Parameters());
  EXPECT_EQ(Value(after, L"//par:DtmDevice/@fdt:tag"), c.tag);
  EXPECT_EQ(Value(after, L"//par:SlaveAddress/@slaveAddress"), c.address);
  EXPECT_EQ(Frame().CallCount(L"IFdtContainer::SaveRequest") - saveRequestsBefore, c.saveRequests);
  // A document that brings nothing new, or is refused, must not mark the saved data set as
  // changed; otherwise the user would be asked to save without having altered anything.
  if (c.saveRequests == 0) {
    EXPECT_EQ(Value(after, L"//par:FDT/@fdt:storageState"), L"persistent") << "the data set stays clean";
    EXPECT_EQ(Value(after, L"//par:FDT/@fdt:dataSetState"), dataSetState);
  }
  if (c.accepted == VARIANT_FALSE) {
    const std::vector<std::wstring> messages = ErrorMessages();
    // The list has to have grown, so that the last message is one from this refusal and not an
    // older one.
    ASSERT_GT(messages.size(), messagesBefore);
    EXPECT_EQ(messages.back().find(L"The parameter document was not accepted") != std::wstring::npos, true)
        << messages.back();
  }
}

// A part missing from the document leaves the stored value as it was, while a bad address refuses
// the document as a whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetParametersTest,
    ::testing::Values(
        SetParametersCase{"Unchanged", [](IXMLDOMDocument2*) {}, VARIANT_TRUE, L"PT-7", L"7", 0},
        SetParametersCase{"NewTag", [](IXMLDOMDocument2* d) { SetTag(d, L"PT-8"); }, VARIANT_TRUE, L"PT-8", L"7", 1},
        SetParametersCase{"NewAddress", [](IXMLDOMDocument2* d) { SetAddress(d, L"15"); }, VARIANT_TRUE, L"PT-7", L"15", 1},
        SetParametersCase{"WithoutTag", [](IXMLDOMDocument2* d) { Remove(d, L"//par:DtmDevice/@fdt:tag"); },
                          VARIANT_TRUE, L"PT-7", L"7", 0},
        SetParametersCase{"WithoutBusInformation",
                          [](IXMLDOMDocument2* d) {
                            // The tag changes while the address is absent, so the new tag must be
                            // taken and the address 7 kept, with one save request.
                            SetTag(d, L"PT-9");
                            Remove(d, L"//par:DtmDevice/par:BusInformation");
                          },
                          VARIANT_TRUE, L"PT-9", L"7", 1},
        SetParametersCase{"AddressNotANumber",
                          [](IXMLDOMDocument2* d) {
                            // The new tag is valid by itself, yet PT-7 must remain: the address
                            // has to be checked before the tag is taken, or the tag undone after
                            // the refusal.
                            SetTag(d, L"PT-10");
                            SetAddress(d, L"x");
                          },
                          VARIANT_FALSE, L"PT-7", L"7", 0},
        SetParametersCase{"AddressAboveAByte",
                          [](IXMLDOMDocument2* d) {
                            SetTag(d, L"PT-11");
                            // A number that parses but does not fit a byte, whose highest value is
                            // 255. Cut to its low byte it would become 44, so the range has to be
                            // checked before the value is narrowed.
                            SetAddress(d, L"300");
                          },
                          VARIANT_FALSE, L"PT-7", L"7", 0}),
    [](const ::testing::TestParamInfo<SetParametersCase>& info) { return std::string(info.param.name); });

// --- device identification ------------------------------------------------------------------------------

class IdentificationTest : public CoreSetUpTest, public ::testing::WithParamInterface<const wchar_t*> {};

TEST_P(IdentificationTest, AnswersTheBrandingDocumentOfTheDeviceType) {
  StartConfigured(GetParam());
  // The DTM is asked about the same element it offers in its information, as it would come back
  // from a frame.
  const std::wstring deviceType = DeviceTypeElement(GetParam());
  std::wstring text = Text([&](IDtm* dtm, BSTR* out) {
    return IDtmInformation2Ptr(dtm)->GetDeviceIdentificationInformation(_bstr_t(deviceType.c_str()),
                                                                        _bstr_t(kHartProtocolId), out);
  });
  IXMLDOMDocument2Ptr document = Load(text);
  EXPECT_EQ(Value(document, L"//id:DeviceIdentification/@deviceTypeName"), GetParam()) << text;
  // Both device types must answer the same manufacturer, while the name checked above differs
  // between them.
  EXPECT_EQ(Value(document, L"//id:DeviceIdentification/@manufacturer"), L"231");
}

INSTANTIATE_TEST_SUITE_P(TwoTypes, IdentificationTest, ::testing::Values(kDeviceTypes[1], kDeviceTypes[3]));

}  // namespace
}  // namespace dtmcore_test
