// The WTL wrappers of the common controls: thin classes over a window handle that send the
// controls' messages. Each control's part is one section.
#pragma once

#include "platform/ui/controls/CommCtrl.h"
#include "platform/win32/AtlWindow.h"

// ---- tree view ----
#include "platform/ui/controls/TreeView.h"
#include "platform/ui/gdi/ImageList.h"

namespace WTL {

// CTreeViewCtrlT: the tree-view messages on a window handle, with handles for items.
template <class TBase>
class CTreeViewCtrlT : public TBase {
 public:
  // Also the default constructor: a wrapper may start with a null handle and be bound later by
  // assignment. The implicit conversion lets a plain HWND be passed where a wrapper is expected.
  CTreeViewCtrlT(HWND hWnd = nullptr) : TBase(hWnd) {}
  // Rebinds the wrapper by storing the new handle only. The window it pointed to before gets no
  // message and goes on existing.
  CTreeViewCtrlT& operator=(HWND hWnd) {
    this->m_hWnd = hWnd;
    return *this;
  }
  static LPCWSTR GetWndClassName() { return WC_TREEVIEWW; }
  // Supplies the control's class name so that callers pass only the parent and the window
  // settings. The style default is 0, so WS_CHILD, WS_VISIBLE and the TVS_ styles have to come
  // from the caller.
  HWND Create(HWND parent, ATL::_U_RECT rect = nullptr, LPCWSTR windowName = nullptr, DWORD style = 0,
              DWORD exStyle = 0, ATL::_U_MENUorID menuOrId = 0U, LPVOID createParam = nullptr) {
    return TBase::Create(GetWndClassName(), parent, rect, windowName, style, exStyle, menuOrId, createParam);
  }

