/*
 * Checks the header that CStorageHeader writes in front of stored data: a length-prefixed marker
 * string, a version and a count, the numbers being 4 bytes each. The tests compare written bytes
 * with hand-built ones, then read streams with a complete header, without a recognizable marker,
 * and with a marker but a truncated version.
 */
#include <gtest/gtest.h>

#include "dtmbase/StorageHeader.h"
#include "dtmbase/StreamWrapper.h"
#include "foundation/BaseException.h"
#include "tests/dtmbase/StreamBytes.h"

namespace {

const wchar_t kMarker[] = L"786733B6-1A38-4008-8279-35199C31106C";

TEST(StorageHeader, IsTheMarkerVersionFourAndTheCount) {
  CStorageHeader header;
  // Has no effect on the output: Write stores version 4, and GetVersion returns 4 afterwards.
  header.SetVersion(2);
  header.SetCount(3);
  CComPtr<IStream> stream = StreamOf({});
  CStreamWrapper wrapper(stream);
  header.Write(wrapper);
  // The marker has 36 characters of 2 bytes each, so its length prefix is 72, or 0x48.
  Bytes expected = ByteBuilder().Raw({0x48, 0x00, 0x00, 0x00}).Utf16(kMarker).Raw({0x04, 0, 0, 0, 0x03, 0, 0, 0}).Build();
  EXPECT_EQ(expected, BytesOf(stream));
  EXPECT_EQ(4u, header.GetVersion());
}

TEST(StorageHeader, ReadsVersionAndCountBehindTheMarker) {
  // The trailing 0xAA shows that Read stops directly behind the count.
  CComPtr<IStream> stream = StreamOf(ByteBuilder().String(kMarker).U32(7).U32(2).U32(0xAA).Build());
  CStreamWrapper wrapper(stream);
  CStorageHeader header;
  header.Read(wrapper);
  EXPECT_EQ(7u, header.GetVersion());
  EXPECT_EQ(2u, header.GetCount());
  EXPECT_EQ(0xAAu, wrapper.ReadDWORD());
}

// Without the marker the stream is of version 0 and is read again from where the header began.
TEST(StorageHeader, AStreamWithoutTheMarkerIsVersionZeroFromTheSamePosition) {
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"OtherText", ByteBuilder().U32(0).String(L"<fdt:DtmDeviceType/>").Build()},
      {"MarkerInLowerCase", ByteBuilder().U32(0).String(L"786733b6-1a38-4008-8279-35199c31106c").U32(4).U32(1).Build()},
      {"MarkerCutShort", ByteBuilder().U32(0).String(L"786733B6-1A38-4008-8279-35199C31106").U32(4).Build()},
      {"LengthBeyondTheEnd", ByteBuilder().U32(0).U32(72).Utf16(L"786733B6").Build()},
      {"TooShortForALength", ByteBuilder().U32(0).Raw({0x48, 0x00}).Build()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IStream> stream = StreamOf(c.bytes);
    MoveTo(stream, 4);
    CStreamWrapper wrapper(stream);
    CStorageHeader header;
    // A value no case contains, so finding 9 afterwards shows that Read left the count alone.
    header.SetCount(9);
    header.Read(wrapper);
    EXPECT_EQ(0u, header.GetVersion());
    EXPECT_EQ(9u, header.GetCount());
    EXPECT_EQ(4u, PositionOf(stream));
  }
}

// Once the marker is recognized there is no falling back to version 0: only 2 of the version's 4
// bytes exist, and the exception of ReadDWORD reaches the caller.
TEST(StorageHeader, AMarkerWithoutVersionFailsAsAStreamError) {
  CComPtr<IStream> stream = StreamOf(ByteBuilder().String(kMarker).U16(4).Build());
  CStreamWrapper wrapper(stream);
  CStorageHeader header;
  ExpectBaseException([&] { header.Read(wrapper); }, DTM_E_STREAM, nullptr, L"CStreamWrapper::ReadDWORD");
}

}  // namespace
