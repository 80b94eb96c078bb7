// The core's parts of the device-model set-up that stand on their own: the device-type variants
// of the family and the help topics of the online menu.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>

#include "DeviceModel/DescriptionInitializers.h"
#include "DeviceModel/MenuBuilder.h"
#include "DeviceModel/MenuItem.h"
#include "dtmcore/DTMCoreImpl.h"

namespace {

// The match is exact: another case, a trailing blank or a missing revision is enough to refuse a
// name.
TEST(CoreDeviceTypeVariant, OnlyTheFourNamesOfTheFamilySelectAVariant) {
  struct Case {
    const wchar_t* name;
    bool found;
    BYTE variant;
  };
  const Case cases[] = {
      {L"MXT310-V2 <Rev1>", true, 0},  {L"MXT210-V2 <Rev1>", true, 1}, {L"MXR140-V2 <Rev1>", true, 2},
      {L"MXT110-V2 <Rev1>", true, 3},  {L"mxt110-v2 <rev1>", false, 0}, {L"MXT110-V2 <Rev1> ", false, 0},
      {L"MXT110-V2", false, 0},        {L"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << c.name << "\"");
    // A marker outside the valid variants 0 to 3. As 0 is a real variant, only such a value can
    // show that a refused name leaves the output untouched.
    BYTE variant = 0xEE;
    EXPECT_EQ(c.found, CDTMCoreImpl::FindDeviceTypeVariant(c.name, variant));
    EXPECT_EQ(c.found ? c.variant : 0xEE, variant);
  }
}

// A menu builder whose items lie side by side under the root; FindMenuItem of a listed id may throw.
class ItemsById : public CMenuBuilder {
 public:
  // The menu is created here because Add needs one to put its items in.
  ItemsById() : CMenuBuilder(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) {
    CreateMenu(L"ValvePosDtm.Online.UICtrl", false);
  }
  void Add(LONG id) {
    BeginMenuItem(id, L"", L"", true, -1);
    EndMenuItem();
  }
  IMenuItem* FindMenuItem(LONG id) override {
    // Counted before the throw, so a failing look-up is part of the total too.
    ++lookups;
    if (id == failingId) throw std::runtime_error("no such item");
    return CMenuBuilder::FindMenuItem(id);
  }
  // The qualified call bypasses the override: reading a result neither changes the count nor
  // throws for failingId. The id must have been added, as the result is dereferenced unchecked.
  LONG HelpOf(LONG id) { return CMenuBuilder::FindMenuItem(id)->GetHelpContextId(); }
  LONG failingId = -1;
  int lookups = 0;
};

TEST(CoreViewHelpIds, TheMenusItemsGetTheirTopicsAndOthersAreSkipped) {
  struct Case {
    const char* name;
    std::vector<LONG> itemIds;
    LONG failingId;
    std::map<LONG, LONG> expected;  // item id -> help context id afterwards
  };
  const Case cases[] = {
      {"the test menu: two bound, the third keeps none", {1005002, 1005013, 1005901}, -1,
       {{1005002, 100}, {1005013, 122}, {1005901, -1}}},
      {"items without a topic", {1005001, 1005004, 1005018}, -1, {{1005001, -1}, {1005004, -1}, {1005018, -1}}},
      {"a failing look-up leaves the others bound", {1005002, 1005013, 1005033}, 1005013,
       {{1005002, 100}, {1005013, -1}, {1005033, 125}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ItemsById menu;
    menu.failingId = c.failingId;
    for (LONG id : c.itemIds) menu.Add(id);
    CDTMCoreImpl::BindViewHelpIds(&menu);
    // The menu holds three items, yet 25 look-ups are expected: neither an id the menu lacks nor
    // the one that throws ends the loop early.
    EXPECT_EQ(25, menu.lookups) << "every pair of the table is tried";
    for (const auto& [id, help] : c.expected) EXPECT_EQ(help, menu.HelpOf(id)) << id;
  }
  EXPECT_NO_THROW(CDTMCoreImpl::BindViewHelpIds(nullptr));
}

TEST(CoreViewHelpIds, EveryItemOfTheTableGetsItsOwnTopicAndNoneGets107) {
  // Written out because the topics follow no formula: 1005006 has 102, but 1005009 has 117. The 25
  // entries use each topic from 100 to 125 once, except 107.
  const std::map<LONG, LONG> table = {
      {1005002, 100}, {1005003, 101}, {1005006, 102}, {1005009, 117}, {1005011, 120}, {1005012, 121}, {1005013, 122},
      {1005014, 103}, {1005015, 104}, {1005016, 105}, {1005017, 106}, {1005019, 108}, {1005020, 109}, {1005021, 110},
      {1005022, 111}, {1005023, 112}, {1005024, 113}, {1005025, 114}, {1005026, 115}, {1005027, 116}, {1005028, 118},
      {1005029, 119}, {1005030, 123}, {1005032, 124}, {1005033, 125}};
  ItemsById menu;
  // Adds 36 consecutive items, 11 more than the table lists, so the gaps such as 1005018 are
  // checked to stay at -1.
  for (LONG id = 1005000; id <= 1005035; ++id) menu.Add(id);
  CDTMCoreImpl::BindViewHelpIds(&menu);
  for (LONG id = 1005000; id <= 1005035; ++id) {
    const auto listed = table.find(id);
    EXPECT_EQ(listed == table.end() ? -1 : listed->second, menu.HelpOf(id)) << id;
    // Stated apart from the table, so that it still holds if somebody adds 107 there.
    EXPECT_NE(107, menu.HelpOf(id)) << id;
  }
}

// The test description's menu initializer fills a real builder, as at the device model's start-up.
TEST(CoreViewHelpIds, TheTestMenusItemsInABuiltTreeGetTheirTopics) {
  CMenuBuilder menu(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // The initializer has to run before the binding, which only reaches items that already exist.
  CMenuInitializer(&menu).Initialize();
  // These two stop the test here instead of letting the checks below dereference null.
  ASSERT_NE(nullptr, menu.FindMenuItem(1005013));
  ASSERT_NE(nullptr, menu.FindMenuItem(1005002));
  CDTMCoreImpl::BindViewHelpIds(&menu);
  EXPECT_EQ(122, menu.FindMenuItem(1005013)->GetHelpContextId());
  EXPECT_EQ(100, menu.FindMenuItem(1005002)->GetHelpContextId());
  EXPECT_EQ(-1, menu.FindMenuItem(1005901)->GetHelpContextId());
}

}  // namespace
