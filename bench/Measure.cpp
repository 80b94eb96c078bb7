/*
 * Reads the clocks and the memory figure, reduces repeated figures to a median, and writes a table
 * as aligned text or as JSON. Cells belong to columns by position alone, and both writers leave
 * out cells beyond the last column.
 */
#include "bench/Measure.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <sstream>

namespace bench {

namespace {

double ClockSeconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonNumber(double value) {
  // JSON has no notation for infinity or NaN.
  if (!std::isfinite(value)) return "null";
  std::ostringstream out;
  out << std::setprecision(9) << value;
  return out.str();
}

}  // namespace

// The monotonic clock does not jump when the system time is set; its start is arbitrary, so only
// differences mean anything.
double WallSeconds() { return ClockSeconds(CLOCK_MONOTONIC); }
double ProcessCpuSeconds() { return ClockSeconds(CLOCK_PROCESS_CPUTIME_ID); }

// If work throws, the exception passes through and there is no timing.
Timing Time(const std::function<void()>& work) {
  const double wall = WallSeconds();
  const double cpu = ProcessCpuSeconds();
  work();
  return {WallSeconds() - wall, ProcessCpuSeconds() - cpu};
}

// Takes a copy, so sorting leaves the caller's order alone. For 4, 1, 3, 2 the middle index is 2
// and the result (2 + 3) / 2 = 2.5.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

size_t ResidentBytes() {
  // statm: size resident shared text lib data dt, in pages.
  std::ifstream statm("/proc/self/statm");
  // Both stay 0 if the file cannot be read, and so does the result. Otherwise 2560 resident pages
  // of 4096 bytes give 10485760.
  size_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

void Table::Print(std::ostream& out) const {
  std::vector<std::vector<std::string>> cells;
  std::vector<size_t> widths;
  // Index 0 is the label's width and i + 1 that of column i. All cells are formatted before
  // anything is printed, since one long cell widens its whole column.
  widths.push_back(0);
  for (const Row& row : rows) widths[0] = std::max(widths[0], row.label.size());
  for (const std::string& column : columns) widths.push_back(column.size());
  for (const Row& row : rows) {
    std::vector<std::string> line;
    for (size_t i = 0; i < row.values.size(); ++i) {
      std::ostringstream text;
      text << std::fixed << std::setprecision(decimals) << row.values[i];
      line.push_back(text.str());
      if (i + 1 < widths.size()) widths[i + 1] = std::max(widths[i + 1], line.back().size());
    }
    cells.push_back(std::move(line));
  }
  out << title << "\n";
  // Left alignment holds for the label only; std::right stays in force for the cells after it,
  // while setw must be given anew for each.
  out << "  " << std::left << std::setw(static_cast<int>(widths[0])) << "" << std::right;
  for (size_t i = 0; i < columns.size(); ++i) out << "  " << std::setw(static_cast<int>(widths[i + 1])) << columns[i];
  out << "\n";
  for (size_t r = 0; r < rows.size(); ++r) {
    out << "  " << std::left << std::setw(static_cast<int>(widths[0])) << rows[r].label << std::right;
    for (size_t i = 0; i < cells[r].size() && i + 1 < widths.size(); ++i)
      out << "  " << std::setw(static_cast<int>(widths[i + 1])) << cells[r][i];
    out << "\n";
  }
  if (!note.empty()) out << "  " << note << "\n";
  out << "\n";
}

void Table::PrintJson(std::ostream& out) const {
  out << "{\"title\": " << JsonString(title) << ", \"rows\": [";
  for (size_t r = 0; r < rows.size(); ++r) {
    out << (r ? ", " : "") << "{\"label\": " << JsonString(rows[r].label);
    // A row with fewer values than columns simply lacks the last keys. Values ignore decimals and
    // keep nine significant digits.
    for (size_t i = 0; i < rows[r].values.size() && i < columns.size(); ++i)
      out << ", " << JsonString(columns[i]) << ": " << JsonNumber(rows[r].values[i]);
    out << "}";
  }
  out << "]}";
}

}  // namespace bench
