// The layout-file service and its layout builder: the selection of a file's layout by ProgID, the
// translation of its text keys, the load and its failures, and the service that goes on without
// builders after a failed load. Layout files are written by the tests into folders of their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DeviceModel/LayoutBuilder.h"
#include "DeviceModel/UIService.h"
#include "DeviceModel/VirtualMemory.h"
#include "foundation/BaseException.h"
#include "foundation/XMLLoader.h"
#include "tests/DeviceModel/support/RootRig.h"
#include "tests/DeviceModel/support/ViewRig.h"
#include "tests/foundation/XmlTestSupport.h"

using namespace devicemodel_test;

namespace {

// The expected texts are compared whole, so a change of wording in the service breaks these tests.
const std::wstring kNoLayoutBuilder = L"Error in CUIService::GetLayoutDescription - there is no layout builder available";
const std::wstring kNoViewBuilder = L"Error in CUIServiceBase::GetViewData - there is no view builder available";
const std::wstring kNoDescriptionBuilder =
    L"Error in CUIServiceBase::GetParameterDescription - there is no parameter description builder available";
const std::wstring kLoadReport = L"Error Loading UI Description! DTM's User Interfaces won't work!";
const std::wstring kEmptyLayout = L"<UILayoutDescription />";

// A layout file in a folder of its own, gone with the object.
struct LayoutFile {
  // The folder member is declared further down but is still initialised before this body runs, so
  // the file can be written here.
  explicit LayoutFile(const std::string& content) { folder.Write("layout.xml", content); }
  _bstr_t Path() const { return (folder.Path() / "layout.xml").wstring().c_str(); }
  // Nothing writes none.xml: the folder exists and the file does not.
  _bstr_t Missing() const { return (folder.Path() / "none.xml").wstring().c_str(); }
  _bstr_t Folder() const { return folder.WidePath().c_str(); }

