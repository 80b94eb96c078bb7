// The tree-view control: a three-level tree of seven items driven by clicks and keys (selection,
// expansion and the notifications with their actions), the veto of a selection change, selecting
// a hidden item, the once-only notifications of TVM_EXPAND, deletion and where the selection goes,
// hit testing, the right button, scrolling, styles added after creation and the picture.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "GoldenImage.h"
#include "UiTestSupport.h"
#include "platform/ui/Menus.h"
#include "platform/ui/atl/AtlCtrls.h"
#include "platform/ui/controls/ScrollBar.h"
#include "platform/ui/controls/TreeView.h"
#include "platform/ui/gdi/ImageList.h"
#include "platform/win32/VirtualClock.h"

namespace {

namespace t = platform::ui::test;
using platform::VirtualClock;

constexpr int kTreeId = 7;
// TVS_SHOWSELALWAYS keeps the selection drawn without the focus, which the unfocused picture
// relies on.
constexpr DWORD kTreeStyles = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;

// The seven items: name -> parent name ("" for a root), in insertion order.
const std::vector<std::pair<std::wstring, std::wstring>> kItems = {
    {L"A", L""}, {L"A1", L"A"}, {L"A1a", L"A1"}, {L"A1b", L"A1"}, {L"A2", L"A"}, {L"B", L""}, {L"B1", L"B"},
};

// Fixture that turns the tree's notifications into lines of text. SetUp makes only the parent
// window and its WM_NOTIFY handler; a test then creates the tree, drives it by messages or
// simulated input, pumps the queue and compares log_, the selection and the expanded items. The
// helpers read tree_ and items_, so they work only once a tree exists.
class TreeViewTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    top_ = Top(L"TOP", WS_POPUP | WS_VISIBLE, RECT{100, 100, 400, 300});
    On(WM_NOTIFY, [this](HWND, UINT, WPARAM, LPARAM lParam) -> std::optional<LRESULT> { return OnNotify(lParam); });
  }

  // A tree of the seven items in a client area of rows x 100 pixels (or the given height).
  void Build(int height = 160, DWORD styles = kTreeStyles) {
    // Until this assignment tree_ does not name the new window, so OnNotify passes over whatever
    // the control sends during its creation.
    tree_ = Child(top_, kTreeId, WS_VISIBLE | WS_TABSTOP, RECT{0, 0, 160, height}, 0, L"", WC_TREEVIEWW);
    // As the application does: the tree styles come after creation.
    SetWindowLongW(tree_, GWL_STYLE, static_cast<LONG>(GetWindowLongW(tree_, GWL_STYLE) | styles));
    // A parent has to stand before its children in kItems, since its handle is looked up in items_
    // and at() throws for a name not yet inserted.
    for (const auto& [name, parent] : kItems) {
      TVINSERTSTRUCTW insert{};
      insert.hParent = parent.empty() ? TVI_ROOT : items_.at(parent);
      insert.hInsertAfter = TVI_LAST;
      insert.item.mask = TVIF_TEXT | TVIF_PARAM;
      insert.item.pszText = const_cast<LPWSTR>(name.c_str());
      // The parameter is the item's index in names_, by which NameOf finds the name again: A is 0,
      // A1b is 3. A test that builds a second tree must clear names_ first, or the indexes go on
      // from the old ones.
      insert.item.lParam = static_cast<LPARAM>(names_.size());
      names_.push_back(name);
      HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
      // A failed assertion leaves Build only; the calling test goes on.
      ASSERT_NE(item, nullptr) << std::string(name.begin(), name.end());
      items_[name] = item;
    }
  }

  // Writes one line per known notification of the tree and answers 0, or 1 to refuse a selection
  // change. An empty optional means the message was not handled here, which covers other senders
  // and other codes.
  std::optional<LRESULT> OnNotify(LPARAM lParam) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->hwndFrom != tree_) return std::nullopt;
    const auto* tv = reinterpret_cast<const NMTREEVIEWW*>(lParam);
    std::wstring line;
    switch (header->code) {
      case TVN_SELCHANGINGW:
      case TVN_SELCHANGEDW:
        // Gives lines such as "selchanging A1>A2 mouse", with "-" on the side where there is no
        // item.
        line = std::wstring(header->code == TVN_SELCHANGINGW ? L"selchanging " : L"selchanged ") +
               NameOf(tv->itemOld) + L">" + NameOf(tv->itemNew) + L" " + Action(tv->action);
        break;
      case TVN_ITEMEXPANDINGW:
      case TVN_ITEMEXPANDEDW:
        line = std::wstring(header->code == TVN_ITEMEXPANDINGW ? L"expanding " : L"expanded ") + NameOf(tv->itemNew) +
               (tv->action == TVE_EXPAND ? L" +" : L" -");
        break;
      case TVN_DELETEITEMW: line = L"delete " + NameOf(tv->itemOld); break;
      case TVN_KEYDOWN: line = L"keydown"; break;
      case NM_CLICK: line = L"click"; break;
      case NM_DBLCLK: line = L"dblclk"; break;
      case NM_RCLICK: {
        line = L"rclick";
        // NM_RCLICK brings no position, so the point comes from the message being handled. It is
        // in screen coordinates and must be made relative to the tree before the hit test.
        const DWORD pos = GetMessagePos();
        POINT p{GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
        ScreenToClient(tree_, &p);
        TVHITTESTINFO hit{p, 0, nullptr};
        SendMessageW(tree_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        rclickItem_ = hit.hItem;
        break;
      }
      case NM_SETFOCUS: line = L"setfocus"; break;
      case NM_KILLFOCUS: line = L"killfocus"; break;
      default: return std::nullopt;
    }
    log_.push_back(line);
    // The line is already in the log at this point, so a refused change still shows its
    // "selchanging" and lacks only the "selchanged".
    if (header->code == TVN_SELCHANGINGW && vetoSelection_) return 1;
    return 0;
  }

  // Works from the parameter inside the notification and does not ask the tree, so it can also
  // name an item that is being deleted.
  std::wstring NameOf(const TVITEMW& item) const {
    if (!item.hItem) return L"-";
    return item.lParam >= 0 && static_cast<size_t>(item.lParam) < names_.size() ? names_[static_cast<size_t>(item.lParam)] : L"?";
  }
  static std::wstring Action(UINT action) {
    return action == TVC_BYMOUSE ? L"mouse" : action == TVC_BYKEYBOARD ? L"key" : action == TVC_UNKNOWN ? L"unknown" : L"?";
  }

  HTREEITEM Next(UINT code, HTREEITEM from = nullptr) const {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(from)));
  }
  // Finds the name by comparing handles: "-" means no selection, "?" a selected item that items_
  // does not hold.
  std::wstring Selected() const {
    HTREEITEM item = Next(TVGN_CARET);
    for (const auto& [name, handle] : items_)
      if (handle == item) return name;
    return item ? L"?" : L"-";
  }
  UINT State(const std::wstring& name) const {
    TVITEMW item{};
    item.mask = TVIF_HANDLE | TVIF_STATE;
    item.hItem = items_.at(name);
    item.stateMask = 0xFFFF;
    EXPECT_TRUE(SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    return item.state;
  }
  // The expanded items, in insertion order, separated by spaces.
  std::wstring ExpandedItems() const {
    // Looks at the item's own state bit, so an expanded item below a collapsed parent would be
    // listed too.
    std::wstring out;
    for (const auto& [name, parent] : kItems)
      if (State(name) & TVIS_EXPANDED) out += (out.empty() ? L"" : L" ") + name;
    return out;
  }
  // TVM_GETITEMRECT takes the item handle in the first bytes of the very rectangle it fills, hence
  // the cast. It fails for an item below a collapsed parent, so expand the ancestors first.
  // textOnly gives the label, otherwise the whole row.
  RECT ItemRect(const std::wstring& name, bool textOnly = true) const {
    RECT rect{};
    *reinterpret_cast<HTREEITEM*>(&rect) = items_.at(name);
    EXPECT_TRUE(SendMessageW(tree_, TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(&rect)));
    return rect;
  }
  int ItemHeight() const { return static_cast<int>(SendMessageW(tree_, TVM_GETITEMHEIGHT, 0, 0)); }
  // The middle of an item's label, and of its button column.
  POINT OnLabel(const std::wstring& name) const {
    const RECT r = ItemRect(name);
    // Vertically the middle, horizontally four pixels from the left edge, which stays inside even
    // a one-letter label.
    return POINT{r.left + 4, (r.top + r.bottom) / 2};
  }
  POINT OnButton(const std::wstring& name) const {
    const RECT r = ItemRect(name);
    // 19 / 2 is 9 in integers, so the point lies 10 pixels left of the label. That meets the
    // button only without an image list: with 16-pixel images A1's label starts at 57, and 47
    // would be on the icon, which spans 38 to 54.
    return POINT{r.left - 19 / 2 - 1, (r.top + r.bottom) / 2};
  }
  void Expand(const std::wstring& name, UINT code = TVE_EXPAND) {
    SendMessageW(tree_, TVM_EXPAND, code, reinterpret_cast<LPARAM>(items_.at(name)));
  }
  void SelectItem(const std::wstring& name) {
    // An empty name sends a null handle, which clears the selection.
    SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(name.empty() ? nullptr : items_.at(name)));
  }
  std::wstring Log() const {
    std::wstring out;
    for (const auto& line : log_) out += line + L"\n";
    return out;
  }

  VirtualClock::Scope clock_{1000};
  HWND top_ = nullptr;
  HWND tree_ = nullptr;
  // Entries stay after their items are deleted, so a test can offer the control a stale handle on
  // purpose.
  std::map<std::wstring, HTREEITEM> items_;
  // The position in this list is the item's parameter, so its order must not change while a tree
  // is in use.
  std::vector<std::wstring> names_;
  std::vector<std::wstring> log_;
  bool vetoSelection_ = false;
  HTREEITEM rclickItem_ = nullptr;
};

