// Table 4: the documents the DTM builds and reads, beside libxml2 parsing the same text.
#pragma once

#include <string>

#include "bench/Measure.h"

namespace bench {

struct DocumentBenchSettings {
  int repeats = 200;  // per run, per document
  int runs = 5;
};

// The information document comes from a configured DTM instance (the DTM library registered).
bool RunDocumentBench(const DocumentBenchSettings& settings, Table& table, std::string& error);

}  // namespace bench
