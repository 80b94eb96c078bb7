// The device's menu trees in the core: the core's internal function 200 names the print tree's
// key as its user interface; the core's set-up binds the help topics of its table to the items of
// the device's own tree, passing over the items that have none without a word; and the layouts that
// the model's menu builder writes from the trees: the online navigation tree, the method buttons,
// the characteristic points by the chosen characteristic, the print view and the offline view.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "DeviceModel/MenuBuilder.h"
#include "DeviceModel/MenuItem.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/ValueWrapper.h"
#include "DtmSpecific/MenuKeys.h"
#include "dtmbase/FunctionManagerImpl.h"
#include "dtmcore/DTMCoreImpl.h"
#include "foundation/LanguageSupport.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "tests/dtmcore/table/CoreInTestRig.h"

namespace dtmcore_test {
namespace {

// Compares the menu trees and the layouts written from them with expected ids, tags and
// attributes. A test starts a core, takes the CMenuBuilder from its device model and asks for a
// layout by menu key and memory, with a view id when it wants a single view. The XML that comes
// back is read through Parse, Controls and Attribute. Some layouts depend on values in the online
// memory, so parameter 11 has to be set before the layout is requested.
constexpr LONG kInternalFunction = 200;
constexpr LONG kOfflineMemory = 1;
constexpr LONG kOnlineMemory = 2;

// An empty _bstr_t can hold a null pointer, from which a std::wstring must not be built, so the
// length is checked first.
std::wstring W(const _bstr_t& text) { return text.length() ? std::wstring(text.wstr()) : std::wstring(); }
// Cuts each character to one byte, which is enough for the ASCII ids and tags put into failure
// messages.
std::string N(const std::wstring& text) { return std::string(text.begin(), text.end()); }

IXMLDOMDocument2Ptr Parse(const _bstr_t& xml) {
  return GetXMLLoader()->LoadFromString(xml, false, GetNullNamespaceManager());
}
// A missing attribute gives "(none)" and one that is present but empty gives "". The tests tell
// the two apart: navigation entries have no tag, while the device picture has an empty one.
std::wstring Attribute(IXMLDOMNodePtr node, const wchar_t* name) {
  IXMLDOMNodePtr attribute = node->selectSingleNode(_bstr_t(L"@") + name);
  return attribute ? W(attribute->Gettext()) : L"(none)";
}

// One control element of a view: its kind and attributes.
struct Control {
  // The element's name, such as FdtButtonControl.
  std::wstring kind;
  // Controls drops its pointer to the parsed document when it returns, so later Get calls work
  // through this reference alone.
  IXMLDOMNodePtr node;
  std::wstring Get(const wchar_t* name) const { return Attribute(node, name); }
};
// Takes the direct children of the GenericView with this id, in document order; elements nested
// deeper are not listed. A layout without that view gives an empty vector, not a failure, so
// callers check the size where it matters.
std::vector<Control> Controls(const _bstr_t& xml, LONG viewId) {
  std::vector<Control> controls;
  IXMLDOMNodeListPtr nodes =
      Parse(xml)->selectNodes((L"/UILayoutDescription/ApplicationArea/GenericView[@viewId='" + std::to_wstring(viewId) + L"']/*").c_str());
  for (LONG i = 0; i < nodes->Getlength(); ++i) controls.push_back({W(nodes->Getitem(i)->GetnodeName()), nodes->Getitem(i)});
  return controls;
}
// Keeps one entry per control in the same order, with "(none)" for a control that has no tag.
std::vector<std::wstring> Tags(const std::vector<Control>& controls) {
  std::vector<std::wstring> tags;
  for (const Control& c : controls) tags.push_back(c.Get(L"tag"));
  return tags;
}

class CoreMenuTreeTest : public CoreInTest {
 protected:
  // The device model of a core set up for a device type, as the core starts it.
  CMenuBuilder* StartMenu() {
    core_ = StartCore(L"MXT310-V2 <Rev1>");
    // The cast gives null when the service is of another type. The expectation below records that
    // but does not stop the test, so callers assert the pointer again before using it.
    auto* menu = dynamic_cast<CMenuBuilder*>(core_->GetDeviceModel()->GetUIService());
    EXPECT_NE(menu, nullptr);
    return menu;
  }
  // Expected labels are looked up in the loaded language, so rewording a text does not break the
  // comparisons.
  static std::wstring Text(const wchar_t* key) { return W(GetLanguageSupport()->GetText(key)); }

