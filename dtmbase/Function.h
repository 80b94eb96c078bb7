// IFunction: one function of the DTM's function list, as the function manager asks it about the
// entry it backs: its id, its availability, its label in the current language. Two further faces
// that the manager recognises by a run-time type test: IFunctionActiveXInfo (the function shows a
// user interface, an ActiveX control named by its ProgID) and IFunctionCommand (the function runs
// a command of its own).
#pragma once

#include "platform/com/Bstr.h"

class IDTMNotification;

class IFunction {
 public:
  virtual ~IFunction() = default;
  virtual LONG GetId() = 0;
  // The operation phase is 0 (not supported) or 1 to 4 (engineering to service).
  virtual bool IsEnabled(LONG operationPhase) = 0;
  virtual bool IsVisible(LONG operationPhase) = 0;
  virtual bool IsChecked(LONG operationPhase) = 0;
  // Whether the entry's label is the function's to write.
  virtual bool HasLabel() = 0;
  virtual _bstr_t GetLabel() = 0;
};

class IFunctionActiveXInfo {
 public:
  virtual ~IFunctionActiveXInfo() = default;
  virtual _bstr_t GetProgId() = 0;
};

class IFunctionCommand {
 public:
  virtual ~IFunctionCommand() = default;
  // Runs the function for the frame's invocation; tells the frame of its end through the
  // notification face when one is given.
  virtual void Execute(const _bstr_t& invokeId, IDTMNotification* notification) = 0;
};
