// The command-line frame as a user runs it: the whole sequence against the real library, its
// output and its exit code, with the defaults, with each device type, with an FDT 1.2 frame,
// with a tag and an address set by the frame, with device methods and their answers, and with bad
// input. The HART transactions of the upload and the download are derived here from the device's
// two lists and the simulated device's factory values, independently of the DTM's code.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "frame/SimulatedHartDevice.h"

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
  // The program with the arguments, its registry and its log in the test's folder, the input as
  // its standard input.
  ProgramRun Start(const std::vector<std::string>& arguments, bool ownRegistry = true, const std::string& input = "") {
    const fs::path inputFile = folder_ / "input.txt";
    std::ofstream(inputFile) << input;
    std::string command = "XDG_DATA_HOME=" + Quote((folder_ / "data").string()) + " " + Quote(VALVEPOS_FRAME_PATH);
    if (ownRegistry) command += " --registry " + Quote((folder_ / "registry.reg").string());
    for (const std::string& argument : arguments) command += " " + Quote(argument);
    command += " < " + Quote(inputFile.string()) + " 2>&1";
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

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The rest of the line that begins with the prefix (after it), or nothing.
std::optional<std::string> LineAfter(const std::string& output, const std::string& prefix) {
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  return std::nullopt;
}
// The line that follows the line beginning with the prefix.
std::optional<std::string> NextLine(const std::string& output, const std::string& prefix) {
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind(prefix, 0) == 0) return std::getline(lines, line) ? std::optional<std::string>(line) : std::nullopt;
  return std::nullopt;
}
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}
std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// ------------------------------------------------------------------------------------------------
// The transactions of an upload and a download, derived from the device's lists: the first read
// or write command of each entry and when the entry sends it.

enum class When {
  Always,
  Never,            // no read command, or a parameter the device only reads out (handling read)
  Characteristic,   // visible only while valve_chara_byte is 3
  ActuatorSize,     // visible only while actuator_size is 0
  Mode,             // writable only in instrument mode 0
  ModeSize,         // both of the last two
  ModeCharacteristic,
};
struct ListEntry {
  int position;
  const char* parameter;
  const char* command;  // "208/16": command 208, transaction 16
  When when;
};

