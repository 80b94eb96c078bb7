// The message pumps of the frame's threads (the frame thread, the HART channel's thread) and of
// the threads that wait for them: a single-threaded apartment serves its queue while it waits, so
// that calls into it (window messages, calls posted to it, COM calls from other apartments) run
// meanwhile.
#pragma once

#include "platform/win32/Messages.h"

namespace frame {

// Handles what the calling thread's queue holds, and what arrives meanwhile, until it is empty or
// `limit` messages were handled (so that a window that keeps posting to itself cannot hold the
// thread); answers how many.
int DispatchPendingMessages(int limit = 100000);

// Waits for the handle, at most timeoutMs on the platform clock (INFINITE: without bound). A caller
// that is a single-threaded apartment handles its messages meanwhile; a WM_QUIT it meets is posted
// again once the wait is over, as Windows' modal waits do. Answers WAIT_OBJECT_0, WAIT_TIMEOUT or
// WAIT_FAILED.
DWORD WaitServingQueue(HANDLE handle, DWORD timeoutMs = INFINITE);

}  // namespace frame
