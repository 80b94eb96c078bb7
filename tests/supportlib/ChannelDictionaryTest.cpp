// The channel dictionary: filled through IChannelDictionary, read through the FDT collection by
// name and by position, enumerated, and used from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "SupportLibrary.h"
#include "platform/com/AtlCom.h"
#include "platform/com/EnumVariant.h"

namespace {

// Drives a dictionary through two COM interfaces: channels go in through IChannelDictionary and
// come out through IFdtChannelCollection, first by direct calls and further down through
// IDispatch::Invoke. The channels are the test's own objects and count themselves in this shared
// counter, which shows whether the dictionary still holds a reference. The counter is atomic
// because the thread test creates channels on several threads, and it is not reset between tests,
// so exact comparisons rely on earlier tests having released their channels. The fixture creates a
// new dictionary for each test and lets go of it before COM is shut down.
std::atomic<int> g_liveChannels{0};

// A channel of the test's own whose life the test can watch.
class CTestChannel : public CComObjectRootEx<CComMultiThreadModel>, public IFdtChannel {
 public:
  // IDispatch is answered with the IFdtChannel pointer, so a channel can travel as a VT_DISPATCH
  // value and be queried for IFdtChannel again on the other side.
  BEGIN_COM_MAP(CTestChannel)
  COM_INTERFACE_ENTRY(IFdtChannel)
  COM_INTERFACE_ENTRY2(IDispatch, IFdtChannel)
  END_COM_MAP()
  HRESULT FinalConstruct() {
    ++g_liveChannels;
    return S_OK;
  }
  void FinalRelease() { --g_liveChannels; }

  std::wstring path;

  // Zero type infos agrees with the E_NOTIMPL of the other three IDispatch methods: this channel
  // can be passed around as a dispatch object but not called late-bound.
  STDMETHOD(GetTypeInfoCount)(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  STDMETHOD(GetChannelPath)(FdtXPath* result) override {
    *result = platform::AllocBstr(path);
    return S_OK;
  }
  STDMETHOD(GetChannelParameters)(FdtXPath, FdtUUIDString, FdtXmlDocument*) override { return E_NOTIMPL; }
  STDMETHOD(SetChannelParameters)(FdtXPath, FdtUUIDString, FdtXmlDocument, VARIANT_BOOL*) override { return E_NOTIMPL; }
};

// CreateInstance returns an object whose reference count is still zero. The smart pointer built in
// the return statement takes the first reference, so the channel dies with the last holder and
// needs no Release here.
IFdtChannelPtr MakeChannel(const std::wstring& path) {
  CComObject<CTestChannel>* channel = nullptr;
  EXPECT_EQ(CComObject<CTestChannel>::CreateInstance(&channel), S_OK);
  channel->path = path;
  return IFdtChannelPtr(static_cast<IFdtChannel*>(channel));
}

// A null channel gives a text instead of a crash, so the comparison in the test fails with a
// readable value. GetAddress lets the _bstr_t take over the returned string and free it.
std::wstring PathOf(IFdtChannel* channel) {
  if (!channel) return L"<none>";
  _bstr_t path;
  EXPECT_EQ(channel->GetChannelPath(path.GetAddress()), S_OK);
  return path.wstr();
}

class ChannelDictionary : public RegisteredSupportLibrary {
 protected:
  void SetUp() override {
    RegisteredSupportLibrary::SetUp();
    dictionary_ = Create<IChannelDictionary>(CLSID_CChannelDictionary);
    ASSERT_TRUE(dictionary_);
    // The assignment queries the same object for its second interface; the pointer stays null if
    // the object does not offer it, which the next line checks.
    collection_ = dictionary_;
    ASSERT_TRUE(collection_);
  }
  void TearDown() override {
    // Both pointers must be cleared before the base class calls CoUninitialize. Left to the
    // fixture's destructor, they would be released only after COM had been shut down.
    dictionary_ = nullptr;
    collection_ = nullptr;
    RegisteredSupportLibrary::TearDown();
  }

