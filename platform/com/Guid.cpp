/*
 * Converts GUIDs to and from text and builds the UUID calls of the RPC runtime on those
 * conversions. Formatting goes through one helper, and parsing through one template that serves
 * wide and narrow strings alike. Text handed out by UuidToStringW is a heap array that the caller
 * gives back to RpcStringFreeW. The random engine behind UuidCreate is shared by all callers and
 * guarded by a mutex.
 */
#include "platform/com/Guid.h"

#include <cwchar>
#include <random>
#include <mutex>

namespace platform {
namespace {
std::wstring Format(REFGUID g, bool braced, bool upper) {
  wchar_t buf[40];
  const wchar_t* fmt = upper ? L"%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X"
                             : L"%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x";
  std::swprintf(buf, 40, fmt, g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return braced ? L"{" + std::wstring(buf) + L"}" : std::wstring(buf);
}

template <class Ch>
bool Parse(const Ch* s, size_t n, GUID* out) {
  // Braces are accepted as a pair around 36 characters. Stepping past the first one lets the fixed
  // offsets below serve both forms.
  if (n == 38) {
    if (s[0] != '{' || s[37] != '}') return false;
    ++s;
    n = 36;
  }
  if (n != 36) return false;
  auto hex = [&](size_t pos, int count, uint32_t* v) {
    *v = 0;
    for (int i = 0; i < count; ++i) {
      Ch c = s[pos + i];
      int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      *v = (*v << 4) | static_cast<uint32_t>(d);
    }
    return true;
  };
  if (s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return false;
  // The fields gather in a local, so a failed parse leaves *out untouched.
  GUID g{};
  uint32_t v;
  if (!hex(0, 8, &v)) return false;
  g.Data1 = v;
  if (!hex(9, 4, &v)) return false;
  g.Data2 = static_cast<uint16_t>(v);
  if (!hex(14, 4, &v)) return false;
  g.Data3 = static_cast<uint16_t>(v);
  // The last dash is at 23: two bytes start at 19 and 21 before it, six at 24 to 34 after it.
  for (int i = 0; i < 2; ++i) {
    if (!hex(19 + 2 * i, 2, &v)) return false;
    g.Data4[i] = static_cast<uint8_t>(v);
  }
  for (int i = 0; i < 6; ++i) {
    if (!hex(24 + 2 * i, 2, &v)) return false;
    g.Data4[2 + i] = static_cast<uint8_t>(v);
  }
  *out = g;
  return true;
}
}  // namespace

std::wstring GuidToBracedString(REFGUID g) { return Format(g, true, true); }
std::wstring GuidToUuidString(REFGUID g) { return Format(g, false, false); }
bool ParseGuid(const std::wstring& text, GUID* out) { return Parse(text.c_str(), text.size(), out); }
bool ParseGuid(const std::string& text, GUID* out) { return Parse(text.c_str(), text.size(), out); }
}  // namespace platform

RPC_STATUS UuidCreate(UUID* uuid) {
  static std::mutex lock;
  static std::mt19937_64 engine{std::random_device{}()};
  // The engine changes state on each draw, so both draws happen under the lock.
  std::lock_guard<std::mutex> guard(lock);
  uint64_t a = engine(), b = engine();
  std::memcpy(uuid, &a, 8);
  std::memcpy(reinterpret_cast<char*>(uuid) + 8, &b, 8);
  // Version 4 (random) and the RFC 4122 variant, as UuidCreate produces.
  uuid->Data3 = static_cast<uint16_t>((uuid->Data3 & 0x0FFF) | 0x4000);
  uuid->Data4[0] = static_cast<uint8_t>((uuid->Data4[0] & 0x3F) | 0x80);
  return RPC_S_OK;
}

RPC_STATUS UuidToStringW(const UUID* uuid, RPC_WSTR* text) {
  std::wstring s = platform::GuidToUuidString(*uuid);
  // Room for the terminator too: 37 characters for a 36-character UUID.
  auto* buf = new wchar_t[s.size() + 1];
  std::wmemcpy(buf, s.c_str(), s.size() + 1);
  *text = buf;
  return RPC_S_OK;
}

RPC_STATUS UuidFromStringW(RPC_WSTR text, UUID* uuid) {
  // Null text counts as success and yields the all-zero UUID.
  if (!text) {
    *uuid = GUID_NULL;
    return RPC_S_OK;
  }
  std::wstring s(text);
  // The length test shuts out the braced form, which ParseGuid would accept.
  if (s.size() != 36 || !platform::ParseGuid(s, uuid)) return RPC_S_INVALID_STRING_UUID;
  return RPC_S_OK;
}

RPC_STATUS RpcStringFreeW(RPC_WSTR* text) {
  if (text) {
    delete[] *text;
    *text = nullptr;
  }
  return RPC_S_OK;
}
