// The exceptions that end a method body early: the user or the method's Cancel ended a page
// (cancel_exception), the body called method_abort (method_abort_exception), a send built-in
// failed (CBuiltInAbortException, with its reason code).
#pragma once

#include <exception>
#include <string>

#include "platform/com/Bstr.h"

class cancel_exception : public std::exception {
 public:
  const char* what() const noexcept override { return "BuiltIn canceled!"; }
  virtual std::string GetMessage() const { return what(); }
};

class method_abort_exception : public std::exception {
 public:
  const char* what() const noexcept override { return "Method aborted"; }
  virtual std::string GetMessage() const { return what(); }
};

class CBuiltInAbortException {
 public:
  // Reasons: 1 not a HART communication service, 2 a mask hit, 3 the retry limit exceeded, 5 a
  // failure during the exchange; 7 ends the abort-method list of the parent.
  static constexpr LONG kWrongProtocol = 1;
  static constexpr LONG kMaskHit = 2;
  static constexpr LONG kRetriesExceeded = 3;
  static constexpr LONG kExchangeFailed = 5;
  static constexpr LONG kEndAbortList = 7;

  CBuiltInAbortException(LONG reason, const _bstr_t& text, const _bstr_t& location = L"")
      : m_Reason(reason), m_Text(text), m_Location(location) {}
  LONG GetReason() const { return m_Reason; }
  _bstr_t GetText() const { return m_Text; }
  // The location chain of the failure that a reason 5 stands for; empty otherwise.
  _bstr_t GetLocation() const { return m_Location; }

 private:
  LONG m_Reason;
  _bstr_t m_Text;
  _bstr_t m_Location;
};
