// The core's set-up of its device model for an accepted device type, with the core running inside
// the test (started from a module folder of the test's own, without a frame) and the test
// description as the device's description: the variant of the device type, what the set-up gives
// the model's services and parameters, the data set's objects, the parameter document through the
// export service, and a set-up that runs a second time.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "DeviceModel/DocumentationService.h"
#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/ExportServiceBase.h"
#include "DeviceModel/HARTCommunicationService.h"
#include "DeviceModel/MenuBuilder.h"
#include "DeviceModel/MenuItem.h"
#include "DeviceModel/Operations.h"
#include "DeviceModel/Parameters.h"
#include "DeviceModel/UIService.h"
#include "DeviceModel/UpdaterBase.h"
#include "DeviceModel/ValueWrapper.h"
#include "DeviceModel/VirtualMemory.h"
#include "DtmSpecific/MXTDeviceModel.h"
#include "ModuleFolderRig.h"
#include "documents/DTMParameterDocumentImpl.h"
#include "documents/DeviceType.h"
#include "dtmbase/PersistenceManager.h"
#include "dtmbase/UIManager.h"
#include "dtmcore/DTMCoreImpl.h"
#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/LanguageSupportImpl.h"
#include "platform/com/ComApi.h"
#include "platform/com/Stream.h"
#include "platform/win32/Module.h"
#include "tests/DeviceModel/support/TestDescription.h"
#include "tests/DeviceModel/support/TestMethod.h"
#include "tests/dtmbase/NotifiedControl.h"
#include "tests/dtmcore/DeviceTypeXml.h"
#include "tests/platform/com/PrivateRegistry.h"
#include "tests/support/CapturingLogger.h"

namespace dtmcore_test {
namespace {

constexpr ULONG kPollingAddress = 1;
constexpr ULONG kTagId = 2;
constexpr ULONG kVariantId = 173;
const ULONG kHorizontal[] = {10, 12, 9, 161, 231, 232, 233, 234, 235, 236, 162};
const wchar_t kCannotPrint[] = L"Printing is not possible here.";

// The device's model whose method layer fails to start; counts its deletions.
class FailingModel : public CMXTDeviceModel {
 public:
  explicit FailingModel(int* deleted) : deleted_(deleted) {}
  ~FailingModel() override { ++*deleted_; }
  void Callback_CreateOperations() override { throw std::runtime_error("no method layer"); }

 private:
  int* deleted_;
};

// The core with its tag observations recorded and its replacement models chosen by the test.
class SetUpCore : public CDTMCoreImpl {
 public:
  void OnValueSet(LONG parameterId, LONG memoryId) override { observed.push_back({parameterId, memoryId}); }
  void OnRawValueSet(LONG parameterId, LONG memoryId) override { observed.push_back({parameterId, memoryId}); }
  CHARTDeviceModel* CreateDeviceModel() override {
    ++replacements;
    return CDTMCoreImpl::CreateDeviceModel();
  }
  using CDTMCoreImpl::ReplaceDeviceModel;
  using CDTMCoreImpl::RequestQueue;
  void SignalError(_bstr_t message) override {
    std::lock_guard<std::mutex> lock(errorsLock);
    errors.push_back(message.wstr());
  }
  std::vector<std::wstring> Errors() {
    std::lock_guard<std::mutex> lock(errorsLock);
    return errors;
  }

  std::mutex errorsLock;
  std::vector<std::wstring> errors;
  std::vector<std::pair<LONG, LONG>> observed;
  int replacements = 0;
};

class CoreDeviceModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    previousTexts_ = SetTestLanguageSupport(&texts_);
    std::string utf8Text;
    for (wchar_t c : std::wstring(kCannotPrint)) utf8Text += static_cast<char>(c);
    folder_.Write("NLS/Language.xml",
                  "<?xml version='1.0'?><texts><languages><language lcid='1033' code='en'/></languages>"
                  "<text key='CANNOT_PRINT_MESSAGE'><locale code='en'>" + utf8Text + "</locale></text></texts>");
    module_ = LoadLibraryW(folder_.LibraryText().c_str());
    ASSERT_NE(module_, nullptr);
    core_ = std::make_unique<SetUpCore>();
    ASSERT_TRUE(core_->Initialize(module_, nullptr));
  }
  void TearDown() override {
    if (core_) {
      core_->Terminate();
      core_.reset();
    }
    if (module_) FreeLibrary(module_);
    SetTestLanguageSupport(previousTexts_);
    CoUninitialize();
  }

