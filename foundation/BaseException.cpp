/*
 * Carries a framework error as a code, a location chain and texts, and turns it into display text
 * or COM error information. The constructors reduce COM errors, standard exceptions and adapters
 * to a code plus additional information. While the error travels up, AppendLocation and Rethrow
 * put each new location in front of the chain. GetErrorText chooses the text from the code, and
 * both Format and ReportErrorInfo build on that choice.
 */
#include "foundation/BaseException.h"

#include <string>

#include "foundation/Conversions.h"
#include "foundation/DefaultErrorTexts.h"
#include "foundation/LanguageSupport.h"
#include "foundation/StringUtilities.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComError.h"
#include "platform/com/ErrorInfo.h"
#include "platform/win32/Utf16.h"

using CStringUtilities::MakeBstr;

_bstr_t FormatLocation(const _bstr_t& function, const char* file, LONG line) {
  std::wstring text = function.wstr();
  text += L" (";
  text += platform::FromUtf8(file ? file : "");
  text += L":";
  text += CConversions::to_long_string(line).wstr();
  text += L")";
  return MakeBstr(text);
}

_bstr_t GetComErrorReport(const _com_error& error) {
  std::wstring text = L"Report:\n";
  text += L"Description: ";
  text += error.Description().wstr();
  text += L"\nError Message: ";
  text += error.ErrorMessage();
  text += L"\nSource: ";
  text += error.Source().wstr();
  text += L"\n";
  return MakeBstr(text);
}

CBaseException::CBaseException()
    : m_Location(L""), m_AdditionalInfo(L""), m_Description(L""), m_ErrorCode(DTM_E_NOT_SPECIFIED), m_IsSet(false) {}

CBaseException::CBaseException(WORD code)
    : m_Location(L""), m_AdditionalInfo(L""), m_Description(L""), m_ErrorCode(code), m_IsSet(true) {}

// The description stays empty because GetErrorText reads it only for DTM_E_NOT_SPECIFIED; with any
// other code the text is looked up by the code.
CBaseException::CBaseException(const _bstr_t& location, WORD code, const _bstr_t& additionalInfo)
    : m_Location(location), m_AdditionalInfo(additionalInfo), m_Description(L""), m_ErrorCode(code), m_IsSet(true) {}

CBaseException::CBaseException(const _bstr_t& location, const _bstr_t& description, const _bstr_t& additionalInfo)
    : m_Location(location),
      m_AdditionalInfo(additionalInfo),
      m_Description(description),
      m_ErrorCode(DTM_E_NOT_SPECIFIED),
      m_IsSet(true) {}

CBaseException::CBaseException(const _bstr_t& location, const _com_error& error)
    : m_Location(location),
      m_AdditionalInfo(GetComErrorReport(error)),
      m_Description(L""),
      m_ErrorCode(DTM_E_COM_EXCEPTION),
      m_IsSet(true) {}

CBaseException::CBaseException(const _bstr_t& location, const std::exception& error)
    : m_Location(location),
      m_AdditionalInfo(MakeBstr(platform::FromUtf8(error.what() ? error.what() : ""))),
      m_Description(L""),
      m_ErrorCode(DTM_E_STD_EXCEPTION),
      m_IsSet(true) {}

// Delegates to the copy constructor, so code, texts and the set flag come from the inner
// exception; an inner one that is not set gives a result that is not set.
CBaseException::CBaseException(const _bstr_t& location, const CBaseException& inner) : CBaseException(inner) {
  AppendLocation(location);
}

// The chain starts empty and goes through AppendLocation, so it ends as the location followed by
// "\n".
CBaseException::CBaseException(const _bstr_t& location, const IBaseExceptionAdapter& adapter)
    : m_Location(L""),
      m_AdditionalInfo(adapter.GetErrorDescription()),
      m_Description(L""),
      m_ErrorCode(adapter.GetErrorCode()),
      m_IsSet(true) {
  AppendLocation(location);
}

