// The posters of the core's device work that the DTM's own interfaces offer: upload, download and
// their cancel (IDTMCore), and a device method for a user interface (IMethodInteraction). Each
// returns at once; the work runs on the request queue's worker (CDTMCoreImpl::ProcessRequest).
#include "DeviceModel/DownloadService.h"
#include "DeviceModel/HARTDeviceModel.h"
#include "DeviceModel/UploadService.h"
#include "dtmbase/DTMStateMachine.h"
#include "dtmbase/UIManager.h"
#include "dtmcore/DTMCoreImpl.h"
#include "foundation/CatchCascade.h"

namespace {

// Handed to CODE_LOCATION together with each method's own name, so a log entry can be traced back
// to its poster.
const char kSourceFile[] = ".\\CoreRequestPosters";

// The user interfaces hear that a download (500) or an upload (501) was queued; 502 and 503 tell
// its end, or its cancel.
constexpr LONG kDownloadQueuedCode = 500;
constexpr LONG kUploadQueuedCode = 501;
constexpr LONG kDownloadEndedCode = 502;
constexpr LONG kUploadEndedCode = 503;
// Kinds stored in CommandRequest::kind. They share the values 0 and up with nothing above: the 50x
// codes go to the user interfaces, these go to the queue.
constexpr LONG kUploadRequest = 0;
constexpr LONG kDownloadRequest = 1;
constexpr LONG kMethodRequest = 5;

// The caller owns the returned request until the queue takes it. If enqueueing returns false, the
// caller must delete it, as the posters below do.
CommandRequest* NewRequest(LONG kind, const _bstr_t& invokeId) {
  auto* request = new CommandRequest;
  request->kind = kind;
  request->invokeId = invokeId;
  return request;
}

}  // namespace

// The second argument is ignored. The HRESULT is S_OK even when the upload is refused, so callers
// must read accepted, which starts as VARIANT_FALSE.
HRESULT CDTMCoreImpl::UploadRequest(BSTR invokeId, BSTR, VARIANT_BOOL* accepted) {
  if (!accepted) return E_POINTER;
  *accepted = VARIANT_FALSE;
  TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::UploadRequest", kSourceFile), [&] {
    VerifyCondition(IncomingCondition::IDtmOnlineParameter);
    IUploadService* upload = m_DeviceModel ? m_DeviceModel->GetUploadService() : nullptr;
    // A missing device model, a missing service or a refusal by HandleUnappliedData ends here,
    // before an id is stored or a user interface is notified.
    if (!upload || !upload->HandleUnappliedData()) return;
    if (!m_RequestQueue.IsRunning()) m_RequestQueue.Start(this, &CDTMCoreImpl::ProcessRequest);
    const _bstr_t id(invokeId);
    // Cancel compares its argument with this id, so it is stored before the request can reach the
    // worker.
    m_UploadInvokeId = id;
    upload->SetInvokeId(id);
    if (CUIManager* manager = GetUIManager()) manager->NotifyAll(kUploadQueuedCode, L"");
    *accepted = VARIANT_TRUE;
    CommandRequest* request = NewRequest(kUploadRequest, id);
    if (!m_RequestQueue.EnqueueFront(request)) delete request;
  });
  return S_OK;
}

HRESULT CDTMCoreImpl::DownloadRequest(BSTR invokeId, BSTR, VARIANT_BOOL* accepted) {
  if (!accepted) return E_POINTER;
  *accepted = VARIANT_FALSE;
  TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::DownloadRequest", kSourceFile), [&] {
    VerifyCondition(IncomingCondition::IDtmOnlineParameter);
    IDownloadService* download = m_DeviceModel ? m_DeviceModel->GetDownloadService() : nullptr;
    if (!download || !download->HandleUnappliedData()) return;
    const _bstr_t id(invokeId);
    m_DownloadInvokeId = id;
    download->SetInvokeId(id);
    if (CUIManager* manager = GetUIManager()) manager->NotifyAll(kDownloadQueuedCode, L"");
    // The worker is started on demand. A queue that is already running is left alone, so a second
    // request joins the same worker.
    if (!m_RequestQueue.IsRunning()) m_RequestQueue.Start(this, &CDTMCoreImpl::ProcessRequest);
    CommandRequest* request = NewRequest(kDownloadRequest, id);
    // accepted turns true only after the queue has taken the request; a refused one is still owned
    // here and is deleted.
    if (!m_RequestQueue.EnqueueFront(request)) {
      delete request;
      return;
    }
    *accepted = VARIANT_TRUE;
  });
  return S_OK;
}

// The result is set to VARIANT_TRUE up front and no path changes it, so an id that matches neither
// transfer also yields true.
HRESULT CDTMCoreImpl::Cancel(BSTR invokeId, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_TRUE;
  TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::Cancel", kSourceFile), [&] {
    const _bstr_t id(invokeId);
    CUIManager* manager = GetUIManager();
    // The upload is tested first: if both transfers were queued under the same id "A", Cancel("A")
    // reaches the upload service alone.
    if (id == m_UploadInvokeId) {
      if (IUploadService* upload = m_DeviceModel ? m_DeviceModel->GetUploadService() : nullptr) upload->Cancel(id);
      if (manager) manager->NotifyAll(kUploadEndedCode, L"Canceled");
    } else if (id == m_DownloadInvokeId) {
      if (IDownloadService* download = m_DeviceModel ? m_DeviceModel->GetDownloadService() : nullptr)
        download->Cancel(id);
      if (manager) manager->NotifyAll(kDownloadEndedCode, L"Canceled");
    }
  });
  return S_OK;
}

HRESULT CDTMCoreImpl::ExecuteMethod(BSTR callerProgId, BSTR methodName, VARIANT_BOOL* accepted) {
  if (!accepted) return E_POINTER;
  *accepted = VARIANT_FALSE;
  TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::ExecuteMethod", kSourceFile), [&] {
    auto* request = new CommandRequest;
    request->kind = kMethodRequest;
    // _bstr_t copies the text. The copies are needed because this method returns, and the caller
    // may free its strings, before the worker reads the request.
    request->text = _bstr_t(methodName);
    request->caller = _bstr_t(callerProgId);
    if (!m_RequestQueue.Enqueue(request)) delete request;
    *accepted = VARIANT_TRUE;
  });
  return S_OK;
}
