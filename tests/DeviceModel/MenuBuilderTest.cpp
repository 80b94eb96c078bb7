// The menu trees that the device description builds through the menu builder: items with their
// children and entries, the user's mask, roots and items with explicit and automatic ids, their
// names in the name lookup, the entry operations, the user levels that closing a top-level item
// hands down, the look-ups of items and parameters, and the ownership of the trees.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "DeviceModel/MenuBuilder.h"
#include "DeviceModel/MenuItem.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DtmSpecific/ParameterInitializer.h"
#include "documents/UserInfo.h"
#include "platform/com/ComApi.h"
#include "tests/DeviceModel/support/RegistryRig.h"

using namespace devicemodel_test;

namespace {

// A _bstr_t without text may hold a null pointer, so the length is checked before a std::wstring
// is made from it.
std::wstring Text(const _bstr_t& text) { return text.length() ? text.wstr() : std::wstring(); }

const wchar_t* const kOnline = L"ValvePosDtm.Online.UICtrl";
const wchar_t* const kOffline = L"MXT310Offline.UICtrl";

// The two memories, without tables, in a registry with the online memory selected, as the device
// model has them before it makes its user-interface service.
struct Builder : RegistryRig {
  // The tests work on menus alone and need no device tables; a test that wants parameters fills
  // the online memory itself.
  explicit Builder(Tables tables = Tables::None) : RegistryRig(tables) {}
  INameLookup& Names() { return *services.GetNameLookup(); }

  // The builder is a member of the derived struct, so it is made after the registry and services
  // whose addresses it gets and is destroyed before them.
  CMenuBuilder menu{&registry, nullptr, &services, nullptr, nullptr, nullptr, nullptr};
};

// An item that counts its destructions and notes whether its parent still held its first entry.
class CountedItem : public CMenuItemBase {
 public:
  // The counters are references to locals of the test, because the item is gone by the time the
  // test reads them. They must therefore outlive the tree.
  CountedItem(LONG id, IMenuItem* parent, int& deleted, int& parentEntriesSeen)
      : CMenuItemBase(id, L"", parent, true), m_Deleted(deleted), m_ParentEntriesSeen(parentEntriesSeen) {}
  ~CountedItem() override {
    ++m_Deleted;
    // Asks the parent while the parent's own destructor is running. GetEntry gives null for an
    // index outside the list, so an item deleted after its parent's entries would not be counted.
    // The item must have a parent, since the pointer is used unchecked.
    if (MenuEntry* first = GetParent()->GetEntry(0); first && Text(first->text) == L"parent's") ++m_ParentEntriesSeen;
  }

