// Schema versions: the compact text form of the FDT schemas and the part-by-part comparison.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

#include "communication/SchemaVersion.h"
#include "foundation/ErrorCodes.h"
#include "tests/communication/HartDocumentRig.h"
#include "tests/support/CapturingLogger.h"

namespace {

using hartdocs::Version;

// Each part gets its own check, so a failure names the part that differs and the other parts are
// still compared.
void ExpectVersion(const SchemaVersion& expected, const SchemaVersion& actual) {
  EXPECT_EQ(expected.major, actual.major);
  EXPECT_EQ(expected.minor, actual.minor);
  EXPECT_EQ(expected.release, actual.release);
  EXPECT_EQ(expected.build, actual.build);
}

TEST(SchemaVersion, StartsAtZeroAndClearsToZero) {
  SchemaVersion version;
  ExpectVersion(Version(0, 0, 0, 0), version);
  // Puts a non-zero number in every part, so that Clear has something to reset in each of them.
  version.Set(1, 2, 3, 4);
  version.Clear();
  ExpectVersion(Version(0, 0, 0, 0), version);
}

TEST(SchemaVersion, ParseReadsTheMajorNumberAndOneDigitPerPartAfterTheLastPoint) {
  struct Case {
    const char* text;
    SchemaVersion before;
    SchemaVersion after;
    // Set when the text is refused: the message and the additional information of the one level-1
    // line, and a part of its location.
    std::optional<std::wstring> loggedMessage = std::nullopt;
    std::wstring loggedInfo = L"";
    std::wstring loggedLocation = L"";
  };
  const Case cases[] = {
      {"1.21", Version(0, 0, 0, 7), Version(1, 2, 1, 7)},
      {"1.2", Version(5, 5, 5, 5), Version(1, 2, 5, 5)},
      {"1.2.1.0", Version(0, 0, 0, 0), Version(1, 0, 0, 0)},
      {"1.2345", Version(0, 0, 0, 0), Version(1, 2, 3, 4)},
      {"10.x2", Version(0, 0, 9, 9), Version(10, 0, 2, 9)},
      {"2.", Version(0, 6, 6, 6), Version(2, 6, 6, 6)},
      {"12", Version(3, 4, 5, 6), Version(3, 4, 5, 6), L"Schema version error", L"", L"SchemaVersion::Parse"},
      {"", Version(3, 4, 5, 6), Version(3, 4, 5, 6), L"Schema version error", L"", L"SchemaVersion::Parse"},
      {"a.1", Version(3, 4, 5, 6), Version(3, 4, 5, 6), L"C++ Exception", L"Input format is not valid", L"SchemaVersion"},
      {".1", Version(3, 4, 5, 6), Version(3, 4, 5, 6), L"C++ Exception", L"Input is empty", L"SchemaVersion"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new logger for each case, so that the count below covers this text alone.
    CapturingLogger log;
    SchemaVersion version = c.before;
    version.Parse(c.text);
    ExpectVersion(c.after, version);
    const std::vector<LoggedEntry> entries = log.Entries();
    // An accepted text must log nothing; the checks further down are for refused texts, whose
    // version must also be unchanged.
    if (!c.loggedMessage) {
      EXPECT_TRUE(entries.empty());
      continue;
    }
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(1, entries[0].level);
    EXPECT_EQ(*c.loggedMessage, entries[0].message);
    EXPECT_EQ(c.loggedInfo, entries[0].additionalInfo);
    EXPECT_NE(std::wstring::npos, entries[0].location.find(c.loggedLocation));
  }
}

TEST(SchemaVersion, CompareAnswersTheFirstDifferingPartsDifference) {
  struct Case {
    const char* name;
    SchemaVersion version;
    SchemaVersion other;
    int expected;
  };
  // The first part that differs decides: for "lower release" 0 - 1 gives -1 and the build 5 is not
  // looked at. For the extreme parts the true difference does not fit an int; wrapped it would be
  // 1, with the wrong sign, so INT_MIN is expected.
  const Case cases[] = {
      {"higher minor", Version(1, 3, 0, 0), Version(1, 2, 1, 0), 1},
      {"lower release", Version(1, 2, 0, 5), Version(1, 2, 1, 0), -1},
      {"equal", Version(1, 2, 1, 0), Version(1, 2, 1, 0), 0},
      {"build only", Version(1, 2, 1, 3), Version(1, 2, 1, 0), 3},
      {"major first", Version(2, 0, 0, 0), Version(1, 9, 9, 9), 1},
      {"extreme parts keep the sign", Version(INT_MIN, 0, 0, 0), Version(INT_MAX, 0, 0, 0), INT_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, c.version.Compare(c.other));
    // The overload that takes four numbers must agree with the one that takes a version.
    EXPECT_EQ(c.expected, c.version.Compare(c.other.major, c.other.minor, c.other.release, c.other.build));
  }
}

}  // namespace
