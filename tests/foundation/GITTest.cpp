#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "foundation/BaseException.h"
#include "foundation/GIT.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComError.h"
#include "platform/com/ComProxy.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Windows.h"

// An interface whose one method tells the thread it runs on.
struct IThreadProbe : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetThread(DWORD* thread) = 0;
};
DECLARE_INTERFACE_IID(IThreadProbe, "A3C1F0E2-6B7D-4C58-9E21-0D4B7A6C5F11")

class ThreadProbeProxy : public platform::InterfaceProxy<IThreadProbe> {
 public:
  PROXY_METHOD(GetThread, (DWORD * thread), thread)
};
DECLARE_INTERFACE_PROXY(IThreadProbe, ThreadProbeProxy)

namespace {

class ThreadProbe final : public IThreadProbe {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == __uuidof(IThreadProbe)) {
      *ppv = static_cast<IThreadProbe*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_References; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --m_References;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetThread(DWORD* thread) override {
    *thread = GetCurrentThreadId();
    return S_OK;
  }

 private:
  std::atomic<ULONG> m_References{0};
};

// A single-threaded apartment on a thread of its own that serves its queue.
class ApartmentThread {
 public:
  ApartmentThread() {
    m_Thread = std::thread([this] {
      CoInitialize(nullptr);
      m_Id = GetCurrentThreadId();
      SetEvent(m_Ready);
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      CoUninitialize();
    });
    WaitForSingleObject(m_Ready, INFINITE);
  }
  ~ApartmentThread() {
    PostThreadMessageW(m_Id, WM_QUIT, 0, 0);
    m_Thread.join();
    CloseHandle(m_Ready);
  }
  // Runs the function on the apartment's thread and waits for it.
  void Run(const std::function<void()>& function) {
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(platform::win32::PostCallToThread(m_Id, [&] { function(); SetEvent(done); }, [&] { SetEvent(done); }));
    WaitForSingleObject(done, INFINITE);
    CloseHandle(done);
  }
  DWORD Id() const { return m_Id; }

 private:
  std::thread m_Thread;
  DWORD m_Id = 0;
  HANDLE m_Ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

class GITTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(GITTest, ACookieRegisteredOnOneThreadIsFetchedOnAnother) {
  ApartmentThread owner;
  CGIT* git = GetGIT();
  const LONG before = git->GetRegistrationCount();
  DWORD cookie = 0;
  owner.Run([&] {
    ThreadProbe* probe = new ThreadProbe;
    probe->AddRef();
    cookie = git->RegisterInterface(probe, __uuidof(IThreadProbe));
    probe->Release();  // the table holds its own reference
  });
  ASSERT_NE(0u, cookie);
  EXPECT_EQ(before + 1, git->GetRegistrationCount());

  // Fetched anew on this thread: a pointer for this thread whose calls run on the owner's.
  IThreadProbe* fetched = git->GetInterfaceFromGlobal<IThreadProbe>(cookie);
  ASSERT_NE(nullptr, fetched);
  DWORD ranOn = 0;
  EXPECT_EQ(S_OK, fetched->GetThread(&ranOn));
  EXPECT_EQ(owner.Id(), ranOn);
  fetched->Release();

  // On the owner's own thread the object itself answers.
  owner.Run([&] {
    IUnknown* own = git->GetInterfaceFromGlobal(cookie, __uuidof(IThreadProbe));
    ASSERT_NE(nullptr, own);
    DWORD thread = 0;
    static_cast<IThreadProbe*>(own)->GetThread(&thread);
    EXPECT_EQ(owner.Id(), thread);
    own->Release();
  });

  // An interface the object does not have gives null, as does a cookie after its revocation.
  EXPECT_EQ(nullptr, git->GetInterfaceFromGlobal(cookie, MakeGuid("A3C1F0E2-6B7D-4C58-9E21-0D4B7A6C5F12")));
  owner.Run([&] { git->RevokeInterfaceFromGlobal(cookie); });
  EXPECT_EQ(before, git->GetRegistrationCount());
  EXPECT_EQ(nullptr, git->GetInterfaceFromGlobal(cookie, __uuidof(IThreadProbe)));
  // A second revocation is refused by the table and leaves the count alone.
  git->RevokeInterfaceFromGlobal(cookie);
  EXPECT_EQ(before, git->GetRegistrationCount());
}

TEST_F(GITTest, CookieZeroIsNothing) {
  CGIT git;
  EXPECT_EQ(nullptr, git.GetInterfaceFromGlobal(0, __uuidof(IThreadProbe)));
  git.RevokeInterfaceFromGlobal(0);
  EXPECT_EQ(0, git.GetRegistrationCount());
}

TEST_F(GITTest, ARefusedRegistrationThrows) {
  CGIT git;
  try {
    git.RegisterInterface(nullptr, __uuidof(IThreadProbe));
    ADD_FAILURE() << "no exception";
  } catch (const CBaseException& e) {
    EXPECT_EQ(0x224, e.GetErrorCode());
    EXPECT_EQ(0u, e.GetLocation().wstr().rfind(L"CGIT::RegisterInterface (.\\GIT:", 0));
    EXPECT_EQ(L"", e.GetAdditionalInfo().wstr());
  }
  EXPECT_EQ(0, git.GetRegistrationCount());
}

TEST(GITWithoutCom, ATableThatCannotBeCreatedRaisesAComError) {
  // This thread has not initialized COM, so the table cannot be created here; cookie 0 does not
  // need the table.
  std::thread([] {
    CGIT git;
    EXPECT_EQ(nullptr, git.GetInterfaceFromGlobal(0, IID_IUnknown));
    for (const std::function<void()>& use : std::initializer_list<std::function<void()>>{
             [&] { git.GetInterfaceFromGlobal(0x100, IID_IUnknown); },
             [&] { git.RegisterInterface(nullptr, IID_IUnknown); }}) {
      try {
        use();
        ADD_FAILURE() << "no exception";
      } catch (const _com_error& e) {
        EXPECT_EQ(E_POINTER, e.Error());
      }
    }
    git.RevokeInterfaceFromGlobal(0x100);  // without a table: nothing
  }).join();
}

}  // namespace
