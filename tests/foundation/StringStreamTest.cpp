/*
 * Pins the stream form of a text: a four-byte little-endian length counted in bytes, then that
 * many bytes of UTF-16 without a terminator. TestStream keeps its bytes in a vector, and its
 * switches make writes fail or hide the size from the reader. Write appends while Read advances
 * the position, so a test writes, sets the position back to 0 and reads. A platform memory stream
 * covers several texts in a row.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/StringUtilities.h"
#include "platform/com/Stream.h"

namespace {

using CStringUtilities::ReadFromStream;
using CStringUtilities::WriteToStream;

// A stream over a byte vector whose failures and size reporting a test chooses.
class TestStream : public IStream {
 public:
  std::vector<uint8_t> bytes;
  // Advanced by Read and reported by Seek, while Write ignores it and appends. It must not exceed
  // bytes.size(), because Read subtracts it from that size.
  size_t position = 0;
  HRESULT writeResult = S_OK;  // what Write answers (after writing nothing when it fails)
  bool canStat = true;         // false: Stat answers E_NOTIMPL
  size_t largestRead = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The counts are fixed because the stream lives on the test's stack, so Release must not delete
  // it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    largestRead = std::max<size_t>(largestRead, cb);
    const size_t n = std::min<size_t>(cb, bytes.size() - position);
    if (n) std::memcpy(pv, bytes.data() + position, n);
    position += n;
    if (pcbRead) *pcbRead = static_cast<ULONG>(n);
    // A short read answers S_FALSE, which is a success code, so a caller testing with FAILED alone
    // would miss it.
    return n == cb ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (writeResult != S_OK) return writeResult;
    const auto* p = static_cast<const uint8_t*>(pv);
    bytes.insert(bytes.end(), p, p + cb);
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
    // Only the query for the current position is supported, a move of 0 from STREAM_SEEK_CUR. With
    // the size from Stat it is enough to work out how many bytes remain.
    if (origin != STREAM_SEEK_CUR || move.QuadPart != 0) return E_NOTIMPL;
    if (newPosition) newPosition->QuadPart = position;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
    if (!canStat) return E_NOTIMPL;
    std::memset(stat, 0, sizeof(*stat));
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = bytes.size();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }
};

// Lowest byte first: 10 becomes {10, 0, 0, 0} and 0xFFFFFFF0 becomes {0xF0, 0xFF, 0xFF, 0xFF}.
std::vector<uint8_t> LengthPrefix(uint32_t length) {
  return {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
}

// Returns the message of the expected exception type. An exception of another type is not caught
// here and so fails the test.
template <class Exception>
std::string FailureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Exception& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

TEST(StringStream, WrittenForm) {
  const struct {
    const char* name;
    _bstr_t text;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"empty", L"", {0, 0, 0, 0}},
      {"null", _bstr_t(), {0, 0, 0, 0}},
      {"three characters", L"aB\u00e4", {6, 0, 0, 0, 'a', 0, 'B', 0, 0xE4, 0}},
      // One character beyond U+FFFF is two UTF-16 code units: four bytes.
      {"surrogate pair", L"\U0001F600", {4, 0, 0, 0, 0x3D, 0xD8, 0x00, 0xDE}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestStream stream;
    WriteToStream(c.text, &stream);
    EXPECT_EQ(c.expected, stream.bytes);
    stream.position = 0;
    EXPECT_EQ(c.text.wstr(), ReadFromStream(&stream).wstr());
    // The read must end exactly at the end of the written form, or a text following it would start
    // at the wrong byte.
    EXPECT_EQ(stream.bytes.size(), stream.position);
  }
}

TEST(StringStream, TextsFollowEachOtherOnAMemoryStream) {
  IStream* stream = nullptr;
  // TRUE makes the stream free its memory block with the last reference, so the one Release at the
  // end is the whole cleanup.
  ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
  WriteToStream(L"first", stream);
  WriteToStream(L"", stream);
  WriteToStream(L"third \U0001F600", stream);
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(L"first", ReadFromStream(stream).wstr());
  EXPECT_EQ(L"", ReadFromStream(stream).wstr());
  EXPECT_EQ(L"third \U0001F600", ReadFromStream(stream).wstr());
  EXPECT_THROW(ReadFromStream(stream), std::runtime_error);  // nothing left
  stream->Release();
}

TEST(StringStream, Failures) {
  EXPECT_EQ("CStringUtilities::WriteToStream: Stream is null",
            FailureOf<std::invalid_argument>([] { WriteToStream(L"x", nullptr); }));
  EXPECT_EQ("CStringUtilities::ReadFromStream: Stream is null",
            FailureOf<std::invalid_argument>([] { ReadFromStream(nullptr); }));

  TestStream full;
  full.writeResult = STG_E_MEDIUMFULL;
  // STG_E_MEDIUMFULL is 0x80030070, which the message shows as a signed decimal number.
  EXPECT_EQ("CStringUtilities::WriteToStream: Failed writing to stream. HRESULT=-2147286928",
            FailureOf<std::runtime_error>([&] { WriteToStream(L"x", &full); }));

  // A length field cut short.
  TestStream shortLength;
  shortLength.bytes = {2, 0};
  EXPECT_NE(std::string::npos, FailureOf<std::runtime_error>([&] { ReadFromStream(&shortLength); }).find("CStringUtilities::ReadFromStream"));
}

TEST(StringStream, CorruptLengthsAreRefusedWithoutReadingTheText) {
  // A length of 3 is not a whole number of two-byte units, even though four bytes follow. 10
  // exceeds the 8 bytes present by one unit. 0x7FFFFFF0 is even, and with Stat refused the
  // stream's size cannot expose it.
  const struct {
    const char* name;
    uint32_t length;
    size_t textBytes;  // bytes that follow the length field
    bool canStat;
  } cases[] = {
      {"odd length", 3, 4, true},
      {"beyond the end", 0xFFFFFFF0u, 8, true},
      {"one byte beyond the end", 10, 8, true},
      {"beyond the end of a stream without Stat", 0x7FFFFFF0u, 8, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestStream stream;
    stream.canStat = c.canStat;
    stream.bytes = LengthPrefix(c.length);
    stream.bytes.resize(4 + c.textBytes, 'x');
    const std::string failure = FailureOf<std::runtime_error>([&] { ReadFromStream(&stream); });
    EXPECT_EQ(0u, failure.find("CStringUtilities::ReadFromStream")) << failure;
    // Never more than a modest piece is asked for at once, whatever the length field says.
    EXPECT_LE(stream.largestRead, 64u * 1024u);
  }
}

TEST(StringStream, StreamWithoutStatIsReadInPieces) {
  TestStream stream;
  stream.canStat = false;
  // 100000 characters take 200000 bytes, more than three times the 64 KiB that the previous test
  // allows for one read, so the reader has to join several pieces.
  const std::wstring text(100000, L'z');
  WriteToStream(text.c_str(), &stream);
  stream.position = 0;
  EXPECT_EQ(text, ReadFromStream(&stream).wstr());
}

}  // namespace
