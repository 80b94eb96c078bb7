/*
 * Checks CStreamWrapper, which reads and writes numbers, strings and variants on an IStream, and
 * the free function GetStreamEndPosition. Variants are compared byte by byte with hand-built
 * forms, read back and written again; further tests feed values that can't be written and streams
 * that are corrupt or cut short. The rest covers a missing stream and the handling of the seek
 * position. Failures are recognized by error code, by the additional information, which for stream
 * errors is the HRESULT as signed decimal text, and mostly by the method at the start of the
 * location.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dtmbase/StreamWrapper.h"
#include "foundation/BaseException.h"
#include "platform/com/ComError.h"
#include "platform/com/SafeArray.h"
#include "tests/dtmbase/StreamBytes.h"
#include "tests/support/CapturingLogger.h"

namespace {

// Fills the variant's union through its 8-byte member, whatever the type. On a little-endian
// machine a narrower member sees the low bytes: with VT_I2 and 0xFFFE, iVal is -2. An object type
// may only be given 0 here, since the variant's destructor would release any other value as a
// pointer.
_variant_t Typed(VARTYPE vt, LONGLONG bits) {
  _variant_t value;
  value.vt = vt;
  value.llVal = bits;
  return value;
}

// Hands the string over to the variant, whose destructor frees it, so the caller must not. Setting
// the member directly permits a null BSTR and keeps the full length of a text with an embedded
// NUL, where a constructor taking a plain wide string would stop.
_variant_t Text(BSTR text) {
  _variant_t value;
  value.vt = VT_BSTR;
  value.bstrVal = text;
  return value;
}

struct FormCase {
  const char* name;
  // Called inside the loop, so each variant is created for its own case and released at the end of
  // it.
  std::function<_variant_t()> value;
  Bytes bytes;
};

// Each value's stream form, built by hand from the layout: the 2-byte type, then 1, 2, 4 or 8
// bytes of the value, the text form (count with terminator, UTF-16LE, terminator) or the object
// form (the null class id for a null object).
std::vector<FormCase> FormCases() {
  // A class id takes 16 bytes, so a null object has 18 bytes in all, with the type in front.
  const Bytes nullClassId(16, 0);
  // In the text form the count is in bytes and includes the terminator: "ab" gives 2 * 2 + 2 = 6.
  // A null BSTR has count 0 and nothing behind it, while an empty one has count 2 and the
  // terminator alone. An empty variant is written like an empty text, but under its own type 0.
  return {
      {"I4", [] { return _variant_t(7); }, {0x03, 0x00, 0x07, 0x00, 0x00, 0x00}},
      {"BstrAb", [] { return _variant_t(L"ab"); }, {0x08, 0x00, 0x06, 0x00, 0x00, 0x00, 0x61, 0x00, 0x62, 0x00, 0x00, 0x00}},
      {"BstrNull", [] { return Text(nullptr); }, {0x08, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"BstrEmpty", [] { return _variant_t(L""); }, {0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00}},
      // A character beyond U+FFFF is a surrogate pair: 4 bytes of text.
      {"BstrSurrogatePair", [] { return _variant_t(L"\U0001F600"); },
       {0x08, 0x00, 0x06, 0x00, 0x00, 0x00, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0x00}},
      {"BstrEmbeddedNul", [] { return Text(SysAllocStringLen(L"a\0b", 3)); },
       {0x08, 0x00, 0x08, 0x00, 0x00, 0x00, 0x61, 0x00, 0x00, 0x00, 0x62, 0x00, 0x00, 0x00}},
      {"BoolTrue", [] { return _variant_t(true); }, {0x0B, 0x00, 0xFF, 0xFF}},
      {"BoolFalse", [] { return _variant_t(false); }, {0x0B, 0x00, 0x00, 0x00}},
      {"Empty", [] { return _variant_t(); }, {0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"I1", [] { return Typed(VT_I1, 0xFE); }, {0x10, 0x00, 0xFE}},
      {"UI1", [] { return Typed(VT_UI1, 0xAB); }, {0x11, 0x00, 0xAB}},
      {"I2", [] { return Typed(VT_I2, 0xFFFE); }, {0x02, 0x00, 0xFE, 0xFF}},
      {"UI2", [] { return Typed(VT_UI2, 0x1234); }, {0x12, 0x00, 0x34, 0x12}},
      {"R4", [] { return _variant_t(1.0f); }, {0x04, 0x00, 0x00, 0x00, 0x80, 0x3F}},
      {"Error", [] { return Typed(VT_ERROR, 0x80004005); }, {0x0A, 0x00, 0x05, 0x40, 0x00, 0x80}},
      {"UI4", [] { return Typed(VT_UI4, 0x12345678); }, {0x13, 0x00, 0x78, 0x56, 0x34, 0x12}},
      {"Int", [] { return Typed(VT_INT, 0xFFFFFFFF); }, {0x16, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"UInt", [] { return Typed(VT_UINT, 0x01); }, {0x17, 0x00, 0x01, 0x00, 0x00, 0x00}},
      {"R8", [] { return _variant_t(1.0); }, {0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}},
      // 1.5 as currency is 15000 = 0x3A98.
      {"Cy", [] { return Typed(VT_CY, 15000); }, {0x06, 0x00, 0x98, 0x3A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"Date", [] { return _variant_t(2.0, VT_DATE); }, {0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40}},
      {"I8", [] { return Typed(VT_I8, -1); }, {0x14, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"UI8", [] { return Typed(VT_UI8, 0x0102030405060708); },
       {0x15, 0x00, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
      {"NullUnknown", [] { return Typed(VT_UNKNOWN, 0); }, ByteBuilder().Raw({0x0D, 0x00}).Append(nullClassId).Build()},
      {"NullDispatch", [] { return Typed(VT_DISPATCH, 0); }, ByteBuilder().Raw({0x09, 0x00}).Append(nullClassId).Build()},
  };
}

TEST(StreamWrapperVariant, WritesEachFormAsLaidOutAndReadsItBack) {
  for (const FormCase& c : FormCases()) {
    SCOPED_TRACE(c.name);
    const _variant_t value = c.value();
    CComPtr<IStream> stream = StreamOf({});
    CStreamWrapper(stream).WriteVariant(value);
    EXPECT_EQ(c.bytes, BytesOf(stream));

    // Reads from the hand-built bytes rather than from the stream just written, so an error made
    // alike in writing and reading can't cancel itself out.
    CComPtr<IStream> input = StreamOf(c.bytes);
    _variant_t back = CStreamWrapper(input).ReadVariant();
    // The read must consume exactly its own value, or whatever follows in a longer stream would be
    // read from the wrong place.
    EXPECT_EQ(c.bytes.size(), PositionOf(input));
    EXPECT_EQ(value.vt, back.vt);
    // The value read back has the same form: the same payload bytes, the same text.
    CComPtr<IStream> again = StreamOf({});
    // Comparing bytes instead of variants also keeps a null BSTR apart from an empty one: their
    // counts are 0 and 2.
    CStreamWrapper(again).WriteVariant(back);
    EXPECT_EQ(c.bytes, BytesOf(again));
  }
}

TEST(StreamWrapperVariant, ObjectFormIsTheClassIdAndTheObjectsOwnDataAndIsNotReadBack) {
  SavingObject object;
  CComPtr<IStream> stream = StreamOf({});
  CStreamWrapper(stream).WriteVariant(_variant_t(static_cast<IUnknown*>(&object)));
  // The first three fields of the class id are little-endian, so 0x01020304 becomes 04 03 02 01,
  // and its last eight bytes keep their order. The final 0xCA, 0xFE are what the object's own Save
  // writes.
  const Bytes expected = ByteBuilder()
                             .Raw({0x0D, 0x00, 0x04, 0x03, 0x02, 0x01, 0x06, 0x05, 0x08, 0x07})
                             .Raw({0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0xCA, 0xFE})
                             .Build();
  EXPECT_EQ(expected, BytesOf(stream));
  // The object starts with one reference, so a count of 1 means that the temporary variant and
  // WriteVariant gave back all they took.
  EXPECT_EQ(1u, object.References());

  // No class may be created from a data-set stream.
  MoveTo(stream, 0);
  ExpectBaseException([&] { CStreamWrapper(stream).ReadVariant(); }, DTM_E_STREAM, L"-2147024891");  // E_ACCESSDENIED
}

// A value that cannot be written fails with 0x20A and the HRESULT, after its type was written.
TEST(StreamWrapperVariant, RefusesValuesWithoutATextOrObjectForm) {
  // Declared before plainValue and therefore destroyed after it; the variant's destructor still
  // calls Release on this object.
  PlainObject plain;
  SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, 2);
  ASSERT_NE(nullptr, array);
  _variant_t arrayValue;
  arrayValue.vt = VT_ARRAY | VT_I4;
  // From here the variant owns the array and destroys it, so the test has no SafeArrayDestroy of
  // its own.
  arrayValue.parray = array;
  _variant_t nullValue;
  nullValue.vt = VT_NULL;
  struct Case {
    const char* name;
    const VARIANT* value;
    const wchar_t* hresult;
  } cases[] = {
      {"Null", &nullValue, L"-2147352571"},  // DISP_E_TYPEMISMATCH
      {"Array", &arrayValue, L"-2147352571"},
      {"ObjectWithoutPersistence", nullptr, L"-2147467262"},  // E_NOINTERFACE
  };
  _variant_t plainValue(static_cast<IUnknown*>(&plain));
  // The table holds pointers and plainValue is declared after it, so the third case gets its value
  // only here, before the loop dereferences it.
  cases[2].value = &plainValue;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IStream> stream = StreamOf({});
    ExpectBaseException([&] { CStreamWrapper(stream).WriteVariant(*c.value); }, DTM_E_STREAM, c.hresult,
                        L"CStreamWrapper::WriteVariant");
    EXPECT_EQ(2u, BytesOf(stream).size());
  }
}

// Corrupt and truncated values fail with 0x20A; a failed type or text read leaves the stream at
// the value's type (here behind a 4-byte prefix).
TEST(StreamWrapperVariant, RefusesCorruptValuesAndStepsBackToTheirType) {
  struct Case {
    const char* name;
    Bytes value;
    const wchar_t* hresult;
    // False where the type was read and the failure came in a fixed-size value or a class id; the
    // position is then left unchecked.
    bool movesBack;
  } cases[] = {
      {"NoType", {}, L"-2147467259", true},  // E_FAIL
      {"HalfAType", {0x03}, L"-2147467259", true},
      {"ShortFixedValue", {0x03, 0x00, 0x07, 0x00}, L"-2147467259", false},
      {"TextLengthOne", ByteBuilder().U16(VT_BSTR).U32(1).Raw({0x61}).Build(), L"-2147467259", true},
      {"OddTextLength", ByteBuilder().U16(VT_BSTR).U32(5).Raw({0x61, 0x00, 0x62, 0x00, 0x00}).Build(), L"-2147467259",
       true},
      {"TextBeyondTheEnd", ByteBuilder().U16(VT_BSTR).U32(10).Utf16(L"ab").Build(), L"-2147467259", true},
      {"TextMissingTerminator", ByteBuilder().U16(VT_BSTR).U32(6).Utf16(L"ab").Build(), L"-2147467259", true},
      {"TextAboveOneMebibyte", ByteBuilder().U16(VT_BSTR).U32(0x100002).Build(), L"-2147024891", true},
      {"TextOfAByReferenceValue", ByteBuilder().U16(VT_I8 | VT_BYREF).Text(L"x").Build(), L"-2147352571", true},
      {"TextOfANull", ByteBuilder().U16(VT_NULL).Text(L"").Build(), L"-2147352571", true},
      {"ObjectOfAClass", ByteBuilder().U16(VT_UNKNOWN).U32(1).U32(0).U32(0).U32(0).Build(), L"-2147024891", false},
      {"ShortClassId", ByteBuilder().U16(VT_DISPATCH).U32(0).Build(), L"-2147287010", false},  // STG_E_READFAULT
  };
  // The corrupt texts fail for different reasons. The odd count of 5 has all 5 bytes behind it, so
  // the oddness itself is refused, whereas count 10 has only 4. The count 0x100002 is even and has
  // no text behind it, yet it gives E_ACCESSDENIED instead of the E_FAIL of a short text: the size
  // limit is checked before the text is read. The by-reference and null types carry a well-formed
  // text and are refused for their type.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IStream> stream = StreamOf(ByteBuilder().U32(0).Append(c.value).Build());
    MoveTo(stream, 4);
    ExpectBaseException([&] { CStreamWrapper(stream).ReadVariant(); }, DTM_E_STREAM, c.hresult,
                        L"CStreamWrapper::ReadVariant");
    // Position 4 is where the type begins; because of the prefix, a jump back to the start of the
    // stream would be noticed.
    if (c.movesBack) {
      EXPECT_EQ(4u, PositionOf(stream));
    }
  }
}

TEST(StreamWrapper, WithoutAStreamFailsAsNotInitializedOrAsAnInvalidArgument) {
  // Constructing a wrapper without a stream succeeds; the failure comes with the first call that
  // needs one.
  CStreamWrapper wrapper(nullptr);
  const struct {
    const wchar_t* name;
    std::function<void()> call;
    WORD code;
    // An empty string demands that the information be empty; a null pointer would make
    // ExpectBaseException skip the comparison.
    const wchar_t* additionalInfo;
  } cases[] = {
      {L"StoreSeekPointer", [&] { wrapper.StoreSeekPointer(); }, DTM_E_NOT_INITIALIZED, L""},
      {L"RestoreSeekPointer", [&] { wrapper.RestoreSeekPointer(); }, DTM_E_NOT_INITIALIZED, L""},
      {L"ReadDWORD", [&] { wrapper.ReadDWORD(); }, DTM_E_NOT_INITIALIZED, L""},
      {L"WriteDWORD", [&] { wrapper.WriteDWORD(1); }, DTM_E_NOT_INITIALIZED, L""},
      {L"ReadString", [&] { wrapper.ReadString(); }, DTM_E_NOT_INITIALIZED, L""},
      {L"WriteString", [&] { wrapper.WriteString(L"a"); }, DTM_E_NOT_INITIALIZED, L""},
      {L"FindInitialReadPosition", [&] { wrapper.FindInitialReadPosition(); }, DTM_E_NOT_INITIALIZED, L""},
      // A null stream is an invalid argument of the value's read or write.
      {L"ReadVariant", [&] { wrapper.ReadVariant(); }, DTM_E_STREAM, L"-2147024809"},
      {L"WriteVariant", [&] { wrapper.WriteVariant(_variant_t(1)); }, DTM_E_STREAM, L"-2147024809"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::ToUtf8(c.name));
    // The expected location is built from the case's name, so that name must be spelled exactly
    // like the method.
    ExpectBaseException(c.call, c.code, c.additionalInfo, std::wstring(L"CStreamWrapper::") + c.name);
  }
}

TEST(StreamWrapper, NumbersAreFourLittleEndianBytesAndAShortReadFails) {
  CComPtr<IStream> stream = StreamOf({});
  CStreamWrapper wrapper(stream);
  wrapper.WriteDWORD(0x12345678);
  EXPECT_EQ((Bytes{0x78, 0x56, 0x34, 0x12}), BytesOf(stream));
  MoveTo(stream, 0);
  EXPECT_EQ(0x12345678u, wrapper.ReadDWORD());
  // At the end the stream answers S_FALSE.
  ExpectBaseException([&] { wrapper.ReadDWORD(); }, DTM_E_STREAM, L"1", L"CStreamWrapper::ReadDWORD");
}

TEST(StreamWrapper, RestoresTheStoredPosition) {
  CComPtr<IStream> stream = StreamOf(ByteBuilder().U32(1).U32(2).U32(3).Build());
  CStreamWrapper wrapper(stream);
  wrapper.ReadDWORD();
  // Remembers position 4, behind the first number. The two reads that follow move to 12, and
  // restoring makes the 2 readable again.
  wrapper.StoreSeekPointer();
  EXPECT_EQ(2u, wrapper.ReadDWORD());
  EXPECT_EQ(3u, wrapper.ReadDWORD());
  wrapper.RestoreSeekPointer();
  EXPECT_EQ(2u, wrapper.ReadDWORD());
}

// The stream holds two numbers, 8 bytes in all. Start 4 only causes a warning and stays, while
// start 8 is the end: it gives both warnings, in this order, and goes back to 0.
TEST(StreamWrapper, InitialReadPositionIsTheCurrentOneUnlessTheStreamIsAtItsEnd) {
  struct Case {
    const char* name;
    ULONGLONG start;
    ULONGLONG expected;
    std::vector<std::wstring> lines;
  } cases[] = {
      {"AtTheStart", 0, 0, {}},
      {"InsideTheStream", 4, 4, {L"Stream pointer is not 0!"}},
      {"AtTheEnd", 8, 0,
       {L"Stream pointer is not 0!", L"Stream pointer was at the end of the stream. Set pointer to 0!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Created anew for each case, so the entries compared below come from this case's call alone.
    CapturingLogger log;
    CComPtr<IStream> stream = StreamOf(ByteBuilder().U32(1).U32(2).Build());
    MoveTo(stream, c.start);
    CStreamWrapper wrapper(stream);
    wrapper.FindInitialReadPosition();
    EXPECT_EQ(c.expected, PositionOf(stream));
    std::vector<std::wstring> lines;
    for (const LoggedEntry& entry : log.Entries()) {
      EXPECT_EQ(LOG_LEVEL_WARNING, entry.level);
      EXPECT_EQ(0, entry.location.find(L"CStreamWrapper::FindInitialReadPosition"));
      lines.push_back(entry.message);
    }
    EXPECT_EQ(c.lines, lines);
    // The read confirms the position by content: the number at 0 is 1 and the one at 4 is 2.
    EXPECT_EQ(c.expected == 0 ? 1u : 2u, wrapper.ReadDWORD());
  }
}

TEST(StreamWrapper, EndPositionMovesToTheEnd) {
  CComPtr<IStream> stream = StreamOf(ByteBuilder().U32(1).U16(2).Build());
  // The end is 4 + 2 = 6. The call leaves the stream there, so a caller that wants to go on
  // reading has to restore its position.
  EXPECT_EQ(6u, GetStreamEndPosition(stream));
  EXPECT_EQ(6u, PositionOf(stream));
  try {
    // This free function reports a null stream as a _com_error, not as the CBaseException that the
    // wrapper's methods throw, so ExpectBaseException can't be used here.
    GetStreamEndPosition(nullptr);
    ADD_FAILURE() << "no failure";
  } catch (const _com_error& e) {
    EXPECT_EQ(E_POINTER, e.Error());
  }
}

}  // namespace