const ListEntry kUploadList[] = {
    {1, "f_inst_mode", "196", When::Always}, {2, "actuator_size", "133", When::Always},
    {3, "rlm_in2_data4", "142", When::Characteristic}, {4, "rlm_in5_data4", "144", When::Characteristic},
    {5, "rlm_in9_data4", "146", When::Characteristic}, {6, "rlm_in13_data4", "148", When::Characteristic},
    {7, "rlm_out2_data4", "150", When::Characteristic}, {8, "rlm_out5_data4", "152", When::Characteristic},
    {9, "rlm_out9_data4", "154", When::Characteristic}, {10, "rlm_out13_data4", "156", When::Characteristic},
    {11, "f_cutoff_low", "204", When::Always}, {12, "f_cutoff_high", "202", When::Always},
    {13, "v_cycle_lo", "208/10", When::Always}, {14, "v_cycle_hi", "208/9", When::Always},
    {15, "v_travel_seg2", "208/16", When::Always}, {16, "v_travel_seg5", "208/17", When::Always},
    {17, "v_travel_seg9", "208/18", When::Always}, {18, "v_travel_seg13", "208/19", When::Always},
    {19, "v_deviation_threshold_minus", "208/31", When::Always}, {20, "v_deviation_threshold_plus", "208/30", When::Always},
    {21, "v_temp_threshold_lo", "208/35", When::Always}, {22, "v_temp_threshold_hi", "208/34", When::Always},
    {23, "mxt_cmd_num", "", When::Never}, {24, "rlm_fail_safe_direction", "135", When::Always},
    {25, "rlm_iin_ma_data4", "164", When::Always}, {26, "p_data4", "138", When::ActuatorSize},
    {27, "ge_data4", "140", When::ActuatorSize}, {28, "rlm_shut_degree_data4", "158", When::Always},
    {29, "sensor_value", "1", When::Always}, {30, "sensor_units", "1", When::Always},
    {31, "sensor_damping_value", "15", When::Always}, {32, "input_percent_range", "2", When::Always},
    {33, "f_iin_ma", "193", When::Always}, {34, "f_travel_persent", "194", When::Always},
    {35, "f_drive_signal_persent", "195", When::Always}, {36, "f_iin_range_high", "198", When::Always},
    {37, "f_iin_range_low", "200", When::Always}, {38, "f_temp_degc", "206", When::Always},
    {39, "vf_factory_num", "192", When::Always}, {40, "v_stick_slip_N", "208/0", When::Always},
    {41, "v_stick_slip_X", "208/1", When::Always}, {42, "v_stick_slip_count", "208/2", When::Always},
    {43, "v_stick_slip_count_threshold", "208/4", When::Always}, {44, "v_stick_slip_xy_threshold", "208/3", When::Always},
    {45, "v_total_stroke", "208/5", When::Always}, {46, "v_total_stroke_DB", "208/6", When::Always},
    {47, "v_total_stroke_threshold", "208/7", When::Always}, {48, "vf_cycle_count", "208/8", When::Always},
    {49, "v_cycle_count_threshold", "208/11", When::Always}, {50, "v_travel_err_db_puls", "208/20", When::Always},
    {51, "v_travel_err_db_minus", "208/21", When::Always}, {52, "vf_travel_err_db_time", "208/22", When::Always},
    {53, "v_travel_err", "208/23", When::Always}, {54, "v_shut_off_threshold", "208/24", When::Always},
    {55, "v_shut_off_count", "208/25", When::Always}, {56, "v_max_speed_threshold_plus", "208/26", When::Always},
    {57, "v_max_speed_threshold_minus", "208/27", When::Always}, {58, "v_max_speed_plus", "208/28", When::Always},
    {59, "v_max_speed_minus", "208/29", When::Always}, {60, "vf_deviation_time", "208/32", When::Always},
    {61, "v_deviation_value", "208/33", When::Always}, {62, "vf_temp_time", "208/36", When::Always},
    {63, "v_temp_value", "208/37", When::Always}, {64, "v_diag_alarm_stick_slip_enabled", "188", When::Always},
    {65, "v_read_value_maintenance_required", "251", When::Always}, {66, "v_travel_rate_count1", "130/8", When::Always},
    {67, "response_code", "", When::Never}, {68, "manufacturer_id", "0", When::Always},
    {69, "tag", "13", When::Always}, {70, "message", "12", When::Always},
    {71, "final_assembly_number", "16", When::Always},
};

