// The tree-view control.
#include "platform/ui/controls/TreeView.h"

#include "platform/ui/controls/ControlSupport.h"
#include "platform/ui/controls/ScrollBar.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kIndent = 19;
// An odd size gives the box a middle pixel, so the minus bar and the plus stem cross exactly in
// its centre.
constexpr int kButtonSize = 9;
constexpr int kLabelPad = 2;  // each side of the text
constexpr int kImageGap = 3;  // between image and label

using Id = ULONG_PTR;

// One node of the tree. Parent and children refer to each other by id, not by pointer, because a
// notification handler may delete nodes while a caller is still working. Both directions must
// agree: a node with parent 0 is listed in TreeState::roots, any other in its parent's children.
struct Item {
  Id parent = 0;  // 0: a root item
  std::vector<Id> children;
  std::wstring text;
  int image = 0;
  // Drawn instead of image while the item is selected, whether or not the tree has the focus.
  int selectedImage = 0;
  LPARAM param = 0;
  // The selected bit is not kept here. TreeState::selected is the one record of it, and Describe
  // and GetItem add TVIS_SELECTED when they report an item.
  UINT state = 0;      // TVIS_EXPANDED, TVIS_EXPANDEDONCE, TVIS_BOLD
  // Lets a parent window show a button first and insert the children later, for example while it
  // handles TVN_ITEMEXPANDINGW.
  int childFlag = 0;   // TVIF_CHILDREN: 1 shows a button without children
};

// Everything one tree window remembers. The map owns the items; roots and the children vectors
// hold the order in which they are shown. The font and image lists are borrowed handles that are
// stored and used here but not destroyed.
struct TreeState {
  std::map<Id, Item> items;
  std::vector<Id> roots;
  // Ids start at 1, because 0 means no item, and are not reused after a deletion. A handle to a
  // deleted item is therefore simply not found, rather than naming a newer one.
  Id next = 1;
  Id selected = 0;
  // Counts rows of the expanded tree, not pixels or items. UpdateScrollBar brings it back into
  // range whenever rows or client height change.
  int top = 0;  // the first row shown
  HIMAGELIST images = nullptr;
  HIMAGELIST stateImages = nullptr;
  HFONT font = nullptr;
  int itemHeight = 0;  // set by TVM_SETITEMHEIGHT; 0: from font and images
  int indent = kIndent;
  bool focused = false;
  // High-resolution wheels send less than one notch at a time; the remainder waits here until a
  // whole notch has built up.
  int wheel = 0;  // wheel delta not yet scrolled
  // A pressed mouse button (drag detection).
  UINT pressed = 0;  // WM_LBUTTONDOWN or WM_RBUTTONDOWN
  POINT pressPoint{};
  // The item under the press, or 0 when the press hit a button, the indent or empty space. Delete
  // clears it if that item goes while the mouse button is held.
  Id pressItem = 0;
};

// A state is used only on its window's thread; the table's lock guards the table. Handlers hold a
// shared_ptr so that a state outlives the window's destruction from inside a notification.
constinit platform::ui::StateTable<std::shared_ptr<TreeState>> g_states;

// Copies the shared_ptr inside the visit, so the caller keeps the state alive by itself. A window
// without an entry gives an empty pointer.
std::shared_ptr<TreeState> StateOf(HWND tree) {
  return g_states.Visit(tree, [](std::shared_ptr<TreeState>* entry) { return entry ? *entry : nullptr; });
}

// A handle is the id itself in pointer form and must not be dereferenced. Id 0 becomes the null
// handle, so "no item" needs no special case on the way out.
HTREEITEM Handle(Id id) { return reinterpret_cast<HTREEITEM>(id); }
Id IdOf(HTREEITEM item) { return reinterpret_cast<Id>(item); }

DWORD StyleOf(HWND tree) { return static_cast<DWORD>(GetWindowLongW(tree, GWL_STYLE)); }

// Answers null for id 0 and for deleted items. The pointer stays valid while other items are
// inserted or erased, since std::map does not move its nodes, but not once this item is erased, so
// look it up again after each notification.
Item* Find(TreeState& s, Id id) {
  auto it = s.items.find(id);
  return it == s.items.end() ? nullptr : &it->second;
}
Item* Find(TreeState& s, HTREEITEM item) { return Find(s, IdOf(item)); }

// The list that holds the item: its parent's children, or the roots. The caller gets the real
// vector, so erasing from it changes the tree.
std::vector<Id>& Siblings(TreeState& s, const Item& item) {
  if (item.parent)
    if (Item* parent = Find(s, item.parent)) return parent->children;
  return s.roots;
}

bool HasButton(const Item& item) { return !item.children.empty() || item.childFlag > 0; }
bool Expanded(const Item& item) { return (item.state & TVIS_EXPANDED) != 0; }

// Counts the parents above an item: 0 for a root, 2 for a grandchild of a root.
int Depth(TreeState& s, Id id) {
  int depth = 0;
  for (Item* item = Find(s, id); item && item->parent; item = Find(s, item->parent)) ++depth;
  return depth;
}

// The rows shown when the tree is scrolled to the top: every root and the children of expanded items.
void AddRows(TreeState& s, const std::vector<Id>& ids, std::vector<Id>& rows) {
  // Depth first, parent before children, which is the order from top to bottom on screen. A
  // collapsed item hides its whole subtree, even when items inside it are still marked expanded.
  for (Id id : ids) {
    rows.push_back(id);
    Item& item = s.items[id];
    if (Expanded(item)) AddRows(s, item.children, rows);
  }
}
std::vector<Id> Rows(TreeState& s) {
  std::vector<Id> rows;
  AddRows(s, s.roots, rows);
  return rows;
}
// Gives -1 for an item that is deleted or lies under a collapsed ancestor; callers use that to
// tell that it has no row.
int RowOf(const std::vector<Id>& rows, Id id) {
  auto it = std::find(rows.begin(), rows.end(), id);
  return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}