  HTREEITEM InsertItem(LPTVINSERTSTRUCTW insert) {
    return reinterpret_cast<HTREEITEM>(this->SendMessage(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(insert)));
  }
  // The overloads that take text end up here. The mask decides which members the control reads: a
  // param passed without TVIF_PARAM, or a state without TVIF_STATE, is ignored.
  HTREEITEM InsertItem(UINT mask, LPCWSTR text, int image, int selectedImage, UINT state, UINT stateMask,
                       LPARAM param, HTREEITEM parent, HTREEITEM after) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = mask;
    // The structure serves reading and writing, so its text pointer is not const. An insertion
    // only reads the text.
    insert.item.pszText = const_cast<LPWSTR>(text);
    insert.item.iImage = image;
    insert.item.iSelectedImage = selectedImage;
    insert.item.state = state;
    insert.item.stateMask = stateMask;
    insert.item.lParam = param;
    return InsertItem(&insert);
  }
  // The zeros for state, state mask and param have no effect, because their bits are left out of
  // the mask.
  HTREEITEM InsertItem(LPCWSTR text, int image, int selectedImage, HTREEITEM parent, HTREEITEM after) {
    return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, text, image, selectedImage, 0, 0, 0, parent, after);
  }
  HTREEITEM InsertItem(LPCWSTR text, HTREEITEM parent, HTREEITEM after) {
    return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, after);
  }
  // The control removes the item's whole subtree with it, so handles of descendants die too.
  BOOL DeleteItem(HTREEITEM item) {
    return static_cast<BOOL>(this->SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)));
  }
  // TVI_ROOT is the invisible parent of the top-level items, so deleting it empties the tree.
  BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
  // The code picks the action: TVE_EXPAND, TVE_COLLAPSE or TVE_TOGGLE.
  BOOL Expand(HTREEITEM item, UINT code = TVE_EXPAND) {
    return static_cast<BOOL>(this->SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)));
  }
  BOOL EnsureVisible(HTREEITEM item) {
    return static_cast<BOOL>(this->SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item)));
  }
  // The code decides what selecting means to the control: TVGN_CARET moves the selection,
  // TVGN_FIRSTVISIBLE only scrolls the item to the top, and TVGN_DROPHILITE marks a drop target.
  BOOL Select(HTREEITEM item, UINT code) {
    return static_cast<BOOL>(this->SendMessage(TVM_SELECTITEM, code, reinterpret_cast<LPARAM>(item)));
  }
  BOOL SelectItem(HTREEITEM item) { return Select(item, TVGN_CARET); }
  BOOL SelectSetFirstVisible(HTREEITEM item) { return Select(item, TVGN_FIRSTVISIBLE); }

  // Every navigation method below is this message with another relation code. The answer is null
  // when there is no such item, which is how a walk over siblings or parents ends. For the root,
  // the caret and the first visible item the control needs no starting item, so those callers pass
  // null.
  HTREEITEM GetNextItem(HTREEITEM item, UINT code) const {
    return reinterpret_cast<HTREEITEM>(this->SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
  }
  HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
  HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
  HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
  HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
  HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
  HTREEITEM GetNextVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXTVISIBLE); }
  HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
  // Asks for the item's child count member, which the control uses as a flag, so only zero or
  // non-zero matters. FALSE also covers an item that could not be read.
  BOOL ItemHasChildren(HTREEITEM item) const {
    TVITEMW tv{};
    tv.mask = TVIF_HANDLE | TVIF_CHILDREN;
    tv.hItem = item;
    return GetItem(&tv) && tv.cChildren != 0;
  }

  // The caller fills in the point, in client coordinates; the control writes the flags and the
  // item into the same structure.
  HTREEITEM HitTest(TVHITTESTINFO* info) const {
    return reinterpret_cast<HTREEITEM>(this->SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
  }
  // The flags tell which portion of the item, or which side outside the client area, was hit. They
  // are worth reading even when the returned item is null; pass null for flags to do without them.
  HTREEITEM HitTest(POINT point, UINT* flags) const {
    TVHITTESTINFO info{point, 0, nullptr};
    HTREEITEM item = HitTest(&info);
    if (flags) *flags = info.flags;
    return item;
  }
  // TVM_GETITEMRECT takes its input and output in one buffer: the item handle has to be stored at
  // the start of the rectangle before sending, and the control then overwrites it with the
  // coordinates. FALSE means a null rect or an item that is not visible, and then the rectangle
  // may still begin with the handle's bytes, so check the result first.
  BOOL GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const {
    if (!rect) return FALSE;
    *reinterpret_cast<HTREEITEM*>(rect) = item;
    return static_cast<BOOL>(this->SendMessage(TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(rect)));
  }

  // Answers the list that was set before, for the caller to restore or destroy. The tree view does
  // not destroy its image lists, so the new one must live as long as the control uses it.
  CImageList SetImageList(HIMAGELIST list, int type = TVSIL_NORMAL) {
    return CImageList(reinterpret_cast<HIMAGELIST>(this->SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(type),
                                                                      reinterpret_cast<LPARAM>(list))));
  }
  CImageList GetImageList(int type = TVSIL_NORMAL) const {
    return CImageList(reinterpret_cast<HIMAGELIST>(this->SendMessage(TVM_GETIMAGELIST, static_cast<WPARAM>(type), 0)));
  }

  // The caller sets the mask and, with TVIF_HANDLE, the item. The getters below build on this call
  // and treat a FALSE from it as their failure case.
  BOOL GetItem(LPTVITEMW item) const {
    return static_cast<BOOL>(this->SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item)));
  }
  BOOL SetItem(LPTVITEMW item) {
    return static_cast<BOOL>(this->SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(item)));
  }
  // Both images are written together, so to change one of them read the pair first with
  // GetItemImage.
  BOOL SetItemImage(HTREEITEM item, int image, int selectedImage) {
    TVITEMW tv{};
    tv.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    tv.hItem = item;
    tv.iImage = image;
    tv.iSelectedImage = selectedImage;
    return SetItem(&tv);
  }
  BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
    TVITEMW tv{};
    tv.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    tv.hItem = item;
    const BOOL ok = GetItem(&tv);
    // On failure the caller's variables keep the values they had.
    if (ok) {
      image = tv.iImage;
      selectedImage = tv.iSelectedImage;
    }
    return ok;
  }
  // A 0 can be the stored value or a failed read; the two look the same here.
  DWORD_PTR GetItemData(HTREEITEM item) const {
    TVITEMW tv{};
    tv.mask = TVIF_HANDLE | TVIF_PARAM;
    tv.hItem = item;
    return GetItem(&tv) ? static_cast<DWORD_PTR>(tv.lParam) : 0;
  }
  BOOL SetItemData(HTREEITEM item, DWORD_PTR data) {
    TVITEMW tv{};
    tv.mask = TVIF_HANDLE | TVIF_PARAM;
    tv.hItem = item;
    tv.lParam = static_cast<LPARAM>(data);
    return SetItem(&tv);
  }
  // The size is in characters and includes the terminating null, so longer text is cut to max - 1
  // characters.
  BOOL GetItemText(HTREEITEM item, LPWSTR text, int max) const {
    TVITEMW tv{};
    tv.mask = TVIF_HANDLE | TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = max;
    return GetItem(&tv);
  }
  BOOL SetItemText(HTREEITEM item, LPCWSTR text) {
    TVITEMW tv{};
    tv.mask = TVIF_HANDLE | TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = const_cast<LPWSTR>(text);
    return SetItem(&tv);
  }
  // Answers only the state bits asked for. The control may return others as well, hence the second
  // masking: with mask TVIS_EXPANDED (0x20) and a returned state of 0x22, the result is 0x20.
  UINT GetItemState(HTREEITEM item, UINT mask) const {
    TVITEMW tv{};
    tv.mask = TVIF_HANDLE | TVIF_STATE;
    tv.hItem = item;
    tv.stateMask = mask;
    return GetItem(&tv) ? (tv.state & mask) : 0;
  }
  // Counts the items of the whole tree, not just the expanded or displayed ones.
  UINT GetCount() const { return static_cast<UINT>(this->SendMessage(TVM_GETCOUNT, 0, 0)); }
  // The number of items that fit fully in the client area, which can be more than the tree
  // contains.
  UINT GetVisibleCount() const { return static_cast<UINT>(this->SendMessage(TVM_GETVISIBLECOUNT, 0, 0)); }
  UINT GetIndent() const { return static_cast<UINT>(this->SendMessage(TVM_GETINDENT, 0, 0)); }
  int GetItemHeight() const { return static_cast<int>(this->SendMessage(TVM_GETITEMHEIGHT, 0, 0)); }
};

typedef CTreeViewCtrlT<ATL::CWindow> CTreeViewCtrl;

// Declared ahead because the item class points to the tree class and the tree class returns items.
// The item's member bodies need the full tree type only when they are instantiated.
template <class TBase>
class CTreeViewCtrlExT;

// An item of a CTreeViewCtrlEx: the handle and its tree, with the item operations as members.
template <class TBase>
class CTreeItemT {
 public:
  // The control's own handle for the item. It is a plain value that nothing here resets when the
  // item is deleted.
  HTREEITEM m_hTreeItem = nullptr;
  // Not owned. It points to the wrapper object, not to the window, so that object must stay alive
  // and in place while items made from it are in use.
  CTreeViewCtrlExT<TBase>* m_pTreeView = nullptr;

  // A default-built item has neither handle nor tree. IsNull and the conversion work on it, but
  // the members below go through m_pTreeView and need a tree.
  CTreeItemT(HTREEITEM item = nullptr, CTreeViewCtrlExT<TBase>* tree = nullptr) : m_hTreeItem(item), m_pTreeView(tree) {}
  // Lets an item be passed wherever an HTREEITEM parameter is expected, for instance as the parent
  // of an insertion, and be compared with null.
  operator HTREEITEM() const { return m_hTreeItem; }
  bool IsNull() const { return m_hTreeItem == nullptr; }