 private:
  int& m_Deleted;
  int& m_ParentEntriesSeen;
};

// Makes an entry on the heap with its other fields at their defaults. AddEntry hands it to an
// item, which deletes it together with itself.
MenuEntry* Entry(MenuEntryKind kind, LONG id, const wchar_t* text = L"") {
  auto* entry = new MenuEntry(kind);
  entry->id = id;
  entry->text = text;
  return entry;
}

// --- items ---------------------------------------------------------------------------------------

TEST(MenuItemTest, ChildrenAndEntriesOutsideTheirListsAreNull) {
  CMenuItemBase item(1, L"{Item}", nullptr, true);
  auto* child = new CMenuItemBase(2, L"{Child}", &item, true);
  // Naming the parent in the constructor does not enter the child in the parent's list; only
  // AddChild does. The child count of 1 below shows that it is not entered twice.
  item.AddChild(child);
  MenuEntry* first = Entry(MenuEntryKind::Parameter, 36);
  MenuEntry* second = Entry(MenuEntryKind::Caption, 0, L"{Caption}");
  item.AddEntry(first);
  item.AddEntry(second);
  // One child against two entries: index 1 is outside the first list but inside the second, so the
  // look-ups cannot share a bound.
  ASSERT_EQ(item.GetChildCount(), 1);
  ASSERT_EQ(item.GetEntryCount(), 2);
  struct Case {
    LONG index;
    IMenuItem* child;
    MenuEntry* entry;
  };
  const Case cases[] = {{-1, nullptr, nullptr}, {0, child, first}, {1, nullptr, second}, {2, nullptr, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(item.GetChild(c.index), c.child);
    EXPECT_EQ(item.GetEntry(c.index), c.entry);
  }
}

TEST(MenuItemTest, FindEntryGivesTheEarliestEntryWithTheId) {
  CMenuItemBase item(1, L"", nullptr, true);
  MenuEntry* caption = Entry(MenuEntryKind::Caption, 0, L"{A}");
  MenuEntry* earlier = Entry(MenuEntryKind::Parameter, 36);
  MenuEntry* later = Entry(MenuEntryKind::IndexedParameter, 36);
  // The two entries with id 36 differ in kind, which FindEntry does not look at: the one added
  // first wins. A caption has id 0 and is found under it like any other entry.
  for (MenuEntry* entry : {caption, earlier, later, Entry(MenuEntryKind::FloatBar, 21)}) item.AddEntry(entry);
  EXPECT_EQ(item.FindEntry(36), earlier);
  EXPECT_EQ(item.FindEntry(0), caption);
  EXPECT_EQ(item.FindEntry(37), nullptr);
}

TEST(MenuItemTest, UserLevelsAreOnlyEverAdded) {
  CMenuItemBase item(1, L"", nullptr, true);
  item.AddUserLevel(0x08);
  item.AddUserLevel(0x04);
  // The bits are combined: 0x08 and 0x04 give 0x0C. Adding zero or a bit already set changes
  // nothing, so a level once given cannot be taken back this way.
  EXPECT_EQ(item.GetUserLevel(), 0x0C);
  for (LONG bits : {0x00, 0x08, 0x04}) {
    item.AddUserLevel(bits);
    EXPECT_EQ(item.GetUserLevel(), 0x0C) << bits;
  }
}

TEST(MenuItemTest, DestroyingATreeDeletesEveryItemAndEntryOnceChildrenFirst) {
  int deleted = 0;
  int parentEntriesSeen = 0;
  {
    auto* top = new CMenuItemBase(1, L"", nullptr, true);
    top->AddEntry(Entry(MenuEntryKind::Caption, 0, L"parent's"));
    // Items 2 and 5 see the caption of the top item, items 3 and 4 the one given to this item
    // below. All four can therefore notice the order in which their parent is torn down.
    auto* middle = new CountedItem(2, top, deleted, parentEntriesSeen);
    top->AddChild(middle);
    middle->AddEntry(Entry(MenuEntryKind::Caption, 0, L"parent's"));
    middle->AddEntry(Entry(MenuEntryKind::Parameter, 36));
    middle->AddChild(new CountedItem(3, middle, deleted, parentEntriesSeen));
    middle->AddChild(new CountedItem(4, middle, deleted, parentEntriesSeen));
    top->AddChild(new CountedItem(5, top, deleted, parentEntriesSeen));
    top->AddEntry(Entry(MenuEntryKind::NewRow, 0));
    // Deleting through the interface checks that its destructor is virtual. Only the four
    // CountedItem objects are counted, not the top item.
    delete static_cast<IMenuItem*>(top);
  }
  EXPECT_EQ(deleted, 4);
  EXPECT_EQ(parentEntriesSeen, 4) << "every child goes while its parent's entries are still there";

  deleted = 0;
  {
    // The same for trees owned by the builder: two menus with one counted item each, and some
    // items and entries made by the builder itself.
    Builder b;
    b.menu.CreateMenu(kOnline, false);
    IMenuItem* root = b.menu.GetCurrentItem();
    b.menu.AddCaption(L"parent's", true);
    root->AddChild(new CountedItem(6, root, deleted, parentEntriesSeen));
    b.menu.CreateMenu(kOffline, false);
    IMenuItem* offlineRoot = b.menu.GetCurrentItem();
    offlineRoot->AddChild(new CountedItem(7, offlineRoot, deleted, parentEntriesSeen));
    b.menu.BeginMenuItem(8, L"eight", L"{Eight}", true, -1);
    b.menu.AddParameter(36, true, false, false, -1);
    b.menu.EndMenuItem();
    // Beginning the second menu must not delete the first; both trees live until the builder goes
    // at the end of this block.
    EXPECT_EQ(deleted, 0);
  }
  EXPECT_EQ(deleted, 2);
}

// --- the user's mask -----------------------------------------------------------------------------

TEST(UserLevelMaskTest, TheMaskOfTheUserInformation) {
  // Loading the user information parses XML, which needs COM. The CUserInfo objects live inside
  // the loop, so they are gone before CoUninitialize.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  struct Case {
    const char* name;
    const wchar_t* attributes;  // null: nothing loaded
    LONG mask;
  };
  // The user level gives one bit and the two roles add theirs: observer 0x01, operator 0x02,
  // maintenance 0x04, planning engineer 0x08, OEM service 0x10, administrator 0x20. An operator
  // with both roles has 0x02 + 0x20 + 0x10 = 0x32. With nothing loaded or with an unknown level
  // text the mask falls back to the observer's, the same as for a null pointer below.
  const Case cases[] = {
      {"nothing loaded", nullptr, 0x01},
      {"observer", L" userLevel='observer'", 0x01},
      {"operator, administrator, OEM service", L" userLevel='operator' administrator='1' oemService='1'", 0x32},
      {"planning engineer", L" userLevel='planningEngineer'", 0x08},
      {"maintenance with OEM service", L" userLevel='maintenance' oemService='1'", 0x14},
      {"an unknown level text", L" userLevel='superUser'", 0x01},
      {"operator, administrator only", L" userLevel='operator' administrator='1'", 0x22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CUserInfo info;
    if (c.attributes)
      info.LoadFromXML(
          (L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'" + std::wstring(c.attributes) + L"/>").c_str());
    EXPECT_EQ(ComputeUserLevelMask(&info), c.mask);
  }
  EXPECT_EQ(ComputeUserLevelMask(nullptr), 0x01);
  CoUninitialize();
}

// --- the builder ---------------------------------------------------------------------------------

TEST(MenuBuilderTest, CreateMenuMakesARootForEveryoneAndTheFirstTreeOfAProgIdIsFound) {
  Builder b;
  // The builder takes over the memory selected in the registry, but it has no current item until
  // CreateMenu makes a root.
  EXPECT_EQ(b.menu.GetCurrentMemory(), &b.online);
  EXPECT_EQ(b.menu.GetCurrentItem(), nullptr);

  b.menu.CreateMenu(kOnline, false);
  b.menu.CreateMenu(kOffline, true);
  // The same ProgID again, this time hidden. The flag tells the two trees apart: FindMenu must
  // give the one with hide false.
  b.menu.CreateMenu(kOnline, true);

  MenuRoot* online = b.menu.FindMenu(kOnline);
  ASSERT_NE(online, nullptr);
  EXPECT_FALSE(online->hide);
  IMenuItem* root = online->root.get();
  EXPECT_EQ(root->GetId(), MENU_ROOT_ITEM_ID);
  // 0x3F holds the six bits of the user mask, so the root matches whatever user asks.
  EXPECT_EQ(root->GetUserLevel(), 0x3F);
  EXPECT_EQ(root->GetParent(), nullptr);
  EXPECT_TRUE(root->IsVisible());
  EXPECT_EQ(Text(root->GetLabel()), L"");
  EXPECT_TRUE(b.menu.FindMenu(kOffline)->hide);
  // The ProgID has to match exactly: other case, a missing last letter and a trailing space all
  // find nothing.
  EXPECT_EQ(b.menu.FindMenu(L"valveposdtm.online.uictrl"), nullptr);
  EXPECT_EQ(b.menu.FindMenu(L"ValvePosDtm.Online.UICtr"), nullptr);
  EXPECT_EQ(b.menu.FindMenu(L"ValvePosDtm.Online.UICtrl "), nullptr);

  // The second tree of the ProgID takes the following operations; the first is the one found.
  IMenuItem* second = b.menu.GetCurrentItem();
  // A second root is made even though the ProgID already has one, and it becomes the current item.
  EXPECT_NE(second, root);
  EXPECT_EQ(second->GetId(), MENU_ROOT_ITEM_ID);
  b.menu.BeginMenuItem(1005002, L"Online menu: device", L"{Menu_Device_Label}", true, -1);
  b.menu.EndMenuItem();
  b.menu.AddCaption(L"{Root_Caption}", true);
  // The new child and caption are in the second tree only. The first tree stays empty and remains
  // the one that FindMenu gives.
  EXPECT_EQ(second->GetChildCount(), 1);
  EXPECT_EQ(second->GetEntryCount(), 1);
  EXPECT_EQ(root->GetChildCount(), 0);
  EXPECT_EQ(root->GetEntryCount(), 0);
  EXPECT_EQ(b.menu.FindMenu(kOnline)->root.get(), root);
}

TEST(MenuBuilderTest, BeginMenuItemLinksTheItemNamesItsIdAndMakesItFindable) {
  Builder b;
  b.menu.CreateMenu(kOnline, false);
  IMenuItem* root = b.menu.GetCurrentItem();

  // BeginMenuItem hangs the new item under the current one and makes it current, and EndMenuItem
  // goes back to the parent. The second item, begun before the first is ended, is therefore a
  // child of the first.
  b.menu.BeginMenuItem(1005002, L"Online menu: device", L"{Menu_Device_Label}", true, -1);
  IMenuItem* device = b.menu.GetCurrentItem();
  b.menu.BeginMenuItem(1005013, L"Online menu: travel", L"{Menu_Travel_Label}", false, 122);
  IMenuItem* travel = b.menu.GetCurrentItem();
  b.menu.EndMenuItem();
  b.menu.EndMenuItem();

  // After as many ends as begins the root is current again.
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
  // A new item starts with layout kind 0 and with its vertical divider on.
  EXPECT_EQ(travel->GetLayoutKind(), 0);
  EXPECT_TRUE(travel->HasVerticalDivider());
  EXPECT_EQ(Text(b.Names().GetNameForID(1005013)), L"Online menu: travel");
  EXPECT_EQ(b.menu.FindMenuItem(1005002), device);
  EXPECT_EQ(b.menu.FindMenuItem(1005013), travel);
  EXPECT_EQ(b.menu.FindMenuItem(1005014), nullptr);
  // The look-up by id covers items begun with an explicit id; the root is reached through
  // FindMenu.
  EXPECT_EQ(b.menu.FindMenuItem(MENU_ROOT_ITEM_ID), nullptr);
}

TEST(MenuBuilderTest, AutomaticIdsCountFromTheBaseAreNamedAndAreNotFoundById) {
  Builder b;
  // Occupies the id that the third automatic item will get, to show what happens to a name already
  // there.
  b.Names().AddName(1000003, L"taken");
  b.menu.CreateMenu(kOnline, false);
  IMenuItem* root = b.menu.GetCurrentItem();
  // This form takes no id. The builder counts on from 1000001 and uses the second argument as the
  // item's name, or "MenuItem" with the id when it is empty.
  b.menu.BeginMenuItem(L"{First}", L"", true);
  IMenuItem* first = b.menu.GetCurrentItem();
  b.menu.BeginMenuItem(L"{Second}", L"", false);
  IMenuItem* second = b.menu.GetCurrentItem();
  b.menu.EndMenuItem();
  // The second item has been ended, so this one becomes its sibling under the first.
  b.menu.BeginMenuItem(L"{Third}", L"third by name", true);
  IMenuItem* third = b.menu.GetCurrentItem();

  EXPECT_EQ(first->GetId(), 1000001);
  EXPECT_EQ(second->GetId(), 1000002);
  EXPECT_EQ(third->GetId(), 1000003);
  EXPECT_EQ(first->GetParent(), root);
  EXPECT_EQ(second->GetParent(), first);
  EXPECT_EQ(third->GetParent(), first);
  EXPECT_EQ(Text(second->GetLabel()), L"{Second}");
  EXPECT_FALSE(second->IsVisible());
  EXPECT_EQ(second->GetHelpContextId(), -1);
  EXPECT_EQ(Text(b.Names().GetNameForID(1000001)), L"MenuItem1000001");
  EXPECT_EQ(Text(b.Names().GetNameForID(1000002)), L"MenuItem1000002");
  // The third item keeps its id 1000003, but the name lookup still answers the earlier name:
  // neither the given name nor a generated one replaces it.
  EXPECT_EQ(Text(b.Names().GetNameForID(1000003)), L"taken");
  // Automatic ids are not entered for FindMenuItem, so these items must be reached through the
  // tree.
  for (LONG id : {1000001, 1000002, 1000003}) EXPECT_EQ(b.menu.FindMenuItem(id), nullptr) << id;
}

TEST(MenuBuilderTest, AnIdBegunTwiceFindsTheSecondItemAndKeepsTheFirstName) {
  Builder b;
  // Gives id 7 a name before a menu item uses the same number, as a parameter might have done.
  b.Names().AddName(7, L"parameter seven");
  b.menu.CreateMenu(kOnline, false);
  b.menu.BeginMenuItem(5, L"first", L"{A}", true, -1);
  IMenuItem* first = b.menu.GetCurrentItem();
  b.menu.EndMenuItem();
  // Reusing id 5 is no error: a second item is made beside the first.
  b.menu.BeginMenuItem(5, L"second", L"{B}", true, -1);
  IMenuItem* second = b.menu.GetCurrentItem();
  b.menu.EndMenuItem();
  b.menu.BeginMenuItem(7, L"menu seven", L"{C}", true, -1);
  b.menu.EndMenuItem();

  EXPECT_NE(first, second);
  // The two registers settle a repeated id in opposite ways: the item look-up gives the latest
  // item, the name lookup keeps the earliest name. A name found for an id therefore need not
  // belong to the item found for it.
  EXPECT_EQ(b.menu.FindMenuItem(5), second);
  EXPECT_EQ(Text(b.Names().GetNameForID(5)), L"first");
  EXPECT_EQ(Text(b.Names().GetNameForID(7)), L"parameter seven");
  EXPECT_EQ(b.menu.FindMenuItem(7)->GetId(), 7);
}

TEST(MenuBuilderTest, EveryEntryOperationAppendsOneEntryOfItsKind) {
  struct Expected {
    MenuEntryKind kind;
    LONG id;
    const wchar_t* text;
    bool shown, readOnly, autoSize, horizontalBar;
    LONG helpContextId;
    // Each step is a value and a flag that tells whether the value comes from a parameter.
    std::vector<std::pair<LONG, BYTE>> steps;
  };
  struct Case {
    const char* name;
    std::function<void(CMenuBuilder&)> add;
    Expected entry;
  };
  const std::vector<IndexStep> callersSteps = {{95, 1}, {-1, 1}, {3, 0}};
  // The indexed case captures this vector by reference. It is filled again before each call,
  // because the loop changes it afterwards.
  std::vector<IndexStep> steps;
  // Where an operation has no argument for a field, the entry keeps the default: shown, not
  // read-only, no automatic size, with horizontal bar, help context -1, id 0 and no text. A method
  // is known by its text, not by an id.
  const Case cases[] = {
      {"parameter", [](CMenuBuilder& m) { m.AddParameter(36, false, true, true, 7); },
       {MenuEntryKind::Parameter, 36, L"", false, true, true, true, 7, {}}},
      {"parameter, defaults", [](CMenuBuilder& m) { m.AddParameter(37, true, false, false, -1); },
       {MenuEntryKind::Parameter, 37, L"", true, false, false, true, -1, {}}},
      {"method", [](CMenuBuilder& m) { m.AddMethod(L"test_method", false); },
       {MenuEntryKind::Method, 0, L"test_method", false, false, false, true, -1, {}}},
      {"caption", [](CMenuBuilder& m) { m.AddCaption(L"{Menu_Device_Label}", true); },
       {MenuEntryKind::Caption, 0, L"{Menu_Device_Label}", true, false, false, true, -1, {}}},
      {"static text", [](CMenuBuilder& m) { m.AddStaticText(L"{STATIC_TEXT_1}", false); },
       {MenuEntryKind::StaticText, 0, L"{STATIC_TEXT_1}", false, false, false, true, -1, {}}},
      {"indexed parameter", [&steps](CMenuBuilder& m) { m.AddIndexedParameter(46000, steps, false, true); },
       {MenuEntryKind::IndexedParameter, 46000, L"", false, true, false, true, -1, {{95, 1}, {-1, 1}, {3, 0}}}},
      {"image", [](CMenuBuilder& m) { m.AddImage(L"images\\valve.bmp"); },
       {MenuEntryKind::Image, 0, L"images\\valve.bmp", true, false, false, true, -1, {}}},
      {"float bar", [](CMenuBuilder& m) { m.AddFloatBar(21, false, false); },
       {MenuEntryKind::FloatBar, 21, L"", false, false, false, false, -1, {}}},
      {"next column", [](CMenuBuilder& m) { m.NewColumn(); },
       {MenuEntryKind::NextColumn, 0, L"", true, false, false, true, -1, {}}},
      {"new row", [](CMenuBuilder& m) { m.NewRow(); },
       {MenuEntryKind::NewRow, 0, L"", true, false, false, true, -1, {}}},
      {"custom dialog", [](CMenuBuilder& m) { m.AddCustomDialog(3); },
       {MenuEntryKind::CustomDialog, 3, L"", true, false, false, true, -1, {}}},
  };
  Builder b;
  b.menu.CreateMenu(kOnline, false);
  LONG id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets an item of its own, so the entry to check is the one at index 0 and the count
    // must be 1.
    b.menu.BeginMenuItem(id++, L"", L"", true, -1);
    IMenuItem* item = b.menu.GetCurrentItem();
    steps = callersSteps;
    c.add(b.menu);
    steps[0].value = 96;  // the entry keeps its own copy of the caller's steps
    // Growing the caller's vector must not show in the entry any more than the changed value does.
    steps.push_back({4, 0});
    ASSERT_EQ(item->GetEntryCount(), 1);
    const MenuEntry& entry = *item->GetEntry(0);
    const Expected& e = c.entry;
    EXPECT_EQ(entry.kind, e.kind);
    EXPECT_EQ(entry.id, e.id);
    EXPECT_EQ(Text(entry.text), e.text);
    EXPECT_EQ(entry.shown, e.shown);
    EXPECT_EQ(entry.readOnly, e.readOnly);
    EXPECT_EQ(entry.autoSize, e.autoSize);
    EXPECT_EQ(entry.horizontalBar, e.horizontalBar);
    EXPECT_EQ(entry.helpContextId, e.helpContextId);
    std::vector<std::pair<LONG, BYTE>> stepsHeld;
    // Turned into pairs so that the steps can be compared as one vector.
    for (const IndexStep& step : entry.indexSteps) stepsHeld.emplace_back(step.value, step.fromParameter);
    EXPECT_EQ(stepsHeld, e.steps);
    b.menu.EndMenuItem();
  }
}

TEST(MenuBuilderTest, LayoutMarkersAndTheDividerSwitchTheItemToTheDoubleColumnLayout) {
  struct Case {
    const char* name;
    std::function<void(CMenuBuilder&)> call;
    LONG entries;
    bool divider;
  };
  // Setting the divider changes the layout kind even when it is set to on, which it already was.
  // Only the two markers add an entry.
  const Case cases[] = {
      {"new row", [](CMenuBuilder& m) { m.NewRow(); }, 1, true},
      {"new column", [](CMenuBuilder& m) { m.NewColumn(); }, 1, true},
      {"divider off", [](CMenuBuilder& m) { m.SetVerticalDivider(false); }, 0, false},
      {"divider on", [](CMenuBuilder& m) { m.SetVerticalDivider(true); }, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Builder b;
    b.menu.CreateMenu(kOnline, false);
    b.menu.BeginMenuItem(1, L"", L"", true, -1);
    IMenuItem* item = b.menu.GetCurrentItem();
    b.menu.AddParameter(36, true, false, false, -1);
    // The starting point: an ordinary parameter entry leaves the layout kind at 0.
    ASSERT_EQ(item->GetLayoutKind(), 0);
    c.call(b.menu);
    EXPECT_EQ(item->GetLayoutKind(), 1);
    EXPECT_EQ(item->HasVerticalDivider(), c.divider);
    // The 1 is the parameter added before the call.
    EXPECT_EQ(item->GetEntryCount(), 1 + c.entries);
  }
}

TEST(MenuBuilderTest, OperationsThatNeedACurrentItemThrowBeforeTheFirstMenu) {
  // Each of these works on the current item, and there is none before CreateMenu. They must throw
  // std::logic_error instead of using a null pointer.
  const std::function<void(CMenuBuilder&)> calls[] = {
      [](CMenuBuilder& m) { m.AddParameter(36, true, false, false, -1); },
      [](CMenuBuilder& m) { m.AddCustomDialog(1); },
      [](CMenuBuilder& m) { m.AddFloatBar(21, true, true); },
      [](CMenuBuilder& m) { m.AddMethod(L"m", true); },
      [](CMenuBuilder& m) { m.AddCaption(L"{C}", true); },
      [](CMenuBuilder& m) { m.AddStaticText(L"{S}", true); },
      [](CMenuBuilder& m) { m.AddIndexedParameter(46000, {}, true, false); },
      [](CMenuBuilder& m) { m.AddUserLevel(0x01); },
      [](CMenuBuilder& m) { m.BeginMenuItem(1, L"item", L"{Item}", true, -1); },
      [](CMenuBuilder& m) { m.BeginMenuItem(L"{Item}", L"", true); },
      [](CMenuBuilder& m) { m.EndMenuItem(); },
      [](CMenuBuilder& m) { m.AddImage(L"x.bmp"); },
      [](CMenuBuilder& m) { m.NewColumn(); },
      [](CMenuBuilder& m) { m.NewRow(); },
      [](CMenuBuilder& m) { m.SetVerticalDivider(false); },
  };
  Builder b;
  int n = 0;
  for (const auto& call : calls) EXPECT_THROW(call(b.menu), std::logic_error) << n++;
  // The refused begins left nothing behind: the explicit id 1 finds no item and the first
  // automatic id has no name. The check for a current item therefore comes before anything is
  // registered.
  EXPECT_EQ(b.menu.FindMenuItem(1), nullptr);
  EXPECT_FALSE(b.Names().HasID(1000001));

  // Ending at a root has no parent to return to.
  b.menu.CreateMenu(kOnline, false);
  IMenuItem* root = b.menu.GetCurrentItem();
  EXPECT_THROW(b.menu.EndMenuItem(), std::logic_error);
  // The failed end leaves the root as the current item, so the builder can go on adding to it.
  EXPECT_EQ(b.menu.GetCurrentItem(), root);
}

// --- user levels handed down ---------------------------------------------------------------------

TEST(MenuBuilderTest, ClosingATopLevelItemGivesItsItemsWithoutUserLevelsTheRoots) {
  // Tree: top > middle > leaf, each given its mask with AddUserLevel right after it is begun.
  struct Case {
    const char* name;
    LONG top, middle, leaf;                 // 0: no mask given
    LONG topAfter, middleAfter, leafAfter;  // after the top-level item is closed
  };
  // Closing an item directly below the root fills in the masks still at zero, throughout its
  // subtree. The value is the root's 0x3F, not that of the nearest ancestor: with 0x08 on top,
  // 0x04 in the middle and none on the leaf, the leaf becomes 0x3F and is open to users who cannot
  // see the items above it. A mask that was given stays.
  const Case cases[] = {
      {"no masks: the whole subtree gets the root's", 0, 0, 0, 0x3F, 0x3F, 0x3F},
      {"top 0x08 keeps it, its zero child gets the root's", 0x08, 0, 0, 0x08, 0x3F, 0x3F},
      {"child 0x04 under top 0x08, its zero child gets the root's, not its parent's", 0x08, 0x04, 0, 0x08, 0x04,
       0x3F},
      {"every mask given is kept", 0x01, 0x02, 0x10, 0x01, 0x02, 0x10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Builder b;
    b.menu.CreateMenu(kOnline, false);
    // The builder owns the items, so these pointers remain valid after the items are closed.
    std::vector<IMenuItem*> items;
    LONG id = 1;
    for (LONG mask : {c.top, c.middle, c.leaf}) {
      b.menu.BeginMenuItem(id++, L"", L"", true, -1);
      if (mask) b.menu.AddUserLevel(mask);
      items.push_back(b.menu.GetCurrentItem());
    }
    // Closing the leaf and the middle item hands nothing down.
    b.menu.EndMenuItem();
    b.menu.EndMenuItem();
    // The masks are still as given, and a zero is still zero.
    EXPECT_EQ(items[0]->GetUserLevel(), c.top);
    EXPECT_EQ(items[1]->GetUserLevel(), c.middle);
    EXPECT_EQ(items[2]->GetUserLevel(), c.leaf);
    // This end returns to the root and is the one that hands the mask down.
    b.menu.EndMenuItem();
    EXPECT_EQ(items[0]->GetUserLevel(), c.topAfter);
    EXPECT_EQ(items[1]->GetUserLevel(), c.middleAfter);
    EXPECT_EQ(items[2]->GetUserLevel(), c.leafAfter);
  }
}

// --- look-ups ------------------------------------------------------------------------------------

// An online tree: "top" (1, mask 0x08) > "child" (2, mask 0x04).
struct LookupTree : Builder {
  // The two masks share no bit, so a user can match one item and miss the other. Both are given
  // before the top item is closed; otherwise they would get the root's 0x3F then and would no
  // longer differ.
  LookupTree() {
    menu.CreateMenu(kOnline, false);
    menu.BeginMenuItem(1, L"top", L"{Top}", true, -1);
    menu.AddUserLevel(0x08);
    top = menu.GetCurrentItem();
    menu.BeginMenuItem(2, L"child", L"{Child}", false, -1);
    menu.AddUserLevel(0x04);
    child = menu.GetCurrentItem();
    menu.EndMenuItem();
    menu.EndMenuItem();
  }
  IMenuItem* top = nullptr;
  IMenuItem* child = nullptr;
};

TEST(MenuBuilderTest, FindMenuItemByNameGivesTheItemOnlyToAMatchingUser) {
  LookupTree t;
  // The name lookup knows this name, but no item of the tree has id 9: the name resolves and the
  // search still finds nothing.
  t.Names().AddName(9, L"not in the tree");
  struct Case {
    const char* name;
    LONG mask;
    const wchar_t* progId;
    const wchar_t* itemName;
    // A pointer to member lets the table name an item whose address is known only in the tree
    // built for this test.
    IMenuItem* LookupTree::*found;  // null member: no item
  };
  // A name is turned into an id, the id is searched in the menu of the ProgID, and the item counts
  // only if its mask shares a bit with the user's. 0x09 finds the top item through 0x08. For the
  // child only its own mask matters: 0x04 finds it although it is hidden and the item above it
  // does not match.
  const Case cases[] = {
      {"an unknown name", 0x3F, kOnline, L"unknown", nullptr},
      {"a ProgID without menu", 0x3F, kOffline, L"top", nullptr},
      {"a name whose id is in no item", 0x3F, kOnline, L"not in the tree", nullptr},
      {"a mask that misses the item", 0x04, kOnline, L"top", nullptr},
      {"a matching mask", 0x09, kOnline, L"top", &LookupTree::top},
      {"a hidden item below one whose mask misses", 0x04, kOnline, L"child", &LookupTree::child},
      {"a mask that misses the child", 0x08, kOnline, L"child", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IMenuItem* expected = c.found ? t.*(c.found) : nullptr;
    EXPECT_EQ(t.menu.FindMenuItemByName(c.mask, c.progId, c.itemName), expected);
  }
}

TEST(MenuBuilderTest, FindItemFiltersEachItemByItsOwnMask) {
  LookupTree t;
  IMenuItem* root = t.menu.FindMenu(kOnline)->root.get();
  // The search goes on below an item that the mask misses: 0x04 misses the top item with 0x08 and
  // still reaches its child.
  EXPECT_EQ(CMenuBuilder::FindItem(0x04, root, 2), t.child);
  EXPECT_EQ(CMenuBuilder::FindItem(0x04, root, 1), nullptr);
  EXPECT_EQ(CMenuBuilder::FindItem(0x08, root, 1), t.top);
  EXPECT_EQ(CMenuBuilder::FindItem(0x08, root, 2), nullptr);
  // The starting item is tested too; 0x01 matches the root because its mask has that bit.
  EXPECT_EQ(CMenuBuilder::FindItem(0x01, root, MENU_ROOT_ITEM_ID), root);
  // With a mask that matches everything in the tree, null can only mean that id 3 is not there.
  EXPECT_EQ(CMenuBuilder::FindItem(0x3F, root, 3), nullptr);
}

TEST(MenuBuilderTest, GetPrimitiveParameterGivesOnlyPrimitiveParametersOfAKnownMemory) {
  Builder b;
  // The initializer is a temporary that is gone after this statement; the parameters it made stay
  // in the online memory.
  CParameterInitializer(&b.online, &b.services, nullptr).Initialize();
  CPrimitiveParameter* parameter = b.menu.GetPrimitiveParameter(2, 95);
  ASSERT_NE(parameter, nullptr);
  EXPECT_EQ(parameter->GetId(), 95);
  // Id 46000 is in the memory but is no primitive parameter, so the answer is null.
  EXPECT_EQ(b.menu.GetPrimitiveParameter(2, 46000), nullptr);
  // Drops what was logged so far, so that the single line expected below belongs to the next call.
  b.ForgetLog();
  // An unknown id gives null as well, but leaves one error in the log.
  EXPECT_EQ(b.menu.GetPrimitiveParameter(2, 99999), nullptr);
  const std::vector<std::wstring> errors = b.LogLines(1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind(L"Access violation!", 0), 0u) << errors[0];
  // An unknown memory id is treated differently from an unknown parameter: it throws, so a caller
  // has to expect both null and an exception.
  EXPECT_THROW(b.menu.GetPrimitiveParameter(7, 95), std::exception);
}

}  // namespace
