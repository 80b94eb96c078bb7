/*
 * Configures CDefaultLogger from a small XML element and checks what it then writes, to a file or,
 * when no file is named, to the debugger output. A logger writes nothing until a configuration
 * succeeds, and later ones change nothing. The configured level decides which Log calls produce an
 * entry, while Write takes no level. Files are read back as raw bytes, and the virtual clock
 * supplies fixed times where the prefix is compared. The last tests use several loggers or threads
 * at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/DefaultLogger.h"
#include "platform/com/Format.h"
#include "platform/win32/Utf16.h"
#include "platform/win32/DebugOutput.h"
#include "platform/win32/Threads.h"
#include "platform/win32/VirtualClock.h"
#include "tests/foundation/XmlTestSupport.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  // Binary mode keeps the CR LF pairs as they are in the file.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD milliseconds) {
  SYSTEMTIME t{};
  t.wYear = year;
  t.wMonth = month;
  t.wDay = day;
  t.wHour = hour;
  t.wMinute = minute;
  t.wSecond = second;
  t.wMilliseconds = milliseconds;
  return t;
}

// Holds the id of the calling thread, so it matches only entries logged by that same thread.
std::string ThreadTag() { return "[TID=" + std::to_string(GetCurrentThreadId()) + "] "; }

// "<Configuration outFile='...' truncate='...' logLevel='...'/>" with the attributes given.
std::wstring Configuration(const std::wstring& attributes) { return L"<Configuration " + attributes + L"/>"; }

class DefaultLoggerTest : public ComThreadTest {
 protected:
  TemporaryFolder m_Folder{"logger"};
  std::wstring FileAttribute(const std::string& name) const {
    return L"outFile='" + (m_Folder.Path() / name).wstring() + L"'";
  }
  std::string FileText(const std::string& name) const { return ReadFile(m_Folder.Path() / name); }
};

TEST_F(DefaultLoggerTest, EntriesHaveTheirLayoutByteForByte) {
  // Local time = UTC, so the virtual clock's start is the time the prefix shows.
  struct Case {
    SYSTEMTIME time;
    const char* prefix;
  };
  const Case cases[] = {
      {Time(2024, 3, 7, 9, 5, 3, 42), "[2024-03-07  9:05:03.042] "},
      {Time(1999, 12, 31, 23, 59, 59, 999), "[1999-12-31 23:59:59.999] "},
      {Time(2031, 1, 2, 0, 0, 0, 0), "[2031-01-02  0:00:00.000] "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    platform::VirtualClock::Enable(1000, c.time);
    platform::VirtualClock::SetUtcOffsetMinutes(0);
    const std::string file = std::string("layout") + std::to_string(c.time.wYear) + ".log";
    {
      // The logger is destroyed before the file is read, and each row has a file of its own, named
      // after its year.
      CDefaultLogger logger;
      ASSERT_TRUE(logger.Configure(Configuration(FileAttribute(file) + L" logLevel='LOG_LEVEL_INFO'").c_str()));
      EXPECT_TRUE(logger.Log(1, L"", L"L", L"M", L""));
      EXPECT_TRUE(logger.Log(3, L"TAG-7", L"CClass::Op (.\\Source:12)", L"message", L"more"));
      EXPECT_TRUE(logger.Write(L"free text \u00e4\u20ac\U0001F600"));
    }
    platform::VirtualClock::Disable();
    const std::string prefix = std::string(c.prefix) + ThreadTag();
    // An empty context drops the comma after the level, whereas an empty last text still leaves
    // its own line. The hour is padded with a blank and the other parts with zeros. The free text
    // comes out as UTF-8: U+00E4 takes two bytes, U+20AC three and U+1F600 four.
    EXPECT_EQ(prefix + "Level: 1\r\nL\r\nM\r\n\r\n" +
                  prefix + "Level: 3, TAG-7\r\nCClass::Op (.\\Source:12)\r\nmessage\r\nmore\r\n" +
                  prefix + "free text \xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\r\n",
              FileText(file));
  }
}

TEST_F(DefaultLoggerTest, WithoutAFileEntriesGoToTheDebuggerOutput) {
  platform::VirtualClock::Enable(0, Time(2024, 3, 7, 14, 30, 0, 5));
  platform::VirtualClock::SetUtcOffsetMinutes(0);
  platform::DebugOutputCapture debugger;
  CDefaultLogger logger;
  ASSERT_TRUE(logger.Configure(L"<Configuration logLevel='2'/>"));
  EXPECT_TRUE(logger.Log(2, L"C", L"L", L"M", L"A"));
  EXPECT_TRUE(logger.Write(L"W"));
  platform::VirtualClock::Disable();

  const std::wstring prefix = L"[2024-03-07 14:30:00.005] " + platform::FromUtf8(ThreadTag());
  // The debugger gets each entry as one string with bare line feeds, not the CR LF of the file.
  EXPECT_EQ((std::vector<std::wstring>{prefix + L"Level: 2, C\nL\nM\nA\n", prefix + L"W\n"}), debugger.Texts());
}

TEST_F(DefaultLoggerTest, NothingIsWrittenBeforeTheConfiguration) {
  platform::DebugOutputCapture debugger;
  CDefaultLogger logger;
  EXPECT_FALSE(logger.Log(LOG_LEVEL_ERROR, L"", L"L", L"M", L""));
  EXPECT_FALSE(logger.Write(L"free"));
  EXPECT_TRUE(debugger.Texts().empty());
}

// Which levels a logger writes after the configuration.
std::vector<LONG> WrittenLevels(CDefaultLogger& logger) {
  std::vector<LONG> written;
  for (LONG level = 1; level <= 5; ++level)
    if (logger.Log(level, L"", L"", L"", L"")) written.push_back(level);
  return written;
}

TEST_F(DefaultLoggerTest, TheLogLevelSetsTheThreshold) {
  struct Case {
    const wchar_t* configuration;
    std::vector<LONG> written;
  };
  // A level is written when it is not above the threshold, so smaller numbers are more severe. The
  // names stand for 1 to 5 and must match in case; the digits work as well. A value that is
  // present but not usable, such as 9, 0, abc or an empty text, gives 1, while a missing attribute
  // gives 2.
  const Case cases[] = {
      {L"<Configuration logLevel='LOG_LEVEL_TRACE'/>", {1, 2, 3, 4}},
      {L"<Configuration logLevel='LOG_LEVEL_LIBRARY_TRACE'/>", {1, 2, 3, 4, 5}},
      {L"<Configuration logLevel='LOG_LEVEL_INFO'/>", {1, 2, 3}},
      {L"<Configuration logLevel='LOG_LEVEL_WARNING'/>", {1, 2}},
      {L"<Configuration logLevel='LOG_LEVEL_ERROR'/>", {1}},
      {L"<Configuration logLevel='3'/>", {1, 2, 3}},
      {L"<Configuration logLevel='5'/>", {1, 2, 3, 4, 5}},
      {L"<Configuration logLevel='9'/>", {1}},
      {L"<Configuration logLevel='0'/>", {1}},
      {L"<Configuration logLevel='abc'/>", {1}},
      {L"<Configuration logLevel='log_level_trace'/>", {1}},
      {L"<Configuration logLevel=''/>", {1}},
      {L"<Configuration/>", {1, 2}},
  };
  platform::DebugOutputCapture debugger;  // keeps the entries off stderr
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::ToUtf8(c.configuration));
    CDefaultLogger logger;
    ASSERT_TRUE(logger.Configure(c.configuration));
    EXPECT_EQ(c.written, WrittenLevels(logger));
  }
}

TEST_F(DefaultLoggerTest, IsConfiguredOnceAndKeepsItsFirstFile) {
  CDefaultLogger logger;
  ASSERT_TRUE(logger.Configure(Configuration(FileAttribute("first.log") + L" logLevel='1'").c_str()));
  // A second configuration reports success because the logger is already configured, but neither
  // its file nor its level is used.
  EXPECT_TRUE(logger.Configure(Configuration(FileAttribute("second.log") + L" logLevel='5'").c_str()));
  EXPECT_TRUE(logger.Write(L"after the second configuration"));
  EXPECT_FALSE(logger.Log(2, L"", L"", L"", L""));  // the first threshold stands

  EXPECT_NE(std::string::npos, FileText("first.log").find("after the second configuration\r\n"));
  EXPECT_FALSE(std::filesystem::exists(m_Folder.Path() / "second.log"));
}

TEST_F(DefaultLoggerTest, AFailedConfigurationLeavesItUnconfiguredForALaterTry) {
  platform::DebugOutputCapture debugger;
  CDefaultLogger logger;
  EXPECT_FALSE(logger.Configure(L"this is not XML"));
  EXPECT_FALSE(logger.Configure(L""));
  // A file in a folder that does not exist does not open; the level is taken all the same.
  EXPECT_FALSE(logger.Configure(Configuration(FileAttribute("missing/folder.log") + L" logLevel='4'").c_str()));
  EXPECT_FALSE(logger.Log(1, L"", L"L", L"M", L""));
  EXPECT_TRUE(debugger.Texts().empty());

  ASSERT_TRUE(logger.Configure(L"<Configuration/>"));
  // The threshold 4 comes from the failed try above: this configuration has no logLevel, and on a
  // fresh logger that would let only 1 and 2 through.
  EXPECT_EQ((std::vector<LONG>{1, 2, 3, 4}), WrittenLevels(logger));
}

TEST_F(DefaultLoggerTest, TruncatesOnlyForTheValueOne) {
  struct Case {
    const wchar_t* truncate;
    bool emptied;
  };
  // The comparison is exact: neither true nor a 1 after a blank empties the file.
  const Case cases[] = {{L" truncate='1'", true},   {L" truncate='true'", false}, {L" truncate='0'", false},
                        {L" truncate=' 1'", false}, {L"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::ToUtf8(c.truncate));
    m_Folder.Write("old.log", "old entry\r\n");
    {
      CDefaultLogger logger;
      ASSERT_TRUE(logger.Configure(Configuration(FileAttribute("old.log") + c.truncate).c_str()));
      EXPECT_TRUE(logger.Write(L"new entry"));
    }
    const std::string text = FileText("old.log");
    EXPECT_EQ(c.emptied, text.find("old entry") == std::string::npos) << text;
    EXPECT_NE(std::string::npos, text.find("new entry\r\n"));
  }
}

TEST_F(DefaultLoggerTest, WritersOfTheSameFileAppendWithoutOverwritingEachOther) {
  // Two loggers stand for two processes: each has the file open on its own.
  CDefaultLogger first;
  CDefaultLogger second;
  ASSERT_TRUE(first.Configure(Configuration(FileAttribute("shared.log")).c_str()));
  ASSERT_TRUE(second.Configure(Configuration(FileAttribute("shared.log")).c_str()));
  // The writes alternate, so each logger has to append at the current end of the file; a position
  // remembered from its own last write would cover the other's entry.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(first.Write(platform::FormatW(L"first %d", i).c_str()));
    EXPECT_TRUE(second.Write(platform::FormatW(L"second %d", i).c_str()));
  }
  // Both loggers are still open here, so the entries must be readable in the file once Write has
  // returned.
  const std::string text = FileText("shared.log");
  // Each search starts behind the entry found before, so the loop proves the order first 0, second
  // 0, first 1 and so on, not just that the entries exist.
  size_t position = 0;
  for (int i = 0; i < 3; ++i) {
    for (const char* writer : {"first", "second"}) {
      const std::string entry = "] " + std::string(writer) + " " + std::to_string(i) + "\r\n";
      size_t found = text.find(entry, position);
      ASSERT_NE(std::string::npos, found) << entry << " in\n" << text;
      position = found + entry.size();
    }
  }
}

TEST_F(DefaultLoggerTest, EntriesOfThreadsStayWhole) {
  CDefaultLogger logger;
  ASSERT_TRUE(logger.Configure(Configuration(FileAttribute("threads.log") + L" logLevel='5'").c_str()));
  constexpr int kThreads = 4;
  constexpr int kEntries = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&logger, t] {
      for (int i = 0; i < kEntries; ++i) {
        // The same number goes into each part of an entry, so that parts of two entries mixed
        // together are noticed.
        const std::wstring n = std::to_wstring(t) + L"-" + std::to_wstring(i);
        logger.Log(4, n.c_str(), (L"location " + n).c_str(), (L"message " + n).c_str(), (L"extra " + n).c_str());
      }
    });
  }
  for (auto& thread : threads) thread.join();

  std::istringstream lines(FileText("threads.log"));
  std::string line;
  int entries = 0;
  while (std::getline(lines, line)) {
    // "[...] [TID=...] Level: 4, t-i" followed by its own three lines.
    size_t tag = line.find("Level: 4, ");
    ASSERT_NE(std::string::npos, tag) << line;
    // The searched text is 10 characters long, and getline leaves the CR at the end, hence 11.
    // With "Level: 4, 0-12" and its CR, 15 characters remain from the tag on and 4 are taken:
    // 0-12.
    const std::string n = line.substr(tag + 10, line.size() - tag - 11);
    for (const char* part : {"location ", "message ", "extra "}) {
      ASSERT_TRUE(std::getline(lines, line));
      EXPECT_EQ(std::string(part) + n + "\r", line);
    }
    ++entries;
  }
  EXPECT_EQ(kThreads * kEntries, entries);
}

TEST_F(DefaultLoggerTest, ThreadsMayLogWhileAnotherConfigures) {
  platform::DebugOutputCapture debugger;
  CDefaultLogger logger;
  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  std::thread writer([&] {
    while (!stop) {
      if (logger.Log(1, L"", L"", L"", L"")) ++written;
    }
  });
  // Gives the writer time to call Log on the unconfigured logger, so that the configuration is
  // likely to arrive between or during its calls.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(logger.Configure(L"<Configuration logLevel='1'/>"));
  // Waits for the first entry in steps of a millisecond, at most 5000 of them, and ends as soon as
  // one is counted.
  for (int i = 0; i < 5000 && written == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // This check must not be a fatal one: returning before the join would destroy a running thread
  // object and end the program.
  EXPECT_LT(0, written.load());
  stop = true;
  writer.join();
  EXPECT_FALSE(logger.Log(2, L"", L"", L"", L""));
}

}  // namespace
