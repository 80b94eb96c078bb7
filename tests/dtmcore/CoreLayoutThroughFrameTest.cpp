// The layout requests of the online user interface through the stand-in frame's proxies of the
// DTM's parameter access, answered by the device model's menu builder from the test description's
// menu: the whole layout with its navigation entries, the layout of the first item's view in both
// memories, and the data of that view.
#include <string>
#include <vector>

#include "OnlineDtmRig.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "tests/DeviceModel/support/DocumentTree.h"
#include "tests/DeviceModel/support/TestDescription.h"

namespace dtmcore_test {
namespace {

using devicemodel_test::kMenuItems;
using devicemodel_test::Tree;

class LayoutThroughFrameTest : public OnlineDtmTest {
 protected:
  std::wstring Ask(const std::function<HRESULT(IParameterAccess*, BSTR*)>& request) {
    BSTR text = nullptr;
    EXPECT_EQ(OnFrame<IParameterAccess>(kTag, [&](IParameterAccess* access) { return request(access, &text); }), S_OK);
    const std::wstring result = text ? text : L"";
    SysFreeString(text);
    return result;
  }
  static std::wstring Value(const std::wstring& xml, const wchar_t* xpath) {
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml.c_str(), false, GetNullNamespaceManager());
    IXMLDOMNodePtr node = document->selectSingleNode(xpath);
    return node ? std::wstring(node->Gettext().length() ? node->Gettext().wstr() : L"") : L"(none)";
  }
  // The lines of the selected node's subtree.
  static std::vector<std::wstring> Part(const std::wstring& xml, const std::wstring& xpath) {
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml.c_str(), false, GetNullNamespaceManager());
    IXMLDOMNodePtr node = document->selectSingleNode(xpath.c_str());
    if (!node) return {L"(none)"};
    return Tree(node->Getxml().length() ? node->Getxml().wstr() : L"");
  }
};

TEST_F(LayoutThroughFrameTest, TheMenuBuilderAnswersTheLayoutsAndTheViewDataOfItsViews) {
  StartOnline();
  const std::wstring whole =
      Ask([](IParameterAccess* a, BSTR* out) { return a->GetLayoutDescription(_bstr_t(kOnlineProgId), 2, out); });
  std::vector<std::wstring> entries;
  for (const std::wstring& line : Part(whole, L"/UILayoutDescription/NavigationArea")) {
    // The labels are language texts by now; the rest of each line is the tree's.
    const size_t label = line.find(L" label='");
    if (label == std::wstring::npos) {
      entries.push_back(line);
      continue;
    }
    const size_t end = line.find(L"'", label + 8);
    EXPECT_NE(line.substr(label + 8, 1), L"{") << line;
    entries.push_back(line.substr(0, label) + line.substr(end + 1));
  }
  std::vector<std::wstring> expected = {L"NavigationArea hide='0'"};
  for (LONG id : kMenuItems)
    expected.push_back(L"  Entry assignedApplicationViewId='" + std::to_wstring(id) + L"' tag='RootItem'");
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(Value(whole, L"/UILayoutDescription/@progId"), kOnlineProgId);

  const std::wstring view = L"/UILayoutDescription/ApplicationArea/GenericView[@viewId='" +
                            std::to_wstring(kMenuItems[0]) + L"']";
  // The core shows the action rows horizontally in the online memory only.
  const std::pair<LONG, const wchar_t*> memories[] = {{2, L"1"}, {1, L"0"}};
  for (const auto& [memory, horizontal] : memories) {
    SCOPED_TRACE(memory);
    const std::wstring layout = Ask([&, memory = memory](IParameterAccess* a, BSTR* out) {
      return a->GetViewLayoutDescription(_bstr_t(kOnlineProgId), memory, kMenuItems[0], out);
    });
    std::vector<std::wstring> lines = Part(layout, view);
    ASSERT_EQ(lines.size(), 7u) << layout;
    EXPECT_EQ(lines[0], L"GenericView viewId='" + std::to_wstring(kMenuItems[0]) +
                            L"' layoutManager='SingleColumnLayout' helpContextId='100'");
    EXPECT_EQ(lines[1],
              std::wstring(L"  FdtOptionControl tag='9' enabled='1' horizontal='") + horizontal + L"' itemsEachLine='4294967295'");
    EXPECT_EQ(lines[2], L"    ChoiceCollection");
    EXPECT_EQ(lines[5], L"  FdtNumericControl tag='21' helpContextID='12' enabled='0'");
    EXPECT_EQ(lines[6].rfind(L"  FdtCaptionControl label='", 0), 0u) << lines[6];
  }

  const std::wstring data = Ask([](IParameterAccess* a, BSTR* out) {
    return a->GetViewDataOfView(_bstr_t(kOnlineProgId), 2, kMenuItems[0], out);
  });
  std::vector<std::wstring> tags;
  IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(data.c_str(), false, GetNullNamespaceManager());
  IXMLDOMNodeListPtr controls = document->selectNodes(L"/ViewData/ControlData/@parameterID");
  for (LONG i = 0; controls && i < controls->Getlength(); ++i) tags.push_back(controls->Getitem(i)->Gettext().wstr());
  EXPECT_EQ(tags, (std::vector<std::wstring>{L"9", L"21"})) << data;
  EXPECT_EQ(Part(data, L"/ViewData/ControlData[0]/ChoiceCollection").size(), 3u) << data;
}

}  // namespace
}  // namespace dtmcore_test
