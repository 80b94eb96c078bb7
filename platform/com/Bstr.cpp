/*
 * Implements BSTR allocation on the C heap and two owning wrappers over it. The Sys* functions
 * create, measure and free length-prefixed blocks, and both wrappers get and release their text
 * through them. _bstr_t shares one reference-counted Data_t between copies and caches a narrow
 * conversion in it, while CComBSTR holds a single BSTR and duplicates it on copy. Functions
 * returning BSTR or HRESULT report a failed allocation through the result; constructors and most
 * operators turn it into _com_issue_error. Length is taken from the prefix, so text may contain
 * zero characters.
 */
#include "platform/com/Bstr.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/com/ComError.h"
#include "platform/win32/TextCase.h"
#include "platform/win32/Utf16.h"

// Block layout: [DWORD byte length][characters][one zero OLECHAR]; the BSTR points at the
// characters. The prefix keeps the characters aligned for OLECHAR.
namespace {

constexpr size_t kPrefix = sizeof(DWORD);
static_assert(kPrefix % alignof(OLECHAR) == 0, "BSTR characters must stay aligned");

// Steps back from the characters to the length prefix, which is also the address calloc returned.
// b must be a non-null BSTR made by AllocBytes.
DWORD* Header(BSTR b) { return reinterpret_cast<DWORD*>(reinterpret_cast<char*>(b) - kPrefix); }

// Allocates room for byteLen bytes of text (zero-filled) plus a terminator.
BSTR AllocBytes(size_t byteLen) {
  // Keeps the byte count within what the DWORD prefix can record.
  if (byteLen > UINT_MAX - 2 * sizeof(OLECHAR)) return nullptr;
  // Rounds up to whole characters, then adds the terminator. With a 2-byte OLECHAR, 5 bytes give
  // (5 + 1) / 2 + 1 = 4 units, so an odd length still ends in a complete zero character.
  size_t units = (byteLen + sizeof(OLECHAR) - 1) / sizeof(OLECHAR) + 1;
  char* block = static_cast<char*>(std::calloc(1, kPrefix + units * sizeof(OLECHAR)));
  if (!block) return nullptr;
  *reinterpret_cast<DWORD*>(block) = static_cast<DWORD>(byteLen);
  return reinterpret_cast<BSTR>(block + kPrefix);
}

size_t WLen(const OLECHAR* p) { return p ? std::wcslen(p) : 0; }

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  return SysAllocStringLen(psz, static_cast<UINT>(std::wcslen(psz)));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  // Tested before multiplying, so that ui * sizeof(OLECHAR) cannot wrap where size_t is 32 bits
  // wide.
  if (ui > (UINT_MAX - 2 * sizeof(OLECHAR)) / sizeof(OLECHAR)) return nullptr;
  BSTR b = AllocBytes(size_t(ui) * sizeof(OLECHAR));
  // Copies exactly ui characters without stopping at a zero, so strIn must have that many
  // readable. A null strIn leaves the zero-filled buffer for the caller to fill.
  if (b && strIn) std::memcpy(b, strIn, size_t(ui) * sizeof(OLECHAR));
  return b;
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) {
  BSTR b = AllocBytes(len);
  if (b && psz) std::memcpy(b, psz, len);
  return b;
}

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
  if (!pbstr) return FALSE;
  // The source may lie inside the old text, so the new one is made before the old one goes.
  BSTR b = SysAllocStringLen(psz, len);
  // On failure *pbstr still holds the old string, and the caller still owns it.
  if (!b) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = b;
  return TRUE;
}

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (!pbstr) return FALSE;
  // Null source clears the string and counts as success, unlike an empty source, which allocates a
  // zero-length BSTR.
  if (!psz) {
    SysFreeString(*pbstr);
    *pbstr = nullptr;
    return TRUE;
  }
  return SysReAllocStringLen(pbstr, psz, static_cast<UINT>(std::wcslen(psz)));
}

void SysFreeString(BSTR bstrString) {
  // The block starts at the prefix, so that address goes to free, not the character pointer.
  if (bstrString) std::free(Header(bstrString));
}

