// Memory streams built from and read back into byte vectors, the pieces of hand-built data-set
// streams, objects for the object form of a value, and the check of a thrown CBaseException.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/BaseException.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Persist.h"
#include "platform/com/Stream.h"
#include "platform/win32/Utf16.h"

using Bytes = std::vector<BYTE>;

// The call throws a CBaseException of the code, with the additional information and a location
// chain that begins with the location, where these are given.
inline void ExpectBaseException(const std::function<void()>& call, WORD code, const wchar_t* additionalInfo = nullptr,
                                const std::wstring& location = L"") {
  try {
    call();
    ADD_FAILURE() << "no failure";
  } catch (const CBaseException& e) {
    EXPECT_EQ(code, e.GetErrorCode());
    if (additionalInfo) {
      EXPECT_EQ(additionalInfo, e.GetAdditionalInfo().wstr());
    }
    EXPECT_EQ(0u, e.GetLocation().wstr().find(location));
  }
}

// A memory stream holding the bytes, at position 0.
inline CComPtr<IStream> StreamOf(const Bytes& bytes) {
  CComPtr<IStream> stream;
  EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
  ULONG written = 0;
  if (!bytes.empty()) {
    EXPECT_EQ(S_OK, stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written));
  }
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  return stream;
}

inline ULONGLONG PositionOf(IStream* stream) {
  LARGE_INTEGER zero{};
  ULARGE_INTEGER at{};
  EXPECT_EQ(S_OK, stream->Seek(zero, STREAM_SEEK_CUR, &at));
  return at.QuadPart;
}

inline void MoveTo(IStream* stream, ULONGLONG position) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(position);
  EXPECT_EQ(S_OK, stream->Seek(to, STREAM_SEEK_SET, nullptr));
}

// Every byte of the stream; the position stays where it was.
inline Bytes BytesOf(IStream* stream) {
  const ULONGLONG position = PositionOf(stream);
  STATSTG stat{};
  EXPECT_EQ(S_OK, stream->Stat(&stat, STATFLAG_NONAME));
  Bytes bytes(static_cast<size_t>(stat.cbSize.QuadPart));
  MoveTo(stream, 0);
  ULONG read = 0;
  if (!bytes.empty()) stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
  MoveTo(stream, position);
  return bytes;
}

// Builds stream bytes piece by piece in the data set's encodings.
class ByteBuilder {
 public:
  ByteBuilder& Raw(std::initializer_list<int> bytes) {
    for (int b : bytes) m_Bytes.push_back(static_cast<BYTE>(b));
    return *this;
  }
  ByteBuilder& U16(unsigned value) { return Raw({int(value & 0xFF), int(value >> 8 & 0xFF)}); }
  ByteBuilder& U32(DWORD value) {
    return Raw({int(value & 0xFF), int(value >> 8 & 0xFF), int(value >> 16 & 0xFF), int(value >> 24 & 0xFF)});
  }
  // UTF-16LE code units without a length.
  ByteBuilder& Utf16(const std::wstring& text) {
    platform::AppendUtf16LE(text, m_Bytes);
    return *this;
  }
  // The length-prefixed string form: the byte count, then the text without terminator.
  ByteBuilder& String(const std::wstring& text) {
    U32(static_cast<DWORD>(platform::Utf16Length(text) * 2));
    return Utf16(text);
  }
  // The text form of a value: the byte count with the terminator, the text, the terminator.
  ByteBuilder& Text(const std::wstring& text) {
    U32(static_cast<DWORD>(platform::Utf16Length(text) * 2 + 2));
    return Utf16(text).Raw({0, 0});
  }
  ByteBuilder& Append(const Bytes& bytes) {
    m_Bytes.insert(m_Bytes.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Bytes Build() const { return m_Bytes; }

 private:
  Bytes m_Bytes;
};

// An object that saves itself (IPersistStream) as two bytes; its class id is not registered.
class SavingObject : public IPersistStream {
 public:
  static constexpr CLSID kClassId = {0x01020304, 0x0506, 0x0708, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}};

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (iid != IID_IUnknown && iid != IID_IPersist && iid != IID_IPersistStream) return E_NOINTERFACE;
    *ppv = static_cast<IPersistStream*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_Refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --m_Refs; }
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override {
    *id = kClassId;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsDirty() override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE Load(IStream*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL) override {
    const BYTE data[2] = {0xCA, 0xFE};
    return stream->Write(data, 2, nullptr);
  }
  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

  ULONG References() const { return m_Refs; }

 private:
  // The test owns the object; the count only shows that every reference is given back.
  std::atomic<ULONG> m_Refs{1};
};

// An object with IUnknown alone: it cannot save itself.
class PlainObject : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (iid != IID_IUnknown) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_Refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --m_Refs; }

 private:
  std::atomic<ULONG> m_Refs{1};
};
