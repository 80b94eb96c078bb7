// IDecoupledMessages: the DTM object's face that its message window calls, on the thread that
// created the DTM.
#pragma once

#include "platform/win32/WinTypes.h"

class IDecoupledMessages {
 public:
  virtual ~IDecoupledMessages() = default;
  // A message posted to the window for the DTM object; for the close request of a user interface
  // the receiver takes over the text holder that wParam carries.
  virtual void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // Called once, after the window is gone, to complete the release of the DTM object.
  virtual void AsynchronousReleaseDTM() = 0;
};
