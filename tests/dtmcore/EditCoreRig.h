// The core inside the test, set up with the test description, for the tests of what the user
// interfaces ask of it: the frame's side of the core is recorded (errors, saves, audit
// transactions, changes), the device model's identity check, user-interface service and
// communication optimizer are scripted, and the request queue can be held so that the tests see
// what waits in it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DeviceModel/AuditService.h"
#include "DeviceModel/BaseLibraryInterfaces.h"
#include "DeviceModel/CommunicationOptimizer.h"
#include "DeviceModel/DocumentationService.h"
#include "DeviceModel/CommunicationService.h"
#include "DeviceModel/HARTIdentificationService.h"
#include "DeviceModel/MenuBuilder.h"
#include "DeviceModel/Operations.h"
#include "DeviceModel/Parameters.h"
#include "DeviceModel/VirtualMemory.h"
#include "DtmSpecific/MXTDeviceModel.h"
#include "ModuleFolderRig.h"
#include "documents/DeviceType.h"
#include "dtmbase/UIManager.h"
#include "dtmcore/DTMCoreImpl.h"
#include "dtmcore/EditSessionPredicate.h"
#include "foundation/LanguageSupportImpl.h"
#include "platform/com/ComApi.h"
#include "platform/win32/Module.h"
#include "tests/dtmbase/NotifiedControl.h"
#include "tests/dtmcore/DeviceTypeXml.h"
#include "tests/platform/com/PrivateRegistry.h"
#include "tests/support/CapturingLogger.h"

namespace dtmcore_test {

// What the scripted services of the test model answer and what they were asked.
struct ModelScript {
  std::mutex lock;
  bool deviceConfirmed = true;  // the identity check's answer
  std::wstring viewData = L"<ViewData />";
  std::wstring engineeringValueAnswer = L"";  // empty: accepted
  std::optional<LONG> failingDocumentation;   // the documentation service throws for this id
  std::vector<LONG> printRequests;            // the functions the documentation service was asked to print
  std::vector<std::wstring> calls;            // the user-interface service's scripted calls, in order

  void Record(const std::wstring& call) {
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(call);
  }
  std::vector<std::wstring> Calls() {
    std::lock_guard<std::mutex> guard(lock);
    return calls;
  }
};

class ScriptedIdentification : public IIdentificationService {
 public:
  explicit ScriptedIdentification(ModelScript* script) : script_(script) {}
  bool IsExpectedDeviceTypeConnected() override {
    std::lock_guard<std::mutex> guard(script_->lock);
    return script_->deviceConfirmed;
  }

 private:
  ModelScript* script_;
};

// The menu builder of the model, with the view data, the edit actions and the engineering value
// scripted and the description getters answering their arguments.
class ScriptedUIService : public CMenuBuilder {
 public:
  ScriptedUIService(ModelScript* script, IParameters* parameters, ICommunication* communication,
                    ICommonServices* common, IDocumentationService* documentation, CDTMBase* dtmBase,
                    IAuditService* audit, IOperations* operations)
      : CMenuBuilder(parameters, communication, common, documentation, dtmBase, audit, operations), script_(script) {}

