// IOnlineConsistencyService / COnlineConsistencyService: makes the online parameter memory agree
// with the device. A run reads a chosen set of parameters from the device (skipping those whose
// read command the communication optimizer already covers), runs the memory's dependency rules and
// commits the memory, and remembers whether the online data set is consistent. Progress goes to
// the frame (SignalProgress with an empty title) and to the open user interfaces as notifications
// 141 (started), 140 (the percentage) and 142 (the result word).
//
// A run executes on the DTM core's request-queue thread; a cancel may come from any thread. The
// cancel flag is guarded by the service's lock; the consistent flag and the selection are atomic,
// since the core reads the flag on the frame's thread while a run writes it.
#pragma once

#include <atomic>
#include <list>
#include <mutex>

#include "platform/win32/WinTypes.h"

class CBaseLibraryInterfaces;
class ICommunication;
class IVirtualMemory;

inline constexpr LONG CONSISTENCY_NOTIFICATION_PROGRESS = 140;
inline constexpr LONG CONSISTENCY_NOTIFICATION_STARTED = 141;
inline constexpr LONG CONSISTENCY_NOTIFICATION_FINISHED = 142;

class IOnlineConsistencyService {
 public:
  virtual ~IOnlineConsistencyService() = default;
  virtual bool CreateConsistentOnlineDataSet() = 0;
  virtual bool IsOnlineDataSetConsistent() = 0;
  virtual void InvalidateOnlineDataSet() = 0;
  virtual void SetOnlineDataSetConsistent() = 0;
  virtual void CancelOnlineConsistency() = 0;
  virtual LONG GetParameterSelection() = 0;
  virtual void SetParameterSelection(LONG selection) = 0;
};

class COnlineConsistencyService : public IOnlineConsistencyService {
 public:
  // All borrowed. The bundle gives the DTM object (progress) and the user-interface manager
  // (notifications); either may be missing.
  COnlineConsistencyService(ICommunication* communication, IVirtualMemory* onlineMemory, CBaseLibraryInterfaces* bundle);
  ~COnlineConsistencyService() override = default;
  COnlineConsistencyService(const COnlineConsistencyService&) = delete;
  COnlineConsistencyService& operator=(const COnlineConsistencyService&) = delete;

  // One run; true when every parameter was read and the memory committed. Never throws. A cancel
  // requested before or during the run ends it with "canceled"; a failing read with "error". Either
  // way the data set is inconsistent afterwards and the optimizer is cleared.
  bool CreateConsistentOnlineDataSet() override;
  bool IsOnlineDataSetConsistent() override { return m_Consistent.load(); }
  void InvalidateOnlineDataSet() override { m_Consistent = false; }
  void SetOnlineDataSetConsistent() override { m_Consistent = true; }
  // Any thread; acted on before the next device access of a run, or by the next run.
  void CancelOnlineConsistency() override;
  // 0: the parameters with dependency rules; any other value: the parameters that can be read.
  LONG GetParameterSelection() override { return m_Selection.load(); }
  void SetParameterSelection(LONG selection) override { m_Selection = selection; }

 private:
  // Throws the abort when a cancel is pending, clearing it and invalidating the data set.
  void CheckCancel(const wchar_t* location);
  void SignalStart();
  void ReadParameters(const std::list<ULONG>& ids, size_t total);
  void SignalEnd(bool success, bool cancelled);
  void Progress(SHORT percent, bool running);
  void Notify(LONG code, const wchar_t* text);

  std::list<ULONG> m_ParameterList;
  ICommunication* m_Communication;
  CBaseLibraryInterfaces* m_Bundle;
  IVirtualMemory* m_OnlineMemory;
  std::atomic<bool> m_Consistent{false};
  bool m_CancelRequested = false;
  std::atomic<LONG> m_Selection{0};
  std::mutex m_Lock;
  // Set on the run's thread when the run stopped on a cancel.
  bool m_StoppedOnCancel = false;
};
