// A function list as the frame link object holds it: the DTM status, the user-interface manager,
// a stand-in core and the frame's notifications, on a COM-initialized test thread.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/dtmbase/SilentCallback.h"
#include "dtmbase/DTMStatusImpl.h"
#include "dtmbase/FunctionActiveX.h"
#include "dtmbase/FunctionManagerImpl.h"
#include "dtmbase/PersistenceManager.h"
#include "dtmbase/UIManager.h"
#include "foundation/BaseException.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"
#include "tests/dtmbase/SilentFrameLink.h"
#include "tests/foundation/XmlTestSupport.h"
#include "tests/support/StandInLanguageSupport.h"

inline const wchar_t kOnlineProgId[] = L"ValvePosDtm.Online.UICtrl";
inline const wchar_t kAboutProgId[] = L"InfoPanelUI.UICtrl";
inline const wchar_t kAboutLabelKey[] = L"DTMCOREIMPL_ABOUTDTM_FUNCTION_LABEL";
inline const wchar_t kHiddenClassId[] = L"{5C2E7A41-93D8-4F6B-A0C1-2D7E9B3F4A86}";
inline const wchar_t kRuntime[] = L"<FDT xmlns='x-schema:FDTOperationPhaseSchema.xml' operationPhase='runtime'/>";

// The text of the first node that the path selects; empty when none.
inline _bstr_t Value(IXMLDOMNode* document, const std::wstring& xpath) {
  return CXMLUtilities::GetNodeValue(document, xpath.c_str());
}

// The device-specific core as far as the function list asks it: it adjusts the functions
// document as this DTM's core does (function 200 removed, the print flag of function 3 from its
// print state) and answers for the functions that have no command of their own.
class FunctionCore : public SilentCallback {
 public:
  bool Callback_IsDeviceTypeSupported(CDeviceType*) override { return false; }
  void Callback_SetDeviceType(CDeviceType*) override {}
  _bstr_t Callback_GetVersionInfo() override { return L""; }
  _bstr_t Callback_GetTag() override { return L"PV-101"; }
  void Callback_OnStatusKind(LONG) override {}
  bool Callback_ExecuteFunction(LONG functionId, const _bstr_t& invokeId, _bstr_t& result, bool& handled) override {
    executed.push_back(functionId);
    EXPECT_EQ(result.length(), 0u) << "the result text starts empty";
    EXPECT_FALSE(handled) << "the handled flag starts unset";
    lastInvokeId = invokeId.wstr();
    if (throwOnExecute) throw CBaseException(L"Core", DTM_E_BUSY, L"core busy");
    handled = handlesSignal;
    return answer;
  }
  void Callback_AdjustFunctionsDocument(IXMLDOMNodePtr document, LONG operationPhase) override {
    adjustedPhases.push_back(operationPhase);
    CXMLUtilities::RemoveXMLElement(document, L"//Function[@functionId='200']");
    CXMLUtilities::SetAttributeValue(document, L"//StandardFunction[@functionId='3']", L"printableStandardFunction",
                                     printFlag ? L"0" : L"1");
  }

  bool printFlag = false;
  bool answer = false;
  bool handlesSignal = false;
  bool throwOnExecute = false;
  std::vector<LONG> executed;
  std::wstring lastInvokeId;
  std::vector<LONG> adjustedPhases;
};

struct FinishedFunction {
  std::wstring invokeId;
  bool success;
  bool operator==(const FinishedFunction&) const = default;
};

inline void PrintTo(const FinishedFunction& finished, std::ostream* out) {
  *out << "{" << std::string(finished.invokeId.begin(), finished.invokeId.end()) << ", " << finished.success << "}";
}

// What the frame was told.
class FrameNotifications : public SilentNotification {
 public:
  void SignalParameterChanged() override {}
  bool SignalSaveRequest() override { return false; }
  void SignalFunctionChanged() override { ++functionChanges; }
  void SignalFunctionFinished(_bstr_t invokeId, bool success) override {
    finished.push_back({invokeId.wstr(), success});
  }
  void SingalApplicationClosed(_bstr_t) override {}
  void SignalProgress(const _bstr_t&, SHORT, bool) override {}

  int functionChanges = 0;
  std::vector<FinishedFunction> finished;
};

class FunctionListTest : public ComThreadTest {
 protected:
  void SetUp() override {
    ComThreadTest::SetUp();
    status.Initialize(&core, &persistence, &ui, &frame);
    language.SetText(kAboutLabelKey, L"About the DTM");
    manager.Initialize(&status, &frame, &ui, &core);
  }

  // The functions of this DTM's core, as it registers them when its device type is set.
  void AddCoreFunctions() {
    manager.AddStandardFunction(3, 12, kOnlineProgId, 0, true);
    manager.AddFunction(10, kAboutLabelKey, kAboutProgId, 2, false);
    manager.AddFunction(200, L"", kHiddenClassId, 0, false);
  }

  void SetState(LONG state) { status.SetState(state, true, L""); }

  // The functions document for the phase "runtime", loaded for reading.
  IXMLDOMDocument2Ptr ReadFunctions() {
    _bstr_t xml = manager.GetXML(kRuntime);
    IXMLDOMDocument2Ptr document(CLSID_DOMDocument30);
    EXPECT_EQ(document->loadXML(xml), VARIANT_TRUE) << xml.wstr();
    return document;
  }

  StandInLanguageSupport language;
  FunctionCore core;
  FrameNotifications frame;
  CPersistenceManager persistence;
  CUIManager ui;
  CDTMStatusImpl status;
  CFunctionManagerImpl manager;
};

// A function-call document naming the function id (the text as it stands in the attribute).
inline _bstr_t FunctionCall(const std::wstring& functionId) {
  return (L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMFunctionCallSchema.xml' "
          L"xmlns:func='x-schema:DTMFunctionsSchema.xml' xmlns:ops='x-schema:FDTOperationPhaseSchema.xml'>"
          L"<FDTFunctionCall func:functionId='" +
          functionId + L"' ops:operationPhase='runtime'/></FDT>")
      .c_str();
}

// Loads the frame's schemas of one set ("1.2" or "1.2.1") into the process-wide loader for the
// life of the object.
class FrameSchemas {
 public:
  explicit FrameSchemas(const char* set) {
    std::filesystem::path folder = std::filesystem::path(PROJECT_SOURCE_ROOT) / "data" / "FDTSchemas" / set;
    EXPECT_TRUE(GetXMLLoader()->LoadSchemasFromFolder(folder.wstring().c_str(), true));
  }
  ~FrameSchemas() { GetXMLLoader()->ReleaseSchemaCache(); }
};