  _bstr_t GetViewData(LONG memoryId, const _bstr_t& listOfControls) override {
    script_->Record(L"viewData " + std::to_wstring(memoryId) + L" " + listOfControls.wstr());
    std::lock_guard<std::mutex> guard(script_->lock);
    return script_->viewData.c_str();
  }
  _bstr_t GetViewData(CUserInfo* userInfo, const _bstr_t& progId, LONG memoryId, LONG viewId) override {
    return (L"<ViewData user='" + std::wstring(userInfo ? L"1" : L"0") + L"' of='" + progId.wstr() + L" " +
            std::to_wstring(memoryId) + L" " + std::to_wstring(viewId) + L"'/>")
        .c_str();
  }
  _bstr_t GetLayoutDescription(CUserInfo* userInfo, const _bstr_t& progId, LONG memoryId) override {
    return (L"<UILayoutDescription user='" + std::wstring(userInfo ? L"1" : L"0") + L"' of='" + progId.wstr() +
            L" " + std::to_wstring(memoryId) + L"'/>")
        .c_str();
  }
  _bstr_t GetViewLayoutDescription(CUserInfo* userInfo, const _bstr_t& progId, LONG memoryId, LONG viewId) override {
    return (L"<UILayoutDescription user='" + std::wstring(userInfo ? L"1" : L"0") + L"' of='" + progId.wstr() +
            L" " + std::to_wstring(memoryId) + L" " + std::to_wstring(viewId) + L"'/>")
        .c_str();
  }
  _bstr_t GetParameterDescription(LONG memoryId, LONG parameterId, LONG* parameterType) override {
    if (parameterType) *parameterType = 7;
    return (L"<ControlData of='" + std::to_wstring(memoryId) + L" " + std::to_wstring(parameterId) + L"'/>").c_str();
  }
  _bstr_t SetEngineeringValue(LONG memoryId, LONG parameterId, const _bstr_t& value) override {
    script_->Record(L"set " + std::to_wstring(memoryId) + L" " + std::to_wstring(parameterId) + L" " + value.wstr());
    std::lock_guard<std::mutex> guard(script_->lock);
    return script_->engineeringValueAnswer.c_str();
  }
  void ExecutePreEditActions(LONG memoryId, const _bstr_t& listOfControls) override {
    script_->Record(L"preEdit " + std::to_wstring(memoryId) + L" " + listOfControls.wstr());
  }
  void ExecutePostEditAction(LONG memoryId, LONG parameterId) override {
    script_->Record(L"postEdit " + std::to_wstring(memoryId) + L" " + std::to_wstring(parameterId));
  }

 private:
  ModelScript* script_;
};

// The documentation service of the model, whose documentation of one id can be made to throw.
class ScriptedDocumentation : public CDocumentationService {
 public:
  ScriptedDocumentation(ModelScript* script, ICommonServices* common, IParameters* parameters,
                        CDeviceType* deviceType, CFunctionManagerImpl* functions, ICommunication* communication,
                        CDTMBase* dtmBase)
      : CDocumentationService(common, parameters, deviceType, functions, communication, dtmBase), script_(script) {}
  _bstr_t GetDocumentation(LONG documentationId, bool online) override {
    {
      std::lock_guard<std::mutex> guard(script_->lock);
      if (script_->failingDocumentation == documentationId) throw std::runtime_error("the documentation fails");
    }
    return CDocumentationService::GetDocumentation(documentationId, online);
  }
  void RequestPrinting(LONG functionId) override {
    {
      std::lock_guard<std::mutex> guard(script_->lock);
      script_->printRequests.push_back(functionId);
    }
    CDocumentationService::RequestPrinting(functionId);
  }

 private:
  ModelScript* script_;
};

// The family's model with the scripted identity check, documentation and user-interface service.
class ScriptedModel : public CMXTDeviceModel {
 public:
  ScriptedModel(ModelScript* script, CDTMBase* core) : script_(script), core_(core) {}
  void Callback_CreateIdentificationService() override {
    m_pIdentificationService = new ScriptedIdentification(script_);
  }
  void Callback_UIServiceCreated() override {
    // Only the user-interface service, made here, holds the documentation service besides the model.
    delete m_pDocumentationService;
    m_pDocumentationService = new ScriptedDocumentation(script_, m_pCommonServices, &m_Parameters,
                                                        m_pBaseLibraryInterfaces->m_pDeviceType,
                                                        m_pBaseLibraryInterfaces->m_pFunctionManager,
                                                        GetCommunicationService(), core_);
    delete m_pUIService;
    m_pUIService = new ScriptedUIService(script_, &m_Parameters, m_pCommunicationService, m_pCommonServices,
                                         m_pDocumentationService, core_, m_pAuditService, GetOperations());
  }