  // The navigation members answer an item of the same tree even when nothing was found. Loop until
  // IsNull, not until the tree pointer is null.
  CTreeItemT GetChild() const { return Wrap(m_pTreeView->GetChildItem(m_hTreeItem)); }
  CTreeItemT GetNextSibling() const { return Wrap(m_pTreeView->GetNextSiblingItem(m_hTreeItem)); }
  CTreeItemT GetPrevSibling() const { return Wrap(m_pTreeView->GetPrevSiblingItem(m_hTreeItem)); }
  CTreeItemT GetParent() const { return Wrap(m_pTreeView->GetParentItem(m_hTreeItem)); }
  BOOL HasChildren() const { return m_pTreeView->ItemHasChildren(m_hTreeItem); }
  // The object keeps its old handle afterwards, so neither it nor its copies may be used to reach
  // the item again.
  BOOL Delete() { return m_pTreeView->DeleteItem(m_hTreeItem); }
  BOOL Expand(UINT code = TVE_EXPAND) { return m_pTreeView->Expand(m_hTreeItem, code); }
  BOOL Select() { return m_pTreeView->SelectItem(m_hTreeItem); }
  BOOL EnsureVisible() { return m_pTreeView->EnsureVisible(m_hTreeItem); }
  BOOL SetImage(int image, int selectedImage) { return m_pTreeView->SetItemImage(m_hTreeItem, image, selectedImage); }
  DWORD_PTR GetData() const { return m_pTreeView->GetItemData(m_hTreeItem); }
  BOOL SetData(DWORD_PTR data) { return m_pTreeView->SetItemData(m_hTreeItem, data); }
  // Appends a last child under this item. The one image index serves both the normal and the
  // selected state.
  CTreeItemT AddTail(LPCWSTR text, int image) {
    return Wrap(m_pTreeView->InsertItem(text, image, image, m_hTreeItem, TVI_LAST));
  }

 private:
  CTreeItemT Wrap(HTREEITEM item) const { return CTreeItemT(item, m_pTreeView); }
};

// CTreeViewCtrlExT: the same messages, answering CTreeItem objects.
template <class TBase>
class CTreeViewCtrlExT : public CTreeViewCtrlT<TBase> {
 public:
  using Base = CTreeViewCtrlT<TBase>;
  using Item = CTreeItemT<TBase>;
  CTreeViewCtrlExT(HWND hWnd = nullptr) : Base(hWnd) {}
  // Needed although the base has one: a derived class's own assignment operators hide those it
  // inherits.
  CTreeViewCtrlExT& operator=(HWND hWnd) {
    this->m_hWnd = hWnd;
    return *this;
  }

  // Declaring any InsertItem here hides the base's overloads, so each one is repeated. The base
  // versions call each other on plain handles, and the result is wrapped once, at this level.
  Item InsertItem(LPTVINSERTSTRUCTW insert) { return Item(Base::InsertItem(insert), this); }
  Item InsertItem(UINT mask, LPCWSTR text, int image, int selectedImage, UINT state, UINT stateMask, LPARAM param,
                  HTREEITEM parent, HTREEITEM after) {
    return Item(Base::InsertItem(mask, text, image, selectedImage, state, stateMask, param, parent, after), this);
  }
  Item InsertItem(LPCWSTR text, int image, int selectedImage, HTREEITEM parent, HTREEITEM after) {
    return Item(Base::InsertItem(text, image, selectedImage, parent, after), this);
  }
  Item InsertItem(LPCWSTR text, HTREEITEM parent, HTREEITEM after) {
    return Item(Base::InsertItem(text, parent, after), this);
  }
  Item GetRootItem() const { return Wrap(Base::GetRootItem()); }
  Item GetChildItem(HTREEITEM item) const { return Wrap(Base::GetChildItem(item)); }
  Item GetNextSiblingItem(HTREEITEM item) const { return Wrap(Base::GetNextSiblingItem(item)); }
  Item GetPrevSiblingItem(HTREEITEM item) const { return Wrap(Base::GetPrevSiblingItem(item)); }
  Item GetParentItem(HTREEITEM item) const { return Wrap(Base::GetParentItem(item)); }
  Item GetSelectedItem() const { return Wrap(Base::GetSelectedItem()); }
  Item GetFirstVisibleItem() const { return Wrap(Base::GetFirstVisibleItem()); }
  Item GetNextVisibleItem(HTREEITEM item) const { return Wrap(Base::GetNextVisibleItem(item)); }
  Item HitTest(TVHITTESTINFO* info) const { return Wrap(Base::HitTest(info)); }
  Item HitTest(POINT point, UINT* flags) const { return Wrap(Base::HitTest(point, flags)); }

 private:
  // An item holds a non-const tree pointer because it can also change the tree, while the
  // navigation methods are const. The cast bridges the two, so an item obtained from a const tree
  // can still modify it.
  Item Wrap(HTREEITEM item) const { return Item(item, const_cast<CTreeViewCtrlExT*>(this)); }
};

typedef CTreeViewCtrlExT<ATL::CWindow> CTreeViewCtrlEx;
typedef CTreeItemT<ATL::CWindow> CTreeItem;

}  // namespace WTL

// ---- combo box ----
#include <string>

#include "platform/ui/controls/ComboBox.h"

