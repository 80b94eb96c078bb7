// The test server of testserver/ registered, created, queried and unloaded as a frame would.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "PrivateRegistry.h"
#include "platform/com/Activation.h"
#include "platform/com/Registry.h"
#include "platform/win32/Module.h"
#include "testserver/TestServerInterfaces.h"

namespace {

const std::wstring kServerPath = std::filesystem::path(COM_TEST_SERVER_PATH).wstring();
const wchar_t* const kServerName = L"comtestserver.dll";  // how Windows code names it
// Both keys are relative to HKEY_CLASSES_ROOT, the root that the fixture's helpers pass.
const std::wstring kClassKey = L"CLSID\\{A3C1E5F7-9B2D-4F61-8E03-5C7A9B1D3E50}";
const std::wstring kAppIdKey = L"AppID\\{A3C1E5F7-9B2D-4F61-8E03-5C7A9B1D3E5A}";

// Gives a test an initialised COM thread and helpers for the registry and the server's exports.
// Nothing is registered in SetUp: a test that creates objects by class id first has to call
// DllRegisterServer through CallExport.
class InprocServer : public ::testing::Test {
 protected:
  // S_OK is required and S_FALSE is not enough, because S_FALSE would mean that COM was still
  // initialised on this thread from before.
  void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
  void TearDown() override {
    // Runs while COM is still initialised. Loaded modules belong to the whole process, so a server
    // left behind would be visible to the next test, and some tests check that it is not loaded.
    CoFreeUnusedLibraries();
    CoUninitialize();
  }

  // Calls one of the server's exports with the library loaded just for the call.
  HRESULT CallExport(const char* name) {
    HMODULE h = LoadLibraryW(kServerPath.c_str());
    if (!h) return E_FAIL;
    auto fn = reinterpret_cast<HRESULT (*)()>(GetProcAddress(h, name));
    // The error codes tell the two setup problems apart: E_FAIL when the library does not load,
    // E_NOTIMPL when it lacks the export. The result is a plain number, so it outlives the
    // unloading below.
    HRESULT hr = fn ? fn() : E_NOTIMPL;
    FreeLibrary(h);
    return hr;
  }
  // Asks the loaded server for its object count; -1 means that it is not loaded at all, which
  // differs from 0, loaded without objects. GetModuleHandleW takes no reference, so asking does
  // not keep the server in memory.
  LONG LiveWidgets() {
    HMODULE h = GetModuleHandleW(kServerName);
    if (!h) return -1;
    return reinterpret_cast<TestServerLiveObjectsFn>(GetProcAddress(h, "TestServerLiveObjects"))();
  }
  // Returns void because the ASSERT macros can only be used in functions without a result. Closing
  // the handle leaves the created key in the registry.
  static void MakeKey(const std::wstring& path) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static bool Exists(const std::wstring& path) { return platform::RegistryKeyExists(HKEY_CLASSES_ROOT, path); }
  // A null value name reads the key's default value. The fallback text makes an absent value fail
  // a comparison visibly, where an empty string could be mistaken for stored text.
  static std::wstring Text(const std::wstring& path, const wchar_t* value = nullptr) {
    std::wstring s;
    return platform::RegistryReadString(HKEY_CLASSES_ROOT, path, value, &s) ? s : L"<missing>";
  }

  // As a member it is constructed before SetUp and destroyed after TearDown, so it is there for
  // the unloading and the COM shutdown as well.
  PrivateRegistry registry_;
};

TEST_F(InprocServer, RegistersItselfAndIsCreatedByEitherProgId) {
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  // The server stores its resolved path, so the expected path has to go through canonical too.
  EXPECT_EQ(Text(kClassKey + L"\\InprocServer32"), std::filesystem::canonical(kServerPath).wstring());
  EXPECT_EQ(Text(kClassKey + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
  EXPECT_EQ(Text(kClassKey, L"AppID"), L"{A3C1E5F7-9B2D-4F61-8E03-5C7A9B1D3E5A}");
  EXPECT_EQ(Text(kClassKey), L"Widget Class");
  EXPECT_TRUE(Exists(kClassKey + L"\\Programmable"));
  EXPECT_EQ(Text(kAppIdKey), L"ComTestServer");
  EXPECT_EQ(Text(L"AppID\\libcomtestserver.so", L"AppID"), L"{A3C1E5F7-9B2D-4F61-8E03-5C7A9B1D3E5A}");
  // Twelve characters also rule out the "<missing>" fallback, which has nine.
  EXPECT_EQ(Text(L"Test.Widget", L"").size(), 12u);
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, kClassKey.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD flags = 0, cb = 4;
  EXPECT_EQ(RegQueryValueExW(key, L"Flags", nullptr, nullptr, reinterpret_cast<BYTE*>(&flags), &cb), ERROR_SUCCESS);
  EXPECT_EQ(flags, 0x11u);
  RegCloseKey(key);

  // The versioned and the plain ProgID must lead to the same class. The live count goes to 1 and
  // back to 0 in each round, so an object leaked under the first name would be noticed.
  for (const wchar_t* progId : {L"Test.Widget.1", L"Test.Widget"}) {
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK) << progId;
    EXPECT_EQ(clsid, CLSID_TestWidget);
    ITestAlpha* alpha = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, __uuidof(ITestAlpha), reinterpret_cast<void**>(&alpha)),
              S_OK)
        << progId;
    EXPECT_EQ(alpha->Face(), kAlphaFace);
    EXPECT_EQ(LiveWidgets(), 1);
    alpha->Release();
    EXPECT_EQ(LiveWidgets(), 0);
  }
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(CLSID_TestWidget, &progId), S_OK);
  // Going from class to name has a single answer, the versioned ProgID, although both names lead
  // to the class. The string is the caller's to free.
  EXPECT_STREQ(progId, L"Test.Widget.1");
  CoTaskMemFree(progId);
}

