// The device's menu trees in the core: the core's internal function 200 names the print tree's
// key as its user interface, and the core's set-up binds the help topics of its table to the
// items of the device's own tree, passing over the items that have none without a word.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "DeviceModel/MenuBuilder.h"
#include "DeviceModel/MenuItem.h"
#include "DtmSpecific/MenuKeys.h"
#include "dtmbase/FunctionManagerImpl.h"
#include "dtmcore/DTMCoreImpl.h"
#include "tests/dtmcore/table/CoreInTestRig.h"

namespace dtmcore_test {
namespace {

constexpr LONG kInternalFunction = 200;

using CoreMenuTreeTest = CoreInTest;

TEST_F(CoreMenuTreeTest, FunctionTwoHundredNamesThePrintTreesKey) {
  CDTMCoreImpl* core = StartCore(L"MXT310-V2 <Rev1>");
  const std::wstring key = kPrintMenuKey;
  // A class-id text in braces: 8-4-4-4-12 hexadecimal digits.
  ASSERT_EQ(key.size(), 38u);
  EXPECT_EQ(key.front(), L'{');
  EXPECT_EQ(key.back(), L'}');
  for (size_t i = 1; i < 37; ++i)
    EXPECT_TRUE(i == 9 || i == 14 || i == 19 || i == 24 ? key[i] == L'-' : iswxdigit(key[i]) != 0) << i;

  CFunctionManagerImpl* functions = core->GetFunctionManager();
  ASSERT_NE(functions, nullptr);
  const _bstr_t call = functions->GetFunctionCall(kInternalFunction, false, 0, 0);
  EXPECT_EQ(std::wstring(functions->FindActiveXProgId(call).wstr()), key);

  auto* menu = dynamic_cast<CMenuBuilder*>(core->GetDeviceModel()->GetUIService());
  ASSERT_NE(menu, nullptr);
  MenuRoot* print = menu->FindMenu(kPrintMenuKey);
  ASSERT_NE(print, nullptr);
  ASSERT_EQ(print->root->GetChildCount(), 1);
  EXPECT_EQ(print->root->GetChild(0)->GetId(), 1005034);
}

TEST_F(CoreMenuTreeTest, TheSetUpBindsTheHelpTopicsOfTheItemsTheTreeHolds) {
  CDTMCoreImpl* core = StartCore(L"MXT110-V2 <Rev1>");
  auto* menu = dynamic_cast<CMenuBuilder*>(core->GetDeviceModel()->GetUIService());
  ASSERT_NE(menu, nullptr);
  const std::map<LONG, LONG> topics = {
      {1005002, 100}, {1005003, 101}, {1005006, 102}, {1005009, 117}, {1005011, 120}, {1005012, 121}, {1005013, 122},
      {1005014, 103}, {1005015, 104}, {1005016, 105}, {1005017, 106}, {1005019, 108}, {1005020, 109}, {1005021, 110},
      {1005022, 111}, {1005023, 112}, {1005024, 113}, {1005025, 114}, {1005026, 115}, {1005027, 116}, {1005028, 118},
      {1005029, 119}, {1005030, 123}, {1005032, 124}, {1005033, 125}};
  const LONG untopical[] = {1005004, 1005005, 1005007, 1005008, 1005010, 1005031, 1005034, 1010000};
  auto check = [&] {
    for (const auto& [id, topic] : topics) {
      IMenuItem* item = menu->FindMenuItem(id);
      ASSERT_NE(item, nullptr) << id;
      EXPECT_EQ(item->GetHelpContextId(), topic) << id;
    }
    for (LONG id : untopical) {
      IMenuItem* item = menu->FindMenuItem(id);
      ASSERT_NE(item, nullptr) << id;
      EXPECT_EQ(item->GetHelpContextId(), -1) << id;
    }
  };
  check();
  EXPECT_EQ(menu->FindMenuItem(1005018), nullptr);
  // The binding itself says nothing about the items it passes over.
  const size_t before = log_.Entries().size();
  CDTMCoreImpl::BindViewHelpIds(menu);
  check();
  EXPECT_EQ(log_.Entries().size(), before);
}

}  // namespace
}  // namespace dtmcore_test
