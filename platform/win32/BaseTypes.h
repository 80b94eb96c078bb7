// Structures and values shared by the kernel-object functions: security attributes, wait
// results, thread start routines.
#pragma once

#include "platform/win32/WinTypes.h"

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* PSECURITY_ATTRIBUTES;

// Results of the wait functions.
#define WAIT_OBJECT_0 ((DWORD)0x00000000u)
#define WAIT_ABANDONED ((DWORD)0x00000080u)
#define WAIT_ABANDONED_0 ((DWORD)0x00000080u)
#define WAIT_IO_COMPLETION ((DWORD)0x000000C0u)
#define WAIT_TIMEOUT ((DWORD)258u)
#define WAIT_FAILED ((DWORD)0xFFFFFFFFu)
#define STATUS_PENDING ((DWORD)0x00000103u)
#define STILL_ACTIVE STATUS_PENDING
#define MAXIMUM_WAIT_OBJECTS 64

#ifndef __stdcall
#define __stdcall
#endif
#ifndef __cdecl
#define __cdecl
#endif

typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;