HFONT FontOf(const TreeState& s) { return s.font ? s.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// A height set by message wins. Otherwise the taller of font and image decides, rounded up to an
// even number: a 13 pixel font gives 16, a 16 pixel image asks for 17, and the row becomes 18.
int ItemHeight(HWND tree, const TreeState& s) {
  if (s.itemHeight > 0) return s.itemHeight;
  HDC hdc = GetDC(tree);
  HGDIOBJ old = SelectObject(hdc, FontOf(s));
  TEXTMETRICW metrics{};
  GetTextMetricsW(hdc, &metrics);
  // The old font must go back before the DC is released, so that the tree's font does not stay
  // selected in it.
  SelectObject(hdc, old);
  ReleaseDC(tree, hdc);
  int height = metrics.tmHeight + 3;
  int cx = 0, cy = 0;
  if (s.images && ImageList_GetIconSize(s.images, &cx, &cy)) height = std::max(height, cy + 1);
  return (height + 1) & ~1;
}

int ClientHeight(HWND tree) {
  RECT client{};
  GetClientRect(tree, &client);
  return client.bottom;
}

// Rows that fit whole into the client area (at least one).
int PageRows(HWND tree, const TreeState& s) { return std::max(1, ClientHeight(tree) / ItemHeight(tree, s)); }

// A size of 0 by 0 means there is nothing to draw; Geometry and PaintRow then leave out the image
// column.
SIZE ImageSize(const TreeState& s) {
  int cx = 0, cy = 0;
  if (!s.images || !ImageList_GetIconSize(s.images, &cx, &cy)) return SIZE{0, 0};
  return SIZE{cx, cy};
}

// The horizontal places of an item's row: its button column, its image and its label.
struct RowGeometry {
  int slotLeft = 0;  // the column of the item's button and lines (slotLeft .. slotLeft + indent)
  bool slot = false;
  int imageLeft = 0;
  int labelLeft = 0;
  int labelRight = 0;
};

int TextWidth(HWND tree, const TreeState& s, const std::wstring& text) {
  HDC hdc = GetDC(tree);
  HGDIOBJ old = SelectObject(hdc, FontOf(s));
  SIZE size{};
  GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(hdc, old);
  ReleaseDC(tree, hdc);
  return size.cx;
}

// Computes one row's columns for both painting and hit testing, so a click lands on what is drawn.
// With an indent of 19 and lines at the root, a child of a root has level 2: its button column
// starts at 19, its image at 38, and with 16 pixel images its label at 57.
RowGeometry Geometry(HWND tree, TreeState& s, Id id) {
  const DWORD style = StyleOf(tree);
  // Root items get a button column only if the style asks for it and there are lines or buttons to
  // put there. Without it their images start at the left edge.
  const bool atRoot = (style & TVS_LINESATROOT) && (style & (TVS_HASLINES | TVS_HASBUTTONS));
  const int level = Depth(s, id) + (atRoot ? 1 : 0);
  RowGeometry g;
  // At level 0 slotLeft is negative; this flag keeps painting and hit testing from using it.
  g.slot = level > 0;
  g.imageLeft = level * s.indent;
  g.slotLeft = g.imageLeft - s.indent;
  const SIZE image = ImageSize(s);
  g.labelLeft = g.imageLeft + (image.cx > 0 ? image.cx + kImageGap : 0);
  const Item* item = Find(s, id);
  // The label is as wide as its text plus the padding on both sides. An item without text still
  // has a label 4 pixels wide.
  g.labelRight = g.labelLeft + 2 * kLabelPad + (item ? TextWidth(tree, s, item->text) : 0);
  return g;
}

// ---- scrolling ----

void UpdateScrollBar(HWND tree, TreeState& s) {
  const int rows = static_cast<int>(Rows(s).size());
  const int page = PageRows(tree, s);
  // The last page stays full where possible: with 10 rows and a page of 4, top may be at most 6.
  // With fewer rows than a page it is 0.
  s.top = std::clamp(s.top, 0, std::max(0, rows - page));
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  info.nMax = rows > 0 ? rows - 1 : 0;
  // A page larger than the range tells the scroll bar that everything fits, which hides it. With 3
  // rows the range is 0 to 2 and the page is 4.
  info.nPage = rows > page ? static_cast<UINT>(page) : static_cast<UINT>(rows + 1);
  info.nPos = s.top;
  SetScrollInfo(tree, SB_VERT, &info, TRUE);
  // Showing or hiding the bar may change the client height, and with it the page.
  const int after = PageRows(tree, s);
  // One correction is made with the new page size. The position is clamped again too, because a
  // taller client area lowers the largest allowed top.
  if (after != page) {
    s.top = std::clamp(s.top, 0, std::max(0, rows - after));
    info.nPage = rows > after ? static_cast<UINT>(after) : static_cast<UINT>(rows + 1);
    info.nPos = s.top;
    SetScrollInfo(tree, SB_VERT, &info, TRUE);
  }
}

// Items changed: the bar and the picture follow.
void Changed(HWND tree, TreeState& s) {
  UpdateScrollBar(tree, s);
  InvalidateRect(tree, nullptr, TRUE);
}

void ScrollTo(HWND tree, TreeState& s, int top) {
  const int rows = static_cast<int>(Rows(s).size());
  // Callers may pass any row number, also negative or past the end; the clamp turns it into the
  // nearest valid position.
  top = std::clamp(top, 0, std::max(0, rows - PageRows(tree, s)));
  if (top == s.top) return;
  s.top = top;
  Changed(tree, s);
}

// Scrolls an item's row into the client area; answers whether it scrolled.
bool ScrollIntoView(HWND tree, TreeState& s, Id id) {
  const std::vector<Id> rows = Rows(s);
  const int row = RowOf(rows, id);
  // An item under a collapsed ancestor has no row to scroll to. EnsureVisible expands the
  // ancestors before it calls this.
  if (row < 0) return false;
  const int page = PageRows(tree, s);
  const int before = s.top;
  // Scrolls no further than needed: a row above becomes the first, a row below the last. With a
  // page of 4 and top 0, row 6 gives top 3, which shows rows 3 to 6.
  if (row < s.top) ScrollTo(tree, s, row);
  else if (row >= s.top + page) ScrollTo(tree, s, row - page + 1);
  // Compares the real positions instead of assuming success, since ScrollTo may clamp the request
  // back to where it was.
  return s.top != before;
}

// ---- notifications ----

LRESULT Notify(HWND tree, NMHDR& header, UINT code) {
  // Fills the common header and sends it to the parent at once. The parent's handler runs before
  // this returns and may insert, delete or select items or even destroy the tree, so callers must
  // look up their items again afterwards. Without a parent the answer is 0, which counts as no
  // objection.
  header.hwndFrom = tree;
  header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(tree));
  header.code = code;
  HWND parent = GetParent(tree);
  return parent ? SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header)) : 0;
}

LRESULT NotifySimple(HWND tree, UINT code) {
  NMHDR header{};
  return Notify(tree, header, code);
}

// Takes a snapshot of an item for a notification. Id 0 or a deleted item leaves the structure
// zeroed, which tells the receiver that there is no such item. The text is not included, and the
// mask says so.
void Describe(TreeState& s, Id id, TVITEMW& out) {
  out = TVITEMW{};
  const Item* item = Find(s, id);
  if (!item) return;
  out.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
  out.hItem = Handle(id);
  out.state = item->state | (s.selected == id ? TVIS_SELECTED : 0);
  out.stateMask = 0xFFFFu;
  out.iImage = item->image;
  out.iSelectedImage = item->selectedImage;
  out.cChildren = HasButton(*item) ? 1 : 0;
  out.lParam = item->param;
}

