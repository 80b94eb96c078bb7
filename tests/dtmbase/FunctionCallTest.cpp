// Function-call documents: the function ids they name, the availability check, the execution of
// a function, the ProgID and class id of a function's user interface, and the documents that the
// DTM builds itself.
#include <memory>
#include <string>
#include <vector>

#include "platform/com/Registry.h"
#include "tests/dtmbase/FunctionRig.h"
#include "tests/platform/com/PrivateRegistry.h"
#include "tests/support/CapturingLogger.h"

namespace {

IXMLDOMDocument2Ptr Parse(const _bstr_t& xml) {
  IXMLDOMDocument2Ptr document(CLSID_DOMDocument30);
  EXPECT_EQ(document->loadXML(xml), VARIANT_TRUE) << xml.wstr();
  return document;
}

class FunctionCallTest : public FunctionListTest {
 protected:
  void SetUp() override {
    FunctionListTest::SetUp();
    AddCoreFunctions();
    manager.AddMenuFunction(20, L"", 2, true);
  }
};

// The id is the typed value of func:functionId; without the frame's schemas it is text that must
// read as a number, with them the schema types it.
TEST_F(FunctionCallTest, FunctionIdsReadFromCallDocuments) {
  const _bstr_t withApplication =
      L"<?xml version='1.0'?>\t\t <FDT xmlns='x-schema:DTMFunctionCallSchema.xml' "
      L"xmlns:func='x-schema:DTMFunctionsSchema.xml' xmlns:appId='x-schema:FDTApplicationIdSchema.xml' "
      L"xmlns:ops='x-schema:FDTOperationPhaseSchema.xml' >\t\t <FDTFunctionCall func:functionId='3' "
      L"ops:operationPhase='notSupported' ><appId:ApplicationId applicationId='fdtOnlineParameterize'/>"
      L"</FDTFunctionCall>\t\t </FDT>";
  const _bstr_t withoutId =
      L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
      L"<FDTFunctionCall/></FDT>";
  const _bstr_t otherNamespace =
      L"<FDT xmlns='x-schema:DTMFunctionsSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
      L"<FDTFunctionCall func:functionId='3'/></FDT>";
  struct Case {
    _bstr_t call;
    const wchar_t* progId;  // null: refused
    WORD code;
    WORD codeWithSchemas;
    bool locatedInGetFunctionId;
  } cases[] = {
      {FunctionCall(L"3"), kOnlineProgId, 0, 0, false},
      {FunctionCall(L"10"), kAboutProgId, 0, 0, false},
      {FunctionCall(L"0010"), kAboutProgId, 0, 0, false},
      {withApplication, kOnlineProgId, 0, 0, false},
      {FunctionCall(L"20"), nullptr, DTM_E_FUNCTION_NOT_FOUND, DTM_E_FUNCTION_NOT_FOUND, false},
      {FunctionCall(L"99"), nullptr, DTM_E_FUNCTION_NOT_FOUND, DTM_E_FUNCTION_NOT_FOUND, false},
      {withoutId, nullptr, DTM_E_FUNCTION_NOT_FOUND, DTM_E_FUNCTION_NOT_FOUND, false},
      {FunctionCall(L"ten"), nullptr, DTM_E_COM_EXCEPTION, DTM_E_INVALID_XML, true},
      {FunctionCall(L"4294967306"), nullptr, DTM_E_COM_EXCEPTION, DTM_E_INVALID_XML, true},
      {otherNamespace, nullptr, DTM_E_INVALID_XML, DTM_E_INVALID_XML, true},
      {L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml'>", nullptr, DTM_E_INVALID_XML, DTM_E_INVALID_XML, true},
  };
  for (bool schemas : {false, true}) {
    std::unique_ptr<FrameSchemas> frameSchemas;
    if (schemas) frameSchemas = std::make_unique<FrameSchemas>("1.2.1");
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (schemas ? "with schemas: " : "without schemas: ") << c.call.wstr());
      _bstr_t progId;
      CBaseException error = CaughtBaseException([&] { progId = manager.FindActiveXProgId(c.call); });
      if (c.progId) {
        EXPECT_FALSE(error.IsSet()) << error.GetLocation().wstr();
        EXPECT_EQ(progId, _bstr_t(c.progId));
        continue;
      }
      EXPECT_EQ(error.GetErrorCode(), schemas ? c.codeWithSchemas : c.code);
      std::wstring location = error.GetLocation().wstr();
      if (c.locatedInGetFunctionId) {
        EXPECT_EQ(location.rfind(L"CFunctionManagerImpl::GetFunctionId", 0), 0u) << location;
      } else {
        EXPECT_EQ(location.rfind(L"CFunctionManagerImpl::FindActiveXProgId", 0), 0u) << location;
        EXPECT_EQ(error.GetAdditionalInfo(), c.call);
      }
    }
  }
}

