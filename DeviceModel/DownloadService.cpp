#include "DeviceModel/DownloadService.h"

#include "DeviceModel/AuditService.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/Communication.h"
#include "DeviceModel/HARTIdentificationService.h"
#include "DeviceModel/LookupService.h"
#include "DeviceModel/Parameters.h"
#include "documents/AuditTrailEvent.h"
#include "documents/UserDialog.h"
#include "dtmbase/AutoLock.h"
#include "dtmbase/DTMNotification.h"
#include "dtmbase/DTMStatus.h"
#include "dtmbase/PersistenceManager.h"
#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/LanguageSupport.h"
#include "platform/com/Format.h"
#include "platform/win32/Time.h"

namespace {

const char kSourceFile[] = ".\\DownloadService";
constexpr ULONG kOfflineMemory = 1;
constexpr LONG kAllDataLoaded = 3;
// The user dialog's numbers: a question with OK and Cancel, Cancel the default; OK as an answer.
constexpr LONG kMessageQuestion = 2;
constexpr LONG kButtonsOkCancel = 2;
constexpr LONG kDefaultCancel = 4;
constexpr LONG kAnswerOk = 4;

std::wstring Wide(const _bstr_t& text) { return text.length() ? text.wstr() : std::wstring(); }

}  // namespace

CDownloadService::CDownloadService(const CUpDownLoadEnvironment& environment)
    : m_pCommunicationService(environment.m_pCommunicationService),
      m_pCommonServices(environment.m_pCommonServices),
      m_pParameters(environment.m_pParameters),
      m_pDTMBase(environment.m_pDTMBase),
      m_pIdentificationService(environment.m_pIdentificationService),
      m_pPersistenceManager(environment.m_pPersistenceManager),
      m_pAuditService(environment.m_pAuditService),
      m_pDTMStatus(environment.m_pDTMStatus),
      m_pContainerServices(environment.m_pContainerServices) {}

CDownloadService::~CDownloadService() = default;

void CDownloadService::AddParameter(ULONG parameterId) { m_DownloadList.push_back(parameterId); }

void CDownloadService::Cancel(const _bstr_t&) { m_Cancel = true; }

void CDownloadService::SetInvokeId(const _bstr_t& invokeId) {
  std::lock_guard<std::mutex> lock(m_InvokeIdLock);
  m_InvokeId = invokeId;
  m_Cancel = false;
}

_bstr_t CDownloadService::GetInvokeId() {
  std::lock_guard<std::mutex> lock(m_InvokeIdLock);
  return m_InvokeId;
}

void CDownloadService::Log(LONG levelCode, const _bstr_t& message, const _bstr_t& extra) {
  if (m_pCommonServices && m_pCommonServices->GetLogger())
    m_pCommonServices->GetLogger()->Log(levelCode, message, extra);
}

void CDownloadService::ReportProgress(USHORT percent) {
  if (!m_pDTMBase) return;
  TryAndLog(L"", CATCH_LOCATION(kSourceFile), [&] {
    m_pDTMBase->SignalProgress(GetText(L"DOWNLOAD_SERVICE_PROGRESS"), static_cast<SHORT>(percent), percent != 100);
  });
}

bool CDownloadService::HandleUnappliedData() {
  bool result = false;
  TryAndLog(L"", CATCH_LOCATION(kSourceFile), [&] {
    if (!m_pParameters) return;
    IParameterBufferAdministration* administration = nullptr;
    {
      CAutoLock lock(m_pParameters->GetCriticalSection());
      IVirtualMemory* offline = m_pParameters->GetMemory(kOfflineMemory);
      administration = offline ? offline->GetBufferAdministration() : nullptr;
      if (!administration || !administration->HasUncommittedChanges()) {
        result = true;
        return;
      }
    }
    // The registry's lock is not held while the user decides: the other threads go on meanwhile.
    CUserDialog dialog(m_pContainerServices);
    const LONG answer =
        dialog.ShowDialog(kMessageQuestion, GetText(L"DOWNLOAD_SERVICE_PROGRESS"),
                          GetText(L"DOWNLOAD_SERVICE_UNAPPLIED_DATA"), kButtonsOkCancel, kDefaultCancel);
    if (answer != kAnswerOk) return;
    CAutoLock lock(m_pParameters->GetCriticalSection());
    administration->RevertEdit();
    m_pParameters->GetMemory(kOfflineMemory)->RunAllUpdaters();
    result = true;
  });
  return result;
}

