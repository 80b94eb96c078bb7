#include "frame/HartChannelThread.h"

#include <future>

#include "platform/com/Apartment.h"
#include "platform/com/ComApi.h"
#include "platform/win32/Windows.h"

namespace frame {

struct HartChannelThread::State {
  std::mutex mutex;
  std::map<std::pair<ULONGLONG, ULONGLONG>, std::function<void()>> work;  // by (due tick, order)
  ULONGLONG order = 0;
  bool stopping = false;
  HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);  // auto-reset: new work or Stop
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);   // set when the loop has ended

  ~State() {
    CloseHandle(wake);
    CloseHandle(done);
  }
};

HartChannelThread::HartChannelThread() : state_(std::make_shared<State>()) {
  std::promise<DWORD> started;
  std::future<DWORD> id = started.get_future();
  std::shared_ptr<State> state = state_;
  thread_ = std::thread([state, started = std::move(started)]() mutable {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    started.set_value(GetCurrentThreadId());
    Loop(state);
    {
      // Work dropped at the end is destroyed on this thread, inside the apartment.
      std::lock_guard<std::mutex> lock(state->mutex);
      state->work.clear();
    }
    CoUninitialize();
    SetEvent(state->done);
  });
  threadId_ = id.get();
}

HartChannelThread::~HartChannelThread() { Stop(); }

bool HartChannelThread::IsCurrent() const { return GetCurrentThreadId() == threadId_; }

void HartChannelThread::Schedule(ULONGLONG dueTick, std::function<void()> work) {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->stopping) return;
    state_->work.emplace(std::make_pair(dueTick, state_->order++), std::move(work));
  }
  SetEvent(state_->wake);
}

void HartChannelThread::Stop() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopping = true;
  }
  if (!thread_.joinable()) return;
  if (IsCurrent()) {
    // Called from work on the thread: the loop ends when that work returns.
    thread_.detach();
    return;
  }
  SetEvent(state_->wake);
  if (platform::CurrentApartmentKind() == platform::ApartmentKind::SingleThreaded) {
    // Serve the caller's apartment while the thread finishes work that may be calling into it.
    while (MsgWaitForMultipleObjects(1, &state_->done, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  } else {
    WaitForSingleObject(state_->done, INFINITE);
  }
  thread_.join();
}

void HartChannelThread::Loop(const std::shared_ptr<State>& state) {
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    DWORD timeout = INFINITE;
    {
      std::unique_lock<std::mutex> lock(state->mutex);
      if (state->stopping) return;
      if (!state->work.empty()) {
        const ULONGLONG now = GetTickCount64();
        auto first = state->work.begin();
        if (first->first.first <= now) {
          std::function<void()> next = std::move(first->second);
          state->work.erase(first);
          lock.unlock();
          next();
          continue;
        }
        const ULONGLONG left = first->first.first - now;
        timeout = left >= 0x7FFFFFFFull ? 0x7FFFFFFFu : static_cast<DWORD>(left);
      }
    }
    MsgWaitForMultipleObjects(1, &state->wake, FALSE, timeout, QS_ALLINPUT);
  }
}

}  // namespace frame