  // The set-up for a device type of the name, as IDtm::InitNew runs it; the failure's
  // CBaseException, if any.
  std::optional<CBaseException> SetUpFor(const std::wstring& name) {
    try {
      CDeviceType deviceType(DeviceTypeXml(name).c_str(), static_cast<IDTMStatus*>(core_.get()));
      core_->Callback_SetDeviceType(&deviceType);
    } catch (...) {
      return TranslateCurrentException(L"");
    }
    return std::nullopt;
  }

  IDeviceModel* Model() { return core_->GetDeviceModel(); }
  CVirtualMemory* Memory(ULONG id) {
    return dynamic_cast<CVirtualMemory*>(Model()->GetParameters()->GetMemory(id));
  }
  CPrimitiveParameter* Parameter(ULONG memory, ULONG id) { return Memory(memory)->GetPrimitiveParameter(id); }
  BYTE Byte(ULONG memory, ULONG id) { return Parameter(memory, id)->GetValueWrapper()->GetUInt8(); }
  // The branding's picture of its current device type (each type of the file has its own).
  std::wstring CurrentPicture() { return core_->Branding().GetLargeDevicePicturePath(L"").wstr(); }

  PrivateRegistry registry_;
  CapturingLogger log_;
  CLanguageSupportImpl texts_;
  CLanguageSupport* previousTexts_ = nullptr;
  ModuleFolder folder_{FIXTURE_MODULE_PATH};
  HMODULE module_ = nullptr;
  // A user interface; it outlives the core's user-interface manager, which may still hold it after
  // its unregistration until the manager ends.
  NotifiedControl control_;
  std::unique_ptr<SetUpCore> core_;
};

TEST_F(CoreDeviceModelTest, TheCoreHasTheFamilysModelBeforeAnySetUp) {
  ASSERT_NE(dynamic_cast<CMXTDeviceModel*>(Model()), nullptr);
  EXPECT_FALSE(dynamic_cast<CMXTDeviceModel*>(Model())->IsStarted());
}

TEST_F(CoreDeviceModelTest, EachNameOfTheFamilyWritesItsVariant) {
  const struct {
    const wchar_t* name;
    BYTE variant;
  } cases[] = {{L"MXT310-V2 <Rev1>", 0}, {L"MXT210-V2 <Rev1>", 1}, {L"MXR140-V2 <Rev1>", 2}, {L"MXT110-V2 <Rev1>", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + wcslen(c.name)));
    TearDown();
    SetUp();
    const std::optional<CBaseException> failure = SetUpFor(c.name);
    ASSERT_FALSE(failure) << failure->GetLocation().wstr() << failure->GetDescription().wstr()
                          << failure->GetAdditionalInfo().wstr();
    EXPECT_EQ(Byte(2, kVariantId), c.variant);
    EXPECT_EQ(CurrentPicture(), core_->Branding().GetLargeDevicePicturePath(c.name).wstr());
    EXPECT_EQ(core_->Callback_GetTag().wstr(), c.name);
  }
}

