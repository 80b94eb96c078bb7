// CInitializerGuard: the one exception guard of the device description's initializers. An
// initializer runs its whole body in the guard; the first failure ends the body, is recorded as one
// CBaseException at the initializer's location, and is logged once; nothing is passed on, so the
// device model starts with what the body built before the failure.
//
//   CInitializerGuard guard(CodeLocation{L"CCommandInitializer::Initialize", ".\\DtmSpecific\\X", 120});
//   guard.Run([&] { ...the table... });
//   guard.LogFailure();
//   ...steps that run also after a failure...
//
// The kinds of failure are told apart in this order, each recorded with the guard's location in
// front of its location chain:
//   CBaseException          kept as it is (code, description, additional information)
//   _com_error              code 0x225, the COM error report as additional information
//   thrown _bstr_t text     code 0x200, the text as description
//   std::exception          code 0x226, its message as additional information
//   IBaseExceptionAdapter   its code, its description as additional information
//   anything else           code 0x204 ("Unknown error")
// A hardware fault (an access violation) is no C++ exception and is not caught.
#pragma once

#include <utility>

#include "foundation/CatchCascade.h"

class CInitializerGuard {
 public:
  explicit CInitializerGuard(const CodeLocation& location) : m_Location(location) {}
  CInitializerGuard(const CInitializerGuard&) = delete;
  CInitializerGuard& operator=(const CInitializerGuard&) = delete;

  // Runs the body unless an earlier Run failed. True when the body returned normally; false when it
  // threw (the failure is recorded) or did not run.
  template <class Body>
  bool Run(Body&& body) noexcept {
    if (m_Failed) return false;
    try {
      std::forward<Body>(body)();
      return true;
    } catch (...) {
      Record();
      return false;
    }
  }

  // True once a body threw; also when what it threw was a CBaseException that carried no error.
  bool HasFailed() const { return m_Failed; }
  // The recorded failure; a CBaseException that is not set while nothing failed.
  const CBaseException& GetError() const { return m_Error; }

  // After a failure: one level-1 entry through the process logger with an empty text, the recorded
  // location chain, the error text and the additional information. Nothing otherwise, and nothing
  // the second time. Never throws.
  void LogFailure() noexcept;

 private:
  // Inside the catch block: translates the exception in flight.
  void Record() noexcept;

  CodeLocation m_Location;
  CBaseException m_Error;
  bool m_Failed = false;
  bool m_Logged = false;
};
