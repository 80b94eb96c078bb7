/*
 * Runs the numeric value wrappers through tables of small lambdas and checks what each write does
 * to memory. A case creates a fresh MemoryRig, adds one parameter of the given type code and
 * applies its lambda to that parameter's wrapper. The outcome is then read from the raw bytes of
 * the base buffer, from the typed getters and from the observer's count of notifications. The last
 * two tests add an open edit session, where typed writes and the base buffer part ways, and a
 * second memory to compare with.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "DeviceModel/NumericValueWrappers.h"
#include "tests/DeviceModel/support/MemoryRig.h"
#include "tests/support/StandInLanguageSupport.h"

namespace {

using namespace devicemodel_test;
using Write = std::function<void(CValueWrapper&)>;

// Value-type codes of the numeric wrappers.
enum : LONG { UInt8 = 10, UInt16 = 11, UInt24 = 12, UInt32 = 13, Int8 = 18, Int16 = 19, Int24 = 20, Int32 = 21, Float = 50, Double = 51 };

// Some values that do not fit are dropped without an exception, in contrast to the throwing cases
// of the next test. A caller learns of it only by reading the value back. For Int8 both the
// nearest values outside the range, 128 and -129, and more distant ones are tried.
TEST(ValueWrappers, IgnoredArgumentsChangeNothing) {
  struct Case {
    const char* name;
    LONG type;
    Write write;
  };
  const Case cases[] = {
      {"SetInt8 (-1) on UInt8", UInt8, [](CValueWrapper& w) { w.SetInt8(-1); }},
      {"SetInt8 (-1) on UInt16", UInt16, [](CValueWrapper& w) { w.SetInt8(-1); }},
      {"SetInt8 (-1) on UInt24", UInt24, [](CValueWrapper& w) { w.SetInt8(-1); }},
      {"SetInt8 (-1) on UInt32", UInt32, [](CValueWrapper& w) { w.SetInt8(-1); }},
      {"SetInt32 (200) on Int8", Int8, [](CValueWrapper& w) { w.SetInt32(200); }},
      {"SetInt32 (128) on Int8", Int8, [](CValueWrapper& w) { w.SetInt32(128); }},
      {"SetInt32 (-200) on Int8", Int8, [](CValueWrapper& w) { w.SetInt32(-200); }},
      {"SetInt32 (-129) on Int8", Int8, [](CValueWrapper& w) { w.SetInt32(-129); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryRig rig;
    TestParameter* parameter = rig.Add(1, c.type);
    // The value is first filled with 0x05 bytes, 05 05 05 for a UInt24. On a fresh, zeroed value a
    // stray write of 0 would go unnoticed. The raw write notifies nobody, so the observer's count
    // is still 0 when the case runs.
    const Bytes before(parameter->GetSize(), 0x05);
    rig.SetRaw(parameter, before);
    c.write(*parameter->GetValueWrapper());
    EXPECT_EQ(before, rig.Base(parameter));
    EXPECT_EQ(0u, rig.observer.Count());
  }
}

TEST(ValueWrappers, OutOfRangeArgumentsThrowAndLeaveTheValue) {
  StandInLanguageSupport texts;
  // The limits are put in with %g, which keeps six significant digits. The UInt24 maximum 16777215
  // therefore appears as 1.67772e+07 in the expected text, while 255 appears in full.
  texts.SetText(L"EDMERROR_ENGINEERING_VALUE_OUT_OF_RANGE", L"Wert au\u00dferhalb des Bereichs %g bis %g");
  // The exception carries UTF-8, where the sharp s is the two bytes C3 9F. The literal is split
  // after them because a hex escape takes in every hex digit that follows, and the e of the next
  // word is one.
  const std::string translated = "Wert au\xc3\x9f" "erhalb des Bereichs ";
  // Int24 answers with this fixed English text for both ends of its range, even though a
  // translation is set. The wording speaks of the maximum also when the value is too small.
  const std::string int24 = "Int32 used for Int24Parameters is bigger than INT24_MAX";
  struct Case {
    const char* name;
    LONG type;
    Write write;
    std::string error;
  };
  // Each argument lies one step outside the range: 256 is 255 + 1, 16777216 is 2^24, 8388608 is
  // 2^23 and -8388609 is -2^23 - 1.
  const Case cases[] = {
      {"SetUInt32 (256) on UInt8", UInt8, [](CValueWrapper& w) { w.SetUInt32(256); }, translated + "0 bis 255"},
      {"SetUInt32 (16777216) on UInt24", UInt24, [](CValueWrapper& w) { w.SetUInt32(16777216); }, translated + "0 bis 1.67772e+07"},
      {"SetInt32 (8388608) on Int24", Int24, [](CValueWrapper& w) { w.SetInt32(8388608); }, int24},
      {"SetInt32 (-8388609) on Int24", Int24, [](CValueWrapper& w) { w.SetInt32(-8388609); }, int24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryRig rig;
    TestParameter* parameter = rig.Add(1, c.type);
    const Bytes before(parameter->GetSize(), 0x05);
    rig.SetRaw(parameter, before);
    try {
      c.write(*parameter->GetValueWrapper());
      // A missing exception is recorded without leaving the test, so the checks below still show
      // whether the value was changed. An exception of another type is not caught here and fails
      // the test by itself.
      ADD_FAILURE() << "no exception";
    } catch (const std::range_error& e) {
      EXPECT_EQ(c.error, e.what());
    }
    EXPECT_EQ(before, rig.Base(parameter));
    EXPECT_EQ(0u, rig.observer.Count());
  }
}

TEST(ValueWrappers, AcceptedArgumentsAreStoredLittleEndianAndReadBack) {
  struct Case {
    const char* name;
    LONG type;
    Write write;
    Bytes stored;
    double value;
    std::wstring text;
  };
  // The bytes are listed lowest first. For Int24, -8388608 is 0x800000 and becomes 00 00 80, and
  // -2 becomes FE FF FF. The double -2 is 0xC000000000000000, so its one byte that is not zero
  // comes last. The text of 0.1f has 18 significant digits and shows the float that is really
  // stored, not the decimal that was typed.
  const Case cases[] = {
      {"SetUInt32 (16777215) on UInt24", UInt24, [](CValueWrapper& w) { w.SetUInt32(16777215); }, {0xFF, 0xFF, 0xFF}, 16777215, L"16777215"},
      {"SetUInt32 (255) on UInt8", UInt8, [](CValueWrapper& w) { w.SetUInt32(255); }, {0xFF}, 255, L"255"},
      {"SetInt32 (-1) on Int24", Int24, [](CValueWrapper& w) { w.SetInt32(-1); }, {0xFF, 0xFF, 0xFF}, -1, L"-1"},
      {"SetInt32 (-8388608) on Int24", Int24, [](CValueWrapper& w) { w.SetInt32(-8388608); }, {0x00, 0x00, 0x80}, -8388608, L"-8388608"},
      {"SetInt16 (-2) on Int24", Int24, [](CValueWrapper& w) { w.SetInt16(-2); }, {0xFE, 0xFF, 0xFF}, -2, L"-2"},
      {"SetInt32 (-128) on Int8", Int8, [](CValueWrapper& w) { w.SetInt32(-128); }, {0x80}, -128, L"-128"},
      {"SetUInt16 (0x1234) on UInt16", UInt16, [](CValueWrapper& w) { w.SetUInt16(0x1234); }, {0x34, 0x12}, 0x1234, L"4660"},
      {"SetUInt8 (200) on Int16", Int16, [](CValueWrapper& w) { w.SetUInt8(200); }, {0xC8, 0x00}, 200, L"200"},
      {"SetInt8 (-1) on Int32", Int32, [](CValueWrapper& w) { w.SetInt8(-1); }, {0xFF, 0xFF, 0xFF, 0xFF}, -1, L"-1"},
      {"SetUInt32 (max) on UInt32", UInt32, [](CValueWrapper& w) { w.SetUInt32(0xFFFFFFFF); }, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0, L"4294967295"},
      {"SetFloat (0.1) on Float", Float, [](CValueWrapper& w) { w.SetFloat(0.1f); }, {0xCD, 0xCC, 0xCC, 0x3D}, 0.1f, L"0.100000001490116119"},
      {"SetInt8 (-2) on Double", Double, [](CValueWrapper& w) { w.SetInt8(-2); }, {0, 0, 0, 0, 0, 0, 0, 0xC0}, -2, L"-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryRig rig;
    TestParameter* parameter = rig.Add(1, c.type);
    CValueWrapper& wrapper = *parameter->GetValueWrapper();
    c.write(wrapper);
    EXPECT_EQ(c.stored, rig.Base(parameter));
    // GetDouble serves as the common reader for these types. A double holds every value of the
    // table exactly, so the comparison needs no tolerance.
    EXPECT_EQ(c.value, wrapper.GetDouble());
    EXPECT_EQ(c.text, wrapper.GetValueAsText().wstr());
    EXPECT_EQ(1u, rig.observer.Count());
  }
  MemoryRig rig;
  CValueWrapper& int24 = *rig.Add(1, Int24)->GetValueWrapper();
  // Three bytes FF FF FF must be sign-extended on reading. Without that the result would be
  // 16777215 instead of -1.
  int24.SetInt32(-1);
  EXPECT_EQ(-1, int24.GetInt32());
  CValueWrapper& int8 = *rig.Add(2, Int8)->GetValueWrapper();
  int8.SetInt8(-3);
  EXPECT_EQ(-3, int8.GetInt16());
  EXPECT_EQ(-3, int8.GetInt32());
  CValueWrapper& uint8 = *rig.Add(3, UInt8)->GetValueWrapper();
  uint8.SetUInt8(0xFE);
  EXPECT_EQ(0xFE, uint8.GetInt32()) << "zero-extended";
}

// A write is compared with the current value first, and an equal one has no effect. NaN is unequal
// even to itself, so a second NaN counts as a change and notifies again.
TEST(ValueWrappers, AnEqualValueIsNeitherWrittenNorNotifiedButNaNAlwaysIs) {
  struct Case {
    const char* name;
    LONG type;
    Write write;
    size_t notifications;  // for two writes of the same value
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"UInt8 7", UInt8, [](CValueWrapper& w) { w.SetUInt8(7); }, 1},
      {"UInt24 7 as 16 bits", UInt24, [](CValueWrapper& w) { w.SetUInt16(7); }, 1},
      {"Int16 -7", Int16, [](CValueWrapper& w) { w.SetInt16(-7); }, 1},
      {"Int32 -7 as 8 bits", Int32, [](CValueWrapper& w) { w.SetInt8(-7); }, 1},
      {"Double 1.5", Double, [](CValueWrapper& w) { w.SetDouble(1.5); }, 1},
      {"Float NaN", Float, [nan](CValueWrapper& w) { w.SetFloat(nan); }, 2},
      {"Double NaN", Double, [nan](CValueWrapper& w) { w.SetFloat(nan); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryRig rig;
    TestParameter* parameter = rig.Add(1, c.type);
    c.write(*parameter->GetValueWrapper());
    c.write(*parameter->GetValueWrapper());
    EXPECT_EQ(c.notifications, rig.observer.Count());
  }
  // Zero is the one value whose very first write is already a repetition. Code that waits for a
  // notification after setting a new parameter to 0 will not get one.
  MemoryRig rig;
  TestParameter* zero = rig.Add(1, UInt32);
  zero->GetValueWrapper()->SetUInt32(0);
  EXPECT_EQ(0u, rig.observer.Count()) << "a new value is 0";
}

TEST(ValueWrappers, UnsupportedOperationsThrowAPlainStandardException) {
  struct Case {
    const char* name;
    LONG type;
    Write call;
  };
  // Whether a setter is supported depends on the type, not on the value: 1 would fit a UInt8, yet
  // SetUInt16 refuses it there. Do not infer support from width either, since SetUInt32 on UInt8
  // is accepted and checked against the range.
  const Case cases[] = {
      {"SetUInt16 on UInt8", UInt8, [](CValueWrapper& w) { w.SetUInt16(1); }},
      {"GetFloat on Double", Double, [](CValueWrapper& w) { w.GetFloat(); }},
      {"SetDouble on Float", Float, [](CValueWrapper& w) { w.SetDouble(1); }},
      {"SetUInt32 on Int32", Int32, [](CValueWrapper& w) { w.SetUInt32(1); }},
      {"GetInt8 on Int16", Int16, [](CValueWrapper& w) { w.GetInt8(); }},
      {"text setter on UInt16", UInt16, [](CValueWrapper& w) { w.SetValueAsText(L"1"); }},
      {"date part on UInt32", UInt32, [](CValueWrapper& w) { w.SetDay(1); }},
      {"reserved slot", Int24, [](CValueWrapper& w) { w.ReservedSlot33(); }},
      {"raw write of one element", UInt16, [](CValueWrapper& w) { const BYTE b[2] = {}; w.SetRaw(b, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryRig rig;
    TestParameter* parameter = rig.Add(1, c.type);
    try {
      c.call(*parameter->GetValueWrapper());
      ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
      // typeid compares the exact dynamic type. A derived class such as std::range_error, which
      // the range checks throw, would be caught here too but fail this comparison.
      EXPECT_EQ(typeid(std::exception), typeid(e));
    }
  }
}

TEST(ValueWrappers, WithAnEditSessionTypedWritesChangeTheEditCopyAndRawWritesBoth) {
  MemoryRig rig;
  TestParameter* parameter = rig.Add(1, UInt16);
  CValueWrapper& wrapper = *parameter->GetValueWrapper();
  wrapper.SetUInt16(0x0102);
  // The edit copy starts out equal to the base, so 0x0102 is in both buffers until the next typed
  // write.
  rig.memory.BeginEdit();
  EXPECT_TRUE(wrapper.IsEqualToEditCopy());

  wrapper.SetUInt16(0x0A0B);
  EXPECT_EQ(Bytes({0x0B, 0x0A}), rig.Edit(parameter));
  EXPECT_EQ(Bytes({0x02, 0x01}), rig.Base(parameter));
  EXPECT_EQ(0x0A0B, wrapper.GetUInt16()) << "reads the edit copy";
  EXPECT_EQ(Bytes({0x02, 0x01}), Bytes(wrapper.GetRawPointer(), wrapper.GetRawPointer() + 2)) << "the raw pointer is the base";
  EXPECT_FALSE(wrapper.IsEqualToEditCopy());

  // The raw write replaces the bytes in both buffers. The uncommitted 0x0A0B is lost, and the
  // value no longer counts as changed.
  rig.SetRaw(parameter, {0x33, 0x44});
  EXPECT_EQ(Bytes({0x33, 0x44}), rig.Edit(parameter));
  EXPECT_EQ(Bytes({0x33, 0x44}), rig.Base(parameter));
  EXPECT_TRUE(wrapper.IsEqualToEditCopy());
  EXPECT_EQ(2u, rig.observer.Count()) << "the raw write notifies nobody";
}

// Equality looks at the width and the stored bytes, not at the value type. That is why a UInt32
// and a Float with four zero bytes are equal, while a UInt8 and a UInt16 that both read 0 are not.
TEST(ValueWrappers, WrappersOfDifferentWidthsAreNeverEqual) {
  struct Case {
    const char* name;
    LONG first;
    LONG second;
    bool equal;
  };
  const Case cases[] = {
      {"UInt8 and UInt16", UInt8, UInt16, false},
      {"Int24 and Int32", Int24, Int32, false},
      {"Float and Double", Float, Double, false},
      {"UInt16 and Int16", UInt16, Int16, true},
      {"UInt32 and Float", UInt32, Float, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryRig left, right(L"OfflineParameters", false);
    CValueWrapper* a = left.Add(1, c.first)->GetValueWrapper();
    CValueWrapper* b = right.Add(1, c.second)->GetValueWrapper();
    EXPECT_EQ(c.equal, a->IsEqual(b)) << "all bytes are zero";
    EXPECT_EQ(c.equal, b->IsEqual(a));
  }
  MemoryRig left, right(L"OfflineParameters", false);
  CValueWrapper* a = left.Add(1, UInt16)->GetValueWrapper();
  CValueWrapper* b = right.Add(1, UInt16)->GetValueWrapper();
  a->SetUInt16(1);
  EXPECT_FALSE(a->IsEqual(b));
  // With a session open on the right, the 1 goes to the edit copy of b and its base stays 0. Both
  // wrappers now read 1, yet they differ because the base of a holds 1.
  right.memory.BeginEdit();
  b->SetUInt16(1);
  EXPECT_FALSE(a->IsEqual(b)) << "the base buffers count";
}

}  // namespace
