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
  CTreeViewCtrlT(HWND hWnd = nullptr) : TBase(hWnd) {}
  CTreeViewCtrlT& operator=(HWND hWnd) {
    this->m_hWnd = hWnd;
    return *this;
  }
  static LPCWSTR GetWndClassName() { return WC_TREEVIEWW; }
  HWND Create(HWND parent, ATL::_U_RECT rect = nullptr, LPCWSTR windowName = nullptr, DWORD style = 0,
              DWORD exStyle = 0, ATL::_U_MENUorID menuOrId = 0U, LPVOID createParam = nullptr) {
    return TBase::Create(GetWndClassName(), parent, rect, windowName, style, exStyle, menuOrId, createParam);
  }

  HTREEITEM InsertItem(LPTVINSERTSTRUCTW insert) {
    return reinterpret_cast<HTREEITEM>(this->SendMessage(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(insert)));
  }
  HTREEITEM InsertItem(UINT mask, LPCWSTR text, int image, int selectedImage, UINT state, UINT stateMask,
                       LPARAM param, HTREEITEM parent, HTREEITEM after) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = mask;
    insert.item.pszText = const_cast<LPWSTR>(text);
    insert.item.iImage = image;
    insert.item.iSelectedImage = selectedImage;
    insert.item.state = state;
    insert.item.stateMask = stateMask;
    insert.item.lParam = param;
    return InsertItem(&insert);
  }
  HTREEITEM InsertItem(LPCWSTR text, int image, int selectedImage, HTREEITEM parent, HTREEITEM after) {
    return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, text, image, selectedImage, 0, 0, 0, parent, after);
  }
  HTREEITEM InsertItem(LPCWSTR text, HTREEITEM parent, HTREEITEM after) {
    return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, after);
  }
  BOOL DeleteItem(HTREEITEM item) {
    return static_cast<BOOL>(this->SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)));
  }
  BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
  BOOL Expand(HTREEITEM item, UINT code = TVE_EXPAND) {
    return static_cast<BOOL>(this->SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)));
  }
  BOOL EnsureVisible(HTREEITEM item) {
    return static_cast<BOOL>(this->SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item)));
  }
  BOOL Select(HTREEITEM item, UINT code) {
    return static_cast<BOOL>(this->SendMessage(TVM_SELECTITEM, code, reinterpret_cast<LPARAM>(item)));
  }
  BOOL SelectItem(HTREEITEM item) { return Select(item, TVGN_CARET); }
  BOOL SelectSetFirstVisible(HTREEITEM item) { return Select(item, TVGN_FIRSTVISIBLE); }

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
  BOOL ItemHasChildren(HTREEITEM item) const {
    TVITEMW tv{};
    tv.mask = TVIF_HANDLE | TVIF_CHILDREN;
    tv.hItem = item;
    return GetItem(&tv) && tv.cChildren != 0;
  }

  HTREEITEM HitTest(TVHITTESTINFO* info) const {
    return reinterpret_cast<HTREEITEM>(this->SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
  }
  HTREEITEM HitTest(POINT point, UINT* flags) const {
    TVHITTESTINFO info{point, 0, nullptr};
    HTREEITEM item = HitTest(&info);
    if (flags) *flags = info.flags;
    return item;
  }
  BOOL GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const {
    if (!rect) return FALSE;
    *reinterpret_cast<HTREEITEM*>(rect) = item;
    return static_cast<BOOL>(this->SendMessage(TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(rect)));
  }

  CImageList SetImageList(HIMAGELIST list, int type = TVSIL_NORMAL) {
    return CImageList(reinterpret_cast<HIMAGELIST>(this->SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(type),
                                                                      reinterpret_cast<LPARAM>(list))));
  }
  CImageList GetImageList(int type = TVSIL_NORMAL) const {
    return CImageList(reinterpret_cast<HIMAGELIST>(this->SendMessage(TVM_GETIMAGELIST, static_cast<WPARAM>(type), 0)));
  }

  BOOL GetItem(LPTVITEMW item) const {
    return static_cast<BOOL>(this->SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item)));
  }
  BOOL SetItem(LPTVITEMW item) {
    return static_cast<BOOL>(this->SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(item)));
  }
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
    if (ok) {
      image = tv.iImage;
      selectedImage = tv.iSelectedImage;
    }
    return ok;
  }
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
  UINT GetItemState(HTREEITEM item, UINT mask) const {
    TVITEMW tv{};
    tv.mask = TVIF_HANDLE | TVIF_STATE;
    tv.hItem = item;
    tv.stateMask = mask;
    return GetItem(&tv) ? (tv.state & mask) : 0;
  }
  UINT GetCount() const { return static_cast<UINT>(this->SendMessage(TVM_GETCOUNT, 0, 0)); }
  UINT GetVisibleCount() const { return static_cast<UINT>(this->SendMessage(TVM_GETVISIBLECOUNT, 0, 0)); }
  UINT GetIndent() const { return static_cast<UINT>(this->SendMessage(TVM_GETINDENT, 0, 0)); }
  int GetItemHeight() const { return static_cast<int>(this->SendMessage(TVM_GETITEMHEIGHT, 0, 0)); }
};

