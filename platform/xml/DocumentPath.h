// The locations load and save take: a path or "file:" URL, and the network locations they refuse.
#pragma once

#include <string>

namespace platform::xml {

// The file name of a path or "file:" URL as the platform's files take it (NativePath): "\" and
// "/" alike, the bytes of a name that is no UTF-8 kept.
std::string FilePath(std::wstring path);

// An http:, https: or ftp: URL or a UNC path (never loaded nor written).
bool IsNetworkLocation(const std::wstring& path);

}  // namespace platform::xml
