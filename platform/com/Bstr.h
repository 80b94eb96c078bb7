// BSTR: length-prefixed wide text allocated by SysAllocString*, and its wrappers _bstr_t
// (shared, reference-counted) and CComBSTR (owns one BSTR).
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "platform/com/Guid.h"

// The prefix before the characters holds the byte length of the text (without the terminator).
// A null BSTR is the empty text for every function here.
STDAPI_(BSTR) SysAllocString(const OLECHAR* psz);
STDAPI_(BSTR) SysAllocStringLen(const OLECHAR* strIn, UINT ui);
STDAPI_(BSTR) SysAllocStringByteLen(LPCSTR psz, UINT len);
STDAPI_(INT) SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
STDAPI_(INT) SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
STDAPI_(void) SysFreeString(BSTR bstrString);
// Number of characters (in-memory OLECHAR units).
STDAPI_(UINT) SysStringLen(BSTR pbstr);
// Number of bytes of the text in memory (SysStringLen times sizeof(OLECHAR) unless the text was
// made by SysAllocStringByteLen with another count).
STDAPI_(UINT) SysStringByteLen(BSTR bstr);

namespace platform {
// Owns a BSTR made from a wide text (no embedded limit; embedded NULs are kept).
PLATFORM_API BSTR AllocBstr(std::wstring_view text);
// The text of a BSTR (empty for a null BSTR), embedded NULs included.
inline std::wstring BstrToWString(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }
}  // namespace platform

class _variant_t;

// Shared, reference-counted BSTR with a lazily made narrow (UTF-8) copy. Copies share the text.
class PLATFORM_API _bstr_t {
 public:
  _bstr_t() noexcept : m_Data(nullptr) {}
  _bstr_t(const _bstr_t& s) noexcept;
  _bstr_t(_bstr_t&& s) noexcept : m_Data(s.m_Data) { s.m_Data = nullptr; }
  _bstr_t(const char* s);
  _bstr_t(const wchar_t* s);
  _bstr_t(const _variant_t& var);
  // With fCopy false the _bstr_t takes over the BSTR.
  _bstr_t(BSTR bstr, bool fCopy);
  ~_bstr_t() noexcept;

  _bstr_t& operator=(const _bstr_t& s) noexcept;
  _bstr_t& operator=(_bstr_t&& s) noexcept;
  _bstr_t& operator=(const char* s);
  _bstr_t& operator=(const wchar_t* s);
  _bstr_t& operator=(const _variant_t& var);

  _bstr_t& operator+=(const _bstr_t& s);
  _bstr_t operator+(const _bstr_t& s) const;

  // Null for a null _bstr_t (as on Windows).
  operator const wchar_t*() const noexcept;
  operator wchar_t*() const noexcept;
  // UTF-8 (the ANSI code page here); null for a null _bstr_t.
  operator const char*() const;
  operator char*() const;

  // True when there is no text (null).
  bool operator!() const noexcept;
  // Comparisons in UTF-16 code-unit order; null and empty are equal.
  bool operator==(const _bstr_t& s) const noexcept { return _Compare(s) == 0; }
  bool operator!=(const _bstr_t& s) const noexcept { return _Compare(s) != 0; }
  bool operator<(const _bstr_t& s) const noexcept { return _Compare(s) < 0; }
  bool operator>(const _bstr_t& s) const noexcept { return _Compare(s) > 0; }
  bool operator<=(const _bstr_t& s) const noexcept { return _Compare(s) <= 0; }
  bool operator>=(const _bstr_t& s) const noexcept { return _Compare(s) >= 0; }
  bool operator==(const wchar_t* s) const { return *this == _bstr_t(s); }
  bool operator!=(const wchar_t* s) const { return *this != _bstr_t(s); }
  bool operator<(const wchar_t* s) const { return *this < _bstr_t(s); }
  bool operator==(const char* s) const { return *this == _bstr_t(s); }
  bool operator!=(const char* s) const { return *this != _bstr_t(s); }