// From A expanded (rows A, A1, A2, B) with A1 selected and the focus in the tree.
TEST_F(TreeViewTest, GesturesSelectExpandAndNotify) {
  enum Gesture { kClickLabel, kClickButton, kDoubleClick, kKey };
  struct Case {
    const char* what;
    Gesture gesture;
    const wchar_t* target;  // the item clicked
    UINT key;
    const wchar_t* selected;
    const wchar_t* expanded;
    const wchar_t* log;
  };
  // Each log fixes the order of events as well as their number. A label click reports the click
  // before the selection change, a button click after the expansion. Collapsing A hides the
  // selected A1, so the selection moves up to A with the action "unknown". In a double click the
  // first press selects and the second expands.
  const Case cases[] = {
      {"click a label", kClickLabel, L"A2", 0, L"A2", L"A", L"click\nselchanging A1>A2 mouse\nselchanged A1>A2 mouse\n"},
      {"click a button", kClickButton, L"A1", 0, L"A1", L"A A1", L"expanding A1 +\nexpanded A1 +\nclick\n"},
      {"click the button of an expanded item", kClickButton, L"A", 0, L"A", L"",
       L"expanding A -\nexpanded A -\nselchanging A1>A unknown\nselchanged A1>A unknown\nclick\n"},
      {"double click a label", kDoubleClick, L"B", 0, L"B", L"A B",
       L"click\nselchanging A1>B mouse\nselchanged A1>B mouse\ndblclk\nexpanding B +\nexpanded B +\n"},
      {"Down", kKey, nullptr, VK_DOWN, L"A2", L"A", L"keydown\nselchanging A1>A2 key\nselchanged A1>A2 key\n"},
      {"Up", kKey, nullptr, VK_UP, L"A", L"A", L"keydown\nselchanging A1>A key\nselchanged A1>A key\n"},
      {"Right on a collapsed item", kKey, nullptr, VK_RIGHT, L"A1", L"A A1", L"keydown\nexpanding A1 +\nexpanded A1 +\n"},
      {"Left on a child", kKey, nullptr, VK_LEFT, L"A", L"A", L"keydown\nselchanging A1>A key\nselchanged A1>A key\n"},
      {"End", kKey, nullptr, VK_END, L"B", L"A", L"keydown\nselchanging A1>B key\nselchanged A1>B key\n"},
      {"Home", kKey, nullptr, VK_HOME, L"A", L"A", L"keydown\nselchanging A1>A key\nselchanged A1>A key\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh tree for each row of the table, so no case starts from the state the previous one
    // left.
    Build();
    Expand(L"A");
    SelectItem(L"A1");
    SetFocus(tree_);
    // Lets the effects of the setup run out before the log is emptied; otherwise the focus,
    // expansion and selection lines would be mixed with those of the gesture.
    t::PumpUntilIdle();
    log_.clear();
    switch (c.gesture) {
      case kClickLabel: t::Click(tree_, OnLabel(c.target)); break;
      case kClickButton: t::Click(tree_, OnButton(c.target)); break;
      case kDoubleClick: t::DoubleClick(tree_, OnLabel(c.target)); break;
      case kKey: t::Key(c.key); break;
    }
    t::PumpUntilIdle();
    EXPECT_EQ(Selected(), c.selected);
    EXPECT_EQ(ExpandedItems(), c.expanded);
    EXPECT_EQ(Log(), c.log);
    // tree_ still names the window here, so lines logged during its destruction land in log_; the
    // next round clears them before its gesture.
    DestroyWindow(tree_);
    tree_ = nullptr;
    items_.clear();
    names_.clear();
  }
}

TEST_F(TreeViewTest, RightOnAnExpandedItemGoesToItsFirstChildAndLeftCollapses) {
  Build();
  Expand(L"A");
  SelectItem(L"A");
  SetFocus(tree_);
  // A is already expanded, so Right moves to the first child and leaves the expansion as it is.
  t::Key(VK_RIGHT);
  t::PumpUntilIdle();
  EXPECT_EQ(Selected(), L"A1");
  SelectItem(L"A");
  log_.clear();
  // A itself is selected, so collapsing it hides no selection, and the log has no selection
  // change, unlike the button case in the table above.
  t::Key(VK_LEFT);
  t::PumpUntilIdle();
  EXPECT_EQ(ExpandedItems(), L"");
  EXPECT_EQ(Log(), L"keydown\nexpanding A -\nexpanded A -\n");
  EXPECT_EQ(Selected(), L"A");
}

TEST_F(TreeViewTest, AVetoedSelectionChangeKeepsTheSelection) {
  Build();
  Expand(L"A");
  SelectItem(L"A1");
  SetFocus(tree_);
  t::PumpUntilIdle();
  log_.clear();
  vetoSelection_ = true;
  // Both gestures aim at A2: the refused click leaves the selection on A1, so Down starts from A1
  // again.
  t::Click(tree_, OnLabel(L"A2"));
  t::Key(VK_DOWN);
  t::PumpUntilIdle();
  EXPECT_EQ(Selected(), L"A1");
  EXPECT_EQ(Log(), L"click\nselchanging A1>A2 mouse\nkeydown\nselchanging A1>A2 key\n");
  // The veto holds for a selection by message too, and the sender learns of it from the FALSE
  // answer.
  EXPECT_FALSE(SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(items_.at(L"B"))));
  EXPECT_EQ(Selected(), L"A1");
}

