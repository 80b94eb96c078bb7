/*
 * Runs the device read as a fixed sequence: SignalStart, ReadParameters, the memory's updaters,
 * the commit, then SignalEnd on success and failure alike. CheckCancel turns a pending cancel into
 * an exception, so a cancel and a failed read leave the sequence by the same catch block.
 * m_StoppedOnCancel tells the two apart afterwards, because CheckCancel has by then cleared the
 * request itself.
 */
#include "DeviceModel/OnlineConsistencyService.h"

#include "DeviceModel/BaseLibraryInterfaces.h"
#include "DeviceModel/Communication.h"
#include "DeviceModel/CommunicationOptimizer.h"
#include "DeviceModel/VirtualMemory.h"
#include "dtmbase/DTMNotification.h"
#include "dtmbase/UIManager.h"
#include "foundation/BaseException.h"
#include "foundation/Conversions.h"

namespace {

const char kSourceFile[] = "..\\..\\..\\DeviceModel\\OnlineConsistencyService";
const wchar_t kAborted[] = L"Online Consistency Aborted";

}  // namespace

COnlineConsistencyService::COnlineConsistencyService(ICommunication* communication, IVirtualMemory* onlineMemory,
                                                     CBaseLibraryInterfaces* bundle)
    : m_Communication(communication), m_Bundle(bundle), m_OnlineMemory(onlineMemory) {}

void COnlineConsistencyService::CancelOnlineConsistency() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_CancelRequested = true;
}

void COnlineConsistencyService::Progress(SHORT percent, bool running) {
  if (m_Bundle && m_Bundle->m_pDTMBase) m_Bundle->m_pDTMBase->SignalProgress(L"", percent, running);
}

void COnlineConsistencyService::Notify(LONG code, const wchar_t* text) {
  if (m_Bundle && m_Bundle->m_pUIManager) m_Bundle->m_pUIManager->NotifyAll(code, text);
}

void COnlineConsistencyService::CheckCancel(const wchar_t* location) {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (!m_CancelRequested) return;
  m_CancelRequested = false;
  // The lock is held here and std::mutex is not recursive; this call is possible because it only
  // writes an atomic.
  InvalidateOnlineDataSet();
  m_StoppedOnCancel = true;
  throw CBaseException(FormatLocation(location, kSourceFile, __LINE__), kAborted, L"");
}

void COnlineConsistencyService::SignalStart() {
  CheckCancel(L"COnlineConsistencyService::SignalStart");
  Progress(0, true);
  Notify(CONSISTENCY_NOTIFICATION_STARTED, L"");
  Notify(CONSISTENCY_NOTIFICATION_PROGRESS, L"0");
}

void COnlineConsistencyService::ReadParameters(const std::list<ULONG>& ids, size_t total) {
  USHORT counter = 0;
  for (ULONG id : ids) {
    CheckCancel(L"COnlineConsistencyService::ReadParameters");
    m_Communication->ReadParameter(static_cast<LONG>(id));
    ++counter;
    // The total includes parameters the optimizer skipped. With 10 selected and 4 read, the loop
    // ends at 40 percent and SignalEnd supplies the 100.
    const auto percent = static_cast<SHORT>(static_cast<double>(counter) / static_cast<double>(total) * 100.0);
    Progress(percent, true);
    Notify(CONSISTENCY_NOTIFICATION_PROGRESS, CConversions::to_string(percent));
  }
}

void COnlineConsistencyService::SignalEnd(bool success, bool cancelled) {
  Notify(CONSISTENCY_NOTIFICATION_PROGRESS, L"100");
  Progress(100, true);
  bool pending;
  {
    // The lock is released before Notify, so a listener may call CancelOnlineConsistency without a
    // deadlock.
    std::lock_guard<std::mutex> lock(m_Lock);
    pending = m_CancelRequested;
  }
  // Success wins: a cancel that arrives after the last check does not change the word of a
  // committed run.
  Notify(CONSISTENCY_NOTIFICATION_FINISHED, success ? L"success" : (cancelled || pending) ? L"canceled" : L"error");
  Progress(100, false);
  std::lock_guard<std::mutex> lock(m_Lock);
  // Drops a cancel that came too late for this run, which would otherwise abort the next one.
  m_CancelRequested = false;
}

bool COnlineConsistencyService::CreateConsistentOnlineDataSet() {
  bool success = false;
  m_StoppedOnCancel = false;
  try {
    SignalStart();
    const ParameterIdList ids =
        m_Selection.load() == 0 ? m_OnlineMemory->GetParametersWithUpdaters() : m_OnlineMemory->GetParametersByHandling();
    m_ParameterList.assign(ids.begin(), ids.end());

    const size_t total = m_ParameterList.size();
    if (ICommunicationOptimizer* optimizer = m_Communication->GetCommunicationOptimizer()) {
      std::list<ULONG> reading;
      for (ULONG id : m_ParameterList) {
        // Test and Add alternate in one pass, so a parameter added here can already cover a later
        // one in the list.
        if (!optimizer->NeedsRead(id)) continue;
        optimizer->Add(id);
        reading.push_back(id);
      }
      ReadParameters(reading, total);
    } else {
      ReadParameters(m_ParameterList, total);
    }
    m_OnlineMemory->RunAllUpdaters();
    m_OnlineMemory->GetBufferAdministration()->CommitEdit();
    success = true;
  } catch (...) {
    // The failing read has logged itself; a cancel is told by the result word.
  }

  if (success) {
    // The flag is set before SignalEnd, so a listener to the finished notification already sees
    // the new state.
    m_Consistent = true;
  } else {
    try {
      if (ICommunicationOptimizer* optimizer = m_Communication->GetCommunicationOptimizer()) optimizer->Clear();
    } catch (...) {
    }
    m_Consistent = false;
  }
  SignalEnd(success, m_StoppedOnCancel);
  return success;
}
