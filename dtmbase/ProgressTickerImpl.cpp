#include "dtmbase/ProgressTickerImpl.h"

#include <algorithm>
#include <new>

#include "dtmbase/AutoLock.h"
#include "dtmbase/DTMNotification.h"
#include "dtmbase/WorkerQueue.h"
#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/Conversions.h"
#include "foundation/Factories.h"
#include "platform/com/ComApi.h"
#include "platform/win32/Windows.h"

namespace {

const char kFile[] = ".\\ProgressTickerImpl";

}  // namespace

CProgressTicker* CreateProgressTicker() { return new (std::nothrow) CProgressTickerImpl(); }

CProgressTickerImpl::CProgressTickerImpl() { InitializeCriticalSection(&m_StateLock); }

CProgressTickerImpl::~CProgressTickerImpl() {
  Terminate();
  DeleteCriticalSection(&m_StateLock);
}

bool CProgressTickerImpl::Initialize(IDTMNotification* notifier, IProgressCompletion* completion, bool show) {
  CAutoLock lock(&m_StateLock);
  m_Notifier = notifier;
  m_Completion = completion;
  m_Show = show;
  if (m_State != PROGRESS_NOT_INITIALIZED) return true;

  m_StartEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  m_StopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  m_TerminateEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!m_StartEvent || !m_StopEvent || !m_TerminateEvent) {
    CloseEvents();
    return false;
  }
  if (!HasThread()) {
    Threading::ThreadStart thread = Threading::StartThread(this, &CProgressTickerImpl::ThreadProc);
    m_Thread = thread.handle;
    m_ThreadId = thread.id;
  }
  if (!HasThread()) {
    // Not initialized: the events go too, so that a later Initialize starts afresh.
    m_Thread = INVALID_HANDLE_VALUE;
    m_ThreadId = 0;
    CloseEvents();
    return false;
  }
  m_State = PROGRESS_IDLE;
  return true;
}

void CProgressTickerImpl::Terminate() {
  if (GetState() == PROGRESS_NOT_INITIALIZED) return;
  SetEvent(m_TerminateEvent);
  if (HasThread()) {
    // Windows of this thread stay served: a report on its way may call into this apartment.
    Threading::WaitWithMessagePump(1, &m_Thread, FALSE, INFINITE);
    CloseHandle(m_Thread);
  }
  CAutoLock lock(&m_StateLock);
  m_Thread = INVALID_HANDLE_VALUE;
  m_ThreadId = 0;
  CloseEvents();
  m_State = PROGRESS_NOT_INITIALIZED;
}

bool CProgressTickerImpl::RunProgress(DWORD interval, LONG percentStep, const _bstr_t& title) {
  CAutoLock lock(&m_StateLock);
  if (m_State == PROGRESS_NOT_INITIALIZED) {
    throw CBaseException(FormatLocation(L"CProgressTickerImpl::RunProgress", kFile, __LINE__), DTM_E_NOT_INITIALIZED,
                         L"");
  }
  // A step below 1 would never rise (or would fall below 0 and wrap the 16-bit percentage).
  if (percentStep < 1 || percentStep > 100) {
    throw CBaseException(FormatLocation(L"CProgressTickerImpl::RunProgress", kFile, __LINE__), DTM_E_INVALID_ARGUMENT,
                         _bstr_t(L"dwPercentStep=") + CConversions::to_long_string(percentStep));
  }
  if (m_State != PROGRESS_IDLE) return false;
  m_Step = static_cast<SHORT>(percentStep);
  m_Interval = interval;
  m_Title = title;
  return StartRun(PROGRESS_STEP_BASED);
}

bool CProgressTickerImpl::RunProgress(DWORD interval, DWORD totalTime, const _bstr_t& title) {
  CAutoLock lock(&m_StateLock);
  m_TotalTime = totalTime;
  m_Interval = interval;
  m_Title = title;
  if (m_State == PROGRESS_NOT_INITIALIZED) {
    throw CBaseException(FormatLocation(L"CProgressTickerImpl::RunProgress", kFile, __LINE__), DTM_E_NOT_INITIALIZED,
                         L"");
  }
  if (m_State != PROGRESS_IDLE || totalTime == 0xFFFFFFFF) return false;
  return StartRun(PROGRESS_TIME_BASED);
}