  void AddThree() {
    // The order fixes the positions other tests expect: 1 is pv_Id, 2 is sv_Id, 3 is tv_Id. Each
    // temporary pointer from MakeChannel ends with its statement, leaving the dictionary as the
    // only holder. A failing ASSERT leaves this helper but not the test that called it.
    for (const wchar_t* name : {L"pv_Id", L"sv_Id", L"tv_Id"})
      ASSERT_EQ(dictionary_->Add(_bstr_t(name), MakeChannel(std::wstring(L"Dev/") + name)), S_OK);
  }
  LONG Count() {
    // Starts at a value no dictionary can report, so an output that was never written is not taken
    // for an empty dictionary.
    LONG count = -1;
    EXPECT_EQ(collection_->get_Count(&count), S_OK);
    return count;
  }
  // The channel's path under the index, or the failure.
  std::wstring ItemPath(VARIANT index, HRESULT* hr = nullptr) {
    IFdtChannel* channel = reinterpret_cast<IFdtChannel*>(1);  // must be cleared on failure
    HRESULT result = collection_->get_Item(&index, &channel);
    if (hr) *hr = result;
    if (FAILED(result)) {
      EXPECT_EQ(channel, nullptr);
      return L"<failed>";
    }
    std::wstring path = PathOf(channel);
    // get_Item hands the caller a reference of its own. Without this Release the channel would
    // outlive the dictionary and upset the counts in g_liveChannels.
    channel->Release();
    return path;
  }

