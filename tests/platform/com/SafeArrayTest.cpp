// SAFEARRAY and arrays in VARIANTs.
#include <gtest/gtest.h>

#include "platform/com/Variant.h"

namespace {

TEST(SafeArrayTest, VectorOfTextsOwnsItsElements) {
  // Lower bound 1 and 3 elements make the indexes 1 to 3 valid, so 4 is refused below.
  SAFEARRAY* sa = SafeArrayCreateVector(VT_BSTR, 1, 3);
  ASSERT_NE(sa, nullptr);
  LONG lo = 0, hi = 0;
  EXPECT_EQ(SafeArrayGetLBound(sa, 1, &lo), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(sa, 1, &hi), S_OK);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 3);
  // Dimensions count from 1, and a vector has just the one.
  EXPECT_EQ(SafeArrayGetUBound(sa, 2, &hi), DISP_E_BADINDEX);

  BSTR text = SysAllocString(L"two");
  LONG idx = 2;
  EXPECT_EQ(SafeArrayPutElement(sa, &idx, text), S_OK);  // copied in
  SysFreeString(text);
  idx = 4;
  EXPECT_EQ(SafeArrayPutElement(sa, &idx, nullptr), DISP_E_BADINDEX);

  // A VARIANT holding the array copies it deeply and destroys it when cleared.
  VARIANT v;
  VariantInit(&v);
  // From here on v owns the array: clearing v destroys it, so the test doesn't destroy sa itself.
  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = sa;
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
  EXPECT_NE(copy.parray, sa);
  BSTR out = nullptr;
  idx = 2;
  // The element comes out as a copy, which is freed here while the array keeps its own.
  ASSERT_EQ(SafeArrayGetElement(copy.parray, &idx, &out), S_OK);
  EXPECT_EQ(platform::BstrToWString(out), L"two");
  SysFreeString(out);
  // An array converts only to its own type.
  VARIANT asText;
  VariantInit(&asText);
  EXPECT_EQ(VariantChangeType(&asText, &v, 0, VT_BSTR), DISP_E_TYPEMISMATCH);

  // A locked array is not destroyed.
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(sa, &data), S_OK);
  // The refused call leaves the array whole. The access must end before v is cleared, since
  // clearing has to destroy the same array.
  EXPECT_EQ(SafeArrayDestroy(sa), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnaccessData(sa), S_OK);
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(VariantClear(&copy), S_OK);
}

TEST(SafeArrayTest, TwoDimensionsIndexRightMostFirst) {
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 10}};  // [0..1][10..12]
  SAFEARRAY* sa = SafeArrayCreate(VT_I4, 2, bounds);
  ASSERT_NE(sa, nullptr);
  LONG hi = 0;
  SafeArrayGetUBound(sa, 1, &hi);
  EXPECT_EQ(hi, 1);
  SafeArrayGetUBound(sa, 2, &hi);
  EXPECT_EQ(hi, 12);
  for (LONG i = 0; i < 2; ++i)
    for (LONG j = 10; j < 13; ++j) {
      LONG idx[2] = {j, i};  // right-most dimension first
      LONG value = i * 100 + j;
      ASSERT_EQ(SafeArrayPutElement(sa, idx, &value), S_OK);
    }
  LONG* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(sa, reinterpret_cast<void**>(&data)), S_OK);
  // The right-most index varies fastest in memory.
  EXPECT_EQ(data[0], 10);
  EXPECT_EQ(data[1], 11);
  // Each row holds 3 elements, so index 3 is the start of the second: 1 * 100 + 10.
  EXPECT_EQ(data[3], 110);
  SafeArrayUnaccessData(sa);
  // 13 is one past the upper bound 12 of the right-most dimension, while 0 is valid for the other.
  LONG bad[2] = {13, 0};
  LONG value;
  EXPECT_EQ(SafeArrayGetElement(sa, bad, &value), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
}

}  // namespace
