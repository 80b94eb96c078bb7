/*
 * Counts nested audit transactions and passes event documents to the frame at once or from a
 * cache. Starts and stops go through AskFrame with m_Lock released and m_FrameCall set, and
 * m_FrameAnswered wakes the calls that waited for the answer. Direct events take SendEvent, cached
 * ones wait for CommitCachedAuditTrailEvents, and both routes need auditing enabled and a
 * transaction open. Failures on these routes end as log lines through LogCurrentFailure.
 */
#include "DeviceModel/AuditService.h"

#include "DeviceModel/CommonServices.h"
#include "dtmbase/DTMNotification.h"
#include "foundation/BaseException.h"
#include "foundation/LanguageSupport.h"

namespace {

constexpr LONG kErrorCode = 0;
const wchar_t kDiscardMessage[] = L"Fail to commit cached audit trail event: service not started yet. They are discarded.";
const wchar_t kNotStartedMessage[] = L"Fail to log audit trail event: service not started yet.";

}  // namespace

CAuditService::CAuditService(ICommonServices* commonServices, IDTMNotification* dtmBase)
    : m_CommonServices(commonServices), m_DTMBase(dtmBase) {}

CAuditService::~CAuditService() = default;

void CAuditService::EnableAudit() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Enabled = true;
}

void CAuditService::DisableAudit() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Enabled = false;
}

bool CAuditService::IsAuditEnabled() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Enabled;
}

void CAuditService::WaitForFrameAnswer(std::unique_lock<std::mutex>& lock) {
  // The wait gives m_Lock up and takes it again, so callers must read m_Enabled and m_Depth after
  // it, not before.
  m_FrameAnswered.wait(lock, [this] { return !m_FrameCall; });
}

bool CAuditService::AskFrame(bool start) {
  try {
    if (!m_DTMBase) return false;
    return m_DTMBase->SignalAuditTrailTransaction(start);
  } catch (...) {
    LogCurrentFailure(start ? L"Fail to start audit transaction." : L"Fail to stop audit transaction.");
    return false;
  }
}

bool CAuditService::StartAuditTransaction() {
  std::unique_lock<std::mutex> lock(m_Lock);
  WaitForFrameAnswer(lock);
  if (!m_Enabled) return false;
  if (m_Depth > 0) {
    ++m_Depth;
    return true;
  }
  // m_Depth is still 0 while the frame decides, so without this flag a second start would ask the
  // frame as well.
  m_FrameCall = true;
  lock.unlock();
  const bool accepted = AskFrame(true);
  lock.lock();
  m_FrameCall = false;
  if (accepted) {
    m_TransactionOpen = true;
    ++m_Depth;
  }
  m_FrameAnswered.notify_all();
  return accepted;
}

bool CAuditService::StopAuditTransaction() {
  std::unique_lock<std::mutex> lock(m_Lock);
  WaitForFrameAnswer(lock);
  if (!m_Enabled) return false;
  // Two starts bring the depth to 2: the first stop only lowers it to 1, the second finds 1 and
  // asks the frame.
  if (m_Depth > 1) {
    --m_Depth;
    return true;
  }
  m_Depth = 0;
  m_FrameCall = true;
  lock.unlock();
  const bool accepted = AskFrame(false);
  lock.lock();
  m_FrameCall = false;
  if (accepted) m_TransactionOpen = false;
  m_FrameAnswered.notify_all();
  return accepted;
}

void CAuditService::EnsureAuditTransactionStarted() {
  bool open;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    // The flag is copied under the guard, so that building the text and throwing happen after the
    // guard is released.
    open = m_TransactionOpen;
  }
  if (!open)
    throw CBaseException(L"CAuditService::EnsureAuditTransactionStarted", static_cast<WORD>(0x200),
                         GetText(L"AUDIT_TRAIL_NOT_STARTED"));
}

void CAuditService::LogAuditTrailEvent(const _bstr_t& eventXml, bool cache) {
  if (cache) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Cache.push_back(eventXml);
    return;
  }
  SendEvent(eventXml, L"Fail to log audit event.");
}

void CAuditService::LogStandardAuditEvent(const _bstr_t& eventXml) {
  SendEvent(eventXml, L"Fail to log standard audit event.");
}

void CAuditService::SendEvent(const _bstr_t& eventXml, const wchar_t* failureMessage) {
  // IsAuditEnabled takes m_Lock itself and the mutex is not recursive, so SendEvent must be
  // entered without the guard.
  if (!IsAuditEnabled()) {
    LogError(kNotStartedMessage, eventXml);
    return;
  }
  try {
    EnsureAuditTransactionStarted();
    if (m_DTMBase) m_DTMBase->SignalAuditTrailEvent(eventXml);
  } catch (...) {
    LogCurrentFailure(failureMessage);
  }
}

void CAuditService::CommitCachedAuditTrailEvents() {
  std::vector<_bstr_t> cached;
  bool enabled;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    // The swap empties m_Cache in one step; events cached from here on belong to the next commit,
    // and the frame can be called without the guard.
    cached.swap(m_Cache);
    enabled = m_Enabled;
  }
  if (!enabled) {
    LogError(kDiscardMessage, L"");
    return;
  }
  try {
    EnsureAuditTransactionStarted();
    for (const _bstr_t& eventXml : cached)
      if (m_DTMBase) m_DTMBase->SignalAuditTrailEvent(eventXml);
  } catch (...) {
    LogCurrentFailure(kDiscardMessage);
  }
}

void CAuditService::DiscardCachedAuditTrailEvents() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Cache.clear();
}

void CAuditService::LogError(const wchar_t* message, const _bstr_t& text) {
  try {
    IDeviceModelLogger* logger = m_CommonServices ? m_CommonServices->GetLogger() : nullptr;
    if (logger) logger->Log(kErrorCode, message, text);
  } catch (...) {
    // A log channel that fails has nowhere left to report to.
  }
}

void CAuditService::LogCurrentFailure(const wchar_t* message) {
  try {
    // Rethrows the exception being handled to find its type, so this may be called only from
    // within a catch block; elsewhere the bare throw ends the process.
    throw;
  } catch (const CBaseException& error) {
    LogError(message, error.Format(L"%s %m %d"));
  } catch (...) {
    LogError(message, L"");
  }
}