TEST_F(TreeViewTest, SelectingAHiddenGrandchildExpandsItsAncestorsAndScrollsToIt) {
  Build();
  // Three rows' room.
  const int height = ItemHeight();
  // With its ancestors open A1b is the fourth row, after A, A1 and A1a, so a client area of three
  // rows forces the tree to scroll.
  SetWindowPos(tree_, nullptr, 0, 0, 160, 3 * height, SWP_NOMOVE | SWP_NOZORDER);
  t::PumpUntilIdle();
  log_.clear();
  SelectItem(L"A1b");
  EXPECT_EQ(Selected(), L"A1b");
  EXPECT_EQ(ExpandedItems(), L"A A1");
  int changed = 0;
  for (const auto& line : log_)
    if (line.starts_with(L"selchanged")) {
      ++changed;
      EXPECT_EQ(line, L"selchanged ->A1b unknown");
    }
  // Two ancestors are expanded on the way, yet the selection changes once, straight from nothing
  // to A1b.
  EXPECT_EQ(changed, 1) << std::string(Log().begin(), Log().end());
  // Two separate searches, so the test does not fix which ancestor is expanded first.
  EXPECT_NE(Log().find(L"expanding A +\nexpanded A +\n"), std::wstring::npos);
  EXPECT_NE(Log().find(L"expanding A1 +\nexpanded A1 +\n"), std::wstring::npos);
  RECT client{};
  GetClientRect(tree_, &client);
  const RECT rect = ItemRect(L"A1b", false);
  EXPECT_GE(rect.top, 0);
  EXPECT_LE(rect.bottom, client.bottom);
  EXPECT_NE(Next(TVGN_FIRSTVISIBLE), items_.at(L"A")) << "scrolled down";
  // The bar shows the rows and where they are.
  SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(tree_, SB_VERT, &info));
  // The range counts rows from 0, so six rows end at 5.
  EXPECT_EQ(info.nMax, 5);  // A, A1, A1a, A1b, A2, B
  EXPECT_GT(info.nPos, 0);
}

