// UTF-8 forms of wide text for what crosses to the operating system (file names, stderr).
// Invalid input becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

std::string Utf8FromWide(std::wstring_view text);
std::wstring WideFromUtf8(std::string_view bytes);

}  // namespace platform::win32
