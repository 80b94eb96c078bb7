/*
 * Answers each request from the first scripted source that has a decision. The order is the
 * handler, the queue for the request's kind, the decision for its command number (transactions
 * only), the standing decision for the kind, and last a plain accept. A queued decision is used up
 * by the request that takes it, while the others stay until replaced or cleared. One mutex guards
 * the scripts and the request log.
 */
#include "frame/ScriptedHartResponder.h"

namespace frame {

void ScriptedHartResponder::SetDecision(HartRequestKind kind, HartDecision decision) {
  std::lock_guard<std::mutex> lock(mutex_);
  standing_[kind] = std::move(decision);
}

void ScriptedHartResponder::SetCommandDecision(BYTE commandNumber, HartDecision decision) {
  std::lock_guard<std::mutex> lock(mutex_);
  commands_[commandNumber] = std::move(decision);
}

void ScriptedHartResponder::QueueDecision(HartRequestKind kind, HartDecision decision) {
  std::lock_guard<std::mutex> lock(mutex_);
  queued_[kind].push_back(std::move(decision));
}

void ScriptedHartResponder::SetHandler(Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = std::move(handler);
}

// The log in asked_ is kept, so Asked still returns the requests made before the call.
void ScriptedHartResponder::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  standing_.clear();
  commands_.clear();
  queued_.clear();
  handler_ = nullptr;
}

std::vector<HartRequest> ScriptedHartResponder::Asked() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return asked_;
}

HartDecision ScriptedHartResponder::Decide(const HartRequest& request) {
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    asked_.push_back(request);
    handler = handler_;
  }
  // The handler runs without the lock, so that it may script this responder itself.
  if (handler) {
    if (std::optional<HartDecision> decided = handler(request)) return *decided;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  auto queued = queued_.find(request.kind);
  // A used-up queue stays in the map as an empty deque, so finding the kind is not enough before
  // calling front().
  if (queued != queued_.end() && !queued->second.empty()) {
    HartDecision next = std::move(queued->second.front());
    queued->second.pop_front();
    return next;
  }
  if (request.kind == HartRequestKind::Transaction) {
    auto command = commands_.find(request.commandNumber);
    if (command != commands_.end()) return command->second;
  }
  auto standing = standing_.find(request.kind);
  if (standing != standing_.end()) return standing->second;
  return HartDecision::Accept();
}

}  // namespace frame
