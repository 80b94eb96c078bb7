// CBaseException: the one exception type of the DTM, thrown by value and caught by reference.
// It carries a framework error code, the chain of locations it passed (newest first), a
// description and additional information.
#pragma once

#include <exception>

#include "foundation/BaseExceptionAdapter.h"
#include "foundation/ErrorCodes.h"
#include "platform/com/Bstr.h"

class _com_error;

// The HRESULT that stands for a framework error code: 0x80040000 OR the code.
inline constexpr HRESULT FrameworkErrorToHResult(WORD code) {
  return static_cast<HRESULT>(0x80040000u | code);
}

// "function (file:line)"; an empty function gives " (file:line)". The file is the source file's
// text as the caller names it (for instance ".\DTMBase").
_bstr_t FormatLocation(const _bstr_t& function, const char* file, LONG line);

// "Report:\n", then the description, the system message of the HRESULT and the source of the
// error, each on a line of its own ("Description: ", "Error Message: ", "Source: ").
_bstr_t GetComErrorReport(const _com_error& error);

class DTMFRAMEWORK_API CBaseException {
 public:
  // Not set, code 0x200, everything empty.
  CBaseException();
  // A code alone: set, with empty location and additional information.
  explicit CBaseException(WORD code);
  CBaseException(const _bstr_t& location, WORD code, const _bstr_t& additionalInfo);
  // Code 0x200: the description stands for the error.
  CBaseException(const _bstr_t& location, const _bstr_t& description, const _bstr_t& additionalInfo);
  // Code 0x225 with the COM error's report as additional information.
  CBaseException(const _bstr_t& location, const _com_error& error);
  // Code 0x226 with the exception's message as additional information.
  CBaseException(const _bstr_t& location, const std::exception& error);
  // A copy of the inner exception with the location put in front of its chain.
  CBaseException(const _bstr_t& location, const CBaseException& inner);
  // The adapter's code, its description as additional information, the location as the chain.
  CBaseException(const _bstr_t& location, const IBaseExceptionAdapter& adapter);
  CBaseException(const CBaseException& other);
  CBaseException& operator=(const CBaseException& other);

  virtual ~CBaseException();
  // The description for code 0x200; otherwise the language text of the code's key when there is
  // one, else the English text of the error-text table ("_not_found_" for unknown codes).
  virtual _bstr_t GetErrorText() const;
  // Puts the location in front of the chain and throws a copy of this exception.
  [[noreturn]] virtual void Rethrow(const _bstr_t& location);

  bool IsSet() const { return m_IsSet; }
  WORD GetErrorCode() const { return m_ErrorCode; }
  _bstr_t GetLocation() const { return m_Location; }
  _bstr_t GetAdditionalInfo() const { return m_AdditionalInfo; }
  void SetAdditionalInfo(const _bstr_t& additionalInfo) { m_AdditionalInfo = additionalInfo; }
  _bstr_t GetDescription() const { return m_Description; }
  // Makes this exception a copy of another.
  void Assign(const CBaseException& other) { *this = other; }

  // "ERROR_TEXT_" and the code in decimal, as the language support forms it.
  _bstr_t GetErrorTextKey() const;
  // The chain becomes location, "\n", the old chain.
  void AppendLocation(const _bstr_t& location);
  // The pattern with its first "%m" replaced by the error text, its first "%d" by the additional
  // information and its first "%s" by the location chain.
  _bstr_t Format(const _bstr_t& pattern) const;
  // Publishes the exception as the calling thread's COM error information (source: the ProgID of
  // the class, when it has one; description: the error text) and returns its HRESULT.
  HRESULT ReportErrorInfo(REFCLSID classId, REFIID interfaceId) const;

 private:
  _bstr_t m_Location;
  _bstr_t m_AdditionalInfo;
  _bstr_t m_Description;
  WORD m_ErrorCode;
  bool m_IsSet;
};
