// An IMenuBuilder that records every call it gets, in order, and builds nothing; it may be told to
// throw at one call. The tree the calls describe is read back as nodes (a root per CreateMenu, an
// item per BeginMenuItem, with its entries and children in call order), with parameter ids turned
// into names through a name lookup.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "DeviceModel/LookupService.h"
#include "DeviceModel/MenuBuilder.h"

namespace dtmspecific_test {

struct MenuCall {
  std::string op;
  std::wstring text;   // CreateMenu's key, BeginMenuItem's name, AddCaption's key, AddMethod's name
  std::wstring label;  // BeginMenuItem's label key
  LONG id = 0;         // BeginMenuItem's and AddParameter's id
  // The flags and numbers that follow: CreateMenu (hide); BeginMenuItem (visible, help context);
  // AddCaption and AddMethod (shown); AddParameter (shown, read-only, auto size, help context).
  std::vector<LONG> args;
  bool operator==(const MenuCall&) const = default;
};

class MenuRecorder : public IMenuBuilder {
 public:
  // The call with this number (1 = the first) is recorded and then throws; 0: none throws.
  int throwAt = 0;
  std::vector<MenuCall> calls;

  void CreateMenu(const _bstr_t& progId, bool hide) override { Note({"CreateMenu", Str(progId), L"", 0, {hide}}); }
  void AddParameter(LONG id, bool shown, bool readOnly, bool autoSize, LONG helpContextId) override {
    Note({"AddParameter", L"", L"", id, {shown, readOnly, autoSize, helpContextId}});
  }
  void AddCustomDialog(LONG dialogId) override { Note({"AddCustomDialog", L"", L"", dialogId, {}}); }
  void AddFloatBar(LONG parameterId, bool, bool) override { Note({"AddFloatBar", L"", L"", parameterId, {}}); }
  void AddMethod(const _bstr_t& methodName, bool shown) override { Note({"AddMethod", Str(methodName), L"", 0, {shown}}); }
  void AddCaption(const _bstr_t& labelKey, bool shown) override { Note({"AddCaption", Str(labelKey), L"", 0, {shown}}); }
  void AddStaticText(const _bstr_t& labelKey, bool) override { Note({"AddStaticText", Str(labelKey), L"", 0, {}}); }
  void AddIndexedParameter(LONG id, const std::vector<IndexStep>&, bool, bool) override {
    Note({"AddIndexedParameter", L"", L"", id, {}});
  }
  void AddUserLevel(LONG bits) override { Note({"AddUserLevel", L"", L"", bits, {}}); }
  void BeginMenuItem(LONG id, const _bstr_t& name, const _bstr_t& label, bool visible, LONG helpContextId) override {
    Note({"BeginMenuItem", Str(name), Str(label), id, {visible, helpContextId}});
  }
  void BeginMenuItem(const _bstr_t& label, const _bstr_t& name, bool) override {
    Note({"BeginAutomaticMenuItem", Str(name), Str(label), 0, {}});
  }
  void EndMenuItem() override { Note({"EndMenuItem", L"", L"", 0, {}}); }
  IMenuItem* FindMenuItem(LONG id) override {
    Note({"FindMenuItem", L"", L"", id, {}});
    return nullptr;
  }
  IMenuItem* FindMenuItemByName(LONG, const _bstr_t&, const _bstr_t& name) override {
    Note({"FindMenuItemByName", Str(name), L"", 0, {}});
    return nullptr;
  }
  CPrimitiveParameter* GetPrimitiveParameter(LONG, LONG parameterId) override {
    Note({"GetPrimitiveParameter", L"", L"", parameterId, {}});
    return nullptr;
  }
  void AddImage(const _bstr_t& imagePath) override { Note({"AddImage", Str(imagePath), L"", 0, {}}); }
  void NewColumn() override { Note({"NewColumn", L"", L"", 0, {}}); }
  void NewRow() override { Note({"NewRow", L"", L"", 0, {}}); }
  void SetVerticalDivider(bool divider) override { Note({"SetVerticalDivider", L"", L"", 0, {divider}}); }

 private:
  static std::wstring Str(const _bstr_t& text) { return text.length() ? std::wstring(text.wstr()) : std::wstring(); }
  void Note(MenuCall call) {
    calls.push_back(std::move(call));
    if (throwAt > 0 && static_cast<int>(calls.size()) == throwAt) throw std::runtime_error("builder failed");
  }
};

// One root or item of the recorded tree. An entry reads "caption:" + key, "method:" + name,
// "column", "row", or a parameter's name with " (ro)" behind it when it is read-only.
struct MenuNode {
  std::wstring parent;  // the root's key, or the parent item's id in decimal; empty for a root
  std::wstring name;
  std::wstring label;
  std::vector<LONG> children;
  std::vector<std::wstring> entries;
};

struct RecordedMenu {
  std::vector<std::wstring> rootKeys;
  std::map<std::wstring, MenuNode> roots;  // by key
  std::map<LONG, MenuNode> items;          // by id
  std::vector<LONG> itemOrder;
  std::vector<std::string> faults;  // what did not fit the builder's rules
  const MenuNode& Item(LONG id) const {
    static const MenuNode none;
    const auto found = items.find(id);
    return found == items.end() ? none : found->second;
  }
};

inline RecordedMenu ReadMenu(const std::vector<MenuCall>& calls, INameLookup& names) {
  RecordedMenu menu;
  std::vector<MenuNode*> path;
  std::vector<std::wstring> pathKeys;  // what the children of each open node name as parent
  auto entry = [&](const std::wstring& text) {
    if (path.empty())
      menu.faults.push_back("an entry without a current item");
    else
      path.back()->entries.push_back(text);
  };
  for (const MenuCall& call : calls) {
    if (call.op == "CreateMenu") {
      if (path.size() > 1) menu.faults.push_back("CreateMenu inside an item");
      menu.rootKeys.push_back(call.text);
      path = {&menu.roots[call.text]};
      pathKeys = {call.text};
    } else if (call.op == "BeginMenuItem") {
      if (path.empty()) {
        menu.faults.push_back("an item without a root");
        continue;
      }
      if (menu.items.count(call.id)) menu.faults.push_back("an id begun twice");
      MenuNode& node = menu.items[call.id];
      node.parent = pathKeys.back();
      node.name = call.text;
      node.label = call.label;
      path.back()->children.push_back(call.id);
      menu.itemOrder.push_back(call.id);
      path.push_back(&node);
      pathKeys.push_back(std::to_wstring(call.id));
    } else if (call.op == "EndMenuItem") {
      if (path.size() < 2) {
        menu.faults.push_back("EndMenuItem at a root");
        continue;
      }
      path.pop_back();
      pathKeys.pop_back();
    } else if (call.op == "AddCaption") {
      entry(L"caption:" + call.text);
    } else if (call.op == "AddMethod") {
      entry(L"method:" + call.text);
    } else if (call.op == "NewColumn") {
      entry(L"column");
    } else if (call.op == "NewRow") {
      entry(L"row");
    } else if (call.op == "AddParameter") {
      const bool known = names.HasID(static_cast<ULONG>(call.id));
      const std::wstring name = known ? std::wstring(names.GetNameForID(static_cast<ULONG>(call.id)).wstr())
                                      : L"#" + std::to_wstring(call.id);
      entry(name + (call.args.size() > 1 && call.args[1] ? L" (ro)" : L""));
    } else {
      menu.faults.push_back("unexpected call " + call.op);
    }
  }
  if (path.size() > 1) menu.faults.push_back("items left open");
  return menu;
}

}  // namespace dtmspecific_test
