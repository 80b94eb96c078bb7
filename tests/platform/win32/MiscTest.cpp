/*
 * Checks debug output, version queries and HTML help calls of the Win32 platform layer. Each test
 * drives the API functions and then reads the effect back through a capture object, redirected
 * stderr, filled structures or a list of recorded calls. The debug setting is an environment
 * variable and the help calls collect in a shared list, so the tests that use them reset that
 * state themselves.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/win32/Windows.h"

namespace {

TEST(DebugOutput, CaptureRecordsTextsOfEveryThreadInOrder) {
  platform::DebugOutputCapture capture;
  OutputDebugStringW(L"[TID=1] first");
  // Joining at once puts this text before the next call, so the expected order is fixed.
  std::thread([] { OutputDebugStringW(L"second \u00e9\u20ac"); }).join();
  // The narrow form is read as UTF-8: the bytes C3 A9 come back as the single character U+00E9.
  OutputDebugStringA("third \xc3\xa9");
  // A null text leaves no entry, so the list below holds three texts for four calls.
  OutputDebugStringW(nullptr);
  EXPECT_EQ(capture.Texts(), (std::vector<std::wstring>{L"[TID=1] first", L"second \u00e9\u20ac", L"third \u00e9"}));
  capture.Clear();
  EXPECT_TRUE(capture.Texts().empty());
}

TEST(DebugOutput, GoesToStderrOnlyWhenEnabled) {
  struct Case {
    const char* setting;
    bool shown;
  };
  const Case cases[] = {{nullptr, false}, {"0", false}, {"1", true}};
  for (const Case& c : cases) {
    if (c.setting)
      setenv("VALVEPOS_DEBUG_OUTPUT", c.setting, 1);
    else
      unsetenv("VALVEPOS_DEBUG_OUTPUT");
    // The variable changes within one process, so the setting must take effect on the next output
    // call, not just at start-up.
    testing::internal::CaptureStderr();
    OutputDebugStringW(L"line \u00fc\n");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, c.shown ? "line \xc3\xbc\n" : "") << (c.setting ? c.setting : "unset");
  }
  unsetenv("VALVEPOS_DEBUG_OUTPUT");
}

TEST(Version, ReportsSixOrLaterForEitherStructure) {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExW(&info));
  EXPECT_GE(info.dwMajorVersion, 6u);
  EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  OSVERSIONINFOEXW ex{};
  ex.dwOSVersionInfoSize = sizeof ex;
  ASSERT_TRUE(GetVersionEx(&ex));
  EXPECT_EQ(ex.dwMajorVersion, info.dwMajorVersion);
  EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
  OSVERSIONINFOW wrong{};
  // 12 is the size of neither structure, so the call must refuse it.
  wrong.dwOSVersionInfoSize = 12;
  EXPECT_FALSE(GetVersionExW(&wrong));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(GetVersion() & 0xFF, info.dwMajorVersion);
}

TEST(HtmlHelp, RecordsCallsAndAnswersAViewerForAnExistingFile) {
  namespace fs = std::filesystem;
  const fs::path file = fs::temp_directory_path() / ("win32-help-" + std::to_string(getpid()) + ".chm");
  std::ofstream(file) << "x";
  const std::wstring path = platform::WidePath(file.string());
  platform::ClearHtmlHelpCalls();
  HWND owner = reinterpret_cast<HWND>(0x10);
  EXPECT_EQ(HtmlHelpW(owner, path.c_str(), HH_HELP_CONTEXT, 1234), platform::HtmlHelpViewerWindow());
  // The part from "::" on names a topic and a window; it has to be cut off before the file is
  // looked up.
  EXPECT_EQ(HtmlHelpW(owner, (path + L"::/topic.htm>main").c_str(), HH_DISPLAY_TOPIC, 0),
            platform::HtmlHelpViewerWindow());
  EXPECT_EQ(HtmlHelpW(owner, L"/no/such/help.chm", HH_HELP_CONTEXT, 5), nullptr);
  auto calls = platform::RecordedHtmlHelpCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].caller, owner);
  EXPECT_EQ(calls[0].file, path);
  EXPECT_EQ(calls[0].command, static_cast<UINT>(HH_HELP_CONTEXT));
  EXPECT_EQ(calls[0].data, 1234u);
  // The failed call is recorded too, which makes the count three.
  EXPECT_EQ(calls[2].file, L"/no/such/help.chm");
  fs::remove(file);
}

}  // namespace