// The item concerned goes in newId for expanding and dragging and in oldId for deletion; a
// selection change fills both.
LRESULT NotifyTree(HWND tree, TreeState& s, UINT code, UINT action, Id oldId, Id newId, POINT drag = POINT{}) {
  NMTREEVIEWW info{};
  info.action = action;
  Describe(s, oldId, info.itemOld);
  Describe(s, newId, info.itemNew);
  info.ptDrag = drag;
  return Notify(tree, info.hdr, code);
}

// ---- selection and expansion ----

void InvalidateRow(HWND tree, TreeState& s, Id id) {
  const int row = RowOf(Rows(s), id);
  if (row < 0) return;
  const int height = ItemHeight(tree, s);
  RECT client{};
  GetClientRect(tree, &client);
  // Counted from the first row shown. A row that is scrolled out gives a rectangle outside the
  // client area, so nothing is repainted for it.
  RECT r{0, (row - s.top) * height, client.right, (row - s.top + 1) * height};
  InvalidateRect(tree, &r, TRUE);
}

// Declared early because the two call each other: collapsing may move the selection, and selecting
// may expand ancestors. This ends, because only a collapse moves the selection and Select never
// collapses.
bool Select(HWND tree, const std::shared_ptr<TreeState>& s, Id id, UINT action);

// Expands or collapses an item, with the notifications when notify is set (a non-zero answer to
// TVN_ITEMEXPANDINGW keeps the item as it is). Answers whether the item is in the state asked for.
bool SetExpanded(HWND tree, const std::shared_ptr<TreeState>& s, Id id, bool expand, bool notify) {
  Item* item = Find(*s, id);
  if (!item) return false;
  // Already in the wanted state: this is a success, and no notifications are sent.
  if (Expanded(*item) == expand) return true;
  // An item with childFlag set passes this test without children, so the parent can insert them
  // while it handles the notification below.
  if (expand && !HasButton(*item)) return false;
  const UINT action = expand ? TVE_EXPAND : TVE_COLLAPSE;
  if (notify && NotifyTree(tree, *s, TVN_ITEMEXPANDINGW, action, 0, id) != 0) return false;
  // The handler may have deleted the item, so the earlier pointer can no longer be used.
  if (!(item = Find(*s, id))) return false;
  if (expand) {
    // TVIS_EXPANDEDONCE stays set after a collapse; ExpandByMessage reads it to decide whether to
    // notify.
    item->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  } else {
    item->state &= ~TVIS_EXPANDED;
  }
  Changed(tree, *s);
  if (notify) NotifyTree(tree, *s, TVN_ITEMEXPANDEDW, action, 0, id);
  // The selection hidden by the collapse moves to the item.
  if (!expand && s->selected && Find(*s, id)) {
    // Walks up from the selection. If the collapsed item is among its ancestors, the selection has
    // just lost its row. Selecting the item itself does not open it again, because EnsureVisible
    // expands ancestors only.
    for (Item* up = Find(*s, s->selected); up && up->parent; up = Find(*s, up->parent))
      if (up->parent == id) {
        Select(tree, s, id, TVC_UNKNOWN);
        // The walk must end here: the handlers that Select runs may have deleted the item that up
        // points to.
        break;
      }
  }
  return true;
}

// TVM_EXPAND: notifications only until the item has been expanded once.
bool ExpandByMessage(HWND tree, const std::shared_ptr<TreeState>& s, Id id, UINT code) {
  Item* item = Find(*s, id);
  if (!item) return false;
  bool expand;
  // The low two bits choose the action; the flags above them are ignored.
  switch (code & 3u) {
    case TVE_EXPAND: expand = true; break;
    case TVE_COLLAPSE: expand = false; break;
    case TVE_TOGGLE: expand = !Expanded(*item); break;
    default: return false;
  }
  if (expand && !HasButton(*item)) return false;
  // Read before the change, since expanding sets the flag. The first expansion of a new item
  // notifies; a later collapse or second expansion by message is silent.
  const bool notify = !(item->state & TVIS_EXPANDEDONCE);
  return SetExpanded(tree, s, id, expand, notify);
}

// The user's toggle (button, double click, keys): always notifies.
void Toggle(HWND tree, const std::shared_ptr<TreeState>& s, Id id) {
  Item* item = Find(*s, id);
  if (item && HasButton(*item)) SetExpanded(tree, s, id, !Expanded(*item), true);
}

// Expands the collapsed ancestors (notifying) and scrolls the item into view; answers whether it
// scrolled without expanding anything.
bool EnsureVisible(HWND tree, const std::shared_ptr<TreeState>& s, Id id) {
  std::vector<Id> ancestors;
  // Collects ids from the nearest parent upwards. Ids are kept because each expansion below may
  // run handlers that delete items.
  for (Item* item = Find(*s, id); item && item->parent; item = Find(*s, item->parent)) ancestors.push_back(item->parent);
  bool expanded = false;
  // In reverse, so the outermost ancestor opens first and the parent window sees the expansions
  // from the root down.
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
    Item* up = Find(*s, *it);
    if (up && !Expanded(*up)) {
      SetExpanded(tree, s, *it, true, true);
      expanded = true;
    }
  }
  // A handler may have deleted the item while its ancestors were opening.
  if (!Find(*s, id)) return false;
  const bool scrolled = ScrollIntoView(tree, *s, id);
  return scrolled && !expanded;
}

// Moves the selection (TVN_SELCHANGINGW may veto); the new item is scrolled into view.
bool Select(HWND tree, const std::shared_ptr<TreeState>& s, Id id, UINT action) {
  // Id 0 is allowed and clears the selection; any other id must exist.
  if (id && !Find(*s, id)) return false;
  // Selecting the current item again sends no notifications, but still brings it into view.
  if (id == s->selected) {
    if (id) EnsureVisible(tree, s, id);
    return true;
  }
  const Id old = Find(*s, s->selected) ? s->selected : 0;
  if (NotifyTree(tree, *s, TVN_SELCHANGINGW, action, old, id) != 0) return false;
  // Checked a second time, because the handler of TVN_SELCHANGINGW may have deleted the item about
  // to be selected.
  if (id && !Find(*s, id)) return false;
  if (old) InvalidateRow(tree, *s, old);
  // Set before EnsureVisible, whose expansion notifications then already describe the new item as
  // selected.
  s->selected = id;
  if (id) {
    EnsureVisible(tree, s, id);
    InvalidateRow(tree, *s, id);
  }
  // The old item is looked up again, because the expansions above run handlers too. If it is gone,
  // the parent gets an empty itemOld.
  NotifyTree(tree, *s, TVN_SELCHANGEDW, action, Find(*s, old) ? old : 0, id);
  return true;
}

// ---- insertion and deletion ----