// The check asks the function how it stands now, so neither the frame's last reading of the
// functions document nor the lack of one decides it.
TEST_F(FunctionCallTest, AvailabilityIsTheFunctionsCurrentOne) {
  struct Case {
    LONG stateAtReading;  // Up: the frame has not read the document
    LONG stateAtCheck;
    bool available;
  } cases[] = {
      {DTMState::Online, DTMState::Configured, false},
      {DTMState::Configured, DTMState::Online, true},
      {DTMState::Up, DTMState::Online, true},
      {DTMState::Up, DTMState::Running, false},
      {DTMState::Online, DTMState::GoingOffline, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "read in " << c.stateAtReading << ", checked in " << c.stateAtCheck);
    CFunctionManagerImpl fresh;
    fresh.Initialize(&status, &frame, &ui, &core);
    fresh.AddMenuFunction(30, L"", 0, false);
    fresh.AddMenuFunction(31, L"", 2, false);
    SetState(c.stateAtReading);
    if (c.stateAtReading != DTMState::Up) fresh.GetXML(kRuntime);
    SetState(c.stateAtCheck);
    CBaseException error = CaughtBaseException([&] { fresh.CheckFunctionAvailable(30, false); });
    EXPECT_EQ(error.IsSet(), !c.available);
    if (error.IsSet()) {
      EXPECT_EQ(error.GetErrorCode(), DTM_E_FUNCTION_NOT_FOUND);
      EXPECT_EQ(error.GetAdditionalInfo(), _bstr_t(L"30"));
    }
    EXPECT_EQ(Value(fresh.GetDocument(), L"//Function[@functionId='30']/Status/@enabled"),
              _bstr_t(c.available ? L"1" : L"0"));
    EXPECT_FALSE(CaughtBaseException([&] { fresh.CheckFunctionAvailable(31, false); }).IsSet());

    frame.finished.clear();
    core.executed.clear();
    error = CaughtBaseException([&] { fresh.ExecuteFunction(L"{run}", FunctionCall(L"30")); });
    EXPECT_EQ(error.IsSet(), !c.available);
    EXPECT_EQ(frame.finished.size(), c.available ? 1u : 0u);
    EXPECT_EQ(core.executed.size(), c.available ? 1u : 0u);
  }
}

// An entry without a function object is available as the document says; a function without an
// entry, an unknown id and a list without a document are not.
TEST_F(FunctionCallTest, EntriesWithoutFunctionsAndFunctionsWithoutEntries) {
  manager.LoadTemplate(
      L"<FDT xmlns='x-schema:DTMFunctionsSchema.xml'><Functions>"
      L"<Function functionId='40'><Status enabled='1'/></Function>"
      L"<Function functionId='41'><Status enabled='0'/></Function>"
      L"<Function functionId='42'/>"
      L"</Functions></FDT>");
  SetState(DTMState::Online);
  struct Case {
    LONG id;
    bool available;
  } cases[] = {{40, true}, {41, false}, {42, false}, {3, false}, {99, false}};
  for (const Case& c : cases)
    EXPECT_EQ(CaughtBaseException([&] { manager.CheckFunctionAvailable(c.id, false); }).IsSet(), !c.available)
        << c.id;

  // The core runs the function of an entry that has no function object.
  manager.ExecuteFunction(L"{40}", FunctionCall(L"40"));
  EXPECT_EQ(core.executed, std::vector<LONG>{40});
  EXPECT_EQ(frame.finished, (std::vector<FinishedFunction>{{L"{40}", false}}));
}

