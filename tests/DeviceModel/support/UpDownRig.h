// The upload and download services in their setting: a ServiceRig (both memories, the HART
// communication service, the simulated positioner) with the identification check, an enabled
// audit service, the DTM status and the persistence manager, the test description's upload and
// download lists, and a frame that records progress, errors, save requests and the audit trail.
// The data set is locked for the rig's lifetime, as the DTM core holds it around an upload, and it
// starts clean. The services run on the DTM's worker thread.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DeviceModel/AuditService.h"
#include "DeviceModel/DescriptionInitializers.h"
#include "DeviceModel/DownloadService.h"
#include "DeviceModel/HARTIdentificationService.h"
#include "DeviceModel/HartUploadService.h"
#include "DeviceModel/UpDownLoadEnvironment.h"
#include "DeviceModel/UploadService.h"
#include "dtmbase/PersistenceManager.h"
#include "tests/DeviceModel/support/FrameFaces.h"
#include "tests/DeviceModel/support/ServiceRig.h"
#include "tests/DeviceModel/support/WorkerThread.h"
#include "tests/documents/DocumentTestSupport.h"

namespace devicemodel_test {

using Strings = std::vector<std::wstring>;
using Bytes = std::vector<BYTE>;

// The frame as the services see it: progress as "percent running|done", errors, save requests,
// and the audit trail: transactions as "begin" and "end" (each accepted), events by their text.
class UpDownFrame : public RecordingNotification {
 public:
  void SignalProgress(const _bstr_t& title, SHORT percent, bool show) override {
    calls.Note(L"progress " + Text(title) + L" " + std::to_wstring(percent) + (show ? L" running" : L" done"));
  }
  bool SignalAuditTrailTransaction(bool start) override {
    calls.Note(start ? L"audit begin" : L"audit end");
    return true;
  }
  void SignalAuditTrailEvent(const _bstr_t& eventDocument) override {
    const std::wstring xml = Text(eventDocument);
    const std::wstring marker = L"display=\"";
    const size_t from = xml.find(marker);
    const size_t to = from == std::wstring::npos ? from : xml.find(L'"', from + marker.size());
    calls.Note(L"audit event " +
               (to == std::wstring::npos ? xml : xml.substr(from + marker.size(), to - from - marker.size())));
  }
};

// The frame's dialog: each message recorded; answered with the chosen button, as a frame does.
class DialogContainer : public RecordingContainerServices {
 public:
  _bstr_t UserDialog(const _bstr_t& userMessage) override {
    calls.Note(L"UserDialog " + Text(userMessage));
    IXMLDOMDocument2Ptr document = writers::Parse(Text(userMessage));
    IXMLDOMElementPtr(document->selectSingleNode(L"//FDTUserMessage"))->setAttribute(L"resultMessage", button.c_str());
    return document->Getxml();
  }
  std::wstring button = L"buttonCancel";
};

// The HART communication service as the services use it, with a hook that runs before the n-th
// read or write (counted from 1) is passed on to the real service.
class HookedCommunication : public ICommunication, public IHARTCommunication {
 public:
  explicit HookedCommunication(CHARTCommunicationService* real) : m_Real(real) {}
  void ReadParameter(LONG parameterId) override {
    if (beforeRead) beforeRead(++reads);
    m_Real->ReadParameter(parameterId);
  }
  void WriteParameter(LONG parameterId, bool reReadDependents) override {
    if (beforeWrite) beforeWrite(++writes);
    m_Real->WriteParameter(parameterId, reReadDependents);
  }
  void HandleCommunicationRequest(const CCommunicationServiceRequest& request) override {
    m_Real->HandleCommunicationRequest(request);
  }
  ICommunicationOptimizer* GetCommunicationOptimizer() override { return m_Real->GetCommunicationOptimizer(); }
  void SetCommunicationOptimizer(ICommunicationOptimizer* optimizer) override {
    m_Real->SetCommunicationOptimizer(optimizer);
  }
  void SetLibraryInterfaces(CBaseLibraryInterfaces* bundle) override { m_Real->SetLibraryInterfaces(bundle); }
  void SetActionExecutor(IOperations* operations) override { m_Real->SetActionExecutor(operations); }
  HARTExchangeStatus ExecuteCommand(const CCommandIdentifier& identifier) override {
    return m_Real->ExecuteCommand(identifier);
  }
  void SetSuppressResponseCodeEvaluation(bool suppress) override {
    m_Real->SetSuppressResponseCodeEvaluation(suppress);
  }
  _bstr_t ExecuteCommandRaw(const CCommandIdentifier& identifier, HARTExchangeStatus& status) override {
    return m_Real->ExecuteCommandRaw(identifier, status);
  }
  void SetAutoCommand48(bool enabled) override { m_Real->SetAutoCommand48(enabled); }
  bool GetAutoCommand48() override { return m_Real->GetAutoCommand48(); }

  std::function<void(int)> beforeRead;
  std::function<void(int)> beforeWrite;
  int reads = 0;
  int writes = 0;