bool TextLess(const std::wstring& a, const std::wstring& b) {
  // Compares without regard to case, one character at a time, and not by the language rules of the
  // locale.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](wchar_t x, wchar_t y) { return std::towlower(x) < std::towlower(y); });
}

void ApplyItem(Item& item, const TVITEMW& in) {
  // LPSTR_TEXTCALLBACKW is a marker value and not the address of a string, so it must not be read.
  // The stored text then stays as it was.
  if ((in.mask & TVIF_TEXT) && in.pszText && in.pszText != LPSTR_TEXTCALLBACKW) item.text = in.pszText;
  if (in.mask & TVIF_IMAGE) item.image = in.iImage;
  if (in.mask & TVIF_SELECTEDIMAGE) item.selectedImage = in.iSelectedImage;
  if (in.mask & TVIF_PARAM) item.param = in.lParam;
  if (in.mask & TVIF_CHILDREN) item.childFlag = in.cChildren;
  if (in.mask & TVIF_STATE) {
    const UINT kept = TVIS_EXPANDED | TVIS_EXPANDEDONCE | TVIS_BOLD;
    // Limits the change to bits that the caller named and the tree keeps. If stateMask holds just
    // TVIS_BOLD, the expansion bits survive whatever in.state says. A change made this way sends
    // no notifications.
    const UINT mask = in.stateMask & kept;
    item.state = (item.state & ~mask) | (in.state & mask);
  }
}

HTREEITEM Insert(HWND tree, TreeState& s, const TVINSERTSTRUCTW* in) {
  if (!in) return nullptr;
  Id parent = 0;
  if (in->hParent && in->hParent != TVI_ROOT) {
    if (!Find(s, in->hParent)) return nullptr;
    parent = IdOf(in->hParent);
  }
  // The reference stays good until the insertion below: nothing in between erases the parent, and
  // the map does not move its items.
  std::vector<Id>& siblings = parent ? s.items[parent].children : s.roots;
  Item item;
  item.parent = parent;
  ApplyItem(item, in->item);
  size_t at = siblings.size();
  if (in->hInsertAfter == TVI_FIRST) {
    at = 0;
  } else if (in->hInsertAfter == TVI_SORT) {
    // Stops before the first sibling that sorts after the new text, so equal texts keep the order
    // of insertion. Adding "b" to a, B, c gives place 2, between B and c. This expects the
    // siblings to be sorted already.
    at = 0;
    while (at < siblings.size() && !TextLess(item.text, s.items[siblings[at]].text)) ++at;
  } else if (in->hInsertAfter && in->hInsertAfter != TVI_LAST) {
    auto it = std::find(siblings.begin(), siblings.end(), IdOf(in->hInsertAfter));
    // An unknown sibling fails the call before an id is taken or a list is changed.
    if (it == siblings.end()) return nullptr;
    at = static_cast<size_t>(it - siblings.begin()) + 1;
  }
  // From here on nothing refuses the item, so the id enters the sibling list and the map together;
  // a list entry without an item would break that pair.
  const Id id = s.next++;
  siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(at), id);
  s.items.emplace(id, std::move(item));
  Changed(tree, s);
  return Handle(id);
}

// Lists the children before their parent, so deletion works from the leaves up. For A with
// children B and D, where B has a child C, the order is C, B, D, A.
void Subtree(TreeState& s, Id id, std::vector<Id>& out) {
  if (Item* item = Find(s, id))
    for (Id child : item->children) Subtree(s, child, out);
  out.push_back(id);
}

// Walks up from id towards the root, which takes as many steps as the item is deep. An item
// contains itself.
bool Contains(TreeState& s, Id root, Id id) {
  while (id) {
    if (id == root) return true;
    const Item* item = Find(s, id);
    if (!item) return false;
    id = item->parent;
  }
  return false;
}

// Deletes an item and everything below it (TVI_ROOT: every item).
bool Delete(HWND tree, const std::shared_ptr<TreeState>& s, HTREEITEM handle) {
  std::vector<Id> tops;
  if (!handle || handle == TVI_ROOT) {
    // A copy, because the loop below erases from the real list.
    tops = s->roots;
  } else {
    if (!Find(*s, handle)) return false;
    tops.push_back(IdOf(handle));
  }
  // The selection inside goes to a sibling or the parent first.
  if (s->selected) {
    for (Id top : tops)
      if (Contains(*s, top, s->selected)) {
        Id to = 0;
        if (tops.size() == 1) {
          Item& item = s->items[top];
          std::vector<Id>& siblings = Siblings(*s, item);
          auto it = std::find(siblings.begin(), siblings.end(), top);
          // The next sibling is preferred, then the previous one, then the parent. Deleting the
          // middle one of three siblings selects the third. When all items go, or a lone root
          // does, to stays 0 and the selection is cleared as its item is erased.
          if (it != siblings.end() && it + 1 != siblings.end()) to = *(it + 1);
          else if (it != siblings.end() && it != siblings.begin()) to = *(it - 1);
          else to = item.parent;
        }
        if (to) {
          // The selection must leave the items going: a veto is not honoured here.
          const Id old = s->selected;
          NotifyTree(tree, *s, TVN_SELCHANGINGW, TVC_UNKNOWN, old, to);
          // The handler may have deleted the replacement; the old selection is then cleared
          // further down, when its own item is erased.
          if (Find(*s, to)) {
            s->selected = to;
            EnsureVisible(tree, s, to);
            NotifyTree(tree, *s, TVN_SELCHANGEDW, TVC_UNKNOWN, old, to);
          }
        }
        break;
      }
  }
  for (Id top : tops) {
    std::vector<Id> doomed;
    // The ids are gathered before anything is erased, since erasing changes the children lists
    // that Subtree walks.
    Subtree(*s, top, doomed);
    for (Id id : doomed) {
      if (!Find(*s, id)) continue;
      // Sent while the item still exists, so itemOld carries its param and the parent can release
      // what it stored there.
      NotifyTree(tree, *s, TVN_DELETEITEMW, 0, id, 0);
      Item* item = Find(*s, id);
      if (!item) continue;
      std::vector<Id>& siblings = Siblings(*s, *item);
      // The id leaves the sibling list before the item leaves the map. Rows looks up each listed
      // id with operator[], which would create an empty item for one left behind.
      siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
      for (Id child : item->children)
        if (Item* orphan = Find(*s, child)) orphan->parent = 0;  // deleted next (none, normally)
      s->items.erase(id);
      // Neither field may keep the id of an erased item. No selection notification is sent for
      // this.
      if (s->selected == id) s->selected = 0;
      if (s->pressItem == id) s->pressItem = 0;
    }
  }
  Changed(tree, *s);
  return true;
}

// ---- queries ----

