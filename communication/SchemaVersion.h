// SchemaVersion: a four-part version (major, minor, release, build) of an FDT schema or of a
// frame, compared part by part.
#pragma once

#include "platform/com/Bstr.h"

struct SchemaVersion {
  LONG major = 0;
  LONG minor = 0;
  LONG release = 0;
  LONG build = 0;

  void Clear();
  void Set(LONG newMajor, LONG newMinor, LONG newRelease, LONG newBuild);
  // For the first part (major, minor, release, build) that differs: this version's part minus
  // the other's; 0 when all four are equal. Negative means this version is lower.
  int Compare(LONG otherMajor, LONG otherMinor, LONG otherRelease, LONG otherBuild) const;
  int Compare(const SchemaVersion& other) const;
  // Reads the compact form the FDT schemas name their version in: the major number before the
  // first ".", then one digit each for minor, release and build after the last "." ("1.21" is
  // 1.2.1; "1.2345" is 1.2.3.4). Parts without a digit keep their value; a character that is not
  // a digit reads as 0. A text without "." or with a bad major number is logged at level 1 and
  // leaves the version as it was; nothing is thrown.
  void Parse(const _bstr_t& text);
};
