// The WTL wrappers of the common controls: thin classes over a window handle that send the
// controls' messages. Each control's part is one section.
#pragma once

#include "platform/ui/controls/CommCtrl.h"
#include "platform/win32/AtlWindow.h"

// ---- progress bar ----
namespace WTL {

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

  DWORD SetRange(int low, int high) {
    return static_cast<DWORD>(this->SendMessage(PBM_SETRANGE, 0, MAKELPARAM(low, high)));
  }
  DWORD SetRange32(int low, int high) { return static_cast<DWORD>(this->SendMessage(PBM_SETRANGE32, low, high)); }
  void GetRange(PPBRANGE range) const { this->SendMessage(PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(range)); }
  int GetRangeLimit(BOOL low) const { return static_cast<int>(this->SendMessage(PBM_GETRANGE, low, 0)); }
  int GetPos() const { return static_cast<int>(this->SendMessage(PBM_GETPOS, 0, 0)); }
  int SetPos(int pos) { return static_cast<int>(this->SendMessage(PBM_SETPOS, pos, 0)); }
  int OffsetPos(int delta) { return static_cast<int>(this->SendMessage(PBM_DELTAPOS, delta, 0)); }
  int SetStep(int step) { return static_cast<int>(this->SendMessage(PBM_SETSTEP, step, 0)); }
  int StepIt() { return static_cast<int>(this->SendMessage(PBM_STEPIT, 0, 0)); }
};
typedef CProgressBarCtrlT<ATL::CWindow> CProgressBarCtrl;

}  // namespace WTL

// ---- status bar ----
#include <vector>

#ifndef ATL_IDW_STATUS_BAR
#define ATL_IDW_STATUS_BAR 0xE801
#endif

namespace WTL {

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

  int GetParts(int count, int* edges) const {
    return static_cast<int>(this->SendMessage(SB_GETPARTS, count, reinterpret_cast<LPARAM>(edges)));
  }
  BOOL SetParts(int count, int* edges) {
    return static_cast<BOOL>(this->SendMessage(SB_SETPARTS, count, reinterpret_cast<LPARAM>(edges)));
  }
  BOOL GetBorders(int* borders) const {
    return static_cast<BOOL>(this->SendMessage(SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders)));
  }
  BOOL GetBorders(int& horizontal, int& vertical, int& spacing) const {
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
    const DWORD answer = static_cast<DWORD>(this->SendMessage(SB_GETTEXTLENGTHW, part, 0));
    if (type) *type = static_cast<int>(HIWORD(answer));
    return static_cast<int>(LOWORD(answer));
  }
  int GetText(int part, LPWSTR text, int* type = nullptr) const {
    const DWORD answer = static_cast<DWORD>(this->SendMessage(SB_GETTEXTW, part, reinterpret_cast<LPARAM>(text)));
    if (type) *type = static_cast<int>(HIWORD(answer));
    return static_cast<int>(LOWORD(answer));
  }
  BOOL SetText(int part, LPCWSTR text, int type = 0) {
    return static_cast<BOOL>(this->SendMessage(SB_SETTEXTW, (part & 0xFF) | (type & 0xFF00), reinterpret_cast<LPARAM>(text)));
  }
  void GetTipText(int part, LPWSTR text, int size) const {
    this->SendMessage(SB_GETTIPTEXTW, MAKEWPARAM(part, size), reinterpret_cast<LPARAM>(text));
  }
  void SetTipText(int part, LPCWSTR text) { this->SendMessage(SB_SETTIPTEXTW, part, reinterpret_cast<LPARAM>(text)); }
  HICON GetIcon(int part) const { return reinterpret_cast<HICON>(this->SendMessage(SB_GETICON, part, 0)); }
  BOOL SetIcon(int part, HICON icon) {
    return static_cast<BOOL>(this->SendMessage(SB_SETICON, part, reinterpret_cast<LPARAM>(icon)));
  }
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
  std::vector<int> m_panes;  // the pane ids, in part order

  BEGIN_MSG_MAP(CMultiPaneStatusBarCtrlImpl)
  END_MSG_MAP()

  HWND Create(HWND parent, LPCWSTR text,
              DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | SBARS_SIZEGRIP,
              UINT id = ATL_IDW_STATUS_BAR) {
    return ATL::CWindowImpl<T, TBase>::Create(parent, this->rcDefault, text, style, 0, id);
  }

  BOOL SetPanes(const int* ids, int count, bool setText = true) {
    if (count <= 0 || count > 256 || !ids) return FALSE;
    m_panes.assign(ids, ids + count);
    std::vector<int> widths(static_cast<size_t>(count), static_cast<int>(kDefaultPaneWidth));
    widths.back() = -1;
    if (!SetPaneWidths(widths.data(), count)) return FALSE;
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
    this->GetBorders(unused, unused, spacing);
    std::vector<int> edges(static_cast<size_t>(count));
    int edge = 0;
    for (int i = 0; i < count; ++i) {
      if (widths[i] < 0) {
        edges[static_cast<size_t>(i)] = -1;
        continue;
      }
      edge += (i > 0 ? spacing : 0) + widths[i];
      edges[static_cast<size_t>(i)] = edge;
    }
    return this->SetParts(count, edges.data());
  }
  BOOL SetPaneText(int id, LPCWSTR text, int type = 0) {
    const int index = GetPaneIndexFromID(id);
    return index >= 0 && this->SetText(index, text, type);
  }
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
  HICON GetPaneIcon(int id) const {
    const int index = GetPaneIndexFromID(id);
    return index >= 0 ? this->GetIcon(index) : nullptr;
  }
  BOOL GetPaneRect(int id, LPRECT rect) const {
    const int index = GetPaneIndexFromID(id);
    return index >= 0 && this->GetRect(index, rect);
  }
};