  TemporaryFolder folder{"layout-file"};
};

// The layout as the test compares it: the empty document as text, any other as its tree.
std::vector<std::wstring> Shape(const std::wstring& layout) {
  // The empty document has to match character by character, while other layouts may differ in
  // their textual form as long as the tree is the same. The prefix keeps an empty answer from
  // being taken for a tree.
  return layout == kEmptyLayout ? std::vector<std::wstring>{L"(empty) " + layout} : Tree(layout);
}

// The frame's schemas in the process-wide loader for the life of the object.
struct FrameSchemaScope {
  // Loads into the loader that the whole process shares, so the object must live as long as the
  // documents that are to be validated. A failure is recorded with EXPECT because the ASSERT
  // macros return from the function and cannot be used in a constructor.
  FrameSchemaScope() {
    const std::filesystem::path folder = std::filesystem::path(PROJECT_SOURCE_ROOT) / "data" / "FDTSchemas" / "1.2.1";
    EXPECT_TRUE(GetXMLLoader()->LoadSchemasFromFolder(folder.wstring().c_str(), true));
  }
  // Without this release the schemas would stay in the shared loader and later tests would
  // validate against them.
  ~FrameSchemaScope() { GetXMLLoader()->ReleaseSchemaCache(); }
};

// Runs the call, which must throw a CBaseException; answers it.
template <class Call>
CBaseException Thrown(Call&& call) {
  // There is an exception to return on each path, so the caller can go on checking. If nothing or
  // something else was thrown, the failure is already recorded and a default CBaseException comes
  // back.
  try {
    call();
  } catch (const CBaseException& e) {
    return e;
  } catch (...) {
    ADD_FAILURE() << "not a CBaseException";
    return CBaseException();
  }
  ADD_FAILURE() << "nothing thrown";
  return CBaseException();
}

// Splits the location text at its line feeds, one entry for each place the error passed. An empty
// text gives one empty line, and a text that ends with a line feed gives an empty last line,
// because the loop also runs once when start equals the size.
std::vector<std::wstring> ChainLines(const CBaseException& e) {
  std::vector<std::wstring> lines;
  std::wstring chain = WText(e.GetLocation());
  for (size_t start = 0; start <= chain.size();) {
    const size_t end = chain.find(L'\n', start);
    lines.push_back(chain.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return lines;
}

// The default stands first, so a builder that simply took the first layout would fail for ProgID
// A.
const char kTwoLayouts[] =
    "<Layouts><UILayoutDescription><ApplicationArea label='default'/></UILayoutDescription>"
    "<UILayoutDescription progId='A'><ApplicationArea label='own'/></UILayoutDescription></Layouts>";

}  // namespace

TEST(LayoutBuilder, SelectsTheLayoutOfTheProgIdElseTheDefault) {
  struct Case {
    const char* name;
    std::string file;
    const wchar_t* progId;
    std::wstring layout;
  };
  // The cases pin down one order of choice. A layout whose progId equals the requested text wins,
  // at whatever depth it stands, and the earliest wins if there are two. Otherwise a layout
  // without the attribute is taken, and if there is none the answer is the empty document. For
  // kTwoLayouts, A gives the layout labelled own, while B and the lower-case a give the one
  // labelled default. Quotes inside a ProgID are plain text and do not alter the search.
  const Case cases[] = {
      {"own layout, though the default comes first", kTwoLayouts, L"A",
       L"<UILayoutDescription progId='A'><ApplicationArea label='own'/></UILayoutDescription>"},
      {"another ProgID gets the default", kTwoLayouts, L"B",
       L"<UILayoutDescription><ApplicationArea label='default'/></UILayoutDescription>"},
      {"the ProgID is compared with its case", kTwoLayouts, L"a",
       L"<UILayoutDescription><ApplicationArea label='default'/></UILayoutDescription>"},
      {"two layouts for one ProgID: the first in document order",
       "<Layouts><UILayoutDescription progId='A' n='1'/><UILayoutDescription/>"
       "<UILayoutDescription progId='A' n='2'/></Layouts>",
       L"A", L"<UILayoutDescription progId='A' n='1'/>"},
      {"every layout has a ProgID: another one gets the empty document",
       "<Layouts><UILayoutDescription progId='A'/><UILayoutDescription progId='C'/></Layouts>", L"B", kEmptyLayout},
      {"an empty progId is a ProgID, not a default",
       "<Layouts><UILayoutDescription progId=''/></Layouts>", L"B", kEmptyLayout},
      {"a ProgID with an apostrophe matches its own text",
       "<Layouts><UILayoutDescription n='default'/><UILayoutDescription progId=\"it's\"/></Layouts>", L"it's",
       L"<UILayoutDescription progId=\"it's\"/>"},
      {"a ProgID that reads as a query condition matches nothing",
       "<Layouts><UILayoutDescription progId=\"it's\"/><UILayoutDescription n='default'/></Layouts>",
       L"x' or '1'='1", L"<UILayoutDescription n='default'/>"},
      {"a layout two levels deep",
       "<Layouts><Group><Set><UILayoutDescription progId='A' n='deep'/></Set></Group>"
       "<UILayoutDescription n='default'/></Layouts>",
       L"A", L"<UILayoutDescription progId='A' n='deep'/>"},
      {"the document element is the layout", "<UILayoutDescription progId='A' n='root'/>", L"A",
       L"<UILayoutDescription progId='A' n='root'/>"},
      {"a layout with views and a tabbed container comes back whole",
       "<Layouts><UILayoutDescription progId='A'><NavigationArea><MenuItem label='Setup' viewId='1'/></NavigationArea>"
       "<ApplicationArea><GenericView viewId='1' layout='SingleColumnLayout'>"
       "<FdtNumericControl controlId='2' label='Gain' tag='28'/></GenericView>"
       "<TabbedContainer label='Diagnostics' helpContextId='0' autoSizeLables='1' viewId='2'>"
       "<GenericView viewId='3'><FdtTextControl controlId='4' label='Tag' tag='237'/></GenericView>"
       "<GenericView viewId='4'/></TabbedContainer></ApplicationArea></UILayoutDescription></Layouts>",
       L"A",
       L"<UILayoutDescription progId='A'><NavigationArea><MenuItem label='Setup' viewId='1'/></NavigationArea>"
       L"<ApplicationArea><GenericView viewId='1' layout='SingleColumnLayout'>"
       L"<FdtNumericControl controlId='2' label='Gain' tag='28'/></GenericView>"
       L"<TabbedContainer label='Diagnostics' helpContextId='0' autoSizeLables='1' viewId='2'>"
       L"<GenericView viewId='3'><FdtTextControl controlId='4' label='Tag' tag='237'/></GenericView>"
       L"<GenericView viewId='4'/></TabbedContainer></ApplicationArea></UILayoutDescription>"},
  };
  // COM must be initialised before a builder makes its XML document. Being declared first, the
  // scope also ends last, after the builders and their documents are gone.
  ComScope com;
  StandInLanguageSupport texts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutFile file(c.file);
    CLayoutBuilder builder;
    builder.LoadLayoutFile(file.Path());
    // Both sides go through Shape, so the expected text may be written with single quotes.
    EXPECT_EQ(Shape(WText(builder.GetLayoutDescription(c.progId))), Shape(c.layout));
  }
}

TEST(LayoutBuilder, TranslatesTheKeysInBracesAtEveryRequest) {
  ComScope com;
  StandInLanguageSupport texts;
  texts.SetText(L"Menu_Valve_Diagnostics_Label", L"Valve diagnostics");
  // The empty key gets a text so that '{}' visibly counts as a key. The lone '{' must stay as it
  // is, and so must a key with text in front of it: only a value enclosed in braces as a whole is
  // translated.
  texts.SetText(L"", L"the empty key");
  LayoutFile file(
      "<UILayoutDescription><NavigationArea><MenuItem label='{Menu_Valve_Diagnostics_Label}' brace='{' "
      "empty='{}' plain='Setup' inner='a {Menu_Valve_Diagnostics_Label}'/></NavigationArea></UILayoutDescription>");
  CLayoutBuilder builder;
  builder.LoadLayoutFile(file.Path());
  // Only the label differs between the two requests; the other attributes must come out the same
  // both times.
  const auto expected = [](const std::wstring& label) {
    return Tree(L"<UILayoutDescription><NavigationArea><MenuItem label='" + label +
                L"' brace='{' empty='the empty key' plain='Setup' inner='a {Menu_Valve_Diagnostics_Label}'/>"
                L"</NavigationArea></UILayoutDescription>");
  };
  EXPECT_EQ(Tree(WText(builder.GetLayoutDescription(L"A"))), expected(L"Valve diagnostics"));
  // The file's document keeps its keys: the next request translates with the language as it is then.
  texts.SetText(L"Menu_Valve_Diagnostics_Label", L"Ventildiagnose");
  EXPECT_EQ(Tree(WText(builder.GetLayoutDescription(L"A"))), expected(L"Ventildiagnose"));
}

TEST(LayoutBuilder, WithoutALoadedFileTheRequestFailsWithAPointerError) {
  ComScope com;
  CLayoutBuilder builder;
  // No document exists before the first load, and using the empty smart pointer raises a
  // _com_error. The try block is there because the code of the error is checked as well as its
  // type.
  try {
    builder.GetLayoutDescription(L"A");
    ADD_FAILURE() << "nothing thrown";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), E_POINTER);
  }
}

