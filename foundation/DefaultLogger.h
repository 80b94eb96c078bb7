// CDefaultLogger: the process-wide logger. It writes timestamped, thread-tagged entries to a log
// file (UTF-8, CR LF line breaks) or, without a file, to the debugger output, and stays silent
// until it has been configured once.
#pragma once

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>

#include "foundation/Logger.h"

class CDefaultLogger : public CLogger {
 public:
  CDefaultLogger();
  ~CDefaultLogger() override;
  CDefaultLogger(const CDefaultLogger&) = delete;
  CDefaultLogger& operator=(const CDefaultLogger&) = delete;

  bool Write(const _bstr_t& text) override;
  bool Log(LONG level, const _bstr_t& context, const _bstr_t& location, const _bstr_t& message,
           const _bstr_t& additionalInfo) override;
  // Takes the configuration once per process: "//Configuration/@outFile" names the log file
  // (without it the debugger output is used), "//@truncate" equal to "1" empties the file when it
  // is opened (else it is appended to), "//Configuration/@logLevel" is a level name or a number
  // 1 to 5 (an unknown text gives 1; no attribute keeps the threshold). A configuration that is
  // not XML or whose file does not open leaves the logger unconfigured; a later call may try
  // again. Answers the configured flag.
  bool Configure(const _bstr_t& configuration) override;

 private:
  // Prefixes the text with the local time and the thread id and writes it out whole.
  bool WriteLine(const std::wstring& text);
  bool OpenFile(const _bstr_t& path, bool truncate);

  std::ofstream m_OutputStream;
  // Read before the lock is taken by every Log and Write, so that dropped entries stay cheap;
  // atomic because another thread may be configuring at that moment.
  std::atomic<bool> m_Configured{false};
  std::atomic<LONG> m_Threshold{LOG_LEVEL_WARNING};
  std::recursive_mutex m_Lock;
};
