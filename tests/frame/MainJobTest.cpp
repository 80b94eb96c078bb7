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
#include "support/TransferLists.h"

#ifdef VALVEPOS_FRAME_PATH
namespace {

namespace fs = std::filesystem;

// Holds what one run leaves behind. The exit code stays -1 if the shell cannot be started, which
// no test here expects, so such a run fails its check on the code.
struct ProgramRun {
  int exitCode = -1;
  std::string output;  // stdout and stderr
};

// Makes one shell word of the text. A single quote inside closes the quoted part, adds an escaped
// quote and opens a new part: it's becomes 'it'\''s'. The device type names need this, since the
// shell would take their blank as a separator and their < and > as redirections.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Gives each test a folder of its own, so a registry, log or input file from one run cannot
// influence another. Start builds its paths from folder_, so it relies on SetUp having run.
class MainJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/valvepos-mainjob-XXXXXX";
    folder_ = mkdtemp(pattern);
  }
  void TearDown() override {
    // With the error code passed in, remove_all reports a failed deletion there instead of
    // throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  // The program with the arguments, its registry and its log in the test's folder, the input as
  // its standard input.
  ProgramRun Start(const std::vector<std::string>& arguments, bool ownRegistry = true, const std::string& input = "") {
    const fs::path inputFile = folder_ / "input.txt";
    // The unnamed stream is closed at the end of this statement, so the text is in the file before
    // the shell opens it. An empty input gives a file that ends at once, and a program that asks
    // for an answer meets the end of input instead of waiting at a terminal.
    std::ofstream(inputFile) << input;
    // An assignment in front of the command holds for that command alone; the environment of the
    // test process stays as it is.
    std::string command = "XDG_DATA_HOME=" + Quote((folder_ / "data").string()) + " " + Quote(VALVEPOS_FRAME_PATH);
    // A test that passes its own --registry sets ownRegistry to false, so that the option does not
    // appear twice.
    if (ownRegistry) command += " --registry " + Quote((folder_ / "registry.reg").string());
    for (const std::string& argument : arguments) command += " " + Quote(argument);
    // popen connects standard output only; standard error is sent the same way so that messages
    // such as the usage text can be found in the output as well.
    command += " < " + Quote(inputFile.string()) + " 2>&1";
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    // The pipe is read to its end before it is closed. Closing it early could stop a program that
    // still has output to write.
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.output.append(buffer, n);
    // pclose waits for the shell and returns a wait status, from which the exit code still has to
    // be extracted.
    const int status = pclose(pipe);
    // A shell ended by a signal has no exit code and gives -1. If the shell reports that its
    // program was ended by a signal, the code is 128 plus the signal number, 139 for signal 11.
    // Neither can pass for the 0, 1 or 2 the tests expect.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }
  fs::path folder_;
};

// The first entry is the type the program uses without --device-type, as the Defaults case
// expects. The device work suite therefore names only the entries 1 to 3 and covers entry 0 with
// empty arguments.
const char* const kDeviceTypes[] = {"MXT110-V2 <Rev1>", "MXT210-V2 <Rev1>", "MXT310-V2 <Rev1>", "MXR140-V2 <Rev1>"};
// The same four names in the same order, joined as the program prints them. It is searched as one
// piece of text, so it must change together with the array above.
const char kList[] = "MXT110-V2 <Rev1>, MXT210-V2 <Rev1>, MXT310-V2 <Rev1>, MXR140-V2 <Rev1>";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The rest of the line that begins with the prefix (after it), or nothing.
std::optional<std::string> LineAfter(const std::string& output, const std::string& prefix) {
  // The first matching line wins. The prefix must stand at the very start, indentation included,
  // so callers write the leading blanks of "  parameter events: ". A line equal to the prefix
  // gives an empty string, which differs from nothing.
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  return std::nullopt;
}
// The line that follows the line beginning with the prefix.
std::optional<std::string> NextLine(const std::string& output, const std::string& prefix) {
  // Gives nothing in two cases: no line begins with the prefix, or the line that does is the last
  // one.
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind(prefix, 0) == 0) return std::getline(lines, line) ? std::optional<std::string>(line) : std::nullopt;
  return std::nullopt;
}
// Puts one blank between words and none at the ends, so "196" and "208/2" become "196 208/2"; an
// empty list gives an empty string.
std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// The transactions and the progress of an upload and a download (support/TransferLists.h).
using namespace transfer_lists;