TEST(LayoutBuilder, AFileThatDoesNotLoadThrowsTheLoadersErrorLocatedInTheStartUp) {
  // The member function pointer lets each case choose which path of the LayoutFile it hands to the
  // builder.
  struct Case {
    const char* name;
    std::string content;
    _bstr_t (LayoutFile::*path)() const;
  };
  // The missing file and the folder come with well-formed content, so in those cases the path
  // alone can cause the failure.
  const Case cases[] = {
      {"missing", "<UILayoutDescription/>", &LayoutFile::Missing},
      {"not XML", "this is <not XML", &LayoutFile::Path},
      {"not well-formed", "<Layouts><UILayoutDescription></Layouts>", &LayoutFile::Path},
      {"a folder", "<UILayoutDescription/>", &LayoutFile::Folder},
  };
  ComScope com;
  StandInLanguageSupport texts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutFile file(c.content);
    CLayoutBuilder builder;
    const CBaseException e = Thrown([&] { builder.LoadLayoutFile((file.*c.path)()); });
    EXPECT_EQ(e.GetErrorCode(), DTM_E_INVALID_XML);
    EXPECT_EQ(WText(e.GetErrorText()), L"Invalid XML format");
    // The parser's report.
    EXPECT_EQ(WText(e.GetAdditionalInfo()).rfind(L"Error #: ", 0), 0u) << WText(e.GetAdditionalInfo());
    const std::vector<std::wstring> chain = ChainLines(e);
    // An assertion, because the two lines are indexed next. The outermost place comes first: the
    // load is reported under the device model's start-up even when a test calls the builder
    // directly. The loader, where the error arose, comes last. rfind with position 0 tests for a
    // prefix, so the rest of the line may vary.
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].rfind(L"CDTMCoreImpl::InitializeDeviceModel (", 0), 0u) << chain[0];
    EXPECT_EQ(chain[1].rfind(L"CXMLLoaderImpl::LoadFromFile (", 0), 0u) << chain[1];
    EXPECT_THROW(builder.GetLayoutDescription(L"A"), _com_error) << "no document after a failed load";
  }
}

