#include "dtmbase/UIManager.h"

#include "dtmbase/AutoLock.h"
#include "foundation/Conversions.h"
#include "foundation/StringUtilities.h"

CUIManager::CUIManager() { InitializeCriticalSection(&m_Lock); }

CUIManager::~CUIManager() {
  m_Controls.clear();
  DeleteCriticalSection(&m_Lock);
}

void CUIManager::RegisterControl(const _bstr_t& key, const _bstr_t& invokeId, IUnknown* control) {
  auto record = std::make_unique<RegisteredControl>(RegisteredControl{key, invokeId, CComPtr<IUnknown>(control)});
  CAutoLock lock(&m_Lock);
  m_Controls.push_back(std::move(record));
}

void CUIManager::UnregisterControl(const _bstr_t& invokeId) {
  std::unique_ptr<RegisteredControl> removed;
  {
    CAutoLock lock(&m_Lock);
    for (auto it = m_Controls.begin(); it != m_Controls.end(); ++it) {
      if (CStringUtilities::Compare((*it)->invokeId, invokeId, true)) {
        removed = std::move(*it);
        m_Controls.erase(it);
        break;
      }
    }
  }
  // The control is released here, outside the lock, so that its release may call the manager.
}

bool CUIManager::IsControlRegistered(const _bstr_t& progId, LONG functionId) noexcept {
  try {
    const _bstr_t suffix = L"=FunctionId";
    const _bstr_t key = progId + _bstr_t(L".") + CConversions::to_long_string(functionId) + suffix;
    CAutoLock lock(&m_Lock);
    for (const auto& record : m_Controls)
      if (CStringUtilities::EndsWith(record->key, suffix) && CStringUtilities::Compare(record->key, key, false))
        return true;
  } catch (...) {
    // Out of memory while forming the key: no control can be found.
  }
  return false;
}

bool CUIManager::RequestFunctionCall(CFunctionActiveX&) noexcept {
  // Without the frame's container services there is nobody to ask.
  return false;
}

void CUIManager::NotifyAll(LONG code, const _bstr_t& data) noexcept {
  try {
    CAutoLock lock(&m_Lock);
    m_Queued.push_back({code, data});
  } catch (...) {
    // Out of memory: the notification is dropped, as a queue that does not accept it drops it.
  }
}

std::vector<UINotification> CUIManager::TakeNotifications() {
  CAutoLock lock(&m_Lock);
  std::vector<UINotification> taken;
  taken.swap(m_Queued);
  return taken;
}
