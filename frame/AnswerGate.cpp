/*
 * Holds calling threads in Pass until Open is called. Pass counts the call as held, waits on the
 * event, counts it out again and returns the stored answer. The event releases the waiting calls,
 * while the condition variable wakes WaitUntilHeld when the count grows; the mutex guards the
 * flag, the count and the answer.
 */
#include "frame/AnswerGate.h"

#include <chrono>

#include "frame/MessagePump.h"
#include "platform/win32/Synchronization.h"

namespace frame {

// The event is manual-reset and never reset here, so one Open releases all held calls and lets
// later ones through.
AnswerGate::AnswerGate() : opened_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

AnswerGate::~AnswerGate() { CloseHandle(opened_); }

void AnswerGate::Open(std::optional<Answer> answer) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Opening again without an answer keeps the earlier one. The answer is stored before the event
    // is set, so a released call finds it.
    if (answer) answer_ = std::move(answer);
    open_ = true;
  }
  SetEvent(opened_);
  changed_.notify_all();
}

bool AnswerGate::IsOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_;
}

size_t AnswerGate::Held() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

bool AnswerGate::WaitUntilHeld(size_t calls, DWORD realTimeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  auto enough = [&] { return held_ >= calls; };
  // INFINITE waits without bound, as a Win32 wait does.
  if (realTimeoutMs == INFINITE) {
    changed_.wait(lock, enough);
    return true;
  }
  return changed_.wait_for(lock, std::chrono::milliseconds(realTimeoutMs), enough);
}

std::optional<Answer> AnswerGate::Pass() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++held_;
  }
  changed_.notify_all();
  // Waits without the mutex; holding it would block Open, and the gate could never open.
  WaitServingQueue(opened_);
  std::lock_guard<std::mutex> lock(mutex_);
  --held_;
  return answer_;
}

}  // namespace frame
