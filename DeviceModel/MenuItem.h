// IMenuItem / CMenuItemBase: a node of a menu tree. Each item is one entry of a user interface's
// navigation tree and one of its views; it owns its sub-menus, in the order they were added. The
// user-level mask says which users see it (0x01 observer, 0x02 operator, 0x04 maintenance, 0x08
// planning engineer, 0x10 OEM service, 0x20 administrator).
#pragma once

#include <vector>

#include "platform/com/Bstr.h"

class IMenuItem {
 public:
  // Destroys the item with its whole subtree.
  virtual ~IMenuItem() = default;
  // The item owns the child from then on.
  virtual void AddChild(IMenuItem* child) = 0;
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
  // The view's help context id; -1 (the default) writes none.
  virtual void SetHelpContextId(LONG helpContextId) = 0;
  virtual LONG GetHelpContextId() = 0;
};

class CMenuItemBase : public IMenuItem {
 public:
  // label: the text key of the item's name, usually in braces. parent is not owned.
  CMenuItemBase(LONG id, const _bstr_t& label, IMenuItem* parent, bool visible);
  // Deletes every child, each with its subtree.
  ~CMenuItemBase() override;
  CMenuItemBase(const CMenuItemBase&) = delete;
  CMenuItemBase& operator=(const CMenuItemBase&) = delete;

  void AddChild(IMenuItem* child) override;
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
  void SetHelpContextId(LONG helpContextId) override { m_HelpContextId = helpContextId; }
  LONG GetHelpContextId() override { return m_HelpContextId; }

 private:
  LONG m_Id;
  IMenuItem* m_pParent;
  _bstr_t m_Label;
  bool m_Visible;
  LONG m_UserLevelMask = 0;
  std::vector<IMenuItem*> m_Children;
  LONG m_HelpContextId = -1;
};