TEST_F(ComThreadTest, AvailabilityCheckWithoutDocumentLogsOnce) {
  CapturingLogger log;
  CFunctionManagerImpl manager;
  CBaseException error = CaughtBaseException([&] { manager.CheckFunctionAvailable(3, false); });
  EXPECT_EQ(error.GetErrorCode(), DTM_E_FUNCTION_NOT_FOUND);
  EXPECT_EQ(error.GetAdditionalInfo(), _bstr_t(L"3"));
  std::vector<LoggedEntry> entries = log.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].level, LOG_LEVEL_ERROR);
}

// Printing asks the entry's print flags as the last reading left them; whether the function is
// enabled does not matter.
TEST_F(FunctionCallTest, PrintCheck) {
  SetState(DTMState::Configured);
  manager.AddMenuFunction(30, L"", 0, true);
  struct Case {
    bool corePrintFlag;
    bool read;
    LONG id;
    bool printable;
  } cases[] = {
      {false, false, 3, true},   {true, false, 3, true},  {true, true, 3, false},
      {false, true, 3, true},    {false, true, 10, false}, {false, true, 20, true},
      {false, true, 30, true},   {false, true, 99, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "function " << c.id << " print flag " << c.corePrintFlag
                                    << (c.read ? " after a reading" : ""));
    core.printFlag = c.corePrintFlag;
    if (c.read) manager.GetXML(kRuntime);
    _bstr_t call;
    CBaseException error = CaughtBaseException([&] { call = manager.GetPrintFunctionCall(c.id, true, 0, 0); });
    EXPECT_EQ(error.IsSet(), !c.printable);
    if (error.IsSet()) {
      EXPECT_EQ(error.GetErrorCode(), DTM_E_FUNCTION_NOT_FOUND);
      EXPECT_EQ(error.GetAdditionalInfo(), _bstr_t(std::to_wstring(c.id).c_str()));
      EXPECT_NE(manager.GetPrintFunctionCall(c.id, false, 0, 0).length(), 0u);
    } else {
      IXMLDOMDocument2Ptr document = Parse(call);
      EXPECT_EQ(Value(document, L"//FDTFunctionCall/@func:functionId"), _bstr_t(std::to_wstring(c.id).c_str()));
      EXPECT_EQ(Value(document, L"//FDTFunctionCall/@ops:operationPhase"), _bstr_t(L"notSupported"));
    }
  }
}

