// The WTL wrappers of the common controls: thin classes over a window handle that send the
// controls' messages. Each control's part is one section.
#pragma once

#include "platform/ui/controls/CommCtrl.h"
#include "platform/win32/AtlWindow.h"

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