TEST_F(CoreDeviceModelTest, SetUpGivesTheModelWhatTheOnlineUserInterfaceNeeds) {
  ASSERT_FALSE(SetUpFor(L"MXT110-V2 <Rev1>"));

  // The slave address: 0 in the offline memory, no pending edit; online it never expires.
  EXPECT_EQ(Byte(1, kPollingAddress), 0);
  EXPECT_FALSE(Memory(1)->HasUncommittedChanges());
  EXPECT_FALSE(Parameter(2, kPollingAddress)->GetValueExpires());
  EXPECT_TRUE(Parameter(1, kPollingAddress)->GetValueExpires()) << "only the online one";

  std::vector<std::wstring> listeners;
  for (const _bstr_t& progId : Memory(2)->GetListeners()) listeners.push_back(progId.wstr());
  EXPECT_EQ(listeners, (std::vector<std::wstring>{L"ValvePosDtm.Online.UICtrl", L"WatchPanelUI.UICtrl"}));
  std::vector<std::wstring> offlineListeners;
  for (const _bstr_t& progId : Memory(1)->GetListeners()) offlineListeners.push_back(progId.wstr());
  EXPECT_EQ(offlineListeners, std::vector<std::wstring>{L"MXT310Offline.UICtrl"});

  for (ULONG id : kHorizontal) {
    auto* enumeration = dynamic_cast<CEnumParameter*>(Parameter(2, id));
    ASSERT_NE(enumeration, nullptr) << id;
    EXPECT_TRUE(enumeration->IsHorizontal()) << id;
    EXPECT_EQ(enumeration->GetItemsPerLine(), -1) << id;
    EXPECT_FALSE(dynamic_cast<CEnumParameter*>(Parameter(1, id))->IsHorizontal()) << "offline " << id;
  }
  EXPECT_FALSE(dynamic_cast<CEnumParameter*>(Parameter(2, devicemodel_test::kSensorUnits))->IsHorizontal());

  auto* hart = dynamic_cast<IHARTCommunication*>(Model()->GetCommunicationService());
  ASSERT_NE(hart, nullptr);
  EXPECT_FALSE(hart->GetAutoCommand48());

  auto* ui = dynamic_cast<CUIServiceBase*>(Model()->GetUIService());
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(ui->GetBrandingManager(), &core_->Branding());
  EXPECT_EQ(ui->GetExpiryTime(), 10u);

  // The help topics of the test menu: two of its items are in the table, the third is not.
  auto* menu = dynamic_cast<IMenuBuilder*>(Model()->GetUIService());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->FindMenuItem(1005002)->GetHelpContextId(), 100);
  EXPECT_EQ(menu->FindMenuItem(1005013)->GetHelpContextId(), 122);
  EXPECT_EQ(menu->FindMenuItem(1005901)->GetHelpContextId(), -1);

  // The documentation entries are taken: a second registration under their ids is refused.
  auto* documentation = dynamic_cast<CDocumentationService*>(Model()->GetDocumentationService());
  ASSERT_NE(documentation, nullptr);
  EXPECT_FALSE(documentation->AddDocumentation(200, L"other", L"other"));
  EXPECT_FALSE(documentation->AddDocumentation(201, L"other", L"other"));
  EXPECT_TRUE(documentation->AddDocumentation(202, L"other", L"other")) << "only the two";

  // The device's tag: the core observes it, and one rule that does nothing makes its changes raise
  // the event of a parameter with updaters.
  CPrimitiveParameter* tag = Parameter(2, kTagId);
  ASSERT_EQ(tag->GetUpdaters().size(), 1u);
  EXPECT_NE(dynamic_cast<CDummyUpdater*>(tag->GetUpdaters()[0]), nullptr);
  core_->observed.clear();
  tag->OnValueSet();
  tag->OnRawValueSet();
  EXPECT_EQ(core_->observed, (std::vector<std::pair<LONG, LONG>>{{2, 2}, {2, 2}}));
  EXPECT_TRUE(Parameter(1, kTagId)->GetUpdaters().empty()) << "the offline tag is not observed";
}

TEST_F(CoreDeviceModelTest, ANameOutsideTheFamilyFailsAfterTheModelStartedAndAGoodOneFollows) {
  const std::optional<CBaseException> failure = SetUpFor(L"MXT999-V2 <Rev1>");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->GetErrorCode(), 0x200);
  EXPECT_EQ(failure->GetDescription().wstr(), L"Unexpected device type.");
  EXPECT_EQ(failure->GetAdditionalInfo().wstr(),
            L"Unexpected device type name encountered. This is required input for the DTM. Cannot start.");
  EXPECT_NE(failure->GetLocation().wstr().find(L"CDTMCoreImpl::SetupDeviceModelForDeviceType"), std::wstring::npos);
  EXPECT_TRUE(dynamic_cast<CMXTDeviceModel*>(Model())->IsStarted());
  EXPECT_EQ(Byte(2, kVariantId), 0) << "no variant written";

  IDeviceModel* started = Model();
  ASSERT_FALSE(SetUpFor(L"MXR140-V2 <Rev1>"));
  EXPECT_EQ(Model(), started) << "a started model is kept";
  EXPECT_EQ(core_->replacements, 0);
  EXPECT_EQ(Byte(2, kVariantId), 2);
  EXPECT_EQ(Memory(2)->GetListeners().size(), 2u);
  EXPECT_EQ(Parameter(2, kTagId)->GetUpdaters().size(), 1u);
}

