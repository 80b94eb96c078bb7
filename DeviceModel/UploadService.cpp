/*
 * Runs an upload as one fixed sequence around an exchangeable transfer step. After the device
 * check it selects the offline memory, copies the before image and reads the parameters, then
 * either runs the updaters and sets the data-set state or writes the image back. RunUpload owns
 * the sequence; the public entry hands it a form that says what to transfer. TryAndTranslate turns
 * an exception into a value, so restoring the selection and closing the audit entry follow
 * success, cancel and failure alike. The registry's lock is taken around the memory steps and is
 * not held by this code during the device reads.
 */
#include "DeviceModel/UploadService.h"

#include "DeviceModel/AuditService.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/Communication.h"
#include "DeviceModel/HARTIdentificationService.h"
#include "DeviceModel/LookupService.h"
#include "DeviceModel/Parameters.h"
#include "documents/AuditTrailEvent.h"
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

const char kSourceFile[] = ".\\UploadService";
constexpr ULONG kOfflineMemory = 1;
// The FDT data-set state "allDataLoaded".
constexpr LONG kAllDataLoaded = 3;

_bstr_t Location(const wchar_t* function, LONG line) { return FormatLocation(function, kSourceFile, line); }

// The length is tested first, so an empty text does not depend on what wstr() returns for it.
std::wstring Wide(const _bstr_t& text) { return text.length() ? text.wstr() : std::wstring(); }

}  // namespace

CUploadService::CUploadService(const CUpDownLoadEnvironment& environment)
    : CTransferServiceBase(environment, kSourceFile, L"UPLOAD_SERVICE_PROGRESS") {}

CUploadService::~CUploadService() = default;

// Duplicates are kept: an id added twice is read twice and counts twice in the progress. No method
// of this class empties the list, so a later run reads it again.
void CUploadService::AddParameter(ULONG parameterId) { m_UploadList.push_back(parameterId); }

// Fetches the offline memory by its id, so the result does not depend on which memory is selected
// at the moment.
bool CUploadService::HandleUnappliedData() {
  TryAndLog(L"", CATCH_LOCATION(kSourceFile), [&] {
    if (!m_pParameters) return;
    CAutoLock lock(m_pParameters->GetCriticalSection());
    IVirtualMemory* offline = m_pParameters->GetMemory(kOfflineMemory);
    IParameterBufferAdministration* administration = offline ? offline->GetBufferAdministration() : nullptr;
    if (administration && administration->HasUncommittedChanges()) administration->RevertEdit();
  });
  return true;
}

// --- helpers ------------------------------------------------------------------------------------------

_bstr_t CUploadService::NameForId(ULONG id) {
  if (!m_pCommonServices || !m_pCommonServices->GetNameLookup()) return L"";
  return m_pCommonServices->GetNameLookup()->GetNameForID(id);
}

// The transfer passes a zero-based index: three parameters give 0, 33 and 66. The final 100 comes
// from RunUpload, after the cancel check.
USHORT CUploadService::Percent(size_t index, size_t total) {
  if (total == 0) return 0;
  return static_cast<USHORT>(static_cast<double>(index) / static_cast<double>(total) * 100.0);
}

// A missing service is thrown inside the try block, so it is logged with name and id like a failed
// read. The caller passes its own function name, and the location added to the exception therefore
// points to the transfer and not to this helper.
void CUploadService::ReadListedParameter(ULONG parameterId, const wchar_t* function) {
  try {
    if (!m_pCommunicationService) throw CBaseException(L"", 0x200, L"No communication service");
    m_pCommunicationService->ReadParameter(static_cast<LONG>(parameterId));
  } catch (...) {
    const CBaseException error = TranslateCurrentException(L"");
    const _bstr_t pattern = GetText(L"UPLOAD_SERVICE_ERROR_READING_PARAM");
    const std::wstring name = Wide(NameForId(parameterId));
    const std::wstring message = platform::FormatW(Wide(pattern), name, static_cast<LONG>(parameterId));
    Log(CDeviceModelLogger::kError, L"Error during upload", message.c_str());
    throw CBaseException(Location(function, __LINE__), error);
  }
}

// --- the before image -------------------------------------------------------------------------------

void CUploadService::TakeBeforeImage() {
  // The modified flag is read under the same lock as the copy, so both describe one state. Without
  // a buffer administration nothing is marked as taken, and ApplyBeforeImage later does nothing.
  CAutoLock lock(m_pParameters->GetCriticalSection());
  IVirtualMemory* selected = m_pParameters->GetSelectedMemory();
  IParameterBufferAdministration* administration = selected ? selected->GetBufferAdministration() : nullptr;
  if (!administration) return;
  administration->CopyOut(&m_BeforeImage);
  m_ModifiedAtBeforeImage = administration->IsModified();
  m_BeforeImageTaken = true;
}

