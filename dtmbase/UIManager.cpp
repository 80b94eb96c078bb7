#include "dtmbase/UIManager.h"

#include "dtmbase/AutoLock.h"
#include "dtmbase/ContainerServices.h"
#include "dtmbase/DTMNotification.h"
#include "dtmbase/Function.h"
#include "foundation/CatchCascade.h"
#include "foundation/Conversions.h"
#include "foundation/GIT.h"
#include "foundation/Logger.h"
#include "foundation/StringUtilities.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"
#include "platform/com/Variant.h"
#include "platform/fdt/Fdt.h"

namespace {

const char kFile[] = ".\\UIManager";
const wchar_t kFunctionKeySuffix[] = L"=FunctionId";

const wchar_t kFunctionCallTemplate[] =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMFunctionCallSchema.xml' "
    L"xmlns:func='x-schema:DTMFunctionsSchema.xml' xmlns:appId='x-schema:FDTApplicationIdSchema.xml' "
    L"xmlns:ops='x-schema:FDTOperationPhaseSchema.xml'><FDTFunctionCall func:functionId='0'/></FDT>";

// The key of a function's control: the ProgID, ".", the function id in decimal and "=FunctionId".
_bstr_t FunctionKey(const _bstr_t& progId, LONG functionId) {
  return progId + _bstr_t(L".") + CConversions::to_long_string(functionId) + _bstr_t(kFunctionKeySuffix);
}

}  // namespace

void CUIManager::_Notification::Execute() {
  IUnknown* fetched = GetGIT()->GetInterfaceFromGlobal(m_Cookie, IID_IDtmActiveXControl);
  if (!fetched) return;  // a stale cookie: the control is gone
  IDtmActiveXControlPtr control;
  control.Attach(static_cast<IDtmActiveXControl*>(fetched));
  IUpdateUIPtr update;
  if (FAILED(control->QueryInterface(IID_IUpdateUI, reinterpret_cast<void**>(&update))) || !update) return;
  _variant_t data(m_Data);
  update->UpdateUI(m_Code, data);
}

void CUIManager::_CloseActiveXRequestFunctionObject::Execute() { m_ContainerServices->CloseActiveXRequest(m_InvokeId, false); }

CUIManager::CUIManager() { InitializeCriticalSection(&m_Lock); }

CUIManager::~CUIManager() {
  m_ContainerServices = nullptr;
  m_Notification = nullptr;
  m_Queue.Stop(true);
  for (_RegisteredUserControl* control : m_Controls) {
    TryAndLog(L"", CATCH_LOCATION(kFile), [&] { GetGIT()->RevokeInterfaceFromGlobal(control->cookie); });
    delete control;
  }
  m_Controls.clear();
  DeleteCriticalSection(&m_Lock);
}

void CUIManager::Initialize(IContainerServices* containerServices, IDTMNotification* notification) {
  m_ContainerServices = containerServices;
  m_Notification = notification;
  m_Queue.Start(this, &CUIManager::HandleNotification);
}

void CUIManager::RegisterControl(const _bstr_t& key, const _bstr_t& invokeId, IUnknown* control) {
  auto* record = new _RegisteredUserControl{0, invokeId, key};
  TryAndLog(L"", CATCH_LOCATION(kFile),
            [&] { record->cookie = GetGIT()->RegisterInterface(control, IID_IDtmActiveXControl); });
  {
    CAutoLock lock(&m_Lock);
    m_Controls.push_back(record);
    ++m_RegisteredCount;
  }
  // A function's availability depends on its open control.
  if (m_Notification) m_Notification->SignalFunctionChanged();
}

void CUIManager::UnregisterControl(const _bstr_t& invokeId) {
  _RegisteredUserControl* removed = nullptr;
  {
    CAutoLock lock(&m_Lock);
    for (auto it = m_Controls.begin(); it != m_Controls.end(); ++it) {
      if (CStringUtilities::Compare((*it)->invokeId, invokeId, true)) {
        removed = *it;
        m_Controls.erase(it);
        break;
      }
    }
    if (!removed) return;
    // A control without a cookie has nothing queued: only the last control's leaving purges then.
    if (m_Controls.empty()) {
      PurgeNotifications(0);
    } else if (removed->cookie != 0) {
      PurgeNotifications(removed->cookie);
    }
  }
  DestroyControl(removed);
  bool shutDown;
  {
    CAutoLock lock(&m_Lock);
    shutDown = m_ShutDown;
  }
  if (!shutDown && m_Notification) m_Notification->SignalFunctionChanged();
}

void CUIManager::NotifyAll(LONG code, const _bstr_t& data) noexcept {
  TryAndLog(L"", CATCH_LOCATION(kFile), [&] {
    CAutoLock lock(&m_Lock);
    if (m_ShutDown) return;
    for (_RegisteredUserControl* control : m_Controls) Post(control->cookie, code, data);
  });
}

void CUIManager::NotifyControl(const _bstr_t& key, LONG code, const _bstr_t& data) noexcept {
  TryAndLog(L"", CATCH_LOCATION(kFile), [&] {
    CAutoLock lock(&m_Lock);
    if (m_ShutDown) return;
    if (_RegisteredUserControl* control = FindControl(key, -1)) Post(control->cookie, code, data);
  });
}

