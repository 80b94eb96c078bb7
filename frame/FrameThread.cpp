#include "frame/FrameThread.h"

#include <exception>
#include <future>
#include <stdexcept>

#include "frame/MessagePump.h"
#include "platform/com/ComApi.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Messages.h"
#include "platform/win32/Synchronization.h"
#include "platform/win32/Threads.h"

namespace frame {

namespace {

// At most this many messages are handled when the thread ends (a window that keeps posting to
// itself must not keep it alive).
constexpr int kDrainLimit = 10000;

struct Work {
  const std::function<void()>* work = nullptr;
  std::exception_ptr failure;
  bool dropped = false;   // the thread ended before it ran the work
  HANDLE done = nullptr;  // a manual-reset event

  void RunHere() {
    try {
      (*work)();
    } catch (...) {
      failure = std::current_exception();
    }
    SetEvent(done);
  }
};

}  // namespace

FrameThread::FrameThread() {
  std::promise<DWORD> started;
  std::future<DWORD> id = started.get_future();
  thread_ = std::thread([&started] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The queue exists from here on, so work can be posted as soon as the id is known.
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    started.set_value(GetCurrentThreadId());
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Work posted before the quit request still runs.
    DispatchPendingMessages(kDrainLimit);
    CoUninitialize();
  });
  threadId_ = id.get();
}

FrameThread::~FrameThread() {
  Run([] {
    // What is already posted still runs (a DTM's window that closes itself after
    // PrepareToRelease), and whatever that posts in turn; then the loop ends.
    DispatchPendingMessages(kDrainLimit);
    PostQuitMessage(0);
  });
  thread_.join();
}

bool FrameThread::IsCurrent() const { return GetCurrentThreadId() == threadId_; }

void FrameThread::Run(const std::function<void()>& work) {
  if (IsCurrent()) {
    work();
    return;
  }
  Work item;
  item.work = &work;
  item.done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!item.done) throw std::runtime_error("no event for the frame thread's work");
  // Posted as a call, which the frame thread runs wherever it looks at its queue: in its loop,
  // and in every wait that serves the queue (a held answer, a wait for a DTM's signal, a COM
  // call of its own into another apartment).
  Work* posted = &item;
  if (!platform::win32::PostCallToThread(
          threadId_, [posted] { posted->RunHere(); },
          [posted] {
            posted->dropped = true;
            SetEvent(posted->done);
          })) {
    CloseHandle(item.done);
    throw std::runtime_error("the frame thread takes no more work");
  }
  // A caller in an apartment serves its queue meanwhile, so that the frame thread may call back
  // into it.
  WaitServingQueue(item.done);
  CloseHandle(item.done);
  if (item.dropped) throw std::runtime_error("the frame thread ended before it ran the work");
  if (item.failure) std::rethrow_exception(item.failure);
}

}  // namespace frame
