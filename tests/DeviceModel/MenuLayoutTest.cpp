// The layout description that the menu builder writes from its trees: the whole layout with the
// navigation entries the user may see, pruned and translated; the layout of one view with its
// grid; the control of every kind of entry and parameter; the method buttons; and the failures
// that turn a view into the start text. The menus are built through IMenuBuilder over the memories
// of the device's own table after start-up.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "DeviceModel/BrandingManager.h"
#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/IndexParameter.h"
#include "DeviceModel/MenuBuilder.h"
#include "DeviceModel/ModulePaths.h"
#include "DeviceModel/NumericOptions.h"
#include "DeviceModel/NumericParameter.h"
#include "documents/UserInfo.h"
#include "platform/win32/Utf16.h"
#include "tests/DeviceModel/support/TestParameter.h"
#include "tests/DeviceModel/support/ViewRig.h"

using namespace devicemodel_test;

namespace {

// Menus are created under this ProgId and layouts are asked for under it. The tests that want no
// menu to be found pass a different ProgId instead.
const wchar_t* const kOnline = L"ValvePosDtm.Online.UICtrl";
// Compared as raw text wherever a view fails, so even the tab after the ApplicationArea tag
// counts. The comparison through Tree sees only elements and attributes, which is why this
// constant is needed beside it.
const wchar_t kStartText[] =
    L"<UILayoutDescription><NavigationArea/><ApplicationArea enableIconTooltip='1'>\t"
    L"<GenericView viewId='0' layoutManager='SingleColumnLayout'/></ApplicationArea></UILayoutDescription>";
// Written into the branding file as the large picture of the device and expected back unchanged in
// imagePath.
const wchar_t kPicture[] = L"/pictures/MXT310_Large.bmp";

// Fixture ids in the online memory.
constexpr LONG kIndexFixture = 5001;
// Registered with value type 104. The expected control is a text control that is disabled although
// the entry is not read-only.
constexpr LONG kValueArrayFixture = 5002;
// Registered with value type 110, which gets no control at all but still uses up a pending new
// row.
constexpr LONG kBooleanFixture = 5003;

// A parameter of a value type without typed class, over an 8-bit wrapper.
class RetypedParameter : public TestParameter {
 public:
  // The value type is set after the base constructor has run, so the caller's number is what the
  // menu builder meets.
  RetypedParameter(IVirtualMemory* memory, LONG id, LONG valueType) : TestParameter(memory, id, 10) {
    SetValueType(valueType);
  }
};

// Device methods found by name: a name it does not hold throws, as the name lookup does.
class LayoutOperations : public RecordingOperations {
 public:
  // These are text keys, not the shown texts: the button test gives adjust_ButtonText the text
  // "Adjust now" and pictured_Icon a file name. The method plain keeps neither, so it stands for
  // the bare button, and hidden stands for a method that menus leave out.
  LayoutOperations() {
    labelled.SetButtonText(L"adjust_ButtonText");
    pictured.SetIcon(L"pictured_Icon");
    hidden.SetVisible(false);
  }
  // The length is tested first because an empty _bstr_t can hand out a null pointer, from which a
  // std::wstring must not be built. The search compares names one by one and returns a pointer to
  // a member, valid as long as this object lives.
  IMethod* GetMethodByName(const _bstr_t& name) override {
    const std::wstring text = name.length() ? name.wstr() : std::wstring();
    for (CMethod_test_method* method : All())
      if (WText(method->GetName()) == text) return method;
    throw CBaseException(L"LayoutOperations::GetMethodByName", L"no id for name found", name);
  }
  // The order matters: the rig hands out lookup ids in this sequence, and the button test expects
  // 40001 for adjust, 40002 for pictured and 40003 for plain. A method inserted in front would
  // shift them.
  std::vector<CMethod_test_method*> All() { return {&labelled, &pictured, &plain, &hidden, &unnamed}; }

