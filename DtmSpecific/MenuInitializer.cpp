/*
 * Turns two flat tables, roots and items, into nested calls on a menu builder. Each root opens a
 * menu; items are then attached by matching their parent number with the root's number or another
 * item's id, depth first. The initializer runs this in a guard, so a failure ends the build where
 * it stands and is logged instead of thrown.
 */
#include <string>

#include "DeviceModel/DescriptionInitializers.h"
#include "DeviceModel/MenuBuilder.h"
#include "DtmSpecific/InitializerGuard.h"
#include "DtmSpecific/MenuTree.h"

namespace {

// What every item of this description is begun with: visible, without a help context.
constexpr bool kVisible = true;
constexpr LONG kNoHelpContext = -1;

class CMenuTreeDriver {
 public:
  CMenuTreeDriver(IMenuBuilder* builder, std::span<const MenuTreeItem> items) : m_pBuilder(builder), m_Items(items) {}

  void BuildRoot(const MenuTreeRoot& root) {
    m_pBuilder->CreateMenu(root.key, false);
    BuildChildren(root.number, root.namePrefix);
  }

 private:
  void BuildChildren(LONG parent, const wchar_t* namePrefix) {
    // Scans the whole table at each level, so siblings keep table order. Root numbers and item ids
    // share one number space and must not collide.
    for (const MenuTreeItem& item : m_Items)
      if (item.parent == parent) BuildItem(item, namePrefix);
  }

  void BuildItem(const MenuTreeItem& item, const wchar_t* namePrefix) {
    // A word X without a labelWord gives {X_Label}; the root's prefix goes into the item name
    // only.
    const std::wstring labelKey = L"{" + std::wstring(item.labelWord ? item.labelWord : item.word) + L"_Label}";
    m_pBuilder->BeginMenuItem(item.id, (namePrefix + std::wstring(item.word)).c_str(), labelKey.c_str(), kVisible,
                              kNoHelpContext);
    for (const MenuTreeEntry& entry : item.entries) {
      switch (entry.kind) {
        case MenuTreeEntryKind::OwnCaption: m_pBuilder->AddCaption(labelKey.c_str(), true); break;
        case MenuTreeEntryKind::Caption: m_pBuilder->AddCaption(entry.text, true); break;
        case MenuTreeEntryKind::Parameter:
          m_pBuilder->AddParameter(static_cast<LONG>(entry.parameterId), true, entry.readOnly, false, kNoHelpContext);
          break;
        case MenuTreeEntryKind::Method: m_pBuilder->AddMethod(entry.text, true); break;
        case MenuTreeEntryKind::NewColumn: m_pBuilder->NewColumn(); break;
        case MenuTreeEntryKind::NewRow: m_pBuilder->NewRow(); break;
      }
    }
    // Runs before EndMenuItem so that the children nest inside this item, after its own entries.
    BuildChildren(item.id, namePrefix);
    m_pBuilder->EndMenuItem();
  }

  IMenuBuilder* m_pBuilder;
  std::span<const MenuTreeItem> m_Items;
};

}  // namespace

void BuildMenuTree(IMenuBuilder* builder, std::span<const MenuTreeRoot> roots, std::span<const MenuTreeItem> items) {
  CMenuTreeDriver driver(builder, items);
  for (const MenuTreeRoot& root : roots) driver.BuildRoot(root);
}

CMenuInitializer::CMenuInitializer(IMenuBuilder* menuBuilder) : CMenuInitializerBase(menuBuilder) {}

CMenuInitializer::~CMenuInitializer() = default;

void CMenuInitializer::Initialize() {
  CInitializerGuard guard(CODE_LOCATION(L"CMenuInitializer::Initialize", ".\\DtmSpecific\\MenuInitializer"));
  guard.Run([this] { BuildMenuTree(m_pMenuBuilder, kMenuRoots, kMenuTree); });
  guard.LogFailure();
}