const ListEntry kDownloadList[] = {
    {1, "positioner_action_byte", "134", When::Mode}, {2, "rlm_persent_iil_data4", "161", When::Always},
    {3, "rlm_duty_drive_signal_data4", "163", When::Always}, {4, "p_data4", "139", When::ModeSize},
    {5, "ge_data4", "141", When::ModeSize}, {6, "rlm_shut_degree_data4", "159", When::Always},
    {7, "rlm_in1_data4", "143", When::ModeCharacteristic}, {8, "rlm_in5_data4", "145", When::ModeCharacteristic},
    {9, "rlm_in9_data4", "147", When::ModeCharacteristic}, {10, "rlm_in13_data4", "149", When::ModeCharacteristic},
    {11, "rlm_out1_data4", "151", When::ModeCharacteristic}, {12, "rlm_out5_data4", "153", When::ModeCharacteristic},
    {13, "rlm_out9_data4", "155", When::ModeCharacteristic}, {14, "rlm_out13_data4", "157", When::ModeCharacteristic},
    {15, "sensor_units", "44", When::Never}, {16, "sensor_damping_value", "34", When::Always},
    {17, "input_transfer_function", "47", When::Always}, {18, "input_upper_value", "35", When::Always},
    {19, "input_lower_value", "35", When::Always}, {20, "f_inst_mode", "197", When::Always},
    {21, "f_iin_range_high", "199", When::Mode}, {22, "f_iin_range_low", "201", When::Mode},
    {23, "f_cutoff_high", "203", When::Mode}, {24, "f_cutoff_low", "205", When::Mode},
    {25, "v_stick_slip_N", "209/0", When::Always}, {26, "v_stick_slip_X", "209/1", When::Never},
    {27, "v_stick_slip_count", "209/2", When::Never}, {28, "v_stick_slip_count_threshold", "209/4", When::Always},
    {29, "v_stick_slip_xy_threshold", "209/3", When::Always}, {30, "v_total_stroke", "209/5", When::Always},
    {31, "v_total_stroke_DB", "209/6", When::Always}, {32, "v_total_stroke_threshold", "209/7", When::Always},
    {33, "vf_cycle_count", "209/8", When::Always}, {34, "v_cycle_hi", "209/9", When::Always},
    {35, "v_cycle_lo", "209/10", When::Always}, {36, "v_cycle_count_threshold", "209/11", When::Always},
    {37, "v_travel_seg1", "209/16", When::Always}, {38, "v_travel_seg5", "209/17", When::Always},
    {39, "v_travel_seg9", "209/18", When::Always}, {40, "v_travel_seg13", "209/19", When::Always},
    {41, "v_travel_err_db_puls", "209/20", When::Always}, {42, "v_travel_err_db_minus", "209/21", When::Always},
    {43, "vf_travel_err_db_time", "209/22", When::Always}, {44, "v_travel_err", "209/23", When::Never},
    {45, "v_shut_off_threshold", "209/24", When::Always}, {46, "v_shut_off_count", "209/25", When::Always},
    {47, "v_max_speed_threshold_plus", "209/26", When::Always}, {48, "v_max_speed_threshold_minus", "209/27", When::Always},
    {49, "v_max_speed_plus", "209/28", When::Never}, {50, "v_max_speed_minus", "209/29", When::Never},
    {51, "v_deviation_threshold_plus", "209/30", When::Always}, {52, "v_deviation_threshold_minus", "209/31", When::Always},
    {53, "vf_deviation_time", "209/32", When::Always}, {54, "v_deviation_value", "209/33", When::Never},
    {55, "v_temp_threshold_hi", "209/34", When::Always}, {56, "v_temp_threshold_lo", "209/35", When::Always},
    {57, "vf_temp_time", "209/36", When::Always}, {58, "v_temp_value", "209/37", When::Never},
    {59, "v_diag_alarm_stick_slip_enabled", "189", When::Always}, {60, "v_write_ramp_time", "177", When::Always},
    {61, "v_travel_rate_count1", "131/8", When::Always}, {62, "polling_address", "6", When::Always},
    {63, "tag", "18", When::Always}, {64, "message", "17", When::Always},
    {65, "final_assembly_number", "19", When::Always},
};

struct FactoryValues {
  uint32_t characteristic, actuatorSize, mode;
};
FactoryValues Factory() {
  const frame::SimulatedHartDevice device;
  return {device.UnsignedField("valve_chara_byte"), device.UnsignedField("actuator_size"),
          device.UnsignedField("f_inst_mode")};
}

bool Sends(When when, const FactoryValues& v) {
  const bool characteristic = v.characteristic == 3, size = v.actuatorSize == 0, mode = v.mode == 0;
  switch (when) {
    case When::Always: return true;
    case When::Never: return false;
    case When::Characteristic: return characteristic;
    case When::ActuatorSize: return size;
    case When::Mode: return mode;
    case When::ModeSize: return mode && size;
    case When::ModeCharacteristic: return mode && characteristic;
  }
  return false;
}

// One command 0 of the identity check, then each entry that sends; reading v_travel_seg2 reads
// the whole of 208/16, whose v_travel_seg1 runs its pre-read method (130/8) first.
std::vector<std::string> Derived(const ListEntry* begin, const ListEntry* end, const FactoryValues& values) {
  std::vector<std::string> sequence = {"0"};
  int position = 0;
  for (const ListEntry* entry = begin; entry != end; ++entry) {
    EXPECT_EQ(entry->position, ++position) << entry->parameter;
    if (!Sends(entry->when, values)) continue;
    if (std::string(entry->command) == "208/16") sequence.push_back("130/8");
    sequence.push_back(entry->command);
  }
  return sequence;
}
std::vector<std::string> DerivedUpload() { return Derived(std::begin(kUploadList), std::end(kUploadList), Factory()); }
std::vector<std::string> DerivedDownload() {
  return Derived(std::begin(kDownloadList), std::end(kDownloadList), Factory());
}