class CMultiPaneStatusBarCtrl : public CMultiPaneStatusBarCtrlImpl<CMultiPaneStatusBarCtrl> {
 public:
  DECLARE_WND_SUPERCLASS(L"WTL_MultiPaneStatusBar", CStatusBarCtrl::GetWndClassName())
};

}  // namespace WTL

// ---- tab control ----
namespace WTL {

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
  BOOL GetItem(int item, LPTCITEMW record) const {
    return static_cast<BOOL>(this->SendMessage(TCM_GETITEMW, item, reinterpret_cast<LPARAM>(record)));
  }
  BOOL SetItem(int item, LPTCITEMW record) {
    return static_cast<BOOL>(this->SendMessage(TCM_SETITEMW, item, reinterpret_cast<LPARAM>(record)));
  }
  int InsertItem(int item, LPTCITEMW record) {
    return static_cast<int>(this->SendMessage(TCM_INSERTITEMW, item, reinterpret_cast<LPARAM>(record)));
  }
  int InsertItem(int item, LPCWSTR text) {
    TCITEMW record{};
    record.mask = TCIF_TEXT;
    record.pszText = const_cast<LPWSTR>(text);
    return InsertItem(item, &record);
  }
  int AddItem(LPCWSTR text) { return InsertItem(GetItemCount(), text); }
  BOOL DeleteItem(int item) { return static_cast<BOOL>(this->SendMessage(TCM_DELETEITEM, item, 0)); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(this->SendMessage(TCM_DELETEALLITEMS, 0, 0)); }
  BOOL GetItemRect(int item, LPRECT rect) const {
    return static_cast<BOOL>(this->SendMessage(TCM_GETITEMRECT, item, reinterpret_cast<LPARAM>(rect)));
  }
  int GetCurSel() const { return static_cast<int>(this->SendMessage(TCM_GETCURSEL, 0, 0)); }
  int SetCurSel(int item) { return static_cast<int>(this->SendMessage(TCM_SETCURSEL, item, 0)); }
  int GetRowCount() const { return static_cast<int>(this->SendMessage(TCM_GETROWCOUNT, 0, 0)); }
};
typedef CTabCtrlT<ATL::CWindow> CTabCtrl;

}  // namespace WTL

// ---- toolbar ----
namespace WTL {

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
    return static_cast<BOOL>(this->SendMessage(TB_ENABLEBUTTON, id, MAKELPARAM(enable, 0)));
  }
  BOOL CheckButton(int id, BOOL check = TRUE) {
    return static_cast<BOOL>(this->SendMessage(TB_CHECKBUTTON, id, MAKELPARAM(check, 0)));
  }
  int GetState(int id) const { return static_cast<int>(this->SendMessage(TB_GETSTATE, id, 0)); }
  BOOL GetButton(int index, LPTBBUTTON button) const {
    return static_cast<BOOL>(this->SendMessage(TB_GETBUTTON, index, reinterpret_cast<LPARAM>(button)));
  }
  int GetButtonCount() const { return static_cast<int>(this->SendMessage(TB_BUTTONCOUNT, 0, 0)); }
  BOOL GetItemRect(int index, LPRECT rect) const {
    return static_cast<BOOL>(this->SendMessage(TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(rect)));
  }
  void SetButtonStructSize(int size = sizeof(TBBUTTON)) { this->SendMessage(TB_BUTTONSTRUCTSIZE, size, 0); }
  void AutoSize() { this->SendMessage(TB_AUTOSIZE, 0, 0); }
  HWND GetToolTips() const { return reinterpret_cast<HWND>(this->SendMessage(TB_GETTOOLTIPS, 0, 0)); }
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
  BOOL DeleteButton(int index) { return static_cast<BOOL>(this->SendMessage(TB_DELETEBUTTON, index, 0)); }
  int CommandToIndex(UINT id) const { return static_cast<int>(this->SendMessage(TB_COMMANDTOINDEX, id, 0)); }
  int GetString(int index, LPWSTR text, int size) const {
    return static_cast<int>(this->SendMessage(TB_GETSTRINGW, MAKEWPARAM(size, index), reinterpret_cast<LPARAM>(text)));
  }
};
typedef CToolBarCtrlT<ATL::CWindow> CToolBarCtrl;

}  // namespace WTL
