// CommandRequest: one unit of device work of the DTM core, created with new by its poster and
// owned by the core's request queue once posted.
#pragma once

#include "platform/com/Bstr.h"

struct CommandRequest {
  LONG kind = 0;
  _bstr_t invokeId;
  _bstr_t text;
  LONG memoryId = 0;
  LONG subKind = 0;
  _bstr_t caller;
  _bstr_t name;
};
