// The presenter: shows the top-level windows of the window system in real X11 windows and turns
// the X input into raw input. Opt-in: started by VALVEPOS_UI_DISPLAY=1 when the platform library
// loads, or by StartPresenter(). Without it (and without a display) the system runs headless,
// which is how every test but the display test runs.
//
// One thread polls the X connection and an event that drawing signals. Each visible top-level
// window has one X window at its screen place (pop-ups without a caption as override-redirect
// windows); damaged and exposed areas are copied from the window's backing image (24-bit
// TrueColor). Button, wheel (buttons 4 and 5), motion and key events become raw input
// (platform::InjectMouseEvent / InjectKeyEvent); focus, configure and WM_DELETE_WINDOW events
// become calls posted to the window's own thread (activation, SetWindowPos, WM_CLOSE), so the
// presenter never waits for a user-interface thread.
#pragma once

#include <string>

#include "platform/win32/BaseTypes.h"
#include "platform/win32/WinTypes.h"
#include "platform/win32/WindowTypes.h"

namespace platform::ui {

// Connects to the display of DISPLAY and starts the presenter's thread; true when it runs (also
// when it ran already). When DISPLAY is not set or the connection fails it writes one line to
// standard error, answers false, and the system stays headless.
PLATFORM_API bool StartPresenter();
// Closes the X windows and the connection and joins the thread (also done at process exit).
PLATFORM_API void StopPresenter();
PLATFORM_API bool PresenterRunning();

// The virtual key and the text of a key event: the keysym XLookupString found and the text it
// gave (Latin-1). Keys without a virtual key of their own that type something come as VK_PACKET;
// control characters are left to the layout (an empty text), so Delete, BackSpace or Ctrl+A
// type what they type on Windows. virtualKey 0: a key of no interest.
struct PresentedKey {
  UINT virtualKey = 0;
  std::wstring text;
};
PLATFORM_API PresentedKey KeyOfKeysym(unsigned long keysym, const std::string& latin1Text);

namespace test {

// The X window that shows a top-level window (0: none).
PLATFORM_API unsigned long PresenterWindowOf(HWND topLevel);
// Lets the presenter catch up: every visible top-level window has its X window at its place,
// every X event sent so far is turned into input, every damaged and exposed area is copied, and
// the server has done it all. False when the presenter is not running or the time passed.
PLATFORM_API bool PresenterFlush(DWORD timeoutMs = 10000);

}  // namespace test
}  // namespace platform::ui
