#include "dtmbase/MessagePump.h"

#include "platform/win32/Windows.h"

namespace {

// Dispatches what the queue holds; a WM_QUIT is noted instead, so that the caller can put it back
// once it stops pumping (put back at once, it would be taken out again at once).
void Pump(bool& quit, int& quitCode) {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quit = true;
      quitCode = static_cast<int>(msg.wParam);
      continue;
    }
    if ((msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) ||
        (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST))
      continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

void PumpMessages() {
  bool quit = false;
  int quitCode = 0;
  Pump(quit, quitCode);
  if (quit) PostQuitMessage(quitCode);
}

DWORD WaitWithMessagePump(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds) {
  const DWORD start = GetTickCount();
  DWORD remaining = milliseconds;
  bool quit = false;
  int quitCode = 0;
  DWORD result;
  for (;;) {
    result = MsgWaitForMultipleObjects(count, handles, waitAll ? TRUE : FALSE, remaining, QS_ALLINPUT);
    if (result != WAIT_OBJECT_0 + count) break;
    Pump(quit, quitCode);
    if (milliseconds != INFINITE) {
      const DWORD elapsed = GetTickCount() - start;
      remaining = elapsed >= milliseconds ? 0 : milliseconds - elapsed;
    }
  }
  if (quit) PostQuitMessage(quitCode);
  return result;
}
