// The menu trees that the device description builds through the menu builder: roots, items with
// explicit ids, their names in the name lookup, the user levels that closing a top-level item
// hands down, the lookup of items by id, and the ownership of the trees.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "DeviceModel/MenuBuilder.h"
#include "DeviceModel/MenuItem.h"
#include "tests/DeviceModel/support/RegistryRig.h"

using namespace devicemodel_test;

namespace {

std::wstring Text(const _bstr_t& text) { return text.length() ? text.wstr() : std::wstring(); }

// The two memories, without tables, in a registry with the online memory selected, as the device
// model has them before it makes its user-interface service.
struct Builder : RegistryRig {
  Builder() : RegistryRig(Tables::None) {}
  INameLookup& Names() { return *services.GetNameLookup(); }

  CMenuBuilder menu{&registry, nullptr, &services, nullptr, nullptr, nullptr, nullptr};
};

// An item that counts its destructions.
class CountedItem : public CMenuItemBase {
 public:
  CountedItem(LONG id, IMenuItem* parent, int& deleted) : CMenuItemBase(id, L"", parent, true), m_Deleted(deleted) {}
  ~CountedItem() override { ++m_Deleted; }

 private:
  int& m_Deleted;
};

TEST(MenuBuilderTest, CreateMenuMakesARootForEveryoneAndTheFirstTreeOfAProgIdIsFound) {
  Builder b;
  EXPECT_EQ(b.menu.GetCurrentMemory(), &b.online);
  EXPECT_EQ(b.menu.GetCurrentItem(), nullptr);

  b.menu.CreateMenu(L"ValvePosDtm.Online.UICtrl", false);
  b.menu.CreateMenu(L"MXT310Offline.UICtrl", true);
  b.menu.CreateMenu(L"ValvePosDtm.Online.UICtrl", true);

  MenuRoot* online = b.menu.FindMenu(L"ValvePosDtm.Online.UICtrl");
  ASSERT_NE(online, nullptr);
  EXPECT_FALSE(online->hide);
  IMenuItem* root = online->root.get();
  EXPECT_EQ(root->GetId(), MENU_ROOT_ITEM_ID);
  EXPECT_EQ(root->GetUserLevel(), 0x3F);
  EXPECT_EQ(root->GetParent(), nullptr);
  EXPECT_TRUE(root->IsVisible());
  EXPECT_EQ(Text(root->GetLabel()), L"");
  EXPECT_TRUE(b.menu.FindMenu(L"MXT310Offline.UICtrl")->hide);
  // The ProgID is compared exactly; the last tree made is the one being built.
  EXPECT_EQ(b.menu.FindMenu(L"valveposdtm.online.uictrl"), nullptr);
  EXPECT_EQ(b.menu.FindMenu(L"ValvePosDtm.Online.UICtr"), nullptr);
  EXPECT_NE(b.menu.GetCurrentItem(), root);
  EXPECT_EQ(b.menu.GetCurrentItem()->GetId(), MENU_ROOT_ITEM_ID);
}

TEST(MenuBuilderTest, BeginMenuItemLinksTheItemNamesItsIdAndMakesItFindable) {
  Builder b;
  b.menu.CreateMenu(L"ValvePosDtm.Online.UICtrl", false);
  IMenuItem* root = b.menu.GetCurrentItem();

  b.menu.BeginMenuItem(1005002, L"Online menu: device", L"{Menu_Device_Label}", true, -1);
  IMenuItem* device = b.menu.GetCurrentItem();
  b.menu.BeginMenuItem(1005013, L"Online menu: travel", L"{Menu_Travel_Label}", false, 122);
  IMenuItem* travel = b.menu.GetCurrentItem();
  b.menu.EndMenuItem();
  b.menu.EndMenuItem();

  EXPECT_EQ(b.menu.GetCurrentItem(), root);
  ASSERT_EQ(root->GetChildCount(), 1);
  EXPECT_EQ(root->GetChild(0), device);
  ASSERT_EQ(device->GetChildCount(), 1);
  EXPECT_EQ(device->GetChild(0), travel);
  EXPECT_EQ(travel->GetParent(), device);
  EXPECT_EQ(device->GetParent(), root);
  EXPECT_EQ(Text(travel->GetLabel()), L"{Menu_Travel_Label}");
  EXPECT_FALSE(travel->IsVisible());
  EXPECT_TRUE(device->IsVisible());
  EXPECT_EQ(travel->GetHelpContextId(), 122);
  EXPECT_EQ(device->GetHelpContextId(), -1);
  EXPECT_EQ(Text(b.Names().GetNameForID(1005013)), L"Online menu: travel");
  EXPECT_EQ(b.menu.FindMenuItem(1005002), device);
  EXPECT_EQ(b.menu.FindMenuItem(1005013), travel);
  EXPECT_EQ(b.menu.FindMenuItem(1005014), nullptr);
  EXPECT_EQ(b.menu.FindMenuItem(MENU_ROOT_ITEM_ID), nullptr);

  // The core gives views their help ids through the item found.
  b.menu.FindMenuItem(1005002)->SetHelpContextId(100);
  EXPECT_EQ(device->GetHelpContextId(), 100);
}

TEST(MenuBuilderTest, AnIdBegunTwiceFindsTheSecondItemAndKeepsTheFirstName) {
  Builder b;
  b.Names().AddName(7, L"parameter seven");
  b.menu.CreateMenu(L"ValvePosDtm.Online.UICtrl", false);
  b.menu.BeginMenuItem(5, L"first", L"{A}", true, -1);
  IMenuItem* first = b.menu.GetCurrentItem();
  b.menu.EndMenuItem();
  b.menu.BeginMenuItem(5, L"second", L"{B}", true, -1);
  IMenuItem* second = b.menu.GetCurrentItem();
  b.menu.EndMenuItem();
  b.menu.BeginMenuItem(7, L"menu seven", L"{C}", true, -1);
  b.menu.EndMenuItem();

  EXPECT_NE(first, second);
  EXPECT_EQ(b.menu.FindMenuItem(5), second);
  EXPECT_EQ(Text(b.Names().GetNameForID(5)), L"first");
  EXPECT_EQ(Text(b.Names().GetNameForID(7)), L"parameter seven");
  EXPECT_EQ(b.menu.FindMenuItem(7)->GetId(), 7);
}

TEST(MenuBuilderTest, ClosingATopLevelItemGivesItsItemsWithoutUserLevelsTheRoots) {
  // Tree: top (own mask) > middle (own mask) > leaf; the masks after each EndMenuItem.
  struct Case {
    const char* name;
    LONG top, middle, leaf;                    // masks given before closing; 0 gives none
    LONG leafAfterItsOwnClose;                 // the leaf's and middle's closes do not hand down
    LONG topAfter, middleAfter, leafAfter;     // after the top-level item is closed
  };
  const Case cases[] = {
      {"no masks", 0, 0, 0, 0, 0x3F, 0x3F, 0x3F},
      {"top has bits", 0x08, 0, 0, 0, 0x08, 0x3F, 0x3F},
      {"middle has bits", 0, 0x04, 0, 0, 0x3F, 0x04, 0x3F},
      {"all have bits", 0x01, 0x02, 0x10, 0x10, 0x01, 0x02, 0x10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Builder b;
    b.menu.CreateMenu(L"ValvePosDtm.Online.UICtrl", false);
    b.menu.BeginMenuItem(1, L"top", L"{Top}", true, -1);
    IMenuItem* top = b.menu.GetCurrentItem();
    if (c.top) top->AddUserLevel(c.top);
    b.menu.BeginMenuItem(2, L"middle", L"{Middle}", true, -1);
    IMenuItem* middle = b.menu.GetCurrentItem();
    if (c.middle) middle->AddUserLevel(c.middle);
    b.menu.BeginMenuItem(3, L"leaf", L"{Leaf}", true, -1);
    IMenuItem* leaf = b.menu.GetCurrentItem();
    if (c.leaf) leaf->AddUserLevel(c.leaf);

    b.menu.EndMenuItem();
    b.menu.EndMenuItem();
    EXPECT_EQ(leaf->GetUserLevel(), c.leafAfterItsOwnClose);
    EXPECT_EQ(middle->GetUserLevel(), c.middle);
    b.menu.EndMenuItem();
    EXPECT_EQ(top->GetUserLevel(), c.topAfter);
    EXPECT_EQ(middle->GetUserLevel(), c.middleAfter);
    EXPECT_EQ(leaf->GetUserLevel(), c.leafAfter);
  }
}

TEST(MenuBuilderTest, UnpairedCallsThrowAndChangeNothing) {
  Builder b;
  EXPECT_THROW(b.menu.BeginMenuItem(1, L"item", L"{Item}", true, -1), std::logic_error);
  EXPECT_THROW(b.menu.EndMenuItem(), std::logic_error);
  EXPECT_EQ(b.menu.FindMenuItem(1), nullptr);

  b.menu.CreateMenu(L"ValvePosDtm.Online.UICtrl", false);
  IMenuItem* root = b.menu.GetCurrentItem();
  EXPECT_THROW(b.menu.EndMenuItem(), std::logic_error);
  EXPECT_EQ(b.menu.GetCurrentItem(), root);
}

TEST(MenuItemTest, ChildrenByIndexAndAddedUserLevels) {
  CMenuItemBase item(1, L"{Item}", nullptr, true);
  item.AddChild(new CMenuItemBase(2, L"{Child}", &item, true));
  struct Case {
    LONG index;
    bool found;
  };
  for (const Case& c : {Case{-1, false}, Case{0, true}, Case{1, false}}) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(item.GetChild(c.index) != nullptr, c.found);
  }
  item.AddUserLevel(0x08);
  item.AddUserLevel(0x04);
  item.AddUserLevel(0x08);
  EXPECT_EQ(item.GetUserLevel(), 0x0C);
  item.SetLabel(L"{Other}");
  item.SetVisible(false);
  EXPECT_EQ(Text(item.GetLabel()), L"{Other}");
  EXPECT_FALSE(item.IsVisible());
}

TEST(MenuItemTest, DestroyingAnItemOrTheBuilderDeletesEveryItemBelowOnce) {
  int deleted = 0;
  {
    auto* top = new CMenuItemBase(1, L"", nullptr, true);
    auto* middle = new CountedItem(2, top, deleted);
    top->AddChild(middle);
    middle->AddChild(new CountedItem(3, middle, deleted));
    middle->AddChild(new CountedItem(4, middle, deleted));
    top->AddChild(new CountedItem(5, top, deleted));
    delete static_cast<IMenuItem*>(top);
  }
  EXPECT_EQ(deleted, 4);

  deleted = 0;
  {
    Builder b;
    b.menu.CreateMenu(L"ValvePosDtm.Online.UICtrl", false);
    IMenuItem* root = b.menu.GetCurrentItem();
    root->AddChild(new CountedItem(6, root, deleted));
    b.menu.CreateMenu(L"MXT310Offline.UICtrl", false);
    IMenuItem* offlineRoot = b.menu.GetCurrentItem();
    offlineRoot->AddChild(new CountedItem(7, offlineRoot, deleted));
    EXPECT_EQ(deleted, 0);
  }
  EXPECT_EQ(deleted, 2);
}

}  // namespace
