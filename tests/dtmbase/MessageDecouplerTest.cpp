#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dtmbase/MessageDecoupler.h"
#include "dtmbase/WorkerQueue.h"
#include "tests/dtmbase/ThreadRig.h"

namespace {

struct SinkCall {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD thread;
  bool operator==(const SinkCall&) const = default;
};

class RecordingSink : public IDecoupledMessages {
 public:
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    calls.push_back({message, wParam, lParam, GetCurrentThreadId()});
    if (onMessage) onMessage();
  }
  void AsynchronousReleaseDTM() override { releases.push_back(GetCurrentThreadId()); }

  std::function<void()> onMessage;
  std::vector<SinkCall> calls;
  std::vector<DWORD> releases;
};

void OnOtherThread(const std::function<void()>& work) { std::thread(work).join(); }

TEST(MessageDecoupler, RequestPostedFromAnotherThreadReachesTheSinkOnTheCreatingThreadWhenItPumps) {
  RecordingSink sink;
  auto* decoupler = new CMessageDecoupler;
  ASSERT_TRUE(decoupler->Create(&sink));
  const HWND window = decoupler->GetPostHandle();
  ASSERT_TRUE(IsWindow(window));
  const DWORD creator = GetCurrentThreadId();

  OnOtherThread([&] { EXPECT_TRUE(PostMessageW(window, WM_DECOUPLED_CALL, 0x1234, 0)); });
  EXPECT_TRUE(sink.calls.empty()) << "nothing runs before the creating thread pumps";
  Threading::PumpMessages();
  EXPECT_EQ(std::vector<SinkCall>({{WM_DECOUPLED_CALL, 0x1234, 0, creator}}), sink.calls);

  // The call is answered with 1; other messages are not the sink's.
  EXPECT_EQ(1, SendMessageW(window, WM_DECOUPLED_CALL, 7, 0));
  EXPECT_EQ(0, SendMessageW(window, WM_APP + 1, 8, 0));
  EXPECT_EQ(2u, sink.calls.size());

  OnOtherThread([&] { decoupler->PostClose(); });
  EXPECT_TRUE(sink.releases.empty());
  Threading::PumpMessages();
  EXPECT_EQ(std::vector<DWORD>({creator}), sink.releases);
  EXPECT_FALSE(IsWindow(window));
}