// Division drops an incomplete last character: with a 2-byte OLECHAR, a 5-byte string has length
// 2, while SysStringByteLen still reports 5.
UINT SysStringLen(BSTR pbstr) { return pbstr ? *Header(pbstr) / sizeof(OLECHAR) : 0; }

UINT SysStringByteLen(BSTR bstr) { return bstr ? *Header(bstr) : 0; }

namespace platform {
BSTR AllocBstr(std::wstring_view text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }
}  // namespace platform

// ---- _bstr_t ----

_bstr_t::Data_t::~Data_t() {
  // Reached when _Free drops the last reference. Either member may be null here; both releases
  // accept that.
  SysFreeString(wstr);
  delete[] str.load();
}

// Takes ownership of the string without copying it. Null is allowed and gives a block that holds
// no text.
_bstr_t::Data_t* _bstr_t::_Make(BSTR owned) {
  Data_t* d = new Data_t;
  d->wstr = owned;
  return d;
}

void _bstr_t::_Free() noexcept {
  // Only the caller that takes the count from 1 to 0 deletes. The acquire-release order makes
  // other threads' earlier use of the block complete before the deletion.
  if (m_Data && m_Data->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete m_Data;
  m_Data = nullptr;
}

_bstr_t::_bstr_t(const _bstr_t& s) noexcept : m_Data(s.m_Data) {
  // Relaxed order is enough, because s already holds a reference that keeps the block alive during
  // the increment.
  if (m_Data) m_Data->refs.fetch_add(1, std::memory_order_relaxed);
}

_bstr_t::_bstr_t(const char* s) : m_Data(nullptr) {
  if (!s) return;
  BSTR b = platform::AllocBstr(platform::FromUtf8(s));
  if (!b) _com_issue_error(E_OUTOFMEMORY);
  m_Data = _Make(b);
}

_bstr_t::_bstr_t(const wchar_t* s) : m_Data(nullptr) {
  if (!s) return;
  BSTR b = SysAllocString(s);
  if (!b) _com_issue_error(E_OUTOFMEMORY);
  m_Data = _Make(b);
}

_bstr_t::_bstr_t(BSTR bstr, bool fCopy) : m_Data(nullptr) {
  // Copying by byte length preserves embedded zeros and an odd trailing byte. With fCopy false the
  // object takes over bstr itself, so the caller must not free it.
  if (fCopy && bstr) {
    BSTR b = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(bstr), SysStringByteLen(bstr));
    if (!b) _com_issue_error(E_OUTOFMEMORY);
    m_Data = _Make(b);
  } else {
    m_Data = _Make(bstr);
  }
}

_bstr_t::~_bstr_t() noexcept { _Free(); }

_bstr_t& _bstr_t::operator=(const _bstr_t& s) noexcept {
  // Equal pointers cover self-assignment as well as two objects already sharing a block. Releasing
  // first in those cases could destroy the text about to be kept.
  if (m_Data != s.m_Data) {
    _Free();
    m_Data = s.m_Data;
    if (m_Data) m_Data->refs.fetch_add(1, std::memory_order_relaxed);
  }
  return *this;
}

_bstr_t& _bstr_t::operator=(_bstr_t&& s) noexcept {
  if (this != &s) {
    _Free();
    m_Data = s.m_Data;
    s.m_Data = nullptr;
  }
  return *this;
}

_bstr_t& _bstr_t::operator=(const char* s) { return *this = _bstr_t(s); }
_bstr_t& _bstr_t::operator=(const wchar_t* s) { return *this = _bstr_t(s); }

// The sum is built in a new block, so other copies sharing the old one keep their text.
_bstr_t& _bstr_t::operator+=(const _bstr_t& s) { return *this = *this + s; }

_bstr_t _bstr_t::operator+(const _bstr_t& s) const {
  if (!m_Data && !s.m_Data) return _bstr_t();
  UINT n1 = length(), n2 = s.length();
  BSTR b = SysAllocStringLen(nullptr, n1 + n2);
  if (!b) _com_issue_error(E_OUTOFMEMORY);
  // A zero length also covers a missing block or null text, so these guards keep m_Data from being
  // dereferenced when null. For lengths 2 and 3, the second part starts at b + 2 in a 5-character
  // buffer.
  if (n1) std::memcpy(b, m_Data->wstr, n1 * sizeof(OLECHAR));
  if (n2) std::memcpy(b + n1, s.m_Data->wstr, n2 * sizeof(OLECHAR));
  return _bstr_t(b, false);
}

