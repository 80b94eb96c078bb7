// GUID, IID and CLSID, their two text forms, and the interface-id lookup used by __uuidof.
#pragma once

#include <cstring>
#include <string>
#include <type_traits>

#include "platform/win32/WinTypes.h"

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef GUID UUID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;

inline constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
inline constexpr bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool operator<(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
inline constexpr BOOL IsEqualGUID(REFGUID a, REFGUID b) { return a == b ? TRUE : FALSE; }
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)
#define InlineIsEqualGUID(a, b) IsEqualGUID(a, b)

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
#define IID_NULL GUID_NULL
#define CLSID_NULL GUID_NULL

namespace platform::detail {
constexpr int HexDigit(char c) {
  return (c >= '0' && c <= '9')   ? c - '0'
         : (c >= 'a' && c <= 'f') ? c - 'a' + 10
         : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                  : throw "bad hex digit in GUID literal";
}
constexpr uint32_t HexField(const char* s, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 4) | static_cast<uint32_t>(HexDigit(s[i]));
  return v;
}
}  // namespace platform::detail

// A GUID from its unbraced text form "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" at compile time.
constexpr GUID MakeGuid(const char* s) {
  using platform::detail::HexField;
  if (s[0] == '{') ++s;
  GUID g{HexField(s, 8), static_cast<uint16_t>(HexField(s + 9, 4)), static_cast<uint16_t>(HexField(s + 14, 4)), {}};
  g.Data4[0] = static_cast<uint8_t>(HexField(s + 19, 2));
  g.Data4[1] = static_cast<uint8_t>(HexField(s + 21, 2));
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<uint8_t>(HexField(s + 24 + 2 * i, 2));
  return g;
}

// Interface ids by type: each interface specializes InterfaceId through DECLARE_INTERFACE_IID.
template <class T>
struct InterfaceId;

#define DECLARE_INTERFACE_IID(Itf, text)            \
  template <>                                       \
  struct InterfaceId<Itf> {                         \
    static constexpr GUID value = MakeGuid(text);   \
  };

// A class id or other id attached to a type (coclasses, used by __uuidof on a class).
#define __uuidof(T) (InterfaceId<std::remove_cv_t<std::remove_pointer_t<T>>>::value)

namespace platform {
// Braced upper-case form as StringFromCLSID writes it: "{F5078F32-C551-11D3-89B9-0000F81FE221}".
PLATFORM_API std::wstring GuidToBracedString(REFGUID g);
// Unbraced form as UuidToString writes it (lower case): "f5078f32-c551-11d3-89b9-0000f81fe221".
PLATFORM_API std::wstring GuidToUuidString(REFGUID g);
// Parses either form (braces optional, case-insensitive, surrounding blanks not allowed).
PLATFORM_API bool ParseGuid(const std::wstring& text, GUID* out);
PLATFORM_API bool ParseGuid(const std::string& text, GUID* out);
}  // namespace platform

typedef LONG RPC_STATUS;
#define RPC_S_OK 0
#define RPC_S_INVALID_STRING_UUID 1705
typedef wchar_t* RPC_WSTR;
STDAPI_(RPC_STATUS) UuidCreate(UUID* uuid);
STDAPI_(RPC_STATUS) UuidToStringW(const UUID* uuid, RPC_WSTR* text);
STDAPI_(RPC_STATUS) UuidFromStringW(RPC_WSTR text, UUID* uuid);
STDAPI_(RPC_STATUS) RpcStringFreeW(RPC_WSTR* text);
#define UuidToString UuidToStringW
#define UuidFromString UuidFromStringW
#define RpcStringFree RpcStringFreeW
