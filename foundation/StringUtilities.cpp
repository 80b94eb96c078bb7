/*
 * Edits and compares BSTR texts by copying them into std::wstring, working on the copy and
 * building the result with MakeBstr; where there is nothing to cut or replace, some functions hand
 * back the argument itself. The stream pair stores a text as a four-byte length followed by its
 * UTF-16LE bytes, so a change to that layout must be made in WriteToStream and ReadFromStream
 * together. Both go through ReadExactly and WriteExactly, which throw on a failed or short
 * transfer.
 */
#include "foundation/StringUtilities.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/Conversions.h"
#include "platform/com/Stream.h"
#include "platform/win32/TextCase.h"
#include "platform/win32/Utf16.h"

namespace {

// Case folding of the C locale, as the comparison that ignores case uses it.
wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// The HRESULT goes into the message because std::runtime_error has no field for it; what() then
// gives UTF-8.
std::runtime_error StreamError(const wchar_t* what, HRESULT hr) {
  std::wstring text = what;
  text += L" HRESULT=";
  text += CConversions::to_long_string(hr).wstr();
  return std::runtime_error(platform::ToUtf8(text));
}

// Reads exactly count bytes; a short read or a failure throws.
void ReadExactly(IStream* stream, void* buffer, ULONG count) {
  ULONG read = 0;
  HRESULT hr = stream->Read(buffer, count, &read);
  // A stream may report its end as a success with fewer bytes, so the count is tested as well as
  // the code.
  if (hr != S_OK || read != count)
    throw StreamError(L"CStringUtilities::ReadFromStream: Failed reading from stream.", hr);
}

// Writes all count bytes; a failure or a short write throws.
void WriteExactly(IStream* stream, const void* buffer, ULONG count) {
  ULONG written = 0;
  HRESULT hr = stream->Write(buffer, count, &written);
  // A short write can come with S_OK; giving it a failing code makes the next test throw and keeps
  // a success code out of the message.
  if (hr == S_OK && written != count) hr = STG_E_MEDIUMFULL;
  if (hr != S_OK) throw StreamError(L"CStringUtilities::WriteToStream: Failed writing to stream.", hr);
}

// The bytes the stream holds behind its current position, when the stream can tell.
bool BytesRemaining(IStream* stream, ULONGLONG& remaining) {
  LARGE_INTEGER zero{};
  ULARGE_INTEGER position{};
  // Moving by zero from the current position leaves the stream where it is and only reports the
  // position.
  if (stream->Seek(zero, STREAM_SEEK_CUR, &position) != S_OK) return false;
  STATSTG stat{};
  if (stream->Stat(&stat, STATFLAG_NONAME) != S_OK) return false;
  // A position beyond the end counts as nothing left; the unsigned subtraction would otherwise
  // wrap to a huge number.
  remaining = stat.cbSize.QuadPart > position.QuadPart ? stat.cbSize.QuadPart - position.QuadPart : 0;
  return true;
}

}  // namespace