HTREEITEM NextItem(TreeState& s, UINT code, HTREEITEM from) {
  // Stays null for TVI_ROOT, a null handle and deleted items. The cases that need a starting item
  // then answer null.
  Item* item = (from && from != TVI_ROOT) ? Find(s, from) : nullptr;
  const Id id = item ? IdOf(from) : 0;
  switch (code) {
    case TVGN_ROOT:
      return s.roots.empty() ? nullptr : Handle(s.roots.front());
    case TVGN_CARET:
      return Handle(s.selected);
    case TVGN_DROPHILITE:
      return nullptr;
    case TVGN_CHILD: {
      if (!from || from == TVI_ROOT) return s.roots.empty() ? nullptr : Handle(s.roots.front());
      return item && !item->children.empty() ? Handle(item->children.front()) : nullptr;
    }
    case TVGN_PARENT:
      // The parent of a root is id 0, which becomes a null handle.
      return item ? Handle(item->parent) : nullptr;
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
      if (!item) return nullptr;
      const std::vector<Id>& siblings = Siblings(s, *item);
      auto it = std::find(siblings.begin(), siblings.end(), id);
      if (it == siblings.end()) return nullptr;
      if (code == TVGN_NEXT) return it + 1 == siblings.end() ? nullptr : Handle(*(it + 1));
      return it == siblings.begin() ? nullptr : Handle(*(it - 1));
    }
    case TVGN_FIRSTVISIBLE: {
      const std::vector<Id> rows = Rows(s);
      return s.top < static_cast<int>(rows.size()) ? Handle(rows[static_cast<size_t>(s.top)]) : nullptr;
    }
    case TVGN_LASTVISIBLE: {
      const std::vector<Id> rows = Rows(s);
      // The last row of the expanded tree, even if it is scrolled out of view. TVGN_FIRSTVISIBLE,
      // in contrast, depends on the scroll position.
      return rows.empty() ? nullptr : Handle(rows.back());
    }
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
      if (!item) return nullptr;
      const std::vector<Id> rows = Rows(s);
      const int row = RowOf(rows, id);
      if (row < 0) return nullptr;
      const int to = code == TVGN_NEXTVISIBLE ? row + 1 : row - 1;
      return to >= 0 && to < static_cast<int>(rows.size()) ? Handle(rows[static_cast<size_t>(to)]) : nullptr;
    }
    default:
      return nullptr;
  }
}

// Inside the client area exactly one flag is answered, so callers can compare it with ==. Outside,
// two can be combined, such as above and to the left, and no item is reported.
UINT HitTest(HWND tree, TreeState& s, POINT p, Id& hit) {
  hit = 0;
  RECT client{};
  GetClientRect(tree, &client);
  UINT outside = 0;
  if (p.y < 0) outside |= TVHT_ABOVE;
  if (p.y >= client.bottom) outside |= TVHT_BELOW;
  if (p.x < 0) outside |= TVHT_TOLEFT;
  if (p.x >= client.right) outside |= TVHT_TORIGHT;
  if (outside) return outside;
  const std::vector<Id> rows = Rows(s);
  // p.y is not negative here, so the division gives the row counted from the first one shown: with
  // top 5 and a height of 16, y 40 is row 7.
  const int row = s.top + p.y / ItemHeight(tree, s);
  if (row >= static_cast<int>(rows.size())) return TVHT_NOWHERE;
  hit = rows[static_cast<size_t>(row)];
  const RowGeometry g = Geometry(tree, s, hit);
  if (p.x < g.imageLeft) {
    // The whole button column counts, at the full height of the row, not just the small box that
    // is drawn.
    const bool button = g.slot && p.x >= g.slotLeft && (StyleOf(tree) & TVS_HASBUTTONS) && HasButton(s.items[hit]);
    return button ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
  }
  // The narrow gap between the image and the label counts as label, so there is no dead strip
  // between them.
  if (p.x < g.labelLeft) return ImageSize(s).cx > 0 && p.x < g.imageLeft + ImageSize(s).cx ? TVHT_ONITEMICON : TVHT_ONITEMLABEL;
  if (p.x < g.labelRight) return TVHT_ONITEMLABEL;
  return TVHT_ONITEMRIGHT;
}

BOOL ItemRect(HWND tree, TreeState& s, RECT* rect, bool textOnly) {
  if (!rect) return FALSE;
  // The caller passes the item's handle in the first bytes of the rectangle that receives the
  // answer. It must be read before any field is written.
  HTREEITEM handle = *reinterpret_cast<HTREEITEM*>(rect);
  const std::vector<Id> rows = Rows(s);
  const int row = RowOf(rows, IdOf(handle));
  if (!Find(s, handle) || row < 0) return FALSE;
  const int height = ItemHeight(tree, s);
  RECT client{};
  GetClientRect(tree, &client);
  // May lie above or below the client area if the row is scrolled out. Only an item without a row
  // makes the call fail.
  rect->top = (row - s.top) * height;
  rect->bottom = rect->top + height;
  if (textOnly) {
    const RowGeometry g = Geometry(tree, s, IdOf(handle));
    rect->left = g.labelLeft;
    rect->right = g.labelRight;
  } else {
    rect->left = 0;
    rect->right = client.right;
  }
  return TRUE;
}

BOOL GetItem(TreeState& s, TVITEMW* out) {
  if (!out) return FALSE;
  Item* item = Find(s, out->hItem);
  if (!item) return FALSE;
  const Id id = IdOf(out->hItem);
  if (out->mask & TVIF_TEXT && out->pszText && out->cchTextMax > 0) {
    // Leaves room for the terminating null: a buffer of 4 characters receives at most 3 of the
    // text. Longer text is cut without an error.
    const size_t n = std::min(item->text.size(), static_cast<size_t>(out->cchTextMax - 1));
    std::copy_n(item->text.data(), n, out->pszText);
    out->pszText[n] = L'\0';
  }
  if (out->mask & TVIF_IMAGE) out->iImage = item->image;
  if (out->mask & TVIF_SELECTEDIMAGE) out->iSelectedImage = item->selectedImage;
  if (out->mask & TVIF_PARAM) out->lParam = item->param;
  if (out->mask & TVIF_CHILDREN) out->cChildren = HasButton(*item) ? 1 : 0;
  // Just the bits in stateMask are reported, so a caller that leaves it 0 gets 0.
  if (out->mask & TVIF_STATE) out->state = (item->state | (s.selected == id ? TVIS_SELECTED : 0)) & out->stateMask;
  return TRUE;
}

// ---- painting ----

COLORREF LineColour() { return GetSysColor(COLOR_GRAYTEXT); }

