// Short names of the XML layer's UTF-8 conversions (XmlChars.h) for the XDR code: libxml2 works
// in UTF-8, the COM side in wide text.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/Utf16.h"
#include "platform/xml/XmlChars.h"

namespace platform::xml::xdrtext {

inline std::wstring Wide(std::string_view s) { return FromUtf8(s); }
inline std::string Utf8(std::wstring_view s) { return platform::ToUtf8(s); }

}  // namespace platform::xml::xdrtext