TEST_F(InprocServer, AnswersQueryInterfaceInMapOrder) {
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  IUnknown* unk = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_TestWidget, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&unk)),
            S_OK);
  ITestAlpha* alpha = nullptr;
  ITestBeta* beta = nullptr;
  ASSERT_EQ(unk->QueryInterface(__uuidof(ITestAlpha), reinterpret_cast<void**>(&alpha)), S_OK);
  ASSERT_EQ(unk->QueryInterface(__uuidof(ITestBeta), reinterpret_cast<void**>(&beta)), S_OK);
  // The identity is the first entry of the map, although the beta face comes first in the class.
  EXPECT_EQ(static_cast<void*>(unk), static_cast<void*>(alpha));
  // The two faces are different base subobjects and so have different addresses; only the pointers
  // obtained for IID_IUnknown may be compared for identity, as the query through beta shows next.
  EXPECT_NE(static_cast<void*>(unk), static_cast<void*>(beta));
  IUnknown* again = nullptr;
  beta->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again));
  EXPECT_EQ(again, unk);
  again->Release();
  // Two entries for one id: the earlier (the beta face) answers.
  ITestBeta* shared = nullptr;
  ASSERT_EQ(unk->QueryInterface(IID_ITestShared, reinterpret_cast<void**>(&shared)), S_OK);
  EXPECT_EQ(shared->Face(), kBetaFace);
  shared->Release();
  // Starts non-null to show that a refused query clears the out-pointer.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(unk->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  alpha->Release();
  beta->Release();
  // Zero proves that the queries and releases above were balanced, whichever face they went
  // through.
  EXPECT_EQ(unk->Release(), 0u);
}

