// Threads: creation with a waitable handle that carries the exit code, ids, priorities.
#pragma once

#include <cstdint>

#include "platform/win32/WinTypes.h"
#include "platform/win32/BaseTypes.h"
#include "platform/win32/WinError.h"

#define CREATE_SUSPENDED 0x00000004u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

// Starts a thread running start(parameter). The handle is signalled when the thread ends and
// carries its exit code (the routine's result); closing it leaves the thread running.
PLATFORM_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                                 LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
// The C run-time's form: answers the handle as an integer, 0 on failure (errno set).
PLATFORM_API uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned(__stdcall* start)(void*),
                                      void* argument, unsigned initFlag, unsigned* threadId);
// End the calling thread at once with an exit code (the stack is unwound).
[[noreturn]] PLATFORM_API void _endthreadex(unsigned exitCode);
[[noreturn]] PLATFORM_API void ExitThread(DWORD exitCode);

// STILL_ACTIVE while the thread runs.
PLATFORM_API BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
PLATFORM_API DWORD ResumeThread(HANDLE thread);
PLATFORM_API DWORD GetThreadId(HANDLE thread);

// The calling thread's id: a small number, the same for the thread's whole life, never 0.
PLATFORM_API DWORD GetCurrentThreadId();
// A pseudo handle that stands for the calling thread wherever it is used.
PLATFORM_API HANDLE GetCurrentThread();

// Priorities are accepted and remembered, but the scheduler is not asked.
PLATFORM_API BOOL SetThreadPriority(HANDLE thread, int priority);
PLATFORM_API int GetThreadPriority(HANDLE thread);
PLATFORM_API BOOL SwitchToThread();
