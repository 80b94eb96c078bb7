// Table 1: the cost of a HART transaction on the DTM's side.
#pragma once

#include "bench/Measure.h"

namespace bench {

struct HartBenchSettings {
  int transactions = 500;  // per run
  int runs = 5;            // the figures are the medians of the runs
};

// Sends the transactions of commands 0 and 3 from the DTM's synchronous HART access through the
// communication provider and the stand-in frame's channel to the simulated device, and the same
// ones straight to the channel from a minimal sink. False with a message when a step failed.
bool RunHartBench(const HartBenchSettings& settings, Table& table, std::string& error);

}  // namespace bench