_bstr_t operator+(const char* s1, const _bstr_t& s2) { return _bstr_t(s1) + s2; }
_bstr_t operator+(const wchar_t* s1, const _bstr_t& s2) { return _bstr_t(s1) + s2; }

_bstr_t::operator const wchar_t*() const noexcept { return m_Data ? m_Data->wstr : nullptr; }
_bstr_t::operator wchar_t*() const noexcept { return m_Data ? m_Data->wstr : nullptr; }

_bstr_t::operator const char*() const { return static_cast<char*>(*this); }

// Converts on first use and caches the result in the shared block. The pointer belongs to that
// block: callers must not delete it, and it dies with the last reference.
_bstr_t::operator char*() const {
  if (!m_Data) return nullptr;
  char* cur = m_Data->str.load(std::memory_order_acquire);
  if (cur) return cur;
  std::string utf8 = platform::ToUtf8(platform::BstrToWString(m_Data->wstr));
  char* made = new char[utf8.size() + 1];
  std::memcpy(made, utf8.c_str(), utf8.size() + 1);
  // Another thread may have made the copy meanwhile; keep the first one.
  if (!m_Data->str.compare_exchange_strong(cur, made, std::memory_order_acq_rel)) {
    delete[] made;
    return cur;
  }
  return made;
}

bool _bstr_t::operator!() const noexcept { return !m_Data || !m_Data->wstr; }

int _bstr_t::_Compare(const _bstr_t& s) const noexcept {
  if (m_Data == s.m_Data) return 0;
  // Null text is passed as an empty view, so null and zero-length strings compare alike.
  BSTR a = m_Data ? m_Data->wstr : nullptr;
  BSTR b = s.m_Data ? s.m_Data->wstr : nullptr;
  return platform::CompareUtf16(std::wstring_view(a ? a : L"", SysStringLen(a)),
                                std::wstring_view(b ? b : L"", SysStringLen(b)));
}

BSTR _bstr_t::copy(bool fCopy) const {
  BSTR b = m_Data ? m_Data->wstr : nullptr;
  // With fCopy false the caller gets the internal pointer, still owned by the block, and must not
  // free it.
  if (!fCopy || !b) return b;
  BSTR c = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(b), SysStringByteLen(b));
  if (!c) _com_issue_error(E_OUTOFMEMORY);
  return c;
}

unsigned int _bstr_t::length() const noexcept { return m_Data ? SysStringLen(m_Data->wstr) : 0; }

void _bstr_t::Assign(BSTR s) { *this = _bstr_t(s, true); }

// Creates a block if needed so there is a field to refer to. The reference reaches into the shared
// block, so a write through it shows in other copies too.
BSTR& _bstr_t::GetBSTR() {
  if (!m_Data) m_Data = _Make(nullptr);
  return m_Data->wstr;
}

BSTR* _bstr_t::GetAddress() {
  // Drops this object's reference first, so the returned address is an empty slot for a callee to
  // fill, and copies of the old value are untouched.
  _Free();
  m_Data = _Make(nullptr);
  return &m_Data->wstr;
}

void _bstr_t::Attach(BSTR s) {
  _Free();
  m_Data = _Make(s);
}

BSTR _bstr_t::Detach() noexcept {
  if (!m_Data) return nullptr;
  BSTR b = m_Data->wstr;
  // As sole owner, the string can be handed over without copying. Clearing wstr first stops the
  // Data_t destructor from freeing what the caller now owns.
  if (m_Data->refs.load() == 1) {
    m_Data->wstr = nullptr;
    _Free();
    return b;
  }
  // Shared with other copies: they keep their text, the caller gets its own.
  BSTR c = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(b), SysStringByteLen(b));
  _Free();
  return c;
}

// ---- CComBSTR ----

CComBSTR::CComBSTR(int nSize) : m_str(nullptr) {
  if (nSize < 0) _com_issue_error(E_INVALIDARG);
  if (nSize > 0) {
    m_str = SysAllocStringLen(nullptr, static_cast<UINT>(nSize));
    if (!m_str) _com_issue_error(E_OUTOFMEMORY);
  }
}