  IChannelDictionaryPtr dictionary_;
  IFdtChannelCollectionPtr collection_;
};

TEST_F(ChannelDictionary, AddsAndCounts) {
  EXPECT_EQ(Count(), 0);
  AddThree();
  EXPECT_EQ(Count(), 3);
}

TEST_F(ChannelDictionary, FindsByNameAndByPositionCountedFromOne) {
  AddThree();
  struct Case {
    _variant_t index;
    std::wstring path;  // "<failed>" for a refused index
    HRESULT hr;
  };
  // A position may arrive in other numeric types than VT_I4; a VT_I2 of 2 and a VT_R8 of 3.0 must
  // reach the same channels as the plain integers.
  _variant_t shortTwo(static_cast<short>(2), VT_I2);
  _variant_t doubleThree(3.0);
  // With three channels the valid positions are 1 to 3, so 0, 4 and -1 fail with E_INVALIDARG. The
  // empty variant must be refused for its type, not converted to position 0, hence the different
  // code in the last row.
  const Case cases[] = {
      {_variant_t(L"sv_Id"), L"Dev/sv_Id", S_OK},
      {_variant_t(L"pv_Id"), L"Dev/pv_Id", S_OK},
      {_variant_t(L"PV_ID"), L"<failed>", E_INVALIDARG},   // names are exact
      {_variant_t(L"xv_Id"), L"<failed>", E_INVALIDARG},
      {_variant_t(L"2"), L"<failed>", E_INVALIDARG},       // a text is always a name
      {_variant_t(1), L"Dev/pv_Id", S_OK},
      {_variant_t(3), L"Dev/tv_Id", S_OK},
      {shortTwo, L"Dev/sv_Id", S_OK},
      {doubleThree, L"Dev/tv_Id", S_OK},
      {_variant_t(0), L"<failed>", E_INVALIDARG},
      {_variant_t(4), L"<failed>", E_INVALIDARG},
      {_variant_t(-1), L"<failed>", E_INVALIDARG},
      {_variant_t(), L"<failed>", DISP_E_TYPEMISMATCH},
  };
  for (const Case& c : cases) {
    HRESULT hr = S_OK;
    EXPECT_EQ(ItemPath(c.index, &hr), c.path) << platform::VariantToText(c.index);
    EXPECT_EQ(hr, c.hr) << platform::VariantToText(c.index);
  }
}

TEST_F(ChannelDictionary, TakesAnIndexPassedByReference) {
  AddThree();
  _variant_t position(2);
  VARIANT byRef;
  VariantInit(&byRef);
  // Script engines pass variables in this form. The outer variant only borrows position, so it
  // needs no VariantClear, and position has to outlive the call.
  byRef.vt = VT_BYREF | VT_VARIANT;
  byRef.pvarVal = &position;
  EXPECT_EQ(ItemPath(byRef), L"Dev/sv_Id");
}

TEST_F(ChannelDictionary, RefusesNullPointers) {
  IFdtChannel* channel = nullptr;
  EXPECT_EQ(collection_->get_Item(nullptr, &channel), E_POINTER);
  // A valid index, so the next failure can only come from the missing output pointer.
  _variant_t index(1);
  EXPECT_EQ(collection_->get_Item(&index, nullptr), E_POINTER);
  EXPECT_EQ(collection_->get_Count(nullptr), E_POINTER);
  EXPECT_EQ(collection_->get__NewEnum(nullptr), E_POINTER);
}

TEST_F(ChannelDictionary, AddRefusesWhatCannotBeFoundAgain) {
  EXPECT_EQ(dictionary_->Add(_bstr_t(L""), MakeChannel(L"a")), E_INVALIDARG);
  // By COM convention a null BSTR equals an empty string, so it gets the same answer as the empty
  // name above.
  EXPECT_EQ(dictionary_->Add(nullptr, MakeChannel(L"a")), E_INVALIDARG);
  EXPECT_EQ(dictionary_->Add(_bstr_t(L"a"), nullptr), E_POINTER);
  // The dictionary itself is no channel.
  EXPECT_EQ(dictionary_->Add(_bstr_t(L"a"), dictionary_), E_NOINTERFACE);
  // None of the refused calls may leave an entry behind, not even one with a name and no channel.
  EXPECT_EQ(Count(), 0);
}

TEST_F(ChannelDictionary, AddUnderAKnownNameReplacesTheChannelInItsPlace) {
  AddThree();
  // S_FALSE is still a success code: it tells a replacement from a new entry, for which Add
  // returns S_OK.
  EXPECT_EQ(dictionary_->Add(_bstr_t(L"sv_Id"), MakeChannel(L"Other/sv_Id")), S_FALSE);
  EXPECT_EQ(Count(), 3);
  // Position 2 still belongs to sv_Id. Had the entry been removed and appended again, tv_Id would
  // have moved up to 2.
  EXPECT_EQ(ItemPath(_variant_t(2)), L"Other/sv_Id");
  EXPECT_EQ(ItemPath(_variant_t(L"sv_Id")), L"Other/sv_Id");
  EXPECT_EQ(g_liveChannels, 3) << "the replaced channel is released";
}

TEST_F(ChannelDictionary, RemoveAllEmptiesItAndReleasesTheChannels) {
  AddThree();
  IFdtChannel* kept = nullptr;
  _variant_t first(1);
  // The reference received here belongs to the test, so this one channel survives RemoveAll while
  // the other two are destroyed.
  ASSERT_EQ(collection_->get_Item(&first, &kept), S_OK);
  ASSERT_EQ(dictionary_->RemoveAll(), S_OK);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(ItemPath(_variant_t(L"pv_Id")), L"<failed>");
  EXPECT_EQ(g_liveChannels, 1) << "only the channel the caller holds lives on";
  EXPECT_EQ(PathOf(kept), L"Dev/pv_Id");
  kept->Release();
  EXPECT_EQ(g_liveChannels, 0);
  // Filled anew after the reset.
  AddThree();
  EXPECT_EQ(ItemPath(_variant_t(1)), L"Dev/pv_Id");
}

TEST_F(ChannelDictionary, ReleasingTheDictionaryReleasesItsChannels) {
  AddThree();
  EXPECT_EQ(g_liveChannels, 3);
  // Both pointers refer to one object, so the dictionary goes only when the second of them is
  // cleared.
  dictionary_ = nullptr;
  collection_ = nullptr;
  EXPECT_EQ(g_liveChannels, 0);
}

TEST_F(ChannelDictionary, EnumeratesASnapshotInOrder) {
  AddThree();
  _com_ptr_t<IUnknown> unk;
  ASSERT_EQ(collection_->get__NewEnum(&unk), S_OK);
  IEnumVARIANTPtr items = unk;
  ASSERT_TRUE(items);
  // Changes after the enumerator was made do not disturb it.
  ASSERT_EQ(dictionary_->RemoveAll(), S_OK);

  // Left uninitialised on purpose: Next treats the array as pure output and does not clear old
  // contents. Every slot it fills must therefore be cleared before it is used again.
  VARIANT got[2];
  ULONG fetched = 0;
  ASSERT_EQ(items->Next(2, got, &fetched), S_OK);
  ASSERT_EQ(fetched, 2u);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(got[i].vt, VT_DISPATCH);
    // The smart pointer takes its own reference beside the one in the variant; VariantClear gives
    // back only the variant's.
    IFdtChannelPtr channel = got[i].pdispVal;
    EXPECT_EQ(PathOf(channel), i == 0 ? L"Dev/pv_Id" : L"Dev/sv_Id");
    VariantClear(&got[i]);
  }
  IEnumVARIANTPtr clone;
  ASSERT_EQ(items->Clone(&clone), S_OK);

