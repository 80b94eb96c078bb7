#include "dtmbase/UIManager.h"

#include "dtmbase/AutoLock.h"

CUIManager::CUIManager() { InitializeCriticalSection(&m_Lock); }

CUIManager::~CUIManager() { DeleteCriticalSection(&m_Lock); }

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
