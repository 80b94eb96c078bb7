/*
 * Tests the ATL-style object templates: creation, reference counting, aggregation, chained
 * interface maps and error information. The classes under test supply an interface map and their
 * interface's methods, and are instantiated through CComObject or CComAggObject, except CReporter,
 * which is used only through its static Error function. Destructors add to the shared g_destroyed
 * counter, so a test that reads it has to reset it first. CreateInstance hands out objects with a
 * count of zero, and the receiver has to call AddRef before using them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/com/Activation.h"
#include "platform/com/AtlCom.h"

// Interfaces of the test classes (their ids are declared at global scope).
struct IProbe : public IUnknown {
  virtual int STDMETHODCALLTYPE Which() = 0;

 protected:
  // Protected and not virtual, so nobody can delete an object through this interface pointer;
  // Release is the only way to end it.
  ~IProbe() = default;
};
DECLARE_INTERFACE_IID(IProbe, "7C2E4A61-1F3B-4D5C-9E8A-0B1C2D3E4F01")
struct IInner : public IUnknown {
  virtual int STDMETHODCALLTYPE InnerValue() = 0;

 protected:
  ~IInner() = default;
};
DECLARE_INTERFACE_IID(IInner, "7C2E4A61-1F3B-4D5C-9E8A-0B1C2D3E4F02")
struct IExtra : public IUnknown {
  virtual int STDMETHODCALLTYPE ExtraValue() = 0;

 protected:
  ~IExtra() = default;
};
DECLARE_INTERFACE_IID(IExtra, "7C2E4A61-1F3B-4D5C-9E8A-0B1C2D3E4F03")

namespace {

std::atomic<int> g_destroyed{0};

// Construction that answers what the test asks for.
HRESULT g_finalConstructResult = S_OK;
class CConstructed : public CComObjectRootEx<CComSingleThreadModel>, public IProbe {
 public:
  BEGIN_COM_MAP(CConstructed)
  COM_INTERFACE_ENTRY(IProbe)
  END_COM_MAP()
  HRESULT FinalConstruct() { return g_finalConstructResult; }
  ~CConstructed() { ++g_destroyed; }
  int STDMETHODCALLTYPE Which() override { return 1; }
};

TEST(AtlObjects, CreateInstanceHandsOutOnlyFullyConstructedObjects) {
  struct Case {
    HRESULT finalConstruct;
    HRESULT answered;
    bool handedOut;
  } cases[] = {
      {S_OK, S_OK, true},
      {S_FALSE, S_OK, true},  // a success code counts as success, as in ATL
      {E_FAIL, E_FAIL, false},
      {E_OUTOFMEMORY, E_OUTOFMEMORY, false},
  };
  for (const Case& c : cases) {
    g_finalConstructResult = c.finalConstruct;
    g_destroyed = 0;
    // Starts non-null so that a failed creation has to be seen setting it to null.
    CComObject<CConstructed>* p = reinterpret_cast<CComObject<CConstructed>*>(1);
    EXPECT_EQ(CComObject<CConstructed>::CreateInstance(&p), c.answered);
    EXPECT_EQ(p != nullptr, c.handedOut);
    // When FinalConstruct fails, CreateInstance itself has to destroy the object, so the
    // destructor has run once by the time it returns.
    EXPECT_EQ(g_destroyed, c.handedOut ? 0 : 1);
    if (p) {
      EXPECT_EQ(p->m_dwRef, 0) << "a new object is handed out with no reference";
      // The count goes from 0 to 1 and back to 0, and that last step destroys the object.
      EXPECT_EQ(p->AddRef(), 1u);
      EXPECT_EQ(p->Release(), 0u);
      EXPECT_EQ(g_destroyed, 1);
    }
  }
  // The result is a global that outlives this test, so it is put back to success for later users
  // of CConstructed.
  g_finalConstructResult = S_OK;
}

class CShared : public CComObjectRootEx<CComMultiThreadModel>, public IProbe {
 public:
  BEGIN_COM_MAP(CShared)
  COM_INTERFACE_ENTRY(IProbe)
  END_COM_MAP()
  ~CShared() { ++g_destroyed; }
  int STDMETHODCALLTYPE Which() override { return 2; }
};

TEST(AtlObjects, TheMultiThreadedModelCountsAcrossThreads) {
  g_destroyed = 0;
  CComObject<CShared>* p = nullptr;
  ASSERT_EQ(CComObject<CShared>::CreateInstance(&p), S_OK);
  // This reference is held throughout, so the 8 times 20000 AddRef and Release pairs cannot bring
  // the count to zero. Lost updates would show as a wrong count or an early destruction at the
  // end.
  p->AddRef();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([p] {
      for (int i = 0; i < 20000; ++i) {
        p->AddRef();
        p->Release();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(g_destroyed, 0);
  EXPECT_EQ(p->Release(), 0u);
  EXPECT_EQ(g_destroyed, 1);
}

// An inner class made to be aggregated, and an outer one that aggregates it.
class CInner : public CComObjectRootEx<CComSingleThreadModel>, public IInner {
 public:
  BEGIN_COM_MAP(CInner)
  COM_INTERFACE_ENTRY(IInner)
  END_COM_MAP()
  ~CInner() { ++g_destroyed; }
  int STDMETHODCALLTYPE InnerValue() override { return 7; }
};

// Has its own map with IExtra. COuter's map chains to it, so IExtra is found although COuter does
// not list it.
class CBase : public CComObjectRootEx<CComSingleThreadModel>, public IExtra {
 public:
  BEGIN_COM_MAP(CBase)
  COM_INTERFACE_ENTRY(IExtra)
  END_COM_MAP()
  int STDMETHODCALLTYPE ExtraValue() override { return 9; }
};

class COuter : public CBase, public IProbe {
 public:
  DECLARE_GET_CONTROLLING_UNKNOWN()
  DECLARE_PROTECT_FINAL_CONSTRUCT()
  BEGIN_COM_MAP(COuter)
  COM_INTERFACE_ENTRY(IProbe)
  COM_INTERFACE_ENTRY_AGGREGATE(__uuidof(IInner), m_inner)
  COM_INTERFACE_ENTRY_CHAIN(CBase)
  END_COM_MAP()
  HRESULT FinalConstruct() {
    CComAggObject<CInner>* inner = nullptr;
    // The inner object is created with the outer one's controlling unknown, to which its
    // interfaces pass their IUnknown calls.
    HRESULT hr = CComAggObject<CInner>::CreateInstance(GetControllingUnknown(), &inner);
    if (FAILED(hr)) return hr;
    // The outer object owns this reference. It counts on the aggregate's own count and not on the
    // outer one, which would otherwise keep itself alive for good.
    inner->AddRef();
    m_inner = inner;
    return S_OK;
  }
  void FinalRelease() {
    // Null if FinalConstruct failed before storing the inner object. Otherwise this is the outer
    // object's own reference, and dropping it destroys the inner object.
    if (m_inner) m_inner->Release();
  }
  ~COuter() { ++g_destroyed; }
  int STDMETHODCALLTYPE Which() override { return 3; }
  IUnknown* m_inner = nullptr;
};

TEST(AtlObjects, AggregationAndChainedMaps) {
  g_destroyed = 0;
  CComObject<COuter>* outer = nullptr;
  ASSERT_EQ(CComObject<COuter>::CreateInstance(&outer), S_OK);
  outer->AddRef();
  IUnknown* identity = nullptr;
  ASSERT_EQ(outer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  // One reference from AddRef and one from the query. The inner object created in FinalConstruct
  // adds nothing to this count.
  EXPECT_EQ(outer->m_dwRef, 2);

  IInner* inner = nullptr;
  ASSERT_EQ(outer->QueryInterface(__uuidof(IInner), reinterpret_cast<void**>(&inner)), S_OK);
  EXPECT_EQ(inner->InnerValue(), 7);
  EXPECT_EQ(outer->m_dwRef, 3) << "the inner face counts on the outer object";
  IUnknown* viaInner = nullptr;
  inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaInner));
  EXPECT_EQ(viaInner, identity) << "the aggregated face answers the outer identity";
  IProbe* probe = nullptr;
  // Asks the inner interface for one that only the outer class has, which works because the query
  // is passed to the outer object.
  ASSERT_EQ(inner->QueryInterface(__uuidof(IProbe), reinterpret_cast<void**>(&probe)), S_OK);
  EXPECT_EQ(probe->Which(), 3);
  IExtra* extra = nullptr;
  ASSERT_EQ(outer->QueryInterface(__uuidof(IExtra), reinterpret_cast<void**>(&extra)), S_OK) << "the chained map";
  EXPECT_EQ(extra->ExtraValue(), 9);
  void* none = nullptr;
  EXPECT_EQ(outer->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
  // With these five references and the first AddRef the count stands at 6. The loop brings it to
  // 1, so nothing may be destroyed yet.
  for (IUnknown* u : {static_cast<IUnknown*>(inner), viaInner, static_cast<IUnknown*>(probe),
                      static_cast<IUnknown*>(extra), identity})
    u->Release();
  EXPECT_EQ(g_destroyed, 0);
  EXPECT_EQ(outer->Release(), 0u);
  EXPECT_EQ(g_destroyed, 2) << "outer and inner are gone";
}

// Its address is a template argument of CComCoClass, so it has to be an object with static storage
// and not a temporary.
constexpr CLSID kReporterClass = MakeGuid("7C2E4A61-1F3B-4D5C-9E8A-0B1C2D3E4F10");

class CReporter : public CComObjectRootEx<CComSingleThreadModel>,
                  public CComCoClass<CReporter, &kReporterClass>,
                  public IProbe {
 public:
  BEGIN_COM_MAP(CReporter)
  COM_INTERFACE_ENTRY(IProbe)
  END_COM_MAP()
  int STDMETHODCALLTYPE Which() override { return 4; }
};

// Fills the creation slot of the registration. The test needs only the registered ProgID and
// creates no object through the class id.
HRESULT CreateNothing(IUnknown*, REFIID, void**) { return E_NOTIMPL; }

TEST(AtlObjects, ErrorSetsTheThreadsErrorInformation) {
  platform::RegisterBuiltinClass(kReporterClass, L"Test.Reporter.1", nullptr, CreateNothing);
  struct Case {
    // A given code other than 0 comes back unchanged, while 0 is replaced by DISP_E_EXCEPTION so
    // that the caller still returns a failure.
    HRESULT given, answered;
  } cases[] = {{E_INVALIDARG, E_INVALIDARG}, {0, DISP_E_EXCEPTION}};
  for (const Case& c : cases) {
    EXPECT_EQ(CReporter::Error(L"It went wrong", __uuidof(IProbe), c.given), c.answered);
    IErrorInfo* info = nullptr;
    // GetErrorInfo hands over the thread's error object and clears it, so each round sees only
    // what its own Error call has set.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR text = nullptr;
    info->GetDescription(&text);
    EXPECT_STREQ(text, L"It went wrong");
    SysFreeString(text);
    info->GetSource(&text);
    EXPECT_STREQ(text, L"Test.Reporter.1");
    SysFreeString(text);
    GUID g;
    info->GetGUID(&g);
    EXPECT_EQ(g, __uuidof(IProbe));
    info->Release();
  }
  // Removes the ProgID for the class id, so the next Error call finds no source name. That call
  // also covers the narrow-string overload.
  platform::UnregisterBuiltinClass(kReporterClass);
  CReporter::Error("narrow text", GUID_NULL, E_FAIL);
  IErrorInfo* info = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR source = nullptr;
  info->GetSource(&source);
  EXPECT_TRUE(source == nullptr || *source == 0) << "a class without a ProgID leaves no source";
  SysFreeString(source);
  info->Release();
}

}  // namespace
