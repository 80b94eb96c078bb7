// The frame's own thread: a single-threaded COM apartment on which the frame creates and drives
// its DTMs and on which its objects live. Work is handed to it and the caller waits for it.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/com/WinTypes.h"

namespace frame {

class FrameThread {
 public:
  FrameThread();
  // Runs what is still queued, leaves the apartment and ends the thread.
  ~FrameThread();
  FrameThread(const FrameThread&) = delete;
  FrameThread& operator=(const FrameThread&) = delete;

  // Runs work on the frame thread and waits for it; an exception it throws is thrown here.
  // Called on the frame thread itself, the work runs at once.
  void Run(const std::function<void()>& work);
  DWORD ThreadId() const { return threadId_; }
  bool IsCurrent() const;

 private:
  void Loop();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  DWORD threadId_ = 0;
  std::thread thread_;
};

}  // namespace frame
