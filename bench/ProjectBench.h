// Tables 2 and 3: DTM instances in a project of the stand-in frame, and their data sets.
#pragma once

#include <string>
#include <vector>

#include "bench/Measure.h"

namespace bench {

struct ProjectBenchSettings {
  std::vector<int> instanceCounts = {1, 10, 100};
  int runs = 3;           // instance runs; the figures are the medians
  int roundTrips = 50;    // data-set save and load round trips per run
  int dataSetRuns = 5;
};

// Registers the DTM and the support library in the process's registry file; false with a message.
bool RegisterDtm(std::string& error);

// Table 2: creation up to Config (InitNew, Environment, InitNew of the device type, Config) of
// 1, 10 and 100 instances in one project, resident memory per instance, release of all of them.
// Tables 2 and 3 fail when an instance they made is still alive after its release.
bool RunInstanceBench(const ProjectBenchSettings& settings, Table& table, std::string& error);

// Table 3: Save of a configured DTM's data set into a stream and Load of it into a new instance
// (one the frame opens from the saved data set, configures and releases).
bool RunDataSetBench(const ProjectBenchSettings& settings, Table& table, std::string& error);

}  // namespace bench
