// CResponseQueue: the responses the communication channel delivered, for the one caller that
// waits for its response at a time. Responses that arrive while nobody waits for them stay queued,
// oldest first, until a wait takes them or they are dropped.
#pragma once

#include <list>
#include <memory>

#include "communication/CommunicationRequest.h"
#include "platform/win32/Synchronization.h"

class CResponseQueue {
 public:
  // Results of Wait.
  static constexpr int WaitTimedOut = 0;
  static constexpr int WaitEnded = 1;      // the queue is disabled, or the wait failed
  static constexpr int WaitOccupied = 2;   // another caller is already waiting; nothing waited for
  static constexpr int WaitResponse = 3;   // the response is in the caller's record

  // Enabled, not dispatching messages, no waiter.
  CResponseQueue();
  virtual ~CResponseQueue();
  CResponseQueue(const CResponseQueue&) = delete;
  CResponseQueue& operator=(const CResponseQueue&) = delete;

  // A disabled queue refuses every response and wakes its waiter with WaitEnded.
  void Enable(bool on);
  // Whether waits keep dispatching the waiting thread's window messages (keyboard and mouse input
  // dropped), so that calls into its apartment are served while it waits.
  void SetDispatchMessages(bool on);
  // Registers the caller's record as the one waiter; false when another waits already.
  bool SetWaiter(CCommunicationRequest* record);
  void ClearWaiter();
  // Moves the oldest queued response that the record matches into the record; false for none.
  bool TakeMatching(CCommunicationRequest& record);
  // Drops the oldest queued response of the invoke id.
  void RemoveMatching(const _bstr_t& invokeId);
  // Drops every queued response.
  void Clear();
  // A queued response that matches the record is taken at once (WaitResponse). Otherwise the
  // record becomes the waiter until its response arrives (WaitResponse), the queue is disabled
  // (WaitEnded), or timeoutMs (INFINITE allowed) passes (WaitTimedOut). WaitOccupied when another
  // caller waits. The caller sends its request before it waits.
  int Wait(CCommunicationRequest& record, DWORD timeoutMs);
  // Takes the record over: copies it into the waiter's record when it matches the waiter (which
  // then wakes), queues it otherwise. A disabled queue deletes it and answers false; a null
  // record answers false.
  bool Push(std::unique_ptr<CCommunicationRequest> record);

 private:
  HANDLE m_DisabledEvent;  // signalled while the queue is disabled
  CRITICAL_SECTION m_Lock;
  std::list<std::unique_ptr<CCommunicationRequest>> m_Responses;
  bool m_Enabled = true;
  bool m_DispatchMessages = false;
  CCommunicationRequest* m_Waiter = nullptr;  // the caller's record, not owned
  HANDLE m_ResponseEvent;  // signalled when the waiter's response is in its record
  // Set by Push when it filled the waiter's record; read when the wait ends, whatever woke it.
  bool m_Delivered = false;
};
