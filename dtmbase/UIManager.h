// CUIManager: the manager of the DTM's open user interfaces. Here: its broadcast to all of them.
// NotifyAll queues each notification as the manager queues it for its notification thread; until
// user interfaces can register and that thread delivers to them, the queued notifications wait
// for TakeNotifications.
#pragma once

#include <vector>

#include "platform/com/Bstr.h"
#include "platform/win32/Synchronization.h"

struct UINotification {
  LONG code;
  _bstr_t data;
};

class CUIManager {
 public:
  CUIManager();
  CUIManager(const CUIManager&) = delete;
  CUIManager& operator=(const CUIManager&) = delete;
  virtual ~CUIManager();

  // Queues the notification for every user interface; the caller never waits for one, and no
  // failure reaches it (a notification that cannot be queued is dropped). Any thread may call it.
  void NotifyAll(LONG code, const _bstr_t& data) noexcept;
  // The queued notifications in the order of their NotifyAll calls; the queue is empty afterwards.
  std::vector<UINotification> TakeNotifications();

 private:
  CRITICAL_SECTION m_Lock;
  std::vector<UINotification> m_Queued;
};
