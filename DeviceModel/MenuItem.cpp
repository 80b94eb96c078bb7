/*
 * Turns a user's level and rights into a bit mask and stores the children and entries of a menu
 * item. Both lists hold owning raw pointers, and deleting an item deletes its subtree through the
 * children's destructors. Whatever is added must come from new and belong to one item only, or it
 * would be deleted twice.
 */
#include "DeviceModel/MenuItem.h"

#include "documents/UserInfo.h"

LONG ComputeUserLevelMask(CUserInfo* userInfo) {
  static const LONG kLevelBits[] = {USER_LEVEL_OBSERVER, USER_LEVEL_OPERATOR, USER_LEVEL_MAINTENANCE,
                                    USER_LEVEL_PLANNING_ENGINEER};
  if (!userInfo) return USER_LEVEL_OBSERVER;
  LONG mask = 0;
  const LONG level = userInfo->GetUserLevel();
  // Level 2 gives 0x04. A level outside 0 to 3 adds no bit, but the two rights below are still
  // asked.
  if (level >= 0 && level < static_cast<LONG>(sizeof kLevelBits / sizeof kLevelBits[0])) mask |= kLevelBits[level];
  try {
    if (userInfo->IsAdministrator()) mask |= USER_LEVEL_ADMINISTRATOR;
    if (userInfo->IsOEMService()) mask |= USER_LEVEL_OEM_SERVICE;
  } catch (...) {
    // Without user information the rights cannot be asked; the level's bit stands alone.
  }
  return mask;
}

CMenuItemBase::CMenuItemBase(LONG id, const _bstr_t& label, IMenuItem* parent, bool visible)
    : m_Id(id), m_pParent(parent), m_Label(label), m_Visible(visible) {}

CMenuItemBase::~CMenuItemBase() {
  for (IMenuItem* child : m_Children) delete child;
  m_Children.clear();
  for (MenuEntry* entry : m_Entries) delete entry;
  m_Entries.clear();
}

void CMenuItemBase::AddChild(IMenuItem* child) { m_Children.push_back(child); }

void CMenuItemBase::AddEntry(MenuEntry* entry) { m_Entries.push_back(entry); }

IMenuItem* CMenuItemBase::GetChild(LONG index) {
  if (index < 0 || index >= GetChildCount()) return nullptr;
  return m_Children[static_cast<size_t>(index)];
}

MenuEntry* CMenuItemBase::GetEntry(LONG index) {
  if (index < 0 || index >= GetEntryCount()) return nullptr;
  return m_Entries[static_cast<size_t>(index)];
}

MenuEntry* CMenuItemBase::FindEntry(LONG id) {
  // Entries that were given no id keep 0, so a search for 0 can return one of them.
  for (MenuEntry* entry : m_Entries)
    if (entry->id == id) return entry;
  return nullptr;
}
