// Global memory blocks (HGLOBAL), as far as memory streams and clipboard-style code use them.
//
// A GMEM_MOVEABLE block is a handle that GlobalLock turns into a pointer; a GMEM_FIXED block's
// handle is the pointer itself. Blocks are tracked, so a bad handle is refused rather than used.
#pragma once

#include "platform/win32/WinTypes.h"

typedef HANDLE HGLOBAL;

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GMEM_SHARE 0x2000u
#define GMEM_DDESHARE 0x2000u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// Null when the memory is not there.
STDAPI_(HGLOBAL) GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// Resizes a block (new bytes are zero with GMEM_ZEROINIT). A fixed block keeps its address and so
// cannot grow beyond what it was given; a movable block may move while it is not locked.
STDAPI_(HGLOBAL) GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
// The block's memory (counted: one GlobalUnlock per GlobalLock); null for a bad handle or an
// empty movable block.
STDAPI_(LPVOID) GlobalLock(HGLOBAL hMem);
// TRUE while the block stays locked, FALSE when the last lock is gone.
STDAPI_(BOOL) GlobalUnlock(HGLOBAL hMem);
// 0 for a bad handle.
STDAPI_(SIZE_T) GlobalSize(HGLOBAL hMem);
// Null on success, the handle itself when it is not a block.
STDAPI_(HGLOBAL) GlobalFree(HGLOBAL hMem);

namespace platform {
// True when the handle is a block of GlobalAlloc that was not freed.
PLATFORM_API bool IsGlobalMemoryHandle(HGLOBAL hMem);
}  // namespace platform
