// The COM state of each thread: whether and how it initialized COM, and how often.
//
// CoInitialize / CoInitializeEx / CoUninitialize keep a per-thread count: the first call answers
// S_OK, later calls with the same model S_FALSE, a call with the other model RPC_E_CHANGED_MODE
// (and does not count). The thread's apartment ends when the count drops back to 0.
// All per-thread state lives in ComInitialization.cpp behind the functions below.
#pragma once

#include <functional>

#include "platform/win32/WinTypes.h"

namespace platform {

enum class ApartmentKind {
  None,            // the thread has not initialized COM (or has uninitialized it fully)
  SingleThreaded,  // COINIT_APARTMENTTHREADED
  MultiThreaded,   // COINIT_MULTITHREADED
};

// The calling thread's apartment.
PLATFORM_API ApartmentKind CurrentApartmentKind();
// How many successful CoInitialize(Ex) calls of the calling thread are not yet balanced.
PLATFORM_API ULONG CurrentApartmentInitCount();
// True when the calling thread has initialized COM.
PLATFORM_API bool IsComInitialized();

// Enters (or counts once more) the calling thread's apartment; the result of CoInitializeEx.
PLATFORM_API HRESULT EnterApartment(DWORD coInit);
// Counts one CoUninitialize; at 0 the apartment ends and the exit hooks of the thread run.
PLATFORM_API void LeaveApartment();

// Registers a function that runs on the calling thread when its apartment ends (in reverse
// order of registration). Without an apartment the function is not registered.
PLATFORM_API bool AtApartmentExit(std::function<void()> fn);

}  // namespace platform
