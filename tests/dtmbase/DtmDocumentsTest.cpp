// The DTM's outgoing documents through the frame: parameters, information and functions are
// validated against the frame's schema folder and cut down for an FDT 1.2 frame's schemas; the
// frame invokes functions and asks for the user interface of a function.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/DTMParameterDocument.h"
#include "dtmbase/FunctionBase.h"
#include "dtmbase/FunctionManagerImpl.h"
#include "platform/com/Registry.h"
#include "tests/dtmbase/DtmObjectRig.h"

namespace dtmobject {
namespace {

using frame::LifeCycleStep;
using frame::SchemaSet;
constexpr wchar_t kTag[] = L"Positioner_1";
constexpr wchar_t kRuntime[] = L"<FDT xmlns='x-schema:FDTOperationPhaseSchema.xml' operationPhase='runtime'/>";
constexpr wchar_t kCalibrationProgId[] = L"Calibration.Test.UICtrl";
constexpr wchar_t kUnregisteredProgId[] = L"NotOnThisMachine.UICtrl";

// The core's own information document: valid for an FDT 1.2.1 frame, and for an FDT 1.2 frame
// once the schema paths and the version's release and build are gone.
const std::wstring kInformationBefore =
    L"<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DtmInfo>"
    L"<FDTVersion major='1' minor='2' release='1' build='0'/><DtmSchemaPaths><DtmSchemaPath "
    L"fdt:busCategory='036D1498-387B-11D4-86E1-00E0987270B9' fdt:path='HART'/></DtmSchemaPaths></DtmInfo></FDT>";
const std::wstring kInformationAfter =
    L"<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DtmInfo>"
    L"<FDTVersion major='1' minor='2'/></DtmInfo></FDT>";

std::wstring AsWritten(const std::wstring& xml) {
  IXMLDOMDocument2Ptr document(CLSID_DOMDocument30);
  EXPECT_EQ(document->loadXML(xml.c_str()), VARIANT_TRUE) << xml;
  return document->Getxml().wstr();
}

_bstr_t ValueIn(const std::wstring& xml, const wchar_t* xpath) {
  IXMLDOMDocument2Ptr document(CLSID_DOMDocument30);
  EXPECT_EQ(document->loadXML(xml.c_str()), VARIANT_TRUE) << xml;
  document->setProperty(L"SelectionNamespaces", _variant_t(L"xmlns:appId='x-schema:FDTApplicationIdSchema.xml'"));
  IXMLDOMNodePtr node = document->selectSingleNode(xpath);
  return node ? node->Gettext() : _bstr_t(L"<none>");
}

std::wstring FunctionCall(LONG functionId) {
  return L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml' "
         L"xmlns:ops='x-schema:FDTOperationPhaseSchema.xml'><FDTFunctionCall func:functionId='" +
         std::to_wstring(functionId) + L"' ops:operationPhase='runtime'/></FDT>";
}

std::vector<LoggedEntry> ErrorsSince(const CapturingLogger& log, size_t mark) {
  std::vector<LoggedEntry> errors;
  const std::vector<LoggedEntry> entries = log.Entries();
  for (size_t i = mark; i < entries.size(); ++i)
    if (entries[i].level == LOG_LEVEL_ERROR) errors.push_back(entries[i]);
  return errors;
}

size_t FilterLines(const CapturingLogger& log) {
  size_t count = 0;
  for (const LoggedEntry& e : log.Entries()) count += e.location.rfind(L"CXMLTagFilterBase::", 0) == 0;
  return count;
}

class DtmDocumentsTest : public DtmObjectTest {
 protected:
  // A configured DTM of a frame with the schema folder; its core adds the modified-in-device flag
  // to the parameters, answers the information document itself and registers a calibration user
  // interface (function 30), one of an unregistered ProgID (31) and a menu function (20).
  void Start(SchemaSet schemas) {
    frame_->SetSchemaSet(schemas);
    ASSERT_EQ(AddDtm(kTag, std::nullopt), S_OK);
    Core().fillParameters = [](CDTMParameterDocument* document) { document->SetModifiedInDevice(true); };
    Core().informationDocument = kInformationBefore;
    ASSERT_EQ(frame_->RunStep(kTag, LifeCycleStep::PersistInitNew), S_OK);
    ASSERT_EQ(frame_->RunStep(kTag, LifeCycleStep::Environment), S_OK);
    ASSERT_EQ(frame_->RunStep(kTag, LifeCycleStep::InitNew), S_OK);
    ASSERT_EQ(frame_->RunStep(kTag, LifeCycleStep::Config), S_OK);
    frame_->RunOnFrameThread([&] {
      CFunctionManagerImpl* functions = Core().GetFunctionManager();
      functions->AddStandardFunction(30, 14 /* fdtCalibration */, kCalibrationProgId, FunctionAvailability::Always, true);
      functions->AddFunction(31, L"", kUnregisteredProgId, FunctionAvailability::Always, false);
      functions->AddMenuFunction(20, L"", FunctionAvailability::Always, false);
    });
  }