CBaseException::CBaseException(const CBaseException& other) = default;
CBaseException& CBaseException::operator=(const CBaseException& other) = default;
CBaseException::~CBaseException() = default;

_bstr_t CBaseException::GetErrorTextKey() const { return GetLanguageSupport()->GetErrorTextKey(m_ErrorCode); }

_bstr_t CBaseException::GetErrorText() const {
  if (m_ErrorCode == DTM_E_NOT_SPECIFIED) return m_Description;
  _bstr_t text;
  if (GetLanguageSupport()->FindText(GetErrorTextKey(), text)) return text;
  return GetDefaultErrorTexts()->GetText(m_ErrorCode);
}

// With "B" in the chain, appending "A" gives "A\nB", so the outermost caller is read first.
void CBaseException::AppendLocation(const _bstr_t& location) {
  std::wstring chain = location.wstr();
  chain += L"\n";
  chain += m_Location.wstr();
  m_Location = MakeBstr(chain);
}

void CBaseException::Rethrow(const _bstr_t& location) {
  AppendLocation(location);
  // The thrown object is a plain CBaseException even when this one is of a derived class. This
  // object keeps the longer chain too.
  throw CBaseException(*this);
}

_bstr_t CBaseException::Format(const _bstr_t& pattern) const {
  // Each placeholder is looked up in the pattern itself, so a "%d" or "%s" inside the error text
  // or the additional information stays as it is.
  const std::wstring text = pattern.wstr();
  struct Placeholder {
    const wchar_t* name;
    _bstr_t value;
    size_t position;
  };
  Placeholder placeholders[] = {{L"%m", GetErrorText(), 0}, {L"%d", m_AdditionalInfo, 0}, {L"%s", m_Location, 0}};
  // Positions are taken once, from the untouched pattern, so a second "%m" is copied as ordinary
  // text.
  for (Placeholder& p : placeholders) p.position = text.find(p.name);
  std::wstring result;
  size_t at = 0;
  // Each round takes the leftmost placeholder still open, copies the text before it and then its
  // value. For "%s: %m" that is "%s" at 0, then ": " and "%m" at 4, which leaves the copy position
  // at 6.
  while (true) {
    Placeholder* next = nullptr;
    for (Placeholder& p : placeholders)
      if (p.position != std::wstring::npos && p.position >= at && (!next || p.position < next->position)) next = &p;
    if (!next) break;
    result.append(text, at, next->position - at);
    result += next->value.wstr();
    at = next->position + 2;
    // Marks the placeholder as used; without this the loop could not run out of candidates.
    next->position = std::wstring::npos;
  }
  result.append(text, at, std::wstring::npos);
  return MakeBstr(result);
}

HRESULT CBaseException::ReportErrorInfo(REFCLSID classId, REFIID interfaceId) const {
  // Code 0x225 gives 0x80040225. It is computed first so that the caller gets it even when no
  // error object can be created.
  const HRESULT hr = FrameworkErrorToHResult(m_ErrorCode);
  ICreateErrorInfo* create = nullptr;
  if (FAILED(::CreateErrorInfo(&create)) || !create) return hr;
  create->SetGUID(interfaceId);
  LPOLESTR progId = nullptr;
  if (SUCCEEDED(::ProgIDFromCLSID(classId, &progId)) && progId) create->SetSource(progId);
  // COM allocates the ProgID string and leaves it to the caller to free.
  if (progId) ::CoTaskMemFree(progId);
  _bstr_t description = GetErrorText();
  create->SetDescription(description.length() ? static_cast<wchar_t*>(description) : const_cast<wchar_t*>(L""));
  IErrorInfo* info = nullptr;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))) && info) {
    ::SetErrorInfo(0, info);
    // SetErrorInfo holds its own reference, so both local ones are released.
    info->Release();
  }
  create->Release();
  return hr;
}
