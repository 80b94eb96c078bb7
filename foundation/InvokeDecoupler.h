// CInvokeDecoupler: runs one function object on a short-lived thread of its own, so that a call
// that must not block its caller (closing a user interface from inside one of its own calls)
// happens later and elsewhere.
#pragma once

class IDecoupledFunctionObject {
 public:
  virtual ~IDecoupledFunctionObject() = default;
  // The work; runs once, on the decoupled thread, with COM initialized as an apartment.
  virtual void Execute() = 0;
};

class CInvokeDecoupler {
 public:
  virtual ~CInvokeDecoupler() = default;

  // Starts a thread that takes over the object: it initializes COM, runs Execute, deletes the
  // object and uninitializes COM. Nobody waits for the thread. False for a null object, and when
  // the thread cannot be started (the object then stays with the caller).
  static bool Invoke(IDecoupledFunctionObject* functionObject);
};