// What the core answers for a function without a command of its own is what the frame hears,
// unless the core tells the frame itself; a failing core is reported to the frame as a failed
// function and then to the caller.
TEST_F(FunctionCallTest, ExecutionByTheCore) {
  struct Case {
    bool answer;
    bool handles;
    bool throws;
    std::vector<FinishedFunction> finished;
  } cases[] = {
      {false, false, false, {{L"{inv-1}", false}}},
      {true, false, false, {{L"{inv-1}", true}}},
      {true, true, false, {}},
      {true, false, true, {{L"{inv-1}", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "answer " << c.answer << " handles " << c.handles << " throws " << c.throws);
    core.answer = c.answer;
    core.handlesSignal = c.handles;
    core.throwOnExecute = c.throws;
    core.executed.clear();
    frame.finished.clear();
    CBaseException error = CaughtBaseException([&] { manager.ExecuteFunction(L"{inv-1}", FunctionCall(L"20")); });
    EXPECT_EQ(core.executed, std::vector<LONG>{20});
    EXPECT_EQ(core.lastInvokeId, L"{inv-1}");
    EXPECT_EQ(frame.finished, c.finished);
    EXPECT_EQ(error.IsSet(), c.throws);
    if (error.IsSet()) {
      EXPECT_EQ(error.GetErrorCode(), DTM_E_BUSY);
      EXPECT_EQ(error.GetAdditionalInfo(), _bstr_t(L"core busy"));
      EXPECT_EQ(error.GetLocation().wstr().rfind(L"CFunctionManagerImpl::ExecuteFunction", 0), 0u);
    }
  }
}

TEST_F(ComThreadTest, ExecutionWithoutCoreSignalsFailure) {
  FrameNotifications frame;
  CFunctionManagerImpl manager;
  manager.Initialize(nullptr, &frame, nullptr, nullptr);
  manager.AddMenuFunction(20, L"", 2, false);
  manager.ExecuteFunction(L"{x}", FunctionCall(L"20"));
  EXPECT_EQ(frame.finished, (std::vector<FinishedFunction>{{L"{x}", false}}));
}

// A function with a command of its own runs it; a user interface is refused even when enabled,
// and nobody hears of it.
TEST_F(FunctionCallTest, CommandsRunAndUserInterfacesAreRefused) {
  struct Command : CFunctionBase, IFunctionCommand {
    Command() : CFunctionBase(50) {}
    void Execute(const _bstr_t& invokeId, IDTMNotification* notification) override {
      runs.push_back(invokeId.wstr());
      EXPECT_NE(notification, nullptr);
    }
    std::vector<std::wstring> runs;
  };
  auto* command = new Command;
  manager.RegisterFunction(command);
  manager.LoadTemplate(
      L"<FDT xmlns='x-schema:DTMFunctionsSchema.xml'><Functions>"
      L"<StandardFunction functionId='3'><Status enabled='0'/></StandardFunction>"
      L"<Function functionId='10'><Status enabled='0'/></Function>"
      L"<Function functionId='50'><Status enabled='0'/></Function>"
      L"</Functions></FDT>");
  SetState(DTMState::Online);
  manager.ExecuteFunction(L"{cmd}", FunctionCall(L"50"));
  EXPECT_EQ(command->runs, std::vector<std::wstring>{L"{cmd}"});

  for (LONG id : {3, 10}) {
    CBaseException error =
        CaughtBaseException([&] { manager.ExecuteFunction(L"{ui}", FunctionCall(std::to_wstring(id))); });
    EXPECT_EQ(error.GetErrorCode(), DTM_E_FUNCTION_NOT_FOUND);
    EXPECT_EQ(error.GetAdditionalInfo(), _bstr_t((std::to_wstring(id) + L" (is user interface!)").c_str()));
    EXPECT_EQ(error.GetLocation().wstr().rfind(L"CFunctionManagerImpl::ExecuteFunction", 0), 0u);
  }
  EXPECT_TRUE(frame.finished.empty());
  EXPECT_TRUE(core.executed.empty());
}

class ActiveXClassIdTest : public FunctionCallTest {
 protected:
  static void SetDefaultValue(const wchar_t* path, const wchar_t* value) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                             static_cast<DWORD>((std::wcslen(value) + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  PrivateRegistry registry;
};

// The class id of the ProgID as the registry gives it, in upper-case groups without braces; a
// ProgID that the registry does not know, the class-id text that function 200 carries in its
// place included, is refused with the ProgID. The function's availability is not asked.
TEST_F(ActiveXClassIdTest, ClassIdsOfUserInterfaces) {
  SetDefaultValue(L"ValvePosDtm.Online.UICtrl\\CLSID", L"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}");
  SetState(DTMState::Configured);
  manager.GetXML(kRuntime);
  ASSERT_EQ(Value(manager.GetDocument(), L"//StandardFunction[@functionId='3']/Status/@enabled"), _bstr_t(L"0"));
  EXPECT_EQ(manager.FindActiveXClassId(FunctionCall(L"3")), _bstr_t(L"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"));
  EXPECT_EQ(manager.FindActiveXProgId(FunctionCall(L"3")), _bstr_t(kOnlineProgId));

  struct Case {
    LONG id;
    WORD code;
    _bstr_t additionalInfo;
  } cases[] = {
      {10, DTM_E_INVALID_PROGID, kAboutProgId},
      {200, DTM_E_INVALID_PROGID, kHiddenClassId},
      {20, DTM_E_FUNCTION_NOT_FOUND, FunctionCall(L"20")},
  };
  for (const Case& c : cases) {
    CBaseException error = CaughtBaseException([&] { manager.FindActiveXClassId(FunctionCall(std::to_wstring(c.id))); });
    EXPECT_EQ(error.GetErrorCode(), c.code) << c.id;
    EXPECT_EQ(error.GetAdditionalInfo(), c.additionalInfo) << c.id;
  }
}

// The DTM's own function-call documents: the id, the phase's text, and the application id as
// the only child of the call when one is given. They validate and read back.
TEST_F(FunctionCallTest, FunctionCallDocuments) {
  struct Case {
    LONG id;
    LONG phase;
    LONG application;
    const wchar_t* phaseText;
    const wchar_t* applicationText;  // null: no application id element
  } cases[] = {
      {10, 3, 0, L"runtime", nullptr},
      {10, 3, 12, L"runtime", L"fdtOnlineParameterize"},
      {3, 0, 0, L"notSupported", nullptr},
      {3, 1, 1, L"engineering", L"fdtAdjustSetValue"},
      {20, 2, 16, L"commissioning", L"fdtNetworkManagement"},
      {20, 4, 0, L"service", nullptr},
      {20, 5, 0, L"notSupported", nullptr},
  };
  FrameSchemas schemas("1.2.1");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " " << c.phase << " " << c.application);
    _bstr_t call = manager.GetFunctionCall(c.id, false, c.phase, c.application);
    IXMLDOMDocument2Ptr document = Parse(call);
    EXPECT_EQ(Value(document, L"//FDTFunctionCall/@func:functionId"), _bstr_t(std::to_wstring(c.id).c_str()));
    EXPECT_EQ(Value(document, L"//FDTFunctionCall/@ops:operationPhase"), _bstr_t(c.phaseText));
    IXMLDOMNodeListPtr children = document->selectSingleNode(L"//FDTFunctionCall")->GetchildNodes();
    ASSERT_EQ(children->Getlength(), c.applicationText ? 1 : 0);
    if (c.applicationText) {
      EXPECT_EQ(children->Getitem(0)->GetnodeName(), _bstr_t(L"appId:ApplicationId"));
      EXPECT_EQ(Value(document, L"//FDTFunctionCall/appId:ApplicationId/@applicationId"), _bstr_t(c.applicationText));
    }
    CBaseException invalid = CaughtBaseException([&] { GetXMLLoader()->Validate(L"call", call, true); });
    EXPECT_FALSE(invalid.IsSet()) << invalid.GetAdditionalInfo().wstr();
    if (c.id == 20)
      EXPECT_EQ(CaughtBaseException([&] { manager.FindActiveXProgId(call); }).GetErrorCode(), DTM_E_FUNCTION_NOT_FOUND);
    else
      EXPECT_EQ(manager.FindActiveXProgId(call), _bstr_t(c.id == 3 ? kOnlineProgId : kAboutProgId));
  }
}

// With the check, a function that may not run gets no document.
TEST_F(FunctionCallTest, CheckedFunctionCall) {
  SetState(DTMState::Configured);
  CBaseException error = CaughtBaseException([&] { manager.GetFunctionCall(3, true, 3, 12); });
  EXPECT_EQ(error.GetErrorCode(), DTM_E_FUNCTION_NOT_FOUND);
  EXPECT_EQ(error.GetAdditionalInfo(), _bstr_t(L"3"));
  SetState(DTMState::Online);
  EXPECT_EQ(Value(Parse(manager.GetFunctionCall(3, true, 3, 12)), L"//FDTFunctionCall/@func:functionId"),
            _bstr_t(L"3"));
}

}  // namespace