TEST(LayoutBuilder, TheLoadValidatesAFileThatDeclaresASchemaAndAdmitsOneThatDeclaresNone) {
  struct Case {
    const char* name;
    std::string file;
    bool loads;
  };
  // The second and third file differ only in the value of operationPhase, so the refusal must come
  // from validation. The first file shows that a document without a schema is not refused for
  // that.
  const Case cases[] = {
      {"no schema", "<Layouts><UILayoutDescription progId='A'/></Layouts>", true},
      {"a schema it fits",
       "<Layouts xmlns:ops='x-schema:FDTOperationPhaseSchema.xml'><UILayoutDescription progId='A'/>"
       "<ops:FDTOperationPhase operationPhase='runtime'/></Layouts>",
       true},
      {"a schema it does not fit",
       "<Layouts xmlns:ops='x-schema:FDTOperationPhaseSchema.xml'><UILayoutDescription progId='A'/>"
       "<ops:FDTOperationPhase operationPhase='sometimes'/></Layouts>",
       false},
  };
  ComScope com;
  StandInLanguageSupport texts;
  // Made after the COM scope and therefore released before COM is shut down.
  FrameSchemaScope schemas;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutFile file(c.file);
    CLayoutBuilder builder;
    if (c.loads) {
      builder.LoadLayoutFile(file.Path());
      EXPECT_EQ(Select(WText(builder.GetLayoutDescription(L"A")), L"/UILayoutDescription/@progId"), L"A");
    } else {
      EXPECT_EQ(Thrown([&] { builder.LoadLayoutFile(file.Path()); }).GetErrorCode(), DTM_E_INVALID_XML);
    }
  }
}

namespace {

// The service over the device's own memories (ViewRig), with a DTM object that records what it
// would tell the frame.
struct LayoutServiceRig : ViewRig {
  // The service gets the addresses of the rig's members, so it must be destroyed before the rig;
  // the tests declare it after the rig for that reason. The layout file is loaded during this
  // construction, which is why a test can look for load errors right after Make. Without withDtm
  // the service gets a null DTM object.
  std::unique_ptr<CUIService> Make(const _bstr_t& path, bool withDtm = true) {
    return std::make_unique<CUIService>(&registry, nullptr, &services, nullptr, withDtm ? &dtm : nullptr, &audit,
                                        &operations, path);
  }
  RootDtm dtm;
};

}  // namespace

TEST(LayoutFileService, AnswersTheFilesLayoutForTheRequestsMemoryAndNoViewLayout) {
  LayoutServiceRig rig;
  rig.texts.SetText(L"Menu_Setup_Label", L"Setup");
  LayoutFile file(
      "<Layouts><UILayoutDescription progId='ValvePosDtm.Online.UICtrl'><NavigationArea>"
      "<MenuItem label='{Menu_Setup_Label}' viewId='1000'/></NavigationArea><ApplicationArea>"
      "<GenericView viewId='1000'><FdtNumericControl controlId='1' label='GE' tag='28'/></GenericView>"
      "</ApplicationArea></UILayoutDescription></Layouts>");
  std::unique_ptr<CUIService> service = rig.Make(file.Path());
  auto* builder = dynamic_cast<CLayoutBuilder*>(service->GetLayoutBuilder());
  // Asserted because the builder is dereferenced below.
  ASSERT_NE(builder, nullptr);
  ASSERT_NE(service->GetViewBuilder(), nullptr);
  ASSERT_NE(service->GetParameterDescriptionBuilder(), nullptr);

  // Memory id 1 selects the offline memory and 2 the online one. Each request hands its memory to
  // the shared builder, so the pointer checked after it changes from one to the other.
  EXPECT_EQ(Select(WText(service->GetLayoutDescription(nullptr, L"ValvePosDtm.Online.UICtrl", 1)),
                   L"//MenuItem/@label"),
            L"Setup");
  EXPECT_EQ(builder->GetVirtualMemory(), &rig.offline);
  EXPECT_EQ(Select(WText(service->GetLayoutDescription(nullptr, L"ValvePosDtm.Online.UICtrl", 2)), L"//GenericView/@viewId"),
            L"1000");
  EXPECT_EQ(builder->GetVirtualMemory(), &rig.online);
  // A memory id that the registry does not hold reaches the caller.
  EXPECT_ANY_THROW(service->GetLayoutDescription(nullptr, L"ValvePosDtm.Online.UICtrl", 7));

  // Every view layout is empty, also one the file holds, so the view-id form of the view data finds no view.
  for (LONG viewId : {1000, 0, -1, 99})
    EXPECT_EQ(WText(service->GetViewLayoutDescription(nullptr, L"ValvePosDtm.Online.UICtrl", 2, viewId)), kEmptyLayout)
        << viewId;
  // Select answers "(none)" when nothing matches: the view data document has its root but no view
  // in it.
  EXPECT_EQ(Select(WText(service->GetViewData(nullptr, L"ValvePosDtm.Online.UICtrl", 2, 1000)), L"/ViewData/*"),
            L"(none)");
  // The request with memory id 7 threw to its caller and left no entry in the log.
  EXPECT_TRUE(rig.TakeDeviceModelErrors().empty());
  EXPECT_TRUE(rig.dtm.errors.Lines().empty());
}

