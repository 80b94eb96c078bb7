// The HART channel's own thread: a single-threaded apartment that runs scheduled work when the
// platform clock reaches its due time (so that tests move it with the virtual clock), in due-time
// order and, for equal times, in the order of scheduling. While it waits it serves its message
// queue, as an apartment thread does.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/win32/WinTypes.h"

namespace frame {

class HartChannelThread {
 public:
  HartChannelThread();
  // Stop().
  ~HartChannelThread();
  HartChannelThread(const HartChannelThread&) = delete;
  HartChannelThread& operator=(const HartChannelThread&) = delete;

  // Runs work on the thread once GetTickCount64() has reached dueTick. Does nothing after Stop.
  void Schedule(ULONGLONG dueTick, std::function<void()> work);
  // Ends the thread; work not yet run is dropped. From another thread it waits for the work
  // that runs to end, serving the caller's message queue meanwhile (so that work calling into
  // the caller's apartment can finish); from the thread itself (work that ends the channel) the
  // thread ends once that work returns, and is joined when another channel thread starts or when
  // the process ends.
  void Stop();

  DWORD ThreadId() const { return threadId_; }
  bool IsCurrent() const;

 private:
  struct State;
  static void Loop(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
  std::thread thread_;
  DWORD threadId_ = 0;
};

}  // namespace frame
