// IContainerServices: the services of the frame's container that the DTM's own objects ask for.
// Here: opening and closing the user interfaces that the frame hosts and the lock of the DTM's
// data set in the frame's project; the frame link brings the other services (other DTMs, dialogs,
// the container itself) and makes every call.
#pragma once

#include "platform/com/Bstr.h"

class IContainerServices {
 public:
  virtual ~IContainerServices() = default;
  // Asks the frame to open the user interface of the function that the function-call document
  // names; true when the frame agreed. Never throws.
  virtual bool OpenActiveXRequest(const _bstr_t& functionCall) = 0;
  // Asks the frame to close the user interface opened under the invoke id: decoupled, later on
  // the DTM's message window thread (the answer is whether the request could be posted);
  // otherwise at once (the answer is the frame's). Never throws.
  virtual bool CloseActiveXRequest(const _bstr_t& invokeId, bool decoupled) = 0;
  // The frame's IFdtContainer::LockDataSet and UnlockDataSet: true when the frame agreed; a
  // failing call answers false.
  virtual bool LockDataSet() = 0;
  virtual bool UnlockDataSet() = 0;
  virtual _bstr_t UserDialog(const _bstr_t& userMessage) = 0;
};
