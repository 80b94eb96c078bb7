// IMenuBuilder / CMenuBuilder: the user-interface service of a device model made for
// user-interface kind 1. The device description fills one menu tree per user-interface ProgID
// through IMenuBuilder at start-up; the layout description is written from those trees.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "DeviceModel/MenuItem.h"
#include "DeviceModel/UIService.h"
#include "platform/xml/MsXml.h"

class CPrimitiveParameter;
class IVirtualMemory;

// The id of every tree's root item, which the navigation tree does not list itself.
inline constexpr LONG MENU_ROOT_ITEM_ID = 999999;
// The user-level bits of every role: the root's mask.
inline constexpr LONG MENU_ALL_USER_LEVELS = USER_LEVEL_ALL;
// The last automatic item id before the first one is handed out.
inline constexpr LONG MENU_FIRST_AUTOMATIC_ID_BASE = 1000000;

// Every entry-adding operation, AddUserLevel, SetVerticalDivider, NewRow, NewColumn and
// EndMenuItem work on the current item, which exists from the first CreateMenu on.
class IMenuBuilder {
 public:
  virtual ~IMenuBuilder() = default;
  // A new tree for the ProgID, whose root becomes the current item. Never throws: a failure leaves
  // no tree behind.
  virtual void CreateMenu(const _bstr_t& progId, bool hide) = 0;
  virtual void AddParameter(LONG id, bool shown, bool readOnly, bool autoSize, LONG helpContextId) = 0;
  virtual void AddCustomDialog(LONG dialogId) = 0;
  virtual void AddFloatBar(LONG parameterId, bool horizontalBar, bool shown) = 0;
  virtual void AddMethod(const _bstr_t& methodName, bool shown) = 0;
  virtual void AddCaption(const _bstr_t& labelKey, bool shown) = 0;
  virtual void AddStaticText(const _bstr_t& labelKey, bool shown) = 0;
  // The steps are copied.
  virtual void AddIndexedParameter(LONG id, const std::vector<IndexStep>& indexSteps, bool shown, bool readOnly) = 0;
  // Adds the bits to the current item's mask.
  virtual void AddUserLevel(LONG bits) = 0;
  // A new child of the current item, which becomes the current item; the name is entered in the
  // name lookup under the id when the id has none yet, and the item is found by FindMenuItem.
  virtual void BeginMenuItem(LONG id, const _bstr_t& name, const _bstr_t& label, bool visible, LONG helpContextId) = 0;
  // As above with the next automatic id (from 1000001 on), named "MenuItem<id>" when the name is
  // empty; FindMenuItem does not find it.
  virtual void BeginMenuItem(const _bstr_t& label, const _bstr_t& name, bool visible) = 0;
  // The current item's parent becomes the current item; closing a top-level item gives every item
  // of its subtree without user levels the root's.
  virtual void EndMenuItem() = 0;
  // The item last begun with the explicit id, else null.
  virtual IMenuItem* FindMenuItem(LONG id) = 0;
  // The item of the ProgID's first tree that the name lookup's id for the name names and whose
  // mask shares a bit with the given one; null for every failure. Never throws.
  virtual IMenuItem* FindMenuItemByName(LONG userLevelMask, const _bstr_t& progId, const _bstr_t& name) = 0;
  // The primitive parameter of the memory; null for no parameter or another kind. An unknown
  // memory id raises the registry's error.
  virtual CPrimitiveParameter* GetPrimitiveParameter(LONG memoryId, LONG parameterId) = 0;
  virtual void AddImage(const _bstr_t& imagePath) = 0;
  // The layout markers and the divider switch the current item to the double-column layout (1).
  virtual void NewColumn() = 0;
  virtual void NewRow() = 0;
  virtual void SetVerticalDivider(bool divider) = 0;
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
  // Deletes every tree, root item first, then its record.
  ~CMenuBuilder() override;

  _bstr_t GetLayoutDescription(CUserInfo* userInfo, const _bstr_t& progId, LONG memoryId) override;
  _bstr_t GetViewLayoutDescription(CUserInfo* userInfo, const _bstr_t& progId, LONG memoryId, LONG viewId) override;

  // Without a current item (before the first CreateMenu) the operations that need one throw
  // std::logic_error and change nothing.
  void CreateMenu(const _bstr_t& progId, bool hide) override;
  void AddParameter(LONG id, bool shown, bool readOnly, bool autoSize, LONG helpContextId) override;
  void AddCustomDialog(LONG dialogId) override;
  void AddFloatBar(LONG parameterId, bool horizontalBar, bool shown) override;
  void AddMethod(const _bstr_t& methodName, bool shown) override;
  void AddCaption(const _bstr_t& labelKey, bool shown) override;
  void AddStaticText(const _bstr_t& labelKey, bool shown) override;
  void AddIndexedParameter(LONG id, const std::vector<IndexStep>& indexSteps, bool shown, bool readOnly) override;
  void AddUserLevel(LONG bits) override;
  void BeginMenuItem(LONG id, const _bstr_t& name, const _bstr_t& label, bool visible, LONG helpContextId) override;
  void BeginMenuItem(const _bstr_t& label, const _bstr_t& name, bool visible) override;
  // Ending while a root is current is a caller error: it throws std::logic_error and changes nothing.
  void EndMenuItem() override;
  IMenuItem* FindMenuItem(LONG id) override;
  IMenuItem* FindMenuItemByName(LONG userLevelMask, const _bstr_t& progId, const _bstr_t& name) override;
  CPrimitiveParameter* GetPrimitiveParameter(LONG memoryId, LONG parameterId) override;
  void AddImage(const _bstr_t& imagePath) override;
  void NewColumn() override;
  void NewRow() override;
  void SetVerticalDivider(bool divider) override;

