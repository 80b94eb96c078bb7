// The DTM's own COM interfaces beside the edit sessions: the requests of IDTMCore, the description
// getters of the parameter access, the method interaction, the observe parameters, and the core's
// observer of the device's tag.
#include "DeviceModel/DownloadService.h"
#include "DeviceModel/HARTDeviceModel.h"
#include "DeviceModel/ObserveService.h"
#include "DeviceModel/Operations.h"
#include "DeviceModel/Parameters.h"
#include "DeviceModel/UIService.h"
#include "DeviceModel/UploadService.h"
#include "DeviceModel/VirtualMemory.h"
#include "dtmbase/DTMStateMachine.h"
#include "dtmbase/UIManager.h"
#include "dtmcore/CoreCodes.h"
#include "dtmcore/DTMCoreImpl.h"
#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/Conversions.h"
#include "foundation/ErrorCodes.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"

namespace {

using namespace core_codes;

const char kSourceFile[] = ".\\CoreInterfaces";

// A successful write of the instrument mode.
constexpr LONG kInstrumentModeChangedCode = 0x10000000;

constexpr LONG kTagId = 2;

// COM treats a null BSTR as an empty string, so both are turned into the same empty text here and
// the code behind never sees a null pointer.
_bstr_t Text(BSTR value) { return value ? _bstr_t(value) : _bstr_t(L""); }

// Thrown inside a TryAndLog body, which logs it and reports failure; the exception does not cross
// the COM boundary. The noreturn mark tells the compiler that code after a null check runs only
// with a valid pointer.
[[noreturn]] void NoDeviceModel(const wchar_t* function) {
  throw CBaseException(function, DTM_E_NOT_INITIALIZED, L"No device model");
}

// The out text as a fresh copy for the caller.
void Hand(const _bstr_t& text, BSTR* out) { *out = text.copy(); }

}  // namespace

// --- IDTMCore -------------------------------------------------------------------------------------

HRESULT CDTMCoreImpl::UploadRequest(BSTR invokeId, BSTR, VARIANT_BOOL* accepted) {
  // S_OK is returned even for a refused upload, so a caller has to read accepted. It starts as
  // false and turns true only after the queue has taken the request; every earlier way out, an
  // exception included, leaves it false.
  if (!accepted) return E_POINTER;
  *accepted = VARIANT_FALSE;
  TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::UploadRequest", kSourceFile), [&] {
    VerifyCondition(IncomingCondition::IDtmOnlineParameter);
    IUploadService* upload = m_DeviceModel ? m_DeviceModel->GetUploadService() : nullptr;
    if (!upload) NoDeviceModel(L"CDTMCoreImpl::UploadRequest");
    // A refusal here comes before the id is stored and before the user interfaces hear anything,
    // so there is nothing to undo.
    if (!upload->HandleUnappliedData()) return;
    if (!m_RequestQueue.IsRunning()) m_RequestQueue.Start(this, &CDTMCoreImpl::ProcessRequest);
    // Cancel compares its id with this member, so the id is stored before the request is posted. A
    // later upload overwrites it, and the earlier id then no longer matches.
    m_UploadInvokeId = Text(invokeId);
    upload->SetInvokeId(m_UploadInvokeId);
    CUIManager* manager = GetUIManager();
    // Announced before posting, because once the queue holds the request its processing may begin
    // at once, and the end of the upload could otherwise be heard before its acceptance. If the
    // queue then refuses, code 503 with "Error" closes what 501 opened.
    if (manager) manager->NotifyAll(kUploadAcceptedCode, L"");
    // The request belongs to this function until the queue accepts it and must not be touched
    // after that. A refusing queue leaves it here, to be deleted.
    auto* request = new CommandRequest;
    request->kind = kUploadRequest;
    request->invokeId = m_UploadInvokeId;
    if (!m_RequestQueue.EnqueueFront(request)) {
      // The queue stops: the upload that the user interfaces heard of ends at once.
      delete request;
      if (manager) manager->NotifyAll(kUploadEndedCode, kError);
      return;
    }
    *accepted = VARIANT_TRUE;
  });
  return S_OK;
}

