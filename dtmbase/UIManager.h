// CUIManager: the manager of the DTM's open user interfaces. It keeps the controls that registered
// themselves, notifies them on a thread of its own, asks the frame to open a function's control or
// to close one, and closes them all when the DTM is released.
//
// A control is kept as a global-interface-table cookie of its IDtmActiveXControl and asked for
// IUpdateUI at each delivery, so that every call into it runs in its own apartment: a control
// registered from the frame's thread is called on that thread when it pumps messages.
#pragma once

#include <list>
#include <vector>

#include "dtmbase/WorkerQueue.h"
#include "foundation/InvokeDecoupler.h"
#include "platform/com/Bstr.h"
#include "platform/win32/Synchronization.h"

class IContainerServices;
class IDTMNotification;
class IFunction;

class CUIManager {
 public:
  // One notification for one control, delivered on the notification thread.
  class _Notification : public IDecoupledFunctionObject {
   public:
    _Notification(DWORD cookie, LONG code, const _bstr_t& data) : m_Cookie(cookie), m_Code(code), m_Data(data) {}
    // Calls the control's IUpdateUI::UpdateUI with the code and the data (VT_BSTR); a control that
    // is gone or has no IUpdateUI receives nothing.
    void Execute() override;
    DWORD GetCookie() const { return m_Cookie; }

   private:
    DWORD m_Cookie;
    LONG m_Code;
    _bstr_t m_Data;
  };

  // Selects the queued notifications of one control; cookie 0 selects all.
  class PredicateRemoveNotification : public Threading::CPredicateBase<_Notification> {
   public:
    explicit PredicateRemoveNotification(DWORD cookie) : m_Cookie(cookie) {}
    bool operator()(_Notification* notification) const override {
      return m_Cookie == 0 || notification->GetCookie() == m_Cookie;
    }

   private:
    DWORD m_Cookie;
  };

  CUIManager();
  CUIManager(const CUIManager&) = delete;
  CUIManager& operator=(const CUIManager&) = delete;
  // Stops the notification thread, pumping the calling thread's messages meanwhile, so that a
  // delivery that waits for this thread can end; revokes what is still registered.
  virtual ~CUIManager();

  // Keeps both (neither owned; either may be null) and starts the notification thread. Throws
  // std::runtime_error "CWorkerQueue: Thread creation failed!" when it cannot.
  void Initialize(IContainerServices* containerServices, IDTMNotification* notification);

  // Registers an opened control under its key (a ProgID, or for a function's control the ProgID,
  // ".", the function id in decimal and "=FunctionId") and the invoke id of its function call,
  // and tells the frame that the function list changed. A control that cannot be put into the
  // global interface table stays registered without notifications. The calling thread must have
  // initialized COM; the control is called in its apartment.
  void RegisterControl(const _bstr_t& key, const _bstr_t& invokeId, IUnknown* control);
  // Removes the first registration whose invoke id equals the text, ignoring case, with its queued
  // notifications (all of them when no control is left), tells the frame that its application
  // closed and, unless shut down, that the function list changed. Nothing happens when none does.
  void UnregisterControl(const _bstr_t& invokeId);

  // Queues the notification for every registered control; the caller never waits for a control,
  // and no failure reaches it. Nothing happens after Shutdown or before Initialize.
  void NotifyAll(LONG code, const _bstr_t& data) noexcept;
  // The same for the first control registered under exactly the key (a function's control only
  // under the ProgID, ".-1=FunctionId").
  void NotifyControl(const _bstr_t& key, LONG code, const _bstr_t& data) noexcept;

  // True while a control is registered under the ProgID, ".", the function id in decimal and
  // "=FunctionId"; only keys ending in "=FunctionId" are compared, exactly. Does not fail.
  bool IsControlRegistered(const _bstr_t& progId, LONG functionId) noexcept;
  // True while at least one control is registered.
  bool IsBusy();

  // Asks the frame, through the container services, to open the function's control; answers the
  // frame's answer, false without container services or on failure (logged).
  bool RequestFunctionCall(IFunction& function) noexcept;
  // Asks the frame to close the control of the invoke id from a short thread of its own, so that
  // a control asking to be closed gets its answer first. Answers whether that thread started;
  // false without container services.
  bool CloseUserInterface(const _bstr_t& invokeId) noexcept;

  // Only the first call acts: from then on notifications are dropped; the queued ones are
  // removed, every registered control is asked to close (waiting up to 100 ms, pumping messages,
  // for them to unregister) and the notification thread is stopped, pumping messages, so that a
  // delivery that waits for this thread ends.
  void Shutdown();

 private:
  struct _RegisteredUserControl {
    DWORD cookie;      // of its IDtmActiveXControl in the global interface table; 0 when none
    _bstr_t invokeId;  // the frame's invoke id of the control's function call
    _bstr_t key;       // the key under which it registered
  };

  // Asks the frame on the thread of CInvokeDecoupler to close one control.
  class _CloseActiveXRequestFunctionObject : public IDecoupledFunctionObject {
   public:
    _CloseActiveXRequestFunctionObject(const _bstr_t& invokeId, IContainerServices* containerServices)
        : m_InvokeId(invokeId), m_ContainerServices(containerServices) {}
    void Execute() override;

   private:
    _bstr_t m_InvokeId;
    IContainerServices* m_ContainerServices;  // not owned
  };

  void HandleNotification(_Notification* notification);
  void Post(DWORD cookie, LONG code, const _bstr_t& data);
  _RegisteredUserControl* FindControl(const _bstr_t& key, LONG functionId);
  void DestroyControl(_RegisteredUserControl* control);
  void CloseAll();
  void PurgeNotifications(DWORD cookie);
  std::vector<_bstr_t> GetInvokeIds();

  IContainerServices* m_ContainerServices = nullptr;
  IDTMNotification* m_Notification = nullptr;
  std::list<_RegisteredUserControl*> m_Controls;  // in registration order, owned
  CRITICAL_SECTION m_Lock;
  Threading::CWorkerQueue<CUIManager, _Notification> m_Queue{true, 1};
  bool m_ShutDown = false;  // under the lock
  LONG m_RegisteredCount = 0;  // under the lock
};
