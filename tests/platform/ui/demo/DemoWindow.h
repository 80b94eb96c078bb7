// The demo window of the user-interface tests: a dialog with one control of each class the window
// system has, for people to try with `valvepos-ui-demo --show` and for the display test.
#pragma once

#include "platform/ui/controls/Button.h"
#include "platform/ui/dialogs/Dialogs.h"
#include "platform/win32/Windows.h"

namespace uidemo {

// The ids of the demo's controls, in tab order.
enum DemoId : int {
  kPush = IDOK,
  kCheck = 101,
  kRadioOne = 102,
  kRadioTwo = 103,
  kCancel = IDCANCEL,
};

// Makes the demo dialog (visible, at its place on the screen); null when it cannot be made.
HWND CreateDemoWindow();

// Runs the calling thread's messages through the dialog manager of the demo window until nothing
// is left to do; answers the messages handled.
int PumpDemo(HWND demo);

}  // namespace uidemo