// Sets the pixels where x + y is even. As this depends on the position and not on where a line
// starts, the pieces drawn row by row join without a break in the pattern, and crossing lines meet
// on the same dots.
void DottedVertical(HDC hdc, int x, int top, int bottom) {
  for (int y = top; y < bottom; ++y)
    if (((x + y) & 1) == 0) SetPixel(hdc, x, y, LineColour());
}
void DottedHorizontal(HDC hdc, int y, int left, int right) {
  for (int x = left; x < right; ++x)
    if (((x + y) & 1) == 0) SetPixel(hdc, x, y, LineColour());
}

bool HasNextSibling(TreeState& s, Id id) {
  Item* item = Find(s, id);
  if (!item) return false;
  const std::vector<Id>& siblings = Siblings(s, *item);
  return !siblings.empty() && siblings.back() != id;
}

void PaintRow(HWND tree, TreeState& s, HDC hdc, Id id, int y, int height) {
  const DWORD style = StyleOf(tree);
  Item& item = s.items[id];
  const RowGeometry g = Geometry(tree, s, id);
  const int mid = y + height / 2;
  if (g.slot) {
    const int cx = g.slotLeft + s.indent / 2;
    if (style & TVS_HASLINES) {
      // This item's own column: up to the previous sibling (or parent), down to the next sibling.
      const bool first = item.parent == 0 && !s.roots.empty() && s.roots.front() == id;
      // The first root has nothing above it, so its line starts at the middle of the row. The last
      // child ends there, which makes the corner shape. Otherwise the line runs the full height
      // and meets the next row.
      DottedVertical(hdc, cx, first ? mid : y, HasNextSibling(s, id) ? y + height : mid + 1);
      DottedHorizontal(hdc, mid, cx, g.imageLeft);
      // The columns of the ancestors that go on below this row.
      int ax = cx;
      // Goes one indent to the left for each ancestor and draws a full-height line where that
      // ancestor has a later sibling. Each row draws its own piece, so a line past a long subtree
      // is made up of many rows.
      for (Item* up = &item; up->parent; ) {
        const Id upId = up->parent;
        ax -= s.indent;
        Item* parent = Find(s, upId);
        if (!parent) break;
        const bool slot = parent->parent != 0 || ((style & TVS_LINESATROOT) != 0);
        if (slot && HasNextSibling(s, upId)) DottedVertical(hdc, ax, y, y + height);
        up = parent;
      }
    }
    // Drawn after the lines, so that the filled box covers the dots behind it.
    if ((style & TVS_HASBUTTONS) && HasButton(item)) {
      const int left = cx - kButtonSize / 2, top = mid - kButtonSize / 2;
      RECT box{left, top, left + kButtonSize, top + kButtonSize};
      FillRect(hdc, &box, GetSysColorBrush(COLOR_WINDOW));
      FrameRect(hdc, &box, GetSysColorBrush(COLOR_GRAYTEXT));
      RECT bar{left + 2, mid, left + kButtonSize - 2, mid + 1};
      FillRect(hdc, &bar, GetSysColorBrush(COLOR_WINDOWTEXT));
      // The upright stroke turns the minus sign into a plus for a collapsed item.
      if (!Expanded(item)) {
        RECT stem{cx, top + 2, cx + 1, top + kButtonSize - 2};
        FillRect(hdc, &stem, GetSysColorBrush(COLOR_WINDOWTEXT));
      }
    }
  }
  const bool selected = s.selected == id;
  const SIZE image = ImageSize(s);
  if (image.cx > 0) {
    const int index = selected ? item.selectedImage : item.image;
    ImageList_Draw(s.images, index, hdc, g.imageLeft, y + (height - image.cy) / 2, ILD_TRANSPARENT);
  }
  RECT label{g.labelLeft, y, g.labelRight, y + height};
  COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
  // With the focus the selection has the highlight colours. Without it, it is grey if
  // TVS_SHOWSELALWAYS is set, and otherwise its label looks like that of any other item.
  if (selected && s.focused) {
    FillRect(hdc, &label, GetSysColorBrush(COLOR_HIGHLIGHT));
    text = GetSysColor(COLOR_HIGHLIGHTTEXT);
  } else if (selected && (style & TVS_SHOWSELALWAYS)) {
    FillRect(hdc, &label, GetSysColorBrush(COLOR_BTNFACE));
  }
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, text);
  HGDIOBJ old = SelectObject(hdc, FontOf(s));
  RECT inner{label.left + kLabelPad, label.top, label.right - kLabelPad, label.bottom};
  DrawTextW(hdc, item.text.c_str(), static_cast<int>(item.text.size()), &inner, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
  SelectObject(hdc, old);
}

void Paint(HWND tree, HDC hdc) {
  std::shared_ptr<TreeState> s = StateOf(tree);
  if (!s) return;
  RECT client{};
  GetClientRect(tree, &client);
  FillRect(hdc, &client, GetSysColorBrush(COLOR_WINDOW));
  const std::vector<Id> rows = Rows(*s);
  const int height = ItemHeight(tree, *s);
  // Goes on while a row begins inside the client area, so the last row may be cut off. At a height
  // of 50 and rows of 16 it paints four, although PageRows counts three.
  for (int row = s->top, y = 0; row < static_cast<int>(rows.size()) && y < client.bottom; ++row, y += height)
    PaintRow(tree, *s, hdc, rows[static_cast<size_t>(row)], y, height);
}

// ---- input ----

void Key(HWND tree, const std::shared_ptr<TreeState>& s, UINT vk) {
  NMTVKEYDOWN key{};
  key.wVKey = static_cast<WORD>(vk);
  // The answer is not used: the key is handled whatever the parent returns.
  Notify(tree, key.hdr, TVN_KEYDOWN);
  if (vk == VK_RETURN) {
    NotifySimple(tree, NM_RETURN);
    return;
  }
  // Taken after the notification, whose handler may have changed the tree or the selection.
  const std::vector<Id> rows = Rows(*s);
  if (rows.empty()) return;
  const int count = static_cast<int>(rows.size());
  const int row = RowOf(rows, s->selected);
  const int page = PageRows(tree, *s);
  // Clamps the target, so Up on the first row and Down on the last stay where they are. Without a
  // selected row the movement keys start at row 0.
  auto go = [&](int to) { Select(tree, s, rows[static_cast<size_t>(std::clamp(to, 0, count - 1))], TVC_BYKEYBOARD); };
  switch (vk) {
    case VK_UP: go(row < 0 ? 0 : row - 1); return;
    case VK_DOWN: go(row < 0 ? 0 : row + 1); return;
    case VK_HOME: go(0); return;
    case VK_END: go(count - 1); return;
    // Moves one row less than a page, so a row of the old view stays in sight. With a page of 10,
    // Page Down on row 12 goes to row 21. The minimum of 1 keeps the keys working in a very low
    // window.
    case VK_PRIOR: go(row < 0 ? 0 : row - std::max(1, page - 1)); return;
    case VK_NEXT: go(row < 0 ? 0 : row + std::max(1, page - 1)); return;
    // The first press closes an open item, the next one goes to its parent. Right mirrors this:
    // open first, then go to the first child.
    case VK_LEFT: {
      Item* item = Find(*s, s->selected);
      if (!item) return;
      if (Expanded(*item)) SetExpanded(tree, s, s->selected, false, true);
      else if (item->parent) Select(tree, s, item->parent, TVC_BYKEYBOARD);
      return;
    }
    case VK_RIGHT: {
      Item* item = Find(*s, s->selected);
      if (!item || !HasButton(*item)) return;
      if (!Expanded(*item)) SetExpanded(tree, s, s->selected, true, true);
      else if (!item->children.empty()) Select(tree, s, item->children.front(), TVC_BYKEYBOARD);
      return;
    }
    default:
      return;
  }
}

