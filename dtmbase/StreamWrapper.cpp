/*
 * Turns numbers, texts and VARIANT values into bytes on an IStream and back. The free functions
 * for VARIANT values answer HRESULTs: a value starts with its type, which selects a fixed-size, an
 * object or a text payload, and the reader selects by the type it finds. ReadVariant and
 * WriteVariant turn their failures into exceptions, while the seek and DWORD operations call the
 * stream directly. All of them work at the stream's one current position, so values have to be
 * read in the order in which they were written.
 */
#include "dtmbase/StreamWrapper.h"

#include <vector>

#include "foundation/BaseException.h"
#include "foundation/Conversions.h"
#include "foundation/Logger.h"
#include "foundation/StringUtilities.h"
#include "platform/com/ComError.h"
#include "platform/com/Persist.h"
#include "platform/win32/Utf16.h"

namespace {

const char kFile[] = ".\\StreamWrapper";

// The longest text a value may carry, in bytes with its terminator: a corrupt length must not
// make the reader allocate without bound.
constexpr DWORD kMaxTextBytes = 0x100000;

[[noreturn]] void ThrowStreamError(const wchar_t* function, LONG line, HRESULT hr) {
  throw CBaseException(FormatLocation(function, kFile, line), DTM_E_STREAM, CConversions::to_long_string(hr));
}

// The byte size of the fixed-size payload of a type; 0 for the text and object forms.
ULONG FixedSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_BOOL:
    case VT_UI2:
      return 2;
    case VT_I4:
    case VT_R4:
    case VT_ERROR:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
      return 4;
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_I8:
    case VT_UI8:
      return 8;
    // VT_BYREF and VT_ARRAY are flag bits in the type, so a flagged type misses every case above:
    // VT_I4 is 3 and gives 4, while VT_BYREF | VT_I4 is 0x4003 and gives 0. Its pointer is
    // therefore never written as if it were the value.
    default:
      return 0;
  }
}

bool IsObjectType(VARTYPE vt) { return vt == VT_DISPATCH || vt == VT_UNKNOWN; }

HRESULT WriteAll(IStream* stream, const void* bytes, ULONG count) {
  ULONG written = 0;
  HRESULT hr = stream->Write(bytes, count, &written);
  if (FAILED(hr)) return hr;
  // A stream may take only part of the bytes and still answer success; that counts as a full
  // medium, so callers need to test only the HRESULT.
  return written == count ? S_OK : STG_E_MEDIUMFULL;
}

// A read that delivers fewer bytes than asked (S_FALSE at the end) fails with E_FAIL.
HRESULT ReadAll(IStream* stream, void* bytes, ULONG count) {
  ULONG read = 0;
  HRESULT hr = stream->Read(bytes, count, &read);
  if (FAILED(hr)) return hr;
  return hr == S_OK && read == count ? S_OK : E_FAIL;
}

// A null text is four zero bytes, while an empty one has length 2 for its terminator, so the two
// stay distinct. The text "ab" gives length 4 + 2 = 6 and the bytes 06 00 00 00 61 00 62 00 00 00.
HRESULT WriteText(IStream* stream, BSTR text) {
  if (!text) {
    const BYTE none[4] = {0, 0, 0, 0};
    return WriteAll(stream, none, 4);
  }
  std::vector<uint8_t> bytes = platform::EncodeUtf16LE(platform::BstrToWString(text));
  // Checked before the terminator is added: 0xFFFFFFFD bytes still give a length that fits the
  // DWORD, while one more would wrap to 0, the mark of a null text.
  if (bytes.size() > 0xFFFFFFFFu - 2) return E_INVALIDARG;
  const DWORD length = static_cast<DWORD>(bytes.size() + 2);
  bytes.push_back(0);
  bytes.push_back(0);
  const BYTE prefix[4] = {static_cast<BYTE>(length), static_cast<BYTE>(length >> 8), static_cast<BYTE>(length >> 16),
                          static_cast<BYTE>(length >> 24)};
  HRESULT hr = WriteAll(stream, prefix, 4);
  return SUCCEEDED(hr) ? WriteAll(stream, bytes.data(), length) : hr;
}

