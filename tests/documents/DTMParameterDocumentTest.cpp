#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "communication/HART/SlaveAddressInfo.h"
#include "documents/DTMParameterDocumentImpl.h"
#include "documents/DeviceType.h"
#include "documents/ParameterDocumentContext.h"
#include "dtmbase/PersistenceManager.h"
#include "foundation/XMLLoaderImpl.h"
#include "foundation/XMLUtilities.h"
#include "platform/com/AtlCom.h"
#include "support/DtmPelliumClasses.h"
#include "tests/foundation/XmlTestSupport.h"
#include "tests/platform/com/PrivateRegistry.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/StandInLanguageSupport.h"
#include "tests/supportlib/SupportLibrary.h"

namespace {

// The ids stand without braces, in the form of the busCategory attribute. The expected texts
// further down repeat them as literals, so a change here has to be made there as well.
const wchar_t kHart[] = L"036D1498-387B-11D4-86E1-00E0987270B9";
const wchar_t kProfibus[] = L"036D1499-387B-11D4-86E1-00E0987270B9";

// Single quotes here become double quotes in kDeviceTypeElement, while the escaped angle brackets
// of the name must come out still escaped. The deviceTypeId 207 is also searched for by the last
// test.
const wchar_t kDeviceType[] =
    L"<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml' manufacturerId='96' deviceTypeId='207'>"
    L"<fdt:VersionInformation name='MXT310-V2 &lt;Rev1&gt;' vendor='Velcora' version='2.1.0' date='2024-03-15'/>"
    L"</fdt:DtmDeviceType>";

// A channel of the test's own: any path, any modes, any answer for its protocols, and with or
// without the configuration face.
class CTestChannel : public CComObjectRootEx<CComMultiThreadModel>, public IFdtChannel, public IChannelConfiguration {
 public:
  // IDispatch is reached through IFdtChannel, which settles the branch of the inheritance to use.
  // The row for IChannelConfiguration names a function instead of a fixed cast, so each object can
  // grant or refuse that interface at run time.
  BEGIN_COM_MAP(CTestChannel)
  COM_INTERFACE_ENTRY(IFdtChannel)
  COM_INTERFACE_ENTRY2(IDispatch, IFdtChannel)
  {&IID_IChannelConfiguration, nullptr, &CTestChannel::ConfigurationFace},
  END_COM_MAP()

  std::wstring path;
  // A set of bits: the cases below expect 2 to give moduleSlot alone, 5 to give communication and
  // processValue, and 0 to give an empty list of modes.
  LONG modes = 0;
  std::wstring protocols;
  // Returned by GetSupportedProtocolsXML as it is; with a failure code the protocols text is not
  // handed out.
  HRESULT protocolsResult = S_OK;
  HRESULT configurationQuery = S_OK;  // E_NOINTERFACE: no configuration face

  // Answers a query for IChannelConfiguration. The result code is read at the moment of the query,
  // so a test may still change it after the channel was put into the dictionary. On failure the
  // caller gets a null pointer and the chosen code, on success a pointer with a reference of its
  // own.
  static HRESULT ConfigurationFace(void* self, REFIID, LPVOID* object) {
    // The interface map passes the object as a void pointer, so this cast holds only as long as
    // that pointer is the address of the CTestChannel itself and not of one of its interface
    // bases.
    auto* channel = static_cast<CTestChannel*>(self);
    *object = nullptr;
    if (FAILED(channel->configurationQuery)) return channel->configurationQuery;
    *object = static_cast<IChannelConfiguration*>(channel);
    // COM rule: an interface pointer handed out by a query carries its own reference, which the
    // caller releases.
    channel->AddRef();
    return S_OK;
  }

