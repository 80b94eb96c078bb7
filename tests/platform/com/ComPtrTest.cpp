/*
 * Runs the smart pointers against a reference-counting object on the test's stack and reads its
 * count after the interesting steps. In both tests the pointers live in an inner scope, and the
 * count must be back at one when that scope ends. Object refuses two interfaces with different
 * errors, so a failed query can be seen to end either in an empty pointer or in an exception.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"

namespace {

struct IAlpha : IUnknown {
  virtual int STDMETHODCALLTYPE Alpha() = 0;
};
struct IBeta : IUnknown {
  virtual int STDMETHODCALLTYPE Beta() = 0;
};
struct IGamma : IUnknown {};
struct IBroken : IUnknown {};

}  // namespace

DECLARE_INTERFACE_IID(IAlpha, "6C1F0A10-0000-4000-8000-000000000001")
DECLARE_INTERFACE_IID(IBeta, "6C1F0A10-0000-4000-8000-000000000002")
DECLARE_INTERFACE_IID(IGamma, "6C1F0A10-0000-4000-8000-000000000003")
DECLARE_INTERFACE_IID(IBroken, "6C1F0A10-0000-4000-8000-000000000004")

_COM_SMARTPTR_TYPEDEF(IAlpha, __uuidof(IAlpha));
_COM_SMARTPTR_TYPEDEF(IBeta, __uuidof(IBeta));
_COM_SMARTPTR_TYPEDEF(IGamma, __uuidof(IGamma));
_COM_SMARTPTR_TYPEDEF(IBroken, __uuidof(IBroken));

namespace {

// Answers IAlpha and IBeta, refuses IGamma with E_NOINTERFACE and IBroken with E_UNEXPECTED.
class Object final : public IAlpha, public IBeta {
 public:
  // The initial one stands for the test itself, so a balanced test ends at one; Release only
  // counts down, because a stack object must not be deleted.
  std::atomic<int> refs{1};
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    // IUnknown is answered through the IAlpha base whichever face is asked, since the two bases
    // give different IUnknown addresses and identity comparison needs one fixed pointer.
    if (riid == IID_IUnknown || riid == __uuidof(IAlpha)) *ppv = static_cast<IAlpha*>(this);
    else if (riid == __uuidof(IBeta)) *ppv = static_cast<IBeta*>(this);
    else if (riid == __uuidof(IBroken)) return E_UNEXPECTED;
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  int STDMETHODCALLTYPE Alpha() override { return 1; }
  int STDMETHODCALLTYPE Beta() override { return 2; }
};

TEST(ComPtrTest, ComPtrTQueriesAndCountsReferences) {
  Object obj;
  {
    IAlphaPtr a(static_cast<IAlpha*>(&obj));
    EXPECT_EQ(obj.refs, 2);
    IBetaPtr b = a;  // queries
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Beta(), 2);
    EXPECT_EQ(obj.refs, 3);
    EXPECT_TRUE(b == a);  // same object by IUnknown identity

    IGammaPtr g = a;  // E_NOINTERFACE: empty
    EXPECT_FALSE(g);
    // Using the arrow on an empty pointer raises an exception instead of calling through null.
    EXPECT_THROW(g->AddRef(), _com_error);

    try {
      IBrokenPtr broken = a;  // other failures throw
      FAIL() << "no exception";
    } catch (const _com_error& e) {
      EXPECT_EQ(e.Error(), E_UNEXPECTED);
    }
    EXPECT_EQ(obj.refs, 3);

    IAlpha** out = &a;  // releases for an out-parameter
    EXPECT_EQ(*out, nullptr);
    EXPECT_EQ(obj.refs, 2);
    // Passing true adds a reference, 2 to 3. Detach then gives that reference to raw without
    // changing the count, so raw has to release it.
    a.Attach(static_cast<IAlpha*>(&obj), true);
    EXPECT_EQ(obj.refs, 3);
    IAlpha* raw = a.Detach();
    EXPECT_EQ(obj.refs, 3);
    raw->Release();
  }
  EXPECT_EQ(obj.refs, 1);
}

TEST(ComPtrTest, CComQIPtrQueriesAndCComPtrKeepsReferences) {
  Object obj;
  {
    CComPtr<IAlpha> a(static_cast<IAlpha*>(&obj));
    CComPtr<IAlpha> a2 = a;
    EXPECT_EQ(obj.refs, 3);
    CComQIPtr<IBeta> b(a.p);
    ASSERT_TRUE(b != nullptr);
    EXPECT_EQ(b->Beta(), 2);
    CComQIPtr<IGamma> g(a.p);
    EXPECT_TRUE(g == nullptr);
    EXPECT_THROW(CComQIPtr<IBroken>{a.p}, _com_error);
    b = static_cast<IUnknown*>(static_cast<IAlpha*>(&obj));
    EXPECT_TRUE(a.IsEqualObject(static_cast<IBeta*>(b)));
    IBeta* copy = nullptr;
    EXPECT_EQ(b.CopyTo(&copy), S_OK);
    copy->Release();
    // Four is the initial count plus a, a2 and b; g stayed empty and the throwing pointer kept
    // nothing.
    EXPECT_EQ(obj.refs, 4);
  }
  EXPECT_EQ(obj.refs, 1);
}

}  // namespace
