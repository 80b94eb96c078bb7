// IAuditService / CAuditService: the device model's door to the frame's audit trail. Opens and
// closes audit transactions, hands event documents to the frame and keeps events back in a cache
// until the change they describe is applied. Nothing throws out of it: failures go to the
// device-model log channel.
//
// The service is used from the request-queue thread (upload, download, edit sessions) and from
// the frame's thread (exports, edits) at once, so transactions are counted: only the first start
// and the last stop reach the frame, and a start or stop that is with the frame holds the others
// back until it has its answer. Its state is guarded; no frame call is made under the guard.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/com/Bstr.h"

class CBaseException;
class ICommonServices;
class IDTMNotification;

class IAuditService {
 public:
  virtual ~IAuditService() = default;
  virtual void EnableAudit() = 0;
  virtual void DisableAudit() = 0;
  virtual bool IsAuditEnabled() = 0;
  virtual bool StartAuditTransaction() = 0;
  virtual bool StopAuditTransaction() = 0;
  virtual void LogAuditTrailEvent(const _bstr_t& eventXml, bool cache) = 0;
  virtual void LogStandardAuditEvent(const _bstr_t& eventXml) = 0;
  virtual void CommitCachedAuditTrailEvents() = 0;
  virtual void DiscardCachedAuditTrailEvents() = 0;
};

class CAuditService : public IAuditService {
 public:
  // Both borrowed; either may be null (no log lines, no frame: every start is refused).
  CAuditService(ICommonServices* commonServices, IDTMNotification* dtmBase);
  // Discards the cache without sending it.
  ~CAuditService() override;
  CAuditService(const CAuditService&) = delete;
  CAuditService& operator=(const CAuditService&) = delete;

  void EnableAudit() override;
  void DisableAudit() override;
  bool IsAuditEnabled() override;
  // Disabled: false. Within an open, counted transaction: counts up and answers true. Otherwise
  // asks the frame to open one and counts up when it accepts.
  bool StartAuditTransaction() override;
  // Disabled: false. Counts down; only the stop that ends the last counted start (or a stop
  // without one) asks the frame to close the transaction. A refused stop leaves the transaction
  // open for the service, with nothing counted.
  bool StopAuditTransaction() override;
  // cache: kept for CommitCachedAuditTrailEvents whatever the state. Otherwise sent to the frame
  // when enabled and a transaction is open; logged and dropped when not.
  void LogAuditTrailEvent(const _bstr_t& eventXml, bool cache) override;
  void LogStandardAuditEvent(const _bstr_t& eventXml) override;
  // Sends the cached events in arrival order inside the open transaction and empties the cache;
  // disabled or without a transaction they are logged as discarded.
  void CommitCachedAuditTrailEvents() override;
  void DiscardCachedAuditTrailEvents() override;

  // Throws CBaseException 0x200 with the text of "AUDIT_TRAIL_NOT_STARTED" as additional
  // information when no transaction is open.
  void EnsureAuditTransactionStarted();

 private:
  void SendEvent(const _bstr_t& eventXml, const wchar_t* failureMessage);
  // Asks the frame to open or close a transaction; a throwing frame is logged and counts as a refusal.
  bool AskFrame(bool start);
  void LogError(const wchar_t* message, const _bstr_t& text);
  void LogCurrentFailure(const wchar_t* message);
  // Waits, on the held guard, until no start or stop is with the frame.
  void WaitForFrameAnswer(std::unique_lock<std::mutex>& lock);

  bool m_Enabled = false;
  bool m_TransactionOpen = false;
  ICommonServices* m_CommonServices;
  IDTMNotification* m_DTMBase;
  std::vector<_bstr_t> m_Cache;
  // The starts not yet stopped in the open transaction.
  unsigned m_Depth = 0;
  // A start or stop is with the frame.
  bool m_FrameCall = false;
  std::mutex m_Lock;
  std::condition_variable m_FrameAnswered;
};
