// The documentation service: user, section and layout documentation over the memories of the test
// description, the variables it writes for each kind of parameter, the reads before an online
// print, its failures, and the forwarding of print requests.
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeviceModel/CommonServices.h"
#include "DeviceModel/Communication.h"
#include "DeviceModel/CommunicationOptimizer.h"
#include "DeviceModel/DocumentationService.h"
#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/HARTParameterInitializer.h"
#include "DeviceModel/MenuBuilder.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/ParameterFactory.h"
#include "DeviceModel/Parameters.h"
#include "DeviceModel/UIService.h"
#include "DeviceModel/ValueWrapper.h"
#include "DeviceModel/VirtualMemory.h"
#include "documents/DeviceType.h"
#include "dtmbase/AutoLock.h"
#include "dtmbase/DTMBase.h"
#include "dtmbase/DTMStateMachine.h"
#include "dtmbase/FunctionBase.h"
#include "dtmbase/FunctionManagerImpl.h"
#include "foundation/BaseException.h"
#include "foundation/ErrorCodes.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"
#include "platform/com/ComApi.h"
#include "platform/win32/Module.h"
#include "tests/DeviceModel/support/FrameFaces.h"
#include "tests/DeviceModel/support/LogCapture.h"
#include "tests/DeviceModel/support/RegistryRig.h"
#include "tests/DeviceModel/support/ScriptedCommunication.h"
#include "tests/DeviceModel/support/TestDescription.h"
#include "tests/support/StandInLanguageSupport.h"

using namespace devicemodel_test;

namespace {

// Registered by the rig below as a printable function with a user interface. The layout tests add
// their documentation under the same id, because a layout documentation finds its ProgID through
// the function of that id.
constexpr LONG kLayoutId = 200;
// Used for user and section documentations. The rig registers no function under it, so these tests
// also show that neither kind needs a registered function.
constexpr LONG kSectionId = 201;
const wchar_t kOnlineProgId[] = L"ValvePosDtm.Online.UICtrl";

// The DTM object without a frame; what it would tell the frame is recorded instead.
class DocumentationDtm : public CDTMBase {
 public:
  // Initialized with a null frame. The result is kept in a field so that the rig can check it and
  // print the logged errors when it is false.
  DocumentationDtm() { initialized = Initialize(platform::ThisModule(), nullptr); }
  ~DocumentationDtm() override { Terminate(); }
  void ConfigureLogger() override {}
  void Callback_GetClassID(CLSID* classId) override { *classId = CLSID{}; }
  _bstr_t Callback_GetTag() override { return L"PV-101"; }
  // Noted as one line of text, so a test compares the whole sequence of frame calls at once; an
  // empty record shows that the frame was told nothing.
  void SignalError(_bstr_t message) override { calls.Note(L"SignalError " + Text(message)); }
  void SignalPrint(LONG functionId, bool check) override {
    calls.Note(L"SignalPrint " + std::to_wstring(functionId) + L" " + Flag(check));
  }
  // Progress is kept apart from the other frame calls, so tests that expect no frame calls still
  // pass while progress is shown. It has its own lock, which lets one thread report while another
  // reads the list.
  void SignalProgress(const _bstr_t& title, SHORT percent, bool show) override {
    std::lock_guard<std::mutex> lock(m_ProgressLock);
    progress.push_back(Text(title) + L"|" + std::to_wstring(percent) + L"|" + Flag(show));
  }
  // Answers a copy made under the lock, so the caller can inspect it even if more progress arrives
  // later.
  std::vector<std::wstring> Progress() {
    std::lock_guard<std::mutex> lock(m_ProgressLock);
    return progress;
  }

  bool initialized = false;
  CallRecord calls;

 private:
  std::mutex m_ProgressLock;
  std::vector<std::wstring> progress;
};

// Answers with canned layouts and records what it is asked.
class ScriptedUIService : public IUIService {
 public:
  _bstr_t GetViewData(LONG, const _bstr_t&) override { return Unexpected(); }
  _bstr_t GetViewData(CUserInfo*, const _bstr_t&, LONG, LONG) override { return Unexpected(); }
  // The request is recorded before the scripted failure is thrown, so a failed call still shows up
  // in the calls. The user info is stored as a bare pointer, which is compared for identity and
  // not dereferenced here.
  _bstr_t GetLayoutDescription(CUserInfo* userInfo, const _bstr_t& progId, LONG memoryId) override {
    calls.push_back(L"layout " + Text(progId) + L" " + std::to_wstring(memoryId));
    userInfos.push_back(userInfo);
    if (failLayout) throw CBaseException(L"ScriptedUIService", DTM_E_INTERNAL, L"no layout");
    return layout.c_str();
  }
  _bstr_t GetViewLayoutDescription(CUserInfo* userInfo, const _bstr_t& progId, LONG memoryId, LONG viewId) override {
    calls.push_back(L"view " + Text(progId) + L" " + std::to_wstring(memoryId) + L" " + std::to_wstring(viewId));
    userInfos.push_back(userInfo);
    // A view without a script gets a well-formed layout that holds no view node. This lets a test
    // tell a missing node apart from a failing service or from text that is no XML.
    const auto found = views.find(viewId);
    return found == views.end() ? _bstr_t(L"<UILayoutDescription/>") : _bstr_t(found->second.c_str());
  }
  _bstr_t GetParameterDescription(LONG, LONG, LONG*) override { return Unexpected(); }
  _bstr_t GetParameterDescription(LONG, LONG) override { return Unexpected(); }
  _bstr_t SetEngineeringValue(LONG, LONG, const _bstr_t&) override { return Unexpected(); }
  void ReplaceParameterDescriptionBuilder(IParameterDescriptionBuilder*) override { Unexpected(); }
  void ExecutePreEditActions(LONG, const _bstr_t&, LONG) override { Unexpected(); }
  void ExecutePreEditActions(LONG, const _bstr_t&) override { Unexpected(); }
  void ExecutePostEditAction(LONG, LONG) override { Unexpected(); }
  void SetBrandingManager(CBrandingManager*) override { Unexpected(); }
  void SetExpiryTime(ULONG) override { Unexpected(); }

  std::wstring layout;
  std::map<LONG, std::wstring> views;
  bool failLayout = false;
  std::vector<std::wstring> calls;
  std::vector<CUserInfo*> userInfos;

