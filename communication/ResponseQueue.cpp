/*
 * Hands responses from the delivering thread to a waiting caller. Wait first looks through the
 * queued responses and otherwise registers its record, which Push then fills directly and signals.
 * The critical section guards the list, the flags and the waiter pointer, while two events wake
 * the waiter.
 */
#include "communication/ResponseQueue.h"

#include "dtmbase/AutoLock.h"
#include "dtmbase/WorkerQueue.h"

// Both events are manual-reset, so the disabled event stays signalled until Enable(true), and any
// wait begun meanwhile ends at once.
CResponseQueue::CResponseQueue()
    : m_DisabledEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_ResponseEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  InitializeCriticalSection(&m_Lock);
}

CResponseQueue::~CResponseQueue() {
  m_Responses.clear();
  DeleteCriticalSection(&m_Lock);
  CloseHandle(m_ResponseEvent);
  CloseHandle(m_DisabledEvent);
}

void CResponseQueue::Enable(bool on) {
  CAutoLock lock(&m_Lock);
  m_Enabled = on;
  if (on)
    ResetEvent(m_DisabledEvent);
  else
    SetEvent(m_DisabledEvent);
}

void CResponseQueue::SetDispatchMessages(bool on) {
  CAutoLock lock(&m_Lock);
  m_DispatchMessages = on;
}

bool CResponseQueue::SetWaiter(CCommunicationRequest* record) {
  CAutoLock lock(&m_Lock);
  if (m_Waiter) return false;
  m_Waiter = record;
  m_Delivered = false;
  // Clears a signal left from an earlier delivery, which would otherwise wake the new waiter
  // without a response.
  ResetEvent(m_ResponseEvent);
  return true;
}

void CResponseQueue::ClearWaiter() {
  CAutoLock lock(&m_Lock);
  m_Waiter = nullptr;
  m_Delivered = false;
  ResetEvent(m_ResponseEvent);
}

bool CResponseQueue::TakeMatching(CCommunicationRequest& record) {
  CAutoLock lock(&m_Lock);
  for (auto it = m_Responses.begin(); it != m_Responses.end(); ++it) {
    if (!record.Matches(**it)) continue;
    record = **it;
    m_Responses.erase(it);
    return true;
  }
  return false;
}

void CResponseQueue::RemoveMatching(const _bstr_t& invokeId) {
  CCommunicationRequest selector(CCommunicationRequest::RequestAny, invokeId, false);
  TakeMatching(selector);
}

void CResponseQueue::Clear() {
  CAutoLock lock(&m_Lock);
  m_Responses.clear();
}

int CResponseQueue::Wait(CCommunicationRequest& record, DWORD timeoutMs) {
  bool dispatch = false;
  {
    // Searching and registering happen under one hold of the lock; otherwise a response pushed in
    // between would be queued while its caller slept. The nested calls lock again, which a
    // critical section permits on the same thread.
    CAutoLock lock(&m_Lock);
    if (TakeMatching(record)) return WaitResponse;
    if (!SetWaiter(&record)) return WaitOccupied;
    dispatch = m_DispatchMessages;
  }
  // The lock is released by now, since Push needs it to deliver.
  const HANDLE events[] = {m_DisabledEvent, m_ResponseEvent};
  const DWORD result = dispatch ? Threading::WaitWithMessagePump(2, events, FALSE, timeoutMs)
                                : WaitForMultipleObjects(2, events, FALSE, timeoutMs);
  CAutoLock lock(&m_Lock);
  // Must be read before ClearWaiter, which resets it.
  const bool delivered = m_Delivered;
  ClearWaiter();
  // Disabling takes precedence: the caller gets WaitEnded even if its record was filled.
  if (!m_Enabled) return WaitEnded;
  // A response that came in after the wait had timed out (or while a pumped message ran past the
  // time-out) is in the record all the same, and the queue no longer holds it: the caller gets it.
  if (delivered) return WaitResponse;
  return result == WAIT_TIMEOUT ? WaitTimedOut : WaitEnded;
}

bool CResponseQueue::Push(std::unique_ptr<CCommunicationRequest> record) {
  if (!record) return false;
  CAutoLock lock(&m_Lock);
  if (!m_Enabled) return false;
  if (m_Waiter && m_Waiter->Matches(*record)) {
    *m_Waiter = *record;
    // With the waiter gone, a second matching response is queued and does not overwrite the record
    // just filled.
    m_Waiter = nullptr;
    m_Delivered = true;
    SetEvent(m_ResponseEvent);
    return true;
  }
  m_Responses.push_back(std::move(record));
  return true;
}
