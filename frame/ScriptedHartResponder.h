// A responder that answers as a test scripts it: per request kind, per HART command, queued for
// the next request only, or computed by a handler. Without a script every request is answered
// at once with the regular answer (a transaction with its own command number, no data, device
// status 0 and response code 0). It also counts what it was asked.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "frame/HartResponder.h"

namespace frame {

class ScriptedHartResponder : public IHartResponder {
 public:
  using Handler = std::function<std::optional<HartDecision>(const HartRequest&)>;

  // The standing decision for requests of a kind (for transactions: of every command that has
  // no decision of its own).
  void SetDecision(HartRequestKind kind, HartDecision decision);
  // The standing decision for transactions of one command.
  void SetCommandDecision(BYTE commandNumber, HartDecision decision);
  // A decision for the next request of the kind only; queued decisions are used in order and go
  // before the standing ones.
  void QueueDecision(HartRequestKind kind, HartDecision decision);
  // Asked first for every request; a decision it gives goes before all scripted ones.
  void SetHandler(Handler handler);
  // Forgets every script (the handler too).
  void Clear();

  // The requests it was asked about, in order.
  std::vector<HartRequest> Asked() const;

  HartDecision Decide(const HartRequest& request) override;

 private:
  mutable std::mutex mutex_;
  std::map<HartRequestKind, HartDecision> standing_;
  std::map<BYTE, HartDecision> commands_;
  std::map<HartRequestKind, std::deque<HartDecision>> queued_;
  Handler handler_;
  std::vector<HartRequest> asked_;
};

}  // namespace frame