bool CProgressTickerImpl::StartRun(LONG kind) {
  // A Stop on the idle ticker, or one that came after a run had ended by itself, left the stop
  // event set. It is cleared here, before the run can begin, and not on the ticker's thread: a Stop
  // right after this call must end the run.
  ResetEvent(m_StopEvent);
  m_Run.kind = kind;
  m_Run.interval = m_Interval;
  m_Run.step = m_Step;
  m_Run.totalTime = m_TotalTime;
  m_Run.title = m_Title;
  m_Run.notifier = m_Notifier;
  m_Run.completion = m_Completion;
  m_Run.show = m_Show;
  m_State = kind;
  if (!SetEvent(m_StartEvent)) {
    m_State = PROGRESS_IDLE;
    return false;
  }
  return true;
}

void CProgressTickerImpl::Stop(bool pumpMessages) {
  if (m_State == PROGRESS_NOT_INITIALIZED) return;
  SetEvent(m_StopEvent);
  // The ticker's own thread would wait for itself; the run ends once the report or the completion
  // that called returns.
  if (GetCurrentThreadId() == m_ThreadId) return;
  for (;;) {
    const LONG state = m_State;
    if (state == PROGRESS_IDLE || state == PROGRESS_NOT_INITIALIZED) return;
    if (pumpMessages) Threading::PumpMessages();
    Sleep(0);
  }
}

LONG CProgressTickerImpl::GetState() {
  CAutoLock lock(&m_StateLock);
  return m_State;
}

void CProgressTickerImpl::CloseEvents() {
  for (HANDLE* event : {&m_StartEvent, &m_StopEvent, &m_TerminateEvent}) {
    if (*event) CloseHandle(*event);
    *event = nullptr;
  }
}

unsigned CProgressTickerImpl::ThreadProc() {
  const bool initialized = SUCCEEDED(CoInitialize(nullptr));
  const HANDLE events[] = {m_TerminateEvent, m_StartEvent};
  bool terminating = false;
  while (!terminating) {
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
      Run run;
      {
        CAutoLock lock(&m_StateLock);
        run = m_Run;
      }
      Report(run, 0, run.show);
      if (run.kind == PROGRESS_STEP_BASED) {
        RunStepBased(run);
      } else {
        RunTimeBased(run);
      }
      Report(run, 100, false);
    } else {
      // The terminate event (or a wait that cannot be made).
      terminating = true;
    }
    CAutoLock lock(&m_StateLock);
    m_State = PROGRESS_IDLE;
  }
  if (initialized) CoUninitialize();
  return 0;
}

void CProgressTickerImpl::RunStepBased(const Run& run) {
  SHORT percent = 0;
  while (WaitInterval(run.interval)) {
    percent = static_cast<SHORT>(std::min<LONG>(percent + run.step, 100));
    Report(run, percent, run.show);
    if (percent == 100) percent = 0;
  }
}

void CProgressTickerImpl::RunTimeBased(const Run& run) {
  const DWORD start = GetTickCount();
  DWORD elapsed = 0;
  while (WaitInterval(std::min(run.interval, run.totalTime - elapsed))) {
    // Unsigned difference: a wrap of the tick counter does no harm.
    elapsed = GetTickCount() - start;
    if (elapsed >= run.totalTime) {
      if (run.completion) {
        TryAndLog(L"", CATCH_LOCATION(kFile), [&] { run.completion->OnProgressCompleted(); });
      }
      return;
    }
    const double share = static_cast<double>(elapsed) / static_cast<double>(run.totalTime) * 100.0 + 0.5;
    Report(run, static_cast<SHORT>(share), run.show);
  }
}

bool CProgressTickerImpl::WaitInterval(DWORD milliseconds) {
  const HANDLE events[] = {m_TerminateEvent, m_StopEvent};
  return WaitForMultipleObjects(2, events, FALSE, milliseconds) == WAIT_TIMEOUT;
}

void CProgressTickerImpl::Report(const Run& run, SHORT percent, bool show) {
  if (!run.notifier) return;
  // The notifier logs the frame's failures itself; whatever else it throws must not end the thread.
  TryAndLog(L"", CATCH_LOCATION(kFile), [&] { run.notifier->SignalProgress(run.title, percent, show); });
}
