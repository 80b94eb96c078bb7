#include "frame/FrameThread.h"

#include <condition_variable>
#include <exception>
#include <future>
#include <mutex>
#include <stdexcept>

#include "platform/com/ComApi.h"
#include "platform/win32/Messages.h"
#include "platform/win32/Threads.h"

namespace frame {

namespace {

// The thread message that carries a piece of work (lParam: the Work).
constexpr UINT kRunMessage = WM_APP + 0x3F00;

struct Work {
  const std::function<void()>* work;
  std::exception_ptr failure;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;

  void RunHere() {
    try {
      (*work)();
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    finished.notify_all();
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
      if (!msg.hwnd && msg.message == kRunMessage) {
        reinterpret_cast<Work*>(msg.lParam)->RunHere();
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Work posted before the quit request still runs.
    while (PeekMessageW(&msg, reinterpret_cast<HWND>(-1), kRunMessage, kRunMessage, PM_REMOVE))
      reinterpret_cast<Work*>(msg.lParam)->RunHere();
    CoUninitialize();
  });
  threadId_ = id.get();
}

FrameThread::~FrameThread() {
  Run([] { PostQuitMessage(0); });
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
  if (!PostThreadMessageW(threadId_, kRunMessage, 0, reinterpret_cast<LPARAM>(&item)))
    throw std::runtime_error("the frame thread takes no more work");
  std::unique_lock<std::mutex> lock(item.mutex);
  item.finished.wait(lock, [&] { return item.done; });
  lock.unlock();
  if (item.failure) std::rethrow_exception(item.failure);
}

}  // namespace frame