TEST_F(TreeViewTest, ExpandByMessageNotifiesOnlyTheFirstTime) {
  Build();
  Expand(L"A");
  EXPECT_EQ(Log(), L"expanding A +\nexpanded A +\n");
  EXPECT_TRUE(State(L"A") & TVIS_EXPANDEDONCE);
  log_.clear();
  // Three changes without a notification, because A has carried TVIS_EXPANDEDONCE since the first
  // expansion. The toggle opens A and the last call closes it, so no item is expanded afterwards.
  Expand(L"A", TVE_COLLAPSE);
  Expand(L"A", TVE_TOGGLE);
  Expand(L"A", TVE_COLLAPSE);
  EXPECT_EQ(Log(), L"");
  EXPECT_EQ(ExpandedItems(), L"");
  // An item without children does not expand.
  EXPECT_FALSE(SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(items_.at(L"A2"))));
  // The user's toggle always notifies.
  SetFocus(tree_);
  t::Click(tree_, OnButton(L"A"));
  t::PumpUntilIdle();
  // Searches the log instead of comparing it whole, since the focus and the click add lines of
  // their own.
  EXPECT_NE(Log().find(L"expanding A +\nexpanded A +\n"), std::wstring::npos) << std::string(Log().begin(), Log().end());
}

TEST_F(TreeViewTest, DeletingTheRootSendsOneNotificationPerItem) {
  Build();
  SelectItem(L"B1");
  log_.clear();
  EXPECT_TRUE(SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
  std::map<std::wstring, int> deleted;
  // "delete " has seven characters, so the rest of the line is the item's name. Lines about the
  // selection are skipped.
  for (const auto& line : log_)
    if (line.starts_with(L"delete ")) ++deleted[line.substr(7)];
  // Seven distinct names together with a count of 1 for each rule out both a missing and a
  // repeated notification.
  EXPECT_EQ(deleted.size(), kItems.size());
  for (const auto& [name, count] : deleted) EXPECT_EQ(count, 1) << std::string(name.begin(), name.end());
  EXPECT_EQ(Next(TVGN_ROOT), nullptr);
  EXPECT_EQ(Next(TVGN_CARET), nullptr);
  EXPECT_EQ(SendMessageW(tree_, TVM_GETCOUNT, 0, 0), 0);
  // A stale handle is refused.
  EXPECT_FALSE(SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(items_.at(L"A"))));
  // items_ still has the handle of the deleted A, so the control has to check a handle before it
  // follows it.
  EXPECT_EQ(Next(TVGN_CHILD, items_.at(L"A")), nullptr);
}

