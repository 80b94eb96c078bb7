#include "frame/HartChannelThread.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <vector>

#include "frame/MessagePump.h"
#include "platform/com/ComApi.h"
#include "platform/win32/Windows.h"

namespace frame {

struct HartChannelThread::State {
  struct Item {
    std::function<void()> work;
    UINT timer = 0;  // the one-shot timer that wakes the thread at the due time; 0 for none
  };
  std::mutex mutex;
  std::map<std::pair<ULONGLONG, ULONGLONG>, Item> work;  // by (due tick, order)
  ULONGLONG order = 0;
  bool stopping = false;
  HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);  // auto-reset: new work or Stop
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);   // set when the loop has ended

  ~State() {
    CloseHandle(wake);
    CloseHandle(done);
  }
};

namespace {

// The channel threads of the process. A thread whose channel ended on the thread itself (a sink
// let go of the channel's last reference inside an answer, or the channel's last reference went
// while an answer was on its way) ends on its own and is handed over here; it is joined when
// another channel thread starts, and at the process's end, which first waits a little for
// threads still finishing such an answer, so that no channel thread outlives the process unjoined.
class ChannelThreads {
 public:
  static ChannelThreads& Instance() {
    static ChannelThreads threads;
    return threads;
  }
  void Started() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++unjoined_;
  }
  void Joined() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --unjoined_;
    }
    changed_.notify_all();
  }
  void Keep(std::thread thread, HANDLE done) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      kept_.push_back({std::move(thread), done});
      --unjoined_;
    }
    changed_.notify_all();
  }
  // Joins the kept threads that have ended.
  void JoinEnded() {
    std::vector<Kept> ended;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto it = kept_.begin(); it != kept_.end();) {
        if (WaitForSingleObject(it->done, 0) == WAIT_OBJECT_0) {
          ended.push_back(std::move(*it));
          it = kept_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (Kept& kept : ended) kept.Join();
  }
  ~ChannelThreads() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Real time: the platform clock may be virtual and standing still.
    changed_.wait_for(lock, std::chrono::seconds(2), [this] { return unjoined_ == 0; });
    std::vector<Kept> kept = std::move(kept_);
    lock.unlock();
    for (Kept& k : kept) k.Join();
  }

 private:
  struct Kept {
    std::thread thread;
    HANDLE done;
    void Join() {
      thread.join();
      CloseHandle(done);
    }
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t unjoined_ = 0;  // started, and neither joined by their owner nor kept here
  std::vector<Kept> kept_;
};

}  // namespace

HartChannelThread::HartChannelThread() : state_(std::make_shared<State>()) {
  ChannelThreads::Instance().JoinEnded();
  ChannelThreads::Instance().Started();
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
  // The wake-up at the due time is registered here, in the caller's call, so that a test that
  // moves the virtual clock once the call has returned always meets it (the thread's own timed
  // wait may start after the clock has moved).
  UINT timer = 0;
  const ULONGLONG now = GetTickCount64();
  if (dueTick > now && dueTick - now <= 1000000)
    timer = timeSetEvent(static_cast<UINT>(dueTick - now), 0, reinterpret_cast<LPTIMECALLBACK>(state_->wake), 0,
                         TIME_ONESHOT | TIME_CALLBACK_EVENT_SET);
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->stopping) {
      state_->work.emplace(std::make_pair(dueTick, state_->order++), State::Item{std::move(work), timer});
      timer = 0;
    }
  }
  if (timer) timeKillEvent(timer);
  SetEvent(state_->wake);
}

void HartChannelThread::Stop() {
  std::vector<UINT> timers;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopping = true;
    for (const auto& [key, item] : state_->work)
      if (item.timer) timers.push_back(item.timer);
  }
  // No timer sets the wake event once the thread and its handles are gone.
  for (UINT timer : timers) timeKillEvent(timer);
  if (!thread_.joinable()) return;
  if (IsCurrent()) {
    // Called from work on the thread: the loop ends when that work returns.
    HANDLE done = nullptr;
    DuplicateHandle(GetCurrentProcess(), state_->done, GetCurrentProcess(), &done, 0, FALSE, DUPLICATE_SAME_ACCESS);
    ChannelThreads::Instance().Keep(std::move(thread_), done);
    return;
  }
  SetEvent(state_->wake);
  // Serve the caller's apartment while the thread finishes work that may be calling into it.
  WaitServingQueue(state_->done);
  thread_.join();
  ChannelThreads::Instance().Joined();
}

void HartChannelThread::Loop(const std::shared_ptr<State>& state) {
  for (;;) {
    DispatchPendingMessages();
    DWORD timeout = INFINITE;
    {
      std::unique_lock<std::mutex> lock(state->mutex);
      if (state->stopping) return;
      if (!state->work.empty()) {
        const ULONGLONG now = GetTickCount64();
        auto first = state->work.begin();
        if (first->first.first <= now) {
          std::function<void()> next = std::move(first->second.work);
          const UINT timer = first->second.timer;
          state->work.erase(first);
          lock.unlock();
          if (timer) timeKillEvent(timer);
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
