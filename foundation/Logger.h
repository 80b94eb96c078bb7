// CLogger: the abstract logger that all code of the DTM logs through, and its process-wide
// accessor.
#pragma once

#include "platform/com/Bstr.h"

// Log levels; an entry is written when its level is at or below the configured threshold.
inline constexpr LONG LOG_LEVEL_ERROR = 1;
inline constexpr LONG LOG_LEVEL_WARNING = 2;
inline constexpr LONG LOG_LEVEL_INFO = 3;
inline constexpr LONG LOG_LEVEL_TRACE = 4;
inline constexpr LONG LOG_LEVEL_LIBRARY_TRACE = 5;

class CLogger {
 public:
  // One free-text entry regardless of level; false when it was not written.
  virtual bool Write(const _bstr_t& text) = 0;
  // One entry of four lines (location, message, additional information after the level line);
  // false when it was dropped or could not be written. Never throws.
  virtual bool Log(LONG level, const _bstr_t& context, const _bstr_t& location, const _bstr_t& message,
                   const _bstr_t& additionalInfo) = 0;
  // Takes the "Configuration" XML text once per process; answers whether the logger is configured.
  virtual bool Configure(const _bstr_t& configuration) = 0;
  virtual ~CLogger() = default;
};

// The process-wide logger; never null.
CLogger* GetLogger();

// Test seam: while a logger is installed here, GetLogger returns it instead of the process-wide
// one. Null restores the process-wide logger. Returns the logger installed before.
CLogger* SetTestLogger(CLogger* logger);