  // The 30001 series differs from the 40001 series of the name lookup on purpose of the check: a
  // button showing 30001 as its actionId would reveal that the wrong number was written.
  CMethod_test_method labelled{nullptr, 30001, L"adjust"};
  CMethod_test_method pictured{nullptr, 30002, L"pictured"};
  CMethod_test_method plain{nullptr, 30003, L"plain"};
  CMethod_test_method hidden{nullptr, 30004, L"hidden"};
  // Held by the operations but not by the name lookup.
  CMethod_test_method unnamed{nullptr, 30005, L"unnamed"};
};

// The view rig's memories with a menu builder of their own, fixture methods (in the name lookup
// under ids 40001 on, not their method ids), a branding file with one large picture, and the
// fixture parameters of the online memory.
struct LayoutRig : ViewRig {
  LayoutRig() {
    // Raised only when a name is really added, so leaving out unnamed makes no gap in the numbers.
    LONG lookupId = 40001;
    for (CMethod_test_method* method : methods.All())
      if (method != &methods.unnamed) services.GetNameLookup()->AddName(static_cast<ULONG>(lookupId++), method->GetName());
    // The process id keeps test processes running side by side apart. Rigs within one process
    // share the name, so only one may exist at a time; the loops below build theirs inside the
    // body, where it is destroyed before the next one starts.
    brandingFile = std::filesystem::temp_directory_path() / ("w64-branding-" + std::to_string(::getpid()) + ".xml");
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete before Initialize reads it. The angle brackets of the device type must be written
    // as entities, or the attribute would not be well-formed XML.
    std::ofstream(brandingFile) << "<DTMBrandingData><DeviceType name='MXT310-V2 &lt;Rev1&gt;'>"
                                   "<LargeDevicePicture path='"
                                << platform::ToUtf8(kPicture) << "'/></DeviceType></DTMBrandingData>";
    // A constructor cannot use the ASSERT macros, because they return from the function. A failure
    // here is recorded and the test goes on without a usable picture.
    EXPECT_TRUE(branding.Initialize(brandingFile.string().c_str()));
    menu.SetBrandingManager(&branding);
    // Each id is given twice, to the parameter and as the key of the registration, and the two
    // must agree for the entry to be found. 46000 is the same array that the indexed entries below
    // address.
    online.RegisterParameter(new CIndexParameter(kIndexFixture, L"index_fixture", 40, 46000, &online), kIndexFixture);
    online.RegisterParameter(new RetypedParameter(&online, kValueArrayFixture, 104), kValueArrayFixture);
    online.RegisterParameter(new RetypedParameter(&online, kBooleanFixture, 110), kBooleanFixture);
  }
  ~LayoutRig() { std::filesystem::remove(brandingFile); }

  // Memory 2 is the online memory and 1 the offline one, as the checks on GetCurrentMemory show. A
  // null user is treated as an observer.
  std::wstring Whole(CUserInfo* user = nullptr, const wchar_t* progId = kOnline, LONG memoryId = 2) {
    return WText(menu.GetLayoutDescription(user, progId, memoryId));
  }
  // The view id comes first here, unlike in the builder's own method, so that tests can leave the
  // remaining arguments at their defaults.
  std::wstring View(LONG viewId, LONG memoryId = 2, CUserInfo* user = nullptr, const wchar_t* progId = kOnline) {
    return WText(menu.GetViewLayoutDescription(user, progId, memoryId, viewId));
  }
  // One item under the root with the entries that add makes, then the lines of its view's
  // controls (the GenericView's subtree without the view itself).
  std::vector<std::wstring> Controls(LONG itemId, const std::function<void(IMenuBuilder&)>& add, LONG memoryId = 2) {
    // Starting the menu afresh lets a test call this twice on one rig: the edit format test does
    // so with item 63 and expects one control each time, not two.
    menu.CreateMenu(kOnline, false);
    // The help context of -1 keeps the helpContextId attribute off the view.
    menu.BeginMenuItem(itemId, (L"item_" + std::to_wstring(itemId)).c_str(), L"{item_Label}", true, -1);
    add(menu);
    menu.EndMenuItem();
    // The id of an item is also the id of its view, so one number serves for building, asking and
    // finding.
    return ViewControls(View(itemId, memoryId), itemId);
  }
  // Reduces a layout to the lines below one view, so that a test of controls need not repeat the
  // frame around them.
  static std::vector<std::wstring> ViewControls(const std::wstring& layout, LONG viewId) {
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(layout.c_str(), false, GetNullNamespaceManager());
    // The view must be picked by its id, because the start view with id 0 stands in front of it in
    // the same area.
    IXMLDOMNodePtr view = document->selectSingleNode(
        (L"/UILayoutDescription/ApplicationArea/GenericView[@viewId='" + std::to_wstring(viewId) + L"']").c_str());
    // The marker separates a missing view from a view without controls, which gives an empty
    // vector. A case that expects {} therefore fails if the builder fell back to the start text.
    if (!view) return {L"(no view)"};
    std::vector<std::wstring> lines = Tree(WText(view->Getxml()));
    // The first line is the view itself. What remains lies at least one level deeper, so each line
    // has two leading blanks to lose, and the controls end up at the left margin.
    lines.erase(lines.begin());
    for (std::wstring& line : lines) line.erase(0, 2);
    return lines;
  }