TEST_F(TreeViewTest, DeletingTheSelectionMovesItToASiblingOrTheParent) {
  struct Case {
    const wchar_t* selected;
    const wchar_t* deleted;
    const wchar_t* after;
    const wchar_t* log;
  };
  // The next sibling is preferred (A1 to A2), then the previous one (A2 to A1), then the parent
  // (B1 to B). If the selection lies deeper inside the deleted branch, the choice starts from the
  // deleted item: A1a goes to B when A is deleted. The selection moves before any item goes, and
  // children are reported before their parent.
  const Case cases[] = {
      {L"A1", L"A1", L"A2", L"selchanging A1>A2 unknown\nselchanged A1>A2 unknown\ndelete A1a\ndelete A1b\ndelete A1\n"},
      {L"A2", L"A2", L"A1", L"selchanging A2>A1 unknown\nselchanged A2>A1 unknown\ndelete A2\n"},
      {L"B1", L"B1", L"B", L"selchanging B1>B unknown\nselchanged B1>B unknown\ndelete B1\n"},
      {L"A1a", L"A", L"B", L"selchanging A1a>B unknown\nselchanged A1a>B unknown\ndelete A1a\ndelete A1b\ndelete A1\ndelete A2\ndelete A\n"},
      {L"B", L"A1", L"B", L"delete A1a\ndelete A1b\ndelete A1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.deleted, c.deleted + wcslen(c.deleted)));
    Build();
    // Selecting expands the ancestors and logs that, so the log is cleared only afterwards.
    SelectItem(c.selected);
    log_.clear();
    EXPECT_TRUE(SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(items_.at(c.deleted))));
    EXPECT_EQ(Selected(), c.after);
    EXPECT_EQ(Log(), c.log);
    DestroyWindow(tree_);
    items_.clear();
    names_.clear();
  }
}

TEST_F(TreeViewTest, HitTestNamesThePartsOfARow) {
  // The list stays empty; its 16-pixel size is enough for the tree to set aside an icon column.
  HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 2);
  Build();
  SendMessageW(tree_, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
  Expand(L"A");
  const int h = ItemHeight();
  EXPECT_GE(h, 17) << "room for the 16-pixel images";
  const RECT a1 = ItemRect(L"A1");  // row 1, depth 1: button column 19..38, image 38..54, label after it
  // The three pixels are the gap between image and label, which makes 57.
  EXPECT_EQ(a1.left, 38 + 16 + 3);
  // The middle of row 1, where A1 stands: with a row height of 18 this would be 27.
  const int y = h + h / 2;
  struct Case {
    const char* what;
    POINT point;
    UINT flags;
    const wchar_t* item;  // null: none
  };
  // Four rows are shown (A, A1, A2, B), so 4 * h + 2 is just below the last one. The tree is 160
  // wide, which puts x = 500 outside its client area.
  const Case cases[] = {
      {"button", {19 + 9, y}, TVHT_ONITEMBUTTON, L"A1"},
      {"icon", {38 + 8, y}, TVHT_ONITEMICON, L"A1"},
      {"label", {a1.left + 3, y}, TVHT_ONITEMLABEL, L"A1"},
      {"right of the label", {a1.right + 5, y}, TVHT_ONITEMRIGHT, L"A1"},
      {"indent", {5, y}, TVHT_ONITEMINDENT, L"A1"},
      {"below the last item", {30, 4 * h + 2}, TVHT_NOWHERE, nullptr},
      {"above", {30, -3}, TVHT_ABOVE, nullptr},
      {"right of the client area", {500, y}, TVHT_TORIGHT, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TVHITTESTINFO hit{c.point, 0, nullptr};
    const auto answer = reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    EXPECT_EQ(hit.flags, c.flags);
    EXPECT_EQ(hit.hItem, c.item ? items_.at(c.item) : nullptr);
    // The item comes back twice, as the answer and in the structure, and the two must agree.
    EXPECT_EQ(answer, hit.hItem);
  }
  // Without TVS_HASBUTTONS the button column is indent, and the click there expands nothing.
  SetWindowLongW(tree_, GWL_STYLE, static_cast<LONG>(GetWindowLongW(tree_, GWL_STYLE) & ~TVS_HASBUTTONS));
  TVHITTESTINFO hit{POINT{19 + 9, y}, 0, nullptr};
  SendMessageW(tree_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  EXPECT_EQ(hit.flags, TVHT_ONITEMINDENT);
  SetFocus(tree_);
  // The same point as the button case above. A1 has children, so had the click still counted as
  // one on a button, A1 would show up among the expanded items.
  t::Click(tree_, POINT{19 + 9, y});
  t::PumpUntilIdle();
  EXPECT_EQ(ExpandedItems(), L"A");
  // The tree does not own its image list, so the test destroys the list itself, after the window
  // that uses it.
  DestroyWindow(tree_);
  ImageList_Destroy(images);
}

TEST_F(TreeViewTest, RightClickLeavesTheSelectionAndTellsWhere) {
  Build();
  Expand(L"A");
  SelectItem(L"A1");
  SetFocus(tree_);
  t::PumpUntilIdle();
  log_.clear();
  t::RightClick(tree_, OnLabel(L"A2"));
  t::PumpUntilIdle();
  // The single line also shows that no selection change was even proposed.
  EXPECT_EQ(Log(), L"rclick\n");
  EXPECT_EQ(Selected(), L"A1");
  // OnNotify found this item from the message position, so the check covers the conversion from
  // screen to client coordinates as well.
  EXPECT_EQ(rclickItem_, items_.at(L"A2"));
}

// The navigation tree's context menu: NM_RCLICK selects the item under the pointer and opens a
// menu owned by the tree; the keys typed after the click drive it, and the command reaches the
// tree after the menu call returned.
WNDPROC g_treeProc = nullptr;
// A window procedure gets no context of its own, so the spy reaches the test's vector through this
// global; null turns the recording off.
std::vector<UINT>* g_treeCommands = nullptr;
// Notes the command id and passes every message on to the tree's own procedure, so the control
// behaves as before.
LRESULT CALLBACK CommandSpy(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && g_treeCommands) g_treeCommands->push_back(LOWORD(wParam));
  return CallWindowProcW(g_treeProc, hwnd, message, wParam, lParam);
}

TEST_F(TreeViewTest, ARightClickMenuIsDrivenByTheKeysThatFollow) {
  Build();
  Expand(L"A");
  SelectItem(L"A1");
  SetFocus(tree_);
  t::PumpUntilIdle();
  std::vector<UINT> commands;
  g_treeCommands = &commands;
  // g_treeCommands is set before this call and g_treeProc by it, since the spy needs both once it
  // stands in for the tree's procedure.
  g_treeProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(tree_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CommandSpy)));
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 100, L"Collapse");
  AppendMenuW(menu, MF_STRING, 101, L"Expand");
  bool returned = false;
  On(WM_NOTIFY, [&](HWND, UINT, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Other notifications go to the fixture's handler, so they are logged as usual.
    if (header->hwndFrom != tree_ || header->code != NM_RCLICK) return OnNotify(lParam);
    const DWORD pos = GetMessagePos();
    POINT p{GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
    // Two forms of the same point: the menu wants screen coordinates, the hit test client
    // coordinates.
    POINT client = p;
    ScreenToClient(tree_, &client);
    TVHITTESTINFO hit{client, 0, nullptr};
    SendMessageW(tree_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(hit.hItem));
    // TPM_RETURNCMD is not given, so the result tells only success or failure, and the chosen id
    // arrives as WM_COMMAND at the tree.
    EXPECT_TRUE(TrackPopupMenu(menu, TPM_RIGHTBUTTON, p.x, p.y, 0, tree_, nullptr));
    EXPECT_TRUE(commands.empty()) << "not yet: the command is posted";
    returned = true;
    return 1;
  });
  t::RightClick(tree_, OnLabel(L"B"));
  // The keys have to be waiting before the pump starts, because the menu's own loop inside the
  // handler is what takes them. The first Down marks entry 100, the second 101, and Return picks
  // that one.
  t::Key(VK_DOWN);
  t::Key(VK_DOWN);
  t::Key(VK_RETURN);
  t::PumpUntilIdle();
  EXPECT_TRUE(returned);
  EXPECT_EQ(Selected(), L"B");
  EXPECT_EQ(commands, std::vector<UINT>{101});
  // The vector is local and the window outlives this body, so the spy is taken out and the pointer
  // cleared before the vector is gone.
  SetWindowLongPtrW(tree_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_treeProc));
  g_treeCommands = nullptr;
  DestroyMenu(menu);
}

