/*
 * Runs the bracketing steps of a device transfer: device check, progress reports and audit events.
 * A run that gets true from BeginAudit has an open transaction and must end it with EndAudit,
 * which uses the audit service without testing it. Calls that notify the frame or log an event are
 * wrapped so that their failure does not end the transfer.
 */
#include "DeviceModel/TransferServiceBase.h"

#include "DeviceModel/AuditService.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/HARTIdentificationService.h"
#include "documents/AuditTrailEvent.h"
#include "dtmbase/DTMNotification.h"
#include "foundation/CatchCascade.h"
#include "foundation/LanguageSupport.h"

CTransferServiceBase::CTransferServiceBase(const CUpDownLoadEnvironment& environment, const char* sourceFile,
                                           const wchar_t* progressKey)
    : m_SourceFile(sourceFile),
      m_pCommonServices(environment.m_pCommonServices),
      m_pCommunicationService(environment.m_pCommunicationService),
      m_pDTMBase(environment.m_pDTMBase),
      m_pParameters(environment.m_pParameters),
      m_pIdentificationService(environment.m_pIdentificationService),
      m_pDTMStatus(environment.m_pDTMStatus),
      m_pPersistenceManager(environment.m_pPersistenceManager),
      m_pAuditService(environment.m_pAuditService),
      m_pContainerServices(environment.m_pContainerServices),
      m_ProgressKey(progressKey) {}

CTransferServiceBase::~CTransferServiceBase() = default;

// Belongs before the request is queued. Called during a run, it would wipe out a cancel that the
// run has not yet noticed.
void CTransferServiceBase::StoreInvokeId(const _bstr_t& invokeId) {
  std::lock_guard<std::mutex> lock(m_InvokeIdLock);
  m_InvokeId = invokeId;
  m_Cancel = false;
}

_bstr_t CTransferServiceBase::GetInvokeId() {
  std::lock_guard<std::mutex> lock(m_InvokeIdLock);
  return m_InvokeId;
}

void CTransferServiceBase::Log(LONG levelCode, const _bstr_t& message, const _bstr_t& extra) {
  if (m_pCommonServices && m_pCommonServices->GetLogger())
    m_pCommonServices->GetLogger()->Log(levelCode, message, extra);
}

// Only 100 passes false as the last argument and so ends the progress; 40, for example, passes
// true.
void CTransferServiceBase::ReportProgress(USHORT percent) {
  if (!m_pDTMBase) return;
  TryAndLog(L"", CATCH_LOCATION(m_SourceFile), [&] {
    m_pDTMBase->SignalProgress(GetText(m_ProgressKey), static_cast<SHORT>(percent), percent != 100);
  });
}

bool CTransferServiceBase::BeginAudit(CAuditTrailEvent& event, const wchar_t* text) {
  if (!m_pAuditService || !m_pAuditService->StartAuditTransaction()) return false;
  TryAndLog(L"", CATCH_LOCATION(m_SourceFile), [&] {
    event.InitFunctionEvent(text);
    m_pAuditService->LogAuditTrailEvent(event.GetXML(), false);
  });
  // True even if the start event could not be logged, because the transaction is open and still
  // needs EndAudit.
  return true;
}

void CTransferServiceBase::EndAudit(CAuditTrailEvent& event, const wchar_t* text) {
  TryAndLog(L"", CATCH_LOCATION(m_SourceFile), [&] {
    event.InitFunctionEvent(text);
    m_pAuditService->LogAuditTrailEvent(event.GetXML(), false);
  });
  // Outside the guarded block, so a failed end event still closes the transaction.
  m_pAuditService->StopAuditTransaction();
}

bool CTransferServiceBase::CheckExpectedDevice() {
  // A missing identification service counts as a wrong device.
  if (m_pIdentificationService && m_pIdentificationService->IsExpectedDeviceTypeConnected()) return true;
  ReportProgress(100);
  if (m_pDTMBase) {
    TryAndLog(L"", CATCH_LOCATION(m_SourceFile), [&] { m_pDTMBase->SignalError(GetText(L"ERROR_CONNECTED_DEVICE")); });
  }
  return false;
}
