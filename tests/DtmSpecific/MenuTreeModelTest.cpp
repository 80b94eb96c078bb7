// The device's menu trees in the device model as it starts up: the trees are built by the real
// menu builder with the device's whole description, and a builder that fails on the way keeps
// what was built before the failure while the model still starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "DeviceModel/MenuBuilder.h"
#include "DeviceModel/MenuItem.h"
#include "DeviceModel/MethodStore.h"
#include "DeviceModel/Operations.h"
#include "DtmSpecific/MenuKeys.h"
#include "tests/DeviceModel/support/RootRig.h"

namespace dtmspecific_test {
namespace {

using devicemodel_test::Returned;
using devicemodel_test::RootRig;
using devicemodel_test::TestModel;

// The real builder, failing at one of its tree-building calls (1 = the first).
class FailingMenuBuilder : public CMenuBuilder {
 public:
  using CMenuBuilder::CMenuBuilder;
  int failAt = 0;
  int calls = 0;

  void CreateMenu(const _bstr_t& progId, bool hide) override {
    Count();
    CMenuBuilder::CreateMenu(progId, hide);
  }
  void BeginMenuItem(LONG id, const _bstr_t& name, const _bstr_t& label, bool visible, LONG help) override {
    Count();
    CMenuBuilder::BeginMenuItem(id, name, label, visible, help);
  }
  void EndMenuItem() override {
    Count();
    CMenuBuilder::EndMenuItem();
  }
  void AddCaption(const _bstr_t& key, bool shown) override {
    Count();
    CMenuBuilder::AddCaption(key, shown);
  }
  void AddParameter(LONG id, bool shown, bool readOnly, bool autoSize, LONG help) override {
    Count();
    CMenuBuilder::AddParameter(id, shown, readOnly, autoSize, help);
  }
  void AddMethod(const _bstr_t& name, bool shown) override {
    Count();
    CMenuBuilder::AddMethod(name, shown);
  }
  void NewColumn() override {
    Count();
    CMenuBuilder::NewColumn();
  }
  void NewRow() override {
    Count();
    CMenuBuilder::NewRow();
  }

 private:
  void Count() {
    if (++calls == failAt) throw std::runtime_error("the builder gave up");
  }
};

// The device's model whose user-interface service is a failing menu builder.
class FailingMenuModel : public TestModel {
 public:
  FailingMenuModel(CDTMBase* dtm, int failAt) : m_pDtm(dtm), m_FailAt(failAt) {}
  void Callback_UIServiceCreated() override {
    delete m_pUIService;
    auto* builder = new FailingMenuBuilder(&m_Parameters, m_pCommunicationService, m_pCommonServices,
                                           m_pDocumentationService, m_pDtm, m_pAuditService, m_pOperations);
    builder->failAt = m_FailAt;
    m_pUIService = builder;
  }

 private:
  CDTMBase* m_pDtm;
  int m_FailAt;
};

CMenuBuilder* MenuOf(TestModel& model) { return dynamic_cast<CMenuBuilder*>(model.GetUIService()); }

// The level-1 entries of the description's initializers (the rig's start-up logs others of its own:
// the exported values without a write command, the channel without a frame).
std::vector<LoggedEntry> InitializerFailures(const RootRig& rig) {
  std::vector<LoggedEntry> entries;
  for (const LoggedEntry& entry : rig.log.Entries())
    if (entry.level == 1 && entry.location.find(L"Initializer::Initialize") != std::wstring::npos)
      entries.push_back(entry);
  return entries;
}

TEST(MenuTreeInTheModel, TheModelStartsWithTheDevicesOwnTrees) {
  RootRig rig;
  ASSERT_EQ(Returned(), rig.Start());
  CMenuBuilder* menu = MenuOf(*rig.model);
  ASSERT_NE(menu, nullptr);
  for (const wchar_t* key : {kOnlineMenuKey, kPrintMenuKey, kOfflineMenuKey}) {
    MenuRoot* root = menu->FindMenu(key);
    ASSERT_NE(root, nullptr) << std::string(key, key + wcslen(key));
    EXPECT_EQ(root->root->GetChildCount(), 1);
  }
  EXPECT_EQ(menu->GetCurrentItem(), menu->FindMenu(kOfflineMenuKey)->root.get()) << "every item was ended";
  EXPECT_NE(menu->FindMenuItem(1005033), nullptr);
  EXPECT_EQ(menu->FindMenuItem(1005033)->GetEntryCount(), 2);
  EXPECT_TRUE(InitializerFailures(rig).empty());
}

TEST(MenuTreeInTheModel, AFailingBuilderKeepsWhatWasBuiltAndTheModelStillStarts) {
  RootRig rig;
  rig.model = std::make_unique<FailingMenuModel>(&rig.dtm, 100);
  ASSERT_EQ(Returned(), rig.Start());
  auto* menu = dynamic_cast<FailingMenuBuilder*>(rig.model->GetUIService());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->calls, 100) << "nothing after the failing call";

  // The 100th call was the stick-slip item's method: the item stays current with what it had.
  IMenuItem* current = menu->GetCurrentItem();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->GetId(), 1005019);
  EXPECT_EQ(current->GetEntryCount(), 5);
  EXPECT_EQ(current->GetParent(), menu->FindMenuItem(1005008));
  EXPECT_EQ(menu->FindMenuItem(1005017)->GetEntryCount(), 44);
  EXPECT_EQ(menu->FindMenuItem(1005020), nullptr);
  EXPECT_EQ(menu->FindMenuItem(1005005), nullptr);
  EXPECT_NE(menu->FindMenu(kOnlineMenuKey), nullptr);
  EXPECT_EQ(menu->FindMenu(kPrintMenuKey), nullptr);
  EXPECT_EQ(menu->FindMenu(kOfflineMenuKey), nullptr);

  const std::vector<LoggedEntry> entries = InitializerFailures(rig);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].location.rfind(L"CMenuInitializer::Initialize (.\\DtmSpecific\\MenuInitializer:", 0), 0u)
      << std::string(entries[0].location.begin(), entries[0].location.end());
  EXPECT_EQ(entries[0].additionalInfo, L"the builder gave up");
  // The model is up with the rest of the description: the method layer holds the device's methods.
  ASSERT_NE(rig.model->GetOperations(), nullptr);
  EXPECT_NE(rig.model->GetOperations()->GetMethodStore()->FindMethod(20000), nullptr);
  EXPECT_NE(rig.model->GetOperations()->GetMethodStore()->FindMethod(20013), nullptr);
}

// No source of the device description says it stands in for something else.
TEST(MenuTreeInTheModel, NoFileOfTheDescriptionIsMarkedAsAStopgap) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(PROJECT_SOURCE_ROOT) / "DtmSpecific";
  size_t files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const std::string name = entry.path().filename().string();
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string lower = name + "\n" + text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(lower.find("stopgap"), std::string::npos) << name;
    EXPECT_EQ(lower.find("stand in for the device description"), std::string::npos) << name;
  }
  EXPECT_GT(files, 10u);
}

}  // namespace
}  // namespace dtmspecific_test
