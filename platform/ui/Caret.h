// The caret: one per thread, owned by a window of the thread (usually the focus window), drawn by
// inverting its rectangle in the window's image. It is drawn steady: there is no blinking, so
// that captures are deterministic (GetCaretBlinkTime answers the usual 530 ms all the same).
// BeginPaint hides a caret drawn on the thread and EndPaint draws it again, so painting never
// leaves a stale inversion behind, as on Windows.
#pragma once

#include "platform/win32/BaseTypes.h"
#include "platform/win32/WinError.h"
#include "platform/win32/WinTypes.h"
#include "platform/win32/WindowTypes.h"

struct HBITMAP__;
typedef HBITMAP__* HBITMAP;

// Replaces the thread's caret. bitmap null: a solid caret of width x height (0: the border
// metrics), (HBITMAP)1: a grey one (drawn solid here), else the bitmap's shape at its size. The
// new caret is hidden until ShowCaret. Fails for a window of another thread.
PLATFORM_API BOOL CreateCaret(HWND hWnd, HBITMAP bitmap, int width, int height);
PLATFORM_API BOOL DestroyCaret();
// Counted: each HideCaret needs a ShowCaret. hWnd must be the caret's window (null: whatever
// window has it).
PLATFORM_API BOOL ShowCaret(HWND hWnd);
PLATFORM_API BOOL HideCaret(HWND hWnd);
// In the client coordinates of the caret's window.
PLATFORM_API BOOL SetCaretPos(int x, int y);
PLATFORM_API BOOL GetCaretPos(LPPOINT point);
PLATFORM_API UINT GetCaretBlinkTime();
PLATFORM_API BOOL SetCaretBlinkTime(UINT milliseconds);

namespace platform::ui {
// BeginPaint and EndPaint of the calling thread (internal): the caret is off while any paint
// of the thread runs.
void CaretPaintBegins();
void CaretPaintEnds();
}  // namespace platform::ui
