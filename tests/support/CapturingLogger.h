// A logger for tests that records every entry, installed in place of the process-wide logger
// for the lifetime of the object.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "foundation/Logger.h"

// The arguments of one Log call, held as wide strings of their own so that they outlive the call.
struct LoggedEntry {
  LONG level;
  std::wstring context;
  std::wstring location;
  std::wstring message;
  std::wstring additionalInfo;
};

class CapturingLogger : public CLogger {
 public:
  // SetTestLogger returns the logger it displaces and the destructor reinstates it, so nested
  // instances must be destroyed in reverse order of creation.
  CapturingLogger() : m_Previous(SetTestLogger(this)) {}
  ~CapturingLogger() override { SetTestLogger(m_Previous); }
  CapturingLogger(const CapturingLogger&) = delete;
  CapturingLogger& operator=(const CapturingLogger&) = delete;

  // Plain texts are kept apart from the entries of Log, so the relative order of the two kinds is
  // not recorded.
  bool Write(const _bstr_t& text) override {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Written.push_back(text.wstr());
    return true;
  }
  bool Log(LONG level, const _bstr_t& context, const _bstr_t& location, const _bstr_t& message,
           const _bstr_t& additionalInfo) override {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Entries.push_back({level, context.wstr(), location.wstr(), message.wstr(), additionalInfo.wstr()});
    return true;
  }
  bool Configure(const _bstr_t&) override { return true; }

  // Returns a copy made under the lock, which a test can walk while other threads go on logging.
  std::vector<LoggedEntry> Entries() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Entries;
  }
  std::vector<std::wstring> Written() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Written;
  }

 private:
  CLogger* m_Previous;
  mutable std::mutex m_Lock;
  std::vector<LoggedEntry> m_Entries;
  std::vector<std::wstring> m_Written;
};
