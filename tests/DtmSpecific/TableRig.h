// What the parameter-table tests share: a virtual memory filled by the device's initializer, the
// float limits the table gives unbounded rows, and the text of a BSTR as a wide string.
#pragma once

#include <string>
#include <vector>

#include "DeviceModel/CommonServices.h"
#include "DeviceModel/HARTParameterInitializer.h"
#include "DeviceModel/VirtualMemory.h"
#include "DtmSpecific/ParameterInitializer.h"

namespace dtmspecific_test {

// The lowest and highest single-precision floats, as doubles.
constexpr double kFloatLow = -3.4028234663852886e38;
constexpr double kFloatHigh = 3.4028234663852886e38;

inline std::wstring W(const _bstr_t& text) { return text.length() ? std::wstring(text.wstr()) : std::wstring(); }

// The device's table in a memory of its own: online (services lent to the parameters) or offline,
// with the standard HART rows first when asked.
struct TableRig {
  explicit TableRig(bool online = true, bool standardParameters = false)
      : memory(nullptr, &services, online ? L"OnlineParameters" : L"OfflineParameters", online) {
    ICommonServices* lent = online ? &services : nullptr;
    if (standardParameters) CStandardHartParameterInitializer(&memory, lent, nullptr).Initialize();
    CParameterInitializer(&memory, lent, nullptr).Initialize();
  }
  template <class Parameter>
  Parameter* As(ULONG id) {
    return dynamic_cast<Parameter*>(memory.GetParameter(id));
  }
  // The ids in the memory, ascending.
  std::vector<ULONG> Ids() {
    std::vector<ULONG> ids;
    for (ULONG id = 0; id <= 50000; ++id)
      if (memory.Contains(id)) ids.push_back(id);
    return ids;
  }

  CCommonServices services;
  CVirtualMemory memory;
};

}  // namespace dtmspecific_test
