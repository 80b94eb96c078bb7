// valvepos-bench: what the DTM's own work costs beside the wire and the frame. Prints one table
// (each figure the median of several runs) and with --json FILE writes the same figures as JSON.
//
// Exit codes: 0 every measurement ran; 1 one failed (the step is printed); 2 bad options.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "bench/DocumentBench.h"
#include "bench/HartBench.h"
#include "bench/Measure.h"
#include "bench/ProjectBench.h"
#include "platform/com/ComApi.h"

namespace {

struct Options {
  bool quick = false;
  // Empty means that no JSON file is written, which is why ParseOptions refuses an empty file
  // name.
  std::string json;
};

void Usage(std::ostream& out) {
  out << "usage: valvepos-bench [--quick] [--json FILE]\n"
         "  --quick      few transactions, instances and runs (a smoke run, not figures to compare)\n"
         "  --json FILE  also write the figures to FILE as JSON\n";
}

// False with a message for a bad option; false with none for --help.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--quick") {
      options.quick = true;
    } else if (option == "--json") {
      if (i + 1 >= argc || !*argv[i + 1]) {
        error = "--json needs a file name";
        return false;
      }
      // Steps past the file name, so that the loop does not read it as an option of its own.
      options.json = argv[++i];
    } else if (option == "--help" || option == "-h") {
      // The empty text is the signal for help: main then prints the usage to standard output and
      // returns 0, where a message leads to standard error and exit code 2.
      error.clear();
      return false;
    } else {
      error = "unknown option " + option;
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) {
    if (error.empty()) {
      Usage(std::cout);
      return 0;
    }
    std::cerr << "valvepos-bench: " << error << "\n";
    Usage(std::cerr);
    return 2;
  }
  // The registry file: the one the environment names, else the program's own.
  if (!std::getenv("VALVEPOS_REGISTRY") || !*std::getenv("VALVEPOS_REGISTRY"))
    setenv("VALVEPOS_REGISTRY", VALVEPOS_BENCH_REGISTRY, 1);
  // Must come before the benchmarks, which create COM objects. A failed start returns without
  // CoUninitialize, because only a successful one has to be balanced.
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    std::cerr << "valvepos-bench: COM does not start\n";
    return 1;
  }
  // The standard library may return 0 here when the number of cores cannot be determined.
  const unsigned cores = std::thread::hardware_concurrency();
  std::cout << "valvepos-bench" << (options.quick ? " --quick" : "") << ": " << cores << " cores, "
            << VALVEPOS_BENCH_BUILD_TYPE << " build\n\n";

  std::vector<bench::Table> tables;
  int code = 0;
  // The benchmark runs while the arguments of this call are evaluated, so its table and the shared
  // error text are filled before the body reads them. A failed benchmark sets the exit code and
  // leaves its table out of both outputs, but the later ones still run.
  auto report = [&](const char* what, bool ok, bench::Table& table) {
    if (!ok) {
      std::cout << "FAILED: " << what << ": " << error << "\n";
      code = 1;
      return;
    }
    table.Print(std::cout);
    tables.push_back(table);
  };

  bench::HartBenchSettings hart;
  if (options.quick) {
    hart.transactions = 20;
    hart.runs = 3;
  }
  bench::Table hartTable;
  report("HART transactions", bench::RunHartBench(hart, hartTable, error), hartTable);

  bench::ProjectBenchSettings project;
  if (options.quick) {
    project.instanceCounts = {1, 10};
    project.runs = 1;
    project.roundTrips = 5;
    project.dataSetRuns = 1;
  }
  // The three benchmarks below depend on the registration. When it fails they are skipped, while
  // the HART figures already taken are kept and still reach the JSON file.
  if (!bench::RegisterDtm(error)) {
    std::cout << "FAILED: " << error << "\n";
    code = 1;
  } else {
    bench::Table instances;
    report("instances", bench::RunInstanceBench(project, instances, error), instances);
    bench::Table dataSet;
    report("data set", bench::RunDataSetBench(project, dataSet, error), dataSet);
    bench::DocumentBenchSettings documents;
    if (options.quick) {
      documents.repeats = 5;
      documents.runs = 1;
    }
    bench::Table documentTable;
    report("documents", bench::RunDocumentBench(documents, documentTable, error), documentTable);
  }

  if (!options.json.empty()) {
    std::ofstream out(options.json);
    // "complete" reflects the measurements only, since the exit code is read before the file
    // itself is checked. With a failed step the file holds just the tables that succeeded.
    out << "{\"cores\": " << cores << ", \"quick\": " << (options.quick ? "true" : "false")
        << ", \"build\": \"" << VALVEPOS_BENCH_BUILD_TYPE << "\", \"complete\": " << (code == 0 ? "true" : "false")
        << ", \"tables\": [";
    for (size_t i = 0; i < tables.size(); ++i) {
      if (i) out << ", ";
      tables[i].PrintJson(out);
    }
    out << "]}\n";
    // A file that could not be opened leaves the stream failed and the writes above without
    // effect, so this one test covers that case too.
    if (!out) {
      std::cerr << "valvepos-bench: cannot write " << options.json << "\n";
      code = 1;
    }
  }
  // Lets COM unload servers no longer in use while it is still initialized, hence before
  // CoUninitialize.
  CoFreeUnusedLibraries();
  CoUninitialize();
  return code;
}
