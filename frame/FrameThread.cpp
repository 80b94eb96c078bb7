#include "frame/FrameThread.h"

#include <future>

#include "platform/com/ComApi.h"
#include "platform/win32/Threads.h"

namespace frame {

FrameThread::FrameThread() {
  std::promise<DWORD> started;
  std::future<DWORD> id = started.get_future();
  thread_ = std::thread([this, &started] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    started.set_value(GetCurrentThreadId());
    Loop();
    CoUninitialize();
  });
  threadId_ = id.get();
}

FrameThread::~FrameThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool FrameThread::IsCurrent() const { return GetCurrentThreadId() == threadId_; }

void FrameThread::Run(const std::function<void()>& work) {
  if (IsCurrent()) {
    work();
    return;
  }
  std::exception_ptr failure;
  bool done = false;
  std::mutex doneMutex;
  std::condition_variable doneChanged;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back([&] {
      try {
        work();
      } catch (...) {
        failure = std::current_exception();
      }
      std::lock_guard<std::mutex> l(doneMutex);
      done = true;
      doneChanged.notify_all();
    });
  }
  changed_.notify_all();
  std::unique_lock<std::mutex> lock(doneMutex);
  doneChanged.wait(lock, [&] { return done; });
  if (failure) std::rethrow_exception(failure);
}

void FrameThread::Loop() {
  for (;;) {
    std::function<void()> next;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    next();
  }
}

}  // namespace frame
