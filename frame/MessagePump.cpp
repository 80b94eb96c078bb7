#include "frame/MessagePump.h"

#include "platform/com/ComInitialization.h"
#include "platform/win32/Synchronization.h"
#include "platform/win32/Time.h"

namespace frame {

namespace {

void Handle(const MSG& msg) {
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

}  // namespace

int DispatchPendingMessages(int limit) {
  int handled = 0;
  MSG msg;
  while (handled < limit && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ++handled;
    Handle(msg);
  }
  return handled;
}

DWORD WaitServingQueue(HANDLE handle, DWORD timeoutMs) {
  if (platform::CurrentApartmentKind() != platform::ApartmentKind::SingleThreaded)
    return WaitForSingleObject(handle, timeoutMs);
  const ULONGLONG start = GetTickCount64();
  bool quit = false;
  int quitCode = 0;
  DWORD result = WAIT_TIMEOUT;
  for (;;) {
    DWORD left = INFINITE;
    if (timeoutMs != INFINITE) {
      const ULONGLONG passed = GetTickCount64() - start;
      left = passed >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - passed);
    }
    const DWORD woken = MsgWaitForMultipleObjectsEx(1, &handle, left, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woken != WAIT_OBJECT_0 + 1) {
      result = woken;
      break;
    }
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        quitCode = static_cast<int>(msg.wParam);
        continue;
      }
      Handle(msg);
    }
    if (WaitForSingleObject(handle, 0) == WAIT_OBJECT_0) {
      result = WAIT_OBJECT_0;
      break;
    }
  }
  if (quit) PostQuitMessage(quitCode);
  return result;
}

}  // namespace frame