TEST(LayoutFileService, AfterAFailedLoadEveryDocumentIsEmptyAndValuesAreStillSet) {
  struct Case {
    const char* name;
    std::string content;
    bool missing;
    bool withDtm;
  };
  // The last case shows that the DTM object is optional: the load error is still logged, and only
  // the report to the frame is missing.
  const Case cases[] = {
      {"missing file", "", true, true},
      {"not XML", "no layout here", false, true},
      {"not XML, no DTM object", "no layout here", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutServiceRig rig;
    LayoutFile file(c.content);
    std::unique_ptr<CUIService> service = rig.Make(c.missing ? file.Missing() : file.Path(), c.withDtm);
    // The constructor catches the load error and logs it, so a service exists after all. The log
    // line is the error text and a separator with no additional information behind it.
    EXPECT_EQ(rig.TakeDeviceModelErrors(), std::vector<std::wstring>{L"Invalid XML format | "});
    EXPECT_EQ(rig.dtm.errors.Lines(), c.withDtm ? std::vector<std::wstring>{kLoadReport} : std::vector<std::wstring>{});
    // The failed layout load also costs the service its view and description builders, although
    // those do not read the file.
    EXPECT_EQ(service->GetLayoutBuilder(), nullptr);
    EXPECT_EQ(service->GetViewBuilder(), nullptr);
    EXPECT_EQ(service->GetParameterDescriptionBuilder(), nullptr);

    // Without a builder each request falls back to the empty document of its own kind and logs one
    // line naming what is absent. Taking the errors also clears them, so each comparison sees only
    // the request before it.
    EXPECT_EQ(WText(service->GetLayoutDescription(nullptr, L"ValvePosDtm.Online.UICtrl", 2)), kEmptyLayout);
    EXPECT_EQ(rig.TakeDeviceModelErrors(), std::vector<std::wstring>{kNoLayoutBuilder + L" | "});
    EXPECT_EQ(WText(service->GetViewData(2, ListOf({L"28"}))), L"<ViewData />");
    EXPECT_EQ(rig.TakeDeviceModelErrors(), std::vector<std::wstring>{kNoViewBuilder + L" | "});
    EXPECT_EQ(WText(service->GetParameterDescription(2, 28)), L"<ControlData />");
    EXPECT_EQ(rig.TakeDeviceModelErrors(), std::vector<std::wstring>{kNoDescriptionBuilder + L" | "});

    // An empty answer means the value was accepted. Setting a value needs none of the builders:
    // parameter 28 in the online memory then reads 50.00, and one audit event carries the new
    // value.
    EXPECT_EQ(WText(service->SetEngineeringValue(2, 28, L"50")), L"");
    EXPECT_EQ(WText(rig.online.GetPrimitiveParameter(28)->GetEngineeringValue()), L"50.00");
    ASSERT_EQ(rig.audit.events.size(), 1u);
    EXPECT_TRUE(rig.audit.events[0].cached);
    EXPECT_NE(rig.audit.events[0].xml.find(L"50.00"), std::wstring::npos) << rig.audit.events[0].xml;
    // Lines is not cleared by reading, so the count of 1 is still the report from construction:
    // the failed requests in between told the frame nothing.
    EXPECT_EQ(rig.dtm.errors.Lines().size(), c.withDtm ? 1u : 0u) << "reported once";
  }
}

TEST(LayoutFileService, ADeviceModelOfKindZeroStartsWithTheLoadErrorAndAnswersEmptyLayouts) {
  // Its layout-file name is empty, so the path names the module's folder.
  RootRig rig;
  // The start itself must succeed. The load failure reaches the frame as a report and leaves a
  // usable service behind.
  ASSERT_EQ(Returned(), rig.Start(0));
  EXPECT_EQ(rig.dtm.errors.Lines(), std::vector<std::wstring>{kLoadReport});
  IUIService* service = rig.model->GetUIService();
  ASSERT_NE(service, nullptr);
  // The answers are the same empty documents as from a service built directly on a bad file.
  EXPECT_EQ(WText(service->GetLayoutDescription(nullptr, kOnlineProgId, 2)), kEmptyLayout);
  EXPECT_EQ(WText(service->GetViewData(2, ListOf({L"20"}))), L"<ViewData />");
}