namespace CStringUtilities {

// Passing false makes the _bstr_t take over the newly allocated BSTR instead of copying it, so the
// allocation is freed with the _bstr_t.
_bstr_t MakeBstr(std::wstring_view text) { return _bstr_t(platform::AllocBstr(text), false); }

bool IsWhiteSpace(wchar_t c) { return c == L'\t' || c == L'\n' || c == L'\r' || c == L' '; }

_bstr_t TrimLeft(const _bstr_t& text) {
  std::wstring s = text.wstr();
  size_t first = 0;
  while (first < s.size() && IsWhiteSpace(s[first])) ++first;
  // For a text of white space only, first equals the size, which substr accepts and answers with
  // an empty view.
  return MakeBstr(std::wstring_view(s).substr(first));
}

_bstr_t TrimRight(const _bstr_t& text) {
  std::wstring s = text.wstr();
  size_t end = s.size();
  while (end > 0 && IsWhiteSpace(s[end - 1])) --end;
  return MakeBstr(std::wstring_view(s).substr(0, end));
}

_bstr_t Trim(const _bstr_t& text) { return TrimLeft(TrimRight(text)); }

_bstr_t ToLower(const _bstr_t& text) {
  std::wstring lower = text.wstr();
  CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
  return MakeBstr(lower);
}

// Ignoring case folds only A to Z: "ABC" equals "abc", but accented letters that differ in case
// stay different. The length test comes first so that the loop can index both texts with one
// counter.
bool Compare(const _bstr_t& a, const _bstr_t& b, bool ignoreCase) {
  const std::wstring x = a.wstr(), y = b.wstr();
  if (x.size() != y.size()) return false;
  if (!ignoreCase) return x == y;
  for (size_t i = 0; i < x.size(); ++i)
    if (FoldAscii(x[i]) != FoldAscii(y[i])) return false;
  return true;
}

bool Contains(const _bstr_t& text, const _bstr_t& pattern) {
  const std::wstring s = text.wstr(), p = pattern.wstr();
  return !s.empty() && !p.empty() && s.find(p) != std::wstring::npos;
}

bool StartsWith(const _bstr_t& text, const _bstr_t& pattern) {
  const std::wstring s = text.wstr(), p = pattern.wstr();
  // compare limits the count to what the text holds, so a text shorter than the pattern compares
  // unequal without a size test.
  return !s.empty() && !p.empty() && s.compare(0, p.size(), p) == 0;
}

bool EndsWith(const _bstr_t& text, const _bstr_t& pattern) {
  const std::wstring s = text.wstr(), p = pattern.wstr();
  // The size test must come before the subtraction, which would wrap for a pattern longer than the
  // text.
  return !s.empty() && !p.empty() && s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

_bstr_t SubstringBefore(const _bstr_t& text, const _bstr_t& separators) {
  const std::wstring s = text.wstr(), set = separators.wstr();
  if (set.empty()) return text;
  // Each character of the set separates on its own: "a;b,c" with ",;" gives "a".
  size_t pos = s.find_first_of(set);
  return pos == std::wstring::npos ? text : MakeBstr(std::wstring_view(s).substr(0, pos));
}

_bstr_t SubstringAfterLast(const _bstr_t& text, const _bstr_t& separator) {
  const std::wstring s = text.wstr(), sep = separator.wstr();
  if (sep.empty()) return text;
  size_t pos = s.rfind(sep);
  // "a/b/c" with "/" finds position 3 and gives "c"; a separator at the very end gives the empty
  // text.
  return pos == std::wstring::npos ? text : MakeBstr(std::wstring_view(s).substr(pos + 1));
}

_bstr_t Mid(const _bstr_t& text, ULONG start, ULONG count) {
  const std::wstring s = text.wstr();
  // The sum is formed in 64 bits, since a large start plus count could wrap in 32 bits and pass
  // the test. "abc" with start 1 and count 2 gives "bc", with count 3 the empty text.
  if (s.size() < static_cast<ULONGLONG>(start) + count) return _bstr_t(L"");
  return MakeBstr(std::wstring_view(s).substr(start, count));
}

_bstr_t ReplaceFirst(const _bstr_t& text, const _bstr_t& pattern, const _bstr_t& replacement) {
  std::wstring s = text.wstr();
  const std::wstring p = pattern.wstr();
  if (p.empty()) return text;
  size_t pos = s.find(p);
  if (pos == std::wstring::npos) return text;
  // The inserted replacement is not searched again, so it may itself contain the pattern.
  s.replace(pos, p.size(), replacement.wstr());
  return MakeBstr(s);
}

void WriteToStream(const _bstr_t& text, IStream* stream) {
  if (!stream) throw std::invalid_argument("CStringUtilities::WriteToStream: Stream is null");
  const std::vector<uint8_t> bytes = platform::EncodeUtf16LE(text.wstr());
  // The prefix has 32 bits; a larger size would be cut and no longer match the bytes that follow.
  if (bytes.size() > 0xFFFFFFFFu)
    throw std::runtime_error("CStringUtilities::WriteToStream: Text is too long for the stream form");
  const DWORD length = static_cast<DWORD>(bytes.size());
  // The length counts bytes, not characters, and leaves out the prefix: "AB" is stored as 04 00 00
  // 00 41 00 42 00. Shifting out the bytes keeps the order the same on any host.
  const uint8_t prefix[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                             static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
  WriteExactly(stream, prefix, sizeof(prefix));
  if (length != 0) WriteExactly(stream, bytes.data(), length);
}

_bstr_t ReadFromStream(IStream* stream) {
  if (!stream) throw std::invalid_argument("CStringUtilities::ReadFromStream: Stream is null");
  uint8_t prefix[4];
  ReadExactly(stream, prefix, sizeof(prefix));
  // The casts to DWORD come before the shifts so that a high top byte is not shifted into the sign
  // bit of an int.
  const DWORD length = DWORD(prefix[0]) | DWORD(prefix[1]) << 8 | DWORD(prefix[2]) << 16 | DWORD(prefix[3]) << 24;
  if (length == 0) return _bstr_t(L"");
  // A corrupt length must not make us allocate what the stream cannot hold: UTF-16 has an even
  // byte count, and the text cannot extend beyond the stream's end.
  if (length % 2 != 0)
    throw std::runtime_error("CStringUtilities::ReadFromStream: Invalid text length " + std::to_string(length));
  ULONGLONG remaining = 0;
  // Measured after the prefix has been read, so remaining covers only what can belong to the text:
  // a length of 10 with 6 bytes left is refused before anything is allocated.
  const bool sized = BytesRemaining(stream, remaining);
  if (sized && length > remaining)
    throw std::runtime_error("CStringUtilities::ReadFromStream: Text length " + std::to_string(length) +
                             " exceeds the stream");
  std::vector<uint8_t> bytes;
  try {
    if (sized) {
      bytes.resize(length);
      ReadExactly(stream, bytes.data(), length);
    } else {
      // A stream that cannot tell its size is read in pieces, so the buffer grows only with what
      // really arrives.
      constexpr ULONG kPiece = 64 * 1024;
      // A length of 150000 is read as 65536, 65536 and 18928 bytes. ReadExactly fills a piece or
      // throws, so the loop cannot stall.
      while (bytes.size() < length) {
        const ULONG piece = static_cast<ULONG>(std::min<size_t>(kPiece, length - bytes.size()));
        const size_t at = bytes.size();
        bytes.resize(at + piece);
        ReadExactly(stream, bytes.data() + at, piece);
      }
    }
    return MakeBstr(platform::DecodeUtf16LE(bytes.data(), bytes.size()));
  } catch (const std::bad_alloc&) {
    // Translated so that callers meet the same exception type as for a failed read.
    throw std::runtime_error("CStringUtilities::ReadFromStream: Out of memory");
  }
}

}  // namespace CStringUtilities