// Follows the same steps and the same contract as UploadRequest, with the download service, its
// own invoke id and the codes 500 and 502.
HRESULT CDTMCoreImpl::DownloadRequest(BSTR invokeId, BSTR, VARIANT_BOOL* accepted) {
  if (!accepted) return E_POINTER;
  *accepted = VARIANT_FALSE;
  TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::DownloadRequest", kSourceFile), [&] {
    VerifyCondition(IncomingCondition::IDtmOnlineParameter);
    IDownloadService* download = m_DeviceModel ? m_DeviceModel->GetDownloadService() : nullptr;
    if (!download) NoDeviceModel(L"CDTMCoreImpl::DownloadRequest");
    if (!download->HandleUnappliedData()) return;
    m_DownloadInvokeId = Text(invokeId);
    download->SetInvokeId(m_DownloadInvokeId);
    CUIManager* manager = GetUIManager();
    if (manager) manager->NotifyAll(kDownloadAcceptedCode, L"");
    // Start has to come before the post. Here it follows the notification, whereas the upload
    // starts the queue first.
    if (!m_RequestQueue.IsRunning()) m_RequestQueue.Start(this, &CDTMCoreImpl::ProcessRequest);
    auto* request = new CommandRequest;
    request->kind = kDownloadRequest;
    request->invokeId = m_DownloadInvokeId;
    // On a refusal the user interfaces get 502 with "Error", so that the announced download does
    // not stay open for them.
    if (!m_RequestQueue.EnqueueFront(request)) {
      delete request;
      if (manager) manager->NotifyAll(kDownloadEndedCode, kError);
      return;
    }
    *accepted = VARIANT_TRUE;
  });
  return S_OK;
}

// The result is true in every case that gets past the pointer check, also for an id that matches
// no transfer. A failure shows only in the E_FAIL return value.
HRESULT CDTMCoreImpl::Cancel(BSTR invokeId, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_TRUE;
  const bool done = TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::Cancel", kSourceFile), [&] {
    const _bstr_t id = Text(invokeId);
    // An empty id names no transfer, also before the first one.
    if (id.length() == 0 || !m_DeviceModel) return;
    CUIManager* manager = GetUIManager();
    // The upload is compared first, so if both transfers carry the same id only the upload is
    // cancelled. The service is called directly on the caller's thread, not through the request
    // queue, and the user interfaces then hear 503 with "Canceled"; for a download it is 502.
    if (id == m_UploadInvokeId) {
      if (IUploadService* upload = m_DeviceModel->GetUploadService()) upload->Cancel(id);
      if (manager) manager->NotifyAll(kUploadEndedCode, kCanceled);
    } else if (id == m_DownloadInvokeId) {
      if (IDownloadService* download = m_DeviceModel->GetDownloadService()) download->Cancel(id);
      if (manager) manager->NotifyAll(kDownloadEndedCode, kCanceled);
    }
  });
  return done ? S_OK : E_FAIL;
}

// --- IParameterAccess: the descriptions, on the caller's thread ------------------------------------

namespace {

// Runs a description getter in the logging form: E_POINTER for a null out, E_FAIL after a failure.
template <class Body>
HRESULT Describe(const _bstr_t& context, IDeviceModel* model, const wchar_t* function, BSTR* out, Body&& body) {
  // The out pointer is cleared before anything can fail and assigned only once the body has
  // returned its text. After a failure the caller therefore finds null, not a stale pointer that
  // it might free.
  if (!out) return E_POINTER;
  *out = nullptr;
  const bool done = TryAndLog(context, CODE_LOCATION(function, kSourceFile), [&] {
    // Checked once for all the getters, so their lambdas can use the service without a test of
    // their own.
    if (!model || !model->GetUIService()) NoDeviceModel(function);
    Hand(body(model->GetUIService()), out);
  });
  return done ? S_OK : E_FAIL;
}

}  // namespace

HRESULT CDTMCoreImpl::GetLayoutDescription(BSTR progId, LONG memoryId, BSTR* layout) {
  // GetUserInfo and Text are called inside the lambda, and so within Describe's TryAndLog: a
  // failure there is logged and becomes E_FAIL like one of the service itself. The getters below
  // rely on the same arrangement.
  return Describe(LogContext(), m_DeviceModel, L"CDTMCoreImpl::GetLayoutDescription", layout, [&](IUIService* ui) {
    return ui->GetLayoutDescription(GetUserInfo(), Text(progId), memoryId);
  });
}

HRESULT CDTMCoreImpl::GetViewDataOfView(BSTR progId, LONG memoryId, LONG viewId, BSTR* viewData) {
  return Describe(LogContext(), m_DeviceModel, L"CDTMCoreImpl::GetViewDataOfView", viewData, [&](IUIService* ui) {
    return ui->GetViewData(GetUserInfo(), Text(progId), memoryId, viewId);
  });
}