void CDownloadService::DownloadParameters() {
  const size_t count = m_DownloadList.size();
  if (count == 0) {
    ReportProgress(50);
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    if (m_Cancel.load()) return;
    const ULONG id = m_DownloadList[i];
    try {
      if (!m_pCommunicationService) throw CBaseException(L"", 0x200, L"No communication service");
      m_pCommunicationService->WriteParameter(static_cast<LONG>(id), true);
    } catch (...) {
      const CBaseException error = TranslateCurrentException(L"");
      std::wstring name;
      if (m_pCommonServices && m_pCommonServices->GetNameLookup())
        name = Wide(m_pCommonServices->GetNameLookup()->GetNameForID(id));
      const std::wstring message = platform::FormatW(Wide(GetText(L"DOWNLOAD_SERVICE_ERROR_WRITING_PARAM")), name);
      // The same text as the upload's.
      Log(CDeviceModelLogger::kError, L"Error during upload", message.c_str());
      throw CBaseException(FormatLocation(L"CDownloadService::DownloadParameters", kSourceFile, __LINE__), error);
    }
    ReportProgress(static_cast<USHORT>(static_cast<double>(i) / static_cast<double>(count) * 100.0));
  }
}

bool CDownloadService::PerformDownloadToDevice(bool& aborted) {
  aborted = false;
  bool result = true;
  CAuditTrailEvent event;
  ReportProgress(0);
  bool audited = false;
  if (m_pAuditService && m_pAuditService->StartAuditTransaction()) {
    audited = true;
    TryAndLog(L"", CATCH_LOCATION(kSourceFile), [&] {
      event.InitFunctionEvent(L"Download started.");
      m_pAuditService->LogAuditTrailEvent(event.GetXML(), false);
    });
  }
  if (!m_pIdentificationService || !m_pIdentificationService->IsExpectedDeviceTypeConnected()) {
    ReportProgress(100);
    if (m_pDTMBase) {
      TryAndLog(L"", CATCH_LOCATION(kSourceFile), [&] { m_pDTMBase->SignalError(GetText(L"ERROR_CONNECTED_DEVICE")); });
    }
    result = false;
  } else {
    m_pSavedSelection = nullptr;
    bool endReported = false;
    const CBaseException error =
        TryAndTranslate(CODE_LOCATION(L"CDownloadService::PerformDownloadToDevice", kSourceFile), [&] {
          if (!m_pParameters) throw CBaseException(L"", 0x200, L"No parameter registry");
          Sleep(20);
          m_pSavedSelection = m_pParameters->GetSelectedMemory();
          m_pParameters->SelectMemory(kOfflineMemory);
          PrepareDownload();
          DownloadParameters();
          if (m_Cancel.load()) {
            // The DTM core ends the frame's progress of a cancelled download.
            m_Cancel = false;
            aborted = true;
            result = false;
          } else {
            ReportProgress(100);
            endReported = true;
            if (m_pDTMStatus) m_pDTMStatus->SetDataSetState(kAllDataLoaded);
          }
        });
    if (error.IsSet()) {
      LogException(L"", error);
      result = false;
      // The frame's progress ends on a failure too, once.
      if (!endReported) ReportProgress(100);
    }
    TryAndLog(L"", CATCH_LOCATION(kSourceFile), [&] {
      if (m_pSavedSelection) m_pParameters->SelectMemoryByName(m_pSavedSelection);
      if (m_pPersistenceManager) m_pPersistenceManager->SaveIfDirty();
    });
  }
  if (audited) {
    TryAndLog(L"", CATCH_LOCATION(kSourceFile), [&] {
      event.InitFunctionEvent(aborted  ? L"Download aborted."
                              : result ? L"Download finished."
                                       : L"Download finished with error.");
      m_pAuditService->LogAuditTrailEvent(event.GetXML(), false);
    });
    m_pAuditService->StopAuditTransaction();
  }
  return result;
}