 private:
  ModelScript* script_;
  CDTMBase* core_;
};

// An optimizer that holds the ids it was given.
class ScriptedOptimizer : public ICommunicationOptimizer {
 public:
  void Remove(ULONG id) override { Erase(id); }
  void Add(ULONG id) override {
    std::lock_guard<std::mutex> guard(lock_);
    held_.insert(id);
  }
  bool NeedsRead(ULONG id) override {
    std::lock_guard<std::mutex> guard(lock_);
    return held_.count(id) == 0;
  }
  void Clear() override {
    std::lock_guard<std::mutex> guard(lock_);
    held_.clear();
    ++clears_;
  }
  void InvalidateCommand(ULONG id) override { Erase(id); }

  bool Holds(ULONG id) {
    std::lock_guard<std::mutex> guard(lock_);
    return held_.count(id) != 0;
  }
  int Clears() {
    std::lock_guard<std::mutex> guard(lock_);
    return clears_;
  }

 private:
  void Erase(ULONG id) {
    std::lock_guard<std::mutex> guard(lock_);
    held_.erase(id);
  }
  std::mutex lock_;
  std::set<ULONG> held_;
  int clears_ = 0;
};

// One queued request as the tests compare it.
struct Queued {
  LONG kind;
  LONG subKind;
  std::wstring text;
  std::wstring name;
  bool operator==(const Queued& other) const {
    return kind == other.kind && subKind == other.subKind && text == other.text && name == other.name;
  }
};
inline std::ostream& operator<<(std::ostream& out, const Queued& q) {
  return out << "{" << q.kind << "," << q.subKind << ",'" << std::string(q.text.begin(), q.text.end()) << "','"
             << std::string(q.name.begin(), q.name.end()) << "'}";
}

// The core with the frame's side recorded and a worker that the test can hold.
class EditCore : public CDTMCoreImpl {
 public:
  static constexpr LONG kHoldKind = 90;  // keeps the worker until the gate opens
  static constexpr LONG kProbeKind = 91;  // does nothing
  static constexpr LONG kFillerKind = 92;  // does nothing either

  EditCore() : gate_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), held_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
               served_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  ~EditCore() override {
    SetEvent(gate_);
    RequestQueue().Stop(false);
    for (HANDLE h : {gate_, held_, served_}) CloseHandle(h);
  }

  // The frame's side.
  void SignalError(_bstr_t message) override { Record(errors, message.wstr()); }
  void SignalParameterChanged() override { Record(frameCalls, L"ParameterChanged"); }
  void SignalFunctionChanged() override { Record(frameCalls, L"FunctionChanged"); }
  bool SignalSaveRequest() override {
    Record(frameCalls, L"SaveRequest");
    return true;
  }
  bool SignalAuditTrailTransaction(bool start) override {
    Record(frameCalls, start ? L"AuditStart" : L"AuditStop");
    return true;
  }
  void SignalAuditTrailEvent(const _bstr_t& eventDocument) override {
    Record(frameCalls, L"AuditEvent " + eventDocument.wstr());
  }
  void SignalUploadFinished(const _bstr_t& invokeId, bool success) override {
    Record(frameCalls, L"UploadFinished " + invokeId.wstr() + (success ? L" 1" : L" 0"));
  }
  bool LockDataSet() override { return true; }
  bool UnlockDataSet() override { return true; }
  void SignalFunctionFinished(_bstr_t invokeId, bool success) override {
    Record(frameCalls, L"FunctionFinished " + invokeId.wstr() + (success ? L" 1" : L" 0"));
  }
  _bstr_t UserDialog(const _bstr_t& userMessage) override {
    Record(frameCalls, L"UserDialog");
    Record(dialogs, userMessage.wstr());
    std::lock_guard<std::mutex> guard(lock_);
    return dialogAnswer.c_str();
  }