namespace WTL {

// Combo box messages on a window handle. Entries are addressed by zero-based index, and failures
// come back as CB_ERR, which is -1.
template <class TBase>
class CComboBoxT : public TBase {
 public:
  CComboBoxT(HWND hWnd = nullptr) : TBase(hWnd) {}
  CComboBoxT& operator=(HWND hWnd) {
    this->m_hWnd = hWnd;
    return *this;
  }
  static LPCWSTR GetWndClassName() { return WC_COMBOBOXW; }
  HWND Create(HWND parent, ATL::_U_RECT rect = nullptr, LPCWSTR windowName = nullptr, DWORD style = 0,
              DWORD exStyle = 0, ATL::_U_MENUorID menuOrId = 0U, LPVOID createParam = nullptr) {
    return TBase::Create(GetWndClassName(), parent, rect, windowName, style, exStyle, menuOrId, createParam);
  }

  int GetCount() const { return static_cast<int>(this->SendMessage(CB_GETCOUNT, 0, 0)); }
  // CB_ERR when no entry is selected, which includes text typed into the edit field that was not
  // picked from the list.
  int GetCurSel() const { return static_cast<int>(this->SendMessage(CB_GETCURSEL, 0, 0)); }
  // An index of -1 clears the selection. The control sends no CBN_SELCHANGE for a change made this
  // way, so the caller must do any follow-up work itself.
  int SetCurSel(int index) { return static_cast<int>(this->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index), 0)); }
  // Answers the index the entry got. With CBS_SORT that need not be the end of the list, so use
  // the answer when attaching data with SetItemData.
  int AddString(LPCWSTR text) { return static_cast<int>(this->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  // Entries after the deleted one move down by one, so delete several from the highest index to
  // the lowest. Answers how many entries remain.
  int DeleteString(UINT index) { return static_cast<int>(this->SendMessage(CB_DELETESTRING, index, 0)); }
  void ResetContent() { this->SendMessage(CB_RESETCONTENT, 0, 0); }
  int GetLBTextLen(int index) const { return static_cast<int>(this->SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0)); }
  // The buffer must hold GetLBTextLen(index) + 1 characters.
  int GetLBText(int index, LPWSTR buffer) const {
    return static_cast<int>(this->SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
  }
  // The entry's text; false (and text empty) for an index that is not there.
  bool GetLBText(int index, std::wstring& text) const {
    text.clear();
    const int length = GetLBTextLen(index);
    if (length == CB_ERR) return false;
    // Makes room for the terminating null that the control writes, which the second resize cuts
    // off again. For the entry "abc" the length is 3, the buffer has 4 characters, and the result
    // has 3.
    text.resize(static_cast<size_t>(length) + 1);
    GetLBText(index, text.data());
    text.resize(static_cast<size_t>(length));
    return true;
  }
  // A failure is CB_ERR converted to DWORD_PTR, so a stored value with every bit set cannot be
  // told from an error.
  DWORD_PTR GetItemData(int index) const {
    return static_cast<DWORD_PTR>(this->SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
  }
  int SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(this->SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
  }
  // index -1: the selection field.
  int GetItemHeight(int index) const {
    return static_cast<int>(this->SendMessage(CB_GETITEMHEIGHT, static_cast<WPARAM>(index), 0));
  }
  void ShowDropDown(BOOL show = TRUE) { this->SendMessage(CB_SHOWDROPDOWN, show, 0); }
  BOOL GetDroppedState() const { return static_cast<BOOL>(this->SendMessage(CB_GETDROPPEDSTATE, 0, 0)); }
  // Deletes the selected text in the edit field, as WM_CLEAR does. The entries stay; ResetContent
  // is what removes them.
  void Clear() { this->SendMessage(WM_CLEAR, 0, 0); }
};
typedef CComboBoxT<ATL::CWindow> CComboBox;

}  // namespace WTL

// ---- IP-address field ----
#include "platform/ui/controls/IpAddress.h"

namespace WTL {

// The four-field address control on a window handle. An address travels as one DWORD with the
// first field in the highest byte: fields 1, 2, 3 and 4 become 0x01020304.
template <class TBase>
class CIPAddressCtrlT : public TBase {
 public:
  CIPAddressCtrlT(HWND hWnd = nullptr) : TBase(hWnd) {}
  CIPAddressCtrlT& operator=(HWND hWnd) {
    this->m_hWnd = hWnd;
    return *this;
  }
  static LPCWSTR GetWndClassName() { return WC_IPADDRESSW; }
  HWND Create(HWND parent, ATL::_U_RECT rect = nullptr, LPCWSTR windowName = nullptr, DWORD style = 0,
              DWORD exStyle = 0, ATL::_U_MENUorID menuOrId = 0U, LPVOID createParam = nullptr) {
    return TBase::Create(GetWndClassName(), parent, rect, windowName, style, exStyle, menuOrId, createParam);
  }

  // The number of fields that are not blank.
  int GetAddress(DWORD& address) const {
    return static_cast<int>(this->SendMessage(IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)));
  }
  // Same message as the overload above, for callers that already hold a pointer. A result of 4
  // means that every field is filled in; a smaller one marks a partly blank address.
  int GetAddress(LPDWORD address) const {
    return static_cast<int>(this->SendMessage(IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(address)));
  }
  void SetAddress(DWORD address) { this->SendMessage(IPM_SETADDRESS, 0, static_cast<LPARAM>(address)); }
};
typedef CIPAddressCtrlT<ATL::CWindow> CIPAddressCtrl;

}  // namespace WTL

// ---- date-time picker ----
#include "platform/ui/controls/DateTimePicker.h"

namespace WTL {

// Date and time picker messages on a window handle. Values are exchanged as SYSTEMTIME structures.
template <class TBase>
class CDateTimePickerCtrlT : public TBase {
 public:
  CDateTimePickerCtrlT(HWND hWnd = nullptr) : TBase(hWnd) {}
  CDateTimePickerCtrlT& operator=(HWND hWnd) {
    this->m_hWnd = hWnd;
    return *this;
  }
  static LPCWSTR GetWndClassName() { return DATETIMEPICK_CLASSW; }
  HWND Create(HWND parent, ATL::_U_RECT rect = nullptr, LPCWSTR windowName = nullptr, DWORD style = 0,
              DWORD exStyle = 0, ATL::_U_MENUorID menuOrId = 0U, LPVOID createParam = nullptr) {
    return TBase::Create(GetWndClassName(), parent, rect, windowName, style, exStyle, menuOrId, createParam);
  }

