// Texts across the frame's COM interfaces: what a recorded in-argument reads as, and how the frame
// hands a text out through an [out] BSTR.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/Bstr.h"

namespace frame {

// Texts of the in-arguments of a recorded call: a BSTR as it is (null: ""), numbers and
// VARIANT_BOOLs in decimal ("-1", "0").
inline std::wstring ArgumentText(BSTR text) { return platform::BstrToWString(text); }
inline std::wstring ArgumentText(LONG number) { return std::to_wstring(number); }

// Hands a text out through an [out] BSTR; the empty text goes out as a null BSTR, which COM reads
// as the empty text. E_OUTOFMEMORY when the BSTR cannot be made (*out is then null).
inline HRESULT ReturnText(std::wstring_view text, BSTR* out) {
  *out = text.empty() ? nullptr : platform::AllocBstr(text);
  return *out || text.empty() ? S_OK : E_OUTOFMEMORY;
}

}  // namespace frame
