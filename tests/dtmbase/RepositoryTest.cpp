/*
 * Checks how a store of named variants keeps its items, writes them to a COM stream and tracks
 * unsaved changes. Several tests set items, pass the repository through Written and compare the
 * bytes with ones built by hand or written by another repository. Others feed prepared bytes to
 * ReadFromStream and look at the items and the dirty flag afterwards. The last two cover changes
 * that arrive around a save, first in sequence on one thread, then from two threads at once.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dtmbase/Repository.h"
#include "dtmbase/StreamWrapper.h"
#include "foundation/BaseException.h"
#include "platform/com/ComError.h"
#include "platform/com/SafeArray.h"
#include "tests/dtmbase/StreamBytes.h"

namespace {

Bytes Written(CRepository& repository) {
  CComPtr<IStream> stream = StreamOf({});
  CStreamWrapper wrapper(stream);
  repository.WriteToStream(wrapper);
  return BytesOf(stream);
}

std::wstring TextItem(CRepository& repository, const wchar_t* name) {
  return static_cast<_bstr_t>(repository.GetItem(name)).wstr();
}

// Names are written in UTF-16 code-unit order: upper-case letters before lower-case ones, a
// prefix before the longer name, and a character beyond U+FFFF (a surrogate pair, D83D DE00)
// before U+FF01, although its wide character is the greater one.
TEST(Repository, WritesItsItemsInUtf16OrderOfTheirNames) {
  CRepository repository;
  repository.SetItem(L"a", _variant_t(1));
  repository.SetItem(L"\uFF01", _variant_t(2));
  repository.SetItem(L"B", _variant_t(L"x"));
  repository.SetItem(L"\U0001F600", _variant_t(3));
  repository.SetItem(L"ab", _variant_t(true));
  // The image starts with a 32-bit item count; each item follows as name, 16-bit variant type and
  // value. True is stored as 0xFFFF, the 16-bit form of VARIANT_TRUE (-1).
  const Bytes expected = ByteBuilder()
                             .U32(5)
                             .String(L"B").U16(VT_BSTR).Text(L"x")
                             .String(L"a").U16(VT_I4).U32(1)
                             .String(L"ab").U16(VT_BOOL).U16(0xFFFF)
                             .String(L"\U0001F600").U16(VT_I4).U32(3)
                             .String(L"\uFF01").U16(VT_I4).U32(2)
                             .Build();
  EXPECT_EQ(expected, Written(repository));
}

TEST(Repository, ReadsWhatItWroteAndWritesTheSameBytesAgain) {
  CRepository first;
  first.SetItem(L"ChannelProperty::1::tag", _variant_t(L"TT-1"));
  first.SetItem(L"count", _variant_t(42));
  // A default _variant_t is VT_EMPTY: a name without a value still has to survive the round trip.
  first.SetItem(L"none", _variant_t());
  const Bytes bytes = Written(first);

  CRepository second;
  CComPtr<IStream> stream = StreamOf(bytes);
  CStreamWrapper wrapper(stream);
  second.ReadFromStream(wrapper);
  EXPECT_EQ(bytes, Written(second));
  EXPECT_EQ(L"TT-1", TextItem(second, L"ChannelProperty::1::tag"));
}

TEST(Repository, NamesDifferingInCaseAreDifferentItemsAndANullNameIsTheEmptyName) {
  CRepository repository;
  repository.SetItem(L"Tag", _variant_t(L"upper"));
  repository.SetItem(L"tag", _variant_t(L"lower"));
  repository.SetItem(_bstr_t(), _variant_t(L"null"));
  // This replaces the value set under the null name, since both mean the same key; hence three
  // items below and not four.
  repository.SetItem(L"", _variant_t(L"empty"));
  EXPECT_EQ(L"upper", TextItem(repository, L"Tag"));
  EXPECT_EQ(L"lower", TextItem(repository, L"tag"));
  EXPECT_EQ(L"empty", static_cast<_bstr_t>(repository.GetItem(_bstr_t())).wstr());
  EXPECT_EQ(3u, Written(repository)[0]);
}

TEST(Repository, GetItemOfAMissingNameThrows) {
  CRepository repository;
  repository.SetItem(L"x", _variant_t(1));
  try {
    repository.GetItem(L"X");
    ADD_FAILURE() << "found";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("CRepository: Item not found", e.what());
  }
}

// New: dirty. Read: clean, with the items the stream does not name kept and the named ones
// replaced. Set: dirty again.
TEST(Repository, ReadingAddsToTheItemsAndCleansSettingDirties) {
  CRepository source;
  source.SetItem(L"y", _variant_t(L"from stream"));
  const Bytes bytes = Written(source);

  CRepository repository;
  EXPECT_TRUE(repository.IsDirty());
  repository.SetItem(L"x", _variant_t(L"kept"));
  repository.SetItem(L"y", _variant_t(L"replaced"));
  CComPtr<IStream> stream = StreamOf(bytes);
  CStreamWrapper wrapper(stream);
  repository.ReadFromStream(wrapper);
  EXPECT_FALSE(repository.IsDirty());
  EXPECT_EQ(L"kept", TextItem(repository, L"x"));
  EXPECT_EQ(L"from stream", TextItem(repository, L"y"));
  repository.SetItem(L"z", _variant_t(1));
  EXPECT_TRUE(repository.IsDirty());
  repository.ResetDirty();
  EXPECT_FALSE(repository.IsDirty());
}

TEST(Repository, AFailedReadKeepsTheItemsReadSoFarAndStaysDirty) {
  // The count promises three items, but the data stops after the 99, where the text of the second
  // should begin. The first item is therefore complete, the second is cut off and the third is
  // absent.
  const Bytes bytes = ByteBuilder().U32(3).String(L"first").U16(VT_I4).U32(1).String(L"second").U16(VT_BSTR).U32(99).Build();
  CRepository repository;
  // A new repository is already dirty, so without this reset the last check would pass even if the
  // failed read left the flag alone.
  repository.ResetDirty();
  CComPtr<IStream> stream = StreamOf(bytes);
  CStreamWrapper wrapper(stream);
  EXPECT_THROW(repository.ReadFromStream(wrapper), CBaseException);
  EXPECT_EQ(1, static_cast<int>(repository.GetItem(L"first")));
  EXPECT_THROW(repository.GetItem(L"second"), std::runtime_error);
  EXPECT_TRUE(repository.IsDirty());
}

// A value that writes but does not read back would make every later load fail, one that does not
// write every later save: both are refused, and nothing changes.
TEST(Repository, RefusesValuesWhoseStreamFormDoesNotReadBack) {
  SavingObject saving;
  PlainObject plain;
  LONG referenced = 7;
  _variant_t byReference;
  // With VT_BYREF the variant only points at the local variable and does not own it, so clearing
  // it frees nothing.
  byReference.vt = VT_I4 | VT_BYREF;
  byReference.plVal = &referenced;
  _variant_t array;
  array.vt = VT_ARRAY | VT_I4;
  array.parray = SafeArrayCreateVector(VT_I4, 0, 1);
  _variant_t null;
  null.vt = VT_NULL;
  const struct {
    const char* name;
    const VARIANT* value;
  } cases[] = {
      {"Null", &null},
      {"ByReference", &byReference},
      {"Array", &array},
      {"PersistentObject", nullptr},
      {"PlainObject", nullptr},
  };
  _variant_t savingValue(static_cast<IUnknown*>(&saving));
  _variant_t plainValue(static_cast<IUnknown*>(&plain));
  const VARIANT* objects[] = {&savingValue, &plainValue};
  CRepository repository;
  repository.SetItem(L"item", _variant_t(L"before"));
  repository.ResetDirty();
  int objectIndex = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // objectIndex advances only for rows with a null value: PersistentObject gets objects[0],
    // PlainObject gets objects[1]. A new object row therefore needs an entry in both arrays, in
    // the same order.
    const VARIANT* value = c.value ? c.value : objects[objectIndex++];
    // Both an existing and a new name are tried, because a refusal must neither overwrite the old
    // value nor leave a new entry behind.
    EXPECT_THROW(repository.SetItem(L"item", *value), _com_error);
    EXPECT_THROW(repository.SetItem(L"other", *value), _com_error);
    EXPECT_EQ(L"before", TextItem(repository, L"item"));
    EXPECT_THROW(repository.GetItem(L"other"), std::runtime_error);
    EXPECT_FALSE(repository.IsDirty());
  }
  // The variants hold references of their own; once these are released, a count of 1 shows that
  // the refused SetItem calls kept none.
  savingValue.Clear();
  plainValue.Clear();
  EXPECT_EQ(1u, saving.References());
}

// A change made while the repository is written keeps it dirty after the write is confirmed.
TEST(Repository, ASetItemDuringASaveIsNotLostAsDirty) {
  CRepository repository;
  repository.SetItem(L"a", _variant_t(1));
  CComPtr<IStream> stream = StreamOf({});
  CStreamWrapper wrapper(stream);
  // The returned value stands for the content just written. Setting b afterwards makes it
  // outdated, so confirming it leaves the flag alone, and only the value from the second write
  // clears it.
  const ULONGLONG written = repository.WriteItems(wrapper);
  repository.SetItem(L"b", _variant_t(2));
  repository.ResetDirtyIfUnchanged(written);
  EXPECT_TRUE(repository.IsDirty());
  const ULONGLONG again = repository.WriteItems(wrapper);
  repository.ResetDirtyIfUnchanged(again);
  EXPECT_FALSE(repository.IsDirty());
}

// The channel objects set items on the request-queue thread while the frame saves.
TEST(Repository, ItemsSetFromTwoThreadsWhileWritingAreAllKept) {
  CRepository repository;
  constexpr int kPerThread = 200;
  // Different prefixes keep the two threads' names apart, so no item replaces another and the
  // final count must be 400.
  auto setter = [&](const wchar_t* prefix) {
    for (int i = 0; i < kPerThread; ++i)
      repository.SetItem(std::wstring(prefix + std::to_wstring(i)).c_str(), _variant_t(i));
  };
  std::thread first(setter, L"q");
  std::thread second(setter, L"f");
  // These saves run alongside the setters; their bytes are dropped because how many items each one
  // catches depends on timing.
  for (int i = 0; i < 20; ++i) Written(repository);
  first.join();
  second.join();
  const Bytes bytes = Written(repository);
  // The count is stored low byte first: 400 is 0x190, so the bytes are 0x90 and 0x01, and 144 | 1
  // << 8 gives 400 again.
  EXPECT_EQ(2 * kPerThread, bytes[0] | bytes[1] << 8);
  EXPECT_EQ(kPerThread - 1, static_cast<int>(repository.GetItem(L"q199")));
}

}  // namespace