  // GDT_VALID, or GDT_ERROR.
  DWORD GetSystemTime(LPSYSTEMTIME time) const {
    return static_cast<DWORD>(this->SendMessage(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(time)));
  }
  // GDT_VALID sets the given time. GDT_NONE clears the control's check box and ignores the time,
  // which works only with the DTS_SHOWNONE style.
  BOOL SetSystemTime(DWORD flags, LPSYSTEMTIME time) {
    return static_cast<BOOL>(this->SendMessage(DTM_SETSYSTEMTIME, flags, reinterpret_cast<LPARAM>(time)));
  }
};
typedef CDateTimePickerCtrlT<ATL::CWindow> CDateTimePickerCtrl;

}  // namespace WTL

// ---- progress bar ----
namespace WTL {

// Progress bar messages on a window handle. The methods that move the bar or change its step
// answer the previous value, not the new one.
template <class TBase>
class CProgressBarCtrlT : public TBase {
 public:
  CProgressBarCtrlT(HWND hWnd = nullptr) : TBase(hWnd) {}
  CProgressBarCtrlT& operator=(HWND hWnd) {
    this->m_hWnd = hWnd;
    return *this;
  }
  static LPCWSTR GetWndClassName() { return PROGRESS_CLASSW; }
  HWND Create(HWND parent, ATL::_U_RECT rect = nullptr, LPCWSTR windowName = nullptr, DWORD style = 0,
              DWORD exStyle = 0, ATL::_U_MENUorID menuOrId = 0U, LPVOID createParam = nullptr) {
    return TBase::Create(GetWndClassName(), parent, rect, windowName, style, exStyle, menuOrId, createParam);
  }

  // Both limits are packed into 16 bits each, so larger values lose their upper bits: 70000 would
  // arrive as 4464. Use SetRange32 for those. The answer packs the previous limits the same way,
  // low limit in the low word.
  DWORD SetRange(int low, int high) {
    return static_cast<DWORD>(this->SendMessage(PBM_SETRANGE, 0, MAKELPARAM(low, high)));
  }
  // Carries each limit in a parameter of its own, so they keep 32 bits. The returned previous
  // limits are still cut to 16 bits each.
  DWORD SetRange32(int low, int high) { return static_cast<DWORD>(this->SendMessage(PBM_SETRANGE32, low, high)); }
  // The structure receives both limits, so the TRUE, which only chooses the limit in the message's
  // return value, does not matter here.
  void GetRange(PPBRANGE range) const { this->SendMessage(PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(range)); }
  // TRUE asks for the low limit and FALSE for the high one; the null structure pointer makes the
  // return value the only answer.
  int GetRangeLimit(BOOL low) const { return static_cast<int>(this->SendMessage(PBM_GETRANGE, low, 0)); }
  int GetPos() const { return static_cast<int>(this->SendMessage(PBM_GETPOS, 0, 0)); }
  int SetPos(int pos) { return static_cast<int>(this->SendMessage(PBM_SETPOS, pos, 0)); }
  int OffsetPos(int delta) { return static_cast<int>(this->SendMessage(PBM_DELTAPOS, delta, 0)); }
  int SetStep(int step) { return static_cast<int>(this->SendMessage(PBM_SETSTEP, step, 0)); }
  // Advances by the SetStep amount. Past the upper limit the bar starts again from the beginning,
  // unlike SetPos, which stops at the nearest limit.
  int StepIt() { return static_cast<int>(this->SendMessage(PBM_STEPIT, 0, 0)); }
};
typedef CProgressBarCtrlT<ATL::CWindow> CProgressBarCtrl;

}  // namespace WTL

// ---- status bar ----
#include <vector>

#ifndef ATL_IDW_STATUS_BAR
// A fallback for when no header included earlier has defined it.
// CMultiPaneStatusBarCtrlImpl::Create uses it as the default window id.
#define ATL_IDW_STATUS_BAR 0xE801
#endif

namespace WTL {

// Status bar messages on a window handle. Parts are addressed by zero-based index; the pane class
// further down puts ids on top of them.
template <class TBase>
class CStatusBarCtrlT : public TBase {
 public:
  CStatusBarCtrlT(HWND hWnd = nullptr) : TBase(hWnd) {}
  CStatusBarCtrlT& operator=(HWND hWnd) {
    this->m_hWnd = hWnd;
    return *this;
  }
  static LPCWSTR GetWndClassName() { return STATUSCLASSNAMEW; }
  HWND Create(HWND parent, ATL::_U_RECT rect = nullptr, LPCWSTR windowName = nullptr, DWORD style = 0,
              DWORD exStyle = 0, ATL::_U_MENUorID menuOrId = 0U, LPVOID createParam = nullptr) {
    return TBase::Create(GetWndClassName(), parent, rect, windowName, style, exStyle, menuOrId, createParam);
  }

