// VARIANT functions, conversions and _variant_t.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/com/ComError.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Variant.h"

namespace {

// These helpers build the cells of the conversion table below. Each returns a _variant_t by value,
// so the text a cell holds is freed along with its row.
_variant_t Text(const wchar_t* s) { return _variant_t(s); }
// VT_NULL carries no payload, so setting vt on a fresh variant is enough and leaves nothing to
// free. It is distinct from the empty variant: the table expects empty to convert to "" or 0,
// while null is a type mismatch.
_variant_t Null() {
  _variant_t v;
  v.vt = VT_NULL;
  return v;
}
_variant_t Real(double d) { return _variant_t(d); }
// The argument is the amount times 10000, the fixed scale of CY: Cy(15000) is 1.5 and Cy(12345) is
// 1.2345.
_variant_t Cy(LONGLONG scaled) {
  CY c;
  c.int64 = scaled;
  return _variant_t(c);
}

// One conversion: src is changed to vt under flags, and must return hr. The rows are
// brace-initialized by position, so the field order matters.
struct Row {
  const char* label;
  _variant_t src;
  VARTYPE vt;
  USHORT flags;
  HRESULT hr;
  _variant_t want;  // checked when hr is S_OK
};

TEST(VariantTest, ConversionTable) {
  // Filler for rows that expect a failure; the loop doesn't read want for them.
  const _variant_t none;
  // Fractions round half to even before the range check: 2.5 gives 2 and 3.5 gives 4, while 255.4
  // fits UI1 as 255 but 255.5 becomes 256 and overflows. True is stored as -1, so it reads as -1
  // in I4 and as 255, its low byte, in UI1. Text that is no number is a type mismatch, whereas a
  // number too large for the target is an overflow. The literals with an L suffix rely on a 64-bit
  // long to reach the I8 cases.
  const std::vector<Row> rows = {
      {"empty to text", _variant_t(), VT_BSTR, 0, S_OK, Text(L"")},
      {"empty text to empty", Text(L""), VT_EMPTY, 0, S_OK, _variant_t()},
      {"empty to I4", _variant_t(), VT_I4, 0, S_OK, _variant_t(0)},
      {"empty to bool", _variant_t(), VT_BOOL, 0, S_OK, _variant_t(false)},
      {"null to text", Null(), VT_BSTR, 0, DISP_E_TYPEMISMATCH, none},
      {"null to I4", Null(), VT_I4, 0, DISP_E_TYPEMISMATCH, none},
      {"empty to null", _variant_t(), VT_NULL, 0, S_OK, Null()},

      {"text 255 to UI1", Text(L"255"), VT_UI1, 0, S_OK, _variant_t(BYTE(255))},
      {"text 256 to UI1", Text(L"256"), VT_UI1, 0, DISP_E_OVERFLOW, none},
      {"text -1 to UI1", Text(L"-1"), VT_UI1, 0, DISP_E_OVERFLOW, none},
      {"I4 256 to UI1", _variant_t(256), VT_UI1, 0, DISP_E_OVERFLOW, none},
      {"R8 255.4 to UI1", Real(255.4), VT_UI1, 0, S_OK, _variant_t(BYTE(255))},
      {"R8 255.5 to UI1 rounds up out of range", Real(255.5), VT_UI1, 0, DISP_E_OVERFLOW, none},
      {"I2 300 to UI1", _variant_t(short(300)), VT_UI1, 0, DISP_E_OVERFLOW, none},
      {"bool true to UI1", _variant_t(true), VT_UI1, 0, S_OK, _variant_t(BYTE(255))},

      {"text to I4", Text(L" -42 "), VT_I4, 0, S_OK, _variant_t(-42)},
      {"text 2.5 to I4 rounds to even", Text(L"2.5"), VT_I4, 0, S_OK, _variant_t(2)},
      {"text 3.5 to I4 rounds to even", Text(L"3.5"), VT_I4, 0, S_OK, _variant_t(4)},
      {"R8 -2.5 to I4", Real(-2.5), VT_I4, 0, S_OK, _variant_t(-2)},
      {"R8 -2.6 to I4", Real(-2.6), VT_I4, 0, S_OK, _variant_t(-3)},
      {"text with exponent to I4", Text(L"1.5e3"), VT_I4, 0, S_OK, _variant_t(1500)},
      {"hex text to I4", Text(L"&HFF"), VT_I4, 0, S_OK, _variant_t(255)},
      {"bool true to I4", _variant_t(true), VT_I4, 0, S_OK, _variant_t(-1)},
      {"CY 1.5 to I4", Cy(15000), VT_I4, 0, S_OK, _variant_t(2)},
      {"CY -2.5 to I4", Cy(-25000), VT_I4, 0, S_OK, _variant_t(-2)},
      {"UI4 max to I4", _variant_t(0xFFFFFFFFu), VT_I4, 0, DISP_E_OVERFLOW, none},
      {"I8 2^31 to I4", _variant_t(2147483648L), VT_I4, 0, DISP_E_OVERFLOW, none},
      {"I8 -2^31 to I4", _variant_t(-2147483648L), VT_I4, 0, S_OK, _variant_t(INT32_MIN)},
      {"text beyond 32 bits to I4", Text(L"99999999999"), VT_I4, 0, DISP_E_OVERFLOW, none},
      {"text beyond 64 bits to I8", Text(L"99999999999999999999"), VT_I8, 0, DISP_E_OVERFLOW, none},
      {"R8 1e300 to I4", Real(1e300), VT_I4, 0, DISP_E_OVERFLOW, none},
      {"word to I4", Text(L"abc"), VT_I4, 0, DISP_E_TYPEMISMATCH, none},
      {"empty text to I4", Text(L""), VT_I4, 0, DISP_E_TYPEMISMATCH, none},
      {"decimal comma to I4", Text(L"1,5"), VT_I4, 0, DISP_E_TYPEMISMATCH, none},
      {"trailing garbage to I4", Text(L"12x"), VT_I4, 0, DISP_E_TYPEMISMATCH, none},

      {"bool true to text", _variant_t(true), VT_BSTR, 0, S_OK, Text(L"-1")},
      {"bool false to text", _variant_t(false), VT_BSTR, 0, S_OK, Text(L"0")},
      {"bool true to alpha text", _variant_t(true), VT_BSTR, VARIANT_ALPHABOOL, S_OK, Text(L"True")},
      {"bool false to alpha text", _variant_t(false), VT_BSTR, VARIANT_ALPHABOOL, S_OK, Text(L"False")},
      {"text True to bool", Text(L"True"), VT_BOOL, 0, S_OK, _variant_t(true)},
      {"text false to bool", Text(L"false"), VT_BOOL, 0, S_OK, _variant_t(false)},
      {"text 0 to bool", Text(L"0"), VT_BOOL, 0, S_OK, _variant_t(false)},
      {"text 2 to bool", Text(L"2"), VT_BOOL, 0, S_OK, _variant_t(true)},
      {"text yes to bool", Text(L"yes"), VT_BOOL, 0, DISP_E_TYPEMISMATCH, none},

      {"R8 1.5 to text", Real(1.5), VT_BSTR, 0, S_OK, Text(L"1.5")},
      {"R8 0.1 to text", Real(0.1), VT_BSTR, 0, S_OK, Text(L"0.1")},
      {"R8 0.1+0.2 to text (15 digits)", Real(0.1 + 0.2), VT_BSTR, 0, S_OK, Text(L"0.3")},
      {"R8 -2.25 to text", Real(-2.25), VT_BSTR, 0, S_OK, Text(L"-2.25")},
      {"R8 1e20 to text", Real(1e20), VT_BSTR, 0, S_OK, Text(L"1E+20")},
      {"R8 1/3 to text", Real(1.0 / 3.0), VT_BSTR, 0, S_OK, Text(L"0.333333333333333")},
      {"R8 100 to text", Real(100.0), VT_BSTR, 0, S_OK, Text(L"100")},
      {"R4 0.1 to text", _variant_t(0.1f), VT_BSTR, 0, S_OK, Text(L"0.1")},
      {"text to R8", Text(L"-1.25e2"), VT_R8, 0, S_OK, Real(-125.0)},
      {"text with comma to R8", Text(L"1,5"), VT_R8, 0, DISP_E_TYPEMISMATCH, none},
      {"text 1e999 to R8", Text(L"1e999"), VT_R8, 0, DISP_E_OVERFLOW, none},
      {"text 1e-999 to R8 underflows to 0", Text(L"1e-999"), VT_R8, 0, S_OK, Real(0.0)},
      {"R8 1e300 to R4", Real(1e300), VT_R4, 0, DISP_E_OVERFLOW, none},
      {"CY to text", Cy(12345), VT_BSTR, 0, S_OK, Text(L"1.2345")},
      {"I4 to CY", _variant_t(3), VT_CY, 0, S_OK, Cy(30000)},

      {"I4 to text", _variant_t(-17), VT_BSTR, VARIANT_NOVALUEPROP, S_OK, Text(L"-17")},
      {"UI8 max to text", _variant_t(18446744073709551615ul), VT_BSTR, 0, S_OK, Text(L"18446744073709551615")},
      {"I4 to UI2 negative", _variant_t(-1), VT_UI2, 0, DISP_E_OVERFLOW, none},
      {"I4 to I1", _variant_t(-128), VT_I1, 0, S_OK, _variant_t(char(-128))},
      {"I4 to I1 overflow", _variant_t(128), VT_I1, 0, DISP_E_OVERFLOW, none},
      {"error to I4", _variant_t(E_FAIL, VT_ERROR), VT_I4, 0, DISP_E_TYPEMISMATCH, none},
      {"I4 to unknown", _variant_t(1), VT_UNKNOWN, 0, DISP_E_TYPEMISMATCH, none},
      {"to a bad type", _variant_t(1), 0x7F, 0, DISP_E_BADVARTYPE, none},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    _variant_t out(12345);  // replaced only on success
    HRESULT hr = VariantChangeType(&out, &r.src, r.flags, r.vt);
    EXPECT_EQ(hr, r.hr);
    if (r.hr == S_OK) {
      // The type is checked on its own, so a right value under the wrong vt also fails the row.
      EXPECT_EQ(out.vt, r.want.vt);
      EXPECT_TRUE(out == r.want);
      if (out.vt == VT_BSTR) {
        // Repeats the comparison on wide strings so that a failing row prints both texts; the
        // EXPECT_TRUE above reports only false.
        EXPECT_EQ(platform::BstrToWString(out.bstrVal), platform::BstrToWString(r.want.bstrVal));
      }
    } else {
      // A failed conversion must leave the destination as it was, both type and value.
      EXPECT_TRUE(out == _variant_t(12345));
    }
  }
  // A source of an unknown type (a raw VARIANT: _variant_t refuses to copy it).
  VARIANT bad;
  VariantInit(&bad);
  bad.vt = 0x7F;
  _variant_t out;
  // The last table row has the unknown type as the target; here it is the source, and the error is
  // the same.
  EXPECT_EQ(VariantChangeType(&out, &bad, 0, VT_I4), DISP_E_BADVARTYPE);
}

// With the same variant as source and destination, the old text has to be read before it is
// released to make room for the number.
TEST(VariantTest, ConvertsInPlaceAndThroughReferences) {
  _variant_t v(L"17");
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 17);

