// The command-line frame as a user runs it: the whole sequence against the real library, its
// output and its exit code, with the defaults, with each device type, with an FDT 1.2 frame,
// with a tag and an address set by the frame, and with bad input.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#ifdef VALVEPOS_FRAME_PATH
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int exitCode = -1;
  std::string output;  // stdout and stderr
};

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class MainJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/valvepos-mainjob-XXXXXX";
    folder_ = mkdtemp(pattern);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  // The program with the arguments, its registry and its log in the test's folder.
  ProgramRun Start(const std::vector<std::string>& arguments, bool ownRegistry = true) {
    std::string command = "XDG_DATA_HOME=" + Quote((folder_ / "data").string()) + " " + Quote(VALVEPOS_FRAME_PATH);
    if (ownRegistry) command += " --registry " + Quote((folder_ / "registry.reg").string());
    for (const std::string& argument : arguments) command += " " + Quote(argument);
    command += " 2>&1";
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }
  fs::path folder_;
};

const char* const kDeviceTypes[] = {"MXT110-V2 <Rev1>", "MXT210-V2 <Rev1>", "MXT310-V2 <Rev1>", "MXR140-V2 <Rev1>"};
const char kList[] = "MXT110-V2 <Rev1>, MXT210-V2 <Rev1>, MXT310-V2 <Rev1>, MXR140-V2 <Rev1>";

struct MainJobCase {
  std::string name;
  std::vector<std::string> arguments;
  int exitCode;
  std::vector<std::string> printed;  // each stands in the output
};

void PrintTo(const MainJobCase& c, std::ostream* os) { *os << c.name; }

class MainJobRunTest : public MainJobTest, public ::testing::WithParamInterface<MainJobCase> {};

TEST_P(MainJobRunTest, EndsWithItsExitCodeAndPrintsWhatTheFrameReceived) {
  const MainJobCase& c = GetParam();
  const ProgramRun run = Start(c.arguments);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
  for (const std::string& text : c.printed) EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
  // The DTM sets up its device model for every device type.
  EXPECT_EQ(run.output.find("No Device Model available"), std::string::npos) << run.output;
}

std::vector<MainJobCase> Cases() {
  const std::string identical = "bytes, identical";
  std::vector<MainJobCase> cases = {
      {"Defaults",
       {},
       0,
       {"FDT 1.2.1 frame, schema folder", std::string("device types: ") + kList, "InitNew MXT110-V2 <Rev1>: accepted",
        "3 fdtOnlineParameterize disabled",
        "3 fdtOnlineParameterize enabled", "slave address 0, data set transient", identical,
        "HART requests on the channel: 0", "Transactions served by the simulated device: 0\n"}},
      {"Fdt12",
       {"--fdt", "1.2"},
       0,
       {"FDT 1.2 frame, schema folder", "FDTSchemas/1.2,", std::string("device types: ") + kList,
        "InitNew MXT110-V2 <Rev1>: accepted", "SetCommunication (HART channel, FDT 1.2;", identical}},
      {"TagAndAddress",
       {"--tag", "T", "--address", "3"},
       0,
       {"SetParameters (tag T, slave address 3): accepted", "  the DTM reports: save requested (saved)",
        "simulated MXT110-V2 <Rev1> at address 3",
        "Parameters after reload: tag T, device type MXT110-V2 <Rev1>, slave address 3 (same as before)", identical}},
      {"UnknownDeviceType",
       {"--device-type", "MXT999-V2 <Rev1>"},
       2,
       {"unknown device type \"MXT999-V2 <Rev1>\"", std::string("the DTM offers: ") + kList, "usage:"}},
      {"BadOption", {"--fdt", "2.0"}, 2, {"--fdt takes 1.2 or 1.2.1", "usage:"}},
      {"AddressOutOfRange", {"--address", "64"}, 2, {"--address takes a polling address from 0 to 63", "usage:"}},
  };
  for (const char* type : kDeviceTypes) {
    std::string name = std::string("DeviceType") + type;
    name.erase(name.find('-'));
    cases.push_back({name,
                     {"--device-type", type},
                     0,
                     {std::string("InitNew ") + type + ": accepted", std::string("device type ") + type, identical}});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Runs, MainJobRunTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<MainJobCase>& info) { return info.param.name; });

TEST_F(MainJobTest, UnwritableRegistryEndsWithOneAndNamesTheRegistration) {
  // A registry file below a plain file can be neither created nor written.
  const fs::path blocker = folder_ / "plain-file";
  FILE* f = fopen(blocker.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  const ProgramRun run = Start({"--registry", (blocker / "registry.reg").string()}, false);
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("FAILED: registering "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("libValvePosDtm.so"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("The DTM's log: "), std::string::npos) << run.output;
}

}  // namespace
#endif  // VALVEPOS_FRAME_PATH
