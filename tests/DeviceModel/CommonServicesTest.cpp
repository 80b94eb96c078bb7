/*
 * Checks the log channel of CCommonServices and the lookup between ids and names. Log entries are
 * caught by a LogCapture, whose place before or after the services decides whether their own
 * creation message is among them. The lookup keeps two separate directions, each with its first
 * entry, and treats gaps differently: an unknown id gets a substitute text, an unknown name an
 * exception.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceModel/CommonServices.h"
#include "foundation/BaseException.h"
#include "tests/DeviceModel/support/LogCapture.h"

namespace {

TEST(DeviceModelLogChannel, LevelCodesMapToFrameworkLevelsWithTheChannelsContext) {
  struct Case {
    LONG code;
    LONG frameworkLevel;
  };
  // Codes 0, 1 and 2 have levels of their own. The values outside that range, 7 and -1, both end
  // up as trace.
  const Case cases[] = {{0, LOG_LEVEL_ERROR}, {1, LOG_LEVEL_WARNING}, {2, LOG_LEVEL_INFO}, {7, LOG_LEVEL_TRACE}, {-1, LOG_LEVEL_TRACE}};
  CCommonServices services;
  // Created after the services, so their creation message is not caught and the entries match the
  // calls one to one.
  LogCapture log;
  for (const Case& c : cases) services.GetLogger()->Log(c.code, (L"message " + std::to_wstring(c.code)).c_str(), L"extra");
  services.GetLogger()->LogInfo(L"info", L"more");

  const std::vector<LoggedEntry> entries = log.Entries();
  // Has to stop the test on a mismatch, because the loop below indexes the entries by case.
  ASSERT_EQ(std::size(cases) + 1, entries.size());
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].code);
    EXPECT_EQ(cases[i].frameworkLevel, entries[i].level);
    EXPECT_EQ(L">>DeviceModel<<", entries[i].context);
    EXPECT_EQ(L"", entries[i].location);
    EXPECT_EQ(L"message " + std::to_wstring(cases[i].code), entries[i].message);
    EXPECT_EQ(L"extra", entries[i].additionalInfo);
  }
  EXPECT_EQ(LOG_LEVEL_INFO, entries.back().level);
  EXPECT_EQ(L"more", entries.back().additionalInfo);
}

TEST(DeviceModelLogChannel, CommonServicesLogTheChannelsCreationAndEnd) {
  // Created before the services and kept beyond their inner scope, so that it catches both the
  // first and the last message.
  LogCapture log;
  { CCommonServices services; }
  const std::vector<LoggedEntry> entries = log.DeviceModelEntries();
  ASSERT_EQ(2u, entries.size());
  EXPECT_EQ(L"Device Model Logger created.", entries[0].message);
  EXPECT_EQ(L"Device Model Logger terminated.", entries[1].message);
  for (const LoggedEntry& entry : entries) EXPECT_EQ(LOG_LEVEL_INFO, entry.level);
}

TEST(NameLookup, IdWithoutNameIsAnsweredWithASignedText) {
  CLookupService lookup;
  // The largest unsigned 32-bit id is printed as a signed number, which makes it -1.
  EXPECT_EQ(std::wstring(L"No name for -1"), lookup.GetNameForID(4294967295u).wstr());
  EXPECT_EQ(std::wstring(L"No name for 30000"), lookup.GetNameForID(30000).wstr());
  EXPECT_FALSE(lookup.HasID(30000));
}

TEST(NameLookup, BothDirectionsKeepTheirFirstEntry) {
  CLookupService lookup;
  // Each direction is filled on its own: the second call cannot rename id 5 but still enters B for
  // it, and the third gives id 6 the name A while A keeps leading to 5.
  lookup.AddName(5, L"A");
  lookup.AddName(5, L"B");
  lookup.AddName(6, L"A");
  EXPECT_EQ(std::wstring(L"A"), lookup.GetNameForID(5).wstr());
  EXPECT_EQ(std::wstring(L"A"), lookup.GetNameForID(6).wstr());
  EXPECT_EQ(5u, lookup.GetIDForName(L"A"));
  EXPECT_EQ(5u, lookup.GetIDForName(L"B"));
  EXPECT_TRUE(lookup.HasID(6));
  EXPECT_TRUE(lookup.HasName(L"B"));
}

TEST(NameLookup, UnknownNameThrowsAndLetterCaseCounts) {
  CLookupService lookup;
  lookup.AddName(30000, L"Command0");
  LogCapture log;
  for (const wchar_t* name : {L"command0", L"COMMAND0", L"Command"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(lookup.HasName(name));
    try {
      lookup.GetIDForName(name);
      ADD_FAILURE() << "no exception";
    } catch (const CBaseException& e) {
      EXPECT_EQ(0x200, e.GetErrorCode());
      EXPECT_EQ(L"no id for name " + std::wstring(name) + L" found", e.GetErrorText().wstr());
      // Position 0 means that the location begins with the name of the method.
      EXPECT_EQ(0u, e.GetLocation().wstr().find(L"CLookupService::GetIDForName (.\\LookupService:"));
    }
  }
  // An unknown name is reported by the exception alone and leaves no log entry.
  EXPECT_TRUE(log.Entries().empty());
}

}  // namespace