// Writes to the selected memory, so it must run before RunUpload puts the earlier selection back.
void CUploadService::ApplyBeforeImage() {
  // Only an image of this run is written back: an old one, or none, would overwrite the memory with
  // values it never had.
  if (!m_BeforeImageTaken) return;
  CAutoLock lock(m_pParameters->GetCriticalSection());
  IVirtualMemory* selected = m_pParameters->GetSelectedMemory();
  IParameterBufferAdministration* administration = selected ? selected->GetBufferAdministration() : nullptr;
  if (!administration) return;
  // The updaters work on the restored values before the commit. The modified flag is settled after
  // all three steps, so a mark left by one of them goes too.
  administration->CopyIn(&m_BeforeImage);
  selected->RunAllUpdaters();
  administration->CommitEdit();
  // The memory is as modified as it was before the upload: edits committed but not saved yet must
  // still make the data set dirty.
  if (!m_ModifiedAtBeforeImage) administration->ClearModified();
}

// --- the run --------------------------------------------------------------------------------------------

bool CUploadService::PerformUploadFromDevice(bool& aborted) {
  return RunUpload(aborted,
                   UploadForm{L"CUploadService::PerformUploadFromDevice", [this] { UploadParameters(); }, true, true});
}

// A cancel is noticed between reads; a read already begun is completed. The early return raises no
// error, because RunUpload tests the flag again, which also catches a cancel during the last read.
// An empty list counts as a successful transfer.
void CUploadService::UploadParameters() {
  const size_t count = m_UploadList.size();
  if (count == 0) {
    ReportProgress(50);
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    if (IsCancelled()) return;
    ReadListedParameter(m_UploadList[i], L"CUploadService::UploadParameters");
    ReportProgress(Percent(i, count));
  }
}

bool CUploadService::RunUpload(bool& aborted, const UploadForm& form) {
  aborted = false;
  bool result = true;
  CAuditTrailEvent event;
  ReportProgress(0);
  const bool audited = BeginAudit(event, L"Upload started.");
  if (!CheckExpectedDevice()) {
    result = false;
  } else {
    // Leftovers of an earlier run are cleared first. A failure before the selection is saved or
    // the image is copied then finds null and false, and nothing is restored from old data.
    m_pSavedSelection = nullptr;
    m_BeforeImageTaken = false;
    bool endReported = false;
    const CBaseException error = TryAndTranslate(CODE_LOCATION(form.location, kSourceFile), [&] {
      if (!m_pParameters) throw CBaseException(L"", 0x200, L"No parameter registry");
      Sleep(20);
      // The selection is saved before SelectMemory replaces it, and the image is taken afterwards
      // because TakeBeforeImage copies whatever memory is selected.
      m_pSavedSelection = m_pParameters->GetSelectedMemory();
      m_pParameters->SelectMemory(kOfflineMemory);
      TakeBeforeImage();
      PrepareUpload();
      form.transfer();
      if (IsCancelled()) {
        aborted = true;
        ReportProgress(100);
        // Set before ApplyBeforeImage: if the write-back throws, the failure branch below does not
        // report the end a second time.
        endReported = true;
        m_Cancel = false;
        ApplyBeforeImage();
        result = false;
      } else {
        if (form.runUpdatersOnSuccess) {
          CAutoLock lock(m_pParameters->GetCriticalSection());
          if (IVirtualMemory* selected = m_pParameters->GetSelectedMemory()) selected->RunAllUpdaters();
        }
        ReportProgress(100);
        endReported = true;
        if (m_pDTMStatus) m_pDTMStatus->SetDataSetState(kAllDataLoaded);
      }
    });
    if (error.IsSet()) {
      if (form.logFailure) LogException(L"", error);
      // Guarded separately, so a failing write-back is logged and the progress, selection and
      // audit steps still follow.
      TryAndLog(L"", CATCH_LOCATION(kSourceFile), [&] { ApplyBeforeImage(); });
      result = false;
      // The frame's progress ends on a failure too, once.
      if (!endReported) ReportProgress(100);
    }
    // A saved selection is non-null only if m_pParameters was set, so that pointer needs no test
    // of its own here. Saving follows a failed run as well as a successful one, but not a
    // cancelled one.
    TryAndLog(L"", CATCH_LOCATION(kSourceFile), [&] {
      if (m_pSavedSelection) m_pParameters->SelectMemoryByName(m_pSavedSelection);
      if (!aborted && m_pPersistenceManager) {
        m_pPersistenceManager->SetDirty();
        m_pPersistenceManager->SaveIfDirty();
      }
    });
  }
  if (audited) {
    // The cancel is tested first because a cancelled run also has a false result.
    EndAudit(event, aborted  ? L"Upload aborted. Before image was applied."
                    : result ? L"Upload finished."
                             : L"Error during Upload. Before image was applied.");
  }
  return result;
}