TEST_F(CoreDeviceModelTest, AModelWhoseStartUpFailedIsReplacedBeforeTheNextStartUp) {
  int deleted = 0;
  core_->ReplaceDeviceModel(new FailingModel(&deleted));
  const std::optional<CBaseException> failure = SetUpFor(L"MXT210-V2 <Rev1>");
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->GetLocation().wstr().find(L"CDeviceModelBase::CreateOperations"), std::wstring::npos)
      << failure->GetLocation().wstr();
  EXPECT_EQ(deleted, 0);

  ASSERT_FALSE(SetUpFor(L"MXT210-V2 <Rev1>"));
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(core_->replacements, 1);
  auto* model = dynamic_cast<CMXTDeviceModel*>(Model());
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(model->IsStarted());
  EXPECT_NE(model->GetOperations(), nullptr);
  EXPECT_EQ(Byte(2, kVariantId), 1);
  EXPECT_EQ(Parameter(2, kTagId)->GetUpdaters().size(), 1u);
}

TEST_F(CoreDeviceModelTest, ASecondSetUpRedoesOnlyTheStepsOfTheDeviceType) {
  ASSERT_FALSE(SetUpFor(L"MXT310-V2 <Rev1>"));
  IDeviceModel* first = Model();
  // What a frame changed meanwhile, which the second set-up sets anew.
  CDTMParameterDocumentImpl document;
  document.Initialize(nullptr,
                      L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
                      L"<DtmDevice fdt:tag='PT-1'/></FDT>");
  ASSERT_TRUE(core_->Callback_SetParameters(&document));

  ASSERT_FALSE(SetUpFor(L"MXT110-V2 <Rev1>"));
  EXPECT_EQ(Model(), first);
  EXPECT_EQ(core_->replacements, 0);
  EXPECT_EQ(core_->Callback_GetTag().wstr(), L"MXT110-V2 <Rev1>");
  EXPECT_EQ(CurrentPicture(), core_->Branding().GetLargeDevicePicturePath(L"MXT110-V2 <Rev1>").wstr());
  EXPECT_EQ(Byte(2, kVariantId), 3);
  EXPECT_EQ(Byte(1, kPollingAddress), 0);
  EXPECT_EQ(Memory(2)->GetListeners().size(), 2u) << "the watch panel once";
  EXPECT_EQ(Parameter(2, kTagId)->GetUpdaters().size(), 1u);
  core_->observed.clear();
  Parameter(2, kTagId)->OnValueSet();
  EXPECT_EQ(core_->observed.size(), 1u) << "the core observes the tag once";
}

// The core's parameter document as the framework asks for it, as text.
std::wstring Parameters(CDTMCoreImpl& core) {
  CDTMParameterDocumentImpl document;
  document.Initialize(nullptr, CDTMParameterDocumentImpl::kTemplate);
  core.Callback_GetParameters(&document);
  return document.GetXML().wstr();
}

// The text with the first match of the pattern's group 1 replaced.
std::wstring ReplaceGroup(const std::wstring& text, const std::wstring& pattern, const std::wstring& by) {
  std::wsmatch match;
  EXPECT_TRUE(std::regex_search(text, match, std::wregex(pattern))) << pattern;
  if (match.empty()) return text;
  return text.substr(0, match.position(1)) + by + text.substr(match.position(1) + match.length(1));
}