  // Members are destroyed in reverse order, so methods and branding, declared before menu, outlive
  // the builder that holds their addresses. Keep menu last.
  LayoutOperations methods;
  CBrandingManager branding;
  std::filesystem::path brandingFile;
  CMenuBuilder menu{&registry, nullptr, &services, nullptr, nullptr, &audit, &methods};
};

// A loaded FDT user information of the level.
struct User {
  // The level is the spelling used in the XML attribute, such as planningEngineer, and not the
  // USER_LEVEL constant that BuildUserMenu hands to the builder.
  explicit User(const wchar_t* level) {
    info.LoadFromXML((L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml' userLevel='" + std::wstring(level) + L"'/>")
                         .c_str());
  }
  CUserInfo info;
};

// --- whole layout --------------------------------------------------------------------------------

TEST(MenuLayoutTest, AProgIdWithoutMenuAnswersTheStartDocument) {
  // The menu and its view 10 do exist, but under kOnline. Asking under another ProgId must not
  // find them, and the answer carries neither progId nor hide, since there is no menu to take them
  // from.
  LayoutRig t;
  t.menu.CreateMenu(kOnline, false);
  t.menu.BeginMenuItem(10, L"device", L"{device_Label}", true, -1);
  t.menu.EndMenuItem();
  const std::vector<std::wstring> start = {
      L"UILayoutDescription",
      L"  NavigationArea",
      L"  ApplicationArea enableIconTooltip='1'",
      L"    GenericView viewId='0' layoutManager='SingleColumnLayout'",
  };
  EXPECT_EQ(Tree(t.Whole(nullptr, L"MXT310Offline.UICtrl")), start);
  EXPECT_EQ(t.View(10, 2, nullptr, L"MXT310Offline.UICtrl"), kStartText);
  // View 0 gets no special treatment: without a menu it is answered like the others.
  EXPECT_EQ(t.View(0, 2, nullptr, L"MXT310Offline.UICtrl"), kStartText);
}

// Items: 10 Device (all) > 11 Setup (all), 12 hidden > 13, 14 planning engineer only > 15,
// 16 operator only; 20 Diagnosis (all).
void BuildUserMenu(IMenuBuilder& menu, bool hide) {
  // The flag only sets the hide attribute of the navigation area. The entries are still listed
  // when it is true, as the planning engineer case shows.
  menu.CreateMenu(kOnline, hide);
  // BeginMenuItem and EndMenuItem work like brackets: an item begun before the previous one is
  // ended becomes its child. Moving one end call changes the tree.
  menu.BeginMenuItem(10, L"device", L"{device_Label}", true, -1);
  menu.BeginMenuItem(11, L"setup", L"{setup_Label}", true, -1);
  menu.EndMenuItem();
  // Item 13 is visible in itself and yet expected in no navigation, because an invisible item
  // takes its whole subtree with it.
  menu.BeginMenuItem(12, L"hidden_item", L"{hidden_Label}", false, -1);
  menu.BeginMenuItem(13, L"below_hidden", L"{below_Label}", true, -1);
  menu.EndMenuItem();
  menu.EndMenuItem();
  menu.BeginMenuItem(14, L"engineering", L"{engineering_Label}", true, -1);
  // The call names no item, so it has to come straight after the start of the item it is meant for
  // and before any child is begun. Item 15 gets no level of its own and disappears for an operator
  // only because its parent does.
  menu.AddUserLevel(USER_LEVEL_PLANNING_ENGINEER);
  menu.BeginMenuItem(15, L"below_engineering", L"{below_engineering_Label}", true, -1);
  menu.EndMenuItem();
  menu.EndMenuItem();
  menu.BeginMenuItem(16, L"operating", L"{operating_Label}", true, -1);
  menu.AddUserLevel(USER_LEVEL_OPERATOR);
  menu.EndMenuItem();
  menu.EndMenuItem();
  // Item 10 has been ended by now, so this one hangs under the root and gets the RootItem tag.
  menu.BeginMenuItem(20, L"diagnosis", L"{diagnosis_Label}", true, -1);
  menu.EndMenuItem();
}

TEST(MenuLayoutTest, WholeLayoutListsTheTranslatedEntriesTheUserMaySee) {
  const std::wstring device = L"    Entry label='Device' assignedApplicationViewId='10' tag='RootItem'";
  const std::wstring setup = L"      Entry label='Setup' assignedApplicationViewId='11'";
  // No text is set for this key, so the expected label is the key with the "text:" mark that the
  // test texts put in front of unknown keys.
  const std::wstring diagnosis = L"    Entry label='text:diagnosis_Label' assignedApplicationViewId='20' tag='RootItem'";
  struct Case {
    const char* name;
    bool hide;
    const wchar_t* level;  // null: no user information
    std::vector<std::wstring> entries;
  };
  // A planning engineer does not see item 16, which is for operators, nor does an operator see 14.
  // The levels of an item are thus a list of those admitted and not a minimum rank.
  const Case cases[] = {
      {"operator", false, L"operator",
       {device, setup, L"      Entry label='Operating' assignedApplicationViewId='16'", diagnosis}},
      {"planning engineer, hidden navigation", true, L"planningEngineer",
       {device, setup, L"      Entry label='Engineering' assignedApplicationViewId='14'",
        L"        Entry label='text:below_engineering_Label' assignedApplicationViewId='15'", diagnosis}},
      {"no user information: observer", false, nullptr, {device, setup, diagnosis}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutRig t;
    // The user is built in every case but passed on only when the case names a level. For the null
    // case, observer merely satisfies the constructor.
    User user(c.level ? c.level : L"observer");
    CUserInfo* info = c.level ? &user.info : nullptr;
    // The keys of items 15 and 20 are left out so that each run also covers labels without a
    // translation.
    for (const auto& [key, text] : std::map<std::wstring, std::wstring>{
             {L"device_Label", L"Device"}, {L"setup_Label", L"Setup"}, {L"engineering_Label", L"Engineering"},
             {L"operating_Label", L"Operating"}})
      t.texts.SetText(key.c_str(), text.c_str());
    BuildUserMenu(t.menu, c.hide);
    std::vector<std::wstring> expected = {std::wstring(L"UILayoutDescription progId='") + kOnline + L"'",
                                          std::wstring(L"  NavigationArea hide='") + (c.hide ? L"1" : L"0") + L"'"};
    Append(expected, c.entries);
    Append(expected, {L"  ApplicationArea enableIconTooltip='1'",
                      L"    GenericView viewId='0' layoutManager='SingleColumnLayout'"});
    // Asking for a layout also switches the builder's current memory, which the next line checks.
    // The second request, for memory 1, must give the same navigation and move the current memory
    // to the offline one.
    EXPECT_EQ(Tree(t.Whole(info)), expected);
    EXPECT_EQ(t.menu.GetCurrentMemory(), &t.online);
    EXPECT_EQ(Tree(t.Whole(info, kOnline, 1)), expected) << "the offline memory";
    EXPECT_EQ(t.menu.GetCurrentMemory(), &t.offline);
  }
}

// An item of id 0 has no view of its own to open, so its entry is worth keeping only as the parent
// of others. The labels here also try a brace on one side only.
TEST(MenuLayoutTest, WholeLayoutPrunesLeavesOfViewZeroAndTranslatesOnlyKeysInBraces) {
  LayoutRig t;
  t.texts.SetText(L"", L"the empty key");
  t.menu.CreateMenu(kOnline, false);
  t.menu.BeginMenuItem(0, L"zero_leaf", L"{zero_Label}", true, -1);  // pruned
  t.menu.EndMenuItem();
  // A lone opening brace is not a key and is shown as it stands; the same goes for "x}", which
  // only has the closing one.
  t.menu.BeginMenuItem(0, L"zero_parent", L"{", true, -1);  // kept for its child
  // This item stays although its only child is pruned, because its own id is not 0.
  t.menu.BeginMenuItem(31, L"child", L"x}", true, -1);
  t.menu.BeginMenuItem(0, L"zero_grandchild", L"{zero_Label}", true, -1);  // pruned
  t.menu.EndMenuItem();
  t.menu.EndMenuItem();
  t.menu.EndMenuItem();
  t.menu.BeginMenuItem(32, L"empty_key", L"{}", true, -1);
  t.menu.EndMenuItem();
  const std::vector<std::wstring> expected = {
      std::wstring(L"UILayoutDescription progId='") + kOnline + L"'",
      L"  NavigationArea hide='0'",
      L"    Entry label='{' assignedApplicationViewId='0' tag='RootItem'",
      L"      Entry label='x}' assignedApplicationViewId='31'",
      L"    Entry label='the empty key' assignedApplicationViewId='32' tag='RootItem'",
      L"  ApplicationArea enableIconTooltip='1'",
      L"    GenericView viewId='0' layoutManager='SingleColumnLayout'",
  };
  EXPECT_EQ(Tree(t.Whole()), expected);
}

TEST(MenuLayoutTest, AnUnknownMemoryReachesTheCaller) {
  LayoutRig t;
  BuildUserMenu(t.menu, false);
  // An unknown memory is thrown out to the caller from both methods, unlike a failure while a
  // view's entries are written, which ends in the start text. View 10 exists, so the memory number
  // 7 is the only reason for the second throw.
  EXPECT_ANY_THROW(t.menu.GetLayoutDescription(nullptr, kOnline, 7));
  EXPECT_ANY_THROW(t.menu.GetViewLayoutDescription(nullptr, kOnline, 7, 10));
}

// --- view layout ---------------------------------------------------------------------------------

TEST(MenuLayoutTest, AViewThatIsNoItemOrHiddenFromTheUserIsTheStartText) {
  LayoutRig t;
  User operatorUser(L"operator");
  BuildUserMenu(t.menu, false);
  // Three reasons are kept apart here: 999 belongs to no item, 14 is closed to an operator, and 12
  // is merely invisible. Visibility rules the navigation alone, so 12 can still be opened by its
  // id.
  EXPECT_EQ(t.View(999, 2, &operatorUser.info), kStartText);
  EXPECT_EQ(t.View(14, 2, &operatorUser.info), kStartText) << "planning engineers only";
  EXPECT_NE(t.View(16, 2, &operatorUser.info), kStartText);
  EXPECT_NE(t.View(12, 2, &operatorUser.info), kStartText) << "an invisible item still has its view";
}

// The picture fills a view that would otherwise look bare: one without entries, or with a single
// caption, where it follows the caption. Two captions already count as content and get none.
TEST(MenuLayoutTest, ALoneCaptionOrNoEntryGetsTheDevicePicture) {
  LayoutRig t;
  t.texts.SetText(L"caption_Label", L"Caption");
  t.menu.CreateMenu(kOnline, true);
  t.menu.BeginMenuItem(40, L"captioned", L"{captioned_Label}", true, -1);
  t.menu.AddCaption(L"{caption_Label}", true);
  t.menu.EndMenuItem();
  t.menu.BeginMenuItem(41, L"empty", L"{empty_Label}", true, 7);
  t.menu.EndMenuItem();
  t.menu.BeginMenuItem(42, L"two", L"{two_Label}", true, -1);
  t.menu.AddCaption(L"{caption_Label}", true);
  t.menu.AddCaption(L"{caption_Label}", true);
  t.menu.EndMenuItem();
  const std::wstring picture = std::wstring(L"FdtImageControl tag='' imagePath='") + kPicture + L"'";
  // The full tree is compared once to fix the frame: the item's view is added after the start
  // view, which stays empty. The other two views are checked by their controls only.
  EXPECT_EQ(Tree(t.View(40)), (std::vector<std::wstring>{
                                  std::wstring(L"UILayoutDescription progId='") + kOnline + L"'",
                                  L"  NavigationArea hide='1'",
                                  L"  ApplicationArea enableIconTooltip='1'",
                                  L"    GenericView viewId='0' layoutManager='SingleColumnLayout'",
                                  L"    GenericView viewId='40' layoutManager='SingleColumnLayout'",
                                  L"      FdtCaptionControl label='Caption'",
                                  L"      " + picture,
                              }));
  EXPECT_EQ(LayoutRig::ViewControls(t.View(41), 41), (std::vector<std::wstring>{picture}));
  EXPECT_EQ(LayoutRig::ViewControls(t.View(42), 42),
            (std::vector<std::wstring>{L"FdtCaptionControl label='Caption'", L"FdtCaptionControl label='Caption'"}));
}

// The item writes its controls into the start view that is already there instead of adding a
// second view with id 0. That view keeps its attributes: neither the help context 5 nor the double
// column layout that NewColumn would bring appears, although the controls do get their locations.
TEST(MenuLayoutTest, AnItemWithTheIdOfTheStartViewWritesIntoItAsItIs) {
  LayoutRig t;
  t.menu.CreateMenu(kOnline, false);
  t.menu.BeginMenuItem(0, L"start", L"{start_Label}", true, 5);
  t.menu.AddParameter(28, true, false, false, -1);
  t.menu.NewColumn();
  t.menu.AddParameter(28, true, false, false, -1);
  t.menu.EndMenuItem();
  EXPECT_EQ(Tree(t.View(0)), (std::vector<std::wstring>{
                                 std::wstring(L"UILayoutDescription progId='") + kOnline + L"'",
                                 L"  NavigationArea hide='0'",
                                 L"  ApplicationArea enableIconTooltip='1'",
                                 L"    GenericView viewId='0' layoutManager='SingleColumnLayout'",
                                 L"      FdtNumericControl tag='28'",
                                 L"        Location newRow='1' column='0'",
                                 L"      FdtNumericControl tag='28'",
                                 L"        Location newRow='0' column='1'",
                             }));
}

// A marker such as NewRow does not produce anything itself; it waits for the next entry. The cases
// show which entries use it up, and that a view without markers stays in a single column without
// Location elements.
TEST(MenuLayoutTest, TheGridFollowsTheMarkersAndTheLayoutKind) {
  struct Case {
    const char* name;
    std::function<void(IMenuBuilder&)> add;
    std::vector<std::wstring> view;  // the GenericView line, then its controls
  };
  const auto numeric = [](LONG id) { return L"  FdtNumericControl tag='" + std::to_wstring(id) + L"'"; };
  const auto at = [](const wchar_t* row, const wchar_t* column) {
    return std::wstring(L"    Location newRow='") + row + L"' column='" + column + L"'";
  };
  // In the first case 28 starts at row 1, column 0; NewColumn puts 79 in the same row at column 1;
  // NewRow starts a row again and takes 80 back to column 0. In the second, parameter 15 yields no
  // control but takes the new row with it, so 79 gets newRow 0. In the third, the entry added with
  // false is passed over, and the marker reaches 79.
  const Case cases[] = {
      {"a, next column, b, new row, c",
       [](IMenuBuilder& m) {
         m.AddParameter(28, true, false, false, -1);
         m.NewColumn();
         m.AddParameter(79, true, false, false, -1);
         m.NewRow();
         m.AddParameter(80, true, false, false, -1);
       },
       {L"GenericView viewId='60' layoutManager='DoubleColumnLayout' verticalDivider='1'", numeric(28), at(L"1", L"0"),
        numeric(79), at(L"0", L"1"), numeric(80), at(L"1", L"0")}},
      {"a new row before a hidden parameter is lost",
       [](IMenuBuilder& m) {
         m.AddParameter(28, true, false, false, -1);
         m.NewRow();
         m.AddParameter(15, true, false, false, -1);
         m.AddParameter(79, true, false, false, -1);
       },
       {L"GenericView viewId='60' layoutManager='DoubleColumnLayout' verticalDivider='1'", numeric(28), at(L"1", L"0"),
        numeric(79), at(L"0", L"0")}},
      {"an entry not shown leaves the markers",
       [](IMenuBuilder& m) {
         m.NewRow();
         m.AddParameter(28, false, false, false, -1);
         m.AddParameter(79, true, false, false, -1);
       },
       {L"GenericView viewId='60' layoutManager='DoubleColumnLayout' verticalDivider='1'", numeric(79), at(L"1", L"0")}},
      {"single column",
       [](IMenuBuilder& m) {
         m.AddParameter(28, true, false, false, -1);
         m.AddParameter(79, true, false, false, -1);
       },
       {L"GenericView viewId='60' layoutManager='SingleColumnLayout'", numeric(28), numeric(79)}},
      {"layout kind 2",
       [](IMenuBuilder& m) {
         m.AddParameter(28, true, false, false, -1);
         // The layout kind can be set only on the concrete item, hence the cast, which holds
         // because the rig's builder is a CMenuBuilder. Kind 2 gives double columns without a
         // divider attribute or locations, unlike the layout the markers bring.
         static_cast<CMenuBuilder&>(m).GetCurrentItem()->SetLayoutKind(2);
       },
       {L"GenericView viewId='60' layoutManager='DoubleColumnLayout'", numeric(28)}},
      {"divider off",
       [](IMenuBuilder& m) {
         // Setting the divider is enough to choose the double column layout with locations, even
         // when it is set to off and no marker follows.
         m.SetVerticalDivider(false);
         m.AddParameter(28, true, false, false, -1);
       },
       {L"GenericView viewId='60' layoutManager='DoubleColumnLayout' verticalDivider='0'", numeric(28), at(L"1", L"0")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutRig t;
    t.menu.CreateMenu(kOnline, false);
    t.menu.BeginMenuItem(60, L"grid", L"{grid_Label}", true, -1);
    c.add(t.menu);
    t.menu.EndMenuItem();
    std::vector<std::wstring> lines = Tree(t.View(60));
    // The four lines are the root, the navigation area, the application area and the start view.
    // The view itself then stands two levels deep, so four blanks are cut from each line.
    lines.erase(lines.begin(), lines.begin() + 4);  // down to the item's view
    for (std::wstring& line : lines) line.erase(0, 4);
    EXPECT_EQ(lines, c.view);
  }
}

// Zero is a valid help context and must be written; only the negative value means there is none.
TEST(MenuLayoutTest, TheViewCarriesTheItemsHelpContextFromZeroOn) {
  const std::pair<LONG, const wchar_t*> cases[] = {
      {-1, L"GenericView viewId='61' layoutManager='SingleColumnLayout'"},
      {0, L"GenericView viewId='61' layoutManager='SingleColumnLayout' helpContextId='0'"},
      {122, L"GenericView viewId='61' layoutManager='SingleColumnLayout' helpContextId='122'"},
  };
  for (const auto& [help, line] : cases) {
    SCOPED_TRACE(help);
    LayoutRig t;
    t.menu.CreateMenu(kOnline, false);
    t.menu.BeginMenuItem(61, L"helped", L"{helped_Label}", true, help);
    t.menu.AddParameter(28, true, false, false, -1);
    t.menu.EndMenuItem();
    // Index 4 is the item's view, behind the same four lines of the frame that the grid test
    // removes.
    EXPECT_EQ(Tree(t.View(61))[4], std::wstring(L"    ") + line);
  }
}

// --- controls ------------------------------------------------------------------------------------

TEST(MenuLayoutTest, EachParameterEntryBecomesTheControlOfItsKind) {
  struct Case {
    const char* name;
    std::function<void(IMenuBuilder&)> add;
    std::vector<std::wstring> controls;
    LONG memoryId = 2;
  };
  // The values are captured by copy because the returned function is called long after this call
  // has ended.
  const auto parameter = [](LONG id, bool readOnly = false, bool autoSize = false, LONG help = -1) {
    return [=](IMenuBuilder& m) { m.AddParameter(id, true, readOnly, autoSize, help); };
  };
  const std::vector<std::wstring> optionChoices = {L"  ChoiceCollection",
                                                   L"    Choice caption='text:positioner_action_byte_0_EnumDescr' tag='0'",
                                                   L"    Choice caption='text:positioner_action_byte_1_EnumDescr' tag='1'"};
  // The enabled attribute is written here in both states, while a numeric control gets it only
  // when read-only. The 4294967295 is -1 written as an unsigned 32-bit number.
  auto option = [&](const wchar_t* enabled, const wchar_t* horizontal) {
    std::vector<std::wstring> lines = {std::wstring(L"FdtOptionControl tag='9' enabled='") + enabled + L"' horizontal='" +
                                       horizontal + L"' itemsEachLine='4294967295'"};
    Append(lines, optionChoices);
    return lines;
  };
  // Lamps are expected for the bit enumeration that has help keys; the help text becomes the
  // tooltip. The four bits are the ones whose texts are set in the loop below.
  std::vector<std::wstring> led = {L"FdtLEDControl tag='168'", L"  BitEnumeratorList"};
  for (const wchar_t* bit : {L"1", L"16", L"32", L"64"})
    led.push_back(std::wstring(L"    BitEnumerator label='bit ") + bit + L"' value='" + bit + L"' tooltip='help " + bit +
                  L"' status='ok'");

  // Several cases pass a help context that must not show up: the index parameter, the lamps, the
  // packed ASCII control and the value array drop it, while numeric, combo box, text and date
  // controls keep it. Automatic size adds the string length, 12 for parameter 94 and 32 for 237.
  // The path {1, 0}, {12, 0} into array 46000 leads to parameter 79.
  const std::vector<Case> cases = {
      {"numeric with help", parameter(28, false, false, 17), {L"FdtNumericControl tag='28' helpContextID='17'"}},
      {"numeric read-only", parameter(28, true), {L"FdtNumericControl tag='28' enabled='0'"}},
      {"option offline", parameter(9), option(L"1", L"0"), 1},
      {"option online, read-only", parameter(9, true), option(L"0", L"1")},
      {"enumeration as combo box", parameter(14, false, false, 3),
       {L"FdtCustomComboBoxControl tag='14' helpContextID='3'"}},
      {"index parameter", parameter(kIndexFixture, false, false, 3),
       {L"FdtCustomComboBoxControl tag='" + std::to_wstring(kIndexFixture) + L"'"}},
      {"bit enumeration as lamps", parameter(168, false, false, 3), led},
      {"bit enumeration without help keys", parameter(208), {}},  // filled below
      {"packed ASCII", parameter(94, false, false, 3), {L"FdtPackedAsciiControl tag='94'"}},
      {"packed ASCII, automatic size", parameter(94, false, true),
       {L"FdtPackedAsciiControl tag='94' autoSize='1' stringLength='12'"}},
      {"text", parameter(237, false, false, 4), {L"FdtTextControl tag='237' helpContextID='4'"}},
      {"text, automatic size, read-only", parameter(237, true, true, 4),
       {L"FdtTextControl tag='237' helpContextID='4' autoSize='1' stringLength='32' enabled='0'"}},
      {"date", parameter(221, false, false, 5), {L"FdtDatePickerControl tag='221' helpContextID='5'"}},
      {"value array", parameter(kValueArrayFixture, false, false, 5),
       {L"FdtTextControl tag='" + std::to_wstring(kValueArrayFixture) + L"' enabled='0'"}},
      {"indexed entry", [](IMenuBuilder& m) { m.AddIndexedParameter(46000, {{1, 0}, {12, 0}}, true, false); },
       {L"FdtNumericControl tag='79'"}},
      {"float bar", [](IMenuBuilder& m) { m.AddFloatBar(28, false, true); },
       {L"FdtFloatBarControl tag='28' horizontalBar='0'"}},
      {"float bar on an enumeration", [](IMenuBuilder& m) { m.AddFloatBar(9, true, true); }, {}},
      {"custom dialog", [](IMenuBuilder& m) { m.AddCustomDialog(7); }, {L"FdtCustomDialogControl tag='7'"}},
      {"static text and image", [](IMenuBuilder& m) {
         m.AddStaticText(L"{static_Label}", true);
         m.AddImage(L"{picture_Key}");
       },
       {L"FdtStaticTextControl label='text:static_Label'", L"FdtImageControl tag='' imagePath='text:picture_Key'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutRig t;
    // The core's set-up shows this row horizontally in the online memory.
    dynamic_cast<CEnumParameter*>(t.online.GetPrimitiveParameter(9))->SetOptionLayout(true, -1);
    for (const wchar_t* bit : {L"1", L"16", L"32", L"64"}) {
      t.texts.SetText((std::wstring(L"rlm_status_failures_") + bit + L"_BitEnumDescr").c_str(),
                      (std::wstring(L"bit ") + bit).c_str());
      t.texts.SetText((std::wstring(L"rlm_status_failures_") + bit + L"_BitEnumHelp").c_str(),
                      (std::wstring(L"help ") + bit).c_str());
    }
    std::vector<std::wstring> expected = c.controls;
    // The expectation is read from the parameter itself, which exists only once the rig does. The
    // case is recognised by its name, so a change of the name has to be made in both places.
    if (std::string(c.name) == "bit enumeration without help keys") {
      auto* bits = dynamic_cast<CBitEnumParameter*>(t.online.GetPrimitiveParameter(208));
      ASSERT_NE(bits, nullptr);
      expected = {L"FdtBitEnumeratedControl tag='208'", L"  BitEnumeratorList"};
      for (ULONG n = 0; n < bits->GetEntryCount(); ++n) {
        // Entries are counted by position, but their keys are asked for by bit value, so the
        // position has to be converted first.
        const ULONG bit = bits->GetBitValueAt(n);
        // Without this condition the row would not belong in this case: the missing help keys are
        // what leads to the plain bit control without tooltips instead of lamps.
        ASSERT_EQ(bits->GetEntrySecondKey(bit).length(), 0u);
        expected.push_back(L"    BitEnumerator label='text:" + WText(bits->GetEntryKey(bit)) + L"' value='" +
                           std::to_wstring(bit) + L"' status='ok'");
      }
      // Two lines are the control and its list, so more than two proves that at least one bit was
      // compared.
      ASSERT_GT(expected.size(), 2u);
    }
    EXPECT_EQ(t.Controls(62, c.add, c.memoryId), expected);
  }
}

TEST(MenuLayoutTest, OnlyTheSecondFormatTextGivesANumericControlItsEditFormat) {
  LayoutRig t;
  // The options belong to the parameter in the rig's online memory, so the override set further
  // down is still there when the menu is built a second time.
  CNumericOptions* options = dynamic_cast<CNumericParameter*>(t.online.GetPrimitiveParameter(28))->GetNumericOptions();
  ASSERT_GT(options->GetEditFormat().length(), 0u) << "the row formats its value";
  const auto add = [](IMenuBuilder& m) { m.AddParameter(28, true, false, false, -1); };
  // The parameter has an edit format, as just asserted, and still the control shows none. Only the
  // override is passed on, which the second build confirms with '%.1f'.
  EXPECT_EQ(t.Controls(63, add), (std::vector<std::wstring>{L"FdtNumericControl tag='28'"}));
  options->SetEditFormatOverride(L"%.1f");
  EXPECT_EQ(t.Controls(63, add), (std::vector<std::wstring>{L"FdtNumericControl tag='28' editFormat='%.1f'"}));
}

TEST(MenuLayoutTest, EntriesWithoutControlStillEndTheRow) {
  const std::pair<const char*, std::function<void(IMenuBuilder&)>> cases[] = {
      {"boolean", [](IMenuBuilder& m) { m.AddParameter(kBooleanFixture, true, false, false, -1); }},
      {"hidden parameter", [](IMenuBuilder& m) { m.AddParameter(15, true, false, false, -1); }},
      {"id the memory lacks", [](IMenuBuilder& m) { m.AddParameter(172, true, false, false, -1); }},
      {"collection", [](IMenuBuilder& m) { m.AddParameter(41000, true, false, false, -1); }},
      {"indexed entry that resolves to nothing",
       [](IMenuBuilder& m) { m.AddIndexedParameter(46000, {{172, 1}}, true, false); }},
      {"float bar on an enumeration", [](IMenuBuilder& m) { m.AddFloatBar(9, true, true); }},
      {"invisible method", [](IMenuBuilder& m) { m.AddMethod(L"hidden", true); }},
  };
  for (const auto& [name, add] : cases) {
    SCOPED_TRACE(name);
    LayoutRig t;
    // The first control of a view normally starts a row. Here the entry under test comes before it
    // and takes both the marker and that start, so parameter 28 is left with newRow 0. An entry
    // added as not shown would leave them, as the grid test shows.
    const auto entries = [&](IMenuBuilder& m) {
      m.NewRow();
      add(m);
      m.AddParameter(28, true, false, false, -1);
    };
    EXPECT_EQ(t.Controls(64, entries),
              (std::vector<std::wstring>{L"FdtNumericControl tag='28'", L"  Location newRow='0' column='0'"}));
  }
}

TEST(MenuLayoutTest, MethodEntriesBecomeButtonsWithTheLookupsActionId) {
  struct Case {
    const char* name;
    const wchar_t* method;
    std::vector<std::wstring> controls;
  };
  // Computed with the same function as the builder's path, because the directory depends on where
  // the test runs. The translated file name is what gets resolved, not the key.
  const std::wstring icon = WText(MakeAbsolutePath(L"Pictured icon.ico"));
  // The button text or the icon leads to the label button, and a method with neither gets the
  // plain one. The tag is the method's name in each case, and the hidden method leaves the view in
  // place but empty.
  const Case cases[] = {
      {"button text", L"adjust", {L"FdtLabelButtonControl tag='adjust' buttonText='Adjust now' actionId='40001'"}},
      {"icon", L"pictured", {L"FdtLabelButtonControl tag='pictured' icon='" + icon + L"' actionId='40002'"}},
      {"neither", L"plain", {L"FdtButtonControl tag='plain' actionId='40003'"}},
      {"not shown in menus", L"hidden", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutRig t;
    t.texts.SetText(L"adjust_ButtonText", L"Adjust now");
    t.texts.SetText(L"pictured_Icon", L"Pictured icon.ico");
    EXPECT_EQ(t.Controls(65, [&](IMenuBuilder& m) { m.AddMethod(c.method, true); }), c.controls);
  }
}

TEST(MenuLayoutTest, AFailureInsideTheViewTurnsItIntoTheStartText) {
  struct Case {
    const char* name;
    std::function<void(IMenuBuilder&)> add;
    // True only for unnamed: the operations do find it, so work on the control has begun when the
    // missing lookup id stops it. A name the operations do not hold fails without that location.
    bool atTheMethodControl;  // the failure is raised again located at the method control
  };
  const Case cases[] = {
      {"a method the operations do not hold", [](IMenuBuilder& m) { m.AddMethod(L"no_such_method", true); }, false},
      {"a method the name lookup does not hold", [](IMenuBuilder& m) { m.AddMethod(L"unnamed", true); }, true},
      {"an index the array does not have",
       [](IMenuBuilder& m) { m.AddIndexedParameter(46000, {{7, 0}}, true, false); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutRig t;
    t.menu.CreateMenu(kOnline, false);
    t.menu.BeginMenuItem(66, L"failing", L"{failing_Label}", true, -1);
    // A good control comes first, so the test also shows that a half-built view is discarded as a
    // whole and not returned with what it had.
    t.menu.AddParameter(28, true, false, false, -1);
    c.add(t.menu);
    t.menu.EndMenuItem();
    EXPECT_EQ(t.View(66), kStartText);
    size_t failures = 0;
    size_t located = 0;
    for (const LoggedEntry& entry : t.log.Entries()) {
      // Only level 1 entries count as failures. Exactly one is expected, so the failure that is
      // raised again at the method control must not be logged twice.
      if (entry.level != 1) continue;
      ++failures;
      // The match stops before the number in the location, so it does not depend on where in the
      // source the function stands. The comparison adds 1 when the text is found and 0 otherwise.
      located += entry.location.find(L"CMenuBuilder::BuildMethodControlXml (.\\MenuBuilder:") != std::wstring::npos;
    }
    EXPECT_EQ(failures, 1u);
    EXPECT_EQ(located, c.atTheMethodControl ? 1u : 0u);
  }
}

}  // namespace
