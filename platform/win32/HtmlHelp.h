// A stand-in for the HTML Help viewer: it shows nothing, records every call for tests and
// answers a viewer window handle when the help file exists.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/WinTypes.h"

#define HH_DISPLAY_TOPIC 0x0000u
#define HH_HELP_FINDER 0x0000u
#define HH_DISPLAY_TOC 0x0001u
#define HH_DISPLAY_INDEX 0x0002u
#define HH_DISPLAY_SEARCH 0x0003u
#define HH_HELP_CONTEXT 0x000Fu
#define HH_CLOSE_ALL 0x0012u

// file may carry a topic ("help.chm::/topic.htm") and a window (">main"); only the file part
// is looked for. Answers null for HH_CLOSE_ALL and for a missing file.
PLATFORM_API HWND HtmlHelpW(HWND caller, LPCWSTR file, UINT command, DWORD_PTR data);
inline HWND HtmlHelp(HWND caller, LPCWSTR file, UINT command, DWORD_PTR data) {
  return HtmlHelpW(caller, file, command, data);
}

namespace platform {

struct HtmlHelpCall {
  HWND caller;
  std::wstring file;
  UINT command;
  DWORD_PTR data;
};

// The calls made so far in the process, oldest first.
PLATFORM_API std::vector<HtmlHelpCall> RecordedHtmlHelpCalls();
PLATFORM_API void ClearHtmlHelpCalls();
// The handle HtmlHelpW answers for a shown topic.
PLATFORM_API HWND HtmlHelpViewerWindow();

}  // namespace platform
