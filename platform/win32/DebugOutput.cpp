/*
 * Hands each debug string to every registered capture and, if the environment asks for it, to
 * stderr. Captures join a shared list when constructed and leave it when destroyed; one mutex
 * guards both the list and the collected texts. The wide and narrow entry points meet in
 * DeliverDebugOutput.
 */
#include "platform/win32/DebugOutput.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/win32/Utf16.h"

namespace platform {

struct DebugOutputCapture::State {
  std::vector<std::wstring> texts;
};

namespace {
std::mutex& CaptureMutex() {
  // Never deleted, so it can still be locked while static objects are being destroyed.
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::vector<DebugOutputCapture*>& Captures() {
  static auto* captures = new std::vector<DebugOutputCapture*>;
  return *captures;
}
}  // namespace

DebugOutputCapture::DebugOutputCapture() : state_(new State) {
  std::lock_guard<std::mutex> lock(CaptureMutex());
  Captures().push_back(this);
}

DebugOutputCapture::~DebugOutputCapture() {
  {
    // Leaving the list under the lock before state_ is deleted keeps a concurrent delivery from
    // writing to freed memory.
    std::lock_guard<std::mutex> lock(CaptureMutex());
    auto& list = Captures();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  delete state_;
}

std::vector<std::wstring> DebugOutputCapture::Texts() const {
  std::lock_guard<std::mutex> lock(CaptureMutex());
  return state_->texts;
}

void DebugOutputCapture::Clear() {
  std::lock_guard<std::mutex> lock(CaptureMutex());
  state_->texts.clear();
}

void DeliverDebugOutput(const std::wstring& text) {
  {
    std::lock_guard<std::mutex> lock(CaptureMutex());
    for (DebugOutputCapture* capture : Captures()) capture->state_->texts.push_back(text);
  }
  // The lock is already released here, so a slow stderr doesn't hold up captures.
  const char* enabled = std::getenv("VALVEPOS_DEBUG_OUTPUT");
  if (enabled && std::strcmp(enabled, "1") == 0) {
    std::string bytes = ToUtf8(text);
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
  }
}

}  // namespace platform

void OutputDebugStringW(LPCWSTR text) {
  if (!text) return;
  platform::DeliverDebugOutput(text);
}

void OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  platform::DeliverDebugOutput(platform::FromUtf8(text));
}
