// The core's settings file and the log configuration it builds from it.
#include <gtest/gtest.h>

#include <optional>

#include "ModuleFolderRig.h"
#include "dtmcore/DTMCoreImpl.h"
#include "tests/support/CapturingLogger.h"

namespace dtmcore_test {
namespace {

// One row of the settings table: the file to write and the complete settings expected afterwards.
// A row also spells out the values that stay untouched, so a key read by mistake shows up as a
// wrong number.
struct SettingsCase {
  const char* name;
  std::optional<std::string> file;  // none: no settings file
  CoreSettings expected;
};

// The three ULONG cycles go by position: cyclic read, status, mode. They share one type, so
// swapping two of them still compiles and shows up as a failing row at best.
CoreSettings With(std::wstring level, std::wstring file, std::wstring truncate, ULONG cyclic, ULONG status, ULONG mode,
                  bool dispatch, ULONG retries) {
  CoreSettings s;
  s.logLevel = level.c_str();
  s.logFileName = file.c_str();
  s.logTruncation = truncate.c_str();
  s.cyclicReadInterval = cyclic;
  s.statusUpdateCycle = status;
  s.modeUpdateCycle = mode;
  s.dispatchWhileWaiting = dispatch;
  s.communicationRetries = retries;
  return s;
}

// A Logger element with its three attributes present; the rows that use it expect level 3, file
// dtm.log and truncation 1.
const char kLogger[] = "<add key='Logger' LogLevel='3' LogFilename='dtm.log' Truncate='1'/>";

// Members are built top to bottom and destroyed in reverse, so the COM apartment opens before the
// logger and the folder and closes after them. The core is a local of the test body and is gone
// before these members are.
class CoreSettingsTest : public ::testing::TestWithParam<SettingsCase> {
 protected:
  ComApartment com_;
  CapturingLogger log_;
  ModuleFolder folder_{FIXTURE_MODULE_PATH, false};
};

// The result is compared field by field with the row. A key that stops the reading shows in the
// fields after it, which keep their starting values: 10000 for the three cycles, false for the
// dispatching and 10 retries.
TEST_P(CoreSettingsTest, ReadsTheKeysInOrderAndStopsAtTheFirstFailure) {
  const SettingsCase& c = GetParam();
  if (c.file) folder_.Write("XML/DTMSettings.xml", *c.file);
  CDTMCoreImpl core;
  // The device model the core creates opens its log channel; the reading comes after.
  const size_t logged = log_.Entries().size();
  // The folder has to be set before the loading: it is what leads the core to the file just
  // written.
  core.SetModuleFolder(folder_.FolderText().c_str());
  core.LoadSettings();
  const CoreSettings& s = core.Settings();
  EXPECT_EQ(s.logLevel.wstr(), c.expected.logLevel.wstr());
  EXPECT_EQ(s.logFileName.wstr(), c.expected.logFileName.wstr());
  EXPECT_EQ(s.logTruncation.wstr(), c.expected.logTruncation.wstr());
  EXPECT_EQ(s.cyclicReadInterval, c.expected.cyclicReadInterval);
  EXPECT_EQ(s.statusUpdateCycle, c.expected.statusUpdateCycle);
  EXPECT_EQ(s.modeUpdateCycle, c.expected.modeUpdateCycle);
  EXPECT_EQ(s.dispatchWhileWaiting, c.expected.dispatchWhileWaiting);
  EXPECT_EQ(s.communicationRetries, c.expected.communicationRetries);
  EXPECT_EQ(log_.Entries().size(), logged) << "the reading logs nothing";
}

// Values outside the limits: the row that reads them expects 1000, 5000 and 60000, so the status
// cycle is raised from 1000, the mode cycle lowered from 70000 and the cyclic read kept. The row
// with the incomplete logger reuses them to show that they are not read after a failure.
const std::string kCycles = "<add key='CyclicParameterReading' TimeInterval='1000'/>"
                            "<add key='StatusParametersUpdateCycle' TimeInterval='1000'/>"
                            "<add key='ModeParameterUpdateCycle' TimeInterval='70000'/>";

// The reading follows the core's own key order (logger, cyclic read, status, mode, dispatching,
// retries), not the file's: in the last row the retries stand first, yet the bad mode cycle 'x'
// leaves them at 10 instead of 2. A missing key is passed over, as the rows with a lone
// dispatching key show, while a malformed value ends the reading and what was read before it
// stays: 20000 is kept, '5000ms' fails, and the valid 30000 after it is not taken.
INSTANTIATE_TEST_SUITE_P(
    Files, CoreSettingsTest,
    ::testing::Values(
        SettingsCase{"NoFile", std::nullopt, With(L"", L"", L"", 10000, 10000, 10000, false, 10)},
        SettingsCase{"NotXml", std::string("<configuration><add key='Logger'"), With(L"", L"", L"", 10000, 10000, 10000, false, 10)},
        SettingsCase{"AllKeysAtAnyDepth",
                     "<?xml version='1.0'?><a><b><c>" + std::string(kLogger) +
                         "</c></b><add key='CyclicParameterReading' TimeInterval='20000'/>"
                         "<add key='StatusParametersUpdateCycle' TimeInterval='30000'/>"
                         "<add key='ModeParameterUpdateCycle' TimeInterval='40000'/>"
                         "<add key='DispatchMessageOnWaitForResponse' TurnedOn='1'/>"
                         "<add key='CommunicationRetries' CommunicationRetries='3'/></a>",
                     With(L"3", L"dtm.log", L"1", 20000, 30000, 40000, true, 3)},
        SettingsCase{"CyclesClampedButNotTheCyclicRead", Settings(kCycles),
                     With(L"", L"", L"", 1000, 5000, 60000, false, 10)},
        SettingsCase{"LoggerWithoutFileNameKeepsTheLevelOnly",
                     Settings("<add key='Logger' LogLevel='4' Truncate='1'/>" + kCycles +
                              "<add key='DispatchMessageOnWaitForResponse' TurnedOn='true'/>"),
                     With(L"4", L"", L"", 10000, 10000, 10000, false, 10)},
        SettingsCase{"MinusSignEndsTheReading",
                     Settings(std::string(kLogger) + "<add key='CyclicParameterReading' TimeInterval='-5000'/>" +
                              "<add key='StatusParametersUpdateCycle' TimeInterval='30000'/>"),
                     With(L"3", L"dtm.log", L"1", 10000, 10000, 10000, false, 10)},
        SettingsCase{"TrailingLettersEndTheReading",
                     Settings("<add key='CyclicParameterReading' TimeInterval='20000'/>"
                              "<add key='StatusParametersUpdateCycle' TimeInterval='5000ms'/>"
                              "<add key='ModeParameterUpdateCycle' TimeInterval='30000'/>"),
                     With(L"", L"", L"", 20000, 10000, 10000, false, 10)},
        SettingsCase{"TurnedOnTrue", Settings("<add key='DispatchMessageOnWaitForResponse' TurnedOn='true'/>"),
                     With(L"", L"", L"", 10000, 10000, 10000, true, 10)},
        SettingsCase{"TurnedOnZero", Settings("<add key='DispatchMessageOnWaitForResponse' TurnedOn='0'/>"),
                     With(L"", L"", L"", 10000, 10000, 10000, false, 10)},
        SettingsCase{"TurnedOnFalse", Settings("<add key='DispatchMessageOnWaitForResponse' TurnedOn='false'/>"
                                               "<add key='CommunicationRetries' CommunicationRetries='4'/>"),
                     With(L"", L"", L"", 10000, 10000, 10000, false, 4)},
        SettingsCase{"TurnedOnOtherTextEndsTheReading",
                     Settings("<add key='DispatchMessageOnWaitForResponse' TurnedOn='yes'/>"
                              "<add key='CommunicationRetries' CommunicationRetries='4'/>"),
                     With(L"", L"", L"", 10000, 10000, 10000, false, 10)},
        SettingsCase{"RetriesAreReadLast",
                     Settings("<add key='CommunicationRetries' CommunicationRetries='2'/>"
                              "<add key='ModeParameterUpdateCycle' TimeInterval='x'/>"),
                     With(L"", L"", L"", 10000, 10000, 10000, false, 10)}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

// --- the log configuration -------------------------------------------------------------------------

struct LogCase {
  const char* name;
  std::string logger;         // the Logger element
  std::wstring fileInFolder;  // the log file name the configuration names below the log folder
  // Truncation and level are given as they stand in the finished XML, so with their escapes.
  std::wstring truncate;
  std::wstring level;
};

class LogConfigurationTest : public ::testing::TestWithParam<LogCase> {
 protected:
  ComApartment com_;
  CapturingLogger log_;
  ApplicationDataFolder appData_;
  ModuleFolder folder_{FIXTURE_MODULE_PATH, false};
};

// Runs the settings file through LoadSettings into the configuration text and compares that text
// exactly, so the attribute order and the single quotes count as well.
TEST_P(LogConfigurationTest, NamesTheFileInTheLogFolderAndCreatesTheFolder) {
  const LogCase& c = GetParam();
  folder_.Write("XML/DTMSettings.xml", Settings(c.logger));
  CDTMCoreImpl core;
  core.SetModuleFolder(folder_.FolderText().c_str());
  core.LoadSettings();
  // The folder must be missing up to here, after the loading; otherwise the directory check at the
  // end would not show that building the configuration creates it.
  ASSERT_FALSE(fs::exists(appData_.LogFolder()));
  const std::wstring expected = L"<Configuration outFile='" + appData_.Text() +
                                L"\\Velcora Corporation\\DTMs\\HART\\RLM_02_01\\" + c.fileInFolder + L"' truncate='" +
                                c.truncate + L"' logLevel='" + c.level + L"'/>";
  EXPECT_EQ(core.BuildLogConfiguration().wstr(), expected);
  EXPECT_TRUE(fs::is_directory(appData_.LogFolder()));
}

// Folders are cut at either separator: both C:\logs\dtm.log and ../x/dtm.log leave dtm.log. In the
// escaping row the XML parser first turns the file name into o'neil & co.log, so the expected
// entities come from escaping it again. Without a Logger element the file name is empty and
// outFile ends with the backslash after the log folder.
INSTANTIATE_TEST_SUITE_P(
    Settings, LogConfigurationTest,
    ::testing::Values(
        LogCase{"PlainValues", "<add key='Logger' LogLevel='LOG_LEVEL_TRACE' LogFilename='dtm.log' Truncate='1'/>",
                L"dtm.log", L"1", L"LOG_LEVEL_TRACE"},
        LogCase{"WindowsFoldersAreDropped", "<add key='Logger' LogLevel='2' LogFilename='C:\\logs\\dtm.log' Truncate='0'/>",
                L"dtm.log", L"0", L"2"},
        LogCase{"RelativeFoldersAreDropped", "<add key='Logger' LogLevel='2' LogFilename='../x/dtm.log' Truncate=''/>",
                L"dtm.log", L"", L"2"},
        LogCase{"QuoteAndAmpersandAreEscaped",
                "<add key='Logger' LogLevel='a&apos;b' LogFilename='o&apos;neil &amp; co.log' Truncate='&lt;1&gt;'/>",
                L"o&apos;neil &amp; co.log", L"&lt;1&gt;", L"a&apos;b"},
        LogCase{"NoSettingsNameTheFolderItself", "", L"", L"", L""}),
    [](const ::testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dtmcore_test
