// CIdGenerator: process-wide numeric ids (observer registrations and the like) and GUID texts
// (the invoke ids of HART transactions).
#pragma once

#include "platform/com/Bstr.h"

class CIdGenerator {
 public:
  virtual ~CIdGenerator() = default;

  // The next id of the process. The counter holds 1 when the library is loaded and is raised
  // before each use, so the first id is 2. After 0xFFFFFFFF the counter starts again from 0 (a
  // level-2 line "Id overflow -> 0" is logged), so the next id is 1. Safe to call from any
  // thread: no two calls answer the same id until the counter wraps.
  static ULONG GetId();

  // A new GUID as 36 lower-case hexadecimal digits and hyphens, without braces; the empty text
  // when it cannot be converted.
  static _bstr_t CreateGuidString();

  // Test seam: sets the counter (the value GetId raises next) and answers the value it held.
  static ULONG SetCounterForTest(ULONG value);
};