TEST(MainJobDerivation, TheFactoryValuesGiveSeventyOneAndFiftyEight) {
  ASSERT_EQ(std::size(kUploadList), 71u);
  ASSERT_EQ(std::size(kDownloadList), 65u);
  EXPECT_EQ(DerivedUpload().size(), 71u);
  EXPECT_EQ(DerivedDownload().size(), 58u);
}

// The progress a transfer of n list entries reports: 0, then i / n x 100 truncated after each
// entry; an upload adds 99 before its 100.
std::vector<std::string> Progress(int entries, bool upload) {
  std::vector<std::string> percents = {"0"};
  for (int i = 0; i < entries; ++i) percents.push_back(std::to_string(i * 100 / entries));
  if (upload) percents.push_back("99");
  percents.push_back("100");
  return percents;
}

// Whether the DTM's layouts name method buttons, asked once with --list-methods.
struct MainJobCase {
  std::string name;
  std::vector<std::string> arguments;
  int exitCode;
  std::vector<std::string> printed;  // each stands in the output (before the table)
  std::vector<std::string> later;    // each stands in the output, from the table on
};

void PrintTo(const MainJobCase& c, std::ostream* os) { *os << c.name; }

class MainJobRunTest : public MainJobTest, public ::testing::WithParamInterface<MainJobCase> {};

TEST_P(MainJobRunTest, EndsWithItsExitCodeAndPrintsWhatTheFrameReceived) {
  const MainJobCase& c = GetParam();
  const ProgramRun run = Start(c.arguments);
  for (const std::string& text : c.printed) EXPECT_TRUE(Contains(run.output, text)) << text << "\n" << run.output;
  // The DTM sets up its device model for every device type.
  EXPECT_FALSE(Contains(run.output, "No Device Model available")) << run.output;
  EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
  for (const std::string& text : c.later) EXPECT_TRUE(Contains(run.output, text)) << text << "\n" << run.output;
}

std::vector<MainJobCase> Cases() {
  const std::string identical = "bytes, identical";
  std::vector<MainJobCase> cases = {
      {"Defaults",
       {},
       0,
       {"FDT 1.2.1 frame, schema folder", std::string("device types: ") + kList, "InitNew MXT110-V2 <Rev1>: accepted",
        "3 fdtOnlineParameterize disabled", "3 fdtOnlineParameterize enabled", "slave address 0, data set transient",
        "Function 3 (fdtOnlineParameterize): ValvePosDtm.Online.UICtrl hosted by the frame's console user interface; "
        "Init: accepted, registered with the DTM",
        "Parameters: tag FCV-101, device type MXT110-V2 <Rev1>, slave address 0, data set "},
       {identical, "Parameters after reload: tag FCV-101, device type MXT110-V2 <Rev1>, slave address 0 (same as before)"}},
      {"Fdt12",
       {"--fdt", "1.2"},
       0,
       {"FDT 1.2 frame, schema folder", "FDTSchemas/1.2,", std::string("device types: ") + kList,
        "InitNew MXT110-V2 <Rev1>: accepted", "SetCommunication (HART channel, FDT 1.2;"},
       {identical}},
      {"TagAndAddress",
       {"--tag", "T", "--address", "3"},
       0,
       {"SetParameters (tag T, slave address 3): accepted", "  the DTM reports: save requested (saved)",
        "simulated MXT110-V2 <Rev1> at address 3"},
       // The upload brings the device's tag into the DTM; the reload compares with that.
       {"Parameters after reload: tag FCV-101, device type MXT110-V2 <Rev1>, slave address 3 (same as before)",
        identical}},
      {"UnknownDeviceType",
       {"--device-type", "MXT999-V2 <Rev1>"},
       2,
       {"unknown device type \"MXT999-V2 <Rev1>\"", std::string("the DTM offers: ") + kList, "usage:"},
       {}},
      {"BadOption", {"--fdt", "2.0"}, 2, {"--fdt takes 1.2 or 1.2.1", "usage:"}, {}},
      {"AddressOutOfRange", {"--address", "64"}, 2, {"--address takes a polling address from 0 to 63", "usage:"}, {}},
      {"BadSet", {"--set", "=1"}, 2, {"--set takes NAME=VALUE", "usage:"}, {}},
      {"UnknownSetName", {"--set", "nosuch=1"}, 2, {"Data set (offline), ", "the data set has no parameter \"nosuch\"", "usage:"}, {}},
      {"UnknownMethod", {"--method", "nosuch"}, 2,
       {"--method names no method of the DTM: \"nosuch\"", "  pre_read_travel_seg (no menu entry", "usage:"}, {}},
  };
  for (const char* type : kDeviceTypes) {
    std::string name = std::string("DeviceType") + type;
    name.erase(name.find('-'));
    cases.push_back({name,
                     {"--device-type", type},
                     0,
                     {std::string("InitNew ") + type + ": accepted", std::string("device type ") + type},
                     {identical}});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Runs, MainJobRunTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<MainJobCase>& info) { return info.param.name; });

