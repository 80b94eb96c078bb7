// Value-type names: every code from 0 to 120 against the table of names, typed here code by code.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "DeviceModel/ValueTypeName.h"

namespace {

// The codes come in groups with gaps between them, for example 26 to 39 and 44 to 49. The first
// test walks through these gaps as well, so a name that spills over the edge of its group is
// caught.
const std::map<LONG, std::wstring> kNames = {
    {10, L"EUInt8"},       {11, L"EUInt16"},        {12, L"EUInt24"},       {13, L"EUInt32"},
    {14, L"EUInt40"},      {15, L"EUInt48"},        {16, L"EUInt56"},       {17, L"EUInt64"},
    {18, L"EInt8"},        {19, L"EInt16"},         {20, L"EInt24"},        {21, L"EInt32"},
    {22, L"EInt40"},       {23, L"EInt48"},         {24, L"EInt56"},        {25, L"EInt64"},
    {40, L"EIndex8"},      {41, L"EIndex16"},       {42, L"EIndex24"},      {43, L"EIndex32"},
    {50, L"EFloat"},       {51, L"EDouble"},        {60, L"EEnum8"},        {61, L"EEnum16"},
    {62, L"EEnum24"},      {63, L"EEnum32"},        {70, L"EBitEnum8"},     {71, L"EBitEnum16"},
    {72, L"EBitEnum24"},   {73, L"EBitEnum32"},     {80, L"EPackedAscii"},  {81, L"EAscii"},
    {82, L"EBitString"},   {83, L"EOctetString"},   {90, L"EDate"},         {91, L"ETime"},
    {92, L"ECustomDate"},  {100, L"EFFVisible"},    {101, L"EFFTimeValue"}, {102, L"EFFDateAndTime"},
    {103, L"EFFDuration"}, {104, L"EFFValueArray"}, {110, L"EBoolean"},
};

TEST(ValueTypeName, EveryCodeFrom0To120GivesItsNameOrTheUnknownName) {
  // A map built from a list silently drops a repeated key. A code typed twice above would leave 42
  // entries and make the loop expect the unknown name for the code that was meant.
  ASSERT_EQ(kNames.size(), 43u);
  for (LONG code = 0; code <= 120; ++code) {
    SCOPED_TRACE(code);
    const auto named = kNames.find(code);
    EXPECT_EQ(std::wstring(ValueTypeName(code)), named != kNames.end() ? named->second : L"EUnknownValueType");
  }
}

TEST(ValueTypeName, CodesOutsideEveryGroupGiveTheUnknownName) {
  // The smallest 32-bit value is written as a subtraction because the literal 2147483648 does not
  // fit an int. Its wider type would stop the braced list from having one element type.
  for (LONG code : {-1, -10, -2147483647 - 1, 121, 255, 2147483647}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(std::wstring(ValueTypeName(code)), L"EUnknownValueType");
  }
}

}  // namespace
