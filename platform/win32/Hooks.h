// Message hooks: WH_GETMESSAGE hooks of the calling thread, which see every message GetMessage
// and PeekMessage are about to return and may change it (to WM_NULL, for instance) before it is
// returned. The newest hook runs first; CallNextHookEx hands on to the next older one. A hook
// removed while it runs finishes safely; a removed hook is not called again.
#pragma once

#include "platform/win32/BaseTypes.h"
#include "platform/win32/WinError.h"
#include "platform/win32/WinTypes.h"

struct HHOOK__;
typedef HHOOK__* HHOOK;
typedef LRESULT(CALLBACK* HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);

#define WH_GETMESSAGE 3
#define HC_ACTION 0

// Only WH_GETMESSAGE with a null module for the calling thread (its id, or 0 taken as the calling
// thread's own); anything else fails with ERROR_INVALID_PARAMETER (there are no global hooks).
// The procedure gets HC_ACTION, PM_REMOVE or PM_NOREMOVE and the MSG*.
PLATFORM_API HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId);
PLATFORM_API BOOL UnhookWindowsHookEx(HHOOK hook);
// From inside a hook procedure: calls the next older hook of the chain that is running (0 when
// there is none). The hook handle is accepted as Windows does and not needed.
PLATFORM_API LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

inline HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId) {
  return SetWindowsHookExW(idHook, proc, module, threadId);
}
