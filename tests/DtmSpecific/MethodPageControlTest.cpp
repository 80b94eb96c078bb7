// A device method that asks for the value of an enumeration of the device's table: its page shows
// a combo box, and the choices come with the parameter's description in the page's ControlData.
#include <gtest/gtest.h>

#include <string>

#include "DeviceModel/BuiltInLibrary.h"
#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/Method.h"
#include "tests/DtmSpecific/MethodRig.h"

using namespace dtmspecific_test;
using devicemodel_test::PageAttribute;
using devicemodel_test::PendingCall;
using devicemodel_test::Returned;

namespace {

constexpr LONG kAskUnits = 20150;
constexpr ULONG kInputRangeUnits = 78;

// Asks for the input range units and ends.
class CMethod_ask_units : public CHARTMethodBase {
 public:
  explicit CMethod_ask_units(CHARTMethodEnvironment* environment)
      : CHARTMethodBase(environment, kAskUnits, L"ask_units", L"", L"", false) {}
  _bstr_t ExecuteBody(const _bstr_t&, IMethod*) override {
    GetLibrary()->GetDevVarValue(L"Units?", nullptr, kInputRangeUnits);
    return L"";
  }
};

size_t Count(const std::wstring& xml, const wchar_t* path) {
  IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml.c_str(), false, GetNullNamespaceManager());
  IXMLDOMNodeListPtr nodes = document->selectNodes(path);
  return nodes ? static_cast<size_t>(nodes->Getlength()) : 0;
}

}  // namespace

TEST(MethodPageControl, GetDevVarValueOfAnEnumerationShowsItsComboBoxWithTheChoicesInTheControlData) {
  DeviceMethodRig rig(false);
  rig.ops.GetMethodStore()->AddMethod(kAskUnits, new CMethod_ask_units(&rig.env));
  bool result = true;
  PendingCall call(rig.t, [&] { result = rig.ops.ExecuteMethod(kAskUnits, L""); });
  const std::wstring page = rig.t.events.WaitFor(devicemodel_test::kListener, kMethodPage).text;
  EXPECT_TRUE(rig.ops.SetMethodResponse(L"<MethodPage><Response clicked='cancel'/></MethodPage>"));
  EXPECT_EQ(Returned(), call.Get());
  EXPECT_FALSE(result) << "cancelled";

  // The control: a combo box without choices of its own.
  EXPECT_EQ(PageAttribute(page, L"//GenericView/FdtComboBoxControl[@controlId='3']/@tag"), L"78");
  EXPECT_EQ(PageAttribute(page, L"//GenericView/FdtComboBoxControl[@controlId='3']/@label"), L"Units?");
  EXPECT_EQ(Count(page, L"//GenericView/FdtComboBoxControl/ChoiceCollection"), 1u);
  EXPECT_EQ(Count(page, L"//GenericView//Choice"), 0u);
  // The choices: one per entry of the parameter, in the description.
  auto* units = dynamic_cast<CEnumParameter*>(rig.Parameter(kInputRangeUnits));
  ASSERT_NE(units, nullptr);
  ASSERT_GT(units->GetEntryCount(), 1u);
  EXPECT_EQ(PageAttribute(page, L"/MethodPage/ControlData/@tag"), L"78");
  EXPECT_EQ(Count(page, L"/MethodPage/ControlData/ChoiceCollection/Choice"), units->GetEntryCount());
}