HRESULT WriteObject(IStream* stream, IUnknown* object) {
  // Without an object, OleSaveToStream writes just the null class id, the one object form that
  // ReadVariantFromStream accepts.
  if (!object) return OleSaveToStream(nullptr, stream);
  CComPtr<IPersistStream> persistStream;
  if (SUCCEEDED(object->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persistStream))) &&
      persistStream)
    return OleSaveToStream(persistStream, stream);
  CComPtr<IPersistStreamInit> persistStreamInit;
  if (SUCCEEDED(object->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persistStreamInit))) &&
      persistStreamInit)
    // OleSaveToStream asks the object itself which of the two it has.
    return OleSaveToStream(reinterpret_cast<IPersistStream*>(persistStreamInit.p), stream);
  return E_NOINTERFACE;
}

bool TellPosition(IStream* stream, ULONGLONG& position) {
  LARGE_INTEGER zero{};
  ULARGE_INTEGER at{};
  if (stream->Seek(zero, STREAM_SEEK_CUR, &at) != S_OK) return false;
  position = at.QuadPart;
  return true;
}

void MoveTo(IStream* stream, ULONGLONG position) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(position);
  stream->Seek(to, STREAM_SEEK_SET, nullptr);
}

// The bytes behind the current position, when the stream can tell its size.
bool BytesRemaining(IStream* stream, ULONGLONG& remaining) {
  ULONGLONG position = 0;
  if (!TellPosition(stream, position)) return false;
  STATSTG stat{};
  if (stream->Stat(&stat, STATFLAG_NONAME) != S_OK) return false;
  // A position beyond the end gives 0; the plain unsigned difference would wrap to a huge count.
  remaining = stat.cbSize.QuadPart > position ? stat.cbSize.QuadPart - position : 0;
  return true;
}

