// CProgressTicker: shows the frame the progress of a long operation that cannot tell how far it
// is. On a thread of its own it reports a rising percentage at a fixed interval, computed from the
// time elapsed against an expected total time or by adding a fixed step, and reports 100 when the
// run ends. Reports go to IDTMNotification::SignalProgress. One ticker serves one user at a time
// and can be started again after each run; CreateProgressTicker (foundation/Factories.h) makes one.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/win32/WinTypes.h"

class IDTMNotification;

// Told, on the ticker's thread, when a time-based run has reached its total time.
class IProgressCompletion {
 public:
  virtual ~IProgressCompletion() = default;
  virtual void OnProgressCompleted() = 0;
};

// The ticker's states, as GetState answers them.
enum ProgressTickerState : LONG {
  PROGRESS_TIME_BASED = 0,       // a time-based run was started or is running
  PROGRESS_STEP_BASED = 1,       // a step-based run was started or is running
  PROGRESS_NOT_INITIALIZED = 2,  // before Initialize and after Terminate
  PROGRESS_IDLE = 3,             // the thread waits for a run
};

class CProgressTicker {
 public:
  virtual ~CProgressTicker() = default;
  // Keeps the notifier and the completion (neither owned; either may be null) and the show flag
  // that every report of a run carries, also when the ticker is initialized already (a run that is
  // going on keeps what it started with). The first call creates the ticker's events and thread
  // and makes it idle; false when they could not be created (the ticker then stays not
  // initialized).
  virtual bool Initialize(IDTMNotification* notifier, IProgressCompletion* completion, bool show) = 0;
  // Ends the thread (a run that is going on ends with its report of 100), waiting for it while the
  // calling thread's window messages are dispatched, and closes the events; the ticker is then
  // not initialized. Nothing happens on a ticker that is not initialized. Not for the ticker's
  // own thread.
  virtual void Terminate() = 0;
  // Starts a step-based run: 0 at once, then every interval ms the step more, 100 at most, after
  // 100 again from the step on, until Stop or Terminate. CBaseException 0x210 when the ticker is
  // not initialized, 0x227 ("dwPercentStep=" and the step) for a step outside 1 to 100. False,
  // changing nothing, while a run is going on or when the run could not be started.
  virtual bool RunProgress(DWORD interval, LONG percentStep, const _bstr_t& title) = 0;
  // Starts a time-based run: 0 at once, then every interval ms the share of the total time elapsed
  // (rounded), until the total time is up (the completion is then told), Stop or Terminate.
  // Total time, interval and title are kept first, whatever follows. CBaseException 0x210 when the
  // ticker is not initialized. False while a run is going on, for a total time of 0xFFFFFFFF and
  // when the run could not be started.
  virtual bool RunProgress(DWORD interval, DWORD totalTime, const _bstr_t& title) = 0;
  // Ends the run that is going on and waits until its final report (100, show false) is made and
  // the ticker is idle; with pumpMessages the calling thread's window messages are dispatched
  // meanwhile (a notifier that calls into the caller's apartment needs them). Returns at once when
  // the ticker is idle or not initialized, and without waiting when called on the ticker's thread
  // (from a report or the completion).
  virtual void Stop(bool pumpMessages) = 0;
  // One of ProgressTickerState.
  virtual LONG GetState() = 0;
};
