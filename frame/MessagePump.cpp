/*
 * Serves the calling thread's message queue, by draining it or during a wait.
 */
#include "frame/MessagePump.h"

#include "platform/com/ComInitialization.h"
#include "platform/win32/Synchronization.h"

namespace frame {

int DispatchPendingMessages(int limit) {
  int handled = 0;
  MSG msg;
  // The limit is tested first, so no message is removed and then left undispatched.
  while (handled < limit && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ++handled;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return handled;
}

DWORD WaitServingQueue(HANDLE handle, DWORD timeoutMs) {
  // Other threads block here without handling messages.
  if (platform::CurrentApartmentKind() != platform::ApartmentKind::SingleThreaded)
    return WaitForSingleObject(handle, timeoutMs);
  return platform::WaitHandlingMessages(handle, timeoutMs);
}

}  // namespace frame
