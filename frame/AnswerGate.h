// A gate that holds the frame's answer to a call until the test opens it: the call waits on the
// thread it arrived on (the frame thread serves its queue meanwhile, as in a modal dialog), and
// answers once the gate is open, with the answer given to Open when there is one.
//
//   auto gate = std::make_shared<frame::AnswerGate>();
//   frame.QueueAnswer(L"IFdtDialog::UserDialog", frame::Answer().HeldBy(gate));
//   ... the DTM asks; gate->WaitUntilHeld(1, INFINITE) ...
//   gate->Open(frame::Answer::Button(L"buttonNo"));
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>

#include "frame/FrameTypes.h"

namespace frame {

class AnswerGate {
 public:
  AnswerGate();
  ~AnswerGate();
  AnswerGate(const AnswerGate&) = delete;
  AnswerGate& operator=(const AnswerGate&) = delete;

  // Lets the held calls go on, and every later one pass at once. With an answer, the calls answer
  // with it in place of the one that named the gate.
  void Open(std::optional<Answer> answer = std::nullopt);
  bool IsOpen() const;
  // The calls held now.
  size_t Held() const;
  // Waits in real time (also under the virtual clock) until `calls` calls are held; INFINITE
  // waits without bound.
  bool WaitUntilHeld(size_t calls, DWORD realTimeoutMs) const;

  // The frame's side: holds the calling thread until the gate opens (serving its queue when it is
  // a single-threaded apartment) and hands over the answer given to Open.
  std::optional<Answer> Pass();

 private:
  HANDLE opened_;  // manual-reset
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool open_ = false;
  size_t held_ = 0;
  std::optional<Answer> answer_;
};

}  // namespace frame
