// The device's menu trees as data: one record per menu item, in the order in which the items are
// built, with its parent and its entries in order. CMenuInitializer
// (DeviceModel/DescriptionInitializers.h) hands them to the user-interface service's IMenuBuilder
// inside the initializer guard:
//   for each root, in order: CreateMenu (key, not hidden);
//   for each item under it, depth first: BeginMenuItem (id, prefix + word, "{" + label word +
//   "_Label}", visible, no help context), the entries, the items whose parent it is, EndMenuItem.
// A failure ends the tree at that call: what was built before it stays with the builder.
#pragma once

#include <span>

#include "platform/win32/WinTypes.h"

class IMenuBuilder;

enum class MenuTreeEntryKind {
  OwnCaption,  // a caption with the item's own label key
  Caption,     // a caption with the text key, or the empty text
  Parameter,   // a parameter of the table, by id (its name beside it), shown, read-only or not
  Method,      // a method button, by the method's name
  NewColumn,
  NewRow,
};

struct MenuTreeEntry {
  MenuTreeEntryKind kind;
  // Caption: the key (empty: an empty caption); parameter: its name in the table; method: its name.
  const wchar_t* text = L"";
  ULONG parameterId = 0;
  bool readOnly = false;
};

// The roots are numbered below every item id; an item's parent is a root's number or an item's id.
inline constexpr LONG MENU_TREE_ONLINE_ROOT = -1;
inline constexpr LONG MENU_TREE_PRINT_ROOT = -2;
inline constexpr LONG MENU_TREE_OFFLINE_ROOT = -3;

struct MenuTreeRoot {
  LONG number;
  const wchar_t* key;
  // What every item name of the tree begins with.
  const wchar_t* namePrefix;
};

struct MenuTreeItem {
  LONG id;
  const wchar_t* word;
  LONG parent;
  std::span<const MenuTreeEntry> entries;
  // The word of the label key when it is not the item's own word; null for the own word.
  const wchar_t* labelWord = nullptr;
};

// The three roots in building order: online, print, offline.
extern const std::span<const MenuTreeRoot> kMenuRoots;
// Every item, parents before their children, siblings in their order.
extern const std::span<const MenuTreeItem> kMenuTree;

// Builds the trees as CMenuInitializer::Initialize does, without the guard: whatever the builder
// throws passes through.
void BuildMenuTree(IMenuBuilder* builder, std::span<const MenuTreeRoot> roots, std::span<const MenuTreeItem> items);