  // Starts the queue with the test's worker and holds it: what is posted afterwards waits.
  void HoldWorker() {
    ResetEvent(gate_);
    ResetEvent(held_);
    RequestQueue().Start(this, static_cast<void (CDTMCoreImpl::*)(CommandRequest*)>(&EditCore::Serve));
    auto* hold = new CommandRequest;
    hold->kind = kHoldKind;
    ASSERT_TRUE(RequestQueue().EnqueueFront(hold));
    WaitForSingleObject(held_, INFINITE);
  }
  // Lets the worker go on.
  void ReleaseWorker() { SetEvent(gate_); }
  // Stops the held queue on a thread of its own and returns once the queue refuses posts; the
  // stop ends after ReleaseWorker (join the thread).
  std::thread BeginStop() {
    std::thread stopper([this] { RequestQueue().Stop(false); });
    for (;;) {
      auto* filler = new CommandRequest;
      filler->kind = kFillerKind;
      if (!RequestQueue().Enqueue(filler)) {
        delete filler;
        // The fillers would count against the edit sessions' queue limit.
        struct Fillers : Threading::CPredicateBase<CommandRequest> {
          bool operator()(CommandRequest* r) const override { return r->kind == kFillerKind; }
        };
        RequestQueue().RemoveIf(Fillers());
        return stopper;
      }
      Sleep(1);
    }
  }
  // Waits until the worker has served the requests posted so far.
  void DrainWorker() {
    auto* probe = new CommandRequest;
    probe->kind = kProbeKind;
    if (!RequestQueue().Enqueue(probe)) {
      delete probe;
      return;
    }
    for (;;) {
      {
        std::lock_guard<std::mutex> guard(lock_);
        if (probesServed_ > 0) {
          --probesServed_;
          return;
        }
      }
      WaitForSingleObject(served_, INFINITE);
    }
  }
  std::vector<Queued> QueuedRequests() {
    std::vector<Queued> queued;
    struct Lister : Threading::CPredicateBase<CommandRequest> {
      std::vector<Queued>* out;
      bool operator()(CommandRequest* r) const override {
        out->push_back({r->kind, r->subKind, r->text.wstr(), r->name.wstr()});
        return false;
      }
    } lister;
    lister.out = &queued;
    RequestQueue().RemoveIf(lister);
    return queued;
  }
  // Drops every queued request.
  void ClearQueue() {
    struct All : Threading::CPredicateBase<CommandRequest> {
      bool operator()(CommandRequest*) const override { return true; }
    };
    RequestQueue().RemoveIf(All());
  }
  using CDTMCoreImpl::ReplaceDeviceModel;
  using CDTMCoreImpl::RequestQueue;

  std::vector<std::wstring> Errors() { return Copy(errors); }
  std::vector<std::wstring> FrameCalls() { return Copy(frameCalls); }
  // The user messages the frame was asked to show, as documents.
  std::vector<std::wstring> Dialogs() { return Copy(dialogs); }
  std::vector<Queued> Served() {
    std::lock_guard<std::mutex> guard(lock_);
    return served;
  }

  std::wstring dialogAnswer;

 private:
  void Serve(CommandRequest* request) {
    if (request->kind == kHoldKind) {
      SetEvent(held_);
      WaitForSingleObject(gate_, INFINITE);
      return;
    }
    if (request->kind == kFillerKind) return;
    if (request->kind != kProbeKind) ProcessRequest(request);
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (request->kind == kProbeKind) {
        ++probesServed_;
      } else {
        served.push_back({request->kind, request->subKind, request->text.wstr(), request->name.wstr()});
      }
    }
    SetEvent(served_);
  }
  void Record(std::vector<std::wstring>& list, const std::wstring& entry) {
    std::lock_guard<std::mutex> guard(lock_);
    list.push_back(entry);
  }
  std::vector<std::wstring> Copy(const std::vector<std::wstring>& list) {
    std::lock_guard<std::mutex> guard(lock_);
    return list;
  }

  std::mutex lock_;
  std::vector<std::wstring> errors;
  std::vector<std::wstring> frameCalls;
  std::vector<std::wstring> dialogs;
  std::vector<Queued> served;
  int probesServed_ = 0;
  HANDLE gate_;
  HANDLE held_;
  HANDLE served_;
};

// The language texts the core shows.
constexpr char kEditCoreTexts[] =
    "<?xml version='1.0'?><texts><languages><language lcid='1033' code='en'/></languages>"
    "<text key='DTMCOREIMPL_EDITACTION_RUN'><locale code='en'>  Edit action running  </locale></text>"
    "<text key='PREEDIT_ACTION_DEVICE_DISCONNECT'><locale code='en'>pre: no device</locale></text>"
    "<text key='POSTEDIT_ACTION_DEVICE_DISCONNECT'><locale code='en'>post: no device</locale></text>"
    "</texts>";