 private:
  CHARTCommunicationService* m_Real;
};

inline void SetUpDownTexts(StandInLanguageSupport& texts) {
  texts.SetText(L"UPLOAD_SERVICE_PROGRESS", L"Upload");
  texts.SetText(L"DOWNLOAD_SERVICE_PROGRESS", L"Download");
  texts.SetText(L"UPLOAD_SERVICE_ERROR_READING_PARAM", L"Reading %s (%d) failed.");
  texts.SetText(L"DOWNLOAD_SERVICE_ERROR_WRITING_PARAM", L"Writing %s failed.");
  texts.SetText(L"DOWNLOAD_SERVICE_UNAPPLIED_DATA", L"Apply or discard the edits?");
  texts.SetText(L"ERROR_CONNECTED_DEVICE", L"Another device is connected.");
  texts.SetText(L"ERROR_MISMATCH_COMMAND_0_HART_RLM_V2", L"Expected %u/%u, found %u/%u.");
}

// How one run ended.
struct RunResult {
  bool result = false;
  bool aborted = false;
  bool operator==(const RunResult&) const = default;
};
inline void PrintTo(const RunResult& run, std::ostream* out) {
  *out << "result " << run.result << " aborted " << run.aborted;
}

struct UpDownRig : ServiceRig {
  UpDownRig() {
    SetUpDownTexts(texts);
    identification.SetExpectedIdentity(kExpectedManufacturer, kExpectedDeviceType, kExpectedThirdByte);
    persistence.Initialize(&status, &frame, &container, nullptr, nullptr);
    EXPECT_TRUE(persistence.LockDataSet());
    persistence.ClearDirty();
    audit.EnableAudit();
    environment.m_pCommunicationService = &communication;
    environment.m_pParameters = &registry;
    environment.m_pCommonServices = &services;
    environment.m_pDTMBase = &frame;
    environment.m_pIdentificationService = &identification;
    environment.m_pDTMStatus = &status;
    environment.m_pPersistenceManager = &persistence;
    environment.m_pAuditService = &audit;
    environment.m_pContainerServices = &container;
    upload = std::make_unique<CHartUploadService>(environment);
    download = std::make_unique<CDownloadService>(environment);
    container.calls.Take();
  }
  ~UpDownRig() { persistence.UnlockDataSet(); }

  // The test description's lists.
  void FillLists() { CCommunicationServiceInitializer(upload.get(), download.get()).Initialize(); }

  // A cancel before the run: either for the request about to be queued (given after its invoke
  // id), or one left from an earlier request (given before the new invoke id).
  template <class Service>
  static void CancelBeforeRun(Service& service, bool cancelAfterInvokeId) {
    if (cancelAfterInvokeId) {
      service.SetInvokeId(L"request-2");
      service.Cancel(L"request-2");
    } else {
      service.Cancel(L"request-1");
      service.SetInvokeId(L"request-2");
    }
  }

  RunResult Upload() {
    RunResult run;
    OnWorker([&] { run.result = upload->PerformUploadFromDevice(run.aborted); });
    return run;
  }
  RunResult Download() {
    RunResult run;
    OnWorker([&] { run.result = download->PerformDownloadToDevice(run.aborted); });
    return run;
  }
  // The memory selected on the worker thread.
  ULONG WorkerSelection() {
    ULONG id = 0;
    OnWorker([&] { id = registry.GetSelectedMemoryId(); });
    return id;
  }

  // The frame's calls since the last Take, of the kinds given by their first word(s).
  Strings FrameCalls(std::initializer_list<const wchar_t*> kinds) {
    Strings picked;
    for (const std::wstring& line : frame.calls.Take())
      for (const wchar_t* kind : kinds)
        if (line.rfind(kind, 0) == 0) picked.push_back(line);
    return picked;
  }
  // The commands the device got, in order, since the last call.
  std::vector<int> Commands() {
    std::vector<int> commands;
    for (const frame::ReceivedHartRequest& request : device->Requests()) commands.push_back(request.command);
    device->ClearRequests();
    return commands;
  }
  // The memory's base buffer.
  static Bytes Buffer(CVirtualMemory& memory) {
    const CBinaryBuffer* buffer = memory.GetBuffer(false);
    return Bytes(buffer->GetData(), buffer->GetData() + buffer->GetLength());
  }
  Bytes OfflineBuffer() { return Buffer(offline); }
  Bytes OfflineValue(ULONG id) {
    CPrimitiveParameter* parameter = offline.GetPrimitiveParameter(id);
    const BYTE* raw = parameter->GetRawValue();
    return Bytes(raw, raw + parameter->GetValueWrapper()->GetSize());
  }
  // Every byte of the offline memory's edit copy set to seed + its offset, committed: edits applied
  // but not saved yet.
  void CommitOfflineEdit(BYTE seed) {
    offline.BeginEdit();
    CBinaryBuffer* edit = offline.GetBuffer(true);
    for (ULONG i = 0; i < edit->GetLength(); ++i) {
      const BYTE value = static_cast<BYTE>(seed + i);
      edit->Write(1, &value, i);
    }
    ASSERT_TRUE(offline.CommitEdit());
  }

  writers::ProcessSchemas schemas{writers::SchemaFolder("1.2.1")};
  UpDownFrame frame;
  DialogContainer container;
  RecordingDTMStatus status;
  CPersistenceManager persistence;
  CHARTIdentificationService identification{&access};
  CAuditService audit{&services, &frame};
  HookedCommunication communication{&service};
  CUpDownLoadEnvironment environment;
  std::unique_ptr<CHartUploadService> upload;
  std::unique_ptr<CDownloadService> download;
};

// The progress reports of a run with these percentages: running at each, done at 100.
inline Strings Progress(const wchar_t* title, std::initializer_list<int> percents) {
  Strings lines;
  for (int percent : percents)
    lines.push_back(L"progress " + std::wstring(title) + L" " + std::to_wstring(percent) +
                    (percent == 100 ? L" done" : L" running"));
  return lines;
}

}  // namespace devicemodel_test
