// The value assignment of device methods: the conversion to the parameter's value type.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "DeviceModel/BinaryBuffer.h"
#include "DeviceModel/BuiltInLibrary.h"
#include "DeviceModel/BuiltInValueAssign.h"
#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/ParameterFactory.h"
#include "DeviceModel/ValueWrapper.h"
#include "DeviceModel/VirtualMemory.h"
#include "tests/DeviceModel/support/MethodRig.h"

namespace {

constexpr ULONG kInt16 = 1;
constexpr ULONG kUInt8 = 2;
constexpr ULONG kFloat = 3;
constexpr ULONG kEnum = 4;
// No parameter is created under this id, which makes it the case of a failed lookup.
constexpr ULONG kUnknown = 99;

// A working memory with one parameter of each kind, each holding its start value.
struct AssignRig {
  // The start values 5, 9, 2.0 and 1 differ from the values the cases assign, so a refused
  // assignment can be told from a stored one.
  AssignRig() {
    CParameterFactory factory(&memory, nullptr);
    factory.CreateNumericParameter(kInt16, L"i16", 19)->GetValueWrapper()->SetInt16(5);
    factory.CreateNumericParameter(kUInt8, L"u8", 10)->GetValueWrapper()->SetUInt8(9);
    factory.CreateNumericParameter(kFloat, L"f", 50)->GetValueWrapper()->SetFloat(2.0f);
    // Both 1 and 2 are valid entries. Assigning 2 is therefore refused because the parameter is
    // enumerated, not because the value is unknown.
    CEnumParameter* units = factory.CreateEnumParameter(kEnum, L"e", 60);
    units->AddEntry(1, L"ONE", L"");
    units->AddEntry(2, L"TWO", L"");
    units->GetValueWrapper()->SetUInt8(1);
  }
  // Reads with the getter of the parameter's own type and widens to double, so one table column
  // serves all the types. The id must exist, because the lookup result is used unchecked.
  double Stored(ULONG id) {
    CValueWrapper* wrapper = memory.GetPrimitiveParameter(id)->GetValueWrapper();
    switch (id) {
      case kInt16: return wrapper->GetInt16();
      case kUInt8: return wrapper->GetUInt8();
      case kFloat: return wrapper->GetFloat();
      default: return wrapper->GetUInt8();
    }
  }
  // Must stay before memory, which receives its address: members are built in this order and
  // destroyed in reverse.
  CBinaryBuffer buffer;
  CVirtualMemory memory{&buffer, nullptr, L"WorkingVM", false};
};

}  // namespace

TEST(BuiltInValueAssign, ConvertsToTheValueType) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    ULONG id;
    double value;
    LONG result;
    double stored;  // the parameter's value afterwards (the start value when nothing was stored)
  };
  // Integers lose their fraction first and then wrap to the width of the type. 300.9 becomes 300
  // and 300 - 256 = 44; -1.5 becomes -1 and is stored as 255. NaN and infinity have no integer
  // value, so the result is 0 and the 9 stays.
  const Case cases[] = {
      {"Int16 -7", kInt16, -7.0, 1, -7},
      {"Int16 70000 wraps", kInt16, 70000.0, 1, 70000 - 65536},
      {"UInt8 300.9", kUInt8, static_cast<double>(300.9f), 1, 44},
      {"UInt8 -1.5", kUInt8, -1.5, 1, 255},
      {"UInt8 far beyond 2^32", kUInt8, 1e20, 1, 0},  // 1e20 is a multiple of 256
      {"UInt8 NaN", kUInt8, kNaN, 0, 9},
      {"UInt8 infinity", kUInt8, -kInfinity, 0, 9},
      {"Float 0.5", kFloat, 0.5, 1, 0.5},
      {"enumerated", kEnum, 2.0, 0, 1},
      {"unknown id", kUnknown, 3.0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each case, so a stored value cannot pass for the start value of the next one.
    AssignRig rig;
    CBuiltInValueAssign assign(&rig.memory, c.id, c.value);
    assign.Execute();
    EXPECT_EQ(c.result, assign.GetResult());
    // There is no parameter to read back for the unknown id; the result 0 is the whole check.
    if (c.id != kUnknown) {
      EXPECT_EQ(c.stored, rig.Stored(c.id));
    }
  }
}

// The library's operations on the run's working memory (the online memory of the method rig).
TEST(BuiltInValueAssign, ThroughTheLibrary) {
  using devicemodel_test::CMethod_test_method;
  struct Case {
    const char* name;
    std::function<LONG(CBuiltInLibraryBase&)> assign;
    // The parameter to read back, not always the one assigned: the unknown id case checks that the
    // damping value is still 2.000.
    ULONG id;
    LONG result;
    const wchar_t* value;  // the engineering value afterwards
  };
  const Case cases[] = {
      {"AssignFloat", [](CBuiltInLibraryBase& l) { return l.AssignFloat(devicemodel_test::kSensorDampingValue, 0.5f); },
       devicemodel_test::kSensorDampingValue, 1, L"0.500"},
      {"AssignInteger", [](CBuiltInLibraryBase& l) { return l.AssignInteger(devicemodel_test::kSensorDampingValue, -3); },
       devicemodel_test::kSensorDampingValue, 1, L"-3.000"},
      {"AssignInteger on an enumeration",
       [](CBuiltInLibraryBase& l) { return l.AssignInteger(devicemodel_test::kSensorUnits, 39); },
       devicemodel_test::kSensorUnits, 0, L"57"},
      {"AssignFloat on an unknown id", [](CBuiltInLibraryBase& l) { return l.AssignFloat(999, 1.0f); },
       devicemodel_test::kSensorDampingValue, 0, L"2.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    devicemodel_test::MethodRig r;
    r.t.online.GetPrimitiveParameter(devicemodel_test::kSensorDampingValue)->GetValueWrapper()->SetFloat(2.0f);
    // Neither 0 nor 1, so a step that did not run cannot look like a result.
    LONG result = -1;
    // The step holds references to result and c. Both outlive the run, which ends within this pass
    // of the loop.
    r.method->steps = {[&](CMethod_test_method& m) { result = c.assign(*m.GetLibrary()); }};
    // A refused assignment only returns 0; the method goes on and ends normally.
    EXPECT_TRUE(devicemodel_test::RunningMethod(r, devicemodel_test::kTestMethod, L"").Result());
    EXPECT_EQ(c.result, result);
    const _bstr_t value = r.t.online.GetPrimitiveParameter(c.id)->GetEngineeringValue();
    // An empty _bstr_t may hold a null pointer, and a std::wstring must not be built from null.
    EXPECT_EQ(std::wstring(c.value), value.length() ? value.wstr() : std::wstring());
  }
}
