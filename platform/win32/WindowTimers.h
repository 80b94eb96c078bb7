// Window timers: SetTimer and KillTimer on the platform clock (so the virtual clock drives them
// in tests).
//
// A timer belongs to a window of the calling thread and is named by (window, id). It does not
// queue a message when it falls due: GetMessage and PeekMessage make its WM_TIMER when nothing
// else is left, as on Windows, so at most one WM_TIMER per timer is pending however many periods
// have passed, and KillTimer leaves nothing to retrieve. Retrieving the WM_TIMER sets the next
// due time to the first one of the timer's period after now. A timer dies with its window.
#pragma once

#include "platform/win32/BaseTypes.h"
#include "platform/win32/WinError.h"
#include "platform/win32/WinTypes.h"
#include "platform/win32/WindowTypes.h"

#define USER_TIMER_MINIMUM 0x0000000Au
#define USER_TIMER_MAXIMUM 0x7FFFFFFFu

// Starts or, for a (window, id) that exists, restarts a timer of elapse ms (kept within
// USER_TIMER_MINIMUM..USER_TIMER_MAXIMUM). A TIMERPROC is called by DispatchMessage in place of
// the window procedure. Answers the id (1 for id 0), or 0: a null window (thread timers are not
// made: nothing uses them; ERROR_INVALID_PARAMETER) or a window of another thread
// (ERROR_ACCESS_DENIED) or none (ERROR_INVALID_WINDOW_HANDLE).
PLATFORM_API UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
// FALSE when the window has no such timer.
PLATFORM_API BOOL KillTimer(HWND hWnd, UINT_PTR id);