  // Answers the number of parts the bar has, whatever count says; count only limits how many edges
  // are copied.
  int GetParts(int count, int* edges) const {
    return static_cast<int>(this->SendMessage(SB_GETPARTS, count, reinterpret_cast<LPARAM>(edges)));
  }
  // Each value is the right edge of a part in client coordinates, not a width; -1 extends the part
  // to the bar's right border.
  BOOL SetParts(int count, int* edges) {
    return static_cast<BOOL>(this->SendMessage(SB_SETPARTS, count, reinterpret_cast<LPARAM>(edges)));
  }
  // The buffer must hold three integers.
  BOOL GetBorders(int* borders) const {
    return static_cast<BOOL>(this->SendMessage(SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders)));
  }
  BOOL GetBorders(int& horizontal, int& vertical, int& spacing) const {
    // Zeroed first, so a failed call hands the caller zeros rather than stray values.
    int borders[3] = {};
    const BOOL done = GetBorders(borders);
    horizontal = borders[0];
    vertical = borders[1];
    spacing = borders[2];
    return done;
  }
  BOOL GetRect(int part, LPRECT rect) const {
    return static_cast<BOOL>(this->SendMessage(SB_GETRECT, part, reinterpret_cast<LPARAM>(rect)));
  }
  // The text and, in type, its SBT_ flags.
  int GetTextLength(int part, int* type = nullptr) const {
    // One answer carries two values: the length in the low word and the drawing type in the high
    // word. For 0x01000005 the type is 0x0100 (SBT_NOBORDERS) and the length 5.
    const DWORD answer = static_cast<DWORD>(this->SendMessage(SB_GETTEXTLENGTHW, part, 0));
    if (type) *type = static_cast<int>(HIWORD(answer));
    return static_cast<int>(LOWORD(answer));
  }
  // The message takes no buffer size. Size the buffer from GetTextLength for the same part, plus
  // one character for the null.
  int GetText(int part, LPWSTR text, int* type = nullptr) const {
    const DWORD answer = static_cast<DWORD>(this->SendMessage(SB_GETTEXTW, part, reinterpret_cast<LPARAM>(text)));
    if (type) *type = static_cast<int>(HIWORD(answer));
    return static_cast<int>(LOWORD(answer));
  }
  BOOL SetText(int part, LPCWSTR text, int type = 0) {
    // The part index fills the low byte and the SBT_ flags the next one: part 2 with SBT_POPOUT
    // (0x0200) gives 0x0202. A part above 255 would lose its upper bits.
    return static_cast<BOOL>(this->SendMessage(SB_SETTEXTW, (part & 0xFF) | (type & 0xFF00), reinterpret_cast<LPARAM>(text)));
  }
  void GetTipText(int part, LPWSTR text, int size) const {
    // The part goes in the low word and the buffer size, in characters, in the high word.
    this->SendMessage(SB_GETTIPTEXTW, MAKEWPARAM(part, size), reinterpret_cast<LPARAM>(text));
  }
  void SetTipText(int part, LPCWSTR text) { this->SendMessage(SB_SETTIPTEXTW, part, reinterpret_cast<LPARAM>(text)); }
  HICON GetIcon(int part) const { return reinterpret_cast<HICON>(this->SendMessage(SB_GETICON, part, 0)); }
  // A null icon removes the one the part shows.
  BOOL SetIcon(int part, HICON icon) {
    return static_cast<BOOL>(this->SendMessage(SB_SETICON, part, reinterpret_cast<LPARAM>(icon)));
  }
  // The new height shows only once the bar has been sent WM_SIZE.
  void SetMinHeight(int height) { this->SendMessage(SB_SETMINHEIGHT, height, 0); }
};
typedef CStatusBarCtrlT<ATL::CWindow> CStatusBarCtrl;

// A status bar window (a superclass of the system class) whose parts are named by pane ids.
// SetPanes gives the panes 100 pixels each and the last one the rest of the bar, until
// SetPaneWidths or SB_SETPARTS says otherwise. T declares its class with DECLARE_WND_SUPERCLASS
// (name, TBase::GetWndClassName()), as CMultiPaneStatusBarCtrl does.
template <class T, class TBase = CStatusBarCtrl>
class CMultiPaneStatusBarCtrlImpl : public ATL::CWindowImpl<T, TBase> {
 public:
  enum { kDefaultPaneWidth = 100 };
  // Position i holds the id of part i. Only SetPanes fills it, so parts changed directly with
  // SetParts leave it as it was.
  std::vector<int> m_panes;  // the pane ids, in part order

  // Empty, so messages pass on to the system status bar's own procedure. A derived class that
  // handles messages defines its own map.
  BEGIN_MSG_MAP(CMultiPaneStatusBarCtrlImpl)
  END_MSG_MAP()

  HWND Create(HWND parent, LPCWSTR text,
              DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | SBARS_SIZEGRIP,
              UINT id = ATL_IDW_STATUS_BAR) {
    // No real rectangle is needed, since the status bar control places and sizes itself along the
    // bottom of its parent.
    return ATL::CWindowImpl<T, TBase>::Create(parent, this->rcDefault, text, style, 0, id);
  }