typedef CTreeViewCtrlT<ATL::CWindow> CTreeViewCtrl;

template <class TBase>
class CTreeViewCtrlExT;

// An item of a CTreeViewCtrlEx: the handle and its tree, with the item operations as members.
template <class TBase>
class CTreeItemT {
 public:
  HTREEITEM m_hTreeItem = nullptr;
  CTreeViewCtrlExT<TBase>* m_pTreeView = nullptr;

  CTreeItemT(HTREEITEM item = nullptr, CTreeViewCtrlExT<TBase>* tree = nullptr) : m_hTreeItem(item), m_pTreeView(tree) {}
  operator HTREEITEM() const { return m_hTreeItem; }
  bool IsNull() const { return m_hTreeItem == nullptr; }

  CTreeItemT GetChild() const { return Wrap(m_pTreeView->GetChildItem(m_hTreeItem)); }
  CTreeItemT GetNextSibling() const { return Wrap(m_pTreeView->GetNextSiblingItem(m_hTreeItem)); }
  CTreeItemT GetPrevSibling() const { return Wrap(m_pTreeView->GetPrevSiblingItem(m_hTreeItem)); }
  CTreeItemT GetParent() const { return Wrap(m_pTreeView->GetParentItem(m_hTreeItem)); }
  BOOL HasChildren() const { return m_pTreeView->ItemHasChildren(m_hTreeItem); }
  BOOL Delete() { return m_pTreeView->DeleteItem(m_hTreeItem); }
  BOOL Expand(UINT code = TVE_EXPAND) { return m_pTreeView->Expand(m_hTreeItem, code); }
  BOOL Select() { return m_pTreeView->SelectItem(m_hTreeItem); }
  BOOL EnsureVisible() { return m_pTreeView->EnsureVisible(m_hTreeItem); }
  BOOL SetImage(int image, int selectedImage) { return m_pTreeView->SetItemImage(m_hTreeItem, image, selectedImage); }
  DWORD_PTR GetData() const { return m_pTreeView->GetItemData(m_hTreeItem); }
  BOOL SetData(DWORD_PTR data) { return m_pTreeView->SetItemData(m_hTreeItem, data); }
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
  CTreeViewCtrlExT& operator=(HWND hWnd) {
    this->m_hWnd = hWnd;
    return *this;
  }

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
  Item Wrap(HTREEITEM item) const { return Item(item, const_cast<CTreeViewCtrlExT*>(this)); }
};

typedef CTreeViewCtrlExT<ATL::CWindow> CTreeViewCtrlEx;
typedef CTreeItemT<ATL::CWindow> CTreeItem;

}  // namespace WTL

// ---- combo box ----
#include <string>

#include "platform/ui/controls/ComboBox.h"

namespace WTL {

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
  int GetCurSel() const { return static_cast<int>(this->SendMessage(CB_GETCURSEL, 0, 0)); }
  int SetCurSel(int index) { return static_cast<int>(this->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index), 0)); }
  int AddString(LPCWSTR text) { return static_cast<int>(this->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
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
    text.resize(static_cast<size_t>(length) + 1);
    GetLBText(index, text.data());
    text.resize(static_cast<size_t>(length));
    return true;
  }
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
  void Clear() { this->SendMessage(WM_CLEAR, 0, 0); }
};
typedef CComboBoxT<ATL::CWindow> CComboBox;

}  // namespace WTL

// ---- IP-address field ----
#include "platform/ui/controls/IpAddress.h"

namespace WTL {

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
  BOOL SetSystemTime(DWORD flags, LPSYSTEMTIME time) {
    return static_cast<BOOL>(this->SendMessage(DTM_SETSYSTEMTIME, flags, reinterpret_cast<LPARAM>(time)));
  }
};
typedef CDateTimePickerCtrlT<ATL::CWindow> CDateTimePickerCtrl;

}  // namespace WTL
