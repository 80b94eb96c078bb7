// The device's menu trees as the menu initializer hands them to a builder: the three roots in
// order, the items nested depth first with their names and label keys, each item's entries in
// order, the totals, and a builder failure that ends the tree where it happened.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "DeviceModel/DescriptionInitializers.h"
#include "DtmSpecific/MenuKeys.h"
#include "DtmSpecific/MenuTree.h"
#include "foundation/ErrorCodes.h"
#include "tests/DtmSpecific/MenuRecorder.h"
#include "tests/DtmSpecific/TableRig.h"
#include "tests/support/CapturingLogger.h"

namespace dtmspecific_test {
namespace {

// The root keys are written out here, not read from the menu data, so a changed key fails the root
// checks. The print root's key comes from the shared header, and the expected order is online,
// print, offline.
constexpr wchar_t kOnline[] = L"ValvePosDtm.Online.UICtrl";
constexpr wchar_t kOffline[] = L"MXT310Offline.UICtrl";

// The calls of one whole run, recorded.
std::vector<MenuCall> RecordRun() {
  // The recorder has to outlive the initializer, which is a temporary holding its address. The
  // return copies the list out of the recorder, so two runs can be compared with each other.
  MenuRecorder recorder;
  CMenuInitializer(&recorder).Initialize();
  return recorder.calls;
}

// The tree of one whole run, with names from the device's parameter table.
struct MenuRig {
  // Members are initialized in declaration order, not in the order written here: the menu is read
  // from the calls and from the table's name lookup, so both must stay declared above it.
  MenuRig() : calls(RecordRun()), menu(ReadMenu(calls, *table.services.GetNameLookup())) {}
  TableRig table{true, true};
  std::vector<MenuCall> calls;
  RecordedMenu menu;
};

// Both ends are inclusive, and the default covers the sixteen numbered points: Range(L"rlm_in",
// L"_data4") gives rlm_in1_data4 to rlm_in16_data4. A last number below the first gives an empty
// list.
std::vector<std::wstring> Range(const std::wstring& prefix, const std::wstring& suffix, int first = 1, int last = 16) {
  std::vector<std::wstring> names;
  for (int i = first; i <= last; ++i) names.push_back(prefix + std::to_wstring(i) + suffix);
  return names;
}

// Keeps the order of the parts and any duplicates, so literal entries and ranges can be mixed into
// one expected list that is compared position by position.
std::vector<std::wstring> Join(std::initializer_list<std::vector<std::wstring>> parts) {
  std::vector<std::wstring> joined;
  for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// The operation name must match exactly. The cast turns the signed result of count_if into the
// unsigned type that the expected totals use.
size_t Count(const std::vector<MenuCall>& calls, const std::string& op) {
  return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [&](const MenuCall& c) { return c.op == op; }));
}

TEST(MenuTree, TheCallsAddUpToTheTreesTotals) {
  const MenuRig rig;
  const std::vector<MenuCall>& calls = rig.calls;
  // The first fault is read only when the check fails, which is when the list has one; the message
  // is not evaluated on success, so front() is not called on an empty list.
  EXPECT_TRUE(rig.menu.faults.empty()) << rig.menu.faults.front();

  EXPECT_EQ(rig.menu.rootKeys, (std::vector<std::wstring>{kOnline, kPrintMenuKey, kOffline}));
  for (const MenuCall& call : calls)
    if (call.op == "CreateMenu") { EXPECT_EQ(call.args, std::vector<LONG>{0}) << call.text; }
  EXPECT_EQ(Count(calls, "CreateMenu"), 3u);
  EXPECT_EQ(Count(calls, "BeginMenuItem"), 33u);
  EXPECT_EQ(Count(calls, "EndMenuItem"), 33u);
  EXPECT_EQ(Count(calls, "AddParameter"), 373u);
  EXPECT_EQ(Count(calls, "AddMethod"), 12u);
  EXPECT_EQ(Count(calls, "AddCaption"), 91u);
  EXPECT_EQ(Count(calls, "NewColumn"), 5u);
  EXPECT_EQ(Count(calls, "NewRow"), 2u);
  // The eight counts add up to 552. A call of some other operation would leave all the counts
  // above right but make the list longer than their sum.
  EXPECT_EQ(calls.size(), 3u + 33 + 33 + 373 + 12 + 91 + 5 + 2) << "no other call";

  // Each item ends before the next root starts; the depth never goes below the root.
  int depth = 0;
  // Equal numbers of begins and ends do not prove nesting, so the depth is followed call by call:
  // a begin adds one, an end takes one away, and an end without an open item stops the test at
  // that call.
  for (const MenuCall& call : calls) {
    if (call.op == "CreateMenu") { EXPECT_EQ(depth, 0); }
    depth += call.op == "BeginMenuItem" ? 1 : call.op == "EndMenuItem" ? -1 : 0;
    ASSERT_GE(depth, 0);
  }
  EXPECT_EQ(depth, 0);

  // Counts how often each caption key is used. The later lookups use operator[], which adds a
  // missing key with the count 0, so a missing label shows up both in its count and in the number
  // of keys.
  std::map<std::wstring, int> captions;
  for (const MenuCall& call : calls) {
    if (call.op == "AddCaption") ++captions[call.text];
    if (call.op == "AddCaption" || call.op == "AddMethod") { EXPECT_EQ(call.args, std::vector<LONG>{1}) << call.text; }
    if (call.op == "AddParameter") {
      // The size is asserted first because the next checks index the arguments up to 3.
      ASSERT_EQ(call.args.size(), 4u);
      EXPECT_EQ(call.args[0], 1) << call.id;
      EXPECT_EQ(call.args[2], 0) << call.id;
      EXPECT_EQ(call.args[3], -1) << call.id;
    }
    if (call.op == "BeginMenuItem") {
      EXPECT_EQ(call.args, (std::vector<LONG>{1, -1})) << call.id;
      // This id is a gap in the numbering: 1005002 to 1005034 without it are 32 items, and 1010000
      // makes 33.
      EXPECT_NE(call.id, 1005018);
    }
  }
  int ownCaptions = 0;
  for (const auto& [id, item] : rig.menu.items) {
    // Asserted, not expected, because front() on an empty list is undefined. The entry in front
    // must be the caption made from the item's own label key.
    ASSERT_FALSE(item.entries.empty()) << id;
    EXPECT_EQ(item.entries.front(), L"caption:" + item.label) << id;
    ownCaptions += captions[item.label];
  }
  // The review and the print item share one label key, so each of them counts its two captions.
  EXPECT_EQ(captions[L"{Menu_Review_Label}"], 2);
  // 31 items add one caption each, and the two with the shared key add two each: 31 + 4 = 35, less
  // 2 is 33.
  EXPECT_EQ(ownCaptions - 2, 33);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(captions[L"{STATIC_TEXT_" + std::to_wstring(i) + L"}"], 1) << i;
  // Captions with an empty text. With the 33 item captions and the 5 static texts they make up the
  // 91 AddCaption calls: 33 + 5 + 53.
  EXPECT_EQ(captions[L""], 53);
  // 33 items have 32 distinct labels because two of them share one; the five static texts and the
  // empty key bring the map to 38 keys.
  EXPECT_EQ(captions.size(), 32u + 5 + 1) << "no other caption key";
}

TEST(MenuTree, NamesAndLabelKeysAreMadeFromTheMenuWord) {
  const MenuRig rig;
  struct Case {
    LONG id;
    const wchar_t* name;
    const wchar_t* label;
  };
  // Spelled-out samples, among them the two items that break the general rule: the print item,
  // whose label is not made from its own word, and the offline item, whose name has another
  // prefix. The loop further down leaves out just these two, so this table is where they are
  // checked.
  const Case cases[] = {
      {1005002, L"Online menu: online_root_menu", L"{online_root_menu_Label}"},
      {1005023, L"Online menu: Menu_TravelError_0Percent", L"{Menu_TravelError_0Percent_Label}"},
      {1005027, L"Online menu: MENU_Temperature_Alarm", L"{MENU_Temperature_Alarm_Label}"},
      {1005013, L"Online menu: Menu_Review", L"{Menu_Review_Label}"},
      {1005034, L"Online menu: print", L"{Menu_Review_Label}"},
      {1010000, L"Offline menu: offline_root_menu", L"{offline_root_menu_Label}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rig.menu.Item(c.id).name, c.name) << c.id;
    EXPECT_EQ(rig.menu.Item(c.id).label, c.label) << c.id;
  }
  // Every other item: "Online menu: " + word, label "{" + word + "_Label}".
  const std::wstring prefix = L"Online menu: ";
  for (const auto& [id, item] : rig.menu.items) {
    if (id == 1005034 || id == 1010000) continue;
    // rfind with position 0 matches at the start of the name and nowhere else. It is asserted
    // because substr below throws when the name is shorter than the prefix. For "Online menu:
    // Menu_Review" the remaining word is "Menu_Review" and the label must be
    // "{Menu_Review_Label}".
    ASSERT_EQ(item.name.rfind(prefix, 0), 0u) << id;
    EXPECT_EQ(item.label, L"{" + item.name.substr(prefix.size()) + L"_Label}") << id;
  }
}

TEST(MenuTree, TheItemsNestDepthFirstInTheirOrder) {
  const MenuRig rig;
  // The parent is text because it is either a root's key or the decimal id of an enclosing item.
  struct Case {
    LONG id;
    std::wstring parent;
    std::vector<LONG> children;
  };
  const Case cases[] = {
      {1005002, kOnline, {1005003, 1005004, 1005005}},
      {1005004, L"1005002", {1005006, 1005007, 1005008, 1005009, 1005010, 1005011, 1005012, 1005013}},
      {1005007, L"1005004", {1005014, 1005015, 1005016, 1005017}},
      {1005008, L"1005004",
       {1005019, 1005020, 1005021, 1005022, 1005023, 1005024, 1005025, 1005026, 1005027}},
      {1005010, L"1005004", {1005028, 1005029}},
      {1005005, L"1005002", {1005030, 1005031}},
      {1005031, L"1005005", {1005032, 1005033}},
      {1005034, kPrintMenuKey, {}},
      {1010000, kOffline, {}},
  };
  // Gathers the items of the table and their children to prove that the table is complete. The
  // nine rows name 9 items and 30 children; six items appear as both, which leaves 33.
  std::vector<LONG> listed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_EQ(rig.menu.items.count(c.id), 1u);
    EXPECT_EQ(rig.menu.Item(c.id).parent, c.parent);
    EXPECT_EQ(rig.menu.Item(c.id).children, c.children);
    listed.push_back(c.id);
    listed.insert(listed.end(), c.children.begin(), c.children.end());
  }
  std::sort(listed.begin(), listed.end());
  // std::unique removes adjacent duplicates and no others, so the sort has to come first.
  listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
  EXPECT_EQ(listed.size(), 33u) << "the table names every item";
  for (const auto& [id, item] : rig.menu.items) {
    // An item without a row in the table must be a leaf. Together with the total of 33 this means
    // that a new item or a new level of nesting cannot go unnoticed.
    const bool parentListed = std::any_of(std::begin(cases), std::end(cases), [&](const Case& c) { return c.id == id; });
    if (!parentListed) { EXPECT_TRUE(item.children.empty()) << id; }
  }
  // Each root holds exactly one item, and everything else hangs below that item.
  EXPECT_EQ(rig.menu.roots.at(kOnline).children, std::vector<LONG>{1005002});
  EXPECT_EQ(rig.menu.roots.at(kPrintMenuKey).children, std::vector<LONG>{1005034});
  EXPECT_EQ(rig.menu.roots.at(kOffline).children, std::vector<LONG>{1010000});
  EXPECT_EQ(rig.menu.Item(1010000).entries, std::vector<std::wstring>{L"caption:{offline_root_menu_Label}"});

  // Depth first: each item is begun right after its parent's own caption or its previous sibling's subtree.
  const std::vector<LONG> order = {1005002, 1005003, 1005004, 1005006, 1005007, 1005014, 1005015, 1005016, 1005017,
                                   1005008, 1005019, 1005020, 1005021, 1005022, 1005023, 1005024, 1005025, 1005026,
                                   1005027, 1005009, 1005010, 1005028, 1005029, 1005011, 1005012, 1005013, 1005005,
                                   1005030, 1005031, 1005032, 1005033, 1005034, 1010000};
  // The child lists fix the order among siblings; this fixes the whole sequence of begins. For
  // example, 1005005 comes 27th, after the complete subtree of its sibling 1005004.
  EXPECT_EQ(rig.menu.itemOrder, order);
}

TEST(MenuTree, TheCharacteristicAndHistogramViewsInterleaveTheirMarkers) {
  const MenuRig rig;
  // The "column" and "row" entries stand for the layout calls at their place among the parameters.
  // All five columns of the whole tree are in this item, and its one row break separates the
  // sixteen inputs from the sixteen outputs.
  const std::vector<std::wstring> characteristic = Join({
      {L"caption:{Menu_In_Out_Characteristics_Label}", L"caption:{STATIC_TEXT_1}", L"column", L"f_cutoff_high", L"column",
       L"f_cutoff_low", L"column", L"caption:{STATIC_TEXT_2}", L"column", L"valve_chara_byte", L"column"},
      Range(L"rlm_in", L"_data4"),
      {L"row"},
      Range(L"rlm_out", L"_data4"),
  });
  EXPECT_EQ(rig.menu.Item(1005017).entries, characteristic);

  // The clearing method stands between the sixteenth ratio and the row break, so it belongs to the
  // first block. This is the second and last row break of the tree.
  const std::vector<std::wstring> histogram = Join({
      {L"caption:{Menu_Travel_Histogram_Label}"},
      Range(L"v_travel_rate_ratio", L""),
      {L"method:clear_travel_rate_count_method", L"row", L"caption:{STATIC_TEXT_3}"},
      Range(L"v_travel_seg", L""),
  });
  EXPECT_EQ(rig.menu.Item(1005022).entries, histogram);

  // " (ro)" marks a read-only parameter. In this item the final assembly number alone has it.
  const std::vector<std::wstring> information = {
      L"caption:{Menu_Device_Information_Label}", L"manufacturer_id", L"device_type", L"device_id", L"tag", L"long_tag",
      L"date", L"descriptor", L"message", L"vf_factory_num", L"final_assembly_number (ro)", L"caption:{STATIC_TEXT_4}",
      L"universal_revision", L"transmitter_revision", L"software_revision", L"rlm_software_ver",
      L"caption:{STATIC_TEXT_5}", L"request_preambles"};
  EXPECT_EQ(rig.menu.Item(1005009).entries, information);
}

TEST(MenuTree, ThePrintItemIsTheReviewWithoutTheLongTag) {
  const MenuRig rig;
  const std::vector<std::wstring>& review = rig.menu.Item(1005013).entries;
  const std::vector<std::wstring>& print = rig.menu.Item(1005034).entries;
  ASSERT_FALSE(review.empty());
  ASSERT_FALSE(print.empty());
  // Exactly one occurrence, so the erase below takes out one entry and cannot hide a duplicate.
  EXPECT_EQ(std::count(review.begin(), review.end(), L"long_tag (ro)"), 1);
  // Starts behind the caption, which is compared separately; the assertions above make begin() + 1
  // valid.
  std::vector<std::wstring> withoutLongTag(review.begin() + 1, review.end());
  std::erase(withoutLongTag, L"long_tag (ro)");
  EXPECT_EQ(std::vector<std::wstring>(print.begin() + 1, print.end()), withoutLongTag);
  EXPECT_EQ(print.front(), L"caption:{Menu_Review_Label}");
  EXPECT_EQ(std::vector<std::wstring>(review.begin() + 1, review.begin() + 4),
            (std::vector<std::wstring>{L"tag (ro)", L"long_tag (ro)", L"manufacturer_id (ro)"}));
  EXPECT_EQ(std::vector<std::wstring>(print.begin() + 1, print.begin() + 3),
            (std::vector<std::wstring>{L"tag (ro)", L"manufacturer_id (ro)"}));

  // Both end with the process values and the status, which stay writable; all before is read-only.
  const std::vector<std::wstring> tail = {
      L"caption:",        L"rlm_iin_ma_data4",      L"rlm_iin_persent_data4", L"rlm_travel_data4",
      L"rlm_drive_signal_data4", L"rlm_temp_data4", L"caption:",              L"rlm_status_failures",
      L"caption:",        L"rlm_status_function_check", L"caption:",          L"rlm_status_out_of_spec",
      L"caption:",        L"v_read_value_maintenance_required"};
  for (const auto* entries : {&review, &print}) {
    // Without more entries than the tail has, going back 14 entries from the end would leave the
    // list.
    ASSERT_GT(entries->size(), tail.size());
    EXPECT_EQ(std::vector<std::wstring>(entries->end() - static_cast<long>(tail.size()), entries->end()), tail);
    size_t parameters = 0;
    for (auto e = entries->begin() + 1; e != entries->end() - static_cast<long>(tail.size()); ++e) {
      // Captions between the parameters have no access mark and do not count as parameters.
      if (e->rfind(L"caption:", 0) == 0) continue;
      ++parameters;
      EXPECT_TRUE(e->ends_with(L" (ro)")) << std::string(e->begin(), e->end());
    }
    // The loop stops before the tail, whose 14 entries are 5 captions and 9 parameters. The review
    // therefore has 103 read-only parameters, 103 + 9 = 112, and the print item has one fewer for
    // the long tag.
    EXPECT_EQ(parameters + 9, entries == &review ? 112u : 111u);
  }
  // The characteristic points come as input and output pairs.
  const auto at = std::find(review.begin(), review.end(), L"rlm_in1_data4 (ro)");
  ASSERT_NE(at, review.end());
  // With the pairs interleaved, input n lies 2(n - 1) entries after the first input and its output
  // one further: for n = 16 that is 30 and 31.
  EXPECT_EQ(*(at + 1), L"rlm_out1_data4 (ro)");
  EXPECT_EQ(*(at + 30), L"rlm_in16_data4 (ro)");
  EXPECT_EQ(*(at + 31), L"rlm_out16_data4 (ro)");
}

TEST(MenuTree, EachMethodIsOfferedInItsItemAtItsPlace) {
  const MenuRig rig;
  // The lists add up to the 12 AddMethod calls of the whole tree, and their order is the order
  // within the item. An item that is not listed must offer no method.
  const std::map<LONG, std::vector<std::wstring>> expected = {
      {1005006, {L"auto_setup_method"}},
      {1005019, {L"dp_clear_stick_slip_count_method"}},
      {1005022, {L"clear_travel_rate_count_method"}},
      {1005025, {L"dp_max_travel_data_clear_method"}},
      {1005028, {L"input_sig_calib_4ma_method", L"input_sig_calib_20ma_method"}},
      {1005029, {L"angle_adjust_method", L"manual_adjust_method"}},
      {1005011, {L"dmy_input_sig_method", L"dmy_drive_sig_method"}},
      {1005012, {L"user_data_save_method", L"reset_correct_method"}},
  };
  for (const auto& [id, item] : rig.menu.items) {
    std::vector<std::wstring> methods;
    for (const std::wstring& e : item.entries)
      if (e.rfind(L"method:", 0) == 0) methods.push_back(e.substr(7));
    const auto listed = expected.find(id);
    EXPECT_EQ(methods, listed == expected.end() ? std::vector<std::wstring>{} : listed->second) << id;
    // This method must not be offered in any item's entries.
    EXPECT_EQ(std::count(item.entries.begin(), item.entries.end(), L"method:pre_read_travel_seg"), 0) << id;
  }
  struct After {
    LONG item;
    const wchar_t* parameter;
    const wchar_t* method;
  };
  for (const After& a : {After{1005019, L"v_stick_slip_count", L"method:dp_clear_stick_slip_count_method"},
                         After{1005025, L"v_max_speed_minus", L"method:dp_max_travel_data_clear_method"},
                         After{1005022, L"v_travel_rate_ratio16", L"method:clear_travel_rate_count_method"}}) {
    const std::vector<std::wstring>& entries = rig.menu.Item(a.item).entries;
    const auto at = std::find(entries.begin(), entries.end(), a.parameter);
    // The order of the two assertions matters: at + 1 may be formed only when the parameter was
    // found, and read only when an entry follows it.
    ASSERT_NE(at, entries.end()) << a.item;
    ASSERT_NE(at + 1, entries.end()) << a.item;
    EXPECT_EQ(*(at + 1), a.method) << a.item;
  }
}

// The names beside the ids in the data are the parameter table's names of those ids.
TEST(MenuTree, EveryParameterNameOfTheDataResolvesToItsId) {
  // Reads the menu data directly, without initializer or recorder, so a wrong name beside an id is
  // found even though the other tests go by the recorded calls.
  TableRig table(true, true);
  INameLookup* names = table.services.GetNameLookup();
  size_t parameters = 0;
  for (const MenuTreeItem& item : kMenuTree) {
    for (const MenuTreeEntry& entry : item.entries) {
      if (entry.kind != MenuTreeEntryKind::Parameter) continue;
      ++parameters;
      SCOPED_TRACE(std::to_string(item.id) + " " + std::string(entry.text, entry.text + wcslen(entry.text)));
      // Asserted first, so that an unknown name is reported as such and not as a wrong id.
      ASSERT_TRUE(names->HasName(entry.text));
      EXPECT_EQ(names->GetIDForName(entry.text), entry.parameterId);
    }
  }
  // The same number as the AddParameter calls of a run, so no parameter entry of the data was
  // passed over here.
  EXPECT_EQ(parameters, 373u);
}

TEST(MenuTree, ABuilderFailureEndsTheTreeThereAndIsLoggedOnce) {
  // The reference run comes before the logger is set up, so nothing from it can count among the
  // entries checked below.
  const std::vector<MenuCall> whole = RecordRun();
  // Makes begin() + 100 valid and ensures that there are calls left to suppress after the failure.
  ASSERT_GT(whole.size(), 100u);
  CapturingLogger log;
  MenuRecorder recorder;
  recorder.throwAt = 100;
  EXPECT_NO_THROW(CMenuInitializer(&recorder).Initialize());
  // The recorded calls stop inside item 1005019, four levels deep. The four open items get no
  // EndMenuItem, so a builder that throws cannot count on balanced calls afterwards.
  EXPECT_EQ(recorder.calls, std::vector<MenuCall>(whole.begin(), whole.begin() + 100)) << "nothing after the failure";
  EXPECT_EQ(recorder.calls.back().op, "AddMethod");
  EXPECT_EQ(recorder.calls.back().text, L"dp_clear_stick_slip_count_method");
  const std::vector<LoggedEntry> entries = log.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].level, 1);
  // Compared up to the colon, so the number that follows in the location is left open.
  EXPECT_EQ(entries[0].location.rfind(L"CMenuInitializer::Initialize (.\\DtmSpecific\\MenuInitializer:", 0), 0u)
      << std::string(entries[0].location.begin(), entries[0].location.end());
  EXPECT_EQ(entries[0].additionalInfo, L"builder failed");
}

}  // namespace
}  // namespace dtmspecific_test
