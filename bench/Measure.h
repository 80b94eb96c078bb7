// Measuring helpers of the benchmark: wall and process CPU clocks, medians, resident memory, and
// the tables the program prints (as text and as JSON).
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace bench {

// Wall time and the process's CPU time (all its threads), in seconds.
double WallSeconds();
double ProcessCpuSeconds();

// Wall and CPU time of one run of work.
struct Timing {
  double wall = 0;
  double cpu = 0;
};
Timing Time(const std::function<void()>& work);

// The median of the values (the mean of the middle two for an even count); 0 for none.
double Median(std::vector<double> values);

// Resident memory of the process in bytes, from /proc/self/statm.
size_t ResidentBytes();

// A table of figures: rows of a label and one cell per column.
struct Table {
  std::string title;
  std::string note;  // printed under the table
  std::vector<std::string> columns;
  struct Row {
    std::string label;
    std::vector<double> values;
  };
  std::vector<Row> rows;
  int decimals = 3;

  void Add(std::string label, std::vector<double> values) { rows.push_back({std::move(label), std::move(values)}); }
  void Print(std::ostream& out) const;
  void PrintJson(std::ostream& out) const;
};

}  // namespace bench