// The defaults with each device type and with an FDT 1.2 frame: every step of the device work.
class MainJobDeviceWorkTest : public MainJobTest, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(MainJobDeviceWorkTest, UploadsRunsTheMethodEditsDownloadsAndReadsBack) {
  const ProgramRun run = Start(GetParam());
  const std::string& out = run.output;
  EXPECT_EQ(DerivedUpload().size(), 71u);
  EXPECT_EQ(LineAfter(out, "HART transactions served for the upload: "), std::optional<std::string>("71")) << out;
  EXPECT_EQ(NextLine(out, "HART transactions served for the upload: "), "  " + Joined(DerivedUpload())) << out;
  EXPECT_EQ(LineAfter(out, "Upload: accepted; progress "), Joined(Progress(71, true))) << out;
  EXPECT_TRUE(Contains(out, "  the DTM reports: ")) << out;
  EXPECT_TRUE(Contains(out, "upload finished (success)")) << out;
  // The method without pages: the pre-read's one transaction and the ratios of the counters 1, 1, 2.
  EXPECT_TRUE(Contains(out, "Method pre_read_travel_seg: started\n  ended after 0 pages; HART transactions: 1 (130/8)\n"))
      << out;
  const std::optional<std::string> events = LineAfter(out, "  parameter events: ");
  ASSERT_TRUE(events) << out;
  for (int i = 1; i <= 16; ++i) {
    const std::string value = i <= 2 ? "25.00" : i == 3 ? "50.00" : "0.00";
    EXPECT_TRUE(Contains(*events + ",", "v_travel_rate_ratio" + std::to_string(i) + " " + value + " ")) << i << "\n" << *events;
  }

  EXPECT_EQ(run.exitCode, 0) << out;
  // One row per parameter the views show.
  const std::optional<std::string> count = LineAfter(out, "Data set (offline), ");
  ASSERT_TRUE(count) << out;
  size_t rows = 0;
  {
    std::istringstream lines(out);
    std::string line;
    const std::regex row("^    [0-9]+ [a-zA-Z_0-9]+ .*");
    while (std::getline(lines, line)) rows += std::regex_match(line, row);
  }
  EXPECT_EQ(std::to_string(rows) + " parameters:", *count) << out;
  EXPECT_TRUE(Contains(out, "\n    2 tag FCV-101\n")) << out;
  EXPECT_TRUE(Contains(out, "\n    152 vf_deviation_time 30.00 s\n")) << out;
  EXPECT_TRUE(Contains(out, "Offline edit vf_deviation_time = 2.5: accepted (30.00 -> 2.50 s); committed\n")) << out;
  EXPECT_EQ(LineAfter(out, "HART transactions served for the download: "), std::optional<std::string>("58")) << out;
  EXPECT_EQ(NextLine(out, "HART transactions served for the download: "), "  " + Joined(DerivedDownload())) << out;
  EXPECT_EQ(LineAfter(out, "Download: accepted; progress "), Joined(Progress(65, false))) << out;
  const std::optional<std::string> readBack = LineAfter(out, "Read back vf_deviation_time from the device: 2.50 s");
  ASSERT_TRUE(readBack) << out;
  EXPECT_TRUE(Contains(*readBack, ", as set (HART transactions: ")) << *readBack;
  EXPECT_TRUE(Contains(*readBack, "; the simulated device holds 40 20 00 00")) << *readBack;
  EXPECT_TRUE(Contains(out, "values as before the save (vf_deviation_time 2.50 s)\n")) << out;
  EXPECT_TRUE(Contains(out, "bytes, identical")) << out;
  // The device served nothing the printed sequences do not name.
  const std::string readSequence = readBack->substr(readBack->find("HART transactions: ") + 19);
  const size_t readCount = Words(readSequence.substr(0, readSequence.find(')'))).size();
  const std::optional<std::string> total = LineAfter(out, "Transactions served by the simulated device: ");
  ASSERT_TRUE(total) << out;
  EXPECT_EQ(std::stoul(*total), 71u + 1u + 58u + readCount) << out;
}