  // Replaces the whole set of panes. Three ids give the widths 100, 100 and -1; a single id gives
  // one pane over the full bar. The limit of 256 is the control's own and matches the single byte
  // that SetText has for the part index.
  BOOL SetPanes(const int* ids, int count, bool setText = true) {
    if (count <= 0 || count > 256 || !ids) return FALSE;
    m_panes.assign(ids, ids + count);
    std::vector<int> widths(static_cast<size_t>(count), static_cast<int>(kDefaultPaneWidth));
    widths.back() = -1;
    if (!SetPaneWidths(widths.data(), count)) return FALSE;
    // Gives each part an empty text. Pass false for setText to skip this.
    if (setText)
      for (int i = 0; i < count; ++i) this->SetText(i, L"");
    return TRUE;
  }
  int GetPaneCount() const { return static_cast<int>(m_panes.size()); }
  // The part of a pane id, -1 for an id that no pane has.
  int GetPaneIndexFromID(int id) const {
    for (size_t i = 0; i < m_panes.size(); ++i)
      if (m_panes[i] == id) return static_cast<int>(i);
    return -1;
  }
  // Pane widths in part order (-1: to the end); the parts are separated by the bar's spacing.
  BOOL SetPaneWidths(const int* widths, int count) {
    if (count <= 0 || !widths) return FALSE;
    int spacing = 0, unused = 0;
    // Only the gap between parts is wanted here; if the call fails it is 0 and the parts are laid
    // out without one.
    this->GetBorders(unused, unused, spacing);
    std::vector<int> edges(static_cast<size_t>(count));
    int edge = 0;
    for (int i = 0; i < count; ++i) {
      // Any negative width counts as "to the end". The running edge does not advance for it, so it
      // belongs in the last position.
      if (widths[i] < 0) {
        edges[static_cast<size_t>(i)] = -1;
        continue;
      }
      // The gap is added from the second part on, because the first starts at the bar's left side.
      edge += (i > 0 ? spacing : 0) + widths[i];
      edges[static_cast<size_t>(i)] = edge;
    }
    return this->SetParts(count, edges.data());
  }
  BOOL SetPaneText(int id, LPCWSTR text, int type = 0) {
    const int index = GetPaneIndexFromID(id);
    // The index test must come first: -1 masked to a byte by SetText would be 255, which the
    // control takes as the text of its simple mode.
    return index >= 0 && this->SetText(index, text, type);
  }
  // The buffer must hold the pane's text and its null, as for GetText. For an unknown id nothing
  // is written to the text, the length or the type.
  BOOL GetPaneText(int id, LPWSTR text, int* length = nullptr, int* type = nullptr) const {
    const int index = GetPaneIndexFromID(id);
    if (index < 0) return FALSE;
    const int n = this->GetText(index, text, type);
    if (length) *length = n;
    return TRUE;
  }
  BOOL SetPaneTipText(int id, LPCWSTR text) {
    const int index = GetPaneIndexFromID(id);
    if (index < 0) return FALSE;
    this->SetTipText(index, text);
    return TRUE;
  }
  BOOL GetPaneTipText(int id, LPWSTR text, int size) const {
    const int index = GetPaneIndexFromID(id);
    if (index < 0) return FALSE;
    this->GetTipText(index, text, size);
    return TRUE;
  }
  BOOL SetPaneIcon(int id, HICON icon) {
    const int index = GetPaneIndexFromID(id);
    return index >= 0 && this->SetIcon(index, icon);
  }
  // Null stands both for an unknown id and for a pane without an icon.
  HICON GetPaneIcon(int id) const {
    const int index = GetPaneIndexFromID(id);
    return index >= 0 ? this->GetIcon(index) : nullptr;
  }
  BOOL GetPaneRect(int id, LPRECT rect) const {
    const int index = GetPaneIndexFromID(id);
    return index >= 0 && this->GetRect(index, rect);
  }
};

// The ready-made pane bar, for use when no messages need handling; derive from the Impl class
// otherwise.
class CMultiPaneStatusBarCtrl : public CMultiPaneStatusBarCtrlImpl<CMultiPaneStatusBarCtrl> {
 public:
  // Registers a window class under this name that is built on the system status bar class, whose
  // procedure still does the drawing and the part messages.
  DECLARE_WND_SUPERCLASS(L"WTL_MultiPaneStatusBar", CStatusBarCtrl::GetWndClassName())
};

}  // namespace WTL

// ---- tab control ----
namespace WTL {

// Tab control messages on a window handle. Tabs are addressed by zero-based index, and inserting
// or deleting one shifts the indexes after it.
template <class TBase>
class CTabCtrlT : public TBase {
 public:
  CTabCtrlT(HWND hWnd = nullptr) : TBase(hWnd) {}
  CTabCtrlT& operator=(HWND hWnd) {
    this->m_hWnd = hWnd;
    return *this;
  }
  static LPCWSTR GetWndClassName() { return WC_TABCONTROLW; }
  HWND Create(HWND parent, ATL::_U_RECT rect = nullptr, LPCWSTR windowName = nullptr, DWORD style = 0,
              DWORD exStyle = 0, ATL::_U_MENUorID menuOrId = 0U, LPVOID createParam = nullptr) {
    return TBase::Create(GetWndClassName(), parent, rect, windowName, style, exStyle, menuOrId, createParam);
  }

  int GetItemCount() const { return static_cast<int>(this->SendMessage(TCM_GETITEMCOUNT, 0, 0)); }
  // The record's mask says which members to fetch. For text the caller must also supply the buffer
  // and its size in characters.
  BOOL GetItem(int item, LPTCITEMW record) const {
    return static_cast<BOOL>(this->SendMessage(TCM_GETITEMW, item, reinterpret_cast<LPARAM>(record)));
  }
  BOOL SetItem(int item, LPTCITEMW record) {
    return static_cast<BOOL>(this->SendMessage(TCM_SETITEMW, item, reinterpret_cast<LPARAM>(record)));
  }
  int InsertItem(int item, LPTCITEMW record) {
    return static_cast<int>(this->SendMessage(TCM_INSERTITEMW, item, reinterpret_cast<LPARAM>(record)));
  }
  // Only the text is marked in the mask, so the tab gets no image and no data. The cast is needed
  // because the record's text pointer is not const; inserting only reads it.
  int InsertItem(int item, LPCWSTR text) {
    TCITEMW record{};
    record.mask = TCIF_TEXT;
    record.pszText = const_cast<LPWSTR>(text);
    return InsertItem(item, &record);
  }
  // Inserting at the current count puts the tab after the last one. Answers its index, or -1 on
  // failure.
  int AddItem(LPCWSTR text) { return InsertItem(GetItemCount(), text); }
  BOOL DeleteItem(int item) { return static_cast<BOOL>(this->SendMessage(TCM_DELETEITEM, item, 0)); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(this->SendMessage(TCM_DELETEALLITEMS, 0, 0)); }
  BOOL GetItemRect(int item, LPRECT rect) const {
    return static_cast<BOOL>(this->SendMessage(TCM_GETITEMRECT, item, reinterpret_cast<LPARAM>(rect)));
  }
  int GetCurSel() const { return static_cast<int>(this->SendMessage(TCM_GETCURSEL, 0, 0)); }
  // Answers the previously selected index. The control sends no TCN_SELCHANGE for this, so the
  // caller has to switch the displayed page itself.
  int SetCurSel(int item) { return static_cast<int>(this->SendMessage(TCM_SETCURSEL, item, 0)); }
  int GetRowCount() const { return static_cast<int>(this->SendMessage(TCM_GETROWCOUNT, 0, 0)); }
};
typedef CTabCtrlT<ATL::CWindow> CTabCtrl;

}  // namespace WTL

