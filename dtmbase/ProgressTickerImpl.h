// CProgressTickerImpl: the progress ticker with its thread, which lives from Initialize to
// Terminate and reports on the platform clock (GetTickCount and the wait time-outs), so that the
// virtual clock drives it in tests.
//
// Two threads meet here: the ticker's user (Initialize, RunProgress, Stop, Terminate) and the
// ticker's thread (reports, completion). Everything they share is written under the state lock;
// a run takes a copy of its parameters when it is started, so a later Initialize or RunProgress
// cannot change a run that is going on. Starting, stopping and terminating go through three
// events only.
#pragma once

#include <atomic>

#include "dtmbase/ProgressTicker.h"
#include "platform/win32/Synchronization.h"

class CProgressTickerImpl : public CProgressTicker {
 public:
  // Not initialized: no events, no thread, no total time (0xFFFFFFFF), an empty title, show true.
  CProgressTickerImpl();
  CProgressTickerImpl(const CProgressTickerImpl&) = delete;
  CProgressTickerImpl& operator=(const CProgressTickerImpl&) = delete;
  // Terminates the ticker.
  ~CProgressTickerImpl() override;

  bool Initialize(IDTMNotification* notifier, IProgressCompletion* completion, bool show) override;
  void Terminate() override;
  bool RunProgress(DWORD interval, LONG percentStep, const _bstr_t& title) override;
  bool RunProgress(DWORD interval, DWORD totalTime, const _bstr_t& title) override;
  void Stop(bool pumpMessages) override;
  LONG GetState() override;

 private:
  // What one run needs, copied when it is started.
  struct Run {
    LONG kind = PROGRESS_STEP_BASED;
    DWORD interval = 0;
    SHORT step = 0;
    DWORD totalTime = 0;
    _bstr_t title;
    IDTMNotification* notifier = nullptr;
    IProgressCompletion* completion = nullptr;
    bool show = true;
  };

  // Under the state lock, from idle: hands the stored parameters to the thread as a run of the kind.
  bool StartRun(LONG kind);
  bool HasThread() const { return m_Thread != nullptr && m_Thread != INVALID_HANDLE_VALUE; }
  void CloseEvents();

  unsigned ThreadProc();
  // Each answers when the run ends: the stop or the terminate event, or the total time reached.
  void RunStepBased(const Run& run);
  void RunTimeBased(const Run& run);
  // False when the stop or the terminate event ended the wait.
  bool WaitInterval(DWORD milliseconds);
  void Report(const Run& run, SHORT percent, bool show);

  IDTMNotification* m_Notifier = nullptr;
  IProgressCompletion* m_Completion = nullptr;
  DWORD m_TotalTime = 0xFFFFFFFF;
  DWORD m_Interval = 0;
  SHORT m_Step = 0;
  _bstr_t m_Title;
  HANDLE m_StartEvent = nullptr;      // auto-reset: wakes the thread for a run
  HANDLE m_StopEvent = nullptr;       // auto-reset: ends a run
  HANDLE m_TerminateEvent = nullptr;  // manual-reset: ends the thread
  // Written under the state lock; Stop looks at it without the lock while it waits.
  std::atomic<LONG> m_State{PROGRESS_NOT_INITIALIZED};
  CRITICAL_SECTION m_StateLock;
  HANDLE m_Thread = INVALID_HANDLE_VALUE;
  std::atomic<DWORD> m_ThreadId{0};
  bool m_Show = true;
  Run m_Run;  // the run the thread takes up on the start event
};