  LONG target = 99;
  VARIANT ref;
  VariantInit(&ref);
  // A by-reference variant holds only a pointer to target and doesn't own it, so target has to
  // outlive its use.
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &target;
  _variant_t text;
  ASSERT_EQ(VariantChangeType(&text, &ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(platform::BstrToWString(text.bstrVal), L"99");
  _variant_t copy;
  // The copy follows the pointer: it receives 99 itself under plain VT_I4, with no link to target.
  ASSERT_EQ(VariantCopyInd(&copy, &ref), S_OK);
  EXPECT_EQ(copy.vt, VT_I4);
  EXPECT_EQ(copy.lVal, 99);
  ASSERT_EQ(VariantCopyInd(&ref, &ref), S_OK);  // in place
  // The VT_BYREF bit has to go together with the pointer, as lVal and plVal share storage.
  EXPECT_EQ(ref.vt, VT_I4);
  EXPECT_EQ(ref.lVal, 99);
}

// An object whose value property (DISPID_VALUE) is the text "7".
class ValueObject final : public IDispatch {
 public:
  // Starts at 1 for the test that holds the object on the stack. Release only counts down and
  // deletes nothing, so the tests can still read the count afterwards.
  std::atomic<int> refs{1};
  int invokes = 0;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Counts each call, even a refused one, so a test can tell whether the object was asked at all.
  // The flag is tested as a mask, so a property get combined with other flags is accepted. The
  // caller owns the new text; the old content of result is overwritten without being cleared.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                   UINT*) override {
    ++invokes;
    if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocString(L"7");
    return S_OK;
  }
};

TEST(VariantTest, ObjectValuePropertyUnlessNoValueProp) {
  ValueObject obj;
  {
    _variant_t v(static_cast<IDispatch*>(&obj));
    EXPECT_EQ(obj.refs, 2);
    _variant_t out;
    EXPECT_EQ(VariantChangeType(&out, &v, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
    // The flag must stop the conversion before the object is called, not after.
    EXPECT_EQ(obj.invokes, 0);
    // Two steps: Invoke yields the text "7", which is then converted to the number 7.
    ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_I4), S_OK);
    EXPECT_EQ(out.lVal, 7);
    ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(out.punkVal, static_cast<IUnknown*>(&obj));
    // One reference each for the test, v and out; the earlier conversion to I4 kept none.
    EXPECT_EQ(obj.refs, 3);
  }
  // Leaving the block destroys v and out, which give back their two references.
  EXPECT_EQ(obj.refs, 1);
}

TEST(VariantTest, CopyAndClearOwnTheirValues) {
  ValueObject obj;
  VARIANT a;
  VariantInit(&a);
  a.vt = VT_DISPATCH;
  a.pdispVal = &obj;
  // The raw assignment above takes no reference, but VariantClear will release one, so it is added
  // by hand. The count goes from 2 to 3 with the copy in b, to 2 when a is cleared, and to 1 when
  // b is overwritten.
  obj.AddRef();
  VARIANT b;
  VariantInit(&b);
  ASSERT_EQ(VariantCopy(&b, &a), S_OK);
  EXPECT_EQ(obj.refs, 3);
  EXPECT_EQ(VariantClear(&a), S_OK);
  EXPECT_EQ(a.vt, VT_EMPTY);
  EXPECT_EQ(obj.refs, 2);

  VARIANT s;
  VariantInit(&s);
  s.vt = VT_BSTR;
  s.bstrVal = SysAllocString(L"text");
  ASSERT_EQ(VariantCopy(&b, &s), S_OK);  // clears the old value of b (the reference) first
  EXPECT_EQ(obj.refs, 1);
  // Text is duplicated rather than shared, so s and b each need their own VariantClear.
  EXPECT_NE(b.bstrVal, s.bstrVal);
  EXPECT_EQ(platform::BstrToWString(b.bstrVal), L"text");
  VariantClear(&s);
  VariantClear(&b);

  VARIANT bad;
  VariantInit(&bad);
  bad.vt = 0x7F;
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantCopy(&b, &bad), DISP_E_BADVARTYPE);
}