INSTANTIATE_TEST_SUITE_P(Defaults, MainJobDeviceWorkTest,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--fdt", "1.2"},
                                           std::vector<std::string>{"--device-type", kDeviceTypes[1]},
                                           std::vector<std::string>{"--device-type", kDeviceTypes[2]},
                                           std::vector<std::string>{"--device-type", kDeviceTypes[3]}));

TEST_F(MainJobTest, ListMethodsPrintsTheMenuMethodsAndThePreReadWithoutCommunication) {
  const ProgramRun run = Start({"--list-methods"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_FALSE(Contains(run.output, "SetCommunication")) << run.output;
  EXPECT_TRUE(Contains(run.output, "  pre_read_travel_seg (no menu entry; it runs when v_travel_seg1 is read from the device)"))
      << run.output;
  for (const char* method : {"auto_setup_method", "input_sig_calib_4ma_method", "input_sig_calib_20ma_method",
                             "angle_adjust_method", "manual_adjust_method", "dmy_input_sig_method", "dmy_drive_sig_method",
                             "user_data_save_method", "reset_correct_method", "dp_clear_stick_slip_count_method",
                             "dp_max_travel_data_clear_method", "clear_travel_rate_count_method"})
    EXPECT_TRUE(Contains(run.output, std::string("  ") + method + " \"")) << method << "\n" << run.output;
}

// Methods with pages, answered by options or by standard input: what the method block prints.
struct MethodCase {
  std::string name;
  std::vector<std::string> arguments;
  std::string input;
  int exitCode;
  std::vector<std::string> printed;
};
void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.name; }

class MainJobMethodTest : public MainJobTest, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(MainJobMethodTest, PrintsThePagesTheAnswersAndTheTransactions) {
  const MethodCase& c = GetParam();
  const ProgramRun run = Start(c.arguments, true, c.input);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
  for (const std::string& text : c.printed) EXPECT_TRUE(Contains(run.output, text)) << text << "\n" << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, MainJobMethodTest,
    ::testing::Values(
        MethodCase{"StickSlipByOptions",
                   {"--method", "dp_clear_stick_slip_count_method", "--answer", "ok", "--answer", "ok"},
                   "",
                   0,
                   {"  page 2: ", "] -> ok (option)\n  ended after 2 pages; HART transactions: 3 (196 208/2 209/2)\n"}},
        MethodCase{"TravelRateByInput",
                   {"--method", "clear_travel_rate_count_method"},
                   "ok\nok\n",
                   0,
                   {"] -> ok (input)\n  ended after 2 pages; HART transactions: 1 (184)\n"}},
        MethodCase{"ManualAdjustment",
                   {"--method", "manual_adjust_method", "--answer", "ok", "--answer", "0", "--answer", "ok", "--answer",
                    "ok", "--answer", "ok", "--answer", "2"},
                   "",
                   0,
                   {"] -> 0 (option)\n", "  ended after 6 pages; HART transactions: 3 (196 194 165)\n"}},
        MethodCase{"EndOfInputCancels",
                   {"--method", "manual_adjust_method"},
                   "",
                   0,
                   {"  page 1: ", " -> end of input\n", "  cancelled; ended after 1 page; HART transactions: 0\n"}},
        MethodCase{"AnAnswerThatFitsNoButton",
                   {"--method", "dp_clear_stick_slip_count_method", "--answer", "7"},
                   "",
                   2,
                   {"\"7\" fits no control of page 1 (", "usage:"}},
        MethodCase{"AValueTheDtmRefuses",
                   {"--method", "none", "--set", "vf_deviation_time=abc"},
                   "",
                   1,
                   {"FAILED: IParameterAccess::SetEngineeringValue (offline) vf_deviation_time = abc: the DTM answers: "}}),
    [](const ::testing::TestParamInfo<MethodCase>& info) { return info.param.name; });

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
