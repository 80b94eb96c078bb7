/*
 * Checks COM start-up, object creation and class id text against the results that callers of the
 * COM functions rely on. Tests that depend on the apartment state run their steps on a new thread,
 * because the initialization count belongs to a thread. The creation tests share a fixture that
 * initializes COM and registers one small class, whose live instances are counted to show that
 * references balance. ProgID lookups are tried both for that class and for keys written to the
 * registry.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "PrivateRegistry.h"
#include "platform/com/Activation.h"
#include "platform/com/ComInitialization.h"
#include "platform/com/Registry.h"

namespace {

// Runs fn on a thread of its own, so that it starts without COM.
void OnNewThread(const std::function<void()>& fn) { std::thread(fn).join(); }

// S_FALSE still raises the count and needs its own uninitialize, whereas RPC_E_CHANGED_MODE leaves
// the count alone and must not be paired with one.
TEST(Apartment, CountsInitializationPerThread) {
  struct Step {
    const char* call;  // "sta", "mta" or "uninit"
    HRESULT expected;  // for the two initializations
    ULONG countAfter;
  };
  // The second sequence shows that the refused mode becomes available once the count is back at 0;
  // the third begins with a surplus uninitialize, which must not take the count below 0.
  const std::vector<std::vector<Step>> sequences = {
      {{"sta", S_OK, 1}, {"sta", S_FALSE, 2}, {"mta", RPC_E_CHANGED_MODE, 2}, {"uninit", 0, 1}, {"uninit", 0, 0}},
      {{"mta", S_OK, 1}, {"sta", RPC_E_CHANGED_MODE, 1}, {"uninit", 0, 0}, {"sta", S_OK, 1}, {"uninit", 0, 0}},
      {{"uninit", 0, 0}, {"mta", S_OK, 1}, {"mta", S_FALSE, 2}, {"uninit", 0, 1}, {"uninit", 0, 0}},
  };
  for (size_t s = 0; s < sequences.size(); ++s) {
    // Capturing by reference is sound because OnNewThread joins before it returns.
    OnNewThread([&] {
      for (const Step& step : sequences[s]) {
        std::string what = std::string(step.call) + " in sequence " + std::to_string(s);
        if (std::string(step.call) == "uninit") {
          CoUninitialize();
        } else {
          HRESULT hr = std::string(step.call) == "sta" ? CoInitialize(nullptr)
                                                        : CoInitializeEx(nullptr, COINIT_MULTITHREADED);
          EXPECT_EQ(hr, step.expected) << what;
        }
        EXPECT_EQ(platform::CurrentApartmentInitCount(), step.countAfter) << what;
      }
      EXPECT_EQ(platform::CurrentApartmentKind(), platform::ApartmentKind::None);
    });
  }
}

// Hooks run in reverse order of registration, and only when the count drops from 1 to 0. The hook
// offered before any apartment exists is refused and never runs, so 0 is absent from the final
// order.
TEST(Apartment, ExitHooksRunWhenTheLastUninitializeComes) {
  OnNewThread([] {
    std::vector<int> order;
    EXPECT_FALSE(platform::AtApartmentExit([&] { order.push_back(0); }));  // no apartment yet
    CoInitialize(nullptr);
    CoInitialize(nullptr);
    platform::AtApartmentExit([&] { order.push_back(1); });
    platform::AtApartmentExit([&] { order.push_back(2); });
    CoUninitialize();
    EXPECT_TRUE(order.empty());
    CoUninitialize();
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
  });
}

// A small class of the test, created through the built-in class list.
constexpr CLSID kTestClass = MakeGuid("6F1D2C3A-0B4E-4D5F-9A61-7B8C9D0E1F20");
constexpr IID kIID_ITestValue = MakeGuid("6F1D2C3A-0B4E-4D5F-9A61-7B8C9D0E1F21");
std::atomic<int> g_liveObjects{0};

// The count starts at 0, so whoever creates an object must take a reference before anything can
// release one.
struct TestObject : IUnknown {
  std::atomic<ULONG> refs{0};
  IUnknown* outer = nullptr;
  TestObject() { ++g_liveObjects; }
  virtual ~TestObject() { --g_liveObjects; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == kIID_ITestValue) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The result is kept in a local because the member is gone after the delete.
    ULONG n = --refs;
    if (n == 0) delete this;
    return n;
  }
};

// The extra reference keeps the object alive during the query. On success the count goes 1, 2, 1
// and the caller owns the last one; on an unsupported interface it goes 1, 0 and the object
// deletes itself.
HRESULT CreateTestObject(IUnknown* outer, REFIID iid, void** ppv) {
  auto* o = new TestObject;
  o->outer = outer;
  o->AddRef();
  HRESULT hr = o->QueryInterface(iid, ppv);
  o->Release();
  return hr;
}

class Activation : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    platform::RegisterBuiltinClass(kTestClass, L"Test.Builtin.1", L"Test.Builtin", CreateTestObject);
  }
  void TearDown() override {
    platform::UnregisterBuiltinClass(kTestClass);
    CoUninitialize();
  }
  // As a member it is constructed before SetUp and destroyed after TearDown, so it outlives the
  // class registration.
  PrivateRegistry registry_;
};

TEST_F(Activation, CreatesBuiltinClassesByClassIdAndProgId) {
  IUnknown* unk = nullptr;
  ASSERT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
  EXPECT_EQ(g_liveObjects, 1);
  unk->Release();
  EXPECT_EQ(g_liveObjects, 0);

  // The last spelling differs only in case and must still match.
  for (const wchar_t* progId : {L"Test.Builtin.1", L"Test.Builtin", L"test.builtin"}) {
    CLSID clsid = CLSID_NULL;
    EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK) << progId;
    EXPECT_EQ(clsid, kTestClass) << progId;
  }
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(kTestClass, &progId), S_OK);
  EXPECT_STREQ(progId, L"Test.Builtin.1");
  CoTaskMemFree(progId);
}

TEST_F(Activation, RefusesWhatCannotBeCreated) {
  // A non-null start value makes it visible that a failed call clears the pointer.
  void* p = reinterpret_cast<void*>(1);
  // Aggregation needs IUnknown as the first interface.
  TestObject outer;
  // Holds a count of 1 that is never released, so a balanced AddRef and Release by the callee
  // cannot reach 0 and delete this stack object.
  outer.AddRef();
  EXPECT_EQ(CoCreateInstance(kTestClass, &outer, CLSCTX_ALL, kIID_ITestValue, &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);
  constexpr CLSID kUnknownClass = MakeGuid("6F1D2C3A-0B4E-4D5F-9A61-7B8C9D0E1FFF");
  EXPECT_EQ(CoCreateInstance(kUnknownClass, nullptr, CLSCTX_ALL, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(L"No.Such.ProgId", &clsid), CO_E_CLASSSTRING);
  LPOLESTR progId = nullptr;
  EXPECT_EQ(ProgIDFromCLSID(kUnknownClass, &progId), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(progId, nullptr);
}

// The class is registered so that the refusal can only come from the thread's lack of COM. It
// returns after a balanced initialize and uninitialize.
TEST(ActivationWithoutCom, AnswersNotInitialized) {
  platform::RegisterBuiltinClass(kTestClass, nullptr, nullptr, CreateTestObject);
  OnNewThread([] {
    void* p = nullptr;
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IUnknown, &p), CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoGetClassObject(kTestClass, CLSCTX_ALL, nullptr, IID_IClassFactory, &p), CO_E_NOTINITIALIZED);
    CoInitialize(nullptr);
    CoUninitialize();
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IUnknown, &p), CO_E_NOTINITIALIZED);
  });
  platform::UnregisterBuiltinClass(kTestClass);
}

// Writes the key's default value, creating missing parent keys. The size is in bytes and includes
// the terminator: 12 characters for Reg.Thing.2. ASSERT_EQ returns from this helper alone, not
// from the calling test.
void SetString(const wchar_t* path, const wchar_t* value) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                 static_cast<DWORD>((std::wcslen(value) + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

TEST_F(Activation, ProgIdsFromTheRegistry) {
  const wchar_t* clsidText = L"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";
  SetString(L"Reg.Thing.2\\CLSID", clsidText);
  SetString(L"Reg.Thing\\CurVer", L"Reg.Thing.2");  // version-independent, without its own CLSID
  SetString(L"Reg.Other\\CLSID", clsidText);
  SetString(L"Reg.Broken\\CurVer", L"Reg.Missing.1");
  SetString(L"Reg.BadId\\CLSID", L"not a class id");
  SetString((std::wstring(L"CLSID\\") + clsidText + L"\\ProgID").c_str(), L"Reg.Thing.2");
  struct Case {
    const wchar_t* progId;
    HRESULT hr;
  } cases[] = {
      {L"Reg.Thing.2", S_OK}, {L"Reg.Thing", S_OK},           {L"REG.OTHER", S_OK},
      {L"Reg.Broken", CO_E_CLASSSTRING}, {L"Reg.BadId", CO_E_CLASSSTRING}, {L"", CO_E_CLASSSTRING},
  };
  CLSID expected;
  ASSERT_EQ(CLSIDFromString(clsidText, &expected), S_OK);
  for (const Case& c : cases) {
    // Starts as a valid id, so the check below proves that a failed lookup resets it to
    // CLSID_NULL.
    CLSID clsid = kTestClass;
    EXPECT_EQ(CLSIDFromProgID(c.progId, &clsid), c.hr) << c.progId;
    EXPECT_EQ(clsid, c.hr == S_OK ? expected : CLSID_NULL) << c.progId;
  }
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(expected, &progId), S_OK);
  EXPECT_STREQ(progId, L"Reg.Thing.2");
  CoTaskMemFree(progId);
  // A class id without an in-process server is not registered for creation.
  void* p = nullptr;
  EXPECT_EQ(CoCreateInstance(expected, nullptr, CLSCTX_ALL, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
}

TEST(ClassIdText, ConvertsBothWays) {
  constexpr GUID g = MakeGuid("F5078F32-C551-11D3-89B9-0000F81FE221");
  LPOLESTR text = nullptr;
  ASSERT_EQ(StringFromCLSID(g, &text), S_OK);
  EXPECT_STREQ(text, L"{F5078F32-C551-11D3-89B9-0000F81FE221}");
  CoTaskMemFree(text);
  // 36 characters of digits and hyphens, two braces and the terminator make 39. One element less
  // gives 0 instead of a shortened text.
  wchar_t buf[39];
  EXPECT_EQ(StringFromGUID2(g, buf, 39), 39);
  EXPECT_STREQ(buf, L"{F5078F32-C551-11D3-89B9-0000F81FE221}");
  EXPECT_EQ(StringFromGUID2(g, buf, 38), 0);

  struct Case {
    const wchar_t* text;
    HRESULT clsidResult, iidResult;
  } cases[] = {
      {L"{f5078f32-c551-11d3-89b9-0000f81fe221}", S_OK, S_OK},
      {L"f5078f32-c551-11d3-89b9-0000f81fe221", CO_E_CLASSSTRING, E_INVALIDARG},  // not braced: a ProgID
      {L"{f5078f32-c551-11d3-89b9-0000f81fe22}", CO_E_CLASSSTRING, E_INVALIDARG},
      {L"{f5078f32-c551-11d3-89b9-0000f81fe221} ", CO_E_CLASSSTRING, E_INVALIDARG},
  };
  // Lower-case digits parse to the same id, while a missing digit or a trailing space is refused.
  // The two functions report the same bad text with different codes.
  for (const Case& c : cases) {
    CLSID clsid;
    IID iid;
    EXPECT_EQ(CLSIDFromString(c.text, &clsid), c.clsidResult) << c.text;
    if (c.clsidResult == S_OK) {
      EXPECT_EQ(clsid, g);
    }
    EXPECT_EQ(IIDFromString(c.text, &iid), c.iidResult) << c.text;
  }
}

}  // namespace