TEST_F(CoreDeviceModelTest, TheParameterDocumentCarriesTheExportedVariablesBothWays) {
  ASSERT_FALSE(SetUpFor(L"MXT310-V2 <Rev1>"));
  ASSERT_TRUE(Model()->GetExportService()->AddExportedVariable(devicemodel_test::kSensorDampingValue));
  Parameter(1, devicemodel_test::kSensorDampingValue)->GetValueWrapper()->SetFloat(2.5f);
  Memory(1)->CommitEdit();

  const std::wstring written = Parameters(*core_);
  const std::wstring variable = L"sensor_damping_value[^]*?NumberData[^>]*number=[\"']([^\"']*)";
  std::wsmatch match;
  ASSERT_TRUE(std::regex_search(written, match, std::wregex(variable))) << written;
  EXPECT_EQ(std::stod(match[1].str()), 2.5);

  // The frame's document with another slave address: it reaches the device model as no pending
  // edit. (The export service refuses a variable that its document marks as not writable, as it
  // writes every variable.)
  const std::wstring moved = ReplaceGroup(ReplaceGroup(written, L"slaveAddress=[\"']([^\"']*)", L"5"),
                                          L"writeAccess=[\"']([^\"']*)", L"1");
  CDTMParameterDocumentImpl address;
  address.Initialize(nullptr, moved.c_str());
  EXPECT_TRUE(core_->Callback_SetParameters(&address));
  EXPECT_EQ(Byte(1, kPollingAddress), 5);
  EXPECT_FALSE(Memory(1)->HasUncommittedChanges());
  EXPECT_EQ(Parameter(1, devicemodel_test::kSensorDampingValue)->GetValueWrapper()->GetDouble(), 2.5);

  // Then a writable variable with another value: it reaches the offline memory.
  const std::wstring edited = ReplaceGroup(moved, variable, L"4.25");
  CDTMParameterDocumentImpl value;
  value.Initialize(nullptr, edited.c_str());
  EXPECT_FALSE(core_->Callback_SetParameters(&value)) << "neither tag nor address changed";
  EXPECT_EQ(Parameter(1, devicemodel_test::kSensorDampingValue)->GetValueWrapper()->GetDouble(), 4.25);
  EXPECT_EQ(core_->SlaveAddressText().wstr(), L"5");
}

TEST_F(CoreDeviceModelTest, TheDataSetKeepsTagSlaveAddressAndTheModelsDataInThatOrder) {
  ASSERT_FALSE(SetUpFor(L"MXT210-V2 <Rev1>"));
  CDTMParameterDocumentImpl document;
  std::wstring edited = ReplaceGroup(Parameters(*core_), L"slaveAddress=[\"']([^\"']*)", L"9");
  edited = ReplaceGroup(edited, L"fdt:tag=[\"']([^\"']*)", L"PT-7");
  document.Initialize(nullptr, edited.c_str());
  ASSERT_TRUE(core_->Callback_SetParameters(&document));
  Parameter(1, devicemodel_test::kSensorDampingValue)->GetValueWrapper()->SetFloat(7.75f);
  Memory(1)->CommitEdit();
  // The device type goes with the data set; the framework stores it after the set-up.
  CDeviceType deviceType(DeviceTypeXml(L"MXT210-V2 <Rev1>").c_str(), static_cast<IDTMStatus*>(core_.get()));
  deviceType.CopyTo(*core_->GetDeviceType());

  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  core_->GetPersistenceManager()->Save(stream, false);
  LARGE_INTEGER start{};
  ASSERT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);

  SetUpCore reader;
  ASSERT_TRUE(reader.Initialize(module_, nullptr));
  EXPECT_NO_THROW(reader.GetPersistenceManager()->Load(stream));
  stream->Release();
  EXPECT_EQ(reader.Callback_GetTag().wstr(), L"PT-7");
  EXPECT_EQ(reader.SlaveAddressText().wstr(), L"9");
  auto* offline = dynamic_cast<CVirtualMemory*>(reader.GetDeviceModel()->GetParameters()->GetMemory(1));
  EXPECT_EQ(offline->GetPrimitiveParameter(devicemodel_test::kSensorDampingValue)->GetValueWrapper()->GetDouble(), 7.75);
  EXPECT_EQ(offline->GetPrimitiveParameter(kPollingAddress)->GetValueWrapper()->GetUInt8(), 9);
  reader.Terminate();
}