  // The first tree made for the ProgID (compared exactly), else null.
  MenuRoot* FindMenu(const _bstr_t& progId);
  // The item with the id in the subtree, pre-order, whose own mask shares a bit with the given
  // one; an item whose mask misses is passed over and its children are still searched. The
  // visible flag is not looked at.
  static IMenuItem* FindItem(LONG userLevelMask, IMenuItem* item, LONG id);

  IMenuItem* GetCurrentItem() const { return m_pCurrentItem; }
  IVirtualMemory* GetCurrentMemory() const { return m_pCurrentMemory; }

 protected:
  // The current item, or std::logic_error naming the operation when there is none.
  IMenuItem* CurrentItem(const char* operation);
  // Appends the entry to the current item, which then owns it.
  void AddToCurrentItem(const char* operation, std::unique_ptr<MenuEntry> entry);
  // A new child of the current item, made current; its name enters the lookup when the id is new.
  IMenuItem* BeginChild(LONG id, const _bstr_t& name, const _bstr_t& label, bool visible, LONG helpContextId);
  // Pre-order over the closed top-level item's subtree: a zero mask takes the root's bits.
  void InheritUserLevel(IMenuItem* item);

  std::vector<std::unique_ptr<MenuRoot>> m_Menus;
  IMenuItem* m_pCurrentItem = nullptr;
  // The memory whose parameters the controls describe; each layout request sets it.
  IVirtualMemory* m_pCurrentMemory = nullptr;
  LONG m_NextAutomaticId = MENU_FIRST_AUTOMATIC_ID_BASE;
  // The mask of the user of the layout request being answered.
  LONG m_RequestUserLevelMask = 0;
  std::map<LONG, IMenuItem*> m_ItemsById;
  // The next control's Location "newRow" and "column".
  _bstr_t m_RowMarker = L"1";
  _bstr_t m_ColumnMarker = L"0";

  // --- The layout description from the trees (MenuBuilderLayout.cpp) ---
 private:
  // The request's memory (an unknown id raises the registry's error) and the user's mask.
  void BeginLayoutRequest(CUserInfo* userInfo, LONG memoryId);
  // The item's Entry under the parent, then those of its visible children that the user may see.
  void BuildNavigationEntry(IXMLDOMNode* parent, IMenuItem* item);
  // Removes the node's entries that lead nowhere: every child removed and the assigned view
  // present but empty. True when the node itself went.
  static bool PruneNavigationNode(IXMLDOMNode* node, IXMLDOMNode* applicationArea);
  // The item's GenericView in the application area, with one control per shown entry.
  void BuildViewXml(IXMLDOMNode* applicationArea, IMenuItem* item);
  void BuildParameterControlXml(IXMLDOMNode* view, IMenuItem* item, LONG parameterId, bool readOnly, bool autoSize,
                                LONG helpContextId);
  // A name the operations or the name lookup do not hold raises; the view request then fails.
  void BuildMethodControlXml(IXMLDOMNode* view, IMenuItem* item, const _bstr_t& methodName);
  void BuildLabelControlXml(IXMLDOMNode* view, IMenuItem* item, const wchar_t* elementName, const _bstr_t& label);
  void BuildImageControlXml(IXMLDOMNode* view, IMenuItem* item, const _bstr_t& tag, const _bstr_t& imagePath);
  void BuildFloatBarControlXml(IXMLDOMNode* view, IMenuItem* item, LONG parameterId, bool horizontalBar);
  void BuildCustomDialogControlXml(IXMLDOMNode* view, IMenuItem* item, LONG dialogId);
  // The large device picture after a lone caption or in a view without entries.
  void BuildDevicePictureXml(IXMLDOMNode* view, IMenuItem* item);
  // Gives the control its Location (double-column items only) and appends it to the view.
  void AppendControl(IXMLDOMNode* view, IMenuItem* item, IXMLDOMElement* control);
  void AddLocation(IXMLDOMElement* control, IMenuItem* item);
};

// The text both layout operations start from; a view request that fails answers it unchanged.
inline constexpr const wchar_t* MENU_START_LAYOUT =
    L"<UILayoutDescription><NavigationArea/><ApplicationArea enableIconTooltip='1'>\t"
    L"<GenericView viewId='0' layoutManager='SingleColumnLayout'/></ApplicationArea></UILayoutDescription>";