  template <class Itf>
  std::wstring Text(const std::function<HRESULT(Itf*, BSTR*)>& call, HRESULT expected = S_OK) {
    std::wstring text = L"<null>";
    EXPECT_EQ(OnFrame<Itf>(kTag, [&](Itf* face) {
                BSTR out = nullptr;
                const HRESULT hr = call(face, &out);
                if (out) text = out;
                SysFreeString(out);
                return hr;
              }),
              expected);
    return text;
  }
  std::wstring Parameters() {
    return Text<IDtmParameter>([](IDtmParameter* p, BSTR* out) { return p->GetParameters(nullptr, out); });
  }
  std::wstring Information() {
    return Text<IDtmInformation>([](IDtmInformation* i, BSTR* out) { return i->GetInformation(out); });
  }
  std::wstring Functions() {
    return Text<IDtm>([](IDtm* d, BSTR* out) { return d->GetFunctions(_bstr_t(kRuntime), out); });
  }
  std::wstring ClassId(LONG functionId) {
    return Text<IDtmActiveXInformation>([&](IDtmActiveXInformation* a, BSTR* out) {
      return a->GetActiveXGuid(_bstr_t(FunctionCall(functionId).c_str()), out);
    });
  }
  std::wstring ProgId(LONG functionId) {
    return Text<IDtmActiveXInformation>([&](IDtmActiveXInformation* a, BSTR* out) {
      return a->GetActiveXProgId(_bstr_t(FunctionCall(functionId).c_str()), out);
    });
  }
  VARIANT_BOOL Invoke(const wchar_t* invokeId, LONG functionId) {
    VARIANT_BOOL result = 99;
    EXPECT_EQ(OnFrame<IDtm>(kTag, [&](IDtm* d) {
                return d->InvokeFunctionRequest(_bstr_t(invokeId), _bstr_t(FunctionCall(functionId).c_str()), &result);
              }),
              S_OK);
    return result;
  }
};

// An FDT 1.2 frame's schemas refuse the FDT 1.2.1 parts of the three documents: the frame gets
// them filtered, and the filtered documents pass its schemas (no failure is logged).
TEST_F(DtmDocumentsTest, AnFdt12FrameGetsTheFilteredDocuments) {
  Start(SchemaSet::Fdt12);
  const std::wstring parameters = Parameters();
  EXPECT_EQ(parameters.find(L"modifiedInDevice"), std::wstring::npos) << parameters;
  EXPECT_NE(parameters.find(L"DtmDevice"), std::wstring::npos) << parameters;
  EXPECT_EQ(Information(), AsWritten(kInformationAfter));
  const std::wstring functions = Functions();
  EXPECT_EQ(functions.find(L"StandardFunction"), std::wstring::npos) << functions;
  EXPECT_EQ(ValueIn(functions, L"//Function[@functionId='30']/@label"), _bstr_t(L"fdtCalibration"));
  EXPECT_EQ(ValueIn(functions, L"//Function[@functionId='30']/@printable"), _bstr_t(L"1"));
  EXPECT_GT(FilterLines(log_), 0u);
  EXPECT_TRUE(ErrorsSince(log_, 0).empty());
}

// An FDT 1.2.1 frame's schemas take the documents as they are, and without a schema folder
// nothing is validated or filtered: the texts leave unfiltered.
class UnfilteredDocuments : public DtmDocumentsTest, public ::testing::WithParamInterface<SchemaSet> {};

TEST_P(UnfilteredDocuments, TheFrameGetsTheDocumentsAsTheyAre) {
  Start(GetParam());
  const std::wstring parameters = Parameters();
  EXPECT_NE(parameters.find(L"fdt:modifiedInDevice"), std::wstring::npos) << parameters;
  EXPECT_EQ(Information(), kInformationBefore);
  const std::wstring functions = Functions();
  EXPECT_EQ(ValueIn(functions, L"//StandardFunction[@functionId='30']/appId:ApplicationId/@applicationId"),
            _bstr_t(L"fdtCalibration"));
  EXPECT_EQ(FilterLines(log_), 0u);
  EXPECT_TRUE(ErrorsSince(log_, 0).empty());
}

INSTANTIATE_TEST_SUITE_P(SchemaFolders, UnfilteredDocuments, ::testing::Values(SchemaSet::Fdt121, SchemaSet::None),
                         [](const ::testing::TestParamInfo<SchemaSet>& info) {
                           return info.param == SchemaSet::None ? std::string("NoSchemaFolder") : std::string("Fdt121");
                         });

// A document that the frame's schemas refuse even after filtering leaves as filtered, after
// the level-1 line of the second validation, which names the worker.
TEST_F(DtmDocumentsTest, ADocumentInvalidAfterFilteringLeavesFilteredWithOneLine) {
  Start(SchemaSet::Fdt12);
  Core().informationDocument =
      L"<FDT xmlns='x-schema:DTMInformationSchema.xml'><DtmInfo><FDTVersion major='1' release='2'/><Unknown/>"
      L"</DtmInfo></FDT>";
  EXPECT_EQ(Information(),
            AsWritten(L"<FDT xmlns='x-schema:DTMInformationSchema.xml'><DtmInfo><FDTVersion major='1'/><Unknown/>"
                      L"</DtmInfo></FDT>"));
  const std::vector<LoggedEntry> errors = ErrorsSince(log_, 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message, L"Invalid XML format");
  EXPECT_EQ(errors[0].additionalInfo.rfind(L"XML validation at -->CDTMBase::_GetInformation (", 0), 0u)
      << errors[0].additionalInfo;
}

// Before the DTM is given its environment the three calls are refused: a level-1 line each, an
// empty answer and S_OK; a null out-pointer is E_POINTER.
TEST_F(DtmDocumentsTest, RefusedCallsAnswerNothing) {
  ASSERT_EQ(AddDtm(kTag, std::nullopt), S_OK);
  EXPECT_EQ(Parameters(), L"<null>");
  EXPECT_EQ(Information(), L"<null>");
  EXPECT_EQ(Functions(), L"<null>");
  EXPECT_EQ(ProgId(30), L"<null>");
  const std::vector<LoggedEntry> errors = ErrorsSince(log_, 0);
  ASSERT_EQ(errors.size(), 4u);
  for (const LoggedEntry& e : errors) EXPECT_EQ(e.message, L"Operation rejected by the state machine");
  EXPECT_EQ(OnFrame<IDtmParameter>(kTag, [](IDtmParameter* p) { return p->GetParameters(nullptr, nullptr); }), E_POINTER);
  EXPECT_EQ(OnFrame<IDtmInformation>(kTag, [](IDtmInformation* i) { return i->GetInformation(nullptr); }), E_POINTER);
  EXPECT_EQ(OnFrame<IDtm>(kTag, [](IDtm* d) { return d->GetFunctions(nullptr, nullptr); }), E_POINTER);
  EXPECT_EQ(OnFrame<IDtm>(kTag, [](IDtm* d) { return d->InvokeFunctionRequest(nullptr, nullptr, nullptr); }), E_POINTER);
}

// A menu function runs synchronously: the frame has heard that it finished (with the invoke id
// and false, as the core does not run it) before the call returns. A user interface is refused
// without a word to the frame.
TEST_F(DtmDocumentsTest, InvokingAMenuFunctionSignalsItsEndBeforeReturning) {
  Start(SchemaSet::Fdt121);
  frame_->ClearCalls();
  EXPECT_EQ(Invoke(L"{inv-7}", 20), VARIANT_TRUE);
  const std::vector<frame::CallRecord> finished = frame_->Calls(L"IDtmEvents::OnInvokedFunctionFinished");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].arguments, (std::vector<std::wstring>{L"{inv-7}", L"0"}));

