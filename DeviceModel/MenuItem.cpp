#include "DeviceModel/MenuItem.h"

CMenuItemBase::CMenuItemBase(LONG id, const _bstr_t& label, IMenuItem* parent, bool visible)
    : m_Id(id), m_pParent(parent), m_Label(label), m_Visible(visible) {}

CMenuItemBase::~CMenuItemBase() {
  for (IMenuItem* child : m_Children) delete child;
  m_Children.clear();
}

void CMenuItemBase::AddChild(IMenuItem* child) { m_Children.push_back(child); }

IMenuItem* CMenuItemBase::GetChild(LONG index) {
  if (index < 0 || index >= GetChildCount()) return nullptr;
  return m_Children[static_cast<size_t>(index)];
}
