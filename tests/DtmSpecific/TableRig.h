// What the parameter-table tests share: a virtual memory filled by the device's initializer, the
// float limits the table gives unbounded rows, the text of a BSTR as a wide string, and the check
// of a numeric row against its typed expectation.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "DeviceModel/CommonServices.h"
#include "DeviceModel/HARTParameterInitializer.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/ValueWrapper.h"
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

// A numeric row as the table made it, before any updater ran: a single range, the value 0, no
// extra flags, notification on. Row is a test's typed row with id, name, type, unit ("" none, "C"
// the name and "_ConstantUnit", else the key), format, minimum, maximum, factor, handling and
// dynamic; what the tables type differently comes as arguments.
template <class Row>
void ExpectNumericRow(TableRig& rig, const Row& row, bool visible, bool expires, std::size_t updaters) {
  SCOPED_TRACE(row.id);
  auto* number = rig.As<CNumericParameter>(row.id);
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(W(number->GetName()), row.name);
  EXPECT_EQ(number->GetValueType(), row.type);
  EXPECT_EQ(W(number->GetLabel()), std::wstring(row.name) + L"_Label");
  EXPECT_EQ(W(number->GetHelp()), L"");
  const std::wstring unit = row.unit;
  EXPECT_EQ(W(number->GetUnit()), unit == L"C" ? std::wstring(row.name) + L"_ConstantUnit" : unit);
  EXPECT_EQ(W(number->GetNumericOptions()->GetEditFormat()), row.format);
  CNumericRange* range = number->GetRanges();
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(range->GetNext(), nullptr);
  EXPECT_EQ(range->GetMinimum(), row.minimum);
  EXPECT_EQ(range->GetMaximum(), row.maximum);
  EXPECT_EQ(number->GetFactor(), row.factor);
  EXPECT_EQ(number->GetValueWrapper()->GetDouble(), 0.0);
  EXPECT_EQ(number->GetHandling(), row.handling);
  EXPECT_EQ(number->IsVisible(), visible);
  EXPECT_EQ(number->IsDynamic(), row.dynamic);
  EXPECT_EQ(number->GetValueExpires(), expires);
  EXPECT_EQ(number->GetExtraFlags(), 0);
  EXPECT_EQ(number->GetUpdaters().size(), updaters);
  EXPECT_TRUE(number->IsNotifyEnabled());
}

}  // namespace dtmspecific_test
