/*
 * Exercises an index array, whose elements name a parameter by id and may add a member number to
 * reach into a collection, along with the collection itself and the index parameter. IndexRig
 * registers three plain parameters, a collection and an empty array in one memory; a test adds
 * elements and checks what GetParameterAtIndex gives back or throws. An unregistered id is
 * accepted when an element or member is added and matters only at the look-up, while a number
 * already taken fails at once. The last tests check how wide an index parameter is in the memory's
 * buffer and which type codes it takes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "DeviceModel/HARTIndexArray.h"
#include "DeviceModel/IndexParameter.h"
#include "DeviceModel/ValueWrapper.h"
#include "foundation/BaseException.h"
#include "tests/DeviceModel/support/MemoryRig.h"
#include "tests/support/StandInLanguageSupport.h"

namespace {

using namespace devicemodel_test;

// A device variable as a collection: member 1 value (float, id 11), member 2 unit (UInt8, id 12),
// member 3 an id nothing is registered under; a float (id 13) that holds a member number; and the
// index array (id 30) that the commands address.
struct IndexRig {
  IndexRig() {
    // Each key gets a short text of its own, so a test can tell the errors apart by comparing the
    // text.
    texts.SetText(L"COLLECTION_DUPLICATE_PARAMETER", L"duplicate");
    texts.SetText(L"COLLECTION_PARAMETER_NOT_FOUND", L"not found");
    texts.SetText(L"DATATYPE_UNSUPPORTED_OPERATION", L"unsupported");
    texts.SetText(L"DATATYPE_NOT_SUPPORTED", L"not supported");
    // The second argument is the type code: 50 makes the float parameters of this rig, 10 the
    // UInt8 one.
    value = rig.Add(11, 50);
    unit = rig.Add(12, 10);
    selector = rig.Add(13, 50);
    collection = new CStandardCollectionParameter(20, L"device_variable", &rig.memory);
    rig.memory.RegisterParameter(collection, 20);
    collection->AddMember(1, 11, L"value", L"value_help");
    collection->AddMember(2, 12, L"unit", L"unit_help");
    // AddMember takes the unregistered id 99 without an error; the gap shows only when member 3 is
    // asked for.
    collection->AddMember(3, 99, L"missing", L"missing_help");
    array = new CHARTIndexArray(30, L"slots", &rig.memory);
    rig.memory.RegisterParameter(array, 30);
  }

  // Declared before the memory rig, so the texts exist first and are destroyed last.
  StandInLanguageSupport texts;
  MemoryRig rig;
  TestParameter* value;
  TestParameter* unit;
  TestParameter* selector;
  CStandardCollectionParameter* collection;
  CHARTIndexArray* array;
};

// Runs the operation and turns its outcome into one string: the text of the exception, or "no
// exception" if it returns. An exception of another type passes through. The choice is made with
// if constexpr because std::exception has no GetErrorText, so that branch must not be compiled for
// it.
template <class Exception>
std::string FailureText(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const Exception& e) {
    if constexpr (std::is_same_v<Exception, CBaseException>)
      return std::string(static_cast<const char*>(e.GetErrorText()));
    else
      return e.what();
  }
  return "no exception";
}

TEST(IndexArray, TakesTheSizeOfTheFirstElementThatHasOne) {
  IndexRig rig;
  EXPECT_EQ(0u, rig.array->GetSize());
  rig.array->AddElement(0, 20, -1, true, L"collection", L"");  // a collection: size 0
  EXPECT_EQ(0u, rig.array->GetSize());
  rig.array->AddElement(1, 99, -1, true, L"unregistered", L"");
  EXPECT_EQ(0u, rig.array->GetSize());
  // The first element with a size fixes the array's size: the float gives 4, and the one-byte
  // element after it does not change that. The element count still includes the collection and the
  // unregistered id.
  rig.array->AddElement(2, 11, -1, true, L"float", L"");
  rig.array->AddElement(3, 12, -1, true, L"byte", L"");
  EXPECT_EQ(4u, rig.array->GetSize());
  EXPECT_EQ(4u, rig.array->GetElementCount());
  EXPECT_EQ(PARAMETER_KIND_INDEX_ARRAY, rig.array->GetKind());
}

TEST(IndexArray, ATakenIndexOrMemberNumberFailsAndKeepsTheFirst) {
  IndexRig rig;
  rig.array->AddElement(1, 11, -1, true, L"first", L"");
  // Index 1 already leads to parameter 11. The second attempt names parameter 12, so a replaced
  // element would show in both the name and the resolved parameter below.
  EXPECT_EQ("duplicate", FailureText<std::exception>([&] { rig.array->AddElement(1, 12, -1, true, L"second", L""); }));
  ASSERT_EQ(1u, rig.array->GetElementCount());
  EXPECT_EQ(std::wstring(L"first"), rig.array->GetElements()[0].nameKey.wstr());
  EXPECT_EQ(rig.value, rig.array->GetParameterAtIndex(1));

  // Collections keep the same rule: member 2 stays with id 12 although the refused call named id
  // 11.
  EXPECT_EQ("duplicate", FailureText<std::exception>([&] { rig.collection->AddMember(2, 11, L"again", L""); }));
  EXPECT_EQ(3u, rig.collection->GetMemberCount());
  EXPECT_EQ(rig.unit, rig.collection->GetMember(2));
}

TEST(IndexArray, AnElementResolvesToItsParameterOrIntoItsCollection) {
  IndexRig rig;
  // A float member number is cut to an integer at the look-up: 2.9 gives member 2, the unit, where
  // rounding would give 3.
  rig.selector->GetValueWrapper()->SetFloat(2.9f);
  // The arguments after the index are the parameter id, the sub-index and whether that sub-index
  // is itself the id of a parameter holding the member number. A sub-index of -1 means none,
  // whatever the flag says: elements 0 and 3 have different flags and both resolve to the
  // parameter itself.
  rig.array->AddElement(0, 11, -1, true, L"itself", L"");
  rig.array->AddElement(1, 20, 1, false, L"member 1", L"");
  rig.array->AddElement(2, 20, 13, true, L"member held in 13", L"");
  rig.array->AddElement(3, 20, -1, false, L"the collection", L"");
  struct Case {
    LONG index;
    CParameterBase* expected;
  };
  const Case cases[] = {{0, rig.value}, {1, rig.value}, {2, rig.unit}, {3, rig.collection}};
  for (const Case& c : cases) EXPECT_EQ(c.expected, rig.array->GetParameterAtIndex(c.index)) << "index " << c.index;

  rig.selector->GetValueWrapper()->SetFloat(-2.5f);  // truncated towards zero: member -2, which there is not
  EXPECT_EQ("not found", FailureText<std::exception>([&] { rig.array->GetParameterAtIndex(2); }));
  rig.selector->GetValueWrapper()->SetFloat(-1.5f);  // -1: no sub-index, the collection itself
  EXPECT_EQ(rig.collection, rig.array->GetParameterAtIndex(2));
  rig.selector->GetValueWrapper()->SetFloat(1.0f);
  EXPECT_EQ(rig.value, rig.array->GetParameterAtIndex(2)) << "the current value counts";
}

TEST(IndexArray, WhatCannotBeResolvedIsNotFound) {
  IndexRig rig;
  rig.array->AddElement(0, 99, -1, true, L"unregistered", L"");
  rig.array->AddElement(1, 11, 1, false, L"a float is no collection", L"");
  rig.array->AddElement(2, 20, 98, true, L"sub-index in an unregistered parameter", L"");
  rig.array->AddElement(3, 20, 4, false, L"no member 4", L"");
  // 3000000000 is above 2147483647, the largest 32-bit signed value, so it cannot become a member
  // number.
  rig.selector->GetValueWrapper()->SetFloat(3.0e9f);
  rig.array->AddElement(4, 20, 13, true, L"sub-index beyond 32 bits", L"");
  // Index 7 has no element at all. Index 3 is left out because its error comes from the
  // collection, so the location checked here would not apply.
  for (LONG index : {0, 1, 2, 4, 7}) {
    SCOPED_TRACE(index);
    try {
      rig.array->GetParameterAtIndex(index);
      ADD_FAILURE() << "no exception";
    } catch (const CBaseException& e) {
      EXPECT_EQ(std::wstring(L"not found"), e.GetErrorText().wstr());
      EXPECT_NE(std::wstring::npos, e.GetLocation().wstr().find(L"CHARTIndexArray::GetParameterAtIndex"));
    }
  }
  // The collection itself refuses the member number.
  EXPECT_EQ("not found", FailureText<std::exception>([&] { rig.array->GetParameterAtIndex(3); }));
}

TEST(Collection, AMemberWhoseParameterIsNotRegisteredIsNull) {
  IndexRig rig;
  // Two kinds of absence differ: member 3 exists but its parameter does not, which gives null,
  // while the unknown member number 4 throws.
  EXPECT_EQ(nullptr, rig.collection->GetMember(3));
  EXPECT_EQ(rig.value, rig.collection->GetMember(1));
  EXPECT_EQ("not found", FailureText<std::exception>([&] { rig.collection->GetMember(4); }));
}

TEST(Collection, GivesTheRawBytesOfPrimitiveMembersOnly) {
  IndexRig rig;
  rig.unit->GetValueWrapper()->SetUInt8(57);
  EXPECT_EQ(57, *rig.collection->GetMemberRawValue(2));
  CStandardCollectionParameter* outer = new CStandardCollectionParameter(21, L"outer", &rig.rig.memory);
  rig.rig.memory.RegisterParameter(outer, 21);
  outer->AddMember(1, 20, L"nested", L"");
  // A nested collection has no raw bytes to point at. Member 3, whose parameter is null, is
  // refused with the same text instead of being dereferenced.
  EXPECT_EQ("not supported", FailureText<std::exception>([&] { outer->GetMemberRawValue(1); }));
  EXPECT_EQ("not supported", FailureText<std::exception>([&] { rig.collection->GetMemberRawValue(3); }));
  EXPECT_EQ(0u, rig.collection->GetSize());
  EXPECT_EQ(PARAMETER_KIND_COLLECTION, rig.collection->GetKind());
}

TEST(IndexArray, ArraysAndCollectionsHaveNoValue) {
  IndexRig rig;
  // The casts give the braced list one element type, which its deduction needs.
  for (CParameterBase* parameter : {static_cast<CParameterBase*>(rig.array), static_cast<CParameterBase*>(rig.collection)}) {
    SCOPED_TRACE(parameter->GetKind());
    const BYTE bytes[4] = {};
    _bstr_t message;
    const std::function<void()> operations[] = {
        [&] { parameter->GetEngineeringValue(); },
        [&] { parameter->SetFromEngineeringValue(L"1", message); },
        [&] { parameter->GetUnitText(); },
        [&] { parameter->GetValueWrapper(); },
        [&] { parameter->GetRawValue(); },
        [&] { parameter->GetRawValueDirect(); },
        [&] { parameter->SetRawValue(bytes); },
    };
    for (const auto& operation : operations) EXPECT_EQ("unsupported", FailureText<std::exception>(operation));
  }
}

}  // namespace

namespace {
// A _bstr_t without text may hold a null pointer, from which a std::wstring must not be built.
std::wstring Shown(const _bstr_t& text) { return text.length() ? text.wstr() : std::wstring(); }
}  // namespace

// An index parameter keeps its value at its width, beside the next value in the buffer.
TEST(IndexParameter, ValueAtItsWidth) {
  struct Case {
    LONG valueType;
    ULONG size;
    const wchar_t* accepted;  // the largest value of the width
    const wchar_t* refused;   // one more
  };
  // The largest value is 2 to the power of 8 times the size, less one: three bytes give 16777215.
  const Case cases[] = {
      {40, 1, L"255", L"256"},
      {41, 2, L"65535", L"65536"},
      {42, 3, L"16777215", L"16777216"},
      {43, 4, L"4294967295", L"4294967296"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.valueType);
    StandInLanguageSupport texts;
    texts.SetText(L"EDMERROR_INVALID_NUMBER_FORMAT", L"not a number");
    MemoryRig rig;
    auto* index = new CIndexParameter(40, L"selector", c.valueType, 30, &rig.memory);
    rig.memory.RegisterParameter(index, 40);
    // Registered after the index, so it follows it in the buffer. With 0xFF in it, a write past
    // the index's width would show as another value than 255.
    TestParameter* next = rig.Add(41, 10);
    next->GetValueWrapper()->SetUInt8(0xFF);
    EXPECT_EQ(c.size, index->GetSize());
    EXPECT_EQ(c.valueType, index->GetValueType());
    EXPECT_EQ(30u, index->GetIndexArrayId());
    EXPECT_EQ(L"0", Shown(index->GetEngineeringValue()));
    _bstr_t message;
    EXPECT_TRUE(index->SetFromEngineeringValue(c.accepted, message));
    EXPECT_EQ(c.accepted, Shown(index->GetEngineeringValue()));
    EXPECT_FALSE(index->SetFromEngineeringValue(c.refused, message));
    EXPECT_EQ(L"not a number", Shown(message));
    EXPECT_FALSE(index->SetFromEngineeringValue(L"one", message));
    EXPECT_EQ(c.accepted, Shown(index->GetEngineeringValue())) << "a refused text changes nothing";
    EXPECT_EQ(L"255", Shown(next->GetEngineeringValue())) << "the next value keeps its byte";
    index->ResetToDefault();
    EXPECT_EQ(L"0", Shown(index->GetEngineeringValue()));
  }
}

TEST(IndexParameter, OnlyTheIndexValueTypes) {
  MemoryRig rig;
  // 39 and 44 lie just outside the accepted codes 40 to 43.
  for (const LONG code : {39, 44, 10, 60}) {
    SCOPED_TRACE(code);
    EXPECT_THROW(CIndexParameter(40, L"selector", code, 30, &rig.memory), std::invalid_argument);
  }
  EXPECT_EQ(0u, rig.memory.GetBuffer(false)->GetLength()) << "a refused code reserves no bytes";
}