void ButtonDown(HWND tree, const std::shared_ptr<TreeState>& s, UINT message, POINT p) {
  // Comes before the hit test, because the focus notification may change the rows.
  if (GetFocus() != tree) SetFocus(tree);
  Id hit = 0;
  UINT where = HitTest(tree, *s, p, hit);
  // A button toggles at once; the click still ends with NM_CLICK on the release.
  if (message == WM_LBUTTONDOWN && where == TVHT_ONITEMBUTTON) {
    Toggle(tree, s, hit);
    where = 0;
  }
  s->pressed = message;
  s->pressPoint = p;
  // Only a press on the image or label can later select or drag an item.
  s->pressItem = (where & TVHT_ONITEM) ? hit : 0;
  // Keeps the moves and the release coming to the tree when the pointer leaves it; without this a
  // press could stay pending.
  SetCapture(tree);
}

void ButtonUp(HWND tree, const std::shared_ptr<TreeState>& s, UINT message) {
  const UINT down = message == WM_LBUTTONUP ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
  // Ignores a release that does not belong to the recorded press, for example after a drag began
  // or after a double click.
  if (s->pressed != down) return;
  const Id item = s->pressItem;
  // The press is cleared before the capture is released and before the parent is notified, so
  // messages arriving during either find no press. The item lives on in the local copy.
  s->pressed = 0;
  s->pressItem = 0;
  if (GetCapture() == tree) ReleaseCapture();
  if (down == WM_RBUTTONDOWN) {
    // A non-zero answer means the parent has dealt with the click, and no context menu is asked
    // for. The position is in screen coordinates, as WM_CONTEXTMENU expects. A right click does
    // not change the selection.
    if (NotifySimple(tree, NM_RCLICK) == 0) {
      const DWORD pos = GetMessagePos();
      SendMessageW(tree, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree), static_cast<LPARAM>(pos));
    }
    return;
  }
  // NM_CLICK comes before the click selects (the parent sees the old selection).
  if (NotifySimple(tree, NM_CLICK) == 0 && item && Find(*s, item)) Select(tree, s, item, TVC_BYMOUSE);
}

void MouseMove(HWND tree, const std::shared_ptr<TreeState>& s, POINT p) {
  if (!s->pressed) return;
  // Small movements still count as a click. The drag starts once either direction goes beyond the
  // system's limit.
  if (std::abs(p.x - s->pressPoint.x) <= GetSystemMetrics(SM_CXDRAG) &&
      std::abs(p.y - s->pressPoint.y) <= GetSystemMetrics(SM_CYDRAG))
    return;
  const UINT down = s->pressed;
  const Id item = s->pressItem;
  // Ends the press, so the later release sends no NM_CLICK and selects nothing. This also holds
  // for a drag from empty space, which is not reported.
  s->pressed = 0;
  s->pressItem = 0;
  if (GetCapture() == tree) ReleaseCapture();
  if (item && Find(*s, item))
    NotifyTree(tree, *s, down == WM_LBUTTONDOWN ? TVN_BEGINDRAGW : TVN_BEGINRDRAGW, 0, 0, item, s->pressPoint);
}

void VScroll(HWND tree, TreeState& s, WPARAM wParam) {
  const int page = PageRows(tree, s);
  switch (LOWORD(wParam)) {
    case SB_LINEUP: ScrollTo(tree, s, s.top - 1); break;
    case SB_LINEDOWN: ScrollTo(tree, s, s.top + 1); break;
    case SB_PAGEUP: ScrollTo(tree, s, s.top - page); break;
    case SB_PAGEDOWN: ScrollTo(tree, s, s.top + page); break;
    case SB_TOP: ScrollTo(tree, s, 0); break;
    // The row count lies past the last valid position; ScrollTo cuts it down to the last full
    // page.
    case SB_BOTTOM: ScrollTo(tree, s, static_cast<int>(Rows(s).size())); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: ScrollTo(tree, s, static_cast<short>(HIWORD(wParam))); break;
    default: break;
  }
}

void MouseWheel(HWND tree, TreeState& s, int delta) {
  // Used if the system setting can't be read.
  UINT lines = 3;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  s.wheel += delta;
  // Division rounds towards zero and the rest is kept with its sign. With 120 per notch, two
  // deltas of 60 make one step, while -150 makes one step down and leaves -30. A positive delta
  // scrolls up.
  const int steps = s.wheel / WHEEL_DELTA;
  if (steps == 0) return;
  s.wheel -= steps * WHEEL_DELTA;
  ScrollTo(tree, s, s.top - steps * static_cast<int>(lines));
}

