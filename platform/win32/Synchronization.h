// Critical sections, events, mutexes, semaphores, the wait functions, handles and the
// interlocked operations.
#pragma once

#include "platform/win32/WinTypes.h"
#include "platform/win32/BaseTypes.h"
#include "platform/win32/WinError.h"

// ---- critical sections (re-entrant for the owning thread) ----

struct CRITICAL_SECTION {
  void* LockImpl;        // the lock; made by InitializeCriticalSection, freed by Delete...
  LONG RecursionCount;   // entries of the owning thread
  DWORD OwningThread;    // id of the owning thread, 0 when free
  ULONG_PTR SpinCount;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;
typedef CRITICAL_SECTION* PCRITICAL_SECTION;

PLATFORM_API void InitializeCriticalSection(LPCRITICAL_SECTION section);
PLATFORM_API BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
PLATFORM_API BOOL InitializeCriticalSectionEx(LPCRITICAL_SECTION section, DWORD spinCount, DWORD flags);
PLATFORM_API DWORD SetCriticalSectionSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
PLATFORM_API void EnterCriticalSection(LPCRITICAL_SECTION section);
PLATFORM_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
PLATFORM_API void LeaveCriticalSection(LPCRITICAL_SECTION section);
PLATFORM_API void DeleteCriticalSection(LPCRITICAL_SECTION section);

// ---- events, mutexes, semaphores ----

#define SYNCHRONIZE 0x00100000u
#define EVENT_MODIFY_STATE 0x0002u
#define EVENT_ALL_ACCESS 0x001F0003u
#define MUTEX_MODIFY_STATE 0x0001u
#define MUTEX_ALL_ACCESS 0x001F0001u
#define SEMAPHORE_MODIFY_STATE 0x0002u
#define SEMAPHORE_ALL_ACCESS 0x001F0003u
#define CREATE_EVENT_MANUAL_RESET 0x00000001u
#define CREATE_EVENT_INITIAL_SET 0x00000002u

// A name makes the object findable by the Open functions; creating an existing name answers that
// object with GetLastError() == ERROR_ALREADY_EXISTS.
PLATFORM_API HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                                 LPCWSTR name);
PLATFORM_API HANDLE CreateEventExW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags,
                                   DWORD desiredAccess);
PLATFORM_API HANDLE OpenEventW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
PLATFORM_API BOOL SetEvent(HANDLE event);
PLATFORM_API BOOL ResetEvent(HANDLE event);
// Releases the threads waiting at this moment (all for a manual-reset event, one for an
// auto-reset event) and leaves the event not signalled.
PLATFORM_API BOOL PulseEvent(HANDLE event);

PLATFORM_API HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
PLATFORM_API HANDLE OpenMutexW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
// Fails with ERROR_NOT_OWNER when the calling thread does not own the mutex.
PLATFORM_API BOOL ReleaseMutex(HANDLE mutex);

PLATFORM_API HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount,
                                     LPCWSTR name);
PLATFORM_API HANDLE OpenSemaphoreW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
PLATFORM_API BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount);

inline HANDLE CreateEvent(LPSECURITY_ATTRIBUTES a, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  return CreateEventW(a, manualReset, initialState, name);
}
inline HANDLE OpenEvent(DWORD access, BOOL inherit, LPCWSTR name) { return OpenEventW(access, inherit, name); }
inline HANDLE CreateMutex(LPSECURITY_ATTRIBUTES a, BOOL initialOwner, LPCWSTR name) {
  return CreateMutexW(a, initialOwner, name);
}
inline HANDLE OpenMutex(DWORD access, BOOL inherit, LPCWSTR name) { return OpenMutexW(access, inherit, name); }
inline HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES a, LONG initial, LONG maximum, LPCWSTR name) {
  return CreateSemaphoreW(a, initial, maximum, name);
}

// ---- handles and waits ----

#define DUPLICATE_CLOSE_SOURCE 0x00000001u
#define DUPLICATE_SAME_ACCESS 0x00000002u

// Closes one handle; the object lives on while other handles or a running thread refer to it.
PLATFORM_API BOOL CloseHandle(HANDLE handle);
// Within this process only (both process handles must be GetCurrentProcess()).
PLATFORM_API BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target,
                                  DWORD desiredAccess, BOOL inheritHandle, DWORD options);
PLATFORM_API HANDLE GetCurrentProcess();
PLATFORM_API DWORD GetCurrentProcessId();

// WAIT_OBJECT_0, WAIT_ABANDONED_0 (a mutex whose owner ended without releasing it), WAIT_TIMEOUT,
// or WAIT_FAILED with GetLastError() == ERROR_INVALID_HANDLE for a bad handle.
PLATFORM_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
PLATFORM_API DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL alertable);
// Wait-any answers the lowest signalled index (WAIT_OBJECT_0 + i or WAIT_ABANDONED_0 + i);
// wait-all takes every object at once.
PLATFORM_API DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
PLATFORM_API DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll,
                                            DWORD milliseconds, BOOL alertable);

// ---- interlocked operations (sequentially consistent) ----

inline LONG InterlockedIncrement(LONG volatile* target) { return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(LONG volatile* target) { return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(LONG volatile* target, LONG value) {
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedAdd(LONG volatile* target, LONG value) {
  return __atomic_add_fetch(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline LONG InterlockedAnd(LONG volatile* target, LONG value) {
  return __atomic_fetch_and(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedOr(LONG volatile* target, LONG value) {
  return __atomic_fetch_or(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedXor(LONG volatile* target, LONG value) {
  return __atomic_fetch_xor(target, value, __ATOMIC_SEQ_CST);
}
// Unsigned forms, as the platform offers them to C++ callers.
inline ULONG InterlockedIncrement(ULONG volatile* target) { return __atomic_add_fetch(target, 1u, __ATOMIC_SEQ_CST); }
inline ULONG InterlockedDecrement(ULONG volatile* target) { return __atomic_sub_fetch(target, 1u, __ATOMIC_SEQ_CST); }
inline ULONG InterlockedExchange(ULONG volatile* target, ULONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline ULONG InterlockedExchangeAdd(ULONG volatile* target, ULONG value) {
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
inline ULONG InterlockedCompareExchange(ULONG volatile* target, ULONG exchange, ULONG comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

inline LONG64 InterlockedIncrement64(LONG64 volatile* target) { return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST); }
inline LONG64 InterlockedDecrement64(LONG64 volatile* target) { return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST); }
inline LONG64 InterlockedExchange64(LONG64 volatile* target, LONG64 value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline LONG64 InterlockedExchangeAdd64(LONG64 volatile* target, LONG64 value) {
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
inline LONG64 InterlockedCompareExchange64(LONG64 volatile* target, LONG64 exchange, LONG64 comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

inline PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* target, PVOID exchange, PVOID comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
