/*
 * Records each help request under a mutex, then answers a fixed handle if the named file exists;
 * the record is made first, so failed and closing calls are in it too.
 */
#include "platform/win32/HtmlHelp.h"

#include <mutex>

#include "platform/win32/Files.h"

namespace {
std::mutex& CallsMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::vector<platform::HtmlHelpCall>& Calls() {
  static auto* calls = new std::vector<platform::HtmlHelpCall>;
  return *calls;
}
}  // namespace

namespace platform {

std::vector<HtmlHelpCall> RecordedHtmlHelpCalls() {
  std::lock_guard<std::mutex> lock(CallsMutex());
  return Calls();
}

void ClearHtmlHelpCalls() {
  std::lock_guard<std::mutex> lock(CallsMutex());
  Calls().clear();
}

HWND HtmlHelpViewerWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFF0010)); }

}  // namespace platform

HWND HtmlHelpW(HWND caller, LPCWSTR file, UINT command, DWORD_PTR data) {
  std::wstring text = file ? file : L"";
  {
    std::lock_guard<std::mutex> lock(CallsMutex());
    Calls().push_back(platform::HtmlHelpCall{caller, text, command, data});
  }
  if (command == HH_CLOSE_ALL || text.empty()) return nullptr;
  // Cuts the topic, then the window name: "help.chm::/topic.htm>main" becomes "help.chm". Without
  // a separator, find answers npos and substr keeps the whole text.
  std::wstring path = text.substr(0, text.find(L"::"));
  path = path.substr(0, path.find(L'>'));
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return nullptr;
  return platform::HtmlHelpViewerWindow();
}