// Reads L and the text behind it into a BSTR (null for L = 0).
HRESULT ReadText(IStream* stream, BSTR* text) {
  *text = nullptr;
  BYTE prefix[4];
  HRESULT hr = ReadAll(stream, prefix, 4);
  if (FAILED(hr)) return hr;
  // Each byte is widened before its shift, because prefix[3] << 24 as an int could reach the sign
  // bit. The bytes 06 00 00 00 give 6.
  const DWORD length = DWORD(prefix[0]) | DWORD(prefix[1]) << 8 | DWORD(prefix[2]) << 16 | DWORD(prefix[3]) << 24;
  if (length == 0) return S_OK;
  // The limit itself passes: 0x100000 bytes are 524,287 UTF-16 units and the terminator.
  if (length > kMaxTextBytes) return E_ACCESSDENIED;
  // UTF-16 text and its terminator have an even byte count of at least 2.
  if (length % 2 != 0) return E_FAIL;
  ULONGLONG remaining = 0;
  // Rejects a length beyond the stream's end before memory is taken for it. When the stream cannot
  // tell its size, this check is skipped and ReadAll finds the shortage, with the limit above
  // still bounding the allocation.
  if (BytesRemaining(stream, remaining) && length > remaining) return E_FAIL;
  std::vector<uint8_t> bytes(length);
  hr = ReadAll(stream, bytes.data(), length);
  if (FAILED(hr)) return hr;
  *text = platform::AllocBstr(platform::DecodeUtf16LE(bytes.data(), length - 2));
  return *text ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT WriteVariantToStream(IStream* stream, const VARIANT& value) {
  if (!stream) return E_INVALIDARG;
  const VARTYPE vt = value.vt;
  const BYTE type[2] = {static_cast<BYTE>(vt), static_cast<BYTE>(vt >> 8)};
  HRESULT hr = WriteAll(stream, type, 2);
  if (FAILED(hr)) return hr;
  if (const ULONG size = FixedSize(vt)) {
    // The value's own bytes: the start of the VARIANT's data, little-endian on this platform.
    return WriteAll(stream, &value.llVal, size);
  }
  if (IsObjectType(vt)) return WriteObject(stream, value.punkVal);
  if (vt == VT_BSTR) return WriteText(stream, value.bstrVal);
  VARIANT text;
  VariantInit(&text);
  // Converts into a second VARIANT so that the caller's value stays as it is; VARIANT_NOVALUEPROP
  // keeps the conversion from fetching an object's Value property.
  hr = VariantChangeType(&text, &value, VARIANT_NOVALUEPROP, VT_BSTR);
  if (SUCCEEDED(hr)) hr = WriteText(stream, text.bstrVal);
  VariantClear(&text);
  return hr;
}

HRESULT ReadVariantFromStream(IStream* stream, VARIANT* value) {
  if (!stream || !value) return E_INVALIDARG;
  HRESULT hr = VariantClear(value);
  if (FAILED(hr)) return hr;
  ULONGLONG typePosition = 0;
  const bool canMoveBack = TellPosition(stream, typePosition);
  // Used when the type or the text cannot be read or converted, so that the next read meets the
  // same value again. Failures in a fixed-size payload or an object leave the stream where they
  // stopped.
  auto moveBack = [&] {
    if (canMoveBack) MoveTo(stream, typePosition);
  };

  BYTE type[2];
  hr = ReadAll(stream, type, 2);
  if (FAILED(hr)) {
    moveBack();
    return hr;
  }
  const VARTYPE vt = static_cast<VARTYPE>(type[0] | type[1] << 8);

  if (const ULONG size = FixedSize(vt)) {
    // Filled apart from the caller's VARIANT, so that a short read leaves that one empty instead
    // of typed with partial data.
    VARIANT read;
    VariantInit(&read);
    hr = ReadAll(stream, &read.llVal, size);
    if (FAILED(hr)) return hr;
    read.vt = vt;
    *value = read;
    return S_OK;
  }

  if (IsObjectType(vt)) {
    CLSID classId;
    hr = ReadClassStm(stream, &classId);
    if (FAILED(hr)) return hr;
    // No class is allowed to be created from a data-set stream.
    if (classId != CLSID_NULL) return E_ACCESSDENIED;
    // The null object keeps its stored type, so a VT_DISPATCH does not come back as VT_UNKNOWN or
    // VT_EMPTY.
    value->vt = vt;
    value->punkVal = nullptr;
    return S_OK;
  }

  BSTR text = nullptr;
  hr = ReadText(stream, &text);
  if (SUCCEEDED(hr)) {
    VARIANT read;
    VariantInit(&read);
    read.vt = VT_BSTR;
    // From here the VARIANT owns the text, so the VariantClear below frees it when the conversion
    // fails; on success the ownership passes to the caller.
    read.bstrVal = text;
    // Converts in place to the stored type: a VT_DECIMAL of 5 was written as the text 5 and
    // becomes a VT_DECIMAL again.
    if (vt != VT_BSTR) hr = VariantChangeType(&read, &read, 0, vt);
    if (SUCCEEDED(hr)) {
      *value = read;
      return S_OK;
    }
    VariantClear(&read);
  }
  moveBack();
  return hr;
}

ULONG GetStreamEndPosition(IStream* stream) {
  if (!stream) _com_issue_error(E_POINTER);
  LARGE_INTEGER zero{};
  ULARGE_INTEGER end{};
  if (FAILED(stream->Seek(zero, STREAM_SEEK_END, &end))) return 0;
  // A stream of 0x100000010 bytes answers 0x10; an empty stream answers 0, just as a failed move
  // does.
  return static_cast<ULONG>(end.QuadPart);
}

CStreamWrapper::CStreamWrapper(IStream* stream) : m_Stream(stream) {}

CStreamWrapper::~CStreamWrapper() = default;

void CStreamWrapper::CheckStream(const wchar_t* function, LONG line) const {
  if (!m_Stream) throw CBaseException(FormatLocation(function, kFile, line), DTM_E_NOT_INITIALIZED, L"");
}

ULONGLONG CStreamWrapper::Seek(LONGLONG move, DWORD origin, const wchar_t* function, LONG line) {
  LARGE_INTEGER by{};
  by.QuadPart = move;
  ULARGE_INTEGER at{};
  HRESULT hr = m_Stream->Seek(by, origin, &at);
  // Any answer but S_OK throws, S_FALSE included, whereas the VARIANT members throw only for
  // FAILED codes.
  if (hr != S_OK) ThrowStreamError(function, line, hr);
  return at.QuadPart;
}

void CStreamWrapper::StoreSeekPointer() {
  CheckStream(L"CStreamWrapper::StoreSeekPointer", __LINE__);
  // There is one saved position, so stores do not nest: a second one replaces the first.
  m_SavedPosition = Seek(0, STREAM_SEEK_CUR, L"CStreamWrapper::StoreSeekPointer", __LINE__);
}

void CStreamWrapper::RestoreSeekPointer() {
  CheckStream(L"CStreamWrapper::RestoreSeekPointer", __LINE__);
  Seek(static_cast<LONGLONG>(m_SavedPosition), STREAM_SEEK_SET, L"CStreamWrapper::RestoreSeekPointer", __LINE__);
}

ULONGLONG CStreamWrapper::GetPosition() {
  CheckStream(L"CStreamWrapper::GetPosition", __LINE__);
  return Seek(0, STREAM_SEEK_CUR, L"CStreamWrapper::GetPosition", __LINE__);
}

void CStreamWrapper::SetPosition(ULONGLONG position) {
  CheckStream(L"CStreamWrapper::SetPosition", __LINE__);
  Seek(static_cast<LONGLONG>(position), STREAM_SEEK_SET, L"CStreamWrapper::SetPosition", __LINE__);
}

DWORD CStreamWrapper::ReadDWORD() {
  CheckStream(L"CStreamWrapper::ReadDWORD", __LINE__);
  BYTE bytes[4];
  ULONG read = 0;
  HRESULT hr = m_Stream->Read(bytes, 4, &read);
  // A stream that answers S_OK but delivers fewer bytes is as short as one that says so.
  if (hr == S_OK && read != 4) hr = STG_E_READFAULT;
  if (hr != S_OK) ThrowStreamError(L"CStreamWrapper::ReadDWORD", __LINE__, hr);
  return DWORD(bytes[0]) | DWORD(bytes[1]) << 8 | DWORD(bytes[2]) << 16 | DWORD(bytes[3]) << 24;
}

void CStreamWrapper::WriteDWORD(DWORD value) {
  CheckStream(L"CStreamWrapper::WriteDWORD", __LINE__);
  const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                         static_cast<BYTE>(value >> 24)};
  ULONG written = 0;
  HRESULT hr = m_Stream->Write(bytes, 4, &written);
  if (hr == S_OK && written != 4) hr = STG_E_MEDIUMFULL;
  if (hr != S_OK) ThrowStreamError(L"CStreamWrapper::WriteDWORD", __LINE__, hr);
}