HRESULT CDTMCoreImpl::GetViewData(LONG memoryId, BSTR listOfControls, BSTR* viewData) {
  // This overload selects by a list of controls instead of by view, and takes neither user
  // information nor a progId.
  return Describe(LogContext(), m_DeviceModel, L"CDTMCoreImpl::GetViewData", viewData,
                  [&](IUIService* ui) { return ui->GetViewData(memoryId, Text(listOfControls)); });
}

HRESULT CDTMCoreImpl::GetParameterDescription(LONG memoryId, LONG parameterId, LONG* parameterType,
                                              BSTR* controlData) {
  // The type is checked and zeroed before Describe looks at controlData: a null controlData still
  // gives E_POINTER, but with the type already set to 0. The service writes the type straight into
  // the caller's variable, while the text comes back through Describe.
  if (!parameterType) return E_POINTER;
  *parameterType = 0;
  return Describe(LogContext(), m_DeviceModel, L"CDTMCoreImpl::GetParameterDescription", controlData, [&](IUIService* ui) {
    return ui->GetParameterDescription(memoryId, parameterId, parameterType);
  });
}

HRESULT CDTMCoreImpl::GetViewLayoutDescription(BSTR progId, LONG memoryId, LONG viewId, BSTR* layout) {
  return Describe(LogContext(), m_DeviceModel, L"CDTMCoreImpl::GetViewLayoutDescription", layout, [&](IUIService* ui) {
    return ui->GetViewLayoutDescription(GetUserInfo(), Text(progId), memoryId, viewId);
  });
}

// The result pointer is optional here, unlike in the getters. The service's answer is handed over
// even when it is not empty, and the call still returns S_OK; E_FAIL stands for an exception.
HRESULT CDTMCoreImpl::SetEngineeringValue(LONG memoryId, LONG parameterId, BSTR value, BSTR* result) {
  if (result) *result = nullptr;
  const bool done = TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::SetEngineeringValue", kSourceFile), [&] {
    IUIService* ui = m_DeviceModel ? m_DeviceModel->GetUIService() : nullptr;
    if (!ui) NoDeviceModel(L"CDTMCoreImpl::SetEngineeringValue");
    const _bstr_t answer = ui->SetEngineeringValue(memoryId, parameterId, Text(value));
    if (result) Hand(answer, result);
    // An empty answer counts as a successful write. Setting parameter 87 with an empty answer
    // notifies the user interfaces; with a text as the answer, or for another parameter, they hear
    // nothing from here.
    if (parameterId == kInstrumentModeId && answer.length() == 0)
      if (CUIManager* manager = GetUIManager()) manager->NotifyAll(kInstrumentModeChangedCode, L"");
  });
  return done ? S_OK : E_FAIL;
}

// Translates the function id in the call's XML: 3 gives 2, and 2 gives 1. For another id, or
// without the attribute, the call returns S_OK and leaves the value as it was, so a caller needs
// to set it beforehand to recognise that case.
HRESULT CDTMCoreImpl::MapFunctionId(BSTR functionCall, LONG* value) {
  if (!value) return E_POINTER;
  const bool done = TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::MapFunctionId", kSourceFile), [&] {
    // The XPath below needs the prefix func bound to the schema's namespace, so a manager with
    // just this binding is built for the one document.
    CNamespaceManager namespaces;
    namespaces.AddNamespace(L"func", L"x-schema:DTMFunctionsSchema.xml");
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(Text(functionCall), false, namespaces);
    if (!document) throw CBaseException(L"CDTMCoreImpl::MapFunctionId", DTM_E_INVALID_XML, L"");
    IXMLDOMNodePtr id = document->selectSingleNode(L"//@func:functionId");
    if (!id) return;
    switch (CConversions::to_long(id->Gettext())) {
      case 3:
        *value = 2;
        break;
      case 2:
        *value = 1;
        break;
      default:
        break;
    }
  });
  return done ? S_OK : E_FAIL;
}

// --- IMethodInteraction ---------------------------------------------------------------------------

