// IDTMBaseCallback: how the framework asks the device-specific core for what only the core
// knows. The DTM object gives every operation a default and the core overrides what it needs.
// Here: the operations that the DTM status uses; the core's other operations (device types,
// documents, life cycle, items) join them with the DTM object.
#pragma once

#include "platform/com/Bstr.h"

class IDTMBaseCallback {
 public:
  virtual ~IDTMBaseCallback() = default;
  // The core's version information.
  virtual _bstr_t Callback_GetVersionInfo() = 0;
  // The device tag that the core holds; the context text of the framework's log lines.
  virtual _bstr_t Callback_GetTag() = 0;
  // A raised status kind (0 to 6).
  virtual void Callback_OnStatusKind(LONG kind) = 0;
};
