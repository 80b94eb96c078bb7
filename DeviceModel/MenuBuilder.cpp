/*
 * Builds menu trees from a sequence of calls, with m_pCurrentItem as the cursor. CreateMenu sets
 * it on a new root, BeginMenuItem moves it down to a new child and EndMenuItem moves it back up,
 * so begin and end calls must pair up; entries go to the item it points at. The trees own their
 * items, while the cursor and m_ItemsById hold plain pointers into them. Items are found again by
 * explicit id, or by name through the name lookup and a search of the tree.
 */
#include "DeviceModel/MenuBuilder.h"

#include <stdexcept>
#include <string>

#include "DeviceModel/CommonServices.h"
#include "DeviceModel/LookupService.h"
#include "DeviceModel/ParameterBase.h"
#include "DeviceModel/Parameters.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/VirtualMemory.h"

// A null registry is accepted and leaves the builder without a current memory;
// GetPrimitiveParameter checks for it too.
CMenuBuilder::CMenuBuilder(IParameters* parameterRegistry, ICommunication* communicationService,
                           ICommonServices* commonServices, IDocumentationService* documentationService,
                           CDTMBase* dtmBase, IAuditService* auditService, IOperations* operations)
    : CUIServiceBase(parameterRegistry, communicationService, commonServices, documentationService, dtmBase,
                     auditService, operations),
      m_pCurrentMemory(parameterRegistry ? parameterRegistry->GetSelectedMemory() : nullptr) {}

// Each tree goes with its root item, then the record.
CMenuBuilder::~CMenuBuilder() {
  // Dropped first, because it points into the trees deleted below.
  m_pCurrentItem = nullptr;
  for (std::unique_ptr<MenuRoot>& menu : m_Menus) {
    menu->root.reset();
    menu.reset();
  }
  m_Menus.clear();
  m_ItemsById.clear();
}

void CMenuBuilder::CreateMenu(const _bstr_t& progId, bool hide) {
  try {
    auto menu = std::make_unique<MenuRoot>();
    menu->progId = progId;
    menu->hide = hide;
    menu->root = std::make_unique<CMenuItemBase>(MENU_ROOT_ITEM_ID, L"", nullptr, true);
    IMenuItem* root = menu->root.get();
    root->AddUserLevel(MENU_ALL_USER_LEVELS);
    // The tree is stored before the cursor moves, so if push_back throws, the cursor still points
    // at the previous item. The root pointer taken above stays valid, since moving the record does
    // not move the item.
    m_Menus.push_back(std::move(menu));
    m_pCurrentItem = root;
  } catch (...) {
    // The half-built record is gone with its owner; the builder stays as it was.
  }
}

IMenuItem* CMenuBuilder::CurrentItem(const char* operation) {
  if (!m_pCurrentItem) throw std::logic_error(std::string("CMenuBuilder::") + operation + ": no menu was created");
  return m_pCurrentItem;
}

void CMenuBuilder::AddToCurrentItem(const char* operation, std::unique_ptr<MenuEntry> entry) {
  // Ownership is given up only after AddEntry returns; when there is no current item, CurrentItem
  // throws and the unique_ptr still deletes the entry.
  CurrentItem(operation)->AddEntry(entry.get());
  entry.release();
}

// Like the other adding operations, fills only the fields its kind of entry uses and leaves the
// rest at the defaults of MenuEntry.
void CMenuBuilder::AddParameter(LONG id, bool shown, bool readOnly, bool autoSize, LONG helpContextId) {
  auto entry = std::make_unique<MenuEntry>(MenuEntryKind::Parameter);
  entry->id = id;
  entry->shown = shown;
  entry->readOnly = readOnly;
  entry->autoSize = autoSize;
  entry->helpContextId = helpContextId;
  AddToCurrentItem("AddParameter", std::move(entry));
}

void CMenuBuilder::AddCustomDialog(LONG dialogId) {
  auto entry = std::make_unique<MenuEntry>(MenuEntryKind::CustomDialog);
  entry->id = dialogId;
  AddToCurrentItem("AddCustomDialog", std::move(entry));
}