// The requests the worker serves without the device: a changed tag reaches every user interface
// with the tag; a failing one is logged with the dispatcher's location and the worker goes on.
TEST_F(CoreDeviceModelTest, TagAndModeRequestsReportTheirFailuresAndNeverThrow) {
  NotifiedControl& control = control_;
  core_->GetUIManager()->RegisterControl(L"Test.Control", L"inv-1", control.Unknown());
  struct Case {
    const char* name;
    LONG kind;
    bool setUp;  // the device model set up before the request
    size_t errorLines;
  };
  // In order: the first runs before the set-up, when the model has no memories yet.
  const Case cases[] = {
      {"the mode updaters of a model without memories", 10, false, 1},
      {"the tag changed", 9, true, 0},
      {"the mode updaters", 10, true, 0},
      {"a kind of its own", 99, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.setUp && !dynamic_cast<CMXTDeviceModel*>(Model())->IsStarted()) {
      ASSERT_FALSE(SetUpFor(L"MXT310-V2 <Rev1>"));
    }
    const size_t before = log_.Entries().size();
    CommandRequest request;
    request.kind = c.kind;
    EXPECT_NO_THROW(core_->ProcessRequest(&request));
    std::vector<LoggedEntry> errors;
    const std::vector<LoggedEntry> entries = log_.Entries();
    for (size_t i = before; i < entries.size(); ++i)
      if (entries[i].level == 1) errors.push_back(entries[i]);
    EXPECT_EQ(errors.size(), c.errorLines);
    if (!errors.empty()) {
      EXPECT_NE(errors[0].location.find(L"CDTMCoreImpl::ProcessRequest"), std::wstring::npos);
    }
  }
  // The tag's notification, with the DTM's tag; the others notify nothing.
  core_->GetUIManager()->NotifyAll(12345, L"marker");
  const std::vector<ControlUpdate> updates = control.PumpUntil([](const std::vector<ControlUpdate>& u) {
    return !u.empty() && u.back().code == 12345;
  });
  core_->GetUIManager()->UnregisterControl(L"inv-1");
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[0].code, 0x20000000);
  EXPECT_EQ(updates[0].data, L"MXT310-V2 <Rev1>");
}

// A device method of a user interface that registered abort methods cannot be terminated: the
// release of the communication is refused with the language text and nothing is started or
// stopped: the request queue still takes work.
TEST_F(CoreDeviceModelTest, ReleaseIsRefusedWhileAMethodThatCannotTerminateRuns) {
  ASSERT_FALSE(SetUpFor(L"MXT310-V2 <Rev1>"));
  COperations* operations = Model()->GetOperations();
  auto* method = dynamic_cast<devicemodel_test::CMethod_test_method*>(operations->GetMethodByName(L"test_method"));
  ASSERT_NE(method, nullptr);
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  method->steps = {devicemodel_test::CMethod_test_method::RegisterAbortMethod(method),
                   [&](devicemodel_test::CMethod_test_method&) {
                     entered.set_value();
                     released.wait();
                   }};
  core_->RequestQueue().Start(core_.get(), &CDTMCoreImpl::ProcessRequest);
  std::thread runner([&] { core_->ExecuteMethodFromUI(L"test_method", L""); });
  entered.get_future().wait();
  EXPECT_TRUE(core_->IsMethodFromUIRunning());
  EXPECT_FALSE(operations->CanTerminate());
  bool signalsItself = false;
  EXPECT_FALSE(core_->Callback_PrepareToReleaseCommunication(signalsItself));
  EXPECT_FALSE(signalsItself) << "no shut-down thread";
  const std::vector<std::wstring> errors = core_->Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(L"METHOD_CANNOT_CANCEL"), std::wstring::npos) << errors[0];
  EXPECT_TRUE(core_->RequestQueue().IsRunning());
  auto* request = new CommandRequest;
  request->kind = 99;  // a kind the worker passes over
  EXPECT_TRUE(core_->RequestQueue().Enqueue(request)) << "the queue is not stopping";
  release.set_value();
  runner.join();
  EXPECT_FALSE(core_->IsMethodFromUIRunning());
  EXPECT_FALSE(operations->IsMethodRunning());
  method->steps.clear();
  core_->RequestQueue().Stop(false);
}

}  // namespace
}  // namespace dtmcore_test
