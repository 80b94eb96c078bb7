// UTF-8 <-> wide text for file names and text files of the platform layer (the conversions of
// Utf16.h under the names the platform's file code uses).
#pragma once

#include <string>

#include "platform/win32/Utf16.h"

namespace platform::detail {
inline std::string Utf8FromWide(const std::wstring& w) { return platform::ToUtf8(w); }
inline std::wstring WideFromUtf8(const std::string& s) { return platform::FromUtf8(s); }
}  // namespace platform::detail