TEST_F(TreeViewTest, FocusIsNotifiedAndAClickTakesIt) {
  Build();
  HWND other = Child(top_, 9, WS_VISIBLE, RECT{200, 0, 250, 50});
  // Puts the focus elsewhere first, so that the click has to bring it to the tree and "setfocus"
  // appears in the log.
  SetFocus(other);
  t::PumpUntilIdle();
  log_.clear();
  t::Click(tree_, OnLabel(L"B"));
  t::PumpUntilIdle();
  EXPECT_EQ(GetFocus(), tree_);
  EXPECT_EQ(Log(), L"setfocus\nclick\nselchanging ->B mouse\nselchanged ->B mouse\n");
  log_.clear();
  SetFocus(other);
  // No pump is needed: SetFocus sends its messages before it returns.
  EXPECT_EQ(Log(), L"killfocus\n");
}

TEST_F(TreeViewTest, ScrollsWithTheWheelAndTheBar) {
  // Starts without height; the size is set below, once the row height is known.
  Build(0);
  // Thirty roots more in a client area of five rows.
  for (int i = 0; i < 30; ++i) {
    const std::wstring name = L"R" + std::to_wstring(i);
    TVINSERTSTRUCTW insert{};
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    // No TVIF_PARAM and no entry in names_, so these items can be found through items_ but have no
    // index for NameOf.
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<LPWSTR>(name.c_str());
    items_[name] = reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
  }
  const int h = ItemHeight();
  SetWindowPos(tree_, nullptr, 0, 0, 160, 5 * h, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_TRUE(GetWindowLongW(tree_, GWL_STYLE) & WS_VSCROLL) << "the bar shows";
  EXPECT_EQ(SendMessageW(tree_, TVM_GETVISIBLECOUNT, 0, 0), 5);
  SetFocus(tree_);
  t::Wheel(tree_, POINT{20, 20}, -WHEEL_DELTA);
  t::PumpUntilIdle();
  // Rows: A, B, R0, R1, ...; three lines a notch.
  EXPECT_EQ(Next(TVGN_FIRSTVISIBLE), items_.at(L"R1"));
  // Sent, not posted, so the new position can be read at once.
  SendMessageW(tree_, WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(Next(TVGN_FIRSTVISIBLE), items_.at(L"R0"));
  SendMessageW(tree_, WM_VSCROLL, SB_BOTTOM, 0);
  // A and B are collapsed, which makes 32 rows. With five in view the last possible first row is
  // 27, and since R0 is row 2 that is R25.
  EXPECT_EQ(Next(TVGN_FIRSTVISIBLE), items_.at(L"R25"));
  t::Key(VK_HOME);
  t::PumpUntilIdle();
  EXPECT_EQ(Selected(), L"A");
  EXPECT_EQ(Next(TVGN_FIRSTVISIBLE), items_.at(L"A"));
  t::Key(VK_NEXT);
  t::PumpUntilIdle();
  // A page is the five visible rows less one, so from row 0 the selection goes to row 4, A, B, R0,
  // R1, R2.
  EXPECT_EQ(Selected(), L"R2") << "a page down is four rows on";
}

TEST_F(TreeViewTest, GetAndSetItem) {
  Build();
  TVITEMW set{};
  set.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
  set.hItem = items_.at(L"A2");
  set.pszText = const_cast<LPWSTR>(L"Second child");
  set.iImage = 3;
  set.iSelectedImage = 4;
  set.lParam = 42;
  EXPECT_TRUE(SendMessageW(tree_, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&set)));
  wchar_t text[8] = {};
  TVITEMW get{};
  get.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
  get.hItem = items_.at(L"A2");
  get.pszText = text;
  // The size includes the terminating zero, so seven characters of "Second child" fit, the last of
  // them the space.
  get.cchTextMax = 8;
  EXPECT_TRUE(SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get)));
  EXPECT_STREQ(text, L"Second ") << "cut to the buffer";
  EXPECT_EQ(get.iImage, 3);
  EXPECT_EQ(get.iSelectedImage, 4);
  EXPECT_EQ(get.lParam, 42);
  EXPECT_EQ(get.cChildren, 0);
  get.hItem = items_.at(L"A");
  EXPECT_TRUE(SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get)));
  // A has two children, but the field says only whether there are any.
  EXPECT_EQ(get.cChildren, 1);
  // Sibling and parent relations.
  EXPECT_EQ(Next(TVGN_NEXT, items_.at(L"A1")), items_.at(L"A2"));
  EXPECT_EQ(Next(TVGN_PREVIOUS, items_.at(L"A2")), items_.at(L"A1"));
  EXPECT_EQ(Next(TVGN_PARENT, items_.at(L"A1a")), items_.at(L"A1"));
  EXPECT_EQ(Next(TVGN_PARENT, items_.at(L"A")), nullptr);
  EXPECT_EQ(Next(TVGN_CHILD, items_.at(L"B")), items_.at(L"B1"));
  EXPECT_EQ(Next(TVGN_NEXT, items_.at(L"B")), nullptr);
  // Insertion at the front and after a sibling; a sibling of another parent is refused.
  TVINSERTSTRUCTW insert{};
  insert.hParent = items_.at(L"A");
  insert.hInsertAfter = TVI_FIRST;
  insert.item.mask = TVIF_TEXT;
  insert.item.pszText = const_cast<LPWSTR>(L"A0");
  HTREEITEM a0 = reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
  EXPECT_EQ(Next(TVGN_CHILD, items_.at(L"A")), a0);
  // B1 belongs to B while hParent is still A, so the two contradict each other and the insertion
  // answers null.
  insert.hInsertAfter = items_.at(L"B1");
  EXPECT_EQ(SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)), 0);
  // The seven items and A0; the refused insertion left nothing behind.
  EXPECT_EQ(SendMessageW(tree_, TVM_GETCOUNT, 0, 0), 8);
}