  const size_t mark = log_.Entries().size();
  EXPECT_EQ(Invoke(L"{inv-8}", 30), VARIANT_FALSE);
  EXPECT_EQ(frame_->CallCount(L"IDtmEvents::OnInvokedFunctionFinished"), 1u);
  const std::vector<LoggedEntry> errors = ErrorsSince(log_, mark);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].additionalInfo, L"30 (is user interface!)");
}

// The user interface of a function: its ProgID as registered with the function, its class id
// (without braces) as the machine's registry gives it; a ProgID the machine does not know has no
// class id, and a function without a user interface has neither.
TEST_F(DtmDocumentsTest, TheUserInterfaceOfAFunction) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (std::wstring(kCalibrationProgId) + L"\\CLSID").c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const wchar_t classId[] = L"{6b1c2d3e-4f50-4172-8394-a5b6c7d8e9f0}";
  ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(classId), sizeof(classId)), ERROR_SUCCESS);
  RegCloseKey(key);
  Start(SchemaSet::Fdt121);

  EXPECT_EQ(ProgId(30), kCalibrationProgId);
  EXPECT_EQ(ClassId(30), L"6B1C2D3E-4F50-4172-8394-A5B6C7D8E9F0");
  EXPECT_EQ(ProgId(31), kUnregisteredProgId);
  size_t mark = log_.Entries().size();
  EXPECT_EQ(ClassId(31), L"<null>");
  std::vector<LoggedEntry> errors = ErrorsSince(log_, mark);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].additionalInfo, kUnregisteredProgId);
  for (LONG id : {20, 99}) {
    mark = log_.Entries().size();
    EXPECT_EQ(ProgId(id), L"<null>") << id;
    EXPECT_EQ(ClassId(id), L"<null>") << id;
    EXPECT_EQ(ErrorsSince(log_, mark).size(), 2u) << id;
  }
}

}  // namespace
}  // namespace dtmobject