LRESULT CALLBACK TreeProc(HWND tree, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    // Done first, because a window without a state has its messages passed to DefWindowProcW.
    g_states.Share(tree);
    return DefWindowProcW(tree, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    // The state leaves the table here, later than WM_DESTROY, which still needs it. A handler
    // further up the call stack keeps its own shared_ptr and can finish.
    g_states.Erase(tree);
    return DefWindowProcW(tree, message, wParam, lParam);
  }
  std::shared_ptr<TreeState> s = StateOf(tree);
  if (!s) return DefWindowProcW(tree, message, wParam, lParam);
  switch (message) {
    case WM_DESTROY:
      // Deletes the items while the window still exists, so the parent gets TVN_DELETEITEMW for
      // each and can free its data.
      Delete(tree, s, TVI_ROOT);
      return 0;
    case WM_ERASEBKGND:
      // Paint fills the whole client area itself; erasing as well would cause flicker.
      return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return platform::ui::AnswerPaint(tree, message, wParam, Paint);
    case WM_SIZE:
      UpdateScrollBar(tree, *s);
      InvalidateRect(tree, nullptr, TRUE);
      return 0;
    case WM_STYLECHANGED:
      InvalidateRect(tree, nullptr, TRUE);
      return 0;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wParam);
      // The row height may follow the font, so the page size and the scroll position are worked
      // out again even if no repaint is asked for.
      UpdateScrollBar(tree, *s);
      if (lParam) InvalidateRect(tree, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s->font);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
      s->focused = true;
      if (s->selected) InvalidateRow(tree, *s, s->selected);
      NotifySimple(tree, NM_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
      if (s->selected) InvalidateRow(tree, *s, s->selected);
      NotifySimple(tree, NM_KILLFOCUS);
      return 0;
    case WM_KEYDOWN:
      Key(tree, s, static_cast<UINT>(wParam));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      ButtonDown(tree, s, message, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      ButtonUp(tree, s, message);
      return 0;
    case WM_MOUSEMOVE:
      MouseMove(tree, s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the capture, so the release may never arrive here and the press is
      // dropped. If the tree itself takes the capture again, the press stays.
      if (reinterpret_cast<HWND>(lParam) != tree) {
        s->pressed = 0;
        s->pressItem = 0;
      }
      return 0;
    // Arrives in place of the second button down, so it must toggle the button itself or quick
    // clicks would be lost. It records no press, and the release that follows sends no second
    // NM_CLICK.
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != tree) SetFocus(tree);
      Id hit = 0;
      const UINT where = HitTest(tree, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, hit);
      if (where == TVHT_ONITEMBUTTON) {
        Toggle(tree, s, hit);
      } else if (where & TVHT_ONITEM) {
        if (NotifySimple(tree, NM_DBLCLK) == 0) Toggle(tree, s, hit);
      }
      return 0;
    }
    case WM_VSCROLL:
      VScroll(tree, *s, wParam);
      return 0;
    case WM_MOUSEWHEEL:
      MouseWheel(tree, *s, GET_WHEEL_DELTA_WPARAM(wParam));
      return 0;

    case TVM_INSERTITEMW:
      return reinterpret_cast<LRESULT>(Insert(tree, *s, reinterpret_cast<const TVINSERTSTRUCTW*>(lParam)));
    case TVM_DELETEITEM:
      return Delete(tree, s, reinterpret_cast<HTREEITEM>(lParam));
    case TVM_EXPAND:
      return ExpandByMessage(tree, s, IdOf(reinterpret_cast<HTREEITEM>(lParam)), static_cast<UINT>(wParam));
    case TVM_GETITEMRECT:
      return ItemRect(tree, *s, reinterpret_cast<RECT*>(lParam), wParam != 0);
    case TVM_GETCOUNT:
      return static_cast<LRESULT>(s->items.size());
    case TVM_GETINDENT:
      return s->indent;
    case TVM_SETINDENT:
      // The column must be wider than the button, so smaller values are raised to 11.
      s->indent = std::max(static_cast<int>(wParam), kButtonSize + 2);
      InvalidateRect(tree, nullptr, TRUE);
      return 0;
    case TVM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(wParam == TVSIL_STATE ? s->stateImages : wParam == TVSIL_NORMAL ? s->images : nullptr);
    case TVM_SETIMAGELIST: {
      HIMAGELIST* slot = wParam == TVSIL_NORMAL ? &s->images : wParam == TVSIL_STATE ? &s->stateImages : nullptr;
      if (!slot) return 0;
      HIMAGELIST previous = *slot;
      *slot = reinterpret_cast<HIMAGELIST>(lParam);
      // New images may change the row height, so the scroll bar is updated as well as the picture.
      // The previous list goes back to the caller and is not destroyed.
      Changed(tree, *s);
      return reinterpret_cast<LRESULT>(previous);
    }
    case TVM_GETNEXTITEM:
      return reinterpret_cast<LRESULT>(NextItem(*s, static_cast<UINT>(wParam), reinterpret_cast<HTREEITEM>(lParam)));
    case TVM_SELECTITEM: {
      HTREEITEM item = reinterpret_cast<HTREEITEM>(lParam);
      if (item && !Find(*s, item)) return FALSE;
      switch (wParam) {
        case TVGN_CARET:
          return Select(tree, s, IdOf(item), TVC_UNKNOWN);
        case TVGN_FIRSTVISIBLE: {
          if (!item) return FALSE;
          // Opens the ancestors first, as the item may have no row yet. It then goes to the top as
          // far as the last page allows: with 10 rows and a page of 4, row 8 gives top 6.
          EnsureVisible(tree, s, IdOf(item));
          const int row = RowOf(Rows(*s), IdOf(item));
          if (row >= 0) ScrollTo(tree, *s, row);
          return TRUE;
        }
        case TVGN_DROPHILITE:
          return TRUE;
        default:
          return FALSE;
      }
    }
    case TVM_GETVISIBLECOUNT:
      // Whole rows only, and 0 if not even one fits, unlike PageRows, which answers at least 1.
      return ClientHeight(tree) / ItemHeight(tree, *s);
    case TVM_HITTEST: {
      auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
      if (!info) return 0;
      Id hit = 0;
      info->flags = HitTest(tree, *s, info->pt, hit);
      info->hItem = Handle(hit);
      return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_ENSUREVISIBLE: {
      HTREEITEM item = reinterpret_cast<HTREEITEM>(lParam);
      return Find(*s, item) ? EnsureVisible(tree, s, IdOf(item)) : FALSE;
    }
    case TVM_SETITEMHEIGHT: {
      const int previous = ItemHeight(tree, *s);
      // Read as a signed 16-bit value, so that -1 is recognised and returns to the automatic
      // height.
      const int height = static_cast<short>(LOWORD(wParam));
      s->itemHeight = height > 0 ? height : 0;
      Changed(tree, *s);
      return previous;
    }
    case TVM_GETITEMHEIGHT:
      return ItemHeight(tree, *s);
    case TVM_GETITEMW:
      return GetItem(*s, reinterpret_cast<TVITEMW*>(lParam));
    case TVM_SETITEMW: {
      const auto* in = reinterpret_cast<const TVITEMW*>(lParam);
      Item* item = in ? Find(*s, in->hItem) : nullptr;
      if (!item) return FALSE;
      ApplyItem(*item, *in);
      Changed(tree, *s);
      return TRUE;
    }
    default:
      return DefWindowProcW(tree, message, wParam, lParam);
  }
}

// Registered when the library loads, as Windows has its common classes once they are loaded.
const bool g_registered = (platform::ui::RegisterTreeViewClass(), true);

}  // namespace

namespace platform::ui {

// Runs when the library loads, through the initialiser above, and can be called again; the
// once_flag goes along so that the class is registered a single time.
void RegisterTreeViewClass() {
  static std::once_flag once;
  // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive at all. CS_GLOBALCLASS makes the class
  // usable from other modules of the process.
  RegisterControlClass(once, {.name = WC_TREEVIEWW, .proc = TreeProc, .style = CS_GLOBALCLASS | CS_DBLCLKS, .cursor = IDC_ARROW});
}

}  // namespace platform::ui