void CMenuBuilder::AddFloatBar(LONG parameterId, bool horizontalBar, bool shown) {
  auto entry = std::make_unique<MenuEntry>(MenuEntryKind::FloatBar);
  entry->id = parameterId;
  entry->horizontalBar = horizontalBar;
  entry->shown = shown;
  AddToCurrentItem("AddFloatBar", std::move(entry));
}

void CMenuBuilder::AddMethod(const _bstr_t& methodName, bool shown) {
  auto entry = std::make_unique<MenuEntry>(MenuEntryKind::Method);
  entry->text = methodName;
  entry->shown = shown;
  AddToCurrentItem("AddMethod", std::move(entry));
}

void CMenuBuilder::AddCaption(const _bstr_t& labelKey, bool shown) {
  auto entry = std::make_unique<MenuEntry>(MenuEntryKind::Caption);
  entry->text = labelKey;
  entry->shown = shown;
  AddToCurrentItem("AddCaption", std::move(entry));
}

void CMenuBuilder::AddStaticText(const _bstr_t& labelKey, bool shown) {
  auto entry = std::make_unique<MenuEntry>(MenuEntryKind::StaticText);
  entry->text = labelKey;
  entry->shown = shown;
  AddToCurrentItem("AddStaticText", std::move(entry));
}

void CMenuBuilder::AddIndexedParameter(LONG id, const std::vector<IndexStep>& indexSteps, bool shown, bool readOnly) {
  auto entry = std::make_unique<MenuEntry>(MenuEntryKind::IndexedParameter);
  entry->id = id;
  entry->indexSteps = indexSteps;
  entry->shown = shown;
  entry->readOnly = readOnly;
  AddToCurrentItem("AddIndexedParameter", std::move(entry));
}

void CMenuBuilder::AddUserLevel(LONG bits) { CurrentItem("AddUserLevel")->AddUserLevel(bits); }

IMenuItem* CMenuBuilder::BeginChild(LONG id, const _bstr_t& name, const _bstr_t& label, bool visible,
                                    LONG helpContextId) {
  IMenuItem* parent = CurrentItem("BeginMenuItem");
  auto item = std::make_unique<CMenuItemBase>(id, label, parent, visible);
  item->SetHelpContextId(helpContextId);
  IMenuItem* added = item.get();
  parent->AddChild(item.release());
  m_pCurrentItem = added;
  if (m_pCommonServices) {
    // AddName alone would still enter a new name for a known id. The HasID test prevents that, so
    // an item that reuses an id does not make its own name known to the lookup.
    if (INameLookup* lookup = m_pCommonServices->GetNameLookup(); lookup && !lookup->HasID(static_cast<ULONG>(id)))
      lookup->AddName(static_cast<ULONG>(id), name);
  }
  return added;
}

void CMenuBuilder::BeginMenuItem(LONG id, const _bstr_t& name, const _bstr_t& label, bool visible,
                                 LONG helpContextId) {
  // A repeated id overwrites the map entry; the earlier item stays in its tree but is no longer
  // reached through the map.
  m_ItemsById[id] = BeginChild(id, name, label, visible, helpContextId);
}

void CMenuBuilder::BeginMenuItem(const _bstr_t& label, const _bstr_t& name, bool visible) {
  // Called only for its check: without a current item it throws before an automatic id is used up.
  CurrentItem("BeginMenuItem");
  const LONG id = ++m_NextAutomaticId;
  const _bstr_t itemName = name.length() ? name : _bstr_t((L"MenuItem" + std::to_wstring(id)).c_str());
  BeginChild(id, itemName, label, visible, -1);
}

void CMenuBuilder::EndMenuItem() {
  // A root has no parent, so a null here covers both an open root and a builder without a menu.
  IMenuItem* parent = m_pCurrentItem ? m_pCurrentItem->GetParent() : nullptr;
  if (!parent) throw std::logic_error("CMenuBuilder::EndMenuItem: no menu item is open");
  // A parent without a parent is the root, so the item being closed is a top-level one. This has
  // to run before the cursor moves, because InheritUserLevel reaches the root as the parent of
  // m_pCurrentItem throughout its recursion.
  if (!parent->GetParent()) InheritUserLevel(m_pCurrentItem);
  m_pCurrentItem = parent;
}