HRESULT CDTMCoreImpl::ExecuteMethod(BSTR callerProgId, BSTR methodName, VARIANT_BOOL* accepted) {
  // Accepted means that the method request was queued, not that the method ran or succeeded.
  // Unlike the transfers, this call does not start a queue that is not running.
  if (!accepted) return E_POINTER;
  *accepted = VARIANT_FALSE;
  TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::ExecuteMethod", kSourceFile), [&] {
    auto* request = new CommandRequest;
    request->kind = kMethodRequest;
    request->text = Text(methodName);
    request->caller = Text(callerProgId);
    // Before the communication is set, or while the queue stops, no method can run: the user
    // interface must not wait for its pages.
    if (!m_RequestQueue.Enqueue(request)) {
      delete request;
      return;
    }
    *accepted = VARIANT_TRUE;
  });
  return S_OK;
}

HRESULT CDTMCoreImpl::CancelMethod(BSTR, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  const bool done = TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::CancelMethod", kSourceFile), [&] {
    if (!m_DeviceModel) NoDeviceModel(L"CDTMCoreImpl::CancelMethod");
    COperations* operations = m_DeviceModel->GetOperations();
    // Cancelling when no method runs is no error: the result is still true. It becomes false only
    // when the device model is missing or a call throws. The request goes directly to the
    // operations object, not through the queue.
    if (operations && operations->IsMethodRunning()) operations->CancelMethod();
    *result = VARIANT_TRUE;
  });
  return done ? S_OK : E_FAIL;
}

HRESULT CDTMCoreImpl::SetMethodResponse(BSTR response, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  const bool done = TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::SetMethodResponse", kSourceFile), [&] {
    if (!m_DeviceModel) NoDeviceModel(L"CDTMCoreImpl::SetMethodResponse");
    // True as the result says only that nothing failed, since it is also given when there is no
    // operations object. A null response is passed on as an empty text.
    if (COperations* operations = m_DeviceModel->GetOperations()) operations->SetMethodResponse(Text(response));
    *result = VARIANT_TRUE;
  });
  return done ? S_OK : E_FAIL;
}

// --- IObserveUIAccess -----------------------------------------------------------------------------

HRESULT CDTMCoreImpl::GetObserveUIParams(BSTR* parameters) {
  if (!parameters) return E_POINTER;
  *parameters = nullptr;
  const bool done = TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::GetObserveUIParams", kSourceFile), [&] {
    // Needs the observe service and not the UI service, which is why it repeats the steps of
    // Describe instead of using it.
    IObserveService* observe = m_DeviceModel ? m_DeviceModel->GetObserveService() : nullptr;
    if (!observe) NoDeviceModel(L"CDTMCoreImpl::GetObserveUIParams");
    Hand(observe->GetObserveUIParams(), parameters);
  });
  return done ? S_OK : E_FAIL;
}

// --- IParameterObserver: the device's tag ---------------------------------------------------------

void CDTMCoreImpl::TakeDeviceTag(LONG parameterId) {
  // Has no TryAndLog of its own; an exception from the parameter lookup ends in that of the
  // calling observer method.
  if (parameterId != kTagId || !m_DeviceModel) return;
  // The notification brings only numbers, so the text is read back, always from the online memory.
  // The tag is stored before the signal, so whoever reacts to it finds the new one.
  const _bstr_t tag = m_DeviceModel->GetParameters()
                          ->GetMemory(kOnlineMemoryId)
                          ->GetPrimitiveParameter(kTagId)
                          ->GetEngineeringValue();
  m_Tag.SetValue(tag);
  SignalParameterChanged();
}

// Takes over the tag and signals the change, but posts no request; only the raw value path does
// that.
void CDTMCoreImpl::OnValueSet(LONG parameterId, LONG) {
  TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::OnValueSet", kSourceFile), [&] { TakeDeviceTag(parameterId); });
}

void CDTMCoreImpl::OnRawValueSet(LONG parameterId, LONG) {
  TryAndLog(LogContext(), CODE_LOCATION(L"CDTMCoreImpl::OnRawValueSet", kSourceFile), [&] {
    // TakeDeviceTag makes the same check but cannot tell its caller about it. Without this line
    // every raw value set would post a tag request.
    if (parameterId != kTagId) return;
    TakeDeviceTag(parameterId);
    // The request carries nothing but its kind, as the tag itself is already in m_Tag. If the
    // queue refuses it, it is deleted without further notice; the stored tag and the signal stay
    // valid.
    auto* request = new CommandRequest;
    request->kind = kTagChangedRequest;
    if (!m_RequestQueue.Enqueue(request)) delete request;
  });
}
