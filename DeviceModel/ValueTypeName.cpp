/*
 * Turns a value-type code into its name by scanning a table of code ranges, each pairing a first
 * code with the names of the codes that follow it. The names are string literals, so callers never
 * release them.
 */
#include "DeviceModel/ValueTypeName.h"

namespace {

struct NameGroup {
  LONG first;
  const wchar_t* const* names;
  LONG count;
};

constexpr const wchar_t* kUnsigned[] = {L"EUInt8",  L"EUInt16", L"EUInt24", L"EUInt32",
                                        L"EUInt40", L"EUInt48", L"EUInt56", L"EUInt64"};
constexpr const wchar_t* kSigned[] = {L"EInt8",  L"EInt16", L"EInt24", L"EInt32",
                                      L"EInt40", L"EInt48", L"EInt56", L"EInt64"};
constexpr const wchar_t* kIndex[] = {L"EIndex8", L"EIndex16", L"EIndex24", L"EIndex32"};
constexpr const wchar_t* kFloating[] = {L"EFloat", L"EDouble"};
constexpr const wchar_t* kEnumeration[] = {L"EEnum8", L"EEnum16", L"EEnum24", L"EEnum32"};
constexpr const wchar_t* kBitEnumeration[] = {L"EBitEnum8", L"EBitEnum16", L"EBitEnum24", L"EBitEnum32"};
constexpr const wchar_t* kString[] = {L"EPackedAscii", L"EAscii", L"EBitString", L"EOctetString"};
constexpr const wchar_t* kDate[] = {L"EDate", L"ETime", L"ECustomDate"};
constexpr const wchar_t* kFieldbus[] = {L"EFFVisible", L"EFFTimeValue", L"EFFDateAndTime", L"EFFDuration",
                                        L"EFFValueArray"};
constexpr const wchar_t* kBoolean[] = {L"EBoolean"};

// N is deduced from the array, so adding a name widens the group's range without a separate count.
template <LONG N>
constexpr NameGroup Group(LONG first, const wchar_t* const (&names)[N]) {
  return {first, names, N};
}

// Ranges must not overlap, since the first match wins. Codes 10 to 17 and 18 to 25 touch: a ninth
// unsigned name would take 18 from EInt8.
constexpr NameGroup kGroups[] = {
    Group(10, kUnsigned),    Group(18, kSigned),          Group(40, kIndex),  Group(50, kFloating),
    Group(60, kEnumeration), Group(70, kBitEnumeration),  Group(80, kString), Group(90, kDate),
    Group(100, kFieldbus),   Group(110, kBoolean),
};

}  // namespace

const wchar_t* ValueTypeName(LONG valueType) {
  // Code 51 has offset 1 in the group at 50 and gives EDouble; 52 has offset 2, outside its two
  // names.
  for (const NameGroup& group : kGroups)
    if (valueType >= group.first && valueType - group.first < group.count) return group.names[valueType - group.first];
  return L"EUnknownValueType";
}