// ---- toolbar ----
namespace WTL {

// Toolbar messages on a window handle. Some methods take a button's command id and others its
// position; the parameter names id and index tell them apart, and CommandToIndex converts the
// first into the second.
template <class TBase>
class CToolBarCtrlT : public TBase {
 public:
  CToolBarCtrlT(HWND hWnd = nullptr) : TBase(hWnd) {}
  CToolBarCtrlT& operator=(HWND hWnd) {
    this->m_hWnd = hWnd;
    return *this;
  }
  static LPCWSTR GetWndClassName() { return TOOLBARCLASSNAMEW; }
  HWND Create(HWND parent, ATL::_U_RECT rect = nullptr, LPCWSTR windowName = nullptr, DWORD style = 0,
              DWORD exStyle = 0, ATL::_U_MENUorID menuOrId = 0U, LPVOID createParam = nullptr) {
    return TBase::Create(GetWndClassName(), parent, rect, windowName, style, exStyle, menuOrId, createParam);
  }

  BOOL IsButtonEnabled(int id) const { return static_cast<BOOL>(this->SendMessage(TB_ISBUTTONENABLED, id, 0)); }
  BOOL IsButtonChecked(int id) const { return static_cast<BOOL>(this->SendMessage(TB_ISBUTTONCHECKED, id, 0)); }
  BOOL EnableButton(int id, BOOL enable = TRUE) {
    // The message reads its flag from the low word of LPARAM, and the high word must be zero.
    return static_cast<BOOL>(this->SendMessage(TB_ENABLEBUTTON, id, MAKELPARAM(enable, 0)));
  }
  BOOL CheckButton(int id, BOOL check = TRUE) {
    return static_cast<BOOL>(this->SendMessage(TB_CHECKBUTTON, id, MAKELPARAM(check, 0)));
  }
  // The TBSTATE_ flags of the button, or -1 if no button has the id.
  int GetState(int id) const { return static_cast<int>(this->SendMessage(TB_GETSTATE, id, 0)); }
  BOOL GetButton(int index, LPTBBUTTON button) const {
    return static_cast<BOOL>(this->SendMessage(TB_GETBUTTON, index, reinterpret_cast<LPARAM>(button)));
  }
  // Separators are buttons too and are included in the count.
  int GetButtonCount() const { return static_cast<int>(this->SendMessage(TB_BUTTONCOUNT, 0, 0)); }
  BOOL GetItemRect(int index, LPRECT rect) const {
    return static_cast<BOOL>(this->SendMessage(TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(rect)));
  }
  // Tells the control which TBBUTTON layout the program uses. Send it after creating the toolbar
  // and before adding buttons.
  void SetButtonStructSize(int size = sizeof(TBBUTTON)) { this->SendMessage(TB_BUTTONSTRUCTSIZE, size, 0); }
  // Call it after changing the buttons, the texts or their sizes, so that the toolbar recomputes
  // its own size.
  void AutoSize() { this->SendMessage(TB_AUTOSIZE, 0, 0); }
  HWND GetToolTips() const { return reinterpret_cast<HWND>(this->SendMessage(TB_GETTOOLTIPS, 0, 0)); }
  // Answers the previous list, or null if there was none. The index selects one of several lists
  // when the toolbar uses more than one.
  HIMAGELIST SetImageList(HIMAGELIST images, int index = 0) {
    return reinterpret_cast<HIMAGELIST>(this->SendMessage(TB_SETIMAGELIST, index, reinterpret_cast<LPARAM>(images)));
  }
  HIMAGELIST GetImageList(int index = 0) const {
    return reinterpret_cast<HIMAGELIST>(this->SendMessage(TB_GETIMAGELIST, index, 0));
  }
  BOOL AddButtons(int count, LPCTBBUTTON buttons) {
    return static_cast<BOOL>(this->SendMessage(TB_ADDBUTTONSW, count, reinterpret_cast<LPARAM>(buttons)));
  }
  // Texts one after another, each ended by a null, the list by an empty one; the first new index.
  int AddStrings(LPCWSTR strings) {
    return static_cast<int>(this->SendMessage(TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(strings)));
  }
  // Later buttons move down by one position, so indexes fetched earlier are out of date; command
  // ids are unaffected.
  BOOL DeleteButton(int index) { return static_cast<BOOL>(this->SendMessage(TB_DELETEBUTTON, index, 0)); }
  // Answers -1 when no button has this command id, so check it before passing it to GetButton,
  // GetItemRect or DeleteButton.
  int CommandToIndex(UINT id) const { return static_cast<int>(this->SendMessage(TB_COMMANDTOINDEX, id, 0)); }
  int GetString(int index, LPWSTR text, int size) const {
    // The buffer size is in the low word and the string index in the high word, the reverse of the
    // order in the status bar's GetTipText. The index is that of a string added by AddStrings, not
    // of a button.
    return static_cast<int>(this->SendMessage(TB_GETSTRINGW, MAKEWPARAM(size, index), reinterpret_cast<LPARAM>(text)));
  }
};
typedef CToolBarCtrlT<ATL::CWindow> CToolBarCtrl;

}  // namespace WTL