 private:
  // Marks the test as failed without stopping it, then hands back an empty string so that the
  // caller can go on. The overrides that return nothing simply drop that string.
  _bstr_t Unexpected() {
    ADD_FAILURE() << "the documentation asks only for layouts";
    return L"";
  }
};

// Stands for an optimizer that already holds certain parameters: an id needs a read exactly when
// it is not in the covered list. A test fills the list directly before the print; with 21 and 25
// in it, 22 and 24 still need reading.
class CoveringOptimizer : public ICommunicationOptimizer {
 public:
  void Remove(ULONG id) override { covered.erase(std::find(covered.begin(), covered.end(), id)); }
  void Add(ULONG id) override { covered.push_back(id); }
  bool NeedsRead(ULONG id) override { return std::find(covered.begin(), covered.end(), id) == covered.end(); }
  void Clear() override { covered.clear(); }
  void InvalidateCommand(ULONG) override {}
  std::vector<ULONG> covered;
};

// The name contains escaped angle brackets on purpose. It has to survive being read here, written
// into the documentation and parsed again by the test, so a writer that forgot to escape it would
// produce a document that does not load.
const wchar_t kDeviceTypeDocument[] =
    L"<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml' manufacturerId='231' deviceTypeId='139'>"
    L"<fdt:VersionInformation name='MXT310-V2 &lt;Rev1&gt;' vendor='Velcora' version='2.1.0' date='2024-03-15'/>"
    L"</fdt:DtmDeviceType>";

// The common ground of the tests: both memories, a DTM object without a frame, and a service wired
// to scripted partners. Each test or table case builds its own rig, so registrations, log entries
// and recorded calls do not leak from one to the next.
struct DocumentationRig : RegistryRig {
  DocumentationRig() {
    // These texts appear literally in the expected outlines, so a change here has to be made there
    // as well.
    texts.SetText(L"sensor_units_Label", L"Units");
    texts.SetText(L"sensor_value_Label", L"Sensor value");
    texts.SetText(L"sensor_damping_value_Label", L"Damping");
    texts.SetText(L"descriptor_Label", L"Descriptor");
    texts.SetText(L"date_Label", L"Date");
    texts.SetText(L"xmtr_specific_status_0_Label", L"Status 0");
    texts.SetText(L"UNITS_PERCENT", L"%");
    texts.SetText(L"DOCUMENTATION_PREPARE_DOCUMENTATION_PROGRESS_TITLE", L"Preparing");
    texts.SetText(L"DOCUMENTATION_SERVICE_CONSTRUCTING_ERROR", L"Cannot build the documentation.");
    texts.SetText(L"ERROR_UPLOAD_PRINT", L"Reading for the print failed.");
    _bstr_t message;
    for (CVirtualMemory* memory : {&online, &offline})
      EXPECT_TRUE(memory->GetPrimitiveParameter(kDescriptor)->SetFromEngineeringValue(L"CONTROL VALVE 7", message));
    // The service already holds the address of this object from its construction. Filling it now
    // is early enough, since title and version information are checked only on documents requested
    // later.
    deviceType.ReadFromXML(kDeviceTypeDocument);
    // When initialization fails, the logged errors are added to the message, because the failing
    // step itself lies outside the test.
    EXPECT_TRUE(dtm.initialized) << LoggedErrors();
    // The last argument makes the function printable. Function 200 has a ProgID and is printable,
    // function 7 is a menu entry with neither; the printing and failure tests rely on both
    // differences.
    functions()->AddFunction(kLayoutId, L"ONLINE_UI_Label", kOnlineProgId, FunctionAvailability::Always, true);
    functions()->AddMenuFunction(7, L"NOT_PRINTABLE_Label", FunctionAvailability::Always, false);
    // The scripted service is the default; a test may replace it later with the menu builder or
    // with null.
    service.SetUIService(&ui);
  }

  CFunctionManagerImpl* functions() { return dtm.GetFunctionManager(); }
  std::string LoggedErrors() const {
    std::string text;
    for (const LoggedEntry& entry : log.Entries())
      text += std::string(entry.message.begin(), entry.message.end()) + " / " +
              std::string(entry.additionalInfo.begin(), entry.additionalInfo.end()) + "\n";
    return text;
  }
  // Being online takes two things in these tests: the state set here and the flag passed to the
  // documentation request. Parameters are read from the device only when both hold.
  void SetOnline() { dtm.GetStateMachine()->SetState(DTMState::Online, true, L""); }
  // The device model's log lines ("message | extra") at the error level.
  std::vector<std::wstring> ChannelErrors() const { return LogLines(LOG_LEVEL_ERROR); }
  // The framework's level-1 lines outside the device model's channel.
  std::vector<std::wstring> FrameworkErrors() const {
    std::vector<std::wstring> lines;
    // Both conditions are needed: the device model's own error lines are checked through
    // ChannelErrors, and lines of other levels are no failures.
    for (const LoggedEntry& entry : log.Entries())
      if (entry.level == LOG_LEVEL_ERROR && entry.context != LogCapture::kDeviceModelContext)
        lines.push_back(entry.context + L" | " + entry.message);
    return lines;
  }

