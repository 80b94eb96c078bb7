/*
 * Sorts the exception in flight by rethrowing it inside a local try and matching its type. One
 * path writes the result to the log and swallows it; the other builds a CBaseException, which
 * RethrowCurrentException throws. Both rely on being called while a handler is active, and fall
 * back to an unknown error when none is.
 */
#include "foundation/CatchCascade.h"

#include "foundation/Conversions.h"
#include "foundation/Logger.h"
#include "foundation/StringUtilities.h"
#include "platform/com/ComError.h"
#include "platform/win32/Utf16.h"

namespace {
_bstr_t WhatText(const std::exception& e) {
  return CStringUtilities::MakeBstr(platform::FromUtf8(e.what() ? e.what() : ""));
}
}  // namespace

void LogException(const _bstr_t& context, const CBaseException& error) noexcept {
  try {
    // The texts are fetched inside the try because looking them up can throw as well, and leaving
    // a noexcept function that way would end the process.
    GetLogger()->Log(LOG_LEVEL_ERROR, context, error.GetLocation(), error.GetErrorText(), error.GetAdditionalInfo());
  } catch (...) {
    // A log line that cannot be built is lost; the caller still returns its failure value.
  }
}

void LogCurrentException(const _bstr_t& context, const CodeLocation& catchLocation) noexcept {
  try {
    // A bare throw without an exception in flight calls std::terminate, so this case is handled
    // first.
    if (!std::current_exception()) {
      GetLogger()->Log(LOG_LEVEL_ERROR, context, catchLocation.Format(), L"Unhandled Exception", L"");
      return;
    }
    try {
      // The first matching handler wins: a type derived from both std::exception and
      // IBaseExceptionAdapter is logged as a C++ exception.
      throw;
    } catch (const CBaseException& e) {
      LogException(context, e);
    } catch (const _com_error& e) {
      GetLogger()->Log(LOG_LEVEL_ERROR, context, catchLocation.Format(), L"COM exception", GetComErrorReport(e));
    } catch (const _bstr_t& s) {
      GetLogger()->Log(LOG_LEVEL_ERROR, context, catchLocation.Format(), s, L"");
    } catch (const std::exception& e) {
      GetLogger()->Log(LOG_LEVEL_ERROR, context, catchLocation.Format(), L"C++ Exception", WhatText(e));
    } catch (const IBaseExceptionAdapter& a) {
      GetLogger()->Log(LOG_LEVEL_ERROR, context, a.GetErrorLocation(),
                       _bstr_t(L"IBaseExceptionAdapter Exception, ErrorCode=") + CConversions::to_uint_string(a.GetErrorCode()),
                       a.GetErrorDescription());
    } catch (...) {
      GetLogger()->Log(LOG_LEVEL_ERROR, context, catchLocation.Format(), L"Unhandled Exception", L"");
    }
  } catch (...) {
    // Building the line failed (out of memory, an adapter that throws): the line is lost.
  }
}

CBaseException TranslateCurrentException(const _bstr_t& location) {
  if (!std::current_exception()) return CBaseException(location, DTM_E_UNKNOWN, L"");
  try {
    throw;
  } catch (const CBaseException& e) {
    return CBaseException(location, e);
  } catch (const _com_error& e) {
    return CBaseException(location, e);
  } catch (const _bstr_t& s) {
    // Passing a text as the second argument selects the constructor with a description, so
    // GetErrorText later returns s itself.
    return CBaseException(location, s, _bstr_t(L""));
  } catch (const std::exception& e) {
    return CBaseException(location, e);
  } catch (const IBaseExceptionAdapter& a) {
    return CBaseException(location, a);
  } catch (...) {
    return CBaseException(location, DTM_E_UNKNOWN, L"");
  }
}

// The new exception replaces the one in flight; the original object is not attached to it.
void RethrowCurrentException(const _bstr_t& location) { throw TranslateCurrentException(location); }
