// CStreamWrapper: a typed reader and writer over an IStream for the data set: 32-bit numbers,
// length-prefixed texts, VARIANT values, remembering and restoring the position, and finding the
// position at which a load starts.
//
// The stream form of a VARIANT (little-endian):
//   - 2 bytes: the VARTYPE as stored in the value;
//   - 1, 2, 4 or 8 bytes: the value's own bytes for the fixed-size types (VT_I1, VT_UI1; VT_I2,
//     VT_BOOL, VT_UI2; VT_I4, VT_R4, VT_ERROR, VT_UI4, VT_INT, VT_UINT; VT_R8, VT_CY, VT_DATE, VT_I8,
//     VT_UI8);
//   - for VT_DISPATCH and VT_UNKNOWN the object form: the class id (16 bytes), then what the
//     object's own Save writes; a null object is the null class id alone;
//   - for every other type (VT_BSTR, VT_EMPTY, by-reference values, arrays, ...) the text form: a
//     u32 count L, then L bytes. A null text is L = 0. Otherwise L is the UTF-16LE byte length of
//     the text plus 2, and the bytes are the text followed by a 2-byte zero. A value that is not a
//     VT_BSTR is first converted to text; its own type stays in the 2-byte type field.
// No object class is allowed to be read back from a stream, so a non-null object does not read.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/com/Variant.h"

class CStreamWrapper {
 public:
  // Takes a reference to the stream (which may be null); saved position 0.
  explicit CStreamWrapper(IStream* stream);
  CStreamWrapper(const CStreamWrapper&) = delete;
  CStreamWrapper& operator=(const CStreamWrapper&) = delete;
  virtual ~CStreamWrapper();

  // Without a stream the operations below (except the VARIANT ones) throw CBaseException 0x210;
  // a stream call that does not answer S_OK in the seek and DWORD operations throws 0x20A with
  // the HRESULT as signed decimal.
  void StoreSeekPointer();
  void RestoreSeekPointer();
  // The current position, and a move to a position from the start.
  ULONGLONG GetPosition();
  void SetPosition(ULONGLONG position);
  DWORD ReadDWORD();
  void WriteDWORD(DWORD value);
  // CStringUtilities::ReadFromStream / WriteToStream.
  _bstr_t ReadString();
  void WriteString(const _bstr_t& text);
  // One value in the stream form. A failed read throws 0x20A with its HRESULT (a null stream is
  // E_INVALIDARG); a failed text or type read leaves the stream at the value's type.
  _variant_t ReadVariant();
  // Copies the value (a failed copy throws the _com_error of its HRESULT), then writes it; a
  // failed write throws 0x20A with its HRESULT.
  void WriteVariant(const VARIANT& value);
  // Reading starts at the current position when it is 0 or inside the stream, and at 0 when the
  // position is at the stream's end; both cases other than 0 are logged at level 2. A position
  // inside the stream becomes the saved position.
  void FindInitialReadPosition();

  IStream* GetStream() const { return m_Stream; }

  // A memory stream that frees its memory with its last reference; 0x216 "IStream" when none can
  // be made.
  static CComPtr<IStream> CreateMemoryStream();

 private:
  ULONGLONG Seek(LONGLONG move, DWORD origin, const wchar_t* function, LONG line);
  void CheckStream(const wchar_t* function, LONG line) const;

  CComPtr<IStream> m_Stream;
  ULONGLONG m_SavedPosition = 0;
};

// The stream form of one value, as HRESULTs. WriteVariantToStream writes the value as it is (no
// copy); ReadVariantFromStream fills a VARIANT that the caller has initialized and clears.
HRESULT WriteVariantToStream(IStream* stream, const VARIANT& value);
HRESULT ReadVariantFromStream(IStream* stream, VARIANT* value);

// Moves the stream to its end and answers the low 32 bits of that position; 0 when the move
// fails. A null stream throws the _com_error E_POINTER.
ULONG GetStreamEndPosition(IStream* stream);