  // A new BSTR copy (caller frees), or with fCopy false the wrapped BSTR itself.
  BSTR copy(bool fCopy = true) const;
  unsigned int length() const noexcept;
  // Copies a BSTR into this object.
  void Assign(BSTR s);
  // The wrapped BSTR by reference (an empty one is made when there is none).
  BSTR& GetBSTR();
  // Frees the current text and returns the address of a null BSTR to be filled (out-parameter).
  BSTR* GetAddress();
  // Takes over a BSTR.
  void Attach(BSTR s);
  // Hands the BSTR over to the caller; this object's text becomes null.
  BSTR Detach() noexcept;

  // The text as std::wstring (empty for null).
  std::wstring wstr() const { return platform::BstrToWString(m_Data ? m_Data->wstr : nullptr); }

 private:
  struct Data_t {
    std::atomic<long> refs{1};
    BSTR wstr = nullptr;
    std::atomic<char*> str{nullptr};
    ~Data_t();
  };
  Data_t* m_Data;
  void _Free() noexcept;
  int _Compare(const _bstr_t& s) const noexcept;
  static Data_t* _Make(BSTR owned);
};

PLATFORM_API _bstr_t operator+(const char* s1, const _bstr_t& s2);
PLATFORM_API _bstr_t operator+(const wchar_t* s1, const _bstr_t& s2);

// Owner of one BSTR, ATL style.
class PLATFORM_API CComBSTR {
 public:
  BSTR m_str;

  CComBSTR() noexcept : m_str(nullptr) {}
  explicit CComBSTR(int nSize);
  CComBSTR(int nSize, LPCOLESTR sz);
  CComBSTR(LPCOLESTR pSrc);
  CComBSTR(LPCSTR pSrc);
  CComBSTR(const CComBSTR& src);
  CComBSTR(CComBSTR&& src) noexcept : m_str(src.m_str) { src.m_str = nullptr; }
  explicit CComBSTR(REFGUID guid);
  explicit CComBSTR(std::wstring_view text);
  ~CComBSTR() { ::SysFreeString(m_str); }

  CComBSTR& operator=(const CComBSTR& src);
  CComBSTR& operator=(CComBSTR&& src) noexcept;
  CComBSTR& operator=(LPCOLESTR pSrc);
  CComBSTR& operator=(LPCSTR pSrc);

  unsigned int Length() const noexcept { return ::SysStringLen(m_str); }
  unsigned int ByteLength() const noexcept { return ::SysStringByteLen(m_str); }
  operator BSTR() const noexcept { return m_str; }
  // Address of the BSTR for an out-parameter; the current text is not freed (as ATL).
  BSTR* operator&() noexcept { return &m_str; }
  bool operator!() const noexcept { return m_str == nullptr; }

  BSTR Copy() const;
  HRESULT CopyTo(BSTR* pbstr) const;
  void Attach(BSTR src) noexcept;
  BSTR Detach() noexcept;
  void Empty() noexcept;

  HRESULT Append(const CComBSTR& bstrSrc);
  HRESULT Append(LPCOLESTR lpsz);
  HRESULT Append(LPCSTR lpsz);
  HRESULT Append(LPCOLESTR lpsz, int nLen);
  HRESULT Append(wchar_t ch);
  HRESULT Append(char ch);
  HRESULT AppendBSTR(BSTR p);
  HRESULT AppendBytes(const char* lpsz, int nLen);
  HRESULT ToLower();
  HRESULT ToUpper();

  CComBSTR& operator+=(const CComBSTR& bstrSrc);
  CComBSTR& operator+=(LPCOLESTR pszSrc);

  // Comparisons in UTF-16 code-unit order; null and empty are equal.
  bool operator==(const CComBSTR& b) const noexcept;
  bool operator!=(const CComBSTR& b) const noexcept { return !(*this == b); }
  bool operator<(const CComBSTR& b) const noexcept;
  bool operator==(LPCOLESTR p) const noexcept;
  bool operator!=(LPCOLESTR p) const noexcept { return !(*this == p); }
  bool operator==(std::nullptr_t) const noexcept { return m_str == nullptr; }
  bool operator!=(std::nullptr_t) const noexcept { return m_str != nullptr; }
};
