// The functions document: the entries of the function list with their state by DTM state and
// open user interface, the core's adjustment, templates, operation phases and refusals.
#include <functional>
#include <string>
#include <vector>

#include "platform/com/ComError.h"
#include "tests/dtmbase/FunctionRig.h"

namespace {

LONG Count(IXMLDOMNode* document, const std::wstring& xpath) {
  return document->selectNodes(xpath.c_str())->Getlength();
}

// A function whose answers the test sets, which records the phases it is asked for and tells
// when it is deleted.
class ScriptedFunction : public IFunction {
 public:
  ScriptedFunction(LONG id, bool* deleted) : m_Id(id), m_Deleted(deleted) {}
  ~ScriptedFunction() override {
    if (m_Deleted) *m_Deleted = true;
  }
  LONG GetId() override { return m_Id; }
  bool IsEnabled(LONG phase) override {
    phases.push_back(phase);
    return enabled;
  }
  bool IsVisible(LONG) override { return visible; }
  bool IsChecked(LONG) override { return checked; }
  bool HasLabel() override { return !label.empty(); }
  _bstr_t GetLabel() override { return label.c_str(); }

  bool enabled = true, visible = true, checked = false;
  std::wstring label;
  std::vector<LONG> phases;

 private:
  LONG m_Id;
  bool* m_Deleted;
};

// The document of the core's three functions while Online, for "runtime": function 3 with its
// application id and the core's print flag, function 10 with its label, function 200 removed by
// the core; valid for an FDT 1.2.1 frame as it stands.
TEST_F(FunctionListTest, CoreFunctionsWhileOnline) {
  AddCoreFunctions();
  SetState(DTMState::Online);
  for (bool printFlag : {false, true}) {
    core.printFlag = printFlag;
    IXMLDOMDocument2Ptr document = ReadFunctions();
    const std::wstring standard = L"//StandardFunction[@functionId='3']";
    EXPECT_EQ(Value(document, standard + L"/Status/@enabled"), _bstr_t(L"1"));
    EXPECT_EQ(Value(document, standard + L"/@printableStandardFunction"), _bstr_t(printFlag ? L"0" : L"1"));
    EXPECT_EQ(Value(document, standard + L"/@fdt:name"), _bstr_t(L"3"));
    EXPECT_EQ(Value(document, standard + L"/appId:ApplicationId/@applicationId"), _bstr_t(L"fdtOnlineParameterize"));
    const std::wstring about = L"//Function[@functionId='10']";
    EXPECT_EQ(Value(document, about + L"/@hasGUI"), _bstr_t(L"1"));
    EXPECT_EQ(Value(document, about + L"/@resizable"), _bstr_t(L"1"));
    EXPECT_EQ(Value(document, about + L"/@printable"), _bstr_t(L"0"));
    EXPECT_EQ(Value(document, about + L"/@label"), _bstr_t(L"About the DTM"));
    EXPECT_EQ(Value(document, about + L"/Status/@enabled"), _bstr_t(L"1"));
    EXPECT_EQ(Count(document, L"//*[@functionId='200']"), 0);
    EXPECT_EQ(Count(document, L"//Status/@visible"), 0);
    EXPECT_EQ(Count(document, L"//Status[@checked='0']"), 2);
  }
  EXPECT_EQ(core.adjustedPhases, (std::vector<LONG>{3, 3}));

  FrameSchemas schemas("1.2.1");
  CBaseException invalid =
      CaughtBaseException([&] { GetXMLLoader()->Validate(L"functions", manager.GetXML(kRuntime), true); });
  EXPECT_FALSE(invalid.IsSet()) << invalid.GetAdditionalInfo().wstr();
}

// Each reading writes the state anew: the online user interface needs communication, the about
// page is always there, and an open user interface takes its function out of use.
TEST_F(FunctionListTest, EnabledFollowsStateAndOpenUserInterfaces) {
  AddCoreFunctions();
  struct Case {
    LONG state;
    const wchar_t* openControl;
    const wchar_t* onlineEnabled;
    const wchar_t* aboutEnabled;
  } cases[] = {
      {DTMState::Online, nullptr, L"1", L"1"},
      {DTMState::Configured, nullptr, L"0", L"1"},
      {DTMState::CommunicationSet, nullptr, L"1", L"1"},
      {DTMState::Online, L"InfoPanelUI.UICtrl.10=FunctionId", L"1", L"0"},
      {DTMState::Online, L"ValvePosDtm.Online.UICtrl.3=FunctionId", L"0", L"1"},
      {DTMState::Running, L"InfoPanelUI.UICtrl.10=FunctionId", L"0", L"0"},
      {DTMState::Running, L"InfoPanelUI.UICtrl", L"0", L"1"},
  };
  for (const Case& c : cases) {
    SetState(c.state);
    if (c.openControl) ui.RegisterControl(c.openControl, L"open", nullptr);
    IXMLDOMDocument2Ptr document = ReadFunctions();
    EXPECT_EQ(Value(document, L"//StandardFunction[@functionId='3']/Status/@enabled"), _bstr_t(c.onlineEnabled))
        << "state " << c.state << (c.openControl ? " with a control" : "");
    EXPECT_EQ(Value(document, L"//Function[@functionId='10']/Status/@enabled"), _bstr_t(c.aboutEnabled))
        << "state " << c.state << (c.openControl ? " with a control" : "");
    EXPECT_EQ(Count(document, L"//*[@functionId='200']"), 0);
    ui.UnregisterControl(L"open");
  }
}

TEST_F(FunctionListTest, EntriesOfEveryKind) {
  language.SetText(L"MANUAL", L"Manual");
  manager.AddMenuFunction(20, L"NO_SUCH_LABEL", 2, true);
  manager.AddDocument(L"MANUAL", L"NO_SUCH_HELP", L".\\Docs\\manual.pdf", L"viewer.exe");
  IXMLDOMDocument2Ptr document = ReadFunctions();
  const std::wstring menu = L"//Function[@functionId='20']";
  EXPECT_EQ(Value(document, menu + L"/@hasGUI"), _bstr_t(L"0"));
  EXPECT_EQ(Count(document, menu + L"/@resizable"), 0);
  EXPECT_EQ(Value(document, menu + L"/@printable"), _bstr_t(L"1"));
  EXPECT_EQ(Value(document, menu + L"/@label"), _bstr_t(L"NO_SUCH_LABEL"));
  EXPECT_EQ(Value(document, L"//Document/@label"), _bstr_t(L"Manual"));
  EXPECT_EQ(Value(document, L"//Document/@help"), _bstr_t(L"##NO_SUCH_HELP"));
  EXPECT_EQ(Value(document, L"//Document/@path"), _bstr_t(L".\\Docs\\manual.pdf"));
  EXPECT_EQ(Value(document, L"//Document/OpenWith/@programName"), _bstr_t(L"viewer.exe"));
  // Entries follow each other in the order of the calls.
  EXPECT_EQ(Value(document, L"//Functions/*[0]/@functionId"), _bstr_t(L"20"));
  EXPECT_EQ(document->selectSingleNode(L"//Functions")->GetlastChild()->GetnodeName(), _bstr_t(L"Document"));
}

// A second function under a taken id is refused; its entry stays, and both entries of the id are
// written from the function registered first.
TEST_F(FunctionListTest, DuplicateIdIsRefusedAndBothEntriesFollowTheFirstFunction) {
  manager.AddFunction(10, kAboutLabelKey, kAboutProgId, 2, false);
  CBaseException refused =
      CaughtBaseException([&] { manager.AddFunction(10, L"OTHER_LABEL", L"Other.UICtrl", 0, false); });
  EXPECT_EQ(refused.GetErrorCode(), DTM_E_INVALID_KEY);
  EXPECT_NE(refused.GetLocation().wstr().find(L"CFunctionManagerImpl::RegisterFunction"), std::wstring::npos);
  EXPECT_EQ(CaughtBaseException([&] { manager.AddMenuFunction(10, L"", 2, false); }).GetErrorCode(), DTM_E_INVALID_KEY);

  SetState(DTMState::Configured);
  IXMLDOMDocument2Ptr document = ReadFunctions();
  EXPECT_EQ(Count(document, L"//Function[@functionId='10']"), 3);
  EXPECT_EQ(Count(document, L"//Function[@functionId='10' and @label='About the DTM']"), 3);
  EXPECT_EQ(Count(document, L"//Function[@functionId='10']/Status[@enabled='1']"), 3);
  EXPECT_EQ(manager.FindActiveXProgId(FunctionCall(L"10")), _bstr_t(kAboutProgId));
}

// A loaded template replaces the document and keeps the functions; its braced text keys are
// translated. Its flags are written where it has them: visible and checked from the function,
// enabled too; an entry without a function keeps what it says.
TEST_F(FunctionListTest, TemplateWithFlagsAndTextKeys) {
  language.SetText(L"MENU_KEY", L"Device menu");
  manager.AddMenuFunction(20, L"", 1, false);
  // Deleted with the fixture's list, after this body.
  auto* scripted = new ScriptedFunction(7, nullptr);
  scripted->checked = true;
  manager.RegisterFunction(scripted);
  manager.LoadTemplate(
      L"<FDT xmlns='x-schema:DTMFunctionsSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
      L"<Functions label='{MENU_KEY}' help='{only an opening' fdt:name='{}'>"
      L"<Function functionId='7' label='{NO_SUCH_KEY}'><Status checked='0' visible='0' enabled='0'/></Function>"
      L"<Function functionId='20' label='kept'><Status checked='1' visible='0' enabled='1'/></Function>"
      L"<Function functionId='8' label='x'><Status enabled='1' checked='1'/></Function>"
      L"</Functions></FDT>");
  IXMLDOMDocument2Ptr loaded = manager.GetDocument();
  EXPECT_EQ(Value(loaded, L"//Functions/@label"), _bstr_t(L"Device menu"));
  EXPECT_EQ(Value(loaded, L"//Functions/@help"), _bstr_t(L"{only an opening"));
  EXPECT_EQ(Value(loaded, L"//Functions/@fdt:name"), _bstr_t(L"##"));
  EXPECT_EQ(Value(loaded, L"//Function[@functionId='7']/@label"), _bstr_t(L"##NO_SUCH_KEY"));

  SetState(DTMState::Online);
  scripted->label = L"Seven";
  IXMLDOMDocument2Ptr document = ReadFunctions();
  EXPECT_EQ(Value(document, L"//Function[@functionId='7']/Status/@checked"), _bstr_t(L"1"));
  EXPECT_EQ(Value(document, L"//Function[@functionId='7']/Status/@visible"), _bstr_t(L"1"));
  EXPECT_EQ(Value(document, L"//Function[@functionId='7']/Status/@enabled"), _bstr_t(L"1"));
  EXPECT_EQ(Value(document, L"//Function[@functionId='7']/@label"), _bstr_t(L"Seven"));
  EXPECT_EQ(scripted->phases, std::vector<LONG>{3});
  // Mode 1 while communicating; an empty label key writes an empty label.
  EXPECT_EQ(Value(document, L"//Function[@functionId='20']/Status/@enabled"), _bstr_t(L"0"));
  EXPECT_EQ(Value(document, L"//Function[@functionId='20']/Status/@checked"), _bstr_t(L"0"));
  EXPECT_EQ(Value(document, L"//Function[@functionId='20']/@label"), _bstr_t(L""));
  EXPECT_EQ(Value(document, L"//Function[@functionId='8']/Status/@checked"), _bstr_t(L"1"));
}

TEST_F(FunctionListTest, TemplateFromFile) {
  TemporaryFolder folder("functions-template");
  folder.Write("functions.xml",
               "<FDT xmlns='x-schema:DTMFunctionsSchema.xml'><Functions label='{MENU_KEY}'/></FDT>");
  language.SetText(L"MENU_KEY", L"Device menu");
  manager.LoadTemplateFromFile((folder.WidePath() + L"/functions.xml").c_str());
  EXPECT_EQ(Value(manager.GetDocument(), L"//Functions/@label"), _bstr_t(L"Device menu"));
}

// A template that does not load leaves the document as it was.
TEST_F(FunctionListTest, UnloadableTemplateKeepsTheDocument) {
  AddCoreFunctions();
  _bstr_t before = manager.GetDocument()->Getxml();
  struct Case {
    const wchar_t* location;
    std::function<void()> load;
  } cases[] = {
      {L"CFunctionManagerImpl::LoadTemplate", [&] { manager.LoadTemplate(L"<FDT><Functions></FDT>"); }},
      {L"CFunctionManagerImpl::LoadTemplateFromFile",
       [&] { manager.LoadTemplateFromFile(L"/nonexistent/functions.xml"); }},
  };
  for (const Case& c : cases) {
    CBaseException error = CaughtBaseException(c.load);
    EXPECT_EQ(error.GetErrorCode(), DTM_E_INVALID_XML) << std::wstring(c.location);
    EXPECT_EQ(error.GetLocation().wstr().rfind(c.location, 0), 0u) << error.GetLocation().wstr();
    EXPECT_EQ(manager.GetDocument()->Getxml(), before);
  }
}

TEST_F(FunctionListTest, OperationPhases) {
  struct Case {
    const wchar_t* document;
    LONG phase;
  } cases[] = {
      {L"<FDT xmlns='x-schema:FDTOperationPhaseSchema.xml' operationPhase='engineering'/>", 1},
      {L"<FDT xmlns='x-schema:FDTOperationPhaseSchema.xml' operationPhase='commissioning'/>", 2},
      {kRuntime, 3},
      {L"<FDT xmlns='x-schema:FDTOperationPhaseSchema.xml' operationPhase='service'/>", 4},
      {L"<FDT xmlns='x-schema:FDTOperationPhaseSchema.xml' operationPhase='notSupported'/>", 0},
      {L"<FDT xmlns='x-schema:FDTOperationPhaseSchema.xml' operationPhase='Runtime'/>", 0},
      {L"<FDT xmlns='x-schema:FDTOperationPhaseSchema.xml'/>", 0},
      {L"<FDT xmlns='x-schema:FDTOperationPhaseSchema.xml'><FDTOperationPhase operationPhase='service'/></FDT>", 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(manager.GetOperationPhase(c.document), c.phase) << std::wstring(c.document);
    core.adjustedPhases.clear();
    EXPECT_NE(manager.GetXML(c.document).length(), 0u);
    EXPECT_EQ(core.adjustedPhases, std::vector<LONG>{c.phase}) << std::wstring(c.document);
  }
}

// A phase document that is not XML or lacks its namespace is refused; through GetXML the error
// carries both locations, the newest first.
TEST_F(FunctionListTest, RefusedOperationPhaseDocuments) {
  for (const wchar_t* document : {L"<FDT operationPhase='runtime'/>", L"<FDT", L""}) {
    CBaseException direct = CaughtBaseException([&] { manager.GetOperationPhase(document); });
    EXPECT_EQ(direct.GetErrorCode(), DTM_E_INVALID_XML) << std::wstring(document);
    EXPECT_EQ(direct.GetLocation().wstr().rfind(L"CFunctionManagerImpl::GetOperationPhase", 0), 0u);
    CBaseException viaGetXML = CaughtBaseException([&] { manager.GetXML(document); });
    EXPECT_EQ(viaGetXML.GetErrorCode(), DTM_E_INVALID_XML);
    std::wstring chain = viaGetXML.GetLocation().wstr();
    EXPECT_EQ(chain.rfind(L"CFunctionManagerImpl::GetXML", 0), 0u) << chain;
    EXPECT_NE(chain.find(L"\nCFunctionManagerImpl::GetOperationPhase"), std::wstring::npos) << chain;
  }
  EXPECT_TRUE(core.adjustedPhases.empty());
}

// Before Initialize there is no document: entries cannot be added and none can be read.
TEST_F(ComThreadTest, FunctionListBeforeInitialize) {
  CFunctionManagerImpl manager;
  HRESULT added = S_OK;
  try {
    manager.AddFunction(10, L"", L"InfoPanelUI.UICtrl", 2, false);
  } catch (const _com_error& error) {
    added = error.Error();
  }
  EXPECT_EQ(added, E_POINTER);
  EXPECT_EQ(CaughtBaseException([&] { manager.GetXML(kRuntime); }).GetErrorCode(), DTM_E_NOT_INITIALIZED);
  EXPECT_EQ(CaughtBaseException([&] { manager.SetFunctionStatus(0); }).GetErrorCode(), DTM_E_NOT_INITIALIZED);
  EXPECT_FALSE(manager.GetDocument());
}

// The list owns what it registered and deletes it with itself; a refused function stays the
// caller's.
TEST_F(ComThreadTest, FunctionListOwnsItsFunctions) {
  bool registeredDeleted = false, refusedDeleted = false;
  ScriptedFunction* refused = new ScriptedFunction(4, &refusedDeleted);
  {
    CFunctionManagerImpl manager;
    manager.RegisterFunction(new ScriptedFunction(4, &registeredDeleted));
    EXPECT_EQ(CaughtBaseException([&] { manager.RegisterFunction(refused); }).GetErrorCode(), DTM_E_INVALID_KEY);
    EXPECT_EQ(CaughtBaseException([&] { manager.RegisterFunction(nullptr); }).GetErrorCode(), DTM_E_INVALID_ARGUMENT);
  }
  EXPECT_TRUE(registeredDeleted);
  EXPECT_FALSE(refusedDeleted);
  delete refused;
}

}  // namespace
