// The device model root: its start-up in order against the simulated positioner, the three kinds
// of user-interface service, the failures of a step and the refused second start-up, destruction,
// and a data set uploaded, saved and loaded into a second model.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DeviceModel/AuditService.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/Communication.h"
#include "DeviceModel/DocumentationService.h"
#include "DeviceModel/DownloadService.h"
#include "DeviceModel/ExportServiceBase.h"
#include "DeviceModel/HARTCommunicationService.h"
#include "DeviceModel/HARTIdentificationService.h"
#include "DeviceModel/MenuBuilder.h"
#include "DeviceModel/MethodEnvironment.h"
#include "DeviceModel/ModulePaths.h"
#include "DeviceModel/ObserveService.h"
#include "DeviceModel/OnlineConsistencyService.h"
#include "DeviceModel/Operations.h"
#include "DeviceModel/PersistenceService.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/UIService.h"
#include "DeviceModel/UpdaterBase.h"
#include "DeviceModel/UploadService.h"
#include "DeviceModel/ValueWrapper.h"
#include "foundation/BaseException.h"
#include "foundation/ErrorCodes.h"
#include "tests/DeviceModel/support/RootRig.h"
#include "tests/DeviceModel/support/TestMethod.h"

using namespace devicemodel_test;

namespace {

using Strings = std::vector<std::wstring>;

// The info lines of a complete start-up in their order. They are compared as a whole list, so a
// step that is moved, left out or repeated shows in every test that uses them.
const Strings kStartUpLines = {
    L"Initializing Device Model!",
    L"Diagnosis Parameters are up and running!",
    L"Configuration Parameters are up and running!",
    L"Communication is up and running!",
    L"Identification Service is up and running!",
    L"FDT Services are up and running!",
    L"Method Layer is up and ready!",
    L"UI Service is up and running!",
    L"Device Model is up and running!",
};

// Answers -1 when there is no channel collection, so that this cannot be taken for an empty
// collection with the count 0.
LONG ChannelCount(CDTMBase& dtm) {
  LONG count = -1;
  IFdtChannelCollectionPtr channels = dtm.GetChannelDictionary();
  if (channels) channels->get_Count(&count);
  return count;
}

// The menu builder that the rule of sensor_damping_value got, in the memory.
IMenuBuilder* RuleMenuBuilder(CVirtualMemory* memory) {
  // Looks at the first updater only. Null stands both for a parameter without a rule and for a
  // rule that got no menu builder.
  const auto& updaters = memory->GetPrimitiveParameter(kSensorDampingValue)->GetUpdaters();
  return updaters.empty() ? nullptr : updaters.front()->GetMenuBuilder();
}

// Runs one complete start-up with the default kind of user interface and then checks the model
// from outside: first the log, then the two memories, the services and what the initializers
// entered.
TEST(DeviceModelRoot, StartsUpInOrderAndHandsOutEveryService) {
  RootRig rig;
  ASSERT_EQ(Returned(), rig.Start());
  EXPECT_EQ(kStartUpLines, rig.InfoMessages());
  // The frame must not have received any error, since a step could fail and report without the
  // info lines telling why.
  EXPECT_EQ(Strings{}, rig.dtm.errors.Lines());

  TestModel& model = *rig.model;
  // Memory 1 holds the offline and memory 2 the online parameters; after the start-up the online
  // one is selected.
  EXPECT_EQ(2u, model.GetParameters()->GetSelectedMemoryId());
  CVirtualMemory* offline = rig.Memory(1);
  CVirtualMemory* online = rig.Memory(2);
  ASSERT_TRUE(offline && online);
  EXPECT_EQ(L"OfflineParameters", Text(offline->GetName()));
  EXPECT_EQ(L"OnlineParameters", Text(online->GetName()));
  // The edit session is open: only an open session can be started anew.
  EXPECT_FALSE(offline->HasUncommittedChanges());
  EXPECT_TRUE(offline->RevertEdit());
  // The online memory has no edit session, so there is nothing to start anew and the answer is
  // false.
  EXPECT_FALSE(online->RevertEdit());
  // Both lists must hold an entry before front() is called on them below.
  ASSERT_FALSE(online->GetListeners().empty());
  ASSERT_FALSE(offline->GetListeners().empty());
  EXPECT_EQ(kOnlineProgId, Text(online->GetListeners().front()));
  EXPECT_EQ(kOfflineProgId, Text(offline->GetListeners().front()));
  EXPECT_EQ(rig.dtm.GetUIManager(), online->GetEventSink());
  EXPECT_EQ(rig.dtm.GetUIManager(), offline->GetEventSink());
  EXPECT_EQ(kOnlineProgId, Text(model.GetOnlineUIProgID()));
  EXPECT_EQ(kOfflineProgId, Text(model.GetOfflineUIProgID()));

  // Each accessor answers its service.
  EXPECT_NE(nullptr, dynamic_cast<CHARTCommunicationService*>(model.GetCommunicationService()));
  // The default start-up gives the menu tree kind. With the other kinds this cast would give null,
  // as the next test shows.
  EXPECT_NE(nullptr, dynamic_cast<CMenuBuilder*>(model.GetUIService()));
  EXPECT_NE(nullptr, dynamic_cast<CUploadService*>(model.GetUploadService()));
  EXPECT_NE(nullptr, dynamic_cast<CObserveService*>(model.GetObserveService()));
  EXPECT_NE(nullptr, dynamic_cast<CDownloadService*>(model.GetDownloadService()));
  EXPECT_NE(nullptr, dynamic_cast<CDocumentationService*>(model.GetDocumentationService()));
  EXPECT_NE(nullptr, dynamic_cast<CAuditService*>(model.GetAuditService()));
  EXPECT_NE(nullptr, dynamic_cast<CHARTIdentificationService*>(model.GetIdentificationService()));
  EXPECT_NE(nullptr, model.GetPersistenceService());
  EXPECT_NE(nullptr, model.GetExportService());
  EXPECT_NE(nullptr, model.GetOperations());
  EXPECT_NE(nullptr, model.GetOnlineConsistencyService());
  EXPECT_NE(nullptr, model.GetCommonServices());

  // What the initializers of the description did: both memories hold its table, the method store
  // its method, the DTM its two process
  // channels, the command table its commands; the method layer is wired up.
  for (CVirtualMemory* memory : {offline, online})
    for (ULONG id : {STANDARD_HART_TAG_ID, kSensorValue, kSensorDampingValue, kDtmDeviceType, kInstrumentMode}) EXPECT_TRUE(memory->Contains(id));
  // Both memories are built from the same table, so their buffers have the same length.
  EXPECT_EQ(online->GetBuffer(false)->GetLength(), offline->GetBuffer(false)->GetLength());
  ASSERT_NE(nullptr, model.GetOperations()->GetMethod(kTestMethod));
  EXPECT_EQ(L"test_method_Label", Text(model.GetOperations()->GetMethod(kTestMethod)->GetLabel()));
  EXPECT_EQ(2, ChannelCount(rig.dtm));
  // The accessor hands out the general communication interface; the command interface of the same
  // object is reached by a cast.
  auto* commands = dynamic_cast<ICommandBasedCommunication*>(model.GetCommunicationService());
  ASSERT_NE(nullptr, commands);
  // The lookup needs a read command that contains the parameter, so it shows that the command
  // table was filled.
  EXPECT_NO_THROW(commands->GetCommandIdentifierForParameterRead(static_cast<LONG>(kSensorValue)));
  ASSERT_NE(nullptr, model.MethodEnvironment());
  // Pointers are compared: device methods must work on the very objects the model hands out, not
  // on others of the same type.
  EXPECT_EQ(model.GetOperations(), model.MethodEnvironment()->m_pOperations);
  EXPECT_EQ(model.GetIdentificationService(), model.MethodEnvironment()->m_pIdentificationService);
  EXPECT_EQ(model.GetCommunicationService(), model.MethodEnvironment()->m_pCommunicationService);
  // Only the online pass entered the names.
  EXPECT_EQ(kSensorValue, model.GetCommonServices()->GetNameLookup()->GetIDForName(L"sensor_value"));
}

TEST(DeviceModelRoot, TheKindOfUserInterfaceServiceDecidesWhatIsHandedOn) {
  struct Case {
    const char* name;
    LONG uiKind;
    bool menuBuilder;   // a CMenuBuilder, handed on as such
    bool layoutFile;    // a CUIService over the layout file
  };
  // Kind 1 gives a menu builder and kind 0 the service over the layout file. Kind 2 and the
  // unknown kind -1 give neither, and the start-up still succeeds.
  const Case cases[] = {
      {"menu tree", 1, true, false},
      {"layout file", 0, false, true},
      {"none", 2, false, false},
      {"unknown kind", -1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RootRig rig;
    ASSERT_EQ(Returned(), rig.Start(c.uiKind));
    // The log is the same for all kinds, including the line about the UI service where neither
    // class was created, so it cannot tell the kinds apart.
    EXPECT_EQ(kStartUpLines, rig.InfoMessages());
    TestModel& model = *rig.model;
    IUIService* ui = model.GetUIService();
    // A cast of a null pointer gives null, so the cases without a service need no check of their
    // own.
    auto* menus = dynamic_cast<CMenuBuilder*>(ui);
    auto* layout = dynamic_cast<CUIService*>(ui);
    EXPECT_EQ(c.menuBuilder, menus != nullptr);
    EXPECT_EQ(c.layoutFile, layout != nullptr);
    if (layout) {
      EXPECT_EQ(Text(GetOwnModuleDirectory()), Text(layout->GetLayoutFilePath()));
    }
    // The menu initializer ran only on a menu builder.
    if (menus) {
      for (LONG id : kMenuItems) EXPECT_NE(nullptr, menus->FindMenuItem(id)) << id;
    }
    // Null unless the service is a menu builder. The rules in both memories must then have null as
    // well, also when a layout service exists.
    IMenuBuilder* handedOn = menus;
    EXPECT_EQ(handedOn, RuleMenuBuilder(rig.Memory(1)));
    EXPECT_EQ(handedOn, RuleMenuBuilder(rig.Memory(2)));
    EXPECT_EQ(ui, dynamic_cast<CDocumentationService*>(model.GetDocumentationService())->GetUIService());
    EXPECT_EQ(ui, model.MethodEnvironment()->m_pUIService);
  }
}

// The identification service depends on the bundle: with the plain base class it is left out, its
// log line is missing, and the rest of the start-up goes on as usual.
TEST(DeviceModelRoot, APlainBundleGivesNoIdentificationService) {
  RootRig rig;
  // The bundle is set first because the overload of Initialize used below takes no access object
  // and works on the bundle the model already has.
  rig.model->SetBundle(new CBaseLibraryInterfaces(&rig.dtm, rig.dtm.GetUIManager(), GetOwnModuleDirectory(),
                                                  rig.dtm.GetDeviceType(), &rig.dtm, rig.dtm.GetFunctionManager(),
                                                  &rig.dtm, rig.dtm.GetPersistenceManager()));
  ASSERT_NO_THROW(rig.model->Initialize(&rig.dtm, 1, rig.dtm.GetDeviceType(), kOfflineProgId, kOnlineProgId));
  // Taken from the common list, so that the order of the remaining lines is checked too. The
  // erased text must match an entry exactly, because erase needs a valid position.
  Strings expected = kStartUpLines;
  expected.erase(std::find(expected.begin(), expected.end(), L"Identification Service is up and running!"));
  EXPECT_EQ(expected, rig.InfoMessages());
  EXPECT_EQ(nullptr, rig.model->GetIdentificationService());
  EXPECT_EQ(nullptr, rig.model->MethodEnvironment()->m_pIdentificationService);
  EXPECT_NE(nullptr, rig.model->GetOnlineConsistencyService());
}

TEST(DeviceModelRoot, AMissingBundleOrDtmObjectIsRefusedBeforeAnythingIsCreated) {
  // The refusal is told twice in different words: info is the additional information of the
  // exception, line is the text in the log.
  struct Case {
    const char* name;
    bool bundle;
    bool dtm;
    const wchar_t* info;
    const wchar_t* line;
  };
  // The bundle is checked before the DTM object, so with neither of them the message names the
  // bundle.
  const Case cases[] = {
      {"no bundle", false, true, L"m_pBaseLibraryInterfaces is NULL",
       L"Device Model can not be initialized because m_pBaseLibraryInterfaces is NULL!"},
      {"no DTM object", true, false, L"pDTMBase is NULL", L"Device Model can not be initialized because pDTMBase is NULL!"},
      {"neither", false, false, L"m_pBaseLibraryInterfaces is NULL",
       L"Device Model can not be initialized because m_pBaseLibraryInterfaces is NULL!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RootRig rig;
    if (c.bundle)
      rig.model->SetBundle(new CHartBaseLibraryInterfaces(&rig.dtm, rig.dtm.GetUIManager(), L"", nullptr, &rig.dtm,
                                                          nullptr, &rig.dtm, nullptr, &rig.access));
    // Drops what the set-up has logged, so that the refusal must be the single info line.
    rig.ForgetLog();
    try {
      rig.model->Initialize(c.dtm ? &rig.dtm : nullptr, 1, nullptr, kOfflineProgId, kOnlineProgId);
      // Reached only when Initialize returns, which would otherwise let the test pass without a
      // check.
      ADD_FAILURE() << "the start-up did not refuse";
    } catch (const CBaseException& e) {
      EXPECT_EQ(DTM_E_NOT_SPECIFIED, e.GetErrorCode());
      EXPECT_EQ(c.info, Text(e.GetAdditionalInfo()));
      EXPECT_EQ(L"", Text(e.GetDescription()));
      EXPECT_EQ(L"CDeviceModelBase::Initialize", Text(e.GetLocation()));
    }
    EXPECT_EQ(Strings{c.line}, rig.InfoMessages());
    EXPECT_EQ(nullptr, rig.model->GetCommunicationService());
    EXPECT_EQ(nullptr, rig.model->GetPersistenceService());
    // A refused call does not mark the model as started, unlike a start-up that fails in one of
    // its steps.
    EXPECT_FALSE(rig.model->IsStarted());
    EXPECT_TRUE(rig.dtm.errors.Lines().empty());
  }
}

// A failing step: its exception converted, its own message (if any) and the model's message to
// the frame, one CBaseException to the caller; what was made before stays.
TEST(DeviceModelRoot, AFailingStepTellsTheFrameAndThrowsOneException) {
  struct Case {
    const char* name;
    bool inOperations;  // else in the export service
    std::function<void()> raise;
    WORD code;
  };
  // The thrown type decides the code: a standard exception gives DTM_E_STD_EXCEPTION, a
  // CBaseException keeps its own, a thrown text gives DTM_E_NOT_SPECIFIED and the thrown int 7
  // gives DTM_E_UNKNOWN. The export case shows that another step reports in the same way.
  const Case cases[] = {
      {"operations: standard exception", true, [] { throw std::runtime_error("no store"); }, DTM_E_STD_EXCEPTION},
      {"operations: CBaseException keeps its code", true,
       [] { throw CBaseException(L"CMethodStore::AddMethod", DTM_E_INVALID_KEY, L"twice"); }, DTM_E_INVALID_KEY},
      {"operations: thrown text", true, [] { throw _bstr_t(L"no environment"); }, DTM_E_NOT_SPECIFIED},
      {"operations: anything else", true, [] { throw 7; }, DTM_E_UNKNOWN},
      {"export: standard exception", false, [] { throw std::runtime_error("no channels"); }, DTM_E_STD_EXCEPTION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RootRig rig;
    (c.inOperations ? rig.model->failOperations : rig.model->failExport) = c.raise;
    try {
      rig.model->Initialize(&rig.dtm, &rig.access, 1, 0, kOfflineProgId, kOnlineProgId);
      ADD_FAILURE() << "the start-up did not fail";
    } catch (const CBaseException& e) {
      EXPECT_EQ(c.code, e.GetErrorCode());
      // Each level that passes the exception on puts its name in front. Initialize is the outer
      // level, so it must be found at a smaller position than the step.
      const std::wstring chain = Text(e.GetLocation());
      const std::wstring step = c.inOperations ? L"CDeviceModelBase::CreateOperations" : L"CDeviceModelBase::CreateExportService";
      EXPECT_NE(std::wstring::npos, chain.find(step)) << Text(e.GetLocation());
      EXPECT_NE(std::wstring::npos, chain.find(L"CDeviceModelBase::Initialize")) << Text(e.GetLocation());
      EXPECT_LT(chain.find(L"CDeviceModelBase::Initialize"), chain.find(step)) << "newest first";
    } catch (...) {
      // Turns an exception of another type into a failure of this case, so that the cases after it
      // still run.
      ADD_FAILURE() << "not a CBaseException";
    }
    // Two texts in this order: the step reports first, then the start-up that called it.
    const Strings frame = rig.dtm.errors.Lines();
    EXPECT_EQ((Strings{c.inOperations ? L"The device methods could not be set up."
                                      : L"The exported variables could not be set up.",
                       L"The device model could not be set up."}),
              frame);
    const Strings errors = rig.LogLines(LOG_LEVEL_ERROR);
    ASSERT_EQ(2u, errors.size());
    // rfind with position 0 can only match at the beginning, so a result of 0 means that the line
    // starts with this text.
    EXPECT_EQ(0u, errors[0].rfind(c.inOperations ? L"Could not create operations | " : L"Could not create Export Service | ", 0))
        << errors[0];
    EXPECT_EQ(0u, errors[1].rfind(L"Could not create Device Model | ", 0)) << errors[1];
    // Compares the parts from the separator on. "Could not create operations | X" and "Could not
    // create Device Model | X" both give " | X", so the cause passes through both levels
    // unchanged.
    EXPECT_EQ(errors[0].substr(errors[0].find(L" | ")), errors[1].substr(errors[1].find(L" | "))) << "the same error text";
    // Nothing after the failing step was made; what came before stays for the destructor.
    const Strings lines = rig.InfoMessages();
    EXPECT_EQ(0, std::count(lines.begin(), lines.end(), L"Device Model is up and running!"));
    // These three show where the start-up stopped: the documentation service is made before both
    // failing steps, the UI service and the online consistency service after them.
    EXPECT_NE(nullptr, rig.model->GetDocumentationService());
    EXPECT_EQ(nullptr, rig.model->GetUIService());
    EXPECT_EQ(nullptr, rig.model->GetOnlineConsistencyService());
  }
}

// A fault in the generated parameter table is dropped by the table's hook: the start-up goes on
// with what was created, in both memories alike.
TEST(DeviceModelRoot, AFaultInTheParameterTableDoesNotStopTheStartUp) {
  RootRig rig;
  {
    // The fault is limited to the start-up; the scope ends before the memories are examined.
    ScopedTableFault fault(kDescriptor);
    ASSERT_EQ(Returned(), rig.Start());
  }
  EXPECT_EQ(kStartUpLines, rig.InfoMessages());
  EXPECT_EQ(Strings{}, rig.dtm.errors.Lines());
  for (ULONG id : {1u, 2u}) {
    SCOPED_TRACE(id);
    // The table is worked through in order up to the fault. The sensor value comes before the
    // descriptor and stays, while the descriptor itself and the damping value behind it are
    // missing.
    EXPECT_TRUE(rig.Memory(id)->Contains(kSensorValue));
    EXPECT_FALSE(rig.Memory(id)->Contains(kDescriptor));
    EXPECT_FALSE(rig.Memory(id)->Contains(kSensorDampingValue));
  }
  // The edit session of the offline memory was opened in spite of the incomplete table.
  EXPECT_TRUE(rig.Memory(1)->RevertEdit());
}

// A model can be started once only, and an attempt that failed counts too: after a failure a new
// model is needed.
TEST(DeviceModelRoot, ASecondStartUpIsRefusedAndChangesNothing) {
  struct Case {
    const char* name;
    bool firstFails;
  };
  for (const Case& c : {Case{"after a start-up", false}, Case{"after a failed start-up", true}}) {
    SCOPED_TRACE(c.name);
    RootRig rig;
    if (c.firstFails) rig.model->failOperations = [] { throw std::runtime_error("no store"); };
    EXPECT_EQ(c.firstFails, rig.Start().failed);
    // With the hook removed, the second call can only fail because of the refusal, not by the same
    // fault again.
    rig.model->failOperations = nullptr;
    // Taken before the second call, so that a replaced bundle, memory or communication service
    // would show as a different pointer.
    CBaseLibraryInterfaces* bundle = rig.model->Bundle();
    IVirtualMemory* online = rig.model->GetParameters()->GetMemory(2);
    ICommunication* communication = rig.model->GetCommunicationService();
    // The first start-up has filled the log and, when it failed, the frame errors as well. Both
    // are emptied so that the checks below see the second call alone.
    rig.ForgetLog();
    rig.dtm.errors.Take();
    EXPECT_EQ((Outcome{true, DTM_E_NOT_SPECIFIED, L"Device Model is already initialized"}), rig.Start());
    EXPECT_EQ(bundle, rig.model->Bundle());
    EXPECT_EQ(online, rig.model->GetParameters()->GetMemory(2));
    EXPECT_EQ(communication, rig.model->GetCommunicationService());
    EXPECT_TRUE(rig.InfoMessages().empty());
    EXPECT_EQ(Strings{L"Device Model can not be initialized twice! | "}, rig.LogLines(LOG_LEVEL_ERROR));
    EXPECT_TRUE(rig.dtm.errors.Lines().empty());
    // True in both cases, because the mark from the first attempt is not taken back when a step
    // fails.
    EXPECT_TRUE(rig.model->IsStarted());
  }
}

// Destroying a model logs its shut-down first and nothing after its log channel has gone.
TEST(DeviceModelRoot, DestructionLogsTheShutDownAndNothingAfterTheLogChannel) {
  // A model that was never started must end with the same two lines, so its destructor has to cope
  // with services that were not created.
  for (bool started : {false, true}) {
    SCOPED_TRACE(started ? "started" : "never started");
    RootRig rig;
    if (started) {
      ASSERT_EQ(Returned(), rig.Start());
    }
    rig.ForgetLog();
    // Entries from this index on belong to the destruction.
    const size_t mark = rig.log.Entries().size();
    // Destroys the model alone; the rig's log and DTM object live on and can still be examined.
    rig.model.reset();
    EXPECT_EQ((Strings{L"Shutting down Device Model ...", L"Device Model Logger terminated."}), rig.InfoMessages());
    const std::vector<LoggedEntry> entries = rig.log.Entries();
    // At least one new entry is needed, both for back() and for the loop to have something to
    // count.
    ASSERT_LT(mark, entries.size());
    EXPECT_EQ(L"Device Model Logger terminated.", entries.back().message) << "an entry after the log channel went";
    // Counts the model's entries of all levels. InfoMessages would not show an additional warning
    // or error, but here it would make the count larger than 2.
    size_t fromModel = 0;
    for (size_t i = mark; i < entries.size(); ++i)
      if (entries[i].context == LogCapture::kDeviceModelContext) ++fromModel;
    EXPECT_EQ(2u, fromModel);
  }
}

// A data set uploaded from the simulated device, saved, and loaded into a second model.
TEST(DeviceModelRoot, AnUploadedDataSetSavedAndLoadedGivesTheSameBuffers) {
  RootRig rig;
  ASSERT_EQ(Returned(), rig.Start());
  // Set before the upload, so that the value found in the memory can only have come from the
  // device.
  rig.device->SetTextField("descriptor", "CONTROL VALVE 7");
  // Both flags start with the opposite of the expected result, so a call that leaves them alone is
  // noticed.
  bool aborted = true;
  bool uploaded = false;
  EXPECT_EQ(Returned(), rig.OnWorker([&] { uploaded = rig.model->GetUploadService()->PerformUploadFromDevice(aborted); }));
  EXPECT_TRUE(uploaded);
  EXPECT_FALSE(aborted);
  CPrimitiveParameter* descriptor = rig.Memory(1)->GetPrimitiveParameter(kDescriptor);
  const BYTE* raw = descriptor->GetRawValue();
  // Compared as bytes, over the size of the parameter's value, so that no conversion to text can
  // hide a difference.
  EXPECT_EQ(rig.device->Field("descriptor"), std::vector<BYTE>(raw, raw + descriptor->GetValueWrapper()->GetSize()));
  const _bstr_t saved = rig.model->GetPersistenceService()->WriteToXML();
  ASSERT_NE(0u, saved.length());

  // The second model uses the DTM object and the access of the rig. It is declared after the rig
  // and therefore destroyed before it, while both still exist.
  TestModel second;
  ASSERT_NO_THROW(second.Initialize(&rig.dtm, &rig.access, 1, 0, kOfflineProgId, kOnlineProgId));
  second.GetPersistenceService()->ReadFromXML(saved);
  // The data set covers both memories, so the offline and the online buffer are each compared with
  // their counterpart.
  for (ULONG id : {1u, 2u}) {
    SCOPED_TRACE(id);
    auto* mine = dynamic_cast<CVirtualMemory*>(rig.model->GetParameters()->GetMemory(id));
    auto* theirs = dynamic_cast<CVirtualMemory*>(second.GetParameters()->GetMemory(id));
    const CBinaryBuffer* a = mine->GetBuffer(false);
    const CBinaryBuffer* b = theirs->GetBuffer(false);
    // Must hold before the comparison, because std::equal reads as many bytes from the second
    // buffer as the first one has.
    ASSERT_EQ(a->GetLength(), b->GetLength());
    EXPECT_TRUE(std::equal(a->GetData(), a->GetData() + a->GetLength(), b->GetData()));
  }
  // Saving the loaded model must give the identical text, which also covers what the data set
  // holds besides the two buffers.
  EXPECT_EQ(Text(saved), Text(second.GetPersistenceService()->WriteToXML()));
}

}  // namespace
