// File names and paths as the operating system takes and gives them (ToNativeBytes and
// FromNativeBytes of Utf16.h) under the names the module code uses.
#pragma once

#include <string>

#include "platform/win32/Utf16.h"

namespace platform::detail {
inline std::string Utf8FromWide(const std::wstring& w) { return platform::ToNativeBytes(w); }
inline std::wstring WideFromUtf8(const std::string& s) { return platform::FromNativeBytes(s); }
}  // namespace platform::detail
