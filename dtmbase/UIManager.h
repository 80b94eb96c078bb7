// CUIManager: the manager of the DTM's open user interfaces. Here: the registrations of open
// controls, which decide whether a function's user interface is open; the request to open a
// function's control; and the broadcast to all user interfaces. NotifyAll queues each
// notification as the manager queues it for its notification thread; until that thread delivers
// to the registered controls, the queued notifications wait for TakeNotifications.
#pragma once

#include <memory>
#include <vector>

#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/win32/Synchronization.h"

class CFunctionActiveX;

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

  // Registers an opened control under its key (a ProgID, or for a function's control the ProgID,
  // ".", the function id in decimal and "=FunctionId") and the invoke id of its function call.
  // The manager keeps a reference of its own to the control.
  void RegisterControl(const _bstr_t& key, const _bstr_t& invokeId, IUnknown* control);
  // Removes the first registration whose invoke id equals the text, ignoring case; nothing
  // happens when none does.
  void UnregisterControl(const _bstr_t& invokeId);
  // True while a control is registered under the ProgID, ".", the function id in decimal and
  // "=FunctionId"; only keys ending in "=FunctionId" are compared, exactly. Does not fail.
  bool IsControlRegistered(const _bstr_t& progId, LONG functionId) noexcept;
  // Asks the frame, through the container services, to open the function's control; answers the
  // frame's answer. The container services come with the frame link: a manager without them (as
  // every manager is until then) answers false.
  bool RequestFunctionCall(CFunctionActiveX& function) noexcept;

  // Queues the notification for every user interface; the caller never waits for one, and no
  // failure reaches it (a notification that cannot be queued is dropped). Any thread may call it.
  void NotifyAll(LONG code, const _bstr_t& data) noexcept;
  // The queued notifications in the order of their NotifyAll calls; the queue is empty afterwards.
  std::vector<UINotification> TakeNotifications();

 private:
  struct RegisteredControl {
    _bstr_t key;
    _bstr_t invokeId;
    CComPtr<IUnknown> control;
  };

  CRITICAL_SECTION m_Lock;
  std::vector<std::unique_ptr<RegisteredControl>> m_Controls;
  std::vector<UINotification> m_Queued;
};
