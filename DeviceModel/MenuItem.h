// IMenuItem / CMenuItemBase: a node of a menu tree. Each item is one entry of a user interface's
// navigation tree and one of its views; it owns its sub-menus and the entries of its view, each
// list in the order it was added. The user-level mask says which users see the item: those whose
// own mask (ComputeUserLevelMask) shares a bit with it.
#pragma once

#include <vector>

#include "platform/com/Bstr.h"

class CUserInfo;

// One bit per FDT user role.
enum UserLevelMask : LONG {
  USER_LEVEL_OBSERVER = 0x01,
  USER_LEVEL_OPERATOR = 0x02,
  USER_LEVEL_MAINTENANCE = 0x04,
  USER_LEVEL_PLANNING_ENGINEER = 0x08,
  USER_LEVEL_OEM_SERVICE = 0x10,
  USER_LEVEL_ADMINISTRATOR = 0x20,
  USER_LEVEL_ALL = 0x3F,
};

// The mask of the user the information describes: the bit of the user level (0 observer to 3
// planning engineer; other levels give none), then administrator and OEM service in one guarded
// step: the first question that fails ends it and the mask formed so far is the result. A failure
// to read the level reaches the caller. A null pointer counts as information with nothing loaded.
LONG ComputeUserLevelMask(CUserInfo* userInfo);

// What a menu entry produces in its item's view.
enum class MenuEntryKind : LONG {
  Parameter = 1,
  Method = 2,
  Caption = 3,
  StaticText = 4,
  IndexedParameter = 5,
  Image = 6,
  FloatBar = 7,
  NextColumn = 8,
  NewRow = 9,
  CustomDialog = 10,
};

// One step from an indexed parameter to its element: with fromParameter set and a value other
// than -1, value is the id of a parameter whose current value is the index; otherwise the index.
struct IndexStep {
  LONG value = 0;
  BYTE fromParameter = 0;
};

// One entry of an item's view; which fields count depends on the kind.
struct MenuEntry {
  explicit MenuEntry(MenuEntryKind entryKind) : kind(entryKind) {}

  // Parameter entries: the control is written disabled.
  bool readOnly = false;
  MenuEntryKind kind;
  // Parameter, dialog or float-bar parameter id; the key of IMenuItem::FindEntry.
  LONG id = 0;
  // Method name, caption or static-text key, or image path.
  _bstr_t text;
  // An entry not shown produces nothing and leaves the layout markers as they are.
  bool shown = true;
  // Indexed-parameter entries: how to reach the element.
  std::vector<IndexStep> indexSteps;
  // Float-bar entries.
  bool horizontalBar = true;
  // Parameter entries: string controls get their automatic size and length.
  bool autoSize = false;
  // Parameter entries: -1 writes none.
  LONG helpContextId = -1;
};

class IMenuItem {
 public:
  // Destroys the item with its whole subtree and its entries.
  virtual ~IMenuItem() = default;
  // The item owns the child from then on.
  virtual void AddChild(IMenuItem* child) = 0;
  // The item owns the entry from then on.
  virtual void AddEntry(MenuEntry* entry) = 0;
  // Adds bits to the mask; the mask is never reduced.
  virtual void AddUserLevel(LONG bits) = 0;
  virtual LONG GetUserLevel() = 0;
  virtual LONG GetId() = 0;
  // Null only for a root.
  virtual IMenuItem* GetParent() = 0;
  virtual _bstr_t GetLabel() = 0;
  virtual void SetLabel(const _bstr_t& label) = 0;
  virtual bool IsVisible() = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual LONG GetChildCount() = 0;
  // Null when the index is below 0 or not below the count.
  virtual IMenuItem* GetChild(LONG index) = 0;
  virtual LONG GetEntryCount() = 0;
  // Null when the index is below 0 or not below the count.
  virtual MenuEntry* GetEntry(LONG index) = 0;
  // The first entry, in list order, with the id; null when none has it.
  virtual MenuEntry* FindEntry(LONG id) = 0;
  // 0: single-column view; any other value: double-column.
  virtual void SetLayoutKind(LONG layoutKind) = 0;
  virtual LONG GetLayoutKind() = 0;
  virtual void SetVerticalDivider(bool divider) = 0;
  virtual bool HasVerticalDivider() = 0;
  // The view's help context id; -1 (the default) writes none.
  virtual void SetHelpContextId(LONG helpContextId) = 0;
  virtual LONG GetHelpContextId() = 0;
};

class CMenuItemBase : public IMenuItem {
 public:
  // label: the text key of the item's name, usually in braces. parent is not owned.
  CMenuItemBase(LONG id, const _bstr_t& label, IMenuItem* parent, bool visible);
  // Deletes every child, each with its subtree, then every entry.
  ~CMenuItemBase() override;
  CMenuItemBase(const CMenuItemBase&) = delete;
  CMenuItemBase& operator=(const CMenuItemBase&) = delete;

  void AddChild(IMenuItem* child) override;
  void AddEntry(MenuEntry* entry) override;
  void AddUserLevel(LONG bits) override { m_UserLevelMask |= bits; }
  LONG GetUserLevel() override { return m_UserLevelMask; }
  LONG GetId() override { return m_Id; }
  IMenuItem* GetParent() override { return m_pParent; }
  _bstr_t GetLabel() override { return m_Label; }
  void SetLabel(const _bstr_t& label) override { m_Label = label; }
  bool IsVisible() override { return m_Visible; }
  void SetVisible(bool visible) override { m_Visible = visible; }
  LONG GetChildCount() override { return static_cast<LONG>(m_Children.size()); }
  IMenuItem* GetChild(LONG index) override;
  LONG GetEntryCount() override { return static_cast<LONG>(m_Entries.size()); }
  MenuEntry* GetEntry(LONG index) override;
  MenuEntry* FindEntry(LONG id) override;
  void SetLayoutKind(LONG layoutKind) override { m_LayoutKind = layoutKind; }
  LONG GetLayoutKind() override { return m_LayoutKind; }
  void SetVerticalDivider(bool divider) override { m_VerticalDivider = divider; }
  bool HasVerticalDivider() override { return m_VerticalDivider; }
  void SetHelpContextId(LONG helpContextId) override { m_HelpContextId = helpContextId; }
  LONG GetHelpContextId() override { return m_HelpContextId; }

 private:
  LONG m_Id;
  IMenuItem* m_pParent;
  _bstr_t m_Label;
  bool m_Visible;
  LONG m_UserLevelMask = 0;
  std::vector<IMenuItem*> m_Children;
  std::vector<MenuEntry*> m_Entries;
  LONG m_LayoutKind = 0;
  bool m_VerticalDivider = true;
  LONG m_HelpContextId = -1;
};