// The fixture: the core set up for a device type of the family with the scripted model, an
// optimizer, and a user interface registered as the online user interface.
class EditCoreTest : public ::testing::Test {
 protected:
  static constexpr wchar_t kOnlineUI[] = L"ValvePosDtm.Online.UICtrl";

  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    previousTexts_ = SetTestLanguageSupport(&texts_);
    folder_.Write("NLS/Language.xml", kEditCoreTexts);
    module_ = LoadLibraryW(folder_.LibraryText().c_str());
    ASSERT_NE(module_, nullptr);
    core_ = std::make_unique<EditCore>();
    ASSERT_TRUE(core_->Initialize(module_, nullptr));
    core_->ReplaceDeviceModel(new ScriptedModel(&script_, core_.get()));
    CDeviceType deviceType(DeviceTypeXml(L"MXT310-V2 <Rev1>").c_str(), static_cast<IDTMStatus*>(core_.get()));
    ASSERT_NO_THROW(core_->Callback_SetDeviceType(&deviceType));
    optimizer_ = new ScriptedOptimizer;
    core_->GetDeviceModel()->GetCommunicationService()->SetCommunicationOptimizer(optimizer_);
    core_->GetUIManager()->RegisterControl(kOnlineUI, L"inv-ui", control_.Unknown());
  }
  void TearDown() override {
    if (core_) {
      core_->ReleaseWorker();
      core_->GetUIManager()->UnregisterControl(L"inv-ui");
      core_->Callback_PrepareToRelease();
      core_->Terminate();
      core_.reset();
    }
    if (module_) FreeLibrary(module_);
    SetTestLanguageSupport(previousTexts_);
    CoUninitialize();
  }

  void SetState(LONG state) { core_->SetState(state, true, L""); }
  CVirtualMemory* Memory(ULONG id) {
    return dynamic_cast<CVirtualMemory*>(core_->GetDeviceModel()->GetParameters()->GetMemory(id));
  }
  CPrimitiveParameter* Parameter(ULONG memory, ULONG id) { return Memory(memory)->GetPrimitiveParameter(id); }

  VARIANT_BOOL Manage(LONG memoryId, LONG subKind, const std::wstring& text, HRESULT expected = S_OK) {
    VARIANT_BOOL accepted = 7;
    _bstr_t payload(text.c_str());
    EXPECT_EQ(core_->_ManageEditSession(memoryId, subKind, payload, &accepted), expected);
    return accepted;
  }

  // The user interface's updates up to a marker sent now, without the marker.
  std::vector<ControlUpdate> UpdatesSoFar() {
    const LONG code = ++marker_;
    core_->GetUIManager()->NotifyAll(code, L"");
    std::vector<ControlUpdate> updates = control_.PumpUntil([code](const std::vector<ControlUpdate>& u) {
      for (const ControlUpdate& update : u)
        if (update.code == code) return true;
      return false;
    });
    std::vector<ControlUpdate> result;
    for (const ControlUpdate& update : updates)
      if (update.code < 0x7000 || update.code > 0x7fff) result.push_back(update);
    return result;
  }
  // How many updates of the code the user interface received so far.
  size_t CountOf(LONG code) {
    size_t count = 0;
    for (const ControlUpdate& update : UpdatesSoFar()) count += update.code == code ? 1 : 0;
    return count;
  }

  PrivateRegistry registry_;
  CapturingLogger log_;
  CLanguageSupportImpl texts_;
  CLanguageSupport* previousTexts_ = nullptr;
  ModuleFolder folder_{FIXTURE_MODULE_PATH};
  HMODULE module_ = nullptr;
  ModelScript script_;
  NotifiedControl control_;
  ScriptedOptimizer* optimizer_ = nullptr;  // owned by the communication service
  LONG marker_ = 0x7000;  // the last marker code sent
  std::unique_ptr<EditCore> core_;
};

}  // namespace dtmcore_test
