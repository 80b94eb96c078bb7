/*
 * Pins down the byte-level behaviour of CBinaryBuffer: where values land, how they are ordered,
 * and what happens at and beyond the end. The tests turn on the difference between length, the
 * bytes in use, and capacity, the bytes allocated: reads, comparison and hex text go by length,
 * while writes may extend it. Fill replaces the content and Content copies the used bytes out, so
 * expectations compare plain byte lists. Offsets are counted from zero, and values are stored
 * little-endian unless the byte order is reversed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "DeviceModel/BinaryBuffer.h"

namespace {

using Bytes = std::vector<BYTE>;

// Copies the used bytes only. An empty buffer has a null data pointer and length 0, which gives an
// empty range.
Bytes Content(const CBinaryBuffer& buffer) {
  return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}

// Replaces the content rather than adding to it. An empty list passes a count of 0, which also
// frees the storage.
void Fill(CBinaryBuffer& buffer, const Bytes& bytes) { buffer.SetData(static_cast<ULONG>(bytes.size()), bytes.data()); }

// Each call returns the length before it: sizes 3, 3, 2, 4, 4, 8 and 2 give offsets 0, 3, 6, 8,
// 12, 16 and 24, and 26 bytes in the end. Reserved places are zero until written, hence the twelve
// leading zeros. The double 1.0 is 0x3FF0000000000000, so its low-byte-first form ends in F0 3F.
TEST(BinaryBuffer, ReservationsAndAppendsReturnTheOffsetWhereTheirBytesStart) {
  CBinaryBuffer buffer;
  EXPECT_EQ(0u, buffer.ReserveUInt24());
  EXPECT_EQ(Bytes({0, 0, 0}), Content(buffer));
  EXPECT_EQ(3u, buffer.ReserveUInt24());
  EXPECT_EQ(6u, buffer.ReserveUInt16());
  EXPECT_EQ(8u, buffer.ReserveUInt32());
  EXPECT_EQ(12u, buffer.AppendUInt32(0x04030201));
  EXPECT_EQ(16u, buffer.AppendDouble(1.0));
  const BYTE bytes[] = {0xAA, 0xBB};
  EXPECT_EQ(24u, buffer.AppendBytes(bytes, 2));
  EXPECT_EQ(Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0xAA, 0xBB}),
            Content(buffer));
}

// What a 24-bit write stores at offset 0 of an empty buffer, and what reads it back.
TEST(BinaryBuffer, TwentyFourBitWritesStoreThreeBytesOrRefuseTooLargeValues) {
  struct Case {
    const char* name;
    std::function<void(CBinaryBuffer&)> write;
    Bytes stored;      // empty: nothing stored
    const char* error; // the range error's text, or null
  };
  // Int24 holds -8388608 to 8388607 and UInt24 0 to 16777215. The stored bytes are the low three
  // of the 32-bit value: -8388608 is 0xFF800000 and gives 00 00 80, while -8388609 is 0xFF7FFFFF
  // and gives FF FF 7F, the same bytes as the maximum.
  const Case cases[] = {
      {"Int24 -1", [](CBinaryBuffer& b) { b.WriteInt24(-1, 0); }, {0xFF, 0xFF, 0xFF}, nullptr},
      {"Int24 max", [](CBinaryBuffer& b) { b.WriteInt24(8388607, 0); }, {0xFF, 0xFF, 0x7F}, nullptr},
      {"Int24 min", [](CBinaryBuffer& b) { b.WriteInt24(-8388608, 0); }, {0x00, 0x00, 0x80}, nullptr},
      {"Int24 max + 1", [](CBinaryBuffer& b) { b.WriteInt24(8388608, 0); }, {}, "Value is too large for Int24"},
      {"Int24 min - 1 wraps", [](CBinaryBuffer& b) { b.WriteInt24(-8388609, 0); }, {0xFF, 0xFF, 0x7F}, nullptr},
      {"UInt24 max", [](CBinaryBuffer& b) { b.WriteUInt24(16777215, 0); }, {0xFF, 0xFF, 0xFF}, nullptr},
      {"UInt24 max + 1", [](CBinaryBuffer& b) { b.WriteUInt24(16777216, 0); }, {}, "Value is too large for UInt24"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CBinaryBuffer buffer;
    if (c.error) {
      try {
        c.write(buffer);
        ADD_FAILURE() << "no exception";
      } catch (const std::range_error& e) {
        EXPECT_STREQ(c.error, e.what());
      }
    } else {
      c.write(buffer);
    }
    // Runs for the refused values too: with nothing stored expected, it shows that the range is
    // checked before the buffer grows.
    EXPECT_EQ(c.stored, Content(buffer));
  }
  CBinaryBuffer buffer;
  buffer.WriteInt24(-1, 0);
  buffer.WriteInt24(-8388608, 3);
  // Has the same bits as the -8388608 written before it. Read unsigned they give 8388608, so
  // extending the sign is the work of ReadInt24 alone.
  buffer.WriteUInt24(0x800000, 6);
  EXPECT_EQ(-1, buffer.ReadInt24(0));
  EXPECT_EQ(-8388608, buffer.ReadInt24(3));
  EXPECT_EQ(0xFFFFFFu, buffer.ReadUInt24(0));
  EXPECT_EQ(0x800000u, buffer.ReadUInt24(6));
}

// The reversal applies to each value on its own, not to the buffer as a whole. One append counts
// as one value, so three appended bytes come out as 3, 2, 1.
TEST(BinaryBuffer, ByteOrderOneReversesEachValueAndZeroKeepsLittleEndian) {
  struct Case {
    const char* name;
    std::function<void(CBinaryBuffer&)> write;
    Bytes littleEndian;
    Bytes reversed;
  };
  const BYTE three[] = {1, 2, 3};
  const Case cases[] = {
      {"UInt16", [](CBinaryBuffer& b) { b.WriteUInt16(0x1234, 0); }, {0x34, 0x12}, {0x12, 0x34}},
      {"Int24", [](CBinaryBuffer& b) { b.WriteInt24(-2, 0); }, {0xFE, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFE}},
      {"UInt32", [](CBinaryBuffer& b) { b.WriteUInt32(0x01020304, 0); }, {4, 3, 2, 1}, {1, 2, 3, 4}},
      {"double", [](CBinaryBuffer& b) { b.WriteDouble(-2.0, 0); }, {0, 0, 0, 0, 0, 0, 0, 0xC0}, {0xC0, 0, 0, 0, 0, 0, 0, 0}},
      {"appended bytes", [&three](CBinaryBuffer& b) { b.AppendBytes(three, 3); }, {1, 2, 3}, {3, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CBinaryBuffer plain;
    c.write(plain);
    EXPECT_EQ(c.littleEndian, Content(plain));
    CBinaryBuffer reversed;
    reversed.SetByteOrder(CBinaryBuffer::kReversedByteOrder);
    c.write(reversed);
    EXPECT_EQ(c.reversed, Content(reversed));
  }

  // Reads must undo the reversal done by writes. The values lie end to end, sizes 2, 3, 4 and 8 at
  // offsets 0, 2, 5 and 9, so a reversal that reached beyond its own value would spoil a
  // neighbour.
  CBinaryBuffer reversed;
  reversed.SetByteOrder(CBinaryBuffer::kReversedByteOrder);
  reversed.WriteUInt16(0x1234, 0);
  reversed.WriteInt24(-2, 2);
  reversed.WriteUInt32(0x3F800000, 5);  // the bit pattern of 1.0f
  reversed.WriteDouble(-2.0, 9);
  EXPECT_EQ(0x1234, reversed.ReadUInt16(0));
  EXPECT_EQ(-2, reversed.ReadInt24(2));
  EXPECT_EQ(1.0f, reversed.ReadFloat(5));
  EXPECT_EQ(-2.0, reversed.ReadDouble(9));
}

// A read that starts inside the content but runs past it is shortened, not refused: at offset 5 of
// 6 bytes one byte is left, so Read returns 1 and leaves the other destination bytes at 0xEE. The
// integer reads fill the missing high bytes with zero, giving 0x86.
TEST(BinaryBuffer, ReadsAreCutAtTheUsedLengthAndFailFromIt) {
  CBinaryBuffer buffer;
  Fill(buffer, {1, 2, 3, 4, 5, 0x86});
  buffer.EnsureSize(32);  // capacity is not content
  BYTE destination[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(1u, buffer.Read(5, destination, 4));
  EXPECT_EQ(Bytes({0x86, 0xEE, 0xEE, 0xEE}), Bytes(destination, destination + 4));
  EXPECT_EQ(0x86u, buffer.ReadUInt32(5));
  EXPECT_EQ(0x86u, buffer.ReadUInt24(5)) << "the missing high bytes read as zero, so no sign";

  // The first invalid offset equals the length: 6 fails for six bytes although the capacity is at
  // least 32. In an empty buffer even offset 0 fails.
  const std::function<void()> beyond[] = {
      [&] { buffer.Read(6, destination, 1); },
      [&] { buffer.ReadUInt16(6); },
      [&] { buffer.ReadDouble(100); },
      [] { CBinaryBuffer().ReadUInt32(0); },
  };
  for (const auto& read : beyond) {
    try {
      read();
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ("Invalid index at CBinaryBuffer::Read", e.what());
    }
  }
}

TEST(BinaryBuffer, WritesBeyondTheUsedLengthGrowTheBufferZeroFilled) {
  CBinaryBuffer buffer;
  Fill(buffer, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  Fill(buffer, {1});  // the old bytes lie beyond the length now, inside the capacity
  const BYTE seven = 7;
  // The count comes first and the offset last, the reverse of Read: one byte goes to offset 3.
  // Offsets 1 and 2 enter the content unwritten and must be cleared, because 0xFF from the first
  // Fill lies there.
  buffer.Write(1, &seven, 3);
  EXPECT_EQ(Bytes({1, 0, 0, 7}), Content(buffer));
  // Starts four bytes past the end: offsets 4 to 7 are filled with zero and the length becomes 10.
  buffer.WriteUInt16(0xABCD, 8);
  EXPECT_EQ(Bytes({1, 0, 0, 7, 0, 0, 0, 0, 0xCD, 0xAB}), Content(buffer));
  EXPECT_LE(buffer.GetLength(), buffer.GetCapacity());
  // Covers offsets 7 to 10: three existing bytes are replaced and one is added, so the length
  // grows by 1 to 11.
  buffer.WriteUInt32(0x11223344, 7);  // overlaps the end
  EXPECT_EQ(Bytes({1, 0, 0, 7, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}), Content(buffer));
}

// The source pointer may lie in the buffer's own storage. Growing must keep the old block until
// its bytes are copied, and SetData must not free or clear the storage before it has read from it.
TEST(BinaryBuffer, ItsOwnBytesCanBeAppendedAndSetAgain) {
  CBinaryBuffer buffer;
  Fill(buffer, {1, 2, 3});
  buffer.AppendBytes(buffer.GetData(), buffer.GetLength());  // grows, so the bytes move
  EXPECT_EQ(Bytes({1, 2, 3, 1, 2, 3}), Content(buffer));
  // Offset 4 of 1, 2, 3, 1, 2, 3 holds 2 and 3, which move to the front and become the whole
  // content.
  buffer.SetData(2, buffer.GetData() + 4);
  EXPECT_EQ(Bytes({2, 3}), Content(buffer));
}

// A null pointer counts as no data even with a count of 2, and a count of 0 does so even with a
// valid pointer. The extra capacity is there to show that the storage is released, not just the
// length reset.
TEST(BinaryBuffer, SetDataWithoutBytesOrCountEmptiesTheBufferAndFreesIt) {
  const BYTE bytes[] = {1, 2};
  for (const bool withoutBytes : {true, false}) {
    CBinaryBuffer buffer;
    buffer.SetData(2, bytes);
    buffer.EnsureSize(10);
    if (withoutBytes)
      buffer.SetData(2, nullptr);
    else
      buffer.SetData(0, bytes);
    EXPECT_EQ(0u, buffer.GetLength());
    EXPECT_EQ(0u, buffer.GetCapacity());
    EXPECT_EQ(nullptr, buffer.GetData());
  }
}

TEST(BinaryBuffer, EqualityLooksAtTheUsedBytesOnly) {
  struct Case {
    const char* name;
    Bytes first;
    Bytes second;
    bool equal;
  };
  const Case cases[] = {
      {"both empty", {}, {}, true},
      {"same bytes", {1, 2}, {1, 2}, true},
      {"one byte differs", {1, 2}, {1, 3}, false},
      {"prefix", {1, 2}, {1, 2, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CBinaryBuffer a, b;
    // The spare capacity and the stale 9s must not influence the result. In the prefix case the
    // lengths 2 and 3 decide, since the common bytes agree.
    a.EnsureSize(16);  // more capacity on one side
    Fill(a, {9, 9, 9, 9});
    Fill(a, c.first);  // stale bytes beyond the length, unless emptied
    Fill(b, c.second);
    // Asked in both directions, because only one of the buffers has spare capacity and leftovers.
    EXPECT_EQ(c.equal, a.IsEqual(b));
    EXPECT_EQ(c.equal, b.IsEqual(a));
  }
}

// The target starts longer than the source, so leftovers would show. Length, capacity and byte
// order all come from the source: the later write of 0x0A0B stores 0A 0B because the copy took
// over the reversed order, and the source keeps its bytes because the storage is separate.
TEST(BinaryBuffer, AssignMakesAnIndependentCopyWithLengthAndByteOrder) {
  CBinaryBuffer source;
  source.SetByteOrder(CBinaryBuffer::kReversedByteOrder);
  Fill(source, {1, 2, 3});
  source.EnsureSize(8);
  CBinaryBuffer copy;
  Fill(copy, {7, 7, 7, 7, 7, 7});
  copy.Assign(source);
  EXPECT_EQ(Bytes({1, 2, 3}), Content(copy));
  EXPECT_EQ(8u, copy.GetCapacity());
  EXPECT_EQ(CBinaryBuffer::kReversedByteOrder, copy.GetByteOrder());
  copy.WriteUInt16(0x0A0B, 0);
  EXPECT_EQ(Bytes({1, 2, 3}), Content(source));
  EXPECT_EQ(Bytes({0x0A, 0x0B, 3}), Content(copy));
  // Assigning an empty buffer releases what the target held.
  copy.Assign(CBinaryBuffer());
  EXPECT_EQ(nullptr, copy.GetData());
  EXPECT_EQ(0u, copy.GetLength());
}

// Two upper-case digits per byte without separators; 0x0A keeps its leading zero. Spare capacity
// adds no digits, and an empty buffer gives an empty text.
TEST(BinaryBuffer, HexTextOfTheUsedBytes) {
  CBinaryBuffer buffer;
  EXPECT_EQ(std::wstring(L""), buffer.ToHexString().wstr());
  Fill(buffer, {0x0A, 0xFF});
  buffer.EnsureSize(6);
  EXPECT_EQ(std::wstring(L"0AFF"), buffer.ToHexString().wstr());
}

}  // namespace
