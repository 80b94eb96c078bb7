/*
 * Drives CMessageDecoupler and CWindowImplSafe with real window messages and checks what runs, on
 * which thread and in which order. Messages are posted or sent to a window, the creating thread
 * pumps its queue, and a recording sink or a string log is compared with the expected trace. Both
 * kinds of object delete themselves after their final message, so the tests keep the window handle
 * and the records outside them. A close ends in one release call on the sink, while a discard ends
 * in none.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dtmbase/MessageDecoupler.h"
#include "dtmbase/WorkerQueue.h"
#include "tests/dtmbase/ThreadRig.h"
#include "tests/dtmbase/WindowClassGone.h"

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
    // The call is recorded before the hook runs, so a hook that destroys the window still leaves
    // its own call counted.
    if (onMessage) onMessage();
  }
  void AsynchronousReleaseDTM() override { releases.push_back(GetCurrentThreadId()); }

  std::function<void()> onMessage;
  std::vector<SinkCall> calls;
  std::vector<DWORD> releases;
};

// Joining before returning means a message posted by the work is already queued when the caller
// pumps, and references captured by the work stay valid.
void OnOtherThread(const std::function<void()>& work) { std::thread(work).join(); }

// A decoupler with a recording sink, its window created on the calling thread.
struct Decoupler {
  // Members are initialised in declaration order: the sink must exist before Create receives its
  // address, and the handle can only be read after Create has run.
  Decoupler() : object(new CMessageDecoupler), created(object->Create(&sink)), window(object->GetPostHandle()) {}
  RecordingSink sink;
  CMessageDecoupler* object;  // deletes itself after its final message
  bool created;
  // A copy of the handle, so that IsWindow can still be asked after the object has deleted itself.
  HWND window;
};

TEST(MessageDecoupler, RequestPostedFromAnotherThreadReachesTheSinkOnTheCreatingThreadWhenItPumps) {
  Decoupler d;
  ASSERT_TRUE(d.created);
  ASSERT_TRUE(IsWindow(d.window));
  const DWORD creator = GetCurrentThreadId();

  OnOtherThread([&] { EXPECT_TRUE(PostMessageW(d.window, WM_DECOUPLED_CALL, 0x1234, 0)); });
  EXPECT_TRUE(d.sink.calls.empty()) << "nothing runs before the creating thread pumps";
  Threading::PumpMessages();
  EXPECT_EQ(std::vector<SinkCall>({{WM_DECOUPLED_CALL, 0x1234, 0, creator}}), d.sink.calls);

  // The call is answered with 1; other messages are not the sink's.
  EXPECT_EQ(1, SendMessageW(d.window, WM_DECOUPLED_CALL, 7, 0));
  // An unhandled message yields 0 and leaves the count at 2: one posted call and one sent call.
  EXPECT_EQ(0, SendMessageW(d.window, WM_APP + 1, 8, 0));
  EXPECT_EQ(2u, d.sink.calls.size());

  OnOtherThread([&] { d.object->PostClose(); });
  EXPECT_TRUE(d.sink.releases.empty());
  Threading::PumpMessages();
  EXPECT_EQ(std::vector<DWORD>({creator}), d.sink.releases);
  EXPECT_FALSE(IsWindow(d.window));
}

TEST(MessageDecoupler, CloseDestroysTheWindowAndReleasesTheDTMExactlyOnceAfterTheOutermostMessage) {
  const struct {
    const char* name;
    // Run on the creating thread with the decoupler and its window; the window is to be closed.
    std::function<void(Decoupler&)> close;
  } cases[] = {
      {"two close requests posted", [](Decoupler& d) {
         d.object->PostClose();
         d.object->PostClose();
       }},
      {"closed twice from inside a decoupled call", [](Decoupler& d) {
         // The hook runs later, inside PumpMessages, when this function has already returned. It
         // therefore holds copies of the pointer and handle, and refers to the sink that lives in
         // the case's Decoupler.
         d.sink.onMessage = [decoupler = d.object, window = d.window, &sink = d.sink] {
           EXPECT_EQ(1, SendMessageW(window, WM_DECOUPLER_CLOSE, 0, 0));
           EXPECT_FALSE(IsWindow(window));
           EXPECT_EQ(nullptr, decoupler->m_hWnd) << "the handle reads empty once the window is destroyed";
           EXPECT_EQ(nullptr, decoupler->GetPostHandle());
           EXPECT_TRUE(sink.releases.empty()) << "the final message waits for the outer message";
           EXPECT_EQ(0, SendMessageW(window, WM_DECOUPLER_CLOSE, 0, 0)) << "the window is gone";
           // The object is still alive here because its final message waits for the outer call;
           // this further close must not add a second release.
           decoupler->PostClose();
         };
         PostMessageW(d.window, WM_DECOUPLED_CALL, 1, 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Decoupler d;
    ASSERT_TRUE(d.created);
    c.close(d);
    Threading::PumpMessages();
    // Comparing with a one-element vector checks the count and the thread together.
    EXPECT_EQ(std::vector<DWORD>({GetCurrentThreadId()}), d.sink.releases);
    EXPECT_FALSE(IsWindow(d.window));
  }
}

TEST(MessageDecoupler, FailedCreationIsReportedAndDiscardDeletesTheObject) {
  // Must be declared before the decoupler, whose constructor already attempts the creation that is
  // meant to fail.
  WindowClassGone gone;
  Decoupler d;
  EXPECT_FALSE(d.created);
  EXPECT_EQ(nullptr, d.window);
  d.object->PostClose();
  EXPECT_TRUE(d.object->Discard());
  Threading::PumpMessages();
  EXPECT_TRUE(d.sink.calls.empty());
  EXPECT_TRUE(d.sink.releases.empty());
}

TEST(MessageDecoupler, DiscardOnTheWindowsThreadDestroysTheWindowWithoutReleasingTheDTM) {
  const struct {
    const char* name;
    bool fromInsideACall;
  } cases[] = {{"between messages", false}, {"from inside a decoupled call", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Decoupler d;
    ASSERT_TRUE(d.created);
    // Starts as true so that the false expected below can only come from Discard's answer.
    bool discardedFromOtherThread = true;
    OnOtherThread([&] { discardedFromOtherThread = d.object->Discard(); });
    EXPECT_FALSE(discardedFromOtherThread);
    EXPECT_TRUE(IsWindow(d.window));

    if (c.fromInsideACall) {
      d.sink.onMessage = [&] {
        EXPECT_TRUE(d.object->Discard());
        EXPECT_FALSE(IsWindow(d.window));
      };
      PostMessageW(d.window, WM_DECOUPLED_CALL, 1, 0);
      // The first message discards the window, so this second one is still queued at that moment
      // and must never reach the sink.
      PostMessageW(d.window, WM_DECOUPLED_CALL, 2, 0);
      Threading::PumpMessages();
      EXPECT_EQ(1u, d.sink.calls.size()) << "what was still queued for the window is dropped";
    } else {
      PostMessageW(d.window, WM_DECOUPLED_CALL, 1, 0);
      EXPECT_TRUE(d.object->Discard());
      EXPECT_FALSE(IsWindow(d.window));
      Threading::PumpMessages();
      EXPECT_TRUE(d.sink.calls.empty());
    }
    EXPECT_TRUE(d.sink.releases.empty());
  }
}

constexpr UINT kDestroy = WM_APP + 1;  // the window destroys itself
constexpr UINT kNested = WM_APP + 2;   // sends kDestroy to itself, then looks at its handle

// A window on CWindowImplSafe that notes what it sees of its handle.
class SafeWindow : public CWindowImplSafe<SafeWindow, ATL::CWindow, ATL::CWinTraits<0, 0>> {
 public:
  // The log is held by reference and must outlive the window, since it is read after the object
  // has deleted itself.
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
    // Sent on the window's own thread, so the kDestroy handler runs to its end before the next
    // line; that is why its entry precedes the "outer" one.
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
    // Not deleted here: OnFinalMessage does that, and the "final" entry in the expected log shows
    // it has happened by the time SendMessageW returns.
    auto* window = new SafeWindow(log);
    const HWND handle = window->Create(nullptr);
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(c.result, SendMessageW(handle, c.message, 0, 0));
    EXPECT_EQ(c.log, log);
  }
}

}  // namespace