_bstr_t CStreamWrapper::ReadString() {
  CheckStream(L"CStreamWrapper::ReadString", __LINE__);
  return CStringUtilities::ReadFromStream(m_Stream);
}

void CStreamWrapper::WriteString(const _bstr_t& text) {
  CheckStream(L"CStreamWrapper::WriteString", __LINE__);
  CStringUtilities::WriteToStream(text, m_Stream);
}

_variant_t CStreamWrapper::ReadVariant() {
  _variant_t value;
  HRESULT hr = ReadVariantFromStream(m_Stream, &value);
  if (FAILED(hr)) ThrowStreamError(L"CStreamWrapper::ReadVariant", __LINE__, hr);
  return value;
}

void CStreamWrapper::WriteVariant(const VARIANT& value) {
  _variant_t copy;
  HRESULT hr = VariantCopy(&copy, &value);
  if (FAILED(hr)) _com_issue_error(hr);
  hr = WriteVariantToStream(m_Stream, copy);
  if (FAILED(hr)) ThrowStreamError(L"CStreamWrapper::WriteVariant", __LINE__, hr);
}

void CStreamWrapper::FindInitialReadPosition() {
  const wchar_t* const function = L"CStreamWrapper::FindInitialReadPosition";
  CheckStream(function, __LINE__);
  const ULONGLONG position = Seek(0, STREAM_SEEK_CUR, function, __LINE__);
  if (position == 0) return;
  GetLogger()->Log(LOG_LEVEL_WARNING, L"", FormatLocation(function, kFile, __LINE__), L"Stream pointer is not 0!", L"");
  // Finding the end moves the stream, so both ways out below must seek again. In a stream of 100
  // bytes, position 100 goes to 0, and position 40 is restored and saved.
  const ULONGLONG end = Seek(0, STREAM_SEEK_END, function, __LINE__);
  if (position == end) {
    GetLogger()->Log(LOG_LEVEL_WARNING, L"", FormatLocation(function, kFile, __LINE__),
                     L"Stream pointer was at the end of the stream. Set pointer to 0!", L"");
    Seek(0, STREAM_SEEK_SET, function, __LINE__);
    return;
  }
  m_SavedPosition = Seek(static_cast<LONGLONG>(position), STREAM_SEEK_SET, function, __LINE__);
}

CComPtr<IStream> CStreamWrapper::CreateMemoryStream() {
  CComPtr<IStream> stream;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) || !stream)
    throw CBaseException(FormatLocation(L"CStreamWrapper::CreateMemoryStream", kFile, __LINE__),
                         DTM_E_COM_OBJECT_NOT_CREATED, L"IStream");
  return stream;
}