  // COM for the test's thread, before the DTM object and after it.
  struct ComScope {
    ComScope() { EXPECT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    ~ComScope() { CoUninitialize(); }
  } com;
  CDeviceType deviceType;
  DocumentationDtm dtm;
  ScriptedUIService ui;
  ScriptedCommunication communication;
  // Declared last because it takes the addresses of members above it. Members are built in the
  // order of declaration and destroyed in reverse, so its partners exist before it and outlive it.
  CDocumentationService service{&services, &registry, &deviceType, dtm.GetFunctionManager(), &communication, &dtm};
};

// The element children of a node whose base name is the name, in document order, at any depth.
void Descendants(IXMLDOMNode* node, const std::wstring& name, std::vector<IXMLDOMNodePtr>& found) {
  IXMLDOMNodeListPtr children = node->GetchildNodes();
  for (LONG i = 0; i < children->Getlength(); ++i) {
    IXMLDOMNodePtr child = children->Getitem(i);
    if (child->GetnodeType() != NODE_ELEMENT) continue;
    // A match is stored before its own children are searched, which yields document order, and the
    // search goes on inside it, so nested matches are found too. Base names are compared, so a
    // namespace prefix makes no difference.
    if (child->GetbaseName().wstr() == name) found.push_back(child);
    Descendants(child, name, found);
  }
}

// Collects into a fresh list, for callers that want the result in an expression.
std::vector<IXMLDOMNodePtr> Descendants(IXMLDOMNode* node, const std::wstring& name) {
  std::vector<IXMLDOMNodePtr> found;
  Descendants(node, name, found);
  return found;
}

// The first element child with the base name; null when none.
IXMLDOMNodePtr Child(IXMLDOMNode* node, const std::wstring& name) {
  IXMLDOMNodeListPtr children = node->GetchildNodes();
  for (LONG i = 0; i < children->Getlength(); ++i) {
    IXMLDOMNodePtr child = children->Getitem(i);
    // Looks at direct children only, unlike Descendants. The top-level list must be found this
    // way, because lists nested inside it carry the same element name.
    if (child->GetnodeType() == NODE_ELEMENT && child->GetbaseName().wstr() == name) return child;
  }
  return nullptr;
}

// A null node gives a visible marker instead of a crash, so a missing element shows up as an
// ordinary mismatch in the comparison.
std::wstring Attribute(IXMLDOMNode* node, const wchar_t* name) {
  return node ? Text(CXMLUtilities::GetAttributeValue(node, L"", name)) : L"(no node)";
}

// The document as an outline: "title" first, then one line per list ("+ name", indented by its
// depth) and per variable ("name = display", with " [unit]" and " (lower..upper)" per range),
// below the top-level list, whose name TopName gives.
void OutlineChildren(IXMLDOMNode* list, const std::wstring& indent, std::vector<std::wstring>& lines) {
  IXMLDOMNodeListPtr children = list->GetchildNodes();
  for (LONG i = 0; i < children->Getlength(); ++i) {
    IXMLDOMNodePtr child = children->Getitem(i);
    // Whitespace and comments in the document are no elements and leave no trace in the outline.
    if (child->GetnodeType() != NODE_ELEMENT) continue;
    const std::wstring name = child->GetbaseName().wstr();
    if (name == L"DocumentVariables") {
      lines.push_back(indent + L"+ " + Attribute(child, L"fdt:name"));
      // The recursion adds two blanks per level, so an indentation in an expected line states the
      // depth of its list.
      OutlineChildren(child, indent + L"  ", lines);
    } else if (name == L"DocumentVariable") {
      std::wstring line = indent + Attribute(child, L"fdt:name") + L" = " + Attribute(child, L"fdt:display");
      // Searched at any depth below the variable, so the elements that wrap a unit or a range do
      // not matter to the outline.
      for (const IXMLDOMNodePtr& unit : Descendants(child, L"EnumeratorEntry")) line += L" [" + Attribute(unit, L"name") + L"]";
      for (const IXMLDOMNodePtr& range : Descendants(child, L"Range")) {
        // The first number is taken as the lower limit and the second as the upper one. A missing
        // number prints as a question mark: a range with just 5 would read (5..?).
        const std::vector<IXMLDOMNodePtr> numbers = Descendants(range, L"NumberData");
        line += L" (" + (numbers.size() > 0 ? Attribute(numbers[0], L"number") : L"?") + L".." +
                (numbers.size() > 1 ? Attribute(numbers[1], L"number") : L"?") + L")";
      }
      lines.push_back(line);
    }
  }
}

IXMLDOMDocument2Ptr Load(const _bstr_t& document) {
  return GetXMLLoader()->LoadFromString(document, false, GetNullNamespaceManager());
}

std::vector<std::wstring> Outline(const _bstr_t& document) {
  // Must come before the parsing: an empty string is the service's answer for an unknown or failed
  // documentation and is no XML document.
  if (document.length() == 0) return {L"(empty)"};
  IXMLDOMElementPtr root = Load(document)->GetdocumentElement();
  std::vector<std::wstring> lines{Attribute(root, L"title")};
  IXMLDOMNodePtr top = Child(root, L"DocumentVariables");
  // A missing list is reported but does not stop the helper, so the caller still gets the title
  // line to compare.
  EXPECT_TRUE(top) << "a top-level list";
  if (top) OutlineChildren(top, L"", lines);
  return lines;
}

// Kept apart from the outline because the name of the top-level list follows rules of its own,
// which depend on the number of sections.
std::wstring TopName(const _bstr_t& document) {
  return Attribute(Child(Load(document)->GetdocumentElement(), L"DocumentVariables"), L"fdt:name");
}

// --- user documentation ------------------------------------------------------------------------

TEST(DocumentationService, UserDocumentationComesBackUnchanged) {
  // A user documentation is validated but not rejected. Text that fails the check is still
  // registered, still returned character for character, and costs one error line in the log; the
  // frame is not told.
  struct Case {
    const char* name;
    std::wstring text;
    std::vector<std::wstring> errors;
  };
  const Case cases[] = {
      {"well-formed", L"<FDT title='mine'><Anything/></FDT>", {}},
      {"not XML", L"<FDT title='mine'><Unclosed></FDT>", {L"Failed to validate user documentation XML | "}},
      {"plain text", L"just words", {L"Failed to validate user documentation XML | "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentationRig t;
    // A user documentation goes before a section documentation of the same id.
    t.service.AddDocumentation(kSectionId, L"Other", L"other");
    EXPECT_TRUE(t.service.RegisterFunctionDocumentation(kSectionId, c.text.c_str()));
    EXPECT_EQ(c.text, Text(t.service.GetDocumentation(kSectionId, false)));
    EXPECT_EQ(c.errors, t.ChannelErrors());
    EXPECT_EQ(std::vector<std::wstring>{}, t.dtm.calls.Lines());
  }
}

// An id holds one user documentation at a time. A second registration is refused and leaves the
// first text in place; after unregistering, the id is free again and accepts a new text.
// Unregistering twice answers false the second time.
TEST(DocumentationService, UserDocumentationRegistration) {
  DocumentationRig t;
  EXPECT_TRUE(t.service.RegisterFunctionDocumentation(5, L"<first/>"));
  EXPECT_FALSE(t.service.RegisterFunctionDocumentation(5, L"<second/>"));
  EXPECT_EQ(std::wstring(L"<first/>"), Text(t.service.GetDocumentation(5, false)));
  EXPECT_TRUE(t.service.UnregisterFunctionDocumentation(5));
  EXPECT_FALSE(t.service.UnregisterFunctionDocumentation(5));
  EXPECT_EQ(0u, t.service.GetDocumentation(5, false).length()) << "unknown from then on";
  EXPECT_TRUE(t.service.RegisterFunctionDocumentation(5, L"<second/>"));
  EXPECT_EQ(std::wstring(L"<second/>"), Text(t.service.GetDocumentation(5, false)));
  EXPECT_EQ(std::vector<std::wstring>{}, t.ChannelErrors());
}

// --- section documentation ----------------------------------------------------------------------

TEST(DocumentationService, SectionDocumentation) {
  // Each case edits one documentation through its steps and then compares what is printed. Adding
  // a documentation creates section 0, the general section, under generalName; other sections are
  // added by the steps with ids of their own.
  struct Case {
    const char* name;
    std::wstring generalName;
    std::function<void(CDocumentationService&)> steps;
    std::vector<std::wstring> outline;
    std::wstring topName;  // of the top-level list
  };
  const LONG value = static_cast<LONG>(kSensorValue);
  const LONG damping = static_cast<LONG>(kSensorDampingValue);
  const LONG descriptor = static_cast<LONG>(kDescriptor);
  // Display text, unit and limits as the outline renders them. Limits are written with as many
  // decimals as the value: two here, three for the damping.
  const std::wstring valueLine = L"Sensor value = 0.00 [%] (-10.00..110.00)";
  const std::wstring dampingLine = L"Damping = 0.000 (0.000..32.000)";
  const std::wstring descriptorLine = L"Descriptor = CONTROL VALVE 7";
  const Case cases[] = {
      {"one section names the top list and holds the variables", L"online section",
       [&](auto& s) {
         // With a single section there is no nesting: its variables stand directly in the
         // top-level list, and the list takes the name of the section.
         s.AddParameterToSection(value, kSectionId, 0);
         s.AddParameterToSection(damping, kSectionId, 0);
       },
       {L"Online UI", valueLine, dampingLine}, L"online section"},
      {"a second section nests both", L"online section",
       [&](auto& s) {
         s.AddParameterToSection(value, kSectionId, 0);
         s.AddParameterToSection(damping, kSectionId, 0);
         // The second section changes the form of the whole document. Each section now becomes a
         // list of its own below the top level, and the top-level list loses its name.
         EXPECT_TRUE(s.AddSection(10, L"Identification", kSectionId));
         s.AddParameterToSection(descriptor, kSectionId, 10);
       },
       {L"Online UI", L"+ online section", L"  " + valueLine, L"  " + dampingLine, L"+ Identification",
        L"  " + descriptorLine}, L""},
      {"an unnamed general section among others is named General", L"",
       [&](auto& s) {
         // This section stays without parameters and is still printed, as a heading with nothing
         // below it.
         EXPECT_TRUE(s.AddSection(10, L"Identification", kSectionId));
         s.AddParameterToSection(value, kSectionId, 0);
       },
       {L"Online UI", L"+ General", L"  " + valueLine, L"+ Identification"}, L""},
      {"the general section keeps the name General", L"",
       [&](auto& s) {
         EXPECT_TRUE(s.AddSection(10, L"Identification", kSectionId));
         s.AddParameterToSection(value, kSectionId, 0);
         // This request is a step of the case and not just a check. Printing while two sections
         // exist gives the unnamed general section the name General, and the name stays after
         // section 10 is removed. Without the request the top-level list would stay unnamed, as in
         // the next case.
         EXPECT_FALSE(s.GetDocumentation(kSectionId, false).length() == 0);
         EXPECT_TRUE(s.RemoveSection(10, kSectionId));
       },
       {L"Online UI", valueLine}, L"General"},
      {"an unnamed single section leaves the top list unnamed", L"",
       [&](auto& s) { s.AddParameterToSection(value, kSectionId, 0); }, {L"Online UI", valueLine}, L""},
      {"no parameters: only the name", L"Cannot print now", [](auto&) {}, {L"Online UI"}, L"Cannot print now"},
      {"a parameter added twice appears twice", L"general",
       [&](auto& s) {
         // A section is an ordered list and not a set: the value is printed first and last, with
         // the damping between.
         s.AddParameterToSection(value, kSectionId, 0);
         s.AddParameterToSection(damping, kSectionId, 0);
         s.AddParameterToSection(value, kSectionId, 0);
       },
       {L"Online UI", valueLine, dampingLine, valueLine}, L"general"},
      {"removing it removes both", L"general",
       [&](auto& s) {
         s.AddParameterToSection(value, kSectionId, 0);
         s.AddParameterToSection(damping, kSectionId, 0);
         s.AddParameterToSection(value, kSectionId, 0);
         // One call takes out both entries of the value and leaves the damping where it was.
         EXPECT_TRUE(s.RemoveParameterFromSection(value, kSectionId, 0));
       },
       {L"Online UI", dampingLine}, L"general"},
      {"the general section renamed", L"old",
       [&](auto& s) {
         // The new name is used when the document is printed, so the name given at creation no
         // longer appears.
         s.SetGeneralSectionName(L"new", kSectionId);
         EXPECT_TRUE(s.AddSection(10, L"Identification", kSectionId));
       },
       {L"Online UI", L"+ new", L"+ Identification"}, L""},
      {"sections in the order added, a removed one left out", L"general",
       [&](auto& s) {
         // The ids are added as 12, 11, 13 so that the order of adding differs from the numeric
         // order; sorting by id would put Thirteen last too, but Eleven shows that a removed
         // section leaves no heading.
         EXPECT_TRUE(s.AddSection(12, L"Twelve", kSectionId));
         EXPECT_TRUE(s.AddSection(11, L"Eleven", kSectionId));
         EXPECT_TRUE(s.AddSection(13, L"Thirteen", kSectionId));
         // The general section can be removed like any other. Two sections remain, so the nested
         // form with an unnamed top-level list is kept.
         EXPECT_TRUE(s.RemoveSection(0, kSectionId));
         EXPECT_TRUE(s.RemoveSection(11, kSectionId));
       },
       {L"Online UI", L"+ Twelve", L"+ Thirteen"}, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentationRig t;
    // The steps depend on this entry, so the case stops here if it cannot be added.
    ASSERT_TRUE(t.service.AddDocumentation(kSectionId, L"Online UI", c.generalName.c_str()));
    c.steps(t.service);
    const _bstr_t document = t.service.GetDocumentation(kSectionId, false);
    EXPECT_EQ(c.outline, Outline(document));
    EXPECT_EQ(c.topName, TopName(document));
    EXPECT_EQ(std::vector<std::wstring>{}, t.ChannelErrors());
    EXPECT_EQ(std::vector<std::wstring>{}, t.FrameworkErrors());
  }
}

// The answers of the editing calls are not uniform, and callers may depend on the differences, so
// they are fixed here one by one.
TEST(DocumentationService, SectionEditingAnswers) {
  DocumentationRig t;
  ASSERT_TRUE(t.service.AddDocumentation(kSectionId, L"Online UI", L"general"));
  EXPECT_FALSE(t.service.AddDocumentation(kSectionId, L"Other", L"other")) << "the id exists";
  struct Case {
    const char* name;
    std::function<bool()> call;
    bool answer;
  };
  const LONG value = static_cast<LONG>(kSensorValue);
  // Adding a parameter answers true once the documentation exists, even when section 99 does not
  // and nothing is stored. Removing one answers false for an unknown section, but true for a known
  // section that lacks the parameter. An unknown documentation answers false in each of these
  // calls.
  const Case cases[] = {
      {"a parameter to an unknown section", [&] { return t.service.AddParameterToSection(value, kSectionId, 99); }, true},
      {"a parameter from an unknown section", [&] { return t.service.RemoveParameterFromSection(value, kSectionId, 99); }, false},
      {"a parameter to an unknown documentation", [&] { return t.service.AddParameterToSection(value, 999, 0); }, false},
      {"a parameter from an unknown documentation", [&] { return t.service.RemoveParameterFromSection(value, 999, 0); }, false},
      {"a parameter that the section lacks", [&] { return t.service.RemoveParameterFromSection(value, kSectionId, 0); }, true},
      {"a section to an unknown documentation", [&] { return t.service.AddSection(10, L"x", 999); }, false},
      {"a section whose id exists", [&] { return t.service.AddSection(0, L"x", kSectionId); }, false},
      {"an unknown section removed", [&] { return t.service.RemoveSection(99, kSectionId); }, false},
      {"a section of an unknown documentation removed", [&] { return t.service.RemoveSection(0, 999); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.answer, c.call());
  }
  // Gives no answer to check; the comparison below shows that it left the existing documentation
  // alone.
  t.service.SetGeneralSectionName(L"ignored", 999);
  // Nothing above added a parameter or a section, and the existing entry kept its title.
  EXPECT_EQ((std::vector<std::wstring>{L"Online UI"}), Outline(t.service.GetDocumentation(kSectionId, false)));
}

TEST(DocumentationService, TitleAndVersionInformation) {
  struct Case {
    const char* name;
    std::wstring title;
    std::wstring expected;
  };
  // An empty title is replaced by the device type's name and version joined with a blank:
  // MXT310-V2 <Rev1> and 2.1.0. A given title is used as it is, and the version element is the
  // same in both cases.
  const Case cases[] = {{"untitled", L"", L"MXT310-V2 <Rev1> 2.1.0"}, {"titled", L"Online UI", L"Online UI"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentationRig t;
    ASSERT_TRUE(t.service.AddDocumentation(kSectionId, c.title.c_str(), L""));
    IXMLDOMElementPtr root = Load(t.service.GetDocumentation(kSectionId, false))->GetdocumentElement();
    EXPECT_EQ(c.expected, Attribute(root, L"title"));
    IXMLDOMNodePtr version = Child(root, L"VersionInformation");
    EXPECT_EQ(std::wstring(L"MXT310-V2 <Rev1>"), Attribute(version, L"name"));
    EXPECT_EQ(std::wstring(L"Velcora"), Attribute(version, L"vendor"));
    EXPECT_EQ(std::wstring(L"2.1.0"), Attribute(version, L"version"));
    EXPECT_EQ(std::wstring(L"2024-03-15"), Attribute(version, L"date"));
  }
}

TEST(DocumentationService, UnknownDocumentationIsEmptyWithoutComplaint) {
  // Not knowing an id counts as a normal answer: the result is empty, nothing is logged and no
  // error is signalled. This differs from a documentation that exists but cannot be built, which
  // does signal one.
  DocumentationRig t;
  EXPECT_EQ(0u, t.service.GetDocumentation(4711, true).length());
  EXPECT_EQ(std::vector<std::wstring>{}, t.ChannelErrors());
  EXPECT_EQ(std::vector<std::wstring>{}, t.FrameworkErrors());
  EXPECT_EQ(std::vector<std::wstring>{}, t.dtm.calls.Lines());
}

// --- the variable of each kind of parameter -------------------------------------------------------

TEST(DocumentationService, VariablePerKindOfParameter) {
  // Each case puts one parameter into the memory or picks one that is there, and names the id to
  // document. An empty outline means that the parameter is passed over: no variable, and no error
  // in the log either.
  struct Case {
    const char* name;
    std::function<ULONG(CParameterFactory&, CVirtualMemory&)> make;  // answers the id to document
    std::vector<std::wstring> outline;                                // after the title line
  };
  const Case cases[] = {
      {"an enumeration shows its entry's text",
       [](auto&, auto& m) {
         // Sets the raw number directly; the document must show the text of the matching entry and
         // not the number.
         static_cast<CEnumParameter*>(m.GetParameter(kSensorUnits))->GetValueWrapper()->SetUInt32(kUnitPercent);
         return kSensorUnits;
       },
       {L"Units = %"}},
      {"a bit enumeration joins the texts of its set entries",
       [](auto& f, auto&) {
         CBitEnumParameter* bits = f.CreateBitEnumParameter(40, L"bits", 70);
         bits->AddEntry(1, L"BIT_ONE", L"");
         bits->AddEntry(2, L"BIT_TWO", L"");
         bits->AddEntry(4, L"BIT_FOUR", L"");
         bits->SetLabel(L"BITS_Label");
         _bstr_t message;
         // 5 is 1 + 4, so the first and third entries are set and their texts are joined in entry
         // order; the second entry, 2, is left out.
         EXPECT_TRUE(bits->SetFromEngineeringValue(L"5", message));
         return 40ul;
       },
       {L"Bits = one | four"}},
      {"a bit enumeration without a set entry shows nothing",
       [](auto& f, auto&) {
         CBitEnumParameter* bits = f.CreateBitEnumParameter(40, L"bits", 70);
         bits->AddEntry(1, L"BIT_ONE", L"");
         bits->SetLabel(L"BITS_Label");
         _bstr_t message;
         // 6 is 2 + 4, and neither bit has an entry here. The variable is still written, with an
         // empty display, unlike an invisible parameter, which gives no variable.
         EXPECT_TRUE(bits->SetFromEngineeringValue(L"6", message));
         return 40ul;
       },
       {L"Bits = "}},
      {"an invisible parameter", [](auto&, auto& m) {
         // Visibility is checked when the document is written: the parameter stays in the section,
         // but no line appears for it.
         m.GetPrimitiveParameter(kSensorValue)->SetVisible(false);
         return kSensorValue;
       }, {}},
      {"a collection", [](auto& f, auto&) {
         // A collection has no value of its own to display, and neither has the index array below,
         // so both are passed over without an error.
         f.CreateCollection(41, L"collection");
         return 41ul;
       }, {}},
      {"an index array", [](auto& f, auto&) {
         f.CreateIndexArray(42, L"array");
         return 42ul;
       }, {}},
      {"an id the memory lacks", [](auto&, auto&) { return 4711ul; }, {}},
      {"a range equal to the full span", [](auto& f, auto&) {
         CNumericParameter* number = f.CreateNumericParameter(43, L"number", 10);
         // These limits equal the whole span of this number and so tell the reader nothing; the
         // document leaves the range out but keeps the unit.
         number->AddRange(0, 255);
         number->SetUnit(L"UNITS_PERCENT");
         number->SetLabel(L"NUMBER_Label");
         return 43ul;
       }, {L"Number = 0 [%]"}},
      {"an unset range", [](auto& f, auto&) {
         CNumericParameter* number = f.CreateNumericParameter(43, L"number", 50);
         number->SetEditFormat(L"%.1f");
         // This pair of limits marks a range that was not set. It is recognized and left out,
         // where printing it would give two numbers of some three hundred digits.
         number->AddRange(-DBL_MAX, DBL_MAX);
         number->SetUnit(L"UNITS_PERCENT");
         number->SetLabel(L"NUMBER_Label");
         return 43ul;
       }, {L"Number = 0.0 [%]"}},
      {"no range at all", [](auto& f, auto&) {
         CNumericParameter* number = f.CreateNumericParameter(43, L"number", 50);
         number->SetEditFormat(L"%.1f");
         number->SetLabel(L"NUMBER_Label");
         return 43ul;
       }, {L"Number = 0.0"}},
      {"a chain of ranges in chain order (the last added first), the unset one left out", [](auto& f, auto&) {
         CNumericParameter* number = f.CreateNumericParameter(43, L"number", 50);
         number->SetEditFormat(L"%.1f");
         // The factor applies to the limits as well as to the value: the range 20 to 30 prints as
         // 40.0 to 60.0, and -5 to 5 as -10.0 to 10.0.
         number->SetFactor(2.0);
         number->AddRange(-5, 5);
         // The unset range sits in the middle of the chain, which shows that skipping it does not
         // end the walk: the range added before it is still printed.
         number->AddRange(-DBL_MAX, DBL_MAX);
         number->AddRange(20, 30);
         number->SetLabel(L"NUMBER_Label");
         return 43ul;
       }, {L"Number = 0.0 (40.0..60.0) (-10.0..10.0)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentationRig t;
    t.texts.SetText(L"BIT_ONE", L"one");
    t.texts.SetText(L"BIT_TWO", L"two");
    t.texts.SetText(L"BIT_FOUR", L"four");
    t.texts.SetText(L"BITS_Label", L"Bits");
    t.texts.SetText(L"NUMBER_Label", L"Number");
    // Creates the parameters in the offline memory, since that is where section documentation
    // looks them up.
    CParameterFactory factory(&t.offline, &t.services);
    const ULONG id = c.make(factory, t.offline);
    ASSERT_TRUE(t.service.AddDocumentation(kSectionId, L"T", L""));
    t.service.AddParameterToSection(static_cast<LONG>(id), kSectionId, 0);
    std::vector<std::wstring> expected{L"T"};
    // The title line is common to all cases, so the tables list only what follows it.
    expected.insert(expected.end(), c.outline.begin(), c.outline.end());
    EXPECT_EQ(expected, Outline(t.service.GetDocumentation(kSectionId, false)));
    EXPECT_EQ(std::vector<std::wstring>{}, t.ChannelErrors());
  }
}

TEST(DocumentationService, SectionDocumentationReadsTheOfflineMemory) {
  DocumentationRig t;
  _bstr_t message;
  // The two memories get different values so that the printed one reveals its source: 42.00 is
  // offline, 12.50 would be online. The request asks for an online print and still gets the
  // offline value, with no read.
  ASSERT_TRUE(t.online.GetPrimitiveParameter(kSensorValue)->SetFromEngineeringValue(L"12.5", message));
  ASSERT_TRUE(t.offline.GetPrimitiveParameter(kSensorValue)->SetFromEngineeringValue(L"42", message));
  ASSERT_TRUE(t.service.AddDocumentation(kSectionId, L"T", L""));
  t.service.AddParameterToSection(static_cast<LONG>(kSensorValue), kSectionId, 0);
  EXPECT_EQ((std::vector<std::wstring>{L"T", L"Sensor value = 42.00 [%] (-10.00..110.00)"}),
            Outline(t.service.GetDocumentation(kSectionId, true)));
  EXPECT_EQ(std::vector<LONG>{}, t.communication.reads);
}

// --- layout documentation ------------------------------------------------------------------------

// Device (view 1: descriptor, a button, units) with Sensor (view 2: value, damping) below it, and
// Status (view 3, outside an application area: status 0 and a tag that is no number).
const wchar_t kLayout[] =
    L"<UILayoutDescription><NavigationArea>"
    L"<Entry label='Device' assignedApplicationViewId='1'><Entry label='Sensor' assignedApplicationViewId='2'/></Entry>"
    L"<Entry label='Status' assignedApplicationViewId='3'/>"
    L"</NavigationArea></UILayoutDescription>";

// Tag numbers are parameter ids: 22 descriptor, 20 units, 21 value, 24 damping, 25 status 0. The
// tags ok and -1 stand for controls without a parameter and must leave no line. View 3 has its
// node directly below the root, so the search may not depend on an application area.
std::map<LONG, std::wstring> Views() {
  return {
      {1, L"<UILayoutDescription><ApplicationArea><GenericView viewId='1'>"
          L"<FdtEdit tag='22'/><FdtButton tag='ok'/><FdtCombo tag='20'/></GenericView></ApplicationArea></UILayoutDescription>"},
      {2, L"<UILayoutDescription><ApplicationArea><GenericView viewId='2'>"
          L"<FdtEdit tag='21'/><FdtEdit tag='24'/></GenericView></ApplicationArea></UILayoutDescription>"},
      {3, L"<UILayoutDescription><GenericView viewId='3'><FdtLED tag='25'/><FdtLabel tag='-1'/></GenericView>"
          L"</UILayoutDescription>"},
  };
}

struct LayoutRig : DocumentationRig {
  LayoutRig() {
    ui.layout = kLayout;
    ui.views = Views();
    texts.SetText(L"UNITS_PERCENT", L"%");
    // The shown parameters whose value does not expire are never read.
    online.GetParameter(kSensorUnits)->SetValueExpires(false);
    // The second argument is the memory to print: 2 is the online memory and 1 the offline one, as
    // the requests to the user-interface service show.
    EXPECT_TRUE(service.AddLayoutDocumentation(kLayoutId, 2, L"Online UI", L"online section"));
  }
  // The id that the failure test requests. A script may point it to another documentation that it
  // has added.
  LONG documentation = kLayoutId;
};

// Within an entry the sub-entries are printed before the entry's own parameters, so Sensor stands
// above the descriptor and the units of Device. The reads run the other way round. Status 0 has no
// set entry and prints an empty display.
const std::vector<std::wstring> kLayoutOutline = {
    L"Online UI",
    L"+ Device",
    L"  + Sensor",
    L"    Sensor value = 0.00 [%] (-10.00..110.00)",
    L"    Damping = 0.000 (0.000..32.000)",
    L"  Descriptor = CONTROL VALVE 7",
    L"  Units = %",
    L"+ Status",
    L"  Status 0 = ",
};

TEST(DocumentationService, LayoutDocumentationFollowsTheNavigationTree) {
  // The expected document is the same in each case; what differs is which parameters are read
  // beforehand. That needs an online request and a communicating DTM together. The optimizer then
  // removes the ids it already covers.
  struct Case {
    const char* name;
    bool online;
    bool communicating;
    bool optimizer;
    std::vector<ULONG> covered;  // before the print
    std::vector<LONG> reads;
  };
  // Without an optimizer the reads are 22 for Device, then 21 and 24 for Sensor below it, then 25
  // for Status. The units, 20, are missing because their value does not expire. With 21 and 25
  // covered, 22 and 24 remain.
  const Case cases[] = {
      {"offline", false, true, false, {}, {}},
      {"online but not communicating", true, false, false, {}, {}},
      {"online: the expiring parameters, an entry's own before its sub-entries'", true, true, false, {}, {22, 21, 24, 25}},
      {"online with an optimizer: what it does not cover", true, true, true, {21, 25}, {22, 24}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutRig t;
    CoveringOptimizer optimizer;
    optimizer.covered = c.covered;
    if (c.optimizer) t.communication.optimizer = &optimizer;
    if (c.communicating) t.SetOnline();
    EXPECT_EQ(kLayoutOutline, Outline(t.service.GetDocumentation(kLayoutId, c.online)));
    EXPECT_EQ(c.reads, t.communication.reads);
    // The layout is fetched once and each view once, so the collection of the ids to read and the
    // writing of the document share one pass of requests.
    EXPECT_EQ((std::vector<std::wstring>{L"layout ValvePosDtm.Online.UICtrl 2", L"view ValvePosDtm.Online.UICtrl 2 1",
                                         L"view ValvePosDtm.Online.UICtrl 2 2", L"view ValvePosDtm.Online.UICtrl 2 3"}),
              t.ui.calls);
    // The requests must carry the DTM's own user info, the identical object.
    for (CUserInfo* userInfo : t.ui.userInfos) EXPECT_EQ(t.dtm.GetUserInfo(), userInfo);
    EXPECT_EQ(std::vector<std::wstring>{}, t.ChannelErrors());
    EXPECT_EQ(std::vector<std::wstring>{}, t.FrameworkErrors());
    EXPECT_EQ(std::vector<std::wstring>{}, t.dtm.calls.Lines());
    // The progress under its title, ended when the document is done.
    const std::vector<std::wstring> progress = t.dtm.Progress();
    ASSERT_FALSE(progress.empty());
    // Only the first and the last entry are fixed, since the number of ticks between them depends
    // on how long the work takes. The last one must hide the display, or the frame would keep
    // showing it.
    EXPECT_EQ(std::wstring(L"Preparing|0|true"), progress.front());
    EXPECT_EQ(std::wstring(L"Preparing|100|false"), progress.back());
  }
}

TEST(DocumentationService, LayoutDocumentationOfAnotherMemoryReadsNothing) {
  LayoutRig t;
  t.SetOnline();
  // Memory 1 is the offline memory. The DTM is online and the request asks for an online print,
  // yet nothing is read, because device values belong to the online memory.
  ASSERT_TRUE(t.service.AddLayoutDocumentation(300, 1, L"Offline UI", L""));
  t.functions()->AddFunction(300, L"OFFLINE_UI_Label", L"MXT310Offline.UICtrl", FunctionAvailability::Always, true);
  _bstr_t message;
  ASSERT_TRUE(t.offline.GetPrimitiveParameter(kSensorValue)->SetFromEngineeringValue(L"42", message));
  const std::vector<std::wstring> outline = Outline(t.service.GetDocumentation(300, true));
  ASSERT_EQ(kLayoutOutline.size(), outline.size());
  EXPECT_EQ(std::wstring(L"    Sensor value = 42.00 [%] (-10.00..110.00)"), outline[3]);
  EXPECT_EQ(std::vector<LONG>{}, t.communication.reads);
  EXPECT_EQ(std::wstring(L"layout MXT310Offline.UICtrl 1"), t.ui.calls.front());
}

TEST(DocumentationService, FailingReadStopsTheReadsButNotTheDocument) {
  LayoutRig t;
  t.SetOnline();
  // The second read fails. The scripted communication records a read even when it fails, so the
  // list ends with 21, and 24 and 25 are not attempted.
  t.communication.failingRead = 2;
  // The document is complete all the same, built from the values that the memory already holds.
  // The user is told through one error message, and the log names the upload and not the building
  // as the place of the failure.
  EXPECT_EQ(kLayoutOutline, Outline(t.service.GetDocumentation(kLayoutId, true)));
  EXPECT_EQ((std::vector<LONG>{22, 21}), t.communication.reads);
  EXPECT_EQ(std::vector<std::wstring>{L"SignalError Reading for the print failed."}, t.dtm.calls.Lines());
  EXPECT_EQ(std::vector<std::wstring>{L"CDocumentationService::UploadParametersForOnlinePrinting | Internal implementation error"},
            t.FrameworkErrors());
  // The next documentation reads again.
  t.communication.failingRead = 0;
  // Empties the record so that the next list holds the second print alone. It is complete again,
  // so the earlier failure leaves no lasting state behind.
  t.communication.reads.clear();
  t.service.GetDocumentation(kLayoutId, true);
  EXPECT_EQ((std::vector<LONG>{22, 21, 24, 25}), t.communication.reads);
}

// Whatever goes wrong while a layout is built, the caller gets an empty string and no exception,
// with one framework error in the log and one message to the frame.
TEST(DocumentationService, FailuresWhileBuildingGiveAnEmptyDocument) {
  struct Case {
    const char* name;
    std::function<void(LayoutRig&)> script;
    bool ticked;  // the failure came after the ticker started
  };
  const Case cases[] = {
      {"the user-interface service fails", [](LayoutRig& t) { t.ui.failLayout = true; }, false},
      {"the layout is no XML", [](LayoutRig& t) { t.ui.layout = L"<UILayoutDescription>"; }, false},
      {"the function has no user interface", [](LayoutRig& t) {
         // Function 7 is the menu function of the rig. It exists but has no ProgID, so there is no
         // layout to ask for.
         t.service.AddLayoutDocumentation(7, 2, L"T", L"");
         t.documentation = 7;
       }, false},
      {"the memory is unknown", [](LayoutRig& t) {
         t.service.AddLayoutDocumentation(8, 5, L"T", L"");
         // The function is valid and has a user interface, so memory 5 is the one thing that can
         // fail here.
         t.functions()->AddFunction(8, L"EIGHT_Label", kOnlineProgId, FunctionAvailability::Always, true);
         t.documentation = 8;
       }, false},
      {"an entry without view id", [](LayoutRig& t) {
         // This layout is well-formed, so it loads and the ticker starts. The missing view id is
         // noticed only when the entries are walked, which makes this the case that checks the
         // clean-up of a running progress display.
         t.ui.layout = L"<UILayoutDescription><NavigationArea><Entry label='Device'/></NavigationArea></UILayoutDescription>";
       }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutRig t;
    // Runs before the request and may change the id to print, so t.documentation is read
    // afterwards.
    c.script(t);
    EXPECT_EQ(0u, t.service.GetDocumentation(t.documentation, false).length());
    EXPECT_EQ(1u, t.FrameworkErrors().size());
    EXPECT_EQ(std::vector<std::wstring>{L"SignalError Cannot build the documentation."}, t.dtm.calls.Lines());
    const std::vector<std::wstring> progress = t.dtm.Progress();
    // A failure before the ticker starts must leave no progress at all; a later one must still
    // finish with the hidden display at 100 percent.
    EXPECT_EQ(c.ticked, !progress.empty());
    if (!progress.empty()) {
      EXPECT_EQ(std::wstring(L"Preparing|100|false"), progress.back());
    }
  }
}

TEST(DocumentationService, WithoutUserInterfaceServiceTheLayoutFails) {
  LayoutRig t;
  // A missing user-interface service ends like any other failure while building: an empty document
  // and one message to the frame.
  t.service.SetUIService(nullptr);
  EXPECT_EQ(0u, t.service.GetDocumentation(kLayoutId, false).length());
  EXPECT_EQ(std::vector<std::wstring>{L"SignalError Cannot build the documentation."}, t.dtm.calls.Lines());
}

TEST(DocumentationService, AViewWithoutItsNodeLeavesTheEntryEmpty) {
  LayoutRig t;
  // View 1 now gets a layout without its node. Device keeps its heading and its sub-entry Sensor,
  // and loses just its own two lines, the descriptor and the units, which are entries 5 and 6 of
  // the full outline. No failure results.
  t.ui.views.erase(1);
  const std::vector<std::wstring> outline = Outline(t.service.GetDocumentation(kLayoutId, false));
  EXPECT_EQ((std::vector<std::wstring>{kLayoutOutline[0], kLayoutOutline[1], kLayoutOutline[2], kLayoutOutline[3],
                                       kLayoutOutline[4], kLayoutOutline[7], kLayoutOutline[8]}),
            outline);
}

// --- through a function call, and printing -------------------------------------------------------

TEST(DocumentationService, DocumentationForFunctionCall) {
  LayoutRig t;
  // The general name becomes the name of the top-level list, which the outline leaves out; hence
  // the single title line below.
  ASSERT_TRUE(t.service.AddDocumentation(kSectionId, L"Online UI", L"CANNOT_PRINT"));
  struct Case {
    const char* name;
    std::wstring call;
    std::vector<std::wstring> outline;
  };
  // The call text is made by the function manager itself, so the test follows its format without
  // spelling it out.
  const std::wstring call = Text(t.functions()->GetFunctionCall(kSectionId, false, 0, 0));
  const Case cases[] = {
      {"the function's documentation", call, {L"Online UI"}},
      {"no XML", L"<FDTFunctionCall", {L"(empty)"}},
      {"no function id", L"<FDT/>", {L"(empty)"}},
      {"an unknown function", Text(t.functions()->GetFunctionCall(999, false, 0, 0)), {L"(empty)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.outline, Outline(t.service.GetDocumentationForFunctionCall(c.call.c_str(), false)));
  }
  // The static helper throws when the call holds no function id, while the request above turns the
  // same text into an empty document. A caller of the helper has to handle the exception itself.
  EXPECT_EQ(kSectionId, CDocumentationService::GetFunctionIdFromFunctionCall(call.c_str()));
  EXPECT_THROW(CDocumentationService::GetFunctionIdFromFunctionCall(L"<FDT/>"), std::exception);
  // None of the unusable calls reaches the frame as an error, in contrast to a documentation that
  // fails while being built.
  EXPECT_EQ(std::vector<std::wstring>{}, t.dtm.calls.Lines());
}

TEST(DocumentationService, RequestPrinting) {
  struct Case {
    const char* name;
    LONG functionId;
    std::vector<std::wstring> frame;
    size_t errors;
  };
  // The decision rests on the function's entry alone: no documentation is added in this test, and
  // function 200 is still forwarded to the frame. A refused request sends nothing and leaves one
  // line in the log.
  const Case cases[] = {
      {"a printable function", kLayoutId, {L"SignalPrint 200 true"}, 0},
      {"a function that is not printable", 7, {}, 1},
      {"an unknown function", 999, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentationRig t;
    t.service.RequestPrinting(c.functionId);
    EXPECT_EQ(c.frame, t.dtm.calls.Lines());
    const std::vector<std::wstring> errors = t.ChannelErrors();
    ASSERT_EQ(c.errors, errors.size());
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The rest of the line holds the reason, which is not fixed here.
    for (const std::wstring& line : errors) EXPECT_EQ(0u, line.rfind(L"Error requesting printing. | ", 0)) << line;
  }
}

// --- layout documentation through the menu builder -------------------------------------------------

// The layout of kLayout and Views() as the menu builder writes it from a tree: Device (1: the
// descriptor, a method the operations do not run here, the units) with Sensor (2: value, damping)
// below it, and Status (3: status 0 and a caption).
struct MenuLayoutRig : DocumentationRig {
  // Builds the tree of the hand-written layout through the builder's own calls, so both can be
  // held against the same expected outline.
  MenuLayoutRig() {
    texts.SetText(L"Device_Label", L"Device");
    texts.SetText(L"Sensor_Label", L"Sensor");
    texts.SetText(L"Status_Label", L"Status");
    online.GetParameter(kSensorUnits)->SetValueExpires(false);
    menu.CreateMenu(kOnlineProgId, false);
    // An item stays open until its matching end, and what is added meanwhile belongs to it. The
    // braces mark a text key, which is printed as the text set above.
    menu.BeginMenuItem(1, L"device_view", L"{Device_Label}", true, -1);
    menu.AddParameter(static_cast<LONG>(kDescriptor), true, false, true, -1);
    menu.AddParameter(static_cast<LONG>(kSensorUnits), true, false, false, 3);
    // Sensor is opened while Device is still open, which makes it a sub-entry. It is added after
    // the units and yet printed before Device's own parameters, as the expected outline demands.
    menu.BeginMenuItem(2, L"sensor_view", L"{Sensor_Label}", true, -1);
    menu.AddParameter(static_cast<LONG>(kSensorValue), true, true, false, -1);
    // A column break affects the screen layout only; the printed order stays value, then damping.
    menu.NewColumn();
    menu.AddParameter(static_cast<LONG>(kSensorDampingValue), true, false, false, -1);
    // Closes Sensor, and the next call closes Device. With one end missing, Status would become a
    // sub-entry instead of standing at the top level.
    menu.EndMenuItem();
    menu.EndMenuItem();
    menu.BeginMenuItem(3, L"status_view", L"{Status_Label}", true, -1);
    menu.AddParameter(static_cast<LONG>(kXmtrSpecificStatus0), true, false, false, -1);
    // A caption is no parameter and must not appear in the document.
    menu.AddCaption(L"{Status_Label}", true);
    menu.EndMenuItem();
    // Replaces the scripted service set by the base rig, so the layout requests now go to the
    // builder.
    service.SetUIService(&menu);
    EXPECT_TRUE(service.AddLayoutDocumentation(kLayoutId, 2, L"Online UI", L"online section"));
  }
  CMenuBuilder menu{&registry, nullptr, &services, nullptr, nullptr, nullptr, nullptr};
};

TEST(DocumentationService, LayoutDocumentationOfTheMenuBuilderPrintsItsTreeInOrder) {
  MenuLayoutRig t;
  EXPECT_EQ(kLayoutOutline, Outline(t.service.GetDocumentation(kLayoutId, false)));
  EXPECT_EQ(std::vector<std::wstring>{}, t.ChannelErrors());
  EXPECT_EQ(std::vector<std::wstring>{}, t.FrameworkErrors());
}

// The documentation on one thread and the online user interface's views on another share the
// builder while device values are stored on a third; each document is the one a single thread gets.
TEST(DocumentationService, LayoutDocumentationAndViewRequestsMayOverlap) {
  MenuLayoutRig t;
  const LONG views[] = {1, 2, 3};
  // The reference results are taken before any thread starts, so a later difference can come only
  // from the overlap.
  const std::wstring documentation = Text(t.service.GetDocumentation(kLayoutId, false));
  std::map<LONG, std::wstring> layouts;
  std::map<LONG, std::wstring> data;
  for (LONG view : views) {
    layouts[view] = Text(t.menu.GetViewLayoutDescription(nullptr, kOnlineProgId, 2, view));
    data[view] = Text(t.menu.GetViewData(nullptr, kOnlineProgId, 2, view));
  }
  // Guards the comparison: if the views had no data, equal empty texts would prove nothing.
  for (LONG view : views) ASSERT_NE(std::wstring(L"<ViewData />"), data[view]) << view;
  constexpr int kRounds = 15;
  // COM is initialized per thread, and each of the three threads works with COM-based XML or
  // strings, so each holds one of these for its whole run.
  struct ThreadCom {
    ThreadCom() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~ThreadCom() { CoUninitialize(); }
  };
  // Each list is filled by one thread and read after the joins, so neither needs a lock. The
  // expectations are checked on the main thread.
  std::vector<std::wstring> documents;
  std::vector<std::wstring> viewTexts;
  std::thread printing([&] {
    ThreadCom com;
    for (int round = 0; round < kRounds; ++round) documents.push_back(Text(t.service.GetDocumentation(kLayoutId, false)));
  });
  std::thread showing([&] {
    ThreadCom com;
    for (int round = 0; round < kRounds; ++round)
      for (LONG view : views) {
        viewTexts.push_back(Text(t.menu.GetViewLayoutDescription(nullptr, kOnlineProgId, 2, view)));
        viewTexts.push_back(Text(t.menu.GetViewData(nullptr, kOnlineProgId, 2, view)));
      }
  });
  std::thread storing([&] {
    ThreadCom com;
    // A value that no view shows, stored as the communication service stores replies.
    for (int round = 0; round < 4 * kRounds; ++round) {
      // The lock is taken anew in each round and released at its end, which gives the other two
      // threads a chance to run between the stores.
      CAutoLock lock(t.registry.GetCriticalSection());
      _bstr_t message;
      // The values alternate between 0.5 and 0.25, so each store is a real change in the very
      // memory that is being printed and shown.
      t.online.GetPrimitiveParameter(90)->SetFromEngineeringValue(round % 2 ? L"0.25" : L"0.5", message);
    }
  });
  // The joins must come before the comparisons, which read what the threads have written.
  printing.join();
  showing.join();
  storing.join();
  for (const std::wstring& document : documents) EXPECT_EQ(documentation, document);
  // Two texts per view, three views, 15 rounds: 90 texts. The loop below takes them in pairs and
  // would miss a gap without this check.
  ASSERT_EQ(viewTexts.size(), 2u * kRounds * 3);
  for (size_t n = 0; n < viewTexts.size(); n += 2) {
    // Recovers the view from the position: n = 8 is the fifth pair, 8 / 2 = 4, and 4 % 3 = 1
    // selects view 2.
    const LONG view = views[(n / 2) % 3];
    EXPECT_EQ(layouts[view], viewTexts[n]) << view;
    EXPECT_EQ(data[view], viewTexts[n + 1]) << view;
  }
}

}  // namespace