// Checks the expectations themselves, without running the program. The 65 download entries come to
// 58 transactions, seven fewer, so the length of that list cannot stand in for the derived count.
TEST(MainJobDerivation, TheFactoryValuesGiveSeventyOneAndFiftyEight) {
  ASSERT_EQ(std::size(kUploadList), 71u);
  ASSERT_EQ(std::size(kDownloadList), 65u);
  EXPECT_EQ(DerivedUpload().size(), 71u);
  EXPECT_EQ(DerivedDownload().size(), 58u);
}

// Whether the DTM's layouts name method buttons, asked once with --list-methods.
struct MainJobCase {
  // Also becomes part of the test's name in gtest, so it must be unique and hold only letters,
  // digits and underscores.
  std::string name;
  std::vector<std::string> arguments;
  int exitCode;
  std::vector<std::string> printed;  // each stands in the output (before the table)
  std::vector<std::string> later;    // each stands in the output, from the table on
};

// gtest finds this function through the namespace of its argument and then prints the case's name
// in messages instead of the raw bytes of the struct.
void PrintTo(const MainJobCase& c, std::ostream* os) { *os << c.name; }

class MainJobRunTest : public MainJobTest, public ::testing::WithParamInterface<MainJobCase> {};

TEST_P(MainJobRunTest, EndsWithItsExitCodeAndPrintsWhatTheFrameReceived) {
  const MainJobCase& c = GetParam();
  const ProgramRun run = Start(c.arguments);
  // EXPECT lets the loop go on after a miss, so one run reports all the missing texts.
  for (const std::string& text : c.printed) EXPECT_TRUE(Contains(run.output, text)) << text << "\n" << run.output;
  // The DTM sets up its device model for every device type.
  EXPECT_FALSE(Contains(run.output, "No Device Model available")) << run.output;
  EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
  // Both lists are searched in the whole output, so a text passes wherever it stands; the order of
  // the printed lines is not checked here.
  for (const std::string& text : c.later) EXPECT_TRUE(Contains(run.output, text)) << text << "\n" << run.output;
}

std::vector<MainJobCase> Cases() {
  // Leaves out the number of bytes before it, so the size of the saved data may change without
  // breaking the cases.
  const std::string identical = "bytes, identical";
  // The cases that expect exit code 2 also expect the usage text. Their arguments break one rule
  // each: 64 lies just above the highest address 63, and "=1" has no name before the equals sign.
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
    // Cuts the name at its first hyphen, as gtest accepts no hyphen, blank or angle bracket:
    // "DeviceTypeMXT110-V2 <Rev1>" becomes "DeviceTypeMXT110". A type without a hyphen would make
    // erase throw, and two types with the same part before it would give a duplicate name.
    name.erase(name.find('-'));
    cases.push_back({name,
                     {"--device-type", type},
                     0,
                     {std::string("InitNew ") + type + ": accepted", std::string("device type ") + type},
                     {identical}});
  }
  return cases;
}

// The lambda replaces the running index with the case's name, so a single case can be picked with
// a gtest filter ending in "/Fdt12".
INSTANTIATE_TEST_SUITE_P(Runs, MainJobRunTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<MainJobCase>& info) { return info.param.name; });

