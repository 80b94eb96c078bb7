// IMenuBuilder / CMenuBuilder: the user-interface service of a device model made for
// user-interface kind 1. The device description fills one menu tree per user-interface ProgID
// through IMenuBuilder at start-up; the layout description is written from those trees. So far it
// answers both layouts with the empty "<UILayoutDescription />".
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "DeviceModel/MenuItem.h"
#include "DeviceModel/UIService.h"

class IVirtualMemory;

// The id of every tree's root item, which the navigation tree does not list itself.
inline constexpr LONG MENU_ROOT_ITEM_ID = 999999;
// The user-level bits of every role: the root's mask.
inline constexpr LONG MENU_ALL_USER_LEVELS = 0x3F;

class IMenuBuilder {
 public:
  virtual ~IMenuBuilder() = default;
  // A new tree for the ProgID, whose root becomes the current item. Never throws: a failure leaves
  // no tree behind.
  virtual void CreateMenu(const _bstr_t& progId, bool hide) = 0;
  // A new child of the current item, which becomes the current item; the name is entered in the
  // name lookup under the id when the id has none yet, and the item is found by FindMenuItem.
  virtual void BeginMenuItem(LONG id, const _bstr_t& name, const _bstr_t& label, bool visible, LONG helpContextId) = 0;
  // The current item's parent becomes the current item; closing a top-level item gives every item
  // of its subtree without user levels the root's.
  virtual void EndMenuItem() = 0;
  // The item last begun with the explicit id, else null.
  virtual IMenuItem* FindMenuItem(LONG id) = 0;
};

// One tree, for the user interface of one ProgID.
struct MenuRoot {
  _bstr_t progId;
  bool hide = false;
  std::unique_ptr<CMenuItemBase> root;
};

class CMenuBuilder : public CUIServiceBase, public IMenuBuilder {
 public:
  // The arguments of CUIServiceBase; the registry's selected memory becomes the current memory.
  CMenuBuilder(IParameters* parameterRegistry, ICommunication* communicationService, ICommonServices* commonServices,
               IDocumentationService* documentationService, CDTMBase* dtmBase, IAuditService* auditService,
               IOperations* operations);
  // Deletes every tree.
  ~CMenuBuilder() override;

  _bstr_t GetLayoutDescription(CUserInfo* userInfo, const _bstr_t& progId, LONG memoryId) override;
  _bstr_t GetViewLayoutDescription(CUserInfo* userInfo, const _bstr_t& progId, LONG memoryId, LONG viewId) override;

  void CreateMenu(const _bstr_t& progId, bool hide) override;
  void BeginMenuItem(LONG id, const _bstr_t& name, const _bstr_t& label, bool visible, LONG helpContextId) override;
  // Ending while a root is current is a caller error: it throws std::logic_error and changes nothing.
  void EndMenuItem() override;
  IMenuItem* FindMenuItem(LONG id) override;

  // The first tree made for the ProgID (compared exactly), else null.
  MenuRoot* FindMenu(const _bstr_t& progId);
  IMenuItem* GetCurrentItem() const { return m_pCurrentItem; }
  IVirtualMemory* GetCurrentMemory() const { return m_pCurrentMemory; }

 private:
  void InheritUserLevel(IMenuItem* item);

  std::vector<std::unique_ptr<MenuRoot>> m_Menus;
  IMenuItem* m_pCurrentItem = nullptr;
  IVirtualMemory* m_pCurrentMemory = nullptr;
  std::map<LONG, IMenuItem*> m_ItemsById;
};
