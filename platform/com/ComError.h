// _com_error: the exception of the COM support classes, carrying an HRESULT and optional error
// information.
#pragma once

#include <string>

#include "platform/com/Bstr.h"
#include "platform/com/ErrorInfo.h"

class PLATFORM_API _com_error {
 public:
  // Takes over one reference of perrinfo unless fAddRef is set.
  _com_error(HRESULT hr, IErrorInfo* perrinfo = nullptr, bool fAddRef = false) noexcept;
  _com_error(const _com_error& that) noexcept;
  _com_error& operator=(const _com_error& that) noexcept;
  virtual ~_com_error() noexcept;

  HRESULT Error() const noexcept { return m_hresult; }
  // The dispatch exception code (hr - 0x80040200) for HRESULTs 0x80040200..0x8004FFFF, else 0.
  WORD WCode() const noexcept { return HRESULTToWCode(m_hresult); }
  // The error information with a new reference (the caller releases it), or null.
  IErrorInfo* ErrorInfo() const noexcept;

  // From the error information; empty without one.
  _bstr_t Description() const;
  DWORD HelpContext() const noexcept;
  _bstr_t HelpFile() const;
  _bstr_t Source() const;
  ::GUID GUID() const noexcept;

  // The system's message text for the HRESULT (no trailing line break); "IDispatch error #n"
  // for a dispatch exception code; "Unknown error 0x%08X" for a code without a text.
  const TCHAR* ErrorMessage() const;

  static HRESULT WCodeToHRESULT(WORD wCode) noexcept {
    return wCode >= 0xFE00 ? _HRESULT_TYPEDEF_(0x8004FFFF) : _HRESULT_TYPEDEF_(0x80040200u + wCode);
  }
  static WORD HRESULTToWCode(HRESULT hr) noexcept {
    uint32_t u = static_cast<uint32_t>(hr);
    return (u >= 0x80040200u && u <= 0x8004FFFFu) ? static_cast<WORD>(u - 0x80040200u) : 0;
  }

 private:
  HRESULT m_hresult;
  IErrorInfo* m_perrinfo;
  mutable std::wstring* m_pszMsg = nullptr;
};

// Throws _com_error(hr).
[[noreturn]] PLATFORM_API void _com_issue_error(HRESULT hr);
// Throws _com_error(hr) with the thread's error information when punk supports error information
// for riid (ISupportErrorInfo); otherwise without.
[[noreturn]] PLATFORM_API void _com_issue_errorex(HRESULT hr, IUnknown* punk, REFIID riid);

namespace platform {
// The system message text of an HRESULT (English; no trailing line break), or the empty text when
// the system has none for it.
PLATFORM_API std::wstring SystemMessageText(HRESULT hr);
}  // namespace platform
