/*
 * Writes the queued parameter ids to the device one after another, with the offline memory
 * selected for the duration of the run. A run opens an audit event, checks the device, switches
 * the memory, writes the list, then restores the earlier selection, saves and closes the audit.
 * Errors from the write loop are caught one level up, so this closing work also follows a failure
 * or a cancel.
 */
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
// Compared with the dialog's return value; it shares the number 4 with the default-button argument
// above, but the two are not interchangeable.
constexpr LONG kAnswerOk = 4;

// An empty _bstr_t may hold a null pointer, from which a std::wstring must not be built, so length
// 0 takes its own path.
std::wstring Wide(const _bstr_t& text) { return text.length() ? text.wstr() : std::wstring(); }

}  // namespace

CDownloadService::CDownloadService(const CUpDownLoadEnvironment& environment)
    : CTransferServiceBase(environment, kSourceFile, L"DOWNLOAD_SERVICE_PROGRESS") {}

CDownloadService::~CDownloadService() = default;

// Ids are written in the order added and a duplicate is written twice. A run does not empty the
// list, so a later run writes it again.
void CDownloadService::AddParameter(ULONG parameterId) { m_DownloadList.push_back(parameterId); }

bool CDownloadService::HandleUnappliedData() {
  // Stays false when there is no parameter registry or something throws, so the download is then
  // not queued.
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
    // Has to follow the revert, so that the updaters work on the restored values rather than the
    // discarded edits.
    m_pParameters->GetMemory(kOfflineMemory)->RunAllUpdaters();
    result = true;
  });
  return result;
}

void CDownloadService::DownloadParameters() {
  const size_t count = m_DownloadList.size();
  if (count == 0) {
    // An empty list is no error: the caller still goes on to report 100 and success.
    ReportProgress(50);
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    if (IsCancelled()) return;
    const ULONG id = m_DownloadList[i];
    try {
      // Thrown inside the try, so a missing service is logged and wrapped with the parameter's
      // name just like a failed write.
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
      // The first failing parameter ends the loop; the ids behind it are not attempted.
      throw CBaseException(FormatLocation(L"CDownloadService::DownloadParameters", kSourceFile, __LINE__), error);
    }
    // Uses the index before it is incremented: four parameters give 0, 25, 50 and 75, and the
    // caller adds the 100.
    ReportProgress(static_cast<USHORT>(static_cast<double>(i) / static_cast<double>(count) * 100.0));
  }
}

bool CDownloadService::PerformDownloadToDevice(bool& aborted) {
  aborted = false;
  bool result = true;
  CAuditTrailEvent event;
  ReportProgress(0);
  const bool audited = BeginAudit(event, L"Download started.");
  if (!CheckExpectedDevice()) {
    result = false;
  } else {
    // Cleared first, so that a failure before the selection is read cannot restore a pointer left
    // from an earlier run.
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
          // Also reached when the cancel arrives during the last write; the run then counts as
          // aborted although the whole list was written.
          if (IsCancelled()) {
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
    // Guarded separately, so a failure while restoring or saving is logged without changing the
    // result.
    TryAndLog(L"", CATCH_LOCATION(kSourceFile), [&] {
      if (m_pSavedSelection) m_pParameters->SelectMemoryByName(m_pSavedSelection);
      if (m_pPersistenceManager) m_pPersistenceManager->SaveIfDirty();
    });
  }
  if (audited) {
    // Tests aborted first, because a cancel sets result to false as well and would otherwise be
    // recorded as an error.
    EndAudit(event, aborted  ? L"Download aborted."
                    : result ? L"Download finished."
                             : L"Download finished with error.");
  }
  return result;
}
