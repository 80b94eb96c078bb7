// The online user interface's document and edit requests through the core's IParameterAccess, to
// the device model's own user-interface service (the menu builder) over the memories of the test
// description: the description of a parameter, an engineering value with the core's announcement,
// the ViewData of a list, and the edit session's reading of its pre-edit flag.
#include "EditCoreRig.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"

namespace dtmcore_test {
namespace {

constexpr char kTexts[] =
    "<?xml version='1.0'?><texts><languages><language lcid='1033' code='en'/></languages>"
    "<text key='DTMCOREIMPL_EDITACTION_RUN'><locale code='en'>Edit action running</locale></text>"
    "<text key='ENUMPARAMETER_VALUE_NOT_DEFINED'><locale code='en'>No such entry</locale></text>"
    "</texts>";

// The family's model with the scripted identity check; its user-interface service is its own.
class ServiceModel : public CMXTDeviceModel {
 public:
  explicit ServiceModel(ModelScript* script) : script_(script) {}
  void Callback_CreateIdentificationService() override {
    m_pIdentificationService = new ScriptedIdentification(script_);
  }

 private:
  ModelScript* script_;
};

class CoreViewDataTest : public EditCoreTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    previousTexts_ = SetTestLanguageSupport(&texts_);
    folder_.Write("NLS/Language.xml", kTexts);
    module_ = LoadLibraryW(folder_.LibraryText().c_str());
    ASSERT_NE(module_, nullptr);
    core_ = std::make_unique<EditCore>();
    ASSERT_TRUE(core_->Initialize(module_, nullptr));
    core_->ReplaceDeviceModel(new ServiceModel(&script_));
    CDeviceType deviceType(DeviceTypeXml(L"MXT310-V2 <Rev1>").c_str(), static_cast<IDTMStatus*>(core_.get()));
    ASSERT_NO_THROW(core_->Callback_SetDeviceType(&deviceType));
    core_->GetUIManager()->RegisterControl(kOnlineUI, L"inv-ui", control_.Unknown());
  }

  std::wstring Attribute(const std::wstring& xml, const wchar_t* xpath) {
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml.c_str(), false, GetNullNamespaceManager());
    IXMLDOMNodePtr node = document->selectSingleNode(xpath);
    return node ? std::wstring(node->Gettext().length() ? node->Gettext().wstr() : L"") : L"(none)";
  }
  size_t Announcements() {
    size_t count = 0;
    for (const ControlUpdate& update : UpdatesSoFar()) count += update.code == 0x10000000 ? 1 : 0;
    return count;
  }
};

TEST_F(CoreViewDataTest, TheServiceAnswersTheUserInterfacesRequests) {
  ASSERT_NE(dynamic_cast<CMenuBuilder*>(core_->GetDeviceModel()->GetUIService()), nullptr);

  // Engineering values of the instrument mode: an accepted one is announced, a refused one not.
  const struct {
    const wchar_t* value;
    const wchar_t* answer;
    size_t announced;
  } edits[] = {{L"0", L"", 1}, {L"5", L"No such entry", 0}};
  for (const auto& edit : edits) {
    SCOPED_TRACE(platform::ToUtf8(edit.value));
    const size_t before = Announcements();
    BSTR result = nullptr;
    EXPECT_EQ(core_->SetEngineeringValue(2, 87, _bstr_t(edit.value), &result), S_OK);
    EXPECT_EQ(std::wstring(result ? result : L""), edit.answer);
    SysFreeString(result);
    EXPECT_EQ(Announcements() - before, edit.announced);
  }

  LONG type = -1;
  BSTR description = nullptr;
  EXPECT_EQ(core_->GetParameterDescription(2, 87, &type, &description), S_OK);
  EXPECT_EQ(type, 2);
  const std::wstring controlData = description ? description : L"";
  SysFreeString(description);
  EXPECT_EQ(Attribute(controlData, L"/ControlData/@parameterID"), L"87");
  EXPECT_EQ(Attribute(controlData, L"/ControlData/@value"), L"0");

  const std::wstring list = L"<ListOfControls><Control tag='21'/><Control tag='87'/></ListOfControls>";
  BSTR viewData = nullptr;
  EXPECT_EQ(core_->GetViewData(2, _bstr_t(list.c_str()), &viewData), S_OK);
  const std::wstring viewText = viewData ? viewData : L"";
  SysFreeString(viewData);
  EXPECT_EQ(Attribute(viewText, L"/ViewData/@preEditActionFlag"), L"0");
  EXPECT_EQ(Attribute(viewText, L"/ViewData/ControlData[0]/@parameterID"), L"21");
  EXPECT_EQ(Attribute(viewText, L"/ViewData/ControlData[1]/@parameterID"), L"87");
  EXPECT_EQ(Attribute(viewText, L"/ViewData/ControlData[1]/@value"), L"0");
}

TEST_F(CoreViewDataTest, AnEditSessionWithoutPreEditActionsSendsNoPage) {
  core_->HoldWorker();
  const size_t pagesBefore = CountOf(1600);
  EXPECT_EQ(Manage(2, 12, L"<ListOfControls><Control tag='21'/><Control tag='87'/></ListOfControls>"), VARIANT_FALSE);
  EXPECT_EQ(CountOf(1600), pagesBefore);
  EXPECT_TRUE(core_->QueuedRequests().empty());
}

}  // namespace
}  // namespace dtmcore_test