// The picture: images, lines, buttons and the selection, with and without the focus.
TEST_F(TreeViewTest, LooksLikeATree) {
  HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 2);
  // Image 0 becomes green and image 1 orange, so a single pixel tells later which of the two was
  // drawn.
  for (COLORREF colour : {RGB(0, 128, 0), RGB(200, 120, 0)}) {
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
    ReleaseDC(nullptr, screen);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT all{0, 0, 16, 16}, inner{3, 3, 13, 13};
    HBRUSH white = CreateSolidBrush(RGB(255, 0, 255)), brush = CreateSolidBrush(colour);
    // The whole bitmap gets the colour that ImageList_AddMasked below treats as transparent. The
    // inner square then leaves a see-through border of three pixels.
    FillRect(memory, &all, white);
    FillRect(memory, &inner, brush);
    // The bitmap must leave the device context before the image list reads it and before it can be
    // deleted.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(white);
    DeleteObject(brush);
    ImageList_AddMasked(images, bitmap, RGB(255, 0, 255));
    DeleteObject(bitmap);
  }
  Build();
  SendMessageW(tree_, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
  for (const auto& [name, handle] : items_) {
    TVITEMW item{};
    item.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    item.hItem = handle;
    // Every item shows the green image, and the orange one while it is selected.
    item.iImage = 0;
    item.iSelectedImage = 1;
    SendMessageW(tree_, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  Expand(L"A");
  Expand(L"A1");
  SelectItem(L"A1b");
  HWND other = Child(top_, 9, WS_VISIBLE, RECT{200, 0, 250, 50});
  SetFocus(tree_);
  // Paints at once, so the capture does not show a state from before the focus change.
  UpdateWindow(tree_);
  const platform::ui::Capture focused = platform::ui::CaptureWindow(tree_);
  uitest::SaveScreenshot(tree_, "tree-focused");
  uitest::ExpectMatchesGolden(focused, "tree-focused");
  const RECT label = ItemRect(L"A1b");
  const int mid = (label.top + label.bottom) / 2;
  // One pixel into the label is still in front of the text, so the background colour is what gets
  // read.
  EXPECT_EQ(focused.Pixel(label.left + 1, mid), GetSysColor(COLOR_HIGHLIGHT));
  // Back over the 3-pixel gap and half of the 16-pixel image: its centre, well inside the coloured
  // square.
  EXPECT_EQ(focused.Pixel(label.left - 3 - 8, mid), RGB(200, 120, 0)) << "the selected image";
  SetFocus(other);
  UpdateWindow(tree_);
  const platform::ui::Capture unfocused = platform::ui::CaptureWindow(tree_);
  uitest::ExpectMatchesGolden(unfocused, "tree-unfocused");
  // The selection is still drawn, but in the button face colour, which is how TVS_SHOWSELALWAYS
  // shows it without the focus.
  EXPECT_EQ(unfocused.Pixel(label.left + 1, mid), GetSysColor(COLOR_BTNFACE));
  DestroyWindow(tree_);
  ImageList_Destroy(images);
}

}  // namespace

namespace {

// The WTL wrapper builds and walks the same tree through its item objects.
TEST_F(TreeViewTest, WrapperBuildsAndWalksTheTree) {
  WTL::CTreeViewCtrlEx tree;
  RECT place{0, 0, 160, 160};
  ASSERT_NE(tree.Create(top_, place, nullptr, WS_CHILD | WS_VISIBLE | kTreeStyles, 0, 8U), nullptr);
  // Makes the fixture's handler recognise this tree, which was not made by Build. names_ is empty,
  // so a logged item would read "?", and this test does not look at the log.
  tree_ = tree;
  WTL::CTreeItem a = tree.InsertItem(L"A", 0, 1, TVI_ROOT, TVI_LAST);
  WTL::CTreeItem a1 = a.AddTail(L"A1", 2);
  WTL::CTreeItem b = tree.InsertItem(L"B", TVI_ROOT, TVI_LAST);
  ASSERT_FALSE(a.IsNull());
  EXPECT_TRUE(a1.SetData(77));
  EXPECT_EQ(tree.GetItemData(a1), 77u);
  EXPECT_EQ(tree.GetRootItem().m_hTreeItem, a.m_hTreeItem);
  EXPECT_EQ(tree.GetRootItem().GetNextSibling().m_hTreeItem, b.m_hTreeItem);
  EXPECT_EQ(a.GetChild().m_hTreeItem, a1.m_hTreeItem);
  EXPECT_EQ(a1.GetParent().m_hTreeItem, a.m_hTreeItem);
  EXPECT_TRUE(a.HasChildren());
  EXPECT_FALSE(b.HasChildren());
  // Start values that no item here has, so an output left unfilled would fail the checks.
  int image = -1, selected = -1;
  EXPECT_TRUE(tree.GetItemImage(a1, image, selected));
  EXPECT_EQ(image, 2);
  // AddTail was given one image, 2, and it serves for the selected state as well.
  EXPECT_EQ(selected, 2);
  EXPECT_TRUE(a1.SetImage(3, 4));
  EXPECT_TRUE(tree.GetItemImage(a1, image, selected));
  EXPECT_EQ(selected, 4);
  EXPECT_TRUE(tree.SelectItem(a1));
  EXPECT_EQ(tree.GetSelectedItem().m_hTreeItem, a1.m_hTreeItem);
  // A was never expanded explicitly; selecting A1 did it, and only then does A1 have a rectangle
  // to ask for below.
  EXPECT_TRUE(tree.GetItemState(a, TVIS_EXPANDED)) << "selecting a child expands its parent";
  RECT rect{};
  ASSERT_TRUE(tree.GetItemRect(a1, &rect, TRUE));
  UINT flags = 0;
  EXPECT_EQ(tree.HitTest(POINT{rect.left + 2, rect.top + 2}, &flags).m_hTreeItem, a1.m_hTreeItem);
  EXPECT_EQ(flags, TVHT_ONITEMLABEL);
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32, 1, 1);
  EXPECT_EQ(tree.SetImageList(list).m_hImageList, nullptr);
  // Passing null also detaches the list from the tree, so it can be destroyed while the tree lives
  // on.
  EXPECT_EQ(tree.SetImageList(nullptr).m_hImageList, list) << "answers the previous list";
  ImageList_Destroy(list);
  EXPECT_TRUE(tree.DeleteAllItems());
  EXPECT_TRUE(tree.GetRootItem().IsNull());
  EXPECT_EQ(tree.GetCount(), 0u);
}

}  // namespace