  STDMETHOD(GetTypeInfoCount)(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  // A new string is allocated for each call, and by COM convention the caller frees it. The
  // reference id in the document comes from this path, not from the name used in the dictionary.
  STDMETHOD(GetChannelPath)(FdtXPath* result) override {
    *result = platform::AllocBstr(path);
    return S_OK;
  }
  STDMETHOD(GetChannelParameters)(FdtXPath, FdtUUIDString, FdtXmlDocument*) override { return E_NOTIMPL; }
  STDMETHOD(SetChannelParameters)(FdtXPath, FdtUUIDString, FdtXmlDocument, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHOD(SetParameterXML)(BSTR) override { return E_NOTIMPL; }
  STDMETHOD(GetParameterXML)(BSTR*) override { return E_NOTIMPL; }
  STDMETHOD(IsChannelProtected)(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHOD(GetChannelModes)(LONG* result) override {
    *result = modes;
    return S_OK;
  }
  STDMETHOD(GetChannelId)(BSTR*) override { return E_NOTIMPL; }
  STDMETHOD(SetChannelId)(BSTR) override { return E_NOTIMPL; }
  STDMETHOD(GetChannelTag)(BSTR*) override { return E_NOTIMPL; }
  STDMETHOD(SetChannelTag)(BSTR) override { return E_NOTIMPL; }
  // The out pointer is written on failure too, as null, so a caller that frees or wraps it does
  // not touch an undefined value.
  STDMETHOD(GetSupportedProtocolsXML)(BSTR* result) override {
    *result = SUCCEEDED(protocolsResult) ? platform::AllocBstr(protocols) : nullptr;
    return protocolsResult;
  }
  STDMETHOD(AddSupportedProtocol)(BSTR, BSTR) override { return E_NOTIMPL; }
  STDMETHOD(ReservedOperation1)(VARIANT, VARIANT, VARIANT, VARIANT, VARIANT) override { return E_NOTIMPL; }
  STDMETHOD(ReservedOperation2)(VARIANT, VARIANT) override { return E_NOTIMPL; }
};

// The DTM object as the parameter document sees it. Its core part writes the slave address and,
// once, an empty list of exported variables.
class StandInDtm : public IParameterDocumentContext {
 public:
  // Its dirty flag decides the storageState attribute: dirty gives transient, clean gives
  // persistent. The first test expects transient without calling SetDirty, so it relies on a new
  // manager being dirty.
  CPersistenceManager persistence;
  std::unique_ptr<CDeviceType> deviceType;  // made once COM is initialized
  IFdtChannelCollectionPtr channels;
  // With 0 the filled document carries no modifiedInDevice attribute, with 1 it does.
  LONG fdtVersion = 1;
  // The values 0 to 3 have texts of their own, 1 being validModified; a value outside that range,
  // such as 7, is written as default.
  LONG dataSetState = 1;
  bool modifiedInDevice = true;
  _bstr_t tag = L"TV-101";
  CSlaveAddressInfo slaveAddress;
  // Holds one entry for each callback, in order. The pointers are not owned and serve only to
  // compare identity and count.
  std::vector<CDTMParameterDocument*> filled;  // the documents the core's part was given

  CPersistenceManager* GetPersistenceManager() override { return &persistence; }
  CDeviceType* GetDeviceType() override { return deviceType.get(); }
  IFdtChannelCollectionPtr GetChannelDictionary() override { return channels; }
  LONG GetFdtVersion() override { return fdtVersion; }
  LONG GetDataSetState() override { return dataSetState; }
  bool GetModifiedInDevice() override { return modifiedInDevice; }
  _bstr_t Callback_GetTag() override { return tag; }
  // Plays the part of the device core during GetParameters. It must give the same result when run
  // twice on one document, because the tests fill again and expect identical text.
  void Callback_GetParameters(CDTMParameterDocument* document) override {
    filled.push_back(document);
    document->SetBusInformation(&slaveAddress);
    // SetBusInformation replaces an element that is there, but this append would add another one.
    // The check keeps a second filling from producing two lists. The node is created in the
    // namespace of the parameter schema, so it is written as a plain ExportedVariables element
    // without a declaration of its own.
    if (!document->HasExportedVariables())
      SelectAndAppendXMLNode(document->GetDocument(), L"//DtmDevice",
                             document->GetDocument()->createNode(_variant_t(static_cast<LONG>(NODE_ELEMENT)),
                                                                 L"ExportedVariables", L"x-schema:DTMParameterSchema.xml"),
                             false, false);
  }
};

// Validates with a loader of its own that reads the schema folder at each call, so the answer does
// not depend on what the shared loader of the fixture holds. A folder that cannot be loaded is
// reported as a test failure in addition to the result.
bool IsValidForFrame(const _bstr_t& xml) {
  CXMLLoaderImpl loader;
  std::filesystem::path schemas = std::filesystem::path(PROJECT_SOURCE_ROOT) / "data" / "FDTSchemas" / "1.2.1";
  EXPECT_TRUE(loader.LoadSchemasFromFolder(schemas.wstring().c_str(), true));
  return loader.IsValid(L"DTM parameters", xml, true);
}

// googletest builds a new fixture for each test, so channels, captured texts and documents do not
// carry over from one test to the next. Within a test the single document object is initialized
// again and again, which also checks that Initialize leaves nothing of the previous content.
class DTMParameterDocumentTest : public ComThreadTest {
 protected:
  void SetUp() override {
    ComThreadTest::SetUp();
    dtm.deviceType = std::make_unique<CDeviceType>(kDeviceType, nullptr);
    // Registration has to come before the first CreateInstance, since COM finds an in-process
    // server for a class id by its registration.
    ASSERT_EQ(CallSupportLibraryEntry("DllRegisterServer"), S_OK);
    ASSERT_EQ(dictionary.CreateInstance(CLSID_CChannelDictionary, nullptr, CLSCTX_INPROC_SERVER), S_OK);
    // The assignment queries the dictionary for its collection interface. If the interface were
    // missing the pointer would be null, which the next line catches.
    dtm.channels = dictionary;
    ASSERT_TRUE(dtm.channels);
    dtm.slaveAddress.SetSlaveAddress(5);
    // The protocols of the channels are loaded with validation against the frame's schemas.
    std::filesystem::path schemas = std::filesystem::path(PROJECT_SOURCE_ROOT) / "data" / "FDTSchemas" / "1.2.1";
    ASSERT_TRUE(GetXMLLoader()->LoadSchemasFromFolder(schemas.wstring().c_str(), true));
  }
  // Undoes SetUp in an order that matters. Both references to the dictionary are dropped first, so
  // that it can go together with its channels; CoFreeUnusedLibraries unloads only libraries that
  // report no objects in use. The base class comes last, after the COM pointers are gone.
  void TearDown() override {
    GetXMLLoader()->ReleaseSchemaCache();
    dtm.channels = nullptr;
    dtm.deviceType.reset();
    dictionary = nullptr;
    CoFreeUnusedLibraries();
    ComThreadTest::TearDown();
  }
  // A process-value channel of the support library, as the DTM registers it.
  void AddStandInChannel(const wchar_t* id, const std::vector<const wchar_t*>& protocols) {
    IChannelConfigurationPtr channel;
    ASSERT_EQ(channel.CreateInstance(CLSID_CStandInChannel, nullptr, CLSCTX_INPROC_SERVER), S_OK);
    IStandInChannelPtr(channel)->SetOwnerSystemTag(_bstr_t(L"Project/TV-101"));
    channel->SetChannelId(_bstr_t(id));
    // Every protocol gets the same display name. That does no harm to the expected texts, because
    // a reference carries only the busCategory id and not the name.
    for (const wchar_t* protocol : protocols) channel->AddSupportedProtocol(_bstr_t(protocol), _bstr_t(L"HART"));
    ASSERT_EQ(dictionary->Add(_bstr_t(id), channel), S_OK);
  }
  // Adds a channel whose fields the test may set afterwards, because they are read while the
  // document is filled. The returned pointer is not counted; it is good only while the dictionary
  // keeps the channel, so not beyond RemoveAll.
  CTestChannel* AddTestChannel(const wchar_t* name, const std::wstring& path) {
    CComObject<CTestChannel>* channel = nullptr;
    EXPECT_EQ(CComObject<CTestChannel>::CreateInstance(&channel), S_OK);
    channel->path = path;
    // CreateInstance of CComObject returns the object with a reference count of zero. This pointer
    // takes the first reference; without it a query and release inside Add could already destroy
    // the object.
    IFdtChannelPtr held(static_cast<IFdtChannel*>(channel));
    EXPECT_EQ(dictionary->Add(_bstr_t(name), held), S_OK);
    return channel;
  }

  PrivateRegistry registry;
  CapturingLogger log;
  // Supplies the texts for keys in braces while a document is loaded; a key without a text comes
  // out with two number signs in front, as in ##missing.
  StandInLanguageSupport texts;
  IChannelDictionaryPtr dictionary;
  StandInDtm dtm;
  CDTMParameterDocumentImpl document;
};

// The element texts of the filled document.
const std::wstring kDeviceTypeElement =
    L"<fdt:DtmDeviceType xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" manufacturerId=\"96\" deviceTypeId=\"207\">"
    L"<fdt:VersionInformation name=\"MXT310-V2 &lt;Rev1&gt;\" vendor=\"Velcora\" version=\"2.1.0\" date=\"2024-03-15\"/>"
    L"</fdt:DtmDeviceType>";
const std::wstring kChannelReferences =
    L"<fdt:ChannelReferences>"
    L"<fdt:ChannelReference idref=\"pv_Id\"><fdt:ChannelInformation>"
    L"<fdt:BusCategories><fdt:BusCategory busCategory=\"036D1498-387B-11D4-86E1-00E0987270B9\"/></fdt:BusCategories>"
    L"<fdt:ChannelModes><fdt:ChannelMode channelMode=\"processValue\"/></fdt:ChannelModes>"
    L"</fdt:ChannelInformation></fdt:ChannelReference>"
    L"<fdt:ChannelReference idref=\"sv_Id\"/>"
    L"</fdt:ChannelReferences>";
// Unlike the other parts, this element brings its own namespace declarations and line breaks, and
// the exact comparison depends on them. The address 5 is the one set in SetUp.
const std::wstring kBusInformation =
    L"<BusInformation xmlns=\"x-schema:DTMParameterSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">\n"
    L"<SlaveAddress slaveAddress=\"5\"/>\n"
    L"</BusInformation>";

// The names of the child elements of the first node the XPath selects, in order.
std::vector<std::wstring> ChildElements(CDTMParameterDocument& document, const wchar_t* xpath) {
  std::vector<std::wstring> names;
  IXMLDOMNodePtr parent = document.GetDocument()->selectSingleNode(xpath);
  // Text and comment nodes are skipped, so the white space of a document does not matter. The
  // names are qualified and include the prefix as written, for example fdt:ChannelReferences. The
  // XPath must select a node, otherwise the access through the null pointer raises an error.
  for (IXMLDOMNodePtr child = parent->GetfirstChild(); child; child = child->GetnextSibling())
    if (child->GetnodeType() == NODE_ELEMENT) names.push_back(child->GetnodeName().wstr());
  return names;
}

// Wraps a fragment in a root that binds the default namespace and the fdt prefix, so fragments can
// use both without declaring them. The attributes are appended directly behind a quote, so the
// text must begin with a blank.
std::wstring ParameterDocumentWith(const std::wstring& dtmDevice, const std::wstring& rootAttributes = L"") {
  return L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'" + rootAttributes +
         L">" + dtmDevice + L"</FDT>";
}

// ---------------------------------------------------------------------------------------------
// The document as the DTM fills it for the frame

TEST_F(DTMParameterDocumentTest, FilledFromTheTemplateForEachFrameVersionAsExactTextAndValid) {
  AddStandInChannel(L"pv_Id", {kHart});
  AddStandInChannel(L"sv_Id", {});  // no protocols: a reference without information
  struct Case {
    LONG fdtVersion;
    std::wstring rootAttributes;
  } const cases[] = {
      {0, L" fdt:storageState=\"transient\" fdt:dataSetState=\"validModified\""},
      {1, L" fdt:storageState=\"transient\" fdt:dataSetState=\"validModified\" fdt:modifiedInDevice=\"1\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fdtVersion);
    dtm.fdtVersion = c.fdtVersion;
    // The list is emptied for each version, so the count at the end of the round covers just the
    // two fillings of this round.
    dtm.filled.clear();
    document.Initialize(&dtm, L"");
    const std::wstring expected =
        L"<?xml version=\"1.0\"?>\r\n"
        L"<FDT xmlns=\"x-schema:DTMParameterSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"" +
        c.rootAttributes + L">" + kDeviceTypeElement + L"\n\n" + L"<DtmDevice fdt:tag=\"TV-101\">" + kChannelReferences +
        L"\n" + kBusInformation + L"<ExportedVariables/></DtmDevice>\n" + L"</FDT>\r\n";
    std::wstring first = document.GetParameters().wstr();
    EXPECT_EQ(first, expected);
    // The comparison above fixes the text; this shows that the text also satisfies the schemas, so
    // an expected text that is itself invalid does not pass.
    EXPECT_TRUE(IsValidForFrame(first.c_str())) << first;
    // Filled again: every part replaced, none added a second time.
    EXPECT_EQ(document.GetParameters().wstr(), expected);
    EXPECT_EQ(dtm.filled, (std::vector<CDTMParameterDocument*>{&document, &document}));
  }
}

TEST_F(DTMParameterDocumentTest, WithoutContextTheDocumentIsHandedOutAsLoaded) {
  document.Initialize(nullptr, L"");
  EXPECT_EQ(document.GetParameters().wstr(),
            L"<?xml version=\"1.0\"?>\r\n"
            L"<FDT xmlns=\"x-schema:DTMParameterSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" "
            L"fdt:storageState=\"persistent\" fdt:dataSetState=\"default\">\n"
            L"<fdt:DtmDeviceType>\n"
            L"</fdt:DtmDeviceType>\n"
            L"<DtmDevice fdt:tag=\"\">\n"
            L"</DtmDevice>\n"
            L"</FDT>\r\n");
  EXPECT_TRUE(dtm.filled.empty());
  // A frame's text is kept as it came.
  const std::wstring frameText = ParameterDocumentWith(L"<DtmDevice fdt:tag='from frame'/>");
  document.Initialize(nullptr, frameText.c_str());
  EXPECT_EQ(document.GetTag().wstr(), L"from frame");
  // The comparison is with GetXML and not with frameText, since writing the document out turns the
  // single quotes around attributes into double ones.
  EXPECT_EQ(document.GetParameters(), document.GetXML());
}

// The cases separate the three sources: dirty flag, data set state and version. In the first one
// modifiedInDevice is true but version 0 keeps the attribute out; in the last one state 7 falls
// back to default while the flag is still written as 1.
TEST_F(DTMParameterDocumentTest, StateAttributesFollowTheDtm) {
  struct Case {
    bool dirty;
    LONG dataSetState;
    LONG fdtVersion;
    bool modifiedInDevice;
    std::vector<std::wstring> attributes;  // of FDT, after the namespace declarations
  } const cases[] = {
      {true, 0, 0, true, {L"fdt:storageState=transient", L"fdt:dataSetState=default"}},
      {false, 3, 0, true, {L"fdt:storageState=persistent", L"fdt:dataSetState=allDataLoaded"}},
      {false, 2, 1, false,
       {L"fdt:storageState=persistent", L"fdt:dataSetState=invalidModified", L"fdt:modifiedInDevice=0"}},
      {true, 7, 1, true, {L"fdt:storageState=transient", L"fdt:dataSetState=default", L"fdt:modifiedInDevice=1"}},
  };
  for (const Case& c : cases) {
    if (c.dirty)
      dtm.persistence.SetDirty();
    else
      dtm.persistence.ClearDirty();
    dtm.dataSetState = c.dataSetState;
    dtm.fdtVersion = c.fdtVersion;
    dtm.modifiedInDevice = c.modifiedInDevice;
    document.Initialize(&dtm, L"");
    document.GetParameters();
    std::vector<std::wstring> attributes;
    IXMLDOMNamedNodeMapPtr map = document.GetDocument()->selectSingleNode(L"/FDT")->Getattributes();
    // The attribute map also lists the two namespace declarations, which come first, so index 2 is
    // the first state attribute. The order of the rest is part of the comparison.
    for (LONG i = 2; i < map->Getlength(); ++i)
      attributes.push_back(map->Getitem(i)->GetnodeName().wstr() + L"=" + map->Getitem(i)->Gettext().wstr());
    EXPECT_EQ(attributes, c.attributes) << c.dataSetState;
  }
  // A state attribute that the loaded document lacks is not added.
  document.Initialize(&dtm, ParameterDocumentWith(L"<DtmDevice/>").c_str());
  // The last case left version 1, with which modifiedInDevice is written. Version 0 limits the
  // filling to the attributes that are checked here.
  dtm.fdtVersion = 0;
  document.GetParameters();
  EXPECT_FALSE(document.GetDocument()->selectSingleNode(L"/FDT/@fdt:storageState"));
  EXPECT_FALSE(document.GetDocument()->selectSingleNode(L"/FDT/@fdt:dataSetState"));
  EXPECT_FALSE(document.GetDocument()->selectSingleNode(L"//DtmDevice/@fdt:tag"));
}

// ---------------------------------------------------------------------------------------------
// Channel references

TEST_F(DTMParameterDocumentTest, AChannelIsDescribedByItsBusCategoriesAndModes) {
  // The second category also has a name, which must not appear in the reference: only the
  // busCategory id is taken over.
  const std::wstring twoCategories =
      L"<FDT xmlns='x-schema:DTMProtocolsSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:BusCategories>"
      L"<fdt:BusCategory busCategory='" + std::wstring(kHart) + L"'/><fdt:BusCategory busCategory='" + kProfibus +
      L"' busCategoryName='Profibus'/></fdt:BusCategories></FDT>";
  const std::wstring noCategory = L"<FDT xmlns='x-schema:DTMProtocolsSchema.xml'/>";
  // Two kinds of outcome are told apart. A protocols document without categories still gives an
  // information element with its modes, even if the list of modes is empty. No protocols text, the
  // failure code of the fifth case or a missing configuration interface give a bare reference,
  // although mode 7 is set, and raise no error.
  struct Case {
    const wchar_t* name;
    LONG modes;
    std::wstring protocols;
    HRESULT protocolsResult;
    HRESULT configurationQuery;
    std::wstring information;  // the reference's content; empty: none
  } const cases[] = {
      {L"five", 5, twoCategories, S_OK, S_OK,
       L"<fdt:ChannelInformation><fdt:BusCategories><fdt:BusCategory busCategory=\"036D1498-387B-11D4-86E1-00E0987270B9\"/>"
       L"<fdt:BusCategory busCategory=\"036D1499-387B-11D4-86E1-00E0987270B9\"/></fdt:BusCategories>"
       L"<fdt:ChannelModes><fdt:ChannelMode channelMode=\"communication\"/><fdt:ChannelMode channelMode=\"processValue\"/>"
       L"</fdt:ChannelModes></fdt:ChannelInformation>"},
      {L"slot", 2, noCategory, S_OK, S_OK,
       L"<fdt:ChannelInformation><fdt:ChannelModes><fdt:ChannelMode channelMode=\"moduleSlot\"/></fdt:ChannelModes>"
       L"</fdt:ChannelInformation>"},
      {L"none", 0, noCategory, S_OK, S_OK, L"<fdt:ChannelInformation><fdt:ChannelModes/></fdt:ChannelInformation>"},
      {L"empty", 7, L"", S_OK, S_OK, L""},
      {L"unconfigured", 7, L"", static_cast<HRESULT>(0x80040210), S_OK, L""},
      {L"bare", 7, twoCategories, S_OK, E_NOINTERFACE, L""},
  };
  for (const Case& c : cases) {
    // The path has the channel name behind its last slash, so Project/TV-101/five must appear in
    // the document as the reference id five.
    CTestChannel* channel = AddTestChannel(c.name, std::wstring(L"Project/TV-101/") + c.name);
    channel->modes = c.modes;
    channel->protocols = c.protocols;
    channel->protocolsResult = c.protocolsResult;
    channel->configurationQuery = c.configurationQuery;
  }
  document.Initialize(&dtm, L"");
  std::wstring xml = document.GetParameters().wstr();
  EXPECT_TRUE(IsValidForFrame(xml.c_str())) << xml;
  for (const Case& c : cases) {
    std::wstring reference = L"<fdt:ChannelReference idref=\"" + std::wstring(c.name) + L"\"";
    // The whole element including its end is searched for, so a bare reference does not match one
    // with content and additional content would be noticed.
    reference += c.information.empty() ? L"/>" : L">" + c.information + L"</fdt:ChannelReference>";
    EXPECT_NE(xml.find(reference), std::wstring::npos) << reference << L"\nin\n" << xml;
  }
}

// The counterpart of the tolerated results above: other failure codes, whether from the protocols
// call or from the query for the interface, must stop the filling and reach the caller as a COM
// exception.
TEST_F(DTMParameterDocumentTest, FailuresOfTheChannelLeaveAsComErrors) {
  struct Case {
    HRESULT protocolsResult;
    HRESULT configurationQuery;
    HRESULT expected;
  } const cases[] = {{E_OUTOFMEMORY, S_OK, E_OUTOFMEMORY}, {S_OK, E_ACCESSDENIED, E_ACCESSDENIED}};
  for (const Case& c : cases) {
    // The channel of the previous round would fail again and hide the result of this one, so the
    // dictionary is emptied first.
    dictionary->RemoveAll();
    CTestChannel* channel = AddTestChannel(L"failing", L"TV-101/failing");
    channel->protocols = L"<FDT/>";
    channel->protocolsResult = c.protocolsResult;
    channel->configurationQuery = c.configurationQuery;
    document.Initialize(&dtm, L"");
    CBaseException error = CaughtBaseException([&] { document.GetParameters(); });
    EXPECT_EQ(error.GetErrorCode(), DTM_E_COM_EXCEPTION);
    // The location names the methods the error passed through, so the failing step and the outer
    // call can both be found in it.
    std::wstring chain = error.GetLocation().wstr();
    EXPECT_NE(chain.find(L"CDTMParameterDocumentImpl::FillChannels"), std::wstring::npos) << chain;
    EXPECT_NE(chain.find(L"CDTMParameterDocumentImpl::GetParameters"), std::wstring::npos) << chain;
  }
  // A protocols document that does not validate is the loader's refusal.
  dictionary->RemoveAll();
  AddTestChannel(L"invalid", L"TV-101/invalid")->protocols = L"<FDT xmlns='x-schema:DTMProtocolsSchema.xml'><Unknown/>";
  document.Initialize(&dtm, L"");
  // The code differs from the one for COM failures, so a caller can tell a bad protocols text from
  // a channel that failed to answer.
  EXPECT_EQ(CaughtBaseException([&] { document.GetParameters(); }).GetErrorCode(), DTM_E_INVALID_XML);
}

TEST_F(DTMParameterDocumentTest, ChannelsOfTheInternalTopologyGetNoReference) {
  // The ids are compared as values: one with quotes neither escapes the comparison nor matches
  // what it does not equal.
  const std::wstring topology =
      L"<DtmDevice><InternalTopology>"
      L"<fdt:ChannelReference idref='inside'/><fdt:ChannelReference idref=\"it's\"/>"
      L"<fdt:ChannelReference idref='say &quot;hi&quot; it&apos;s'/>"
      L"</InternalTopology></DtmDevice>";
  // Three ids belong to the topology and three do not. The fourth shares no text with the
  // topology; the fifth would match every reference if it were pasted between single quotes in an
  // XPath; the last is only the beginning of it's. The third contains both kinds of quotes, which
  // a single XPath 1.0 literal cannot hold.
  const std::vector<std::wstring> ids = {L"inside",           L"it's", L"say \"hi\" it's", L"outside",
                                         L"x' or @idref!='x", L"it"};
  struct Case {
    std::wstring dtmDevice;
    std::vector<std::wstring> referenced;
  } const cases[] = {
      {topology, {L"outside", L"x' or @idref!='x", L"it"}},
      // Without an internal topology every channel gets a reference.
      {L"<DtmDevice/>", ids},
  };
  for (const std::wstring& id : ids) AddTestChannel(id.c_str(), L"Project/TV-101/" + id);
  for (const Case& c : cases) {
    document.Initialize(&dtm, ParameterDocumentWith(c.dtmDevice).c_str());
    document.GetParameters();
    std::vector<std::wstring> referenced;
    // The parent in the path matters: the references inside InternalTopology are not children of
    // fdt:ChannelReferences and so are not counted. The comparison also expects the order in which
    // the channels were added.
    IXMLDOMNodeListPtr idrefs = document.GetDocument()->selectNodes(L"//fdt:ChannelReferences/fdt:ChannelReference/@idref");
    for (LONG i = 0; i < idrefs->Getlength(); ++i) referenced.push_back(idrefs->Getitem(i)->Gettext().wstr());
    EXPECT_EQ(referenced, c.referenced) << c.dtmDevice;
  }
}

TEST_F(DTMParameterDocumentTest, NoChannelsLeaveNoReferences) {
  const std::wstring loaded =
      ParameterDocumentWith(L"<DtmDevice><fdt:ChannelReferences><fdt:ChannelReference idref='old'/>"
                            L"</fdt:ChannelReferences></DtmDevice>");
  // An empty dictionary, and none at all.
  for (bool withDictionary : {true, false}) {
    // Both rounds start with an old reference in the loaded text. The container element itself has
    // to go, not just its content, so only the two elements written by the core's callback remain.
    dtm.channels = withDictionary ? IFdtChannelCollectionPtr(dictionary) : nullptr;
    document.Initialize(&dtm, loaded.c_str());
    document.GetParameters();
    EXPECT_EQ(ChildElements(document, L"//DtmDevice"), (std::vector<std::wstring>{L"BusInformation", L"ExportedVariables"}));
  }
}

TEST_F(DTMParameterDocumentTest, TheChannelIdIsThePathAfterItsLastSlash) {
  // For a/b/c the id is c, a path without a slash is the id as a whole, and a path that ends in a
  // slash gives an empty id but still gets its reference, hence three results.
  const struct {
    const wchar_t* path;
    const wchar_t* id;
  } cases[] = {{L"a/b/c", L"c"}, {L"plain", L"plain"}, {L"ends/", L""}};
  for (const auto& c : cases) AddTestChannel(c.path, c.path);
  document.Initialize(&dtm, L"");
  document.GetParameters();
  IXMLDOMNodeListPtr idrefs = document.GetDocument()->selectNodes(L"//fdt:ChannelReference/@idref");
  // A fatal check, because the loop below reads the items 0 to 2.
  ASSERT_EQ(idrefs->Getlength(), 3);
  for (LONG i = 0; i < 3; ++i) EXPECT_EQ(idrefs->Getitem(i)->Gettext().wstr(), cases[i].id);
}

// ---------------------------------------------------------------------------------------------
// Bus information

TEST_F(DTMParameterDocumentTest, BusInformationStandsBehindTheChannelReferences) {
  // The expected place is directly behind the channel references if there are any, otherwise at
  // the front of DtmDevice. In the last case the old element stood behind ExportedVariables, and
  // the new one is placed by the same rule instead of taking over the old position.
  struct Case {
    std::wstring dtmDevice;
    std::vector<std::wstring> children;
  } const cases[] = {
      {L"<DtmDevice><fdt:ChannelReferences/><ExportedVariables/></DtmDevice>",
       {L"fdt:ChannelReferences", L"BusInformation", L"ExportedVariables"}},
      {L"<DtmDevice>\n  <!--c-->\n  <fdt:ChannelReferences/>\n  <ExportedVariables/>\n</DtmDevice>",
       {L"fdt:ChannelReferences", L"BusInformation", L"ExportedVariables"}},
      {L"<DtmDevice/>", {L"BusInformation"}},
      {L"<DtmDevice><ExportedVariables/></DtmDevice>", {L"BusInformation", L"ExportedVariables"}},
      // The first one is replaced wherever it stood.
      {L"<DtmDevice><ExportedVariables/><BusInformation><SlaveAddress slaveAddress='1'/></BusInformation></DtmDevice>",
       {L"BusInformation", L"ExportedVariables"}},
  };
  for (const Case& c : cases) {
    document.Initialize(nullptr, ParameterDocumentWith(c.dtmDevice).c_str());
    // Two different addresses are set one after the other. One BusInformation child and the
    // address 4 read back show that the second call replaced the first element rather than adding
    // to it.
    CSlaveAddressInfo first, second;
    first.SetSlaveAddress(3);
    second.SetSlaveAddress(4);
    document.SetBusInformation(&first);
    document.SetBusInformation(&second);
    EXPECT_EQ(ChildElements(document, L"//DtmDevice"), c.children) << c.dtmDevice;
    CSlaveAddressInfo read;
    EXPECT_TRUE(document.GetBusInformation(&read));
    EXPECT_TRUE(read.IsEqual(&second)) << c.dtmDevice;
    EXPECT_TRUE(IsValidForFrame(document.GetXML())) << document.GetXML().wstr();
  }
}

// SetBusInformation needs a DtmDevice element as parent. Without one it raises a plain _com_error,
// which is not wrapped in the base exception that GetParameters reports.
TEST_F(DTMParameterDocumentTest, BusInformationNeedsADevice) {
  document.Initialize(nullptr, ParameterDocumentWith(L"<BusInformation><SlaveAddress slaveAddress='1'/></BusInformation>").c_str());
  CSlaveAddressInfo address;
  address.SetSlaveAddress(2);
  try {
    document.SetBusInformation(&address);
    ADD_FAILURE() << "no error";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), E_POINTER);
  }
  // The old element stays.
  CSlaveAddressInfo read;
  EXPECT_TRUE(document.GetBusInformation(&read));
  // The address is still 1 and not 2, so the parent has to be looked up before the old element is
  // removed.
  EXPECT_EQ(read.GetSlaveAddress(), 1);
  // A document without bus information says so, and a bad one keeps the address read before.
  document.Initialize(nullptr, L"");
  EXPECT_FALSE(document.GetBusInformation(&read));
  // A value that occurs in none of the documents, so finding 9 after the failed read shows that
  // the object was not changed halfway.
  read.SetSlaveAddress(9);
  document.Initialize(nullptr, ParameterDocumentWith(L"<DtmDevice><BusInformation><SlaveAddress slaveAddress='x'/>"
                                                     L"</BusInformation></DtmDevice>")
                                   .c_str());
  EXPECT_EQ(CaughtBaseException([&] { document.GetBusInformation(&read); }).GetErrorCode(), DTM_E_STD_EXCEPTION);
  EXPECT_EQ(read.GetSlaveAddress(), 9);
}

// ---------------------------------------------------------------------------------------------
// Single parts

TEST_F(DTMParameterDocumentTest, DataSetStateTexts) {
  document.Initialize(nullptr, L"");
  const struct {
    LONG set;
    const wchar_t* text;
  } written[] = {{0, L"default"}, {1, L"validModified"}, {2, L"invalidModified"}, {3, L"allDataLoaded"}, {7, L"default"}, {-1, L"default"}};
  for (const auto& c : written) {
    document.SetDataSetState(c.set);
    EXPECT_EQ(document.GetDocument()->selectSingleNode(L"/FDT/@fdt:dataSetState")->Gettext().wstr(), c.text) << c.set;
    // Numbers outside 0 to 3 do not survive: 7 and -1 are written as default and therefore read
    // back as 0.
    EXPECT_EQ(document.GetDataSetState(), c.set >= 0 && c.set <= 3 ? c.set : 0);
  }
  const struct {
    std::wstring rootAttributes;
    LONG read;
  } read[] = {{L" fdt:dataSetState='Default'", 0}, {L" fdt:dataSetState='allDataLoaded'", 3},
              {L" fdt:dataSetState=''", 0}, {L"", 0}};
  for (const auto& c : read) {
    document.Initialize(nullptr, ParameterDocumentWith(L"<DtmDevice/>", c.rootAttributes).c_str());
    EXPECT_EQ(document.GetDataSetState(), c.read) << c.rootAttributes;
    document.SetDataSetState(1);  // written only where the attribute exists
    // Where the attribute was missing, the value stays 0 even after setting 1; with an existing
    // attribute, even an empty one, it becomes 1.
    EXPECT_EQ(document.GetDataSetState(), c.rootAttributes.empty() ? 0 : 1) << c.rootAttributes;
  }
}

// Both spellings of a truth value are read, a missing or empty attribute counts as false, and
// other text such as yes is refused with a std::runtime_error.
TEST_F(DTMParameterDocumentTest, ModifiedInDeviceFlag) {
  const struct {
    std::wstring rootAttributes;
    int read;  // -1: refused
  } cases[] = {{L" fdt:modifiedInDevice='1'", 1},     {L" fdt:modifiedInDevice='true'", 1},
               {L" fdt:modifiedInDevice='0'", 0},     {L" fdt:modifiedInDevice='false'", 0},
               {L" fdt:modifiedInDevice=''", 0},      {L"", 0},
               {L" fdt:modifiedInDevice='yes'", -1}};
  for (const auto& c : cases) {
    document.Initialize(nullptr, ParameterDocumentWith(L"<DtmDevice/>", c.rootAttributes).c_str());
    if (c.read < 0) {
      try {
        document.GetModifiedInDevice();
        ADD_FAILURE() << "no error";
      } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Input format is not valid");
      }
    } else {
      EXPECT_EQ(document.GetModifiedInDevice(), c.read == 1) << c.rootAttributes;
    }
    // Written always, created when missing.
    document.SetModifiedInDevice(c.read != 1);
    EXPECT_EQ(document.GetModifiedInDevice(), c.read != 1) << c.rootAttributes;
    EXPECT_TRUE(IsValidForFrame(document.GetXML()));
  }
}

// The flag written into a frame's document that does not declare the fdt prefix (or binds it
// elsewhere) is in the FDT data types' namespace, declared where it stands, so the document loads
// again and reads the flag back. (Found by fuzzing the parameter document: the attribute was made
// by its name alone and written with an undeclared prefix.)
TEST_F(DTMParameterDocumentTest, ModifiedInDeviceWrittenIntoADocumentWithoutTheFdtPrefix) {
  // The first text has no namespaces and no DtmDevice, the second has only the default namespace,
  // and in the third the prefix is bound to another namespace, so the prefix alone cannot be
  // relied on.
  const wchar_t* const documents[] = {
      L"<?xml version='1.0' ?>\n<FDT xmlSetState='default' >ce&gt;\n</FDT>\n",
      L"<FDT xmlns='x-schema:DTMParameterSchema.xml'><DtmDevice/></FDT>",
      L"<FDT xmlns:fdt='urn:elsewhere'><DtmDevice/></FDT>",
  };
  for (const wchar_t* text : documents) {
    document.Initialize(nullptr, text);
    document.SetModifiedInDevice(true);
    // A separate parser reads the text again. Loading fails on an undeclared prefix, which a look
    // into the document in memory would not show.
    IXMLDOMDocument2Ptr reread(CLSID_DOMDocument30);
    ASSERT_EQ(reread->loadXML(document.GetXML()), VARIANT_TRUE) << document.GetXML().wstr();
    // The query binds a prefix of its own to the namespace, so the flag is found whatever prefix
    // the document uses for it.
    reread->setProperty(L"SelectionNamespaces", L"xmlns:f='x-schema:FDTDataTypesSchema.xml'");
    IXMLDOMNodePtr flag = reread->selectSingleNode(L"//FDT/@f:modifiedInDevice");
    ASSERT_TRUE(flag) << document.GetXML().wstr();
    EXPECT_EQ(flag->Gettext().wstr(), L"1");
  }
}

// The tag is overwritten only where the attribute exists, unlike modifiedInDevice, which is
// created when it is missing.
TEST_F(DTMParameterDocumentTest, TagAndExportedVariables) {
  document.Initialize(nullptr, L"");
  EXPECT_EQ(document.GetTag().wstr(), L"");
  document.SetTag(L"FV-2");
  EXPECT_EQ(document.GetTag().wstr(), L"FV-2");
  EXPECT_FALSE(document.HasExportedVariables());

  document.Initialize(nullptr, ParameterDocumentWith(L"<DtmDevice><ExportedVariables/></DtmDevice>").c_str());
  document.SetTag(L"FV-2");  // the attribute is missing: nothing is written
  EXPECT_EQ(document.GetTag().wstr(), L"");
  EXPECT_FALSE(document.GetDocument()->selectSingleNode(L"//@fdt:tag"));
  EXPECT_TRUE(document.HasExportedVariables());
  // Only the device's own list counts.
  document.Initialize(nullptr, ParameterDocumentWith(L"<DtmDevice><InternalTopology><ExportedVariables/></InternalTopology></DtmDevice>").c_str());
  EXPECT_FALSE(document.HasExportedVariables());
}

// ---------------------------------------------------------------------------------------------
// Loading, and the object without a document

TEST_F(DTMParameterDocumentTest, LoadingTranslatesTextKeysAndAFailedLoadLeavesNoDocument) {
  // The text must be known before Initialize, because the keys are replaced during loading and
  // GetTag then returns the finished text.
  texts.SetText(L"tag_Label", L"Positioner");
  document.Initialize(nullptr, ParameterDocumentWith(L"<DtmDevice fdt:tag='{tag_Label}'/>").c_str());
  EXPECT_EQ(document.GetTag().wstr(), L"Positioner");

  TemporaryFolder folder("parameter-document");
  folder.Write("parameters.xml", "<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
                                 "<DtmDevice fdt:tag='{missing}'/></FDT>");
  document.LoadTemplateFromFile((folder.Path() / "parameters.xml").wstring().c_str());
  EXPECT_EQ(document.GetTag().wstr(), L"##missing");

  // Malformed text and a missing file must end in the same state and with the same code.
  for (auto load : {std::function<void()>([&] { document.LoadTemplate(L"<FDT><DtmDevice></FDT>"); }),
                    std::function<void()>([&] {
                      document.LoadTemplateFromFile((folder.Path() / "missing.xml").wstring().c_str());
                    })}) {
    // Each round first loads a good document, so the null document afterwards shows that the
    // failed load dropped it and did not just find none.
    document.Initialize(&dtm, L"");
    CBaseException error = CaughtBaseException(load);
    EXPECT_EQ(error.GetErrorCode(), DTM_E_INVALID_XML);
    // The searched name is also the beginning of LoadTemplateFromFile, so the check fits both ways
    // of loading.
    EXPECT_NE(error.GetLocation().wstr().find(L"CDTMParameterDocumentImpl::LoadTemplate"), std::wstring::npos);
    EXPECT_FALSE(document.GetDocument());
    EXPECT_EQ(document.GetXML().wstr(), L"");
  }
}

TEST_F(DTMParameterDocumentTest, WithoutDocument) {
  CSlaveAddressInfo address;
  // The fixture's document has not been initialized here. The two setters that write only existing
  // attributes do nothing, and so does GetParameters without a context; the getters and
  // SetModifiedInDevice, which would have to create its attribute, report an invalid argument.
  struct Case {
    const char* operation;
    std::function<void()> call;
    WORD code;  // 0: no failure
  } const cases[] = {
      {"SetDataSetState", [&] { document.SetDataSetState(1); }, 0},
      {"SetTag", [&] { document.SetTag(L"t"); }, 0},
      {"GetParameters without context", [&] { document.GetParameters(); }, 0},
      {"GetDataSetState", [&] { document.GetDataSetState(); }, DTM_E_INVALID_ARGUMENT},
      {"GetTag", [&] { document.GetTag(); }, DTM_E_INVALID_ARGUMENT},
      {"SetModifiedInDevice", [&] { document.SetModifiedInDevice(true); }, DTM_E_INVALID_ARGUMENT},
      {"GetModifiedInDevice", [&] { document.GetModifiedInDevice(); }, DTM_E_INVALID_ARGUMENT},
  };
  EXPECT_EQ(document.GetXML().wstr(), L"");
  EXPECT_FALSE(document.GetDocument());
  for (const Case& c : cases) {
    CBaseException error = CaughtBaseException(c.call);
    // An error object that is not set stands for a call that raised nothing, which is how the
    // cases with code 0 are checked.
    EXPECT_EQ(error.IsSet(), c.code != 0) << c.operation;
    if (c.code) {
      EXPECT_EQ(error.GetErrorCode(), c.code) << c.operation;
    }
  }
  // These two calls are kept apart from the table because they raise a _com_error, which is not
  // the exception type the table looks for.
  for (auto call : {std::function<void()>([&] { document.SetBusInformation(&address); }),
                    std::function<void()>([&] { document.HasExportedVariables(); })}) {
    EXPECT_THROW(call(), _com_error);
  }
  // With a context there is nothing to fill.
  document.Initialize(&dtm, L"");
  EXPECT_TRUE(CaughtBaseException([&] { document.LoadTemplate(L"<"); }).IsSet());  // the context stays
  // The failed load removed the document but not the context, so GetParameters now tries to fill
  // and fails, whereas without a context the same call passes.
  CBaseException error = CaughtBaseException([&] { document.GetParameters(); });
  EXPECT_EQ(error.GetErrorCode(), DTM_E_NOT_INITIALIZED);
  EXPECT_NE(error.GetLocation().wstr().find(L"CDTMParameterDocumentImpl::FillTemplate"), std::wstring::npos);
}

// The first text has a DtmDevice but no FDT root to take the device type; the second has the root
// but no DtmDevice for the references. The second error comes from FillChannels, so the channels
// are filled before the core's callback, which would also fail without a DtmDevice.
TEST_F(DTMParameterDocumentTest, ADocumentWithoutItsFrameFailsToFill) {
  struct Case {
    std::wstring xml;
    WORD code;
    const wchar_t* step;
  } const cases[] = {
      {L"<Other xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DtmDevice/></Other>", DTM_E_COM_EXCEPTION,
       L"CDTMParameterDocumentImpl::FillDeviceType"},
      {ParameterDocumentWith(L""), DTM_E_COM_EXCEPTION, L"CDTMParameterDocumentImpl::FillChannels"},
  };
  // Gives FillChannels a reference to place, so that the missing DtmDevice is noticed in that
  // step.
  AddStandInChannel(L"pv_Id", {kHart});
  for (const Case& c : cases) {
    document.Initialize(&dtm, c.xml.c_str());
    CBaseException error = CaughtBaseException([&] { document.GetParameters(); });
    EXPECT_EQ(error.GetErrorCode(), c.code) << c.xml;
    std::wstring chain = error.GetLocation().wstr();
    EXPECT_NE(chain.find(c.step), std::wstring::npos) << chain;
  }
  // A device type without element leaves the one of the document in place.
  document.Initialize(&dtm, L"");
  document.GetParameters();
  // Replaces the device type after a successful filling, so the document already holds an element
  // that the next filling would exchange.
  dtm.deviceType = std::make_unique<CDeviceType>();
  CBaseException error = CaughtBaseException([&] { document.GetParameters(); });
  EXPECT_EQ(error.GetErrorCode(), DTM_E_NOT_INITIALIZED);
  EXPECT_NE(error.GetLocation().wstr().find(L"CDTMParameterDocumentImpl::FillDeviceType"), std::wstring::npos);
  // The old element with id 207 is still there, so the new element has to be checked before the
  // old one is taken out.
  EXPECT_TRUE(document.GetDocument()->selectSingleNode(L"/FDT/fdt:DtmDeviceType[@deviceTypeId='207']"));
}

}  // namespace
