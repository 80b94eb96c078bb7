// CTransferServiceBase: what the upload and the download service share. It holds the services of
// the environment record, the cancel flag and the invoke id of the queued request, and the steps
// every transfer run takes the same way: logging, progress to the frame, the audit trail's start
// and end events, and refusing a device of another type.
//
// Threads: Cancel and SetInvokeId may come from the frame's thread while a run goes on in the
// request-queue thread. The cancel flag is atomic; a new invoke id clears it.
#pragma once

#include <atomic>
#include <mutex>

#include "DeviceModel/UpDownLoadEnvironment.h"
#include "platform/com/Bstr.h"
#include "platform/win32/WinTypes.h"

class CAuditTrailEvent;

class CTransferServiceBase {
 public:
  CTransferServiceBase(const CTransferServiceBase&) = delete;
  CTransferServiceBase& operator=(const CTransferServiceBase&) = delete;

  _bstr_t GetInvokeId();

 protected:
  // sourceFile names the service in failure locations; progressKey is the text shown with the
  // frame's progress.
  CTransferServiceBase(const CUpDownLoadEnvironment& environment, const char* sourceFile,
                       const wchar_t* progressKey);
  virtual ~CTransferServiceBase();

  // Stops the running (or the next) run before its next step; the invoke id decides nothing.
  void RequestCancel() { m_Cancel = true; }
  // Stores the invoke id of the request about to be queued and clears a cancel left from before.
  void StoreInvokeId(const _bstr_t& invokeId);
  bool IsCancelled() const { return m_Cancel.load(); }

  void Log(LONG levelCode, const _bstr_t& message, const _bstr_t& extra);
  // A frame that fails to show progress does not stop the run.
  void ReportProgress(USHORT percent);
  // Opens an audit transaction and logs the start event; false when there is no transaction.
  bool BeginAudit(CAuditTrailEvent& event, const wchar_t* text);
  // Logs the end event and closes the transaction BeginAudit opened.
  void EndAudit(CAuditTrailEvent& event, const wchar_t* text);
  // True when the connected device is of the expected type; otherwise ends the progress and
  // signals the error to the frame.
  bool CheckExpectedDevice();

  const char* const m_SourceFile;
  ICommonServices* m_pCommonServices;
  ICommunication* m_pCommunicationService;
  IDTMNotification* m_pDTMBase;
  IParameters* m_pParameters;
  IIdentificationService* m_pIdentificationService;
  IDTMStatus* m_pDTMStatus;
  CPersistenceManager* m_pPersistenceManager;
  IAuditService* m_pAuditService;
  IContainerServices* m_pContainerServices;
  std::atomic<bool> m_Cancel{false};

 private:
  const wchar_t* const m_ProgressKey;
  std::mutex m_InvokeIdLock;
  _bstr_t m_InvokeId;
};
