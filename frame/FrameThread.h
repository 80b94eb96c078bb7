// The frame's own thread: a single-threaded COM apartment with a message loop, on which the frame
// creates and drives its DTMs and on which its objects live. Work reaches it as calls posted to
// its queue, so that it runs in turn with the window messages of the DTMs' hidden windows, also
// while the frame thread waits serving its queue.
#pragma once

#include <functional>
#include <thread>

#include "platform/win32/WinTypes.h"

namespace frame {

class FrameThread {
 public:
  FrameThread();
  // Runs what is already posted, leaves the message loop and the apartment, ends the thread.
  ~FrameThread();
  FrameThread(const FrameThread&) = delete;
  FrameThread& operator=(const FrameThread&) = delete;

  // Runs work on the frame thread and waits for it; an exception it throws is thrown here.
  // Called on the frame thread itself, the work runs at once.
  void Run(const std::function<void()>& work);
  DWORD ThreadId() const { return threadId_; }
  bool IsCurrent() const;

 private:
  DWORD threadId_ = 0;
  std::thread thread_;
};

}  // namespace frame
