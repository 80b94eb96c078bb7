// Debugger output. Texts go to stderr when the environment variable VALVEPOS_DEBUG_OUTPUT is "1"
// (read at each call), and to every live DebugOutputCapture.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/WinTypes.h"

PLATFORM_API void OutputDebugStringW(LPCWSTR text);
// The text is taken as UTF-8.
PLATFORM_API void OutputDebugStringA(LPCSTR text);
inline void OutputDebugString(LPCWSTR text) { OutputDebugStringW(text); }

namespace platform {

// Records every debugger output text of the process while it lives (for tests).
class PLATFORM_API DebugOutputCapture {
 public:
  DebugOutputCapture();
  ~DebugOutputCapture();
  DebugOutputCapture(const DebugOutputCapture&) = delete;
  DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

  // The texts written so far, in order.
  std::vector<std::wstring> Texts() const;
  void Clear();

 private:
  friend void DeliverDebugOutput(const std::wstring& text);
  struct State;
  State* state_;
};

}  // namespace platform
