// The catch cascade that guards the framework's operations. Six kinds of exception are told
// apart, in this order: CBaseException, _com_error, a thrown _bstr_t text, std::exception,
// IBaseExceptionAdapter and anything else. The cascade comes in three forms:
//
//  - logging: each kind is written as one level-1 log line and the operation goes on to return
//    its failure value (TryAndLog, LogCurrentException);
//  - rethrowing: each kind leaves the operation as a CBaseException that carries the operation's
//    location (TryAndRethrow, RethrowCurrentException);
//  - translating: each kind is kept in a local CBaseException, which the operation then examines
//    (TryAndTranslate, TranslateCurrentException).
//
// A COM-facing method reads, for example:
//
//   STDMETHODIMP CDTMBase::_Environment(BSTR tag, IFdtContainer* container, VARIANT_BOOL* result) {
//     if (!result) return E_POINTER;
//     *result = VARIANT_FALSE;
//     TryAndLog(GetDeviceTag(), CATCH_LOCATION(".\\DTMBase"), [&] {
//       ...
//       *result = VARIANT_TRUE;
//     });
//     return S_OK;
//   }
#pragma once

#include <exception>
#include <utility>

#include "foundation/BaseException.h"

// Where a guarded operation catches: its class-qualified name (empty or null for a location that
// names only the source file), the text of its source file and a line. Formatted only on failure.
struct CodeLocation {
  const wchar_t* function;
  const char* file;
  LONG line;

  _bstr_t Format() const { return FormatLocation(function ? function : L"", file, line); }
};

// The location of an operation at the current line: CODE_LOCATION(L"CGIT::RegisterInterface", ".\\GIT").
#define CODE_LOCATION(function, file) (CodeLocation{(function), (file), __LINE__})
// The catch location of the logging form, which names only the source file and the line.
#define CATCH_LOCATION(file) (CodeLocation{L"", (file), __LINE__})

// Logging form, for use inside catch (...): writes one level-1 line for the exception in flight.
//   CBaseException e:        e's location chain, e's error text, e's additional information
//   _com_error e:            the catch location, "COM exception", the COM error report
//   _bstr_t s:               the catch location, s, ""
//   std::exception e:        the catch location, "C++ Exception", e.what()
//   IBaseExceptionAdapter a: a's location, "IBaseExceptionAdapter Exception, ErrorCode=" + code,
//                            a's description
//   anything else:           the catch location, "Unhandled Exception", ""
// Never throws.
void LogCurrentException(const _bstr_t& context, const CodeLocation& catchLocation) noexcept;

// Writes one level-1 line for a CBaseException: its chain, error text and additional information.
void LogException(const _bstr_t& context, const CBaseException& error) noexcept;

// Translating form, for use inside catch (...): the exception in flight as a CBaseException built
// with the given location (a CBaseException gets the location in front of its chain; a COM error
// becomes 0x225, a text 0x200 with the text as description, a standard exception 0x226, an adapter
// keeps its code and description, anything else 0x204).
CBaseException TranslateCurrentException(const _bstr_t& location);

// Rethrowing form, for use inside catch (...): throws TranslateCurrentException(location).
[[noreturn]] void RethrowCurrentException(const _bstr_t& location);

// Runs the body in the logging form. True when the body returned normally, false when it threw
// (after its log line).
template <class Body>
bool TryAndLog(const _bstr_t& context, const CodeLocation& catchLocation, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
    return true;
  } catch (...) {
    LogCurrentException(context, catchLocation);
    return false;
  }
}

// Runs the body in the rethrowing form and returns what it returns.
template <class Body>
decltype(auto) TryAndRethrow(const CodeLocation& location, Body&& body) {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    RethrowCurrentException(location.Format());
  }
}

// Runs the body in the translating form. The result is not set when the body returned normally;
// otherwise it holds the translated exception (with the location, or with an empty location line
// in the overload without one).
template <class Body>
CBaseException TryAndTranslate(const CodeLocation& location, Body&& body) {
  try {
    std::forward<Body>(body)();
    return CBaseException();
  } catch (...) {
    return TranslateCurrentException(location.Format());
  }
}

template <class Body>
CBaseException TryAndTranslate(Body&& body) {
  try {
    std::forward<Body>(body)();
    return CBaseException();
  } catch (...) {
    return TranslateCurrentException(L"");
  }
}