void CUIManager::Post(DWORD cookie, LONG code, const _bstr_t& data) {
  if (cookie == 0) return;  // a control that is not in the table cannot be reached
  auto* notification = new _Notification(cookie, code, data);
  // A queue whose thread does not run refuses it: the notification is dropped.
  if (!m_Queue.Enqueue(notification)) delete notification;
}

void CUIManager::HandleNotification(_Notification* notification) {
  TryAndLog(L"", CATCH_LOCATION(kFile), [&] { notification->Execute(); });
}

bool CUIManager::IsControlRegistered(const _bstr_t& progId, LONG functionId) noexcept {
  bool found = false;
  TryAndLog(L"", CATCH_LOCATION(kFile), [&] {
    const _bstr_t key = FunctionKey(progId, functionId);
    CAutoLock lock(&m_Lock);
    for (_RegisteredUserControl* control : m_Controls) {
      if (CStringUtilities::EndsWith(control->key, kFunctionKeySuffix) &&
          CStringUtilities::Compare(control->key, key, false)) {
        found = true;
        return;
      }
    }
  });
  return found;
}

bool CUIManager::IsBusy() {
  CAutoLock lock(&m_Lock);
  return m_RegisteredCount > 0;
}

CUIManager::_RegisteredUserControl* CUIManager::FindControl(const _bstr_t& key, LONG functionId) {
  _RegisteredUserControl* found = nullptr;
  TryAndLog(L"", CATCH_LOCATION(kFile), [&] {
    const _bstr_t functionKey = FunctionKey(key, functionId);
    CAutoLock lock(&m_Lock);
    for (_RegisteredUserControl* control : m_Controls) {
      const bool isFunctionKey = CStringUtilities::EndsWith(control->key, kFunctionKeySuffix);
      if (CStringUtilities::Compare(control->key, isFunctionKey ? functionKey : key, false)) {
        found = control;
        return;
      }
    }
  });
  return found;
}

void CUIManager::DestroyControl(_RegisteredUserControl* control) {
  const _bstr_t invokeId = control->invokeId;
  const DWORD cookie = control->cookie;
  delete control;
  TryAndLog(L"", CATCH_LOCATION(kFile), [&] { GetGIT()->RevokeInterfaceFromGlobal(cookie); });
  {
    CAutoLock lock(&m_Lock);
    --m_RegisteredCount;
  }
  TryAndLog(L"", CATCH_LOCATION(kFile), [&] {
    if (m_Notification) m_Notification->SingalApplicationClosed(invokeId);
    GetLogger()->Log(LOG_LEVEL_LIBRARY_TRACE, L"", FormatLocation(L"CUIManager::DestroyControl", kFile, __LINE__),
                     L"ActiveX is released", L"");
  });
}

void CUIManager::PurgeNotifications(DWORD cookie) {
  m_Queue.Pause(true);
  m_Queue.RemoveIf(PredicateRemoveNotification(cookie));
  m_Queue.Resume();
}

std::vector<_bstr_t> CUIManager::GetInvokeIds() {
  CAutoLock lock(&m_Lock);
  std::vector<_bstr_t> invokeIds;
  for (_RegisteredUserControl* control : m_Controls) invokeIds.push_back(control->invokeId);
  return invokeIds;
}

bool CUIManager::RequestFunctionCall(IFunction& function) noexcept {
  bool requested = false;
  TryAndLog(L"", CATCH_LOCATION(kFile), [&] {
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(kFunctionCallTemplate, false, GetNullNamespaceManager());
    SetXMLNodeValue(document, L"//@func:functionId", CConversions::to_long_string(function.GetId()));
    if (m_ContainerServices) requested = m_ContainerServices->OpenActiveXRequest(document->Getxml());
  });
  return requested;
}

bool CUIManager::CloseUserInterface(const _bstr_t& invokeId) noexcept {
  if (!m_ContainerServices) return false;
  bool started = false;
  TryAndLog(L"", CATCH_LOCATION(kFile), [&] {
    auto* request = new _CloseActiveXRequestFunctionObject(invokeId, m_ContainerServices);
    started = CInvokeDecoupler::Invoke(request);
    if (!started) delete request;
  });
  return started;
}

void CUIManager::CloseAll() {
  if (!IsBusy()) {
    GetLogger()->Log(LOG_LEVEL_LIBRARY_TRACE, L"", FormatLocation(L"CUIManager::CloseAll", kFile, __LINE__),
                     L"No ActiveX control is left open!", L"");
    return;
  }
  for (const _bstr_t& invokeId : GetInvokeIds()) {
    if (m_ContainerServices) m_ContainerServices->CloseActiveXRequest(invokeId, false);
  }
  // The frame's close handling runs on this thread: keep its messages moving meanwhile.
  const DWORD start = GetTickCount();
  while (IsBusy() && GetTickCount() - start <= 100) {
    Threading::PumpMessages();
    Sleep(10);
  }
}

void CUIManager::Shutdown() {
  {
    CAutoLock lock(&m_Lock);
    if (m_ShutDown) return;
    m_ShutDown = true;
  }
  PurgeNotifications(0);
  CloseAll();
  m_Queue.Stop(true);
}
