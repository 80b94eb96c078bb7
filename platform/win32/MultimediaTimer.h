// Multimedia timers: one-shot and periodic callbacks on the platform's timer thread, driven by
// the platform clock (so the virtual clock drives them in tests).
#pragma once

#include "platform/win32/WinTypes.h"

typedef UINT MMRESULT;
typedef void(CALLBACK TIMECALLBACK)(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR reserved1,
                                    DWORD_PTR reserved2);
typedef TIMECALLBACK* LPTIMECALLBACK;

#define TIMERR_NOERROR 0
#define TIMERR_NOCANDO 97
#define MMSYSERR_NOERROR 0
#define MMSYSERR_INVALPARAM 11

#define TIME_ONESHOT 0x0000u
#define TIME_PERIODIC 0x0001u
#define TIME_CALLBACK_FUNCTION 0x0000u
#define TIME_CALLBACK_EVENT_SET 0x0010u
#define TIME_CALLBACK_EVENT_PULSE 0x0020u
#define TIME_KILL_SYNCHRONOUS 0x0100u

// Starts a timer that fires after delay ms (and then every delay ms with TIME_PERIODIC): calls
// the callback on the timer thread, or with TIME_CALLBACK_EVENT_SET / _PULSE sets or pulses the
// event whose handle is passed as the callback. Answers the timer id, 0 on failure (a delay of 0
// or above 1000000 ms, a null callback). All timers share one thread, so callbacks never overlap.
PLATFORM_API MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user,
                                   UINT flags);
// Stops a timer: no callback of it starts after the call. From the timer's own callback it
// returns at once; from another thread it also waits until a running callback of that timer has
// returned, so the caller may free what the callback uses.
PLATFORM_API MMRESULT timeKillEvent(UINT timerId);
PLATFORM_API DWORD timeGetTime();
// Accepted; the timer thread's resolution does not depend on them.
PLATFORM_API MMRESULT timeBeginPeriod(UINT period);
PLATFORM_API MMRESULT timeEndPeriod(UINT period);
