/*
 * Lets a thread wait for handles while its windows stay served: each arrival of messages empties
 * the queue, then the wait resumes.
 */
#include "dtmbase/WorkerQueue.h"

namespace Threading {

namespace {

bool IsDroppedInput(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

}  // namespace

LRESULT PumpMessages() {
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (IsDroppedInput(msg.message)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

DWORD WaitWithMessagePump(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  const DWORD start = GetTickCount();
  DWORD remaining = milliseconds;
  for (;;) {
    DWORD result = MsgWaitForMultipleObjects(count, handles, waitAll, remaining, QS_ALLINPUT);
    // With one handle, WAIT_OBJECT_0 + 1 means that messages arrived; other results end the wait.
    if (result != WAIT_OBJECT_0 + count) return result;
    PumpMessages();
    if (milliseconds == INFINITE) continue;
    // Unsigned difference: a wrap of the tick counter does no harm.
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= milliseconds) return WAIT_TIMEOUT;
    // Of 100 ms with 30 gone, 70 remain, so messages do not restart the time-out.
    remaining = milliseconds - elapsed;
  }
}

}  // namespace Threading
