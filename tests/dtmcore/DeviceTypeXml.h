// The FDT device-type element with which the tests set a core up, as IDtm::InitNew hands it over.
#pragma once

#include <string>

namespace dtmcore_test {

// The element for the device type's name (its angle brackets escaped), of the DTM's vendor and
// version.
inline std::wstring DeviceTypeXml(const std::wstring& text) {
  std::wstring name;
  for (wchar_t c : text) name += c == L'<' ? L"&lt;" : c == L'>' ? L"&gt;" : std::wstring(1, c);
  return L"<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:VersionInformation name='" + name +
         L"' vendor='Velcora' version='2.1'/></fdt:DtmDeviceType>";
}

}  // namespace dtmcore_test