  // Set by StartMenu and owned by the fixture's cores_, so it must not be deleted here. It stays
  // null in tests that call StartCore themselves.
  CDTMCoreImpl* core_ = nullptr;
};

TEST_F(CoreMenuTreeTest, FunctionTwoHundredNamesThePrintTreesKey) {
  CDTMCoreImpl* core = StartCore(L"MXT310-V2 <Rev1>");
  const std::wstring key = kPrintMenuKey;
  // A class-id text in braces: 8-4-4-4-12 hexadecimal digits.
  ASSERT_EQ(key.size(), 38u);
  EXPECT_EQ(key.front(), L'{');
  EXPECT_EQ(key.back(), L'}');
  // Index 0 is the opening brace, so the first eight digits take 1 to 8 and the first dash stands
  // at 9. The groups of four put the others at 14, 19 and 24, and the last twelve digits end at
  // 36, before the closing brace at 37.
  for (size_t i = 1; i < 37; ++i)
    EXPECT_TRUE(i == 9 || i == 14 || i == 19 || i == 24 ? key[i] == L'-' : iswxdigit(key[i]) != 0) << i;

  CFunctionManagerImpl* functions = core->GetFunctionManager();
  ASSERT_NE(functions, nullptr);
  // The call obtained for the function is handed back to the function manager, which must find the
  // menu key in it where a ProgID is looked up.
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
  // The topics do not follow the order of the ids: 1005009 has 117, while 1005014 has 103. The
  // pairs therefore have to be listed and cannot be calculated.
  const std::map<LONG, LONG> topics = {
      {1005002, 100}, {1005003, 101}, {1005006, 102}, {1005009, 117}, {1005011, 120}, {1005012, 121}, {1005013, 122},
      {1005014, 103}, {1005015, 104}, {1005016, 105}, {1005017, 106}, {1005019, 108}, {1005020, 109}, {1005021, 110},
      {1005022, 111}, {1005023, 112}, {1005024, 113}, {1005025, 114}, {1005026, 115}, {1005027, 116}, {1005028, 118},
      {1005029, 119}, {1005030, 123}, {1005032, 124}, {1005033, 125}};
  // Items that exist in the trees without a help topic; they report -1.
  const LONG untopical[] = {1005004, 1005005, 1005007, 1005008, 1005010, 1005031, 1005034, 1010000};
  // An ASSERT inside the lambda leaves only the lambda, so the test goes on after a failed check.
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
  // This id is a gap in the numbering: no item has it, and neither list above names it.
  EXPECT_EQ(menu->FindMenuItem(1005018), nullptr);
  // The binding itself says nothing about the items it passes over.
  const size_t before = log_.Entries().size();
  // Binding a second time must also leave the topics as they were, which the next check shows.
  CDTMCoreImpl::BindViewHelpIds(menu);
  check();
  EXPECT_EQ(log_.Entries().size(), before);
}

TEST_F(CoreMenuTreeTest, TheOnlineLayoutNavigatesTheWholeOnlineTree) {
  CMenuBuilder* menu = StartMenu();
  ASSERT_NE(menu, nullptr);
  IXMLDOMDocument2Ptr whole = Parse(menu->GetLayoutDescription(nullptr, kOnlineMenuKey, kOnlineMemory));
  EXPECT_EQ(Attribute(whole->selectSingleNode(L"/UILayoutDescription"), L"progId"), L"ValvePosDtm.Online.UICtrl");
  IXMLDOMNodeListPtr entries = whole->selectNodes(L"//NavigationArea//Entry");
  // The ids 1005002 to 1005033 make 32, less the unused 1005018. The views 1005034 and 1010000
  // belong to the print and offline trees.
  ASSERT_EQ(entries->Getlength(), 31);
  // Each entry's parent entry, by view id; the top entry hangs below the navigation area.
  const std::map<std::wstring, std::wstring> parents = {
      {L"1005002", L""},        {L"1005003", L"1005002"}, {L"1005004", L"1005002"}, {L"1005005", L"1005002"},
      {L"1005006", L"1005004"}, {L"1005007", L"1005004"}, {L"1005008", L"1005004"}, {L"1005009", L"1005004"},
      {L"1005010", L"1005004"}, {L"1005011", L"1005004"}, {L"1005012", L"1005004"}, {L"1005013", L"1005004"},
      {L"1005014", L"1005007"}, {L"1005015", L"1005007"}, {L"1005016", L"1005007"}, {L"1005017", L"1005007"},
      {L"1005019", L"1005008"}, {L"1005020", L"1005008"}, {L"1005021", L"1005008"}, {L"1005022", L"1005008"},
      {L"1005023", L"1005008"}, {L"1005024", L"1005008"}, {L"1005025", L"1005008"}, {L"1005026", L"1005008"},
      {L"1005027", L"1005008"}, {L"1005028", L"1005010"}, {L"1005029", L"1005010"}, {L"1005030", L"1005005"},
      {L"1005031", L"1005005"}, {L"1005032", L"1005031"}, {L"1005033", L"1005031"}};
  std::vector<std::wstring> order;
  for (LONG i = 0; i < entries->Getlength(); ++i) {
    IXMLDOMNodePtr entry = entries->Getitem(i);
    const std::wstring id = Attribute(entry, L"assignedApplicationViewId");
    order.push_back(id);
    // Checked before the lookup below, where at() would throw on an unknown id.
    ASSERT_EQ(parents.count(id), 1u) << N(id);
    IXMLDOMNodePtr parent = entry->GetparentNode();
    // A parent that is not an Entry counts as "", which the table holds for the top entry alone.
    EXPECT_EQ(W(parent->GetnodeName()) == L"Entry" ? Attribute(parent, L"assignedApplicationViewId") : L"",
              parents.at(id)) << N(id);
    EXPECT_EQ(Attribute(entry, L"tag"), id == L"1005002" ? L"RootItem" : L"(none)") << N(id);
    EXPECT_EQ(Attribute(entry, L"label").rfind(L"{", 0), std::wstring::npos) << N(id) << " is translated";
  }
  // Document order is depth first: the walk begins at the root and ends in its last branch,
  // 1005005, then 1005031, then that entry's second child, 1005033.
  EXPECT_EQ(order.front(), L"1005002");
  EXPECT_EQ(order.back(), L"1005033");
  EXPECT_EQ(Attribute(entries->Getitem(0), L"label"), Text(L"online_root_menu_Label"));
  EXPECT_EQ(whole->selectNodes(L"//GenericView")->Getlength(), 1) << "only the start view";
}

TEST_F(CoreMenuTreeTest, MethodEntriesAreButtonsThatNameTheirMethod) {
  CMenuBuilder* menu = StartMenu();
  ASSERT_NE(menu, nullptr);
  struct Case {
    LONG view;
    const wchar_t* kind;
    const wchar_t* tag;
    const wchar_t* actionId;
    std::wstring buttonText;  // "(none)" for a plain button
  };
  // One case for each form of button: one with a text of its own, and one whose buttonText
  // attribute is absent.
  const Case cases[] = {
      {1005019, L"FdtLabelButtonControl", L"dp_clear_stick_slip_count_method", L"20009",
       Text(L"dp_clear_stick_slip_count_method_ButtonText")},
      {1005006, L"FdtButtonControl", L"auto_setup_method", L"20000", L"(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    const std::vector<Control> controls =
        Controls(menu->GetViewLayoutDescription(nullptr, kOnlineMenuKey, kOnlineMemory, c.view), c.view);
    std::vector<Control> buttons;
    // Matching on part of the name accepts both kinds of button, so a button of the wrong kind
    // shows up as a clear mismatch below.
    for (const Control& control : controls)
      if (control.kind.find(L"Button") != std::wstring::npos) buttons.push_back(control);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0].kind, c.kind);
    EXPECT_EQ(buttons[0].Get(L"tag"), c.tag);
    EXPECT_EQ(buttons[0].Get(L"actionId"), c.actionId);
    EXPECT_EQ(buttons[0].Get(L"buttonText"), c.buttonText);
  }
  // The expected text above comes from the same language lookup, so an empty text on both sides
  // would pass unnoticed without this.
  EXPECT_NE(Text(L"dp_clear_stick_slip_count_method_ButtonText"), L"");
}

TEST_F(CoreMenuTreeTest, TheCharacteristicPointsShowOnlyForTheUserDefinedCharacteristic) {
  CMenuBuilder* menu = StartMenu();
  ASSERT_NE(menu, nullptr);
  CVirtualMemory* online = Memory(core_, kOnlineMemory);
  // Requests the layout anew at each call, so the count reflects the value the online memory holds
  // at that moment.
  auto points = [&] {
    size_t count = 0;
    for (const std::wstring& tag : Tags(Controls(menu->GetViewLayoutDescription(nullptr, kOnlineMenuKey, kOnlineMemory, 1005017), 1005017)))
      for (LONG id = 36; id <= 67; ++id) count += tag == std::to_wstring(id);
    return count;
  };
  // With 3 the tags 36 to 67 appear, which makes 32 points; with 0 none do. Going back to 3 shows
  // that hidden points return.
  for (const auto& [value, expected] : {std::pair<BYTE, size_t>{3, 32}, {0, 0}, {3, 32}}) {
    online->GetPrimitiveParameter(11)->GetValueWrapper()->SetUInt8(value);
    EXPECT_EQ(points(), expected) << int(value);
  }
  // The cut-off points and the characteristic itself show either way.
  const std::vector<std::wstring> tags = Tags(Controls(menu->GetViewLayoutDescription(nullptr, kOnlineMenuKey, kOnlineMemory, 1005017), 1005017));
  for (const wchar_t* tag : {L"90", L"91", L"11"}) EXPECT_NE(std::find(tags.begin(), tags.end(), tag), tags.end()) << N(tag);
}

TEST_F(CoreMenuTreeTest, ThePrintLayoutIsTheReviewWithoutTheLongTag) {
  CMenuBuilder* menu = StartMenu();
  ASSERT_NE(menu, nullptr);
  // With this value the characteristic points are part of the layouts, so the comparison covers
  // them too.
  Memory(core_, kOnlineMemory)->GetPrimitiveParameter(11)->GetValueWrapper()->SetUInt8(3);
  const std::vector<Control> review =
      Controls(menu->GetViewLayoutDescription(nullptr, kOnlineMenuKey, kOnlineMemory, 1005013), 1005013);
  const std::vector<Control> print =
      Controls(menu->GetViewLayoutDescription(nullptr, kPrintMenuKey, kOnlineMemory, 1005034), 1005034);
  // Two empty layouts would compare as equal, so the review must first prove to be a full one.
  ASSERT_GT(review.size(), 100u);
  // Turns each control into one line of kind, tag and enabled state, so that a failed comparison
  // prints readable rows. The long tag is dropped from the review alone; if the print layout held
  // it, the rows would differ.
  auto rows = [](const std::vector<Control>& controls, bool dropLongTag) {
    std::vector<std::wstring> lines;
    for (const Control& c : controls)
      if (!dropLongTag || c.Get(L"tag") != L"237")
        lines.push_back(c.kind + L" " + c.Get(L"tag") + L" enabled=" + c.Get(L"enabled"));
    return lines;
  };
  const std::vector<std::wstring> reviewTags = Tags(review);
  // Exactly one row is dropped from the review, so the print layout must be shorter by one.
  EXPECT_EQ(std::count(reviewTags.begin(), reviewTags.end(), L"237"), 1);
  EXPECT_EQ(rows(print, false), rows(review, true));
  // The process values and the status at the end stay writable; the long tag's neighbours are read-only.
  for (const Control& c : print) {
    const std::wstring tag = c.Get(L"tag");
    // Anything but "0" counts as writable, including "(none)" for a control without the attribute.
    if (tag == L"18" || tag == L"168" || tag == L"171") { EXPECT_NE(c.Get(L"enabled"), L"0") << N(tag); }
    if (tag == L"2" || tag == L"209") { EXPECT_EQ(c.Get(L"enabled"), L"0") << N(tag); }
  }
  // The print tree answers only for the print key's view.
  EXPECT_TRUE(Controls(menu->GetViewLayoutDescription(nullptr, kPrintMenuKey, kOnlineMemory, 1005013), 1005013).empty());
}

TEST_F(CoreMenuTreeTest, TheOfflineViewShowsItsCaptionAndTheDevicePicture) {
  CMenuBuilder* menu = StartMenu();
  ASSERT_NE(menu, nullptr);
  const std::vector<Control> controls =
      Controls(menu->GetViewLayoutDescription(nullptr, kOfflineMenuKey, kOfflineMemory, 1010000), 1010000);
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_EQ(controls[0].kind, L"FdtCaptionControl");
  EXPECT_EQ(controls[0].Get(L"label"), Text(L"offline_root_menu_Label"));
  EXPECT_NE(controls[0].Get(L"label"), L"");
  EXPECT_EQ(controls[1].kind, L"FdtImageControl");
  // The attribute must be present and empty; a missing one would read "(none)".
  EXPECT_EQ(controls[1].Get(L"tag"), L"");
  EXPECT_EQ(controls[1].Get(L"imagePath"), W(core_->Branding().GetLargeDevicePicturePath(L"")));
  // Rules out that the layout and the branding agree merely because both gave no path.
  EXPECT_NE(controls[1].Get(L"imagePath"), L"");
}

}  // namespace
}  // namespace dtmcore_test
