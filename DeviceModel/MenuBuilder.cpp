#include "DeviceModel/MenuBuilder.h"

#include <stdexcept>

#include "DeviceModel/CommonServices.h"
#include "DeviceModel/Parameters.h"

CMenuBuilder::CMenuBuilder(IParameters* parameterRegistry, ICommunication* communicationService,
                           ICommonServices* commonServices, IDocumentationService* documentationService,
                           CDTMBase* dtmBase, IAuditService* auditService, IOperations* operations)
    : CUIServiceBase(parameterRegistry, communicationService, commonServices, documentationService, dtmBase,
                     auditService, operations),
      m_pCurrentMemory(parameterRegistry ? parameterRegistry->GetSelectedMemory() : nullptr) {}

// Each tree goes with its root item, then the record.
CMenuBuilder::~CMenuBuilder() {
  m_pCurrentItem = nullptr;
  m_ItemsById.clear();
  for (std::unique_ptr<MenuRoot>& menu : m_Menus) menu->root.reset();
  m_Menus.clear();
}

_bstr_t CMenuBuilder::GetLayoutDescription(CUserInfo*, const _bstr_t&, LONG) { return EMPTY_LAYOUT_DESCRIPTION; }

_bstr_t CMenuBuilder::GetViewLayoutDescription(CUserInfo*, const _bstr_t&, LONG, LONG) {
  return EMPTY_LAYOUT_DESCRIPTION;
}

void CMenuBuilder::CreateMenu(const _bstr_t& progId, bool hide) {
  try {
    auto menu = std::make_unique<MenuRoot>();
    menu->progId = progId;
    menu->hide = hide;
    menu->root = std::make_unique<CMenuItemBase>(MENU_ROOT_ITEM_ID, L"", nullptr, true);
    menu->root->AddUserLevel(MENU_ALL_USER_LEVELS);
    IMenuItem* root = menu->root.get();
    m_Menus.push_back(std::move(menu));
    m_pCurrentItem = root;
  } catch (...) {
    // The half-built record is gone with its owner; the builder stays as it was.
  }
}

void CMenuBuilder::BeginMenuItem(LONG id, const _bstr_t& name, const _bstr_t& label, bool visible,
                                 LONG helpContextId) {
  if (!m_pCurrentItem) throw std::logic_error("CMenuBuilder::BeginMenuItem: no menu was created");
  auto item = std::make_unique<CMenuItemBase>(id, label, m_pCurrentItem, visible);
  item->SetHelpContextId(helpContextId);
  IMenuItem* added = item.get();
  m_pCurrentItem->AddChild(item.release());
  m_pCurrentItem = added;
  if (m_pCommonServices) {
    if (INameLookup* lookup = m_pCommonServices->GetNameLookup(); lookup && !lookup->HasID(static_cast<ULONG>(id)))
      lookup->AddName(static_cast<ULONG>(id), name);
  }
  m_ItemsById[id] = added;
}

void CMenuBuilder::EndMenuItem() {
  IMenuItem* parent = m_pCurrentItem ? m_pCurrentItem->GetParent() : nullptr;
  if (!parent) throw std::logic_error("CMenuBuilder::EndMenuItem: no menu item is open");
  if (!parent->GetParent()) InheritUserLevel(m_pCurrentItem);
  m_pCurrentItem = parent;
}

// Pre-order over the closed top-level item's subtree: a zero mask takes the root's bits, whatever
// its own parent holds.
void CMenuBuilder::InheritUserLevel(IMenuItem* item) {
  if (item->GetUserLevel() == 0) item->AddUserLevel(m_pCurrentItem->GetParent()->GetUserLevel());
  for (LONG n = 0; n < item->GetChildCount(); ++n) InheritUserLevel(item->GetChild(n));
}

IMenuItem* CMenuBuilder::FindMenuItem(LONG id) {
  auto found = m_ItemsById.find(id);
  return found == m_ItemsById.end() ? nullptr : found->second;
}

MenuRoot* CMenuBuilder::FindMenu(const _bstr_t& progId) {
  for (std::unique_ptr<MenuRoot>& menu : m_Menus)
    if (menu->progId.length() == progId.length() && menu->progId == progId) return menu.get();
  return nullptr;
}