// A zero mask takes the root's bits, whatever its own parent holds.
void CMenuBuilder::InheritUserLevel(IMenuItem* item) {
  if (item->GetUserLevel() == 0) item->AddUserLevel(m_pCurrentItem->GetParent()->GetUserLevel());
  for (LONG n = 0; n < item->GetChildCount(); ++n) InheritUserLevel(item->GetChild(n));
}

IMenuItem* CMenuBuilder::FindMenuItem(LONG id) {
  auto found = m_ItemsById.find(id);
  return found == m_ItemsById.end() ? nullptr : found->second;
}

IMenuItem* CMenuBuilder::FindMenuItemByName(LONG userLevelMask, const _bstr_t& progId, const _bstr_t& name) {
  try {
    MenuRoot* menu = FindMenu(progId);
    if (!menu || !m_pCommonServices) return nullptr;
    INameLookup* lookup = m_pCommonServices->GetNameLookup();
    if (!lookup) return nullptr;
    // The lookup raises for a name it does not hold.
    const LONG id = static_cast<LONG>(lookup->GetIDForName(name));
    // The lookup also holds ids of parameters, commands and methods, so the id may belong to no
    // item of this tree; the search then gives null.
    return FindItem(userLevelMask, menu->root.get(), id);
  } catch (...) {
    return nullptr;
  }
}

CPrimitiveParameter* CMenuBuilder::GetPrimitiveParameter(LONG memoryId, LONG parameterId) {
  if (!m_pParameterRegistry) return nullptr;
  IVirtualMemory* memory = m_pParameterRegistry->GetMemory(static_cast<ULONG>(memoryId));
  // The memory is used unchecked because the registry raises for an unknown id instead of
  // returning null.
  CParameterBase* parameter = memory->GetParameter(static_cast<ULONG>(parameterId));
  if (!parameter || parameter->GetKind() != PARAMETER_KIND_PRIMITIVE) return nullptr;
  return dynamic_cast<CPrimitiveParameter*>(parameter);
}

void CMenuBuilder::AddImage(const _bstr_t& imagePath) {
  auto entry = std::make_unique<MenuEntry>(MenuEntryKind::Image);
  entry->text = imagePath;
  // The caller has no flag for this, so an image is always entered as shown; otherwise the layout
  // would give it no control.
  entry->shown = true;
  AddToCurrentItem("AddImage", std::move(entry));
}

void CMenuBuilder::NewColumn() {
  // Goes first: it throws when there is no current item, which lets the next line use the cursor
  // unchecked.
  AddToCurrentItem("NewColumn", std::make_unique<MenuEntry>(MenuEntryKind::NextColumn));
  m_pCurrentItem->SetLayoutKind(1);
}

void CMenuBuilder::NewRow() {
  AddToCurrentItem("NewRow", std::make_unique<MenuEntry>(MenuEntryKind::NewRow));
  m_pCurrentItem->SetLayoutKind(1);
}

void CMenuBuilder::SetVerticalDivider(bool divider) {
  IMenuItem* item = CurrentItem("SetVerticalDivider");
  item->SetVerticalDivider(divider);
  item->SetLayoutKind(1);
}

MenuRoot* CMenuBuilder::FindMenu(const _bstr_t& progId) {
  // CreateMenu does not refuse a ProgID it has seen before, so a second tree for it is stored but
  // never returned here.
  for (std::unique_ptr<MenuRoot>& menu : m_Menus)
    if (menu->progId.length() == progId.length() && menu->progId == progId) return menu.get();
  return nullptr;
}

IMenuItem* CMenuBuilder::FindItem(LONG userLevelMask, IMenuItem* item, LONG id) {
  if (!item) return nullptr;
  // One common bit is enough: an item mask of 6 matches a request for 4, a mask of 3 does not. A
  // mask of 0 matches nothing, so an item without levels of its own is found only after its
  // top-level item has been closed.
  if (item->GetId() == id && (item->GetUserLevel() & userLevelMask) != 0) return item;
  for (LONG n = 0; n < item->GetChildCount(); ++n)
    if (IMenuItem* found = FindItem(userLevelMask, item->GetChild(n), id)) return found;
  return nullptr;
}
