/*
 * Exercises the text form of CStringObject in both directions. Reading accepts plain text or a
 * document holding a StringObject element, while writing gives back the bare value. The modified
 * flag starts set, is cleared by a read or a reset, and is set again only by a value that differs.
 */
#include <gtest/gtest.h>

#include "foundation/StringObject.h"
#include "tests/foundation/XmlTestSupport.h"

namespace {

class StringObjectTest : public ComThreadTest {};

TEST_F(StringObjectTest, ReadsPlainTextsAndStringObjectDocuments) {
  struct Case {
    const wchar_t* stored;
    const wchar_t* value;
  };
  // XML without a StringObject element is kept word for word. An element of that name, at the root
  // or nested, is unwrapped and its entities decoded.
  for (const Case& c : {Case{L"MXT310-V2 <Rev1>", L"MXT310-V2 <Rev1>"}, Case{L"plain", L"plain"}, Case{L"", L""},
                        Case{L"<StringObject>MXT110-V2 &lt;Rev1&gt;</StringObject>", L"MXT110-V2 <Rev1>"},
                        Case{L"<Data><StringObject>inner</StringObject></Data>", L"inner"},
                        Case{L"<Other>text</Other>", L"<Other>text</Other>"}}) {
    SCOPED_TRACE(testing::Message() << c.stored);
    CStringObject object;
    EXPECT_TRUE(object.IsModified()) << "a new object is modified";
    object.ReadFromXML(c.stored);
    EXPECT_EQ(object.GetValue().wstr(), c.value);
    EXPECT_FALSE(object.IsModified());
  }
}

TEST_F(StringObjectTest, WritesTheValueItselfAndTracksChanges) {
  CStringObject object;
  object.ResetModified();
  object.SetValue(L"");
  EXPECT_FALSE(object.IsModified()) << "the same empty value";
  object.SetValue(L"MXR140-V2 <Rev1>");
  EXPECT_TRUE(object.IsModified());
  EXPECT_EQ(object.WriteToXML(), _bstr_t(L"MXR140-V2 <Rev1>"));
  object.ResetModified();
  object.SetValue(L"MXR140-V2 <Rev1>");
  EXPECT_FALSE(object.IsModified());

  CStringObject copy;
  copy.ReadFromXML(object.WriteToXML());
  EXPECT_EQ(copy.GetValue(), object.GetValue());
  EXPECT_FALSE(copy.IsModified());
}

}  // namespace