CComBSTR::CComBSTR(int nSize, LPCOLESTR sz) : m_str(nullptr) {
  if (nSize < 0) _com_issue_error(E_INVALIDARG);
  // Only zero size with a null source stays null; zero size with a non-null source allocates an
  // empty string.
  if (nSize == 0 && !sz) return;
  m_str = SysAllocStringLen(sz, static_cast<UINT>(nSize));
  if (!m_str) _com_issue_error(E_OUTOFMEMORY);
}

CComBSTR::CComBSTR(LPCOLESTR pSrc) : m_str(nullptr) {
  if (!pSrc) return;
  m_str = SysAllocString(pSrc);
  if (!m_str) _com_issue_error(E_OUTOFMEMORY);
}

CComBSTR::CComBSTR(LPCSTR pSrc) : m_str(nullptr) {
  if (!pSrc) return;
  m_str = platform::AllocBstr(platform::FromUtf8(pSrc));
  if (!m_str) _com_issue_error(E_OUTOFMEMORY);
}

CComBSTR::CComBSTR(const CComBSTR& src) : m_str(src.Copy()) {
  // Copy returns null both for a null source and for a failed allocation; testing src.m_str tells
  // them apart.
  if (src.m_str && !m_str) _com_issue_error(E_OUTOFMEMORY);
}

CComBSTR::CComBSTR(REFGUID guid) : m_str(platform::AllocBstr(platform::GuidToBracedString(guid))) {
  if (!m_str) _com_issue_error(E_OUTOFMEMORY);
}

CComBSTR::CComBSTR(std::wstring_view text) : m_str(platform::AllocBstr(text)) {
  if (!m_str) _com_issue_error(E_OUTOFMEMORY);
}

CComBSTR& CComBSTR::operator=(const CComBSTR& src) {
  if (m_str != src.m_str) {
    // The copy is made before the old text is freed, so a failure leaves this object unchanged.
    BSTR c = src.Copy();
    if (src.m_str && !c) _com_issue_error(E_OUTOFMEMORY);
    SysFreeString(m_str);
    m_str = c;
  }
  return *this;
}

CComBSTR& CComBSTR::operator=(CComBSTR&& src) noexcept {
  if (this != std::addressof(src)) {
    SysFreeString(m_str);
    m_str = src.m_str;
    src.m_str = nullptr;
  }
  return *this;
}

CComBSTR& CComBSTR::operator=(LPCOLESTR pSrc) {
  if (pSrc != m_str) {
    // Copying before the free also lets pSrc point inside the current text.
    BSTR c = SysAllocString(pSrc);
    if (pSrc && !c) _com_issue_error(E_OUTOFMEMORY);
    SysFreeString(m_str);
    m_str = c;
  }
  return *this;
}

CComBSTR& CComBSTR::operator=(LPCSTR pSrc) { return *this = CComBSTR(pSrc); }

BSTR CComBSTR::Copy() const {
  if (!m_str) return nullptr;
  return SysAllocStringByteLen(reinterpret_cast<LPCSTR>(m_str), SysStringByteLen(m_str));
}

HRESULT CComBSTR::CopyTo(BSTR* pbstr) const {
  if (!pbstr) return E_POINTER;
  *pbstr = Copy();
  if (m_str && !*pbstr) return E_OUTOFMEMORY;
  return S_OK;
}

void CComBSTR::Attach(BSTR src) noexcept {
  if (m_str != src) {
    SysFreeString(m_str);
    m_str = src;
  }
}

BSTR CComBSTR::Detach() noexcept {
  BSTR b = m_str;
  m_str = nullptr;
  return b;
}

void CComBSTR::Empty() noexcept {
  SysFreeString(m_str);
  m_str = nullptr;
}