  // Two are requested but one of the three is left, so the answer is S_FALSE with a count of 1,
  // and only the first slot holds something to clear.
  ASSERT_EQ(items->Next(2, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  VariantClear(&got[0]);
  EXPECT_EQ(items->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);

  // The clone goes on from where the original stood when it was cloned.
  ASSERT_EQ(clone->Next(1, got, nullptr), S_OK);
  EXPECT_EQ(PathOf(IFdtChannelPtr(got[0].pdispVal)), L"Dev/tv_Id");
  VariantClear(&got[0]);

  ASSERT_EQ(items->Reset(), S_OK);
  EXPECT_EQ(items->Skip(2), S_OK);
  // After skipping two of three items only one remains, so skipping two more runs into the end,
  // and the Next that follows finds nothing.
  EXPECT_EQ(items->Skip(2), S_FALSE);
  EXPECT_EQ(items->Next(1, got, &fetched), S_FALSE);
}

TEST_F(ChannelDictionary, ServesSeveralThreadsAtOnce) {
  constexpr int kWriters = 4;
  constexpr int kPerWriter = 50;
  // Plain pointers are enough for the threads: the fixture keeps its references until all of them
  // have been joined.
  IChannelDictionary* dictionary = dictionary_;
  IFdtChannelCollection* collection = collection_;
  std::atomic<bool> readerFailed{false};
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    // The fixture's thread is in the multithreaded apartment too, so these threads may call the
    // same interface pointers directly, without marshalling.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    while (!stop) {
      LONG count = 0;
      collection->get_Count(&count);
      for (LONG i = 1; i <= count; ++i) {
        _variant_t index(static_cast<int>(i));
        IFdtChannel* channel = nullptr;
        // Positions below a count read earlier stay valid: nothing is removed meanwhile.
        if (collection->get_Item(&index, &channel) != S_OK || !channel) readerFailed = true;
        else channel->Release();
      }
    }
    CoUninitialize();
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([w, dictionary] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      for (int i = 0; i < kPerWriter; ++i) {
        // Writer and counter make each name unique, so no Add replaces an earlier entry and 4
        // writers with 50 names each must give 200. A lost Add would show in that count, since its
        // result is not looked at here.
        std::wstring name = L"ch" + std::to_wstring(w) + L"_" + std::to_wstring(i);
        dictionary->Add(_bstr_t(name.c_str()), MakeChannel(name));
      }
      CoUninitialize();
    });
  }
  for (auto& t : writers) t.join();
  // Set only after the writers are done, so that the reader can keep reading for as long as
  // channels are being added.
  stop = true;
  reader.join();
  EXPECT_FALSE(readerFailed);
  EXPECT_EQ(Count(), kWriters * kPerWriter);
  EXPECT_EQ(ItemPath(_variant_t(L"ch3_49")), L"ch3_49");
}

}  // namespace

namespace {

// Late-bound use, as a frame written in a scripting language uses the collection.
class ChannelDictionaryByDispatch : public ChannelDictionary {
 protected:
  // Invokes a member of a face; the arguments in their natural order.
  HRESULT Call(IDispatch* face, DISPID member, WORD flags, std::vector<_variant_t> args, _variant_t* result = nullptr,
               EXCEPINFO* exception = nullptr, UINT* argError = nullptr) {
    // DISPPARAMS holds the arguments last first: a call with name and channel carries the channel
    // at index 0 and the name at index 1. These are plain bitwise copies; args keeps ownership of
    // the strings and references until the call returns, so the copies must not be cleared.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    EXCEPINFO ignored{};
    UINT ignoredArg = 0;
    return face->Invoke(member, IID_NULL, 0, flags, &params, result, exception ? exception : &ignored,
                        argError ? argError : &ignoredArg);
  }
  IDispatch* Collection() { return static_cast<IFdtChannelCollection*>(collection_); }
  // The object has two IDispatch faces with different members. The cast picks the one that belongs
  // to IChannelDictionary; querying for IDispatch would give the same face whichever pointer was
  // asked.
  IDispatch* Filling() { return static_cast<IChannelDictionary*>(dictionary_); }
};

TEST_F(ChannelDictionaryByDispatch, NamesItsMembersOnEachFace) {
  // Ids are counted per face: 1 means Item on the collection but Add on the filling side. The
  // spellings count and ADD show that names match without regard to case, unlike the channel
  // names.
  struct Case {
    bool collection;
    const wchar_t* name;
    DISPID id;
    HRESULT hr;
  } const cases[] = {
      {true, L"Item", 1, S_OK},        {true, L"count", 2, S_OK},          {true, L"_NewEnum", DISPID_NEWENUM, S_OK},
      {true, L"Add", DISPID_UNKNOWN, DISP_E_UNKNOWNNAME},                   {false, L"ADD", 1, S_OK},
      {false, L"RemoveAll", 2, S_OK},  {false, L"Item", DISPID_UNKNOWN, DISP_E_UNKNOWNNAME},
  };
  for (const Case& c : cases) {
    LPOLESTR name = const_cast<LPOLESTR>(c.name);
    // A value no member has, so the test notices if the call leaves the id unwritten; for an
    // unknown name it must become DISPID_UNKNOWN.
    DISPID id = 12345;
    IDispatch* face = c.collection ? Collection() : Filling();
    EXPECT_EQ(face->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), c.hr) << c.name;
    EXPECT_EQ(id, c.id) << c.name;
  }
}