// The defaults with each device type and with an FDT 1.2 frame: every step of the device work.
class MainJobDeviceWorkTest : public MainJobTest, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(MainJobDeviceWorkTest, UploadsRunsTheMethodEditsDownloadsAndReadsBack) {
  const ProgramRun run = Start(GetParam());
  const std::string& out = run.output;
  // Ties the literal 71 to the derived list, so that the count and the sequence checked next rest
  // on the same source.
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
  // The value is dereferenced below, so the test has to stop here if the line is absent.
  ASSERT_TRUE(events) << out;
  for (int i = 1; i <= 16; ++i) {
    // The counters 1, 1 and 2 add up to 4 and the other thirteen are 0, which gives 1/4 = 25 %, 25
    // %, 2/4 = 50 % and 0 %. The blank after the index keeps ratio 1 from matching 10 to 16.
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
    // A row is four blanks, a number, a name and the value. The whole output is scanned, so any
    // other line of this shape would be counted too and upset the comparison with the number in
    // the table's heading.
    const std::regex row("^    [0-9]+ [a-zA-Z_0-9]+ .*");
    while (std::getline(lines, line)) rows += std::regex_match(line, row);
  }
  EXPECT_EQ(std::to_string(rows) + " parameters:", *count) << out;
  // The line breaks on both sides make the whole line count, not just a part of it.
  EXPECT_TRUE(Contains(out, "\n    2 tag FCV-101\n")) << out;
  EXPECT_TRUE(Contains(out, "\n    152 vf_deviation_time 30.00 s\n")) << out;
  EXPECT_TRUE(Contains(out, "Offline edit vf_deviation_time = 2.5: accepted (30.00 -> 2.50 s); committed\n")) << out;
  EXPECT_EQ(LineAfter(out, "HART transactions served for the download: "), std::optional<std::string>("58")) << out;
  EXPECT_EQ(NextLine(out, "HART transactions served for the download: "), "  " + Joined(DerivedDownload())) << out;
  // The progress runs over the 65 entries of the list, not over the 58 transactions served.
  EXPECT_EQ(LineAfter(out, "Download: accepted; progress "), Joined(Progress(65, false))) << out;
  const std::optional<std::string> readBack = LineAfter(out, "Read back vf_deviation_time from the device: 2.50 s");
  ASSERT_TRUE(readBack) << out;
  EXPECT_TRUE(Contains(*readBack, ", as set (HART transactions: ")) << *readBack;
  // 40 20 00 00 is 2.5 as a big-endian IEEE 754 float: the exponent field 128 gives a factor of 2,
  // the fraction gives 1.25.
  EXPECT_TRUE(Contains(*readBack, "; the simulated device holds 40 20 00 00")) << *readBack;
  EXPECT_TRUE(Contains(out, "values as before the save (vf_deviation_time 2.50 s)\n")) << out;
  EXPECT_TRUE(Contains(out, "bytes, identical")) << out;
  // The device served nothing the printed sequences do not name.
  const std::string readSequence = readBack->substr(readBack->find("HART transactions: ") + 19);
  // The sequence starts after "HART transactions: ", which is 19 characters long, and ends at the
  // closing parenthesis. Its length is taken from the output, so the total below holds however
  // many transactions the read-back needs.
  const size_t readCount = Words(readSequence.substr(0, readSequence.find(')'))).size();
  const std::optional<std::string> total = LineAfter(out, "Transactions served by the simulated device: ");
  ASSERT_TRUE(total) << out;
  // Upload 71, method 1 and download 58 make 130, plus the read-back. stoul stops at the first
  // character that is no digit, so text after the number does no harm.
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
  // The quote after the name requires a title to follow, which sets these menu methods apart from
  // the pre-read with its "(no menu entry".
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
  // Empty means that the first question not answered by an option meets the end of input.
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

// The exit codes tell three outcomes apart: 0 also when the end of input cancels the method, 2 for
// an answer that fits no control, 1 for a value the DTM refuses. Answers are used one per page, so
// the manual adjustment gives six for its six pages. The output marks them as "(option)" or
// "(input)" by their source.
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
  // Having a file as its parent makes the path impossible whatever rights the user has, so the
  // test also works for root, whom a read-only folder would not stop.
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
