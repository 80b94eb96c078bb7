/*
 * Checks the byte buffer CBinaryData: how assigning, reserving, clearing, copying and moving
 * change its size, capacity and bytes, and which inputs it refuses. Size and capacity are checked
 * apart, since reserved room must not become readable content. Each test builds its own buffers,
 * so their order does not matter.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "foundation/BinaryData.h"

namespace {

std::vector<BYTE> Content(const CBinaryData& d) {
  // An empty buffer gives null with size 0, and null plus 0 is a valid empty range.
  return std::vector<BYTE>(d.GetData(), d.GetData() + d.GetSize());
}

TEST(BinaryData, AssignReserveAndClear) {
  CBinaryData d;
  EXPECT_EQ(nullptr, d.GetData());
  const BYTE bytes[] = {1, 2, 3};
  d.Assign(bytes, 3);
  EXPECT_EQ((std::vector<BYTE>{1, 2, 3}), Content(d));
  EXPECT_EQ(3u, d.GetCapacity());

  d.Reserve(2);  // already large enough
  EXPECT_EQ(3u, d.GetCapacity());
  d.Reserve(8);
  EXPECT_EQ(8u, d.GetCapacity());
  EXPECT_EQ(3u, d.GetSize());
  EXPECT_EQ((std::vector<BYTE>{1, 2, 3}), Content(d));
  for (ULONG i = 3; i < 8; ++i) EXPECT_EQ(0, d.GetData()[i]);

  d.Assign(nullptr, 5);
  EXPECT_EQ(0u, d.GetSize());
  EXPECT_EQ(0u, d.GetCapacity());
  d.Assign(bytes, 0);
  EXPECT_EQ(nullptr, d.GetData());
}

TEST(BinaryData, IndexBeyondTheSizeThrows) {
  CBinaryData d;
  d.AssignFromHexString(L"0AFF");
  EXPECT_EQ(0x0A, d[0]);
  EXPECT_EQ(0xFF, d[1]);
  d[1] = 0x7F;
  EXPECT_EQ(0x7F, d[1]);
  d.Reserve(16);  // capacity is not content
  try {
    d[2];
    ADD_FAILURE() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ("Invalid index at CBinaryData::operator[]", e.what());
  }
  EXPECT_THROW(CBinaryData()[0], std::invalid_argument);
}

TEST(BinaryData, HexStringFailureKeepsTheContent) {
  CBinaryData d;
  d.AssignFromHexString(L"01");
  EXPECT_THROW(d.AssignFromHexString(L"0g"), std::runtime_error);
  EXPECT_EQ((std::vector<BYTE>{1}), Content(d));
}

TEST(BinaryData, CopiesOwnTheirBytes) {
  CBinaryData a;
  a.AssignFromHexString(L"010203");
  CBinaryData b(a);
  b[0] = 9;
  EXPECT_EQ(1, a[0]);
  CBinaryData c;
  c = a;
  a.Clear();
  EXPECT_EQ((std::vector<BYTE>{1, 2, 3}), Content(c));
  CBinaryData moved(std::move(c));
  EXPECT_EQ(3u, moved.GetSize());
  // The move must leave the source empty, not merely copy its bytes.
  EXPECT_EQ(0u, c.GetSize());
}

TEST(BinaryData, AssignFromItsOwnBytes) {
  CBinaryData d;
  d.AssignFromHexString(L"0102030405");
  // The source lies inside the buffer being replaced: offset 2 and length 3 of 01 02 03 04 05 must
  // yield 03 04 05, so these bytes have to stay valid until they are copied.
  d.Assign(d.GetData() + 2, 3);
  EXPECT_EQ((std::vector<BYTE>{3, 4, 5}), Content(d));
}

}  // namespace
