// Waits that keep the calling thread's window messages flowing: a thread that is a
// single-threaded apartment runs the calls that other threads make into it only while it looks at
// its queue, so a wait of such a thread for another thread's work must serve the queue or the two
// wait on each other. Keyboard and mouse input is dropped while waiting: it must not reach the
// user interface in the middle of an operation.
#pragma once

#include "platform/win32/WinTypes.h"

// Removes every pending message of the calling thread and dispatches it (translate, then
// dispatch), except keyboard (0x100 to 0x108) and mouse (0x200 to 0x20D) messages, which are
// dropped. Returns when the queue is empty. A quit request taken out of the queue is put back.
void PumpMessages();

// Waits for the handles, or for all of them, as WaitForMultipleObjects does, pumping the messages
// that arrive meanwhile; the time-out (INFINITE for none) counts from the call. Answers the first
// result that is no arriving message: an object index, WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitWithMessagePump(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds);