TEST(VariantTest, VariantTExtractorsConvertOrThrow) {
  EXPECT_EQ(static_cast<int>(_variant_t(L"12")), 12);
  EXPECT_EQ(static_cast<double>(_variant_t(L"0.5")), 0.5);
  EXPECT_TRUE(static_cast<bool>(_variant_t(L"True")));
  EXPECT_EQ(static_cast<BYTE>(_variant_t(200)), 200);
  EXPECT_EQ(static_cast<_bstr_t>(_variant_t(3.25)), _bstr_t(L"3.25"));
  EXPECT_EQ(_bstr_t(_variant_t(true)), _bstr_t(L"-1"));
  try {
    static_cast<void>(static_cast<BYTE>(_variant_t(300)));
    // Reached only if the cast doesn't throw; without it a missing exception would pass unnoticed.
    FAIL() << "no exception";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), DISP_E_OVERFLOW);
  }
  EXPECT_THROW(static_cast<void>(static_cast<int>(_variant_t(L"x"))), _com_error);
  // The braces matter: with parentheses the statement would declare a function named Null instead
  // of converting a value.
  EXPECT_THROW(_bstr_t{Null()}, _com_error);

  // Constructors pick the Windows types.
  EXPECT_EQ(_variant_t(LONG(1)).vt, VT_I4);
  EXPECT_EQ(_variant_t(ULONG(1)).vt, VT_UI4);
  EXPECT_EQ(_variant_t(short(1)).vt, VT_I2);
  EXPECT_EQ(_variant_t(LONGLONG(1)).vt, VT_I8);
  // The second argument picks the type, since a date is stored as a double and would otherwise
  // become VT_R8.
  EXPECT_EQ(_variant_t(1.0, VT_DATE).vt, VT_DATE);
  EXPECT_EQ(_variant_t("a").vt, VT_BSTR);
  EXPECT_EQ(vtMissing.vt, VT_ERROR);
  // This error code in a VT_ERROR variant is the COM convention for an omitted optional argument.
  EXPECT_EQ(vtMissing.scode, DISP_E_PARAMNOTFOUND);

  _variant_t v(L"5");
  v.ChangeType(VT_I2);
  EXPECT_EQ(v.vt, VT_I2);
  EXPECT_EQ(v.iVal, 5);
  // The failed change must also leave v intact, as the value 5 is checked again below.
  EXPECT_THROW(v.ChangeType(VT_UNKNOWN), _com_error);
  // Detach hands the value to raw and empties v; Attach gives it back, so raw must not be cleared
  // as well.
  VARIANT raw = v.Detach();
  EXPECT_EQ(v.vt, VT_EMPTY);
  v.Attach(raw);
  EXPECT_EQ(v.iVal, 5);
}

}  // namespace