TEST_F(ChannelDictionaryByDispatch, FillsAndReadsThroughInvoke) {
  IFdtChannelPtr channel = MakeChannel(L"Dev/pv_Id");
  _variant_t asDispatch(static_cast<IDispatch*>(static_cast<IFdtChannel*>(channel)));
  ASSERT_EQ(Call(Filling(), 1, DISPATCH_METHOD, {_variant_t(L"pv_Id"), asDispatch}), S_OK);
  ASSERT_EQ(Call(Filling(), 1, DISPATCH_METHOD, {_variant_t(L"sv_Id"), _variant_t(static_cast<IDispatch*>(MakeChannel(L"Dev/sv_Id").GetInterfacePtr()))}), S_OK);

  _variant_t count;
  ASSERT_EQ(Call(Collection(), 2, DISPATCH_PROPERTYGET, {}, &count), S_OK);
  EXPECT_EQ(count.vt, VT_I4);
  EXPECT_EQ(count.lVal, 2);

  _variant_t item;
  // Script engines may set both flags when the syntax does not tell an indexed property from a
  // method call, so Item has to accept the combination.
  ASSERT_EQ(Call(Collection(), 1, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {_variant_t(2)}, &item), S_OK);
  ASSERT_EQ(item.vt, VT_DISPATCH);
  EXPECT_EQ(PathOf(IFdtChannelPtr(item.pdispVal)), L"Dev/sv_Id");

  _variant_t enumerator;
  ASSERT_EQ(Call(Collection(), DISPID_NEWENUM, DISPATCH_PROPERTYGET, {}, &enumerator), S_OK);
  ASSERT_EQ(enumerator.vt, VT_UNKNOWN);
  EXPECT_TRUE(IEnumVARIANTPtr(enumerator.punkVal));

  ASSERT_EQ(Call(Filling(), 2, DISPATCH_METHOD, {}), S_OK);
  EXPECT_EQ(Count(), 0);
}

TEST_F(ChannelDictionaryByDispatch, ReportsBadCallsAsDispatchDoes) {
  AddThree();
  EXCEPINFO exception{};
  UINT argError = 99;
  // Here the member itself ran and failed, so Invoke returns DISP_E_EXCEPTION and puts the
  // member's code into scode. Wrong types, counts or flags in the calls below are reported
  // directly as the result of Invoke.
  EXPECT_EQ(Call(Collection(), 1, DISPATCH_PROPERTYGET, {_variant_t(L"xv_Id")}, nullptr, &exception), DISP_E_EXCEPTION);
  EXPECT_EQ(exception.scode, E_INVALIDARG) << "the member's own failure";
  EXPECT_EQ(Call(Collection(), 1, DISPATCH_PROPERTYGET, {_variant_t()}, nullptr, nullptr, &argError), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argError, 0u);
  EXPECT_EQ(Call(Filling(), 1, DISPATCH_METHOD, {_variant_t(L"a"), _variant_t(3)}, nullptr, nullptr, &argError),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argError, 0u) << "the channel, counted from the last argument";
  EXPECT_EQ(Call(Collection(), 2, DISPATCH_PROPERTYGET, {_variant_t(1)}), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(Call(Collection(), 2, DISPATCH_PROPERTYPUT, {_variant_t(1)}), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(Call(Collection(), 99, DISPATCH_METHOD, {}), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(Call(Filling(), 2, DISPATCH_PROPERTYGET, {}), DISP_E_MEMBERNOTFOUND) << "a method is no property";
  // Still three: RemoveAll, asked for as a property above, must be refused without being carried
  // out.
  EXPECT_EQ(Count(), 3);
}

}  // namespace
