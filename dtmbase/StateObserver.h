// IStateObserver: a part of the DTM that reacts to a change of the DTM's life-cycle state.
#pragma once

#include "platform/com/Bstr.h"

class IStateObserver {
 public:
  virtual ~IStateObserver() = default;
  // The state changed from previous to next. The argument is the text that the changer passed:
  // empty from the DTM's own workers, a communication-error document from the communication
  // provider when a connection ended abnormally. An exception is logged by the tracker.
  virtual void OnStateChanged(LONG previousState, LONG newState, const _bstr_t& argument) = 0;
};