HRESULT CComBSTR::Append(LPCOLESTR lpsz, int nLen) {
  if (nLen < 0) return E_INVALIDARG;
  if (!lpsz && nLen != 0) return E_INVALIDARG;
  // Appending nothing to existing text is a no-op, but a null m_str goes on and becomes an
  // allocated empty string.
  if (nLen == 0 && m_str) return S_OK;
  UINT n1 = Length();
  BSTR b = SysAllocStringLen(nullptr, n1 + static_cast<UINT>(nLen));
  if (!b) return E_OUTOFMEMORY;
  if (n1) std::memcpy(b, m_str, n1 * sizeof(OLECHAR));
  if (nLen) std::memcpy(b + n1, lpsz, size_t(nLen) * sizeof(OLECHAR));
  // The old text goes only after both copies are done; an earlier failure returns with m_str
  // intact.
  SysFreeString(m_str);
  m_str = b;
  return S_OK;
}

HRESULT CComBSTR::Append(const CComBSTR& bstrSrc) { return AppendBSTR(bstrSrc.m_str); }
HRESULT CComBSTR::Append(LPCOLESTR lpsz) { return Append(lpsz, static_cast<int>(WLen(lpsz))); }
HRESULT CComBSTR::Append(LPCSTR lpsz) {
  if (!lpsz) return S_OK;
  std::wstring w = platform::FromUtf8(lpsz);
  return Append(w.c_str(), static_cast<int>(w.size()));
}
HRESULT CComBSTR::Append(wchar_t ch) { return Append(&ch, 1); }
HRESULT CComBSTR::Append(char ch) {
  char s[2] = {ch, 0};
  return Append(static_cast<LPCSTR>(s));
}
HRESULT CComBSTR::AppendBSTR(BSTR p) {
  if (!p) return S_OK;
  // Appending to itself: the source must outlive the reallocation.
  if (p == m_str) {
    CComBSTR tmp(*this);
    return Append(tmp.m_str, static_cast<int>(tmp.Length()));
  }
  return Append(p, static_cast<int>(SysStringLen(p)));
}

HRESULT CComBSTR::AppendBytes(const char* lpsz, int nLen) {
  if (nLen < 0) return E_INVALIDARG;
  if (nLen == 0) return S_OK;
  if (!lpsz) return E_INVALIDARG;
  // Counts bytes, not characters, so odd lengths survive: 3 existing bytes plus 2 new ones give a
  // prefix of 5, with the new data starting at byte 3.
  UINT b1 = ByteLength();
  BSTR b = SysAllocStringByteLen(nullptr, b1 + static_cast<UINT>(nLen));
  if (!b) return E_OUTOFMEMORY;
  if (b1) std::memcpy(b, m_str, b1);
  std::memcpy(reinterpret_cast<char*>(b) + b1, lpsz, size_t(nLen));
  SysFreeString(m_str);
  m_str = b;
  return S_OK;
}

HRESULT CComBSTR::ToLower() {
  // The explicit count, not a terminator, bounds the in-place change, so characters after an
  // embedded zero are converted too.
  if (m_str) CharLowerBuffW(m_str, Length());
  return S_OK;
}

HRESULT CComBSTR::ToUpper() {
  if (m_str) CharUpperBuffW(m_str, Length());
  return S_OK;
}

CComBSTR& CComBSTR::operator+=(const CComBSTR& bstrSrc) {
  HRESULT hr = AppendBSTR(bstrSrc.m_str);
  if (FAILED(hr)) _com_issue_error(hr);
  return *this;
}

CComBSTR& CComBSTR::operator+=(LPCOLESTR pszSrc) {
  HRESULT hr = Append(pszSrc);
  if (FAILED(hr)) _com_issue_error(hr);
  return *this;
}

namespace {
int CompareBstr(BSTR a, BSTR b) {
  return platform::CompareUtf16(std::wstring_view(a ? a : L"", SysStringLen(a)),
                                std::wstring_view(b ? b : L"", SysStringLen(b)));
}
}  // namespace

bool CComBSTR::operator==(const CComBSTR& b) const noexcept { return CompareBstr(m_str, b.m_str) == 0; }
bool CComBSTR::operator<(const CComBSTR& b) const noexcept { return CompareBstr(m_str, b.m_str) < 0; }
// m_str is compared at its full counted length, but p only up to its first zero. A null p counts
// as empty text.
bool CComBSTR::operator==(LPCOLESTR p) const noexcept {
  return platform::CompareUtf16(std::wstring_view(m_str ? m_str : L"", Length()),
                                std::wstring_view(p ? p : L"")) == 0;
}
