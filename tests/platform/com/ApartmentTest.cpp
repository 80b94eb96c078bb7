/*
 * Runs calls between COM apartments and checks which thread they land on, what they return and who
 * holds the last reference. A Counter or Automation object is created on one thread, registered in
 * the global interface table there, and fetched by cookie on another thread, where the pointer is
 * a proxy unless the object belongs to the multithreaded apartment. ApartmentThread provides the
 * second apartment with a message loop, while the fixture initializes the main thread and holds
 * the table. Counter adds to g_wrongThread when a checked method runs off its thread, and TearDown
 * expects zero, so marshaling is checked in the background too. Objects have to be created and
 * registered on the thread that is to own them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "platform/com/Bstr.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComProxy.h"
#include "platform/com/DispatchProxy.h"
#include "platform/com/GlobalInterfaceTable.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Windows.h"

// ---- test interfaces ----

struct ICallback : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Notify(DWORD* thread) = 0;
};
DECLARE_INTERFACE_IID(ICallback, "5E0A7A11-0C1B-4E55-9D7B-1A2B3C4D5E01")

struct ICounter : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Increment(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetThread(DWORD* thread) = 0;
  virtual HRESULT STDMETHODCALLTYPE CallBack(ICallback* callback, DWORD* answer) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetChild(ICounter** child) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsSame(ICounter* other, BOOL* same) = 0;
};
DECLARE_INTERFACE_IID(ICounter, "5E0A7A11-0C1B-4E55-9D7B-1A2B3C4D5E02")

struct INamed : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetName(BSTR* name) = 0;
};
DECLARE_INTERFACE_IID(INamed, "5E0A7A11-0C1B-4E55-9D7B-1A2B3C4D5E03")

// Implemented by the object, but no proxy is declared for it.
struct IUnproxied : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Nothing() = 0;
};
DECLARE_INTERFACE_IID(IUnproxied, "5E0A7A11-0C1B-4E55-9D7B-1A2B3C4D5E04")

class CallbackProxy : public platform::InterfaceProxy<ICallback> {
 public:
  // The parameter list is in parentheses so that its commas stay inside one macro argument; the
  // bare names that follow are the same parameters in call order. The two lists have to be kept in
  // step with the interface's method.
  PROXY_METHOD(Notify, (DWORD * thread), thread)
};
DECLARE_INTERFACE_PROXY(ICallback, CallbackProxy)

class CounterProxy : public platform::InterfaceProxy<ICounter> {
 public:
  PROXY_METHOD(Increment, (LONG * value), value)
  PROXY_METHOD(GetThread, (DWORD * thread), thread)
  PROXY_METHOD(CallBack, (ICallback * callback, DWORD* answer), callback, answer)
  PROXY_METHOD(GetChild, (ICounter * *child), child)
  PROXY_METHOD(IsSame, (ICounter * other, BOOL* same), other, same)
};
DECLARE_INTERFACE_PROXY(ICounter, CounterProxy)

class NamedProxy : public platform::InterfaceProxy<INamed> {
 public:
  PROXY_METHOD(GetName, (BSTR * name), name)
};
DECLARE_INTERFACE_PROXY(INamed, NamedProxy)

namespace {

std::atomic<int> g_wrongThread{0};   // calls that reached an object off its thread
// Id of the thread that ran the latest final Release of a Counter. It is atomic because the
// apartment's thread writes it and the test thread reads it.
std::atomic<DWORD> g_lastFinalRelease{0};

// An apartment-bound object: its count is not interlocked and every call checks its thread.
class Counter final : public ICounter, public INamed, public IUnproxied {
 public:
  // The constructing thread becomes the owner, so a Counter has to be created on the thread whose
  // apartment it will live in. With freeThreaded the owner is 0, which turns the check off. The
  // destroyed event is optional and stays the caller's to close.
  explicit Counter(HANDLE destroyed = nullptr, bool freeThreaded = false)
      : owner_(freeThreaded ? 0 : GetCurrentThreadId()), destroyed_(destroyed) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    Check();
    // IUnknown is always answered through the ICounter base. The class has three IUnknown bases at
    // different addresses, so answering through a varying one would break identity comparisons
    // such as a == b.
    if (riid == IID_IUnknown || riid == __uuidof(ICounter))
      *ppv = static_cast<ICounter*>(this);
    else if (riid == __uuidof(INamed))
      *ppv = static_cast<INamed*>(this);
    else if (riid == __uuidof(IUnproxied))
      *ppv = static_cast<IUnproxied*>(this);
    else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    Check();
    return ++refs_;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    Check();
    // The count is kept in a local because refs_ may no longer be read once the object has deleted
    // itself.
    ULONG left = --refs_;
    if (left == 0) {
      // The thread id is stored before the event is set, so a test that has waited for the event
      // reads the id of this very release.
      g_lastFinalRelease = GetCurrentThreadId();
      if (destroyed_) SetEvent(destroyed_);
      delete this;
    }
    return left;
  }
  HRESULT STDMETHODCALLTYPE Increment(LONG* value) override {
    Check();
    *value = ++count_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetThread(DWORD* thread) override {
    Check();
    *thread = GetCurrentThreadId();
    return S_OK;
  }
  // When the caller sits in another apartment, callback is a proxy here and Notify travels back to
  // the caller's thread while that thread is still waiting for CallBack to return.
  HRESULT STDMETHODCALLTYPE CallBack(ICallback* callback, DWORD* answer) override {
    Check();
    return callback->Notify(answer);
  }
  // The child is created on the thread that runs this call, so it belongs to this object's
  // apartment. Its single reference passes to the caller.
  HRESULT STDMETHODCALLTYPE GetChild(ICounter** child) override {
    Check();
    *child = new Counter;
    (*child)->AddRef();
    return S_OK;
  }
  // Compares plain pointers, so the answer is TRUE only if the argument arrives as this object's
  // own ICounter pointer. A proxy for the same object would give FALSE.
  HRESULT STDMETHODCALLTYPE IsSame(ICounter* other, BOOL* same) override {
    Check();
    *same = other == static_cast<ICounter*>(this);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetName(BSTR* name) override {
    Check();
    *name = SysAllocString(L"counter");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Nothing() override { return S_OK; }

 private:
  // Counts the violation instead of failing on the spot, and the call still goes on. A test can
  // therefore pass its own checks and yet fail in TearDown.
  void Check() const {
    if (owner_ != 0 && GetCurrentThreadId() != owner_) ++g_wrongThread;
  }
  DWORD owner_;
  HANDLE destroyed_;
  // Starts at 0, so the creator has to call AddRef before anything takes and drops a reference;
  // otherwise the first matching Release would delete the object.
  ULONG refs_ = 0;
  LONG count_ = 0;
};

class Callback final : public ICallback {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == __uuidof(ICallback)) {
      *ppv = static_cast<ICallback*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  // Reaching zero deletes nothing, so the object has to outlive every pointer handed to another
  // apartment.
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // lives on the test's stack
  HRESULT STDMETHODCALLTYPE Notify(DWORD* thread) override {
    *thread = GetCurrentThreadId();
    return S_OK;
  }
  // Public so that the test can check that the references taken during a call were all given back.
  std::atomic<ULONG> refs_{0};
};

// A late-bound object: member 1 calls member 2 of the IDispatch argument and answers a new
// Counter; member 2 answers the thread it runs on.
class Automation final : public IDispatch {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Only the first name is looked at and only one id is written: "Run" gives 1 and any other name
  // gives 2, without an error for unknown names.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
    *ids = std::wstring(names[0]) == L"Run" ? 1 : 2;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    // Member 2 is answered before the parameters are examined, so it can be invoked with arguments
    // left over from a call to member 1.
    if (member == 2) {
      result->vt = VT_I4;
      result->lVal = static_cast<LONG>(GetCurrentThreadId());
      return S_OK;
    }
    // A wrong argument type is reported with the same code as a wrong argument count.
    if (params->cArgs != 1 || params->rgvarg[0].vt != VT_DISPATCH) return DISP_E_BADPARAMCOUNT;
    DISPPARAMS none{};
    VARIANT thread;
    VariantInit(&thread);
    // The nested call asks the argument for its thread. If the argument lives in the caller's
    // apartment, that thread has to serve this call while it waits for the outer Invoke.
    HRESULT hr = params->rgvarg[0].pdispVal->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &none, &thread, nullptr, nullptr);
    if (FAILED(hr)) return hr;
    calledBackOn = static_cast<DWORD>(thread.lVal);
    // The new Counter belongs to the thread running Invoke. Its one reference moves into the
    // result variant, and whoever clears the variant releases it.
    auto* counter = new Counter;
    counter->AddRef();
    result->vt = VT_UNKNOWN;
    result->punkVal = static_cast<ICounter*>(counter);
    return S_OK;
  }
  // A plain field written on the object's thread, which is why the test reads it through
  // ApartmentThread::Run and not directly.
  DWORD calledBackOn = 0;

 private:
  ULONG refs_ = 0;
};

// Returns a reference that the caller has to release, or null if creation failed. EXPECT is used
// because the ASSERT macros return without a value and do not fit a function that returns one.
IGlobalInterfaceTable* Git() {
  IGlobalInterfaceTable* git = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_ALL, IID_IGlobalInterfaceTable,
                             reinterpret_cast<void**>(&git)),
            S_OK);
  return git;
}

// A single-threaded apartment on a thread of its own, serving its queue in a GetMessage loop.
class ApartmentThread {
 public:
  ApartmentThread() {
    // Started in the constructor body, after all members are initialized. In the initializer of
    // thread_, the new thread could run before ready_ and id_, which are declared later, had their
    // values.
    thread_ = std::thread([this] {
      CoInitialize(nullptr);
      id_ = GetCurrentThreadId();
      // Set only after id_ is stored. The constructor waits for this event, so Id, Run and End see
      // a valid id from the start.
      SetEvent(ready_);
      // The loop ends when GetMessageW returns 0 for WM_QUIT, and also on its error value -1,
      // because only positive results continue.
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      if (uninitializeAtEnd_) CoUninitialize();
    });
    WaitForSingleObject(ready_, INFINITE);
  }
  ~ApartmentThread() {
    // A test may already have called End, which joins the thread; a second join on it would be an
    // error.
    if (thread_.joinable()) End(true);
    CloseHandle(ready_);
  }
  // Runs fn on the apartment's thread and waits for it.
  void Run(const std::function<void()>& fn) {
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The callables capture locals by reference, which holds because Run does not leave until done
    // is set. Both of them set done, so whichever one runs wakes the waiter, the second without
    // having called fn.
    ASSERT_TRUE(platform::win32::PostCallToThread(id_, [&] { fn(); SetEvent(done); }, [&] { SetEvent(done); }));
    WaitForSingleObject(done, INFINITE);
    CloseHandle(done);
  }
  void End(bool uninitialize) {
    // Has to be stored before WM_QUIT is posted, because the thread reads it as soon as its loop
    // ends. Pass false when the apartment has already been uninitialized, or when the thread is to
    // end without doing so.
    uninitializeAtEnd_ = uninitialize;
    PostThreadMessageW(id_, WM_QUIT, 0, 0);
    thread_.join();
  }
  DWORD Id() const { return id_; }

 private:
  std::thread thread_;
  DWORD id_ = 0;
  HANDLE ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  bool uninitializeAtEnd_ = true;
};

class ApartmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SUCCEEDED also accepts S_FALSE, which CoInitialize returns when the thread was initialized
    // before. Both results need the CoUninitialize in TearDown.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    g_wrongThread = 0;
    git_ = Git();
    ASSERT_NE(git_, nullptr);
  }
  void TearDown() override {
    // TearDown runs after the test body's locals are gone, so an ApartmentThread declared there
    // has been joined and calls made during its shutdown are counted as well.
    EXPECT_EQ(g_wrongThread, 0) << "an object was used off its thread";
    git_->Release();
    CoUninitialize();
  }
  // Registers a new Counter in the GIT on the apartment's thread.
  DWORD RegisterCounter(ApartmentThread& apartment, HANDLE destroyed = nullptr, ICounter** raw = nullptr) {
    DWORD cookie = 0;
    apartment.Run([&] {
      // Created inside Run so that the Counter records the apartment's thread as its owner.
      auto* counter = new Counter(destroyed);
      counter->AddRef();
      EXPECT_EQ(git_->RegisterInterfaceInGlobal(static_cast<ICounter*>(counter), __uuidof(ICounter), &cookie), S_OK);
      // The pointer is handed out without a reference. It serves for comparing addresses and stays
      // valid only while the table or a proxy keeps the object alive.
      if (raw) *raw = counter;
      // Drops the creator's reference. From here on the registration keeps the object alive, so
      // without it the object would be deleted on this line.
      counter->Release();
    });
    EXPECT_NE(cookie, 0u);
    return cookie;
  }
  ICounter* Fetch(DWORD cookie) {
    // The caller gets one reference to release. The pointer stays null if the table refuses, and
    // the failure is recorded but does not stop the test.
    ICounter* counter = nullptr;
    EXPECT_EQ(git_->GetInterfaceFromGlobal(cookie, __uuidof(ICounter), reinterpret_cast<void**>(&counter)), S_OK);
    return counter;
  }
  IGlobalInterfaceTable* git_ = nullptr;
};

TEST_F(ApartmentTest, GitProxyRunsCallsOnTheOwningThreadAndTheOwnerGetsTheObject) {
  ApartmentThread apartment;
  ICounter* raw = nullptr;
  DWORD cookie = RegisterCounter(apartment, nullptr, &raw);
  ICounter* proxy = Fetch(cookie);
  ASSERT_NE(proxy, nullptr);
  EXPECT_NE(proxy, raw) << "another apartment gets a proxy";
  DWORD thread = 0;
  EXPECT_EQ(proxy->GetThread(&thread), S_OK);
  EXPECT_EQ(thread, apartment.Id());
  LONG value = 0;
  // Two calls take the count from 0 to 1 and then 2, so the final value shows that both reached
  // the same object.
  proxy->Increment(&value);
  proxy->Increment(&value);
  EXPECT_EQ(value, 2);
  apartment.Run([&] {
    // The same cookie is now resolved on the owning thread, where no proxy is needed and the raw
    // address is expected.
    ICounter* own = nullptr;
    EXPECT_EQ(git_->GetInterfaceFromGlobal(cookie, __uuidof(ICounter), reinterpret_cast<void**>(&own)), S_OK);
    EXPECT_EQ(own, raw) << "the registering apartment gets the object itself";
    own->Release();
  });
  ICounter* again = Fetch(cookie);
  EXPECT_EQ(again, proxy) << "one proxy per object in an apartment";
  again->Release();
  proxy->Release();
  EXPECT_EQ(git_->RevokeInterfaceFromGlobal(cookie), S_OK);
  // A cookie is good for one revocation. Afterwards both revoking and fetching answer
  // E_INVALIDARG.
  EXPECT_EQ(git_->RevokeInterfaceFromGlobal(cookie), E_INVALIDARG);
  EXPECT_EQ(git_->GetInterfaceFromGlobal(cookie, __uuidof(ICounter), reinterpret_cast<void**>(&again)),
            E_INVALIDARG);
}

TEST_F(ApartmentTest, CallBackIntoTheWaitingCallersApartmentIsServed) {
  ApartmentThread apartment;
  DWORD cookie = RegisterCounter(apartment);
  ICounter* proxy = Fetch(cookie);
  Callback callback;
  DWORD answer = 0;
  // A proxy wait that stops serving its queue hangs here (ctest's time-out ends it).
  EXPECT_EQ(proxy->CallBack(&callback, &answer), S_OK);
  EXPECT_EQ(answer, GetCurrentThreadId()) << "the callback ran here, while this thread waited";
  proxy->Release();
  git_->RevokeInterfaceFromGlobal(cookie);
  // Ending and joining the apartment before the check leaves no thread that could still release
  // the callback later, so the count read next is final.
  apartment.End(true);
  EXPECT_EQ(callback.refs_, 0u) << "the object's apartment let go of the callback";
}

TEST_F(ApartmentTest, QueryInterfaceThroughAProxy) {
  ApartmentThread apartment;
  DWORD cookie = RegisterCounter(apartment);
  ICounter* proxy = Fetch(cookie);
  INamed* named = nullptr;
  ASSERT_EQ(proxy->QueryInterface(__uuidof(INamed), reinterpret_cast<void**>(&named)), S_OK);
  BSTR name = nullptr;
  EXPECT_EQ(named->GetName(&name), S_OK);
  EXPECT_STREQ(name, L"counter");
  SysFreeString(name);
  IUnknown* a = nullptr;
  IUnknown* b = nullptr;
  // The two queries start from proxies for different interfaces, ICounter and INamed, and have to
  // arrive at the same IUnknown pointer, since COM compares object identity that way.
  proxy->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
  named->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
  EXPECT_EQ(a, b) << "one identity for the proxies of one object";
  a->Release();
  b->Release();
  struct Case {
    IID iid;
    HRESULT expected;
  };
  const Case cases[] = {
      {__uuidof(IUnproxied), E_NOINTERFACE},  // the object has it, no proxy does
      {__uuidof(ICallback), E_NOINTERFACE},   // a proxy exists, the object lacks it
  };
  for (const Case& c : cases) {
    // Starts as a non-null value so that the check below proves that the failing query wrote null.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(proxy->QueryInterface(c.iid, &out), c.expected);
    EXPECT_EQ(out, nullptr);
  }
  // Through the table with another interface id than the registered one.
  INamed* fetched = nullptr;
  EXPECT_EQ(git_->GetInterfaceFromGlobal(cookie, __uuidof(INamed), reinterpret_cast<void**>(&fetched)), S_OK);
  // The fetch by INamed is expected to find the proxy that QueryInterface produced earlier, not to
  // build a second one.
  EXPECT_EQ(fetched, named);
  fetched->Release();
  named->Release();
  proxy->Release();
  git_->RevokeInterfaceFromGlobal(cookie);
}

TEST_F(ApartmentTest, InterfacesPassedThroughAProxyAreWrappedForWhereTheyGo) {
  ApartmentThread apartment;
  DWORD cookie = RegisterCounter(apartment);
  ICounter* proxy = Fetch(cookie);
  ICounter* child = nullptr;
  ASSERT_EQ(proxy->GetChild(&child), S_OK);
  ASSERT_NE(child, nullptr);
  DWORD thread = 0;
  child->GetThread(&thread);
  EXPECT_EQ(thread, apartment.Id()) << "the returned object lives in its own apartment";
  // Starts as TRUE, the opposite of the expected answer, so a call that returned S_OK without
  // writing the result would be noticed.
  BOOL same = TRUE;
  EXPECT_EQ(proxy->IsSame(child, &same), S_OK);
  EXPECT_FALSE(same);
  EXPECT_EQ(proxy->IsSame(proxy, &same), S_OK);
  EXPECT_TRUE(same) << "a proxy that goes home arrives as the object";

  // The returned interface, handed on through the table, used on a third thread.
  DWORD childCookie = 0;
  // What gets registered here is this apartment's proxy, not the object. The third thread must
  // nevertheless end up calling the owner's thread.
  ASSERT_EQ(git_->RegisterInterfaceInGlobal(child, __uuidof(ICounter), &childCookie), S_OK);
  DWORD seen = 0;
  HRESULT hr = E_FAIL;
  std::thread third([&] {
    CoInitialize(nullptr);
    ICounter* there = nullptr;
    hr = git_->GetInterfaceFromGlobal(childCookie, __uuidof(ICounter), reinterpret_cast<void**>(&there));
    if (there) {
      there->GetThread(&seen);
      LONG value = 0;
      there->Increment(&value);
      there->Release();
    }
    CoUninitialize();
  });
  // This thread serves no messages while it joins. The third thread's calls therefore have to
  // reach the owner directly; a route through this apartment would hang. The join also makes hr
  // and seen ready to read.
  third.join();
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(seen, apartment.Id());
  git_->RevokeInterfaceFromGlobal(childCookie);
  child->Release();
  proxy->Release();
  git_->RevokeInterfaceFromGlobal(cookie);
}

TEST_F(ApartmentTest, LastReleaseReachesTheObjectOnItsThreadAndRevokingKeepsFetchedPointers) {
  ApartmentThread apartment;
  HANDLE destroyed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD cookie = RegisterCounter(apartment, destroyed);
  ICounter* proxy = Fetch(cookie);
  // Revoked while the proxy is held, so from here the proxy alone keeps the object alive.
  EXPECT_EQ(git_->RevokeInterfaceFromGlobal(cookie), S_OK);
  LONG value = 0;
  EXPECT_EQ(proxy->Increment(&value), S_OK) << "revoking does not invalidate a fetched pointer";
  // A timeout of zero only samples the event: the object must still exist after the revocation.
  EXPECT_EQ(WaitForSingleObject(destroyed, 0), WAIT_TIMEOUT);
  g_lastFinalRelease = 0;
  proxy->Release();
  // The final release runs on the apartment's thread, so the test waits for it instead of assuming
  // it is done when proxy->Release returns.
  EXPECT_EQ(WaitForSingleObject(destroyed, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(g_lastFinalRelease, apartment.Id());
  CloseHandle(destroyed);
}

TEST_F(ApartmentTest, ThreadsOfOneApartmentFetchAndReleaseItsProxyTogether) {
  // The threads of the multithreaded apartment share the object's proxy: a fetch finds the proxy
  // manager that another thread is just letting go of, or makes a new one after its end.
  ApartmentThread apartment;
  DWORD cookie = RegisterCounter(apartment);
  // Manual reset, so one SetEvent lets all four threads start fetching together. With 20000 rounds
  // each, that makes 80000 fetches competing for the same proxy.
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      // Each thread joins the multithreaded apartment before it waits, so the setup cost does not
      // spread out the start.
      WaitForSingleObject(go, INFINITE);
      for (int i = 0; i < kRounds; ++i) {
        ICounter* proxy = nullptr;
        if (git_->GetInterfaceFromGlobal(cookie, __uuidof(ICounter), reinterpret_cast<void**>(&proxy)) != S_OK ||
            !proxy) {
          // A success code with a null pointer counts as a failure too, and the round is skipped
          // because there is nothing to release.
          ++failures;
          continue;
        }
        proxy->Release();
      }
      CoUninitialize();
    });
  SetEvent(go);
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(git_->RevokeInterfaceFromGlobal(cookie), S_OK);
  CloseHandle(go);
}

TEST_F(ApartmentTest, CallsIntoAnEndedApartmentFailWithAnHresult) {
  struct Case {
    const char* how;
    bool uninitialize;  // CoUninitialize, then keep pumping; otherwise the thread ends
  };
  const Case cases[] = {{"uninitialized", true}, {"thread ended", false}};
  for (const Case& c : cases) {
    ApartmentThread apartment;
    DWORD cookie = RegisterCounter(apartment);
    ICounter* proxy = Fetch(cookie);
    // Leaves the apartment in one of two states: the thread still runs its loop but COM is
    // uninitialized, or the thread is gone without having called CoUninitialize. The calls below
    // have to fail the same way in both.
    if (c.uninitialize)
      apartment.Run([] { CoUninitialize(); });
    else
      apartment.End(false);
    LONG value = 0;
    EXPECT_EQ(proxy->Increment(&value), RPC_E_DISCONNECTED) << c.how;
    ICounter* again = nullptr;
    EXPECT_EQ(git_->GetInterfaceFromGlobal(cookie, __uuidof(ICounter), reinterpret_cast<void**>(&again)),
              RPC_E_DISCONNECTED)
        << c.how;
    // The cookie outlives its apartment and can still be revoked once, although fetching through
    // it fails.
    EXPECT_EQ(git_->RevokeInterfaceFromGlobal(cookie), S_OK);
    proxy->Release();
    // The thread has already called CoUninitialize once. Leaving this to the destructor would call
    // End(true) and uninitialize a second time.
    if (c.uninitialize) apartment.End(false);
  }
}

TEST_F(ApartmentTest, CallWaitingForAnApartmentThatEndsFailsAtItsUninitialize) {
  // The apartment's thread sits in a plain wait, which serves nothing, uninitializes, and lives
  // on without looking at its queue until the waiting call has returned.
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE returned = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD cookie = 0;
  std::atomic<int> served{0};
  std::thread owner([&] {
    CoInitialize(nullptr);
    auto* counter = new Counter;
    counter->AddRef();
    git_->RegisterInterfaceInGlobal(static_cast<ICounter*>(counter), __uuidof(ICounter), &cookie);
    counter->Release();
    // Set after cookie has been written, so the main thread reads a finished value once its wait
    // returns.
    SetEvent(ready);
    // Wakes when the call arrives; a plain wait then does not run it.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_POSTMESSAGE);
    // Nothing sets stop, so this is a plain wait of 5 milliseconds with a call pending in the
    // queue.
    WaitForSingleObject(stop, 5);
    LONG probe = 0;
    ICounter* own = nullptr;
    // On the owning thread this yields the object itself, so Increment runs directly. The count
    // goes from 0 to 1 if the pending call has not run, and would show 2 if it had.
    git_->GetInterfaceFromGlobal(cookie, __uuidof(ICounter), reinterpret_cast<void**>(&own));
    own->Increment(&probe);
    served = probe;  // 1: the call from the other thread has not run
    own->Release();
    CoUninitialize();
    // The thread lives on until the call has returned: a call that failed only when the thread
    // ended would hang here (ctest's time-out ends it).
    WaitForSingleObject(returned, INFINITE);
  });
  WaitForSingleObject(ready, INFINITE);
  ICounter* proxy = Fetch(cookie);
  LONG value = 0;
  EXPECT_EQ(proxy->Increment(&value), RPC_E_DISCONNECTED);
  // Has to come before the join, because the owner thread does not finish until this event is set.
  SetEvent(returned);
  owner.join();
  EXPECT_EQ(served, 1) << "the plain wait ran the call";
  proxy->Release();
  git_->RevokeInterfaceFromGlobal(cookie);
  CloseHandle(stop);
  CloseHandle(ready);
  CloseHandle(returned);
}

TEST_F(ApartmentTest, ThreadsWithoutComAreRefusedAndProxiesStayInTheirApartment) {
  ApartmentThread apartment;
  DWORD cookie = RegisterCounter(apartment);
  ICounter* proxy = Fetch(cookie);
  HRESULT fetch = S_OK, call = S_OK, wrongApartment = S_OK;
  std::thread([&] {
    // Non-null at first, so the check below shows that the refused fetch cleared it.
    ICounter* out = reinterpret_cast<ICounter*>(1);
    fetch = git_->GetInterfaceFromGlobal(cookie, __uuidof(ICounter), reinterpret_cast<void**>(&out));
    EXPECT_EQ(out, nullptr);
    LONG value = 0;
    call = proxy->Increment(&value);
    // The thread now has an apartment of its own, so the same proxy is refused for a different
    // reason: it belongs to the main thread's apartment.
    CoInitialize(nullptr);
    wrongApartment = proxy->Increment(&value);  // this thread's pointer would come from the table
    CoUninitialize();
  }).join();
  EXPECT_EQ(fetch, CO_E_NOTINITIALIZED);
  EXPECT_EQ(call, CO_E_NOTINITIALIZED);
  EXPECT_EQ(wrongApartment, RPC_E_WRONG_THREAD);
  proxy->Release();
  git_->RevokeInterfaceFromGlobal(cookie);
}

TEST_F(ApartmentTest, DispatchCallsWrapTheInterfacesInTheirVariants) {
  ApartmentThread apartment;
  DWORD cookie = 0;
  Automation* remote = nullptr;
  apartment.Run([&] {
    remote = new Automation;
    remote->AddRef();
    git_->RegisterInterfaceInGlobal(remote, IID_IDispatch, &cookie);
    remote->Release();
  });
  IDispatch* proxy = nullptr;
  ASSERT_EQ(git_->GetInterfaceFromGlobal(cookie, IID_IDispatch, reinterpret_cast<void**>(&proxy)), S_OK);
  ASSERT_NE(proxy, static_cast<IDispatch*>(remote));
  // The value 7 is neither the object's own answer of 1 nor the expected 0, so it shows whether
  // the proxy wrote anything.
  UINT typeInfos = 7;
  EXPECT_EQ(proxy->GetTypeInfoCount(&typeInfos), S_OK);
  EXPECT_EQ(typeInfos, 0u) << "type information does not cross";
  LPOLESTR name = const_cast<LPOLESTR>(L"Run");
  DISPID id = 0;
  ASSERT_EQ(proxy->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  EXPECT_EQ(id, 1);

  auto* local = new Automation;  // this apartment's object, passed as an argument
  local->AddRef();
  VARIANT arg;
  arg.vt = VT_DISPATCH;
  arg.pdispVal = local;
  // One positional argument and no named ones, which is what member 1 insists on.
  DISPPARAMS params{&arg, nullptr, 1, 0};
  VARIANT result;
  // A proxy wait that stops serving its queue hangs here (ctest's time-out ends it).
  ASSERT_EQ(proxy->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
  DWORD calledBackOn = 0;
  // Read on the apartment's thread, where Invoke wrote it, because the field is not atomic.
  apartment.Run([&] { calledBackOn = remote->calledBackOn; });
  EXPECT_EQ(calledBackOn, GetCurrentThreadId()) << "the argument was called back in its own apartment";
  ASSERT_EQ(result.vt, VT_UNKNOWN);
  ICounter* counter = nullptr;
  ASSERT_EQ(result.punkVal->QueryInterface(__uuidof(ICounter), reinterpret_cast<void**>(&counter)), S_OK);
  DWORD thread = 0;
  counter->GetThread(&thread);
  EXPECT_EQ(thread, apartment.Id()) << "the result came back as a proxy";
  counter->Release();
  // Releases the reference to the returned Counter's proxy before the variant is used for the next
  // result.
  VariantClear(&result);
  ASSERT_EQ(proxy->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(static_cast<DWORD>(result.lVal), apartment.Id());
  proxy->Release();
  git_->RevokeInterfaceFromGlobal(cookie);
  // The apartment ends while this thread still holds its own reference to local, so a release
  // coming from there cannot be the last one, and the object is deleted here.
  apartment.End(true);
  local->Release();
}

TEST_F(ApartmentTest, TheTableIsCreatedAsTheFrameworkCreatesIt) {
  IUnknown* unknown = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, 23, IID_IUnknown,
                             reinterpret_cast<void**>(&unknown)),
            S_OK);
  EXPECT_EQ(OleRun(unknown), S_OK);
  IGlobalInterfaceTable* table = nullptr;
  ASSERT_EQ(unknown->QueryInterface(IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&table)), S_OK);
  EXPECT_EQ(table, git_) << "one table for the process";
  // Starts at 5 so that the check below shows the failed registration resetting it to 0.
  DWORD cookie = 5;
  EXPECT_EQ(table->RegisterInterfaceInGlobal(nullptr, IID_IUnknown, &cookie), E_INVALIDARG);
  EXPECT_EQ(cookie, 0u);
  table->Release();
  unknown->Release();
}

TEST_F(ApartmentTest, MultithreadedApartmentObjectsAreHandedOutThemselves) {
  ICounter* registered = nullptr;
  DWORD cookie = 0;
  std::thread([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), RPC_E_CHANGED_MODE);
    // Created as free-threaded because other threads will call it directly. No AddRef is made
    // here; the registration takes the first reference.
    auto* counter = new Counter(nullptr, true);
    registered = counter;
    git_->RegisterInterfaceInGlobal(static_cast<ICounter*>(counter), __uuidof(ICounter), &cookie);
    // Matches the one successful initialization; the call refused with RPC_E_CHANGED_MODE must not
    // be balanced. The object stays registered after this thread has left.
    CoUninitialize();
  }).join();
  ICounter* fetched = Fetch(cookie);
  EXPECT_EQ(fetched, registered);
  LONG value = 0;
  EXPECT_EQ(fetched->Increment(&value), S_OK);
  fetched->Release();
  git_->RevokeInterfaceFromGlobal(cookie);
}

}  // namespace