TEST(MessageDecoupler, CloseDestroysTheWindowAndReleasesTheDTMExactlyOnceAfterTheOutermostMessage) {
  const struct {
    const char* name;
    // Run on the creating thread with the decoupler and its window; the window is to be closed.
    std::function<void(CMessageDecoupler*, HWND, RecordingSink&)> close;
  } cases[] = {
      {"two close requests posted", [](CMessageDecoupler* decoupler, HWND, RecordingSink&) {
         decoupler->PostClose();
         decoupler->PostClose();
       }},
      {"closed twice from inside a decoupled call", [](CMessageDecoupler* decoupler, HWND window, RecordingSink& sink) {
         sink.onMessage = [decoupler, window, &sink] {
           EXPECT_EQ(1, SendMessageW(window, WM_DECOUPLER_CLOSE, 0, 0));
           EXPECT_FALSE(IsWindow(window));
           EXPECT_EQ(nullptr, decoupler->m_hWnd) << "the handle reads empty once the window is destroyed";
           EXPECT_EQ(nullptr, decoupler->GetPostHandle());
           EXPECT_TRUE(sink.releases.empty()) << "the final message waits for the outer message";
           EXPECT_EQ(0, SendMessageW(window, WM_DECOUPLER_CLOSE, 0, 0)) << "the window is gone";
           decoupler->PostClose();
         };
         PostMessageW(window, WM_DECOUPLED_CALL, 1, 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    auto* decoupler = new CMessageDecoupler;
    ASSERT_TRUE(decoupler->Create(&sink));
    const HWND window = decoupler->GetPostHandle();
    c.close(decoupler, window, sink);
    Threading::PumpMessages();
    EXPECT_EQ(std::vector<DWORD>({GetCurrentThreadId()}), sink.releases);
    EXPECT_FALSE(IsWindow(window));
  }
}

// While it lives, the decoupler's window class is unregistered, so that creating its window fails
// as it does for a class that does not exist.
class WindowClassGone {
 public:
  WindowClassGone() : m_Info(CMessageDecoupler::GetWndClassInfo()) {
    auto* registering = new CMessageDecoupler;
    registering->Create(nullptr);
    registering->Discard();
    EXPECT_TRUE(UnregisterClassW(m_Info.m_wc.lpszClassName, m_Info.m_wc.hInstance));
  }
  // The next window registers the class anew.
  ~WindowClassGone() { m_Info.m_atom = 0; }

 private:
  ATL::CWndClassInfo& m_Info;
};

TEST(MessageDecoupler, FailedCreationIsReportedAndDiscardDeletesTheObject) {
  RecordingSink sink;
  {
    WindowClassGone gone;
    auto* decoupler = new CMessageDecoupler;
    EXPECT_FALSE(decoupler->Create(&sink));
    EXPECT_EQ(nullptr, decoupler->GetPostHandle());
    decoupler->PostClose();
    EXPECT_TRUE(decoupler->Discard());
  }
  Threading::PumpMessages();
  EXPECT_TRUE(sink.calls.empty());
  EXPECT_TRUE(sink.releases.empty());
}

TEST(MessageDecoupler, DiscardOnTheWindowsThreadDestroysTheWindowWithoutReleasingTheDTM) {
  const struct {
    const char* name;
    bool fromInsideACall;
  } cases[] = {{"between messages", false}, {"from inside a decoupled call", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    auto* decoupler = new CMessageDecoupler;
    ASSERT_TRUE(decoupler->Create(&sink));
    const HWND window = decoupler->GetPostHandle();
    bool discardedFromOtherThread = true;
    OnOtherThread([&] { discardedFromOtherThread = decoupler->Discard(); });
    EXPECT_FALSE(discardedFromOtherThread);
    EXPECT_TRUE(IsWindow(window));

    if (c.fromInsideACall) {
      sink.onMessage = [&] {
        EXPECT_TRUE(decoupler->Discard());
        EXPECT_FALSE(IsWindow(window));
      };
      PostMessageW(window, WM_DECOUPLED_CALL, 1, 0);
      PostMessageW(window, WM_DECOUPLED_CALL, 2, 0);
      Threading::PumpMessages();
      EXPECT_EQ(1u, sink.calls.size()) << "what was still queued for the window is dropped";
    } else {
      PostMessageW(window, WM_DECOUPLED_CALL, 1, 0);
      EXPECT_TRUE(decoupler->Discard());
      EXPECT_FALSE(IsWindow(window));
      Threading::PumpMessages();
      EXPECT_TRUE(sink.calls.empty());
    }
    EXPECT_TRUE(sink.releases.empty());
  }
}

constexpr UINT kDestroy = WM_APP + 1;  // the window destroys itself
constexpr UINT kNested = WM_APP + 2;   // sends kDestroy to itself, then looks at its handle

// A window on CWindowImplSafe that notes what it sees of its handle.
class SafeWindow : public CWindowImplSafe<SafeWindow, ATL::CWindow, ATL::CWinTraits<0, 0>> {
 public:
  explicit SafeWindow(std::vector<std::string>& log) : m_Log(log) {}

  BEGIN_MSG_MAP(SafeWindow)
    MESSAGE_HANDLER(kDestroy, OnDestroyNow)
    MESSAGE_HANDLER(kNested, OnNested)
  END_MSG_MAP()

  LRESULT OnDestroyNow(UINT, WPARAM, LPARAM, BOOL&) {
    ::DestroyWindow(m_hWnd);
    m_Log.push_back(std::string("destroyed, handle ") + (m_hWnd ? "kept" : "empty"));
    return 2;
  }
  LRESULT OnNested(UINT, WPARAM, LPARAM, BOOL&) {
    SendMessage(kDestroy);
    m_Log.push_back(std::string("outer, handle ") + (m_hWnd ? "kept" : "empty"));
    return 3;
  }
  void OnFinalMessage(HWND hWnd) override {
    m_Log.push_back(std::string("final, ") + (hWnd && !::IsWindow(hWnd) ? "the destroyed window" : "?"));
    delete this;
  }

 private:
  std::vector<std::string>& m_Log;
};

TEST(WindowImplSafe, HandleReadsEmptyFromTheDestructionOnAndTheFinalMessageFollowsTheOutermostMessage) {
  const struct {
    UINT message;
    LRESULT result;
    std::vector<std::string> log;
  } cases[] = {
      {kDestroy, 2, {"destroyed, handle empty", "final, the destroyed window"}},
      {kNested, 3, {"destroyed, handle empty", "outer, handle empty", "final, the destroyed window"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> log;
    auto* window = new SafeWindow(log);
    const HWND handle = window->Create(nullptr);
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(c.result, SendMessageW(handle, c.message, 0, 0));
    EXPECT_EQ(c.log, log);
  }
}

}  // namespace
