/*
 * Keeps a four-number version, orders two of them part by part and reads one out of a compact
 * text. The overload that takes a version hands its parts to the one that takes numbers, so the
 * order is defined in one place. Parse writes over what the object already holds, so a reused
 * object needs Clear first if old parts must not survive.
 */
#include "communication/SchemaVersion.h"

#include <algorithm>
#include <climits>
#include <cwchar>

#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/Conversions.h"
#include "foundation/StringUtilities.h"

namespace {
const char kFile[] = ".\\SchemaVersion";

// One character read alone as a decimal number; anything but a digit gives 0.
LONG DigitValue(wchar_t c) {
  // Ended after one character, since wcstol on the running text would read "21" as twenty-one
  // instead of 2.
  const wchar_t text[2] = {c, L'\0'};
  return static_cast<LONG>(std::wcstol(text, nullptr, 10));
}
}  // namespace

void SchemaVersion::Clear() { Set(0, 0, 0, 0); }

void SchemaVersion::Set(LONG newMajor, LONG newMinor, LONG newRelease, LONG newBuild) {
  major = newMajor;
  minor = newMinor;
  release = newRelease;
  build = newBuild;
}

int SchemaVersion::Compare(LONG otherMajor, LONG otherMinor, LONG otherRelease, LONG otherBuild) const {
  const LONG mine[] = {major, minor, release, build};
  const LONG others[] = {otherMajor, otherMinor, otherRelease, otherBuild};
  for (int i = 0; i < 4; ++i) {
    if (mine[i] == others[i]) continue;
    // The difference of two extreme parts does not fit an int: it keeps its sign.
    const long long difference = static_cast<long long>(mine[i]) - others[i];
    // 2147483647 against -1 differs by 2147483648, one above INT_MAX, and is returned as
    // 2147483647.
    return static_cast<int>(std::clamp<long long>(difference, INT_MIN, INT_MAX));
  }
  return 0;
}

int SchemaVersion::Compare(const SchemaVersion& other) const {
  return Compare(other.major, other.minor, other.release, other.build);
}

void SchemaVersion::Parse(const _bstr_t& text) {
  TryAndLog(L"", CATCH_LOCATION(kFile), [&] {
    if (!CStringUtilities::Contains(text, L"."))
      throw CBaseException(FormatLocation(L"SchemaVersion::Parse", kFile, __LINE__), DTM_E_SCHEMA_VERSION, L"");
    // Converted before any part is assigned, because a failure here must not leave a half-changed
    // version.
    const LONG newMajor = CConversions::to_long(CStringUtilities::SubstringBefore(text, L"."), 10);
    const _bstr_t digits = CStringUtilities::SubstringAfterLast(text, L".");
    LONG* parts[] = {&minor, &release, &build};
    major = newMajor;
    const wchar_t* p = digits;
    for (unsigned i = 0; p && i < digits.length() && i < 3; ++i) *parts[i] = DigitValue(p[i]);
  });
}