TEST_F(InprocServer, IsUnloadedOnlyByCoFreeUnusedLibrariesAfterItsLastObject) {
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  // CallExport loaded the library only for its own call. If it were still loaded here, the check
  // after the creation would prove nothing.
  ASSERT_EQ(GetModuleHandleW(kServerName), nullptr);
  ITestAlpha* alpha = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_TestWidget, nullptr, CLSCTX_ALL, __uuidof(ITestAlpha),
                             reinterpret_cast<void**>(&alpha)),
            S_OK);
  EXPECT_NE(GetModuleHandleW(kServerName), nullptr);
  // The object and the factory are two independent reasons to stay loaded; they are dropped one
  // after the other, with an unload attempt after each, so that both are seen to count.
  IClassFactory* factory = nullptr;
  ASSERT_EQ(CoGetClassObject(CLSID_TestWidget, CLSCTX_ALL, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  CoFreeUnusedLibraries();
  EXPECT_NE(GetModuleHandleW(kServerName), nullptr) << "an object is alive";
  alpha->Release();
  CoFreeUnusedLibraries();
  EXPECT_NE(GetModuleHandleW(kServerName), nullptr) << "a client holds the class factory";
  factory->Release();
  EXPECT_NE(GetModuleHandleW(kServerName), nullptr) << "never unloaded by itself";
  CoFreeUnusedLibraries();
  EXPECT_EQ(GetModuleHandleW(kServerName), nullptr);

  // Loaded again for the next creation; a LockServer keeps it too.
  ASSERT_EQ(CoGetClassObject(CLSID_TestWidget, CLSCTX_ALL, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  // The lock outlives the factory reference released next, so from there on it alone keeps the
  // server loaded.
  factory->LockServer(TRUE);
  factory->Release();
  CoFreeUnusedLibraries();
  EXPECT_NE(GetModuleHandleW(kServerName), nullptr);
  // The server is still loaded because of the lock, so this factory belongs to the same loaded
  // module and its LockServer(FALSE) balances the earlier TRUE.
  ASSERT_EQ(CoGetClassObject(CLSID_TestWidget, CLSCTX_ALL, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  factory->LockServer(FALSE);
  factory->Release();
  CoFreeUnusedLibraries();
  EXPECT_EQ(GetModuleHandleW(kServerName), nullptr);
}

TEST_F(InprocServer, UnloadingOnAnotherThreadNeverMeetsARunningActivation) {
  // Between two creations the server has no object, so every CoFreeUnusedLibraries that does not
  // meet an activation unloads it and the next creation loads it again.
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  constexpr int kCreators = 2;
  constexpr int kRounds = 10;
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  std::thread unloader([&] {
    // COM is initialised per thread, so the unloader and the creators each enter and leave it
    // themselves.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    while (!stop) {
      CoFreeUnusedLibraries();
      std::this_thread::yield();  // lets the creators at the servers' lock
    }
    CoUninitialize();
  });
  std::vector<std::thread> creators;
  for (int t = 0; t < kCreators; ++t)
    creators.emplace_back([&] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      for (int i = 0; i < kRounds; ++i) {
        ITestAlpha* alpha = nullptr;
        if (CoCreateInstance(CLSID_TestWidget, nullptr, CLSCTX_ALL, __uuidof(ITestAlpha),
                             reinterpret_cast<void**>(&alpha)) != S_OK ||
            !alpha) {
          // Failures are gathered in an atomic counter and checked once on the main thread after
          // the joins; a round without an object is skipped, since there is nothing to call or
          // release.
          ++failures;
          continue;
        }
        if (alpha->Face() != kAlphaFace) ++failures;  // the server's code is still mapped
        alpha->Release();
      }
      CoUninitialize();
    });
  // The creators are joined before stop is set, which keeps the unloader running for as long as
  // objects are being created.
  for (auto& t : creators) t.join();
  stop = true;
  unloader.join();
  EXPECT_EQ(failures, 0);
  // The last object may have been released after the unloader's final pass, so one more call is
  // needed before the server can be expected to be gone.
  CoFreeUnusedLibraries();
  EXPECT_EQ(GetModuleHandleW(kServerName), nullptr) << "unloaded once unused";
}

TEST_F(InprocServer, ASecondRegistrationReplacesTheClassKeyWhole) {
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  // This key lies inside the class's own key and has to disappear; the next two are neighbours
  // under the shared CLSID and AppID keys and have to survive.
  MakeKey(kClassKey + L"\\Stale");
  MakeKey(L"CLSID\\{00000000-0000-0000-0000-0000000000AA}");
  MakeKey(L"AppID\\Other");
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  EXPECT_FALSE(Exists(kClassKey + L"\\Stale"));
  EXPECT_TRUE(Exists(kClassKey + L"\\InprocServer32"));
  EXPECT_TRUE(Exists(L"CLSID\\{00000000-0000-0000-0000-0000000000AA}"));
  EXPECT_TRUE(Exists(L"AppID\\Other"));
}

TEST_F(InprocServer, UnregistrationRemovesItsKeysAndNoOthers) {
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  MakeKey(L"CLSID\\{00000000-0000-0000-0000-0000000000AA}");
  MakeKey(L"AppID\\Other");
  ASSERT_EQ(CallExport("DllUnregisterServer"), S_OK);
  for (const std::wstring& gone : {kClassKey, std::wstring(L"Test.Widget"), std::wstring(L"Test.Widget.1"), kAppIdKey,
                                   std::wstring(L"AppID\\libcomtestserver.so")})
    EXPECT_FALSE(Exists(gone)) << gone;
  for (const std::wstring& kept :
       {std::wstring(L"CLSID\\{00000000-0000-0000-0000-0000000000AA}"), std::wstring(L"AppID\\Other")})
    EXPECT_TRUE(Exists(kept)) << kept;
  CLSID clsid;
  // An unknown ProgID and an unregistered class id give different errors: the name lookup fails
  // with CO_E_CLASSSTRING, the creation below with REGDB_E_CLASSNOTREG.
  EXPECT_EQ(CLSIDFromProgID(L"Test.Widget", &clsid), CO_E_CLASSSTRING);
  void* p = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_TestWidget, nullptr, CLSCTX_ALL, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  // With nothing left but NoRemove branches, unregistering again changes nothing and succeeds.
  EXPECT_EQ(CallExport("DllUnregisterServer"), S_OK);
  EXPECT_TRUE(Exists(L"AppID\\Other"));
}

TEST_F(InprocServer, ClassFactoriesOfTheObjectMap) {
  // Needs no registration, because the exports are called directly. The test's own module
  // reference keeps the code mapped until FreeLibrary, whatever DllCanUnloadNow answers in
  // between.
  HMODULE h = LoadLibraryW(kServerPath.c_str());
  ASSERT_NE(h, nullptr);
  auto getClassObject =
      reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, LPVOID*)>(GetProcAddress(h, "DllGetClassObject"));
  auto canUnload = reinterpret_cast<HRESULT (*)()>(GetProcAddress(h, "DllCanUnloadNow"));
  ASSERT_TRUE(getClassObject && canUnload);
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(getClassObject(CLSID_NULL, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(getClassObject(CLSID_TestWidget, IID_IClassFactory, nullptr), E_POINTER);

  // The factory is made once, also when threads ask for it at the same time.
  std::vector<IClassFactory*> factories(8, nullptr);
  std::vector<std::thread> threads;
  // Each thread writes to its own element through a reference, so the vector must not be resized
  // while they run, and it is read only after the joins.
  for (auto& f : factories)
    threads.emplace_back([&f, getClassObject] { getClassObject(CLSID_TestWidget, IID_IClassFactory, reinterpret_cast<void**>(&f)); });
  for (auto& t : threads) t.join();
  for (IClassFactory* f : factories) {
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f, factories[0]);
  }
  EXPECT_EQ(canUnload(), S_FALSE) << "clients hold the factory";
  // The eight pointers are equal, but each request added its own reference, so all eight have to
  // be released before the server may be unloaded.
  for (IClassFactory* f : factories) f->Release();
  EXPECT_EQ(canUnload(), S_OK);

  IClassFactory* failing = nullptr;
  ASSERT_EQ(getClassObject(CLSID_TestFailing, IID_IClassFactory, reinterpret_cast<void**>(&failing)), S_OK);
  p = reinterpret_cast<void*>(1);
  EXPECT_EQ(failing->CreateInstance(nullptr, __uuidof(ITestAlpha), &p), E_FAIL) << "FinalConstruct failed";
  EXPECT_EQ(p, nullptr);
  IUnknown* outer = failing;  // any unknown serves as an outer object here: creation is refused first
  // With an outer object the answer is the same for IUnknown and for another interface, and it is
  // not the E_FAIL seen above: aggregation is refused before FinalConstruct can fail.
  EXPECT_EQ(failing->CreateInstance(outer, IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(failing->CreateInstance(outer, __uuidof(ITestAlpha), &p), CLASS_E_NOAGGREGATION);
  failing->Release();
  EXPECT_EQ(canUnload(), S_OK) << "the failed objects gave their module lock back";
  FreeLibrary(h);
}

// An outer object that aggregates the widget: unknown ids go to the inner object.
class Outer : public IUnknown {
 public:
  // IUnknown is answered here and never forwarded, which keeps the outer object the identity of
  // the whole. For other ids the inner object returns a face whose AddRef and Release count on
  // this object, so no AddRef is needed here.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }  // lives on the test's stack
  ULONG refs = 1;
  // The inner object's own IUnknown, which does not delegate to the outer one. It is owned by the
  // test and has to be released last, after the faces obtained through it.
  IUnknown* inner = nullptr;
};

TEST_F(InprocServer, AggregatesIntoAnOuterObject) {
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  Outer outer;
  void* p = nullptr;
  // An aggregated creation may ask only for IUnknown, because the creator needs the inner object's
  // own unknown to control its lifetime; asking for another interface is refused.
  EXPECT_EQ(CoCreateInstance(CLSID_TestWidget, &outer, CLSCTX_ALL, __uuidof(ITestAlpha), &p), CLASS_E_NOAGGREGATION);
  ASSERT_EQ(CoCreateInstance(CLSID_TestWidget, &outer, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)),
            S_OK);
  EXPECT_EQ(outer.refs, 1u) << "the inner object holds no reference on the outer one";
  ITestBeta* beta = nullptr;
  ASSERT_EQ(outer.QueryInterface(__uuidof(ITestBeta), reinterpret_cast<void**>(&beta)), S_OK);
  EXPECT_EQ(beta->Face(), kBetaFace);
  EXPECT_EQ(outer.refs, 2u) << "the inner face counts on the outer object";
  IUnknown* identity = nullptr;
  beta->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
  EXPECT_EQ(identity, static_cast<IUnknown*>(&outer)) << "the inner face answers the outer identity";
  identity->Release();
  beta->Release();
  EXPECT_EQ(outer.refs, 1u);
  EXPECT_EQ(LiveWidgets(), 1);
  // This reference is the only one counted on the inner object itself, since beta and identity
  // were counted on the outer; releasing it therefore returns zero and destroys the widget.
  EXPECT_EQ(outer.inner->Release(), 0u);
  EXPECT_EQ(LiveWidgets(), 0);
}

}  // namespace
