// The control that a method page shows for a parameter, by the parameter's value type and kind,
// on the device's own rows and on small fixtures, built into a real method page.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DeviceModel/BuiltInUIBase.h"
#include "DeviceModel/IndexParameter.h"
#include "DeviceModel/LayoutBuilder.h"
#include "DeviceModel/ParameterFactory.h"
#include "DeviceModel/StringParameter.h"
#include "documents/MethodPageLayoutBuilder.h"
#include "tests/DeviceModel/support/TestParameter.h"
#include "tests/DeviceModel/support/ViewRig.h"

using namespace devicemodel_test;

namespace {

// A method page with its caption (control 1), then the control of the parameter; without the
// view, the control alone.
class ControlPage : public CBuiltInUIBase {
 public:
  ControlPage(const _bstr_t& label, CParameterBase* parameter, LONG controlId, bool view = true)
      : CBuiltInUIBase(L"page_Label") {
    CMethodPageLayoutBuilder builder(m_Page);
    if (view) BeginLayout(builder);
    BuildMethodPageParameterControl(label, parameter, &builder, controlId);
  }
  bool IsModal() override { return true; }
  void Execute() override {}

  // The trees of the view's elements after the caption.
  std::vector<std::wstring> Controls() {
    std::vector<std::wstring> lines;
    IXMLDOMNodeListPtr controls = m_Page->selectNodes(L"//GenericView/*");
    for (LONG i = 0; controls && i < controls->Getlength(); ++i) {
      IXMLDOMNodePtr control = controls->Getitem(i);
      if (WText(control->GetnodeName()) == L"FdtCaptionControl") continue;
      for (const std::wstring& line : Tree(WText(control->Getxml()))) lines.push_back(line);
    }
    return lines;
  }
};

// A numeric test parameter that reports another value type.
struct Retyped : TestParameter {
  Retyped(IVirtualMemory* memory, LONG id, LONG valueType) : TestParameter(memory, id, 10) { SetValueType(valueType); }
};

}  // namespace

TEST(MethodPageParameterControl, TheValueTypeChoosesTheControl) {
  struct Case {
    const char* name;
    // The parameter: a row of the device's table, or a fixture registered under 300.
    ULONG id;
    std::function<CParameterBase*(CVirtualMemory&)> fixture;
    const wchar_t* label;
    std::vector<std::wstring> controls;
  };
  const auto row = [](ULONG id) { return [id](CVirtualMemory& m) { return m.GetParameter(id); }; };
  const auto retyped = [](LONG type) {
    return [type](CVirtualMemory& m) -> CParameterBase* {
      auto* parameter = new Retyped(&m, 300, type);
      m.RegisterParameter(parameter, 300);
      return parameter;
    };
  };
  const std::wstring bit = L"    BitEnumerator label='text:rlm_status_failures_";
  const Case cases[] = {
      {"float, no label", 28, row(28), L"", {L"FdtNumericControl controlId='7' label='GE' tag='28'"}},
      {"unsigned 16 bits, a label", 95, row(95), L"N", {L"FdtNumericControl controlId='7' label='N' tag='95'"}},
      {"enumeration", 78, row(78), L"",
       {L"FdtComboBoxControl controlId='7' label='text:pv_range_units' tag='78'", L"  ChoiceCollection"}},
      {"index",
       300,
       [](CVirtualMemory& m) -> CParameterBase* {
         auto* index = new CIndexParameter(300, L"selector", 41, 46000, &m);
         index->SetLabel(L"selector_Label");
         m.RegisterParameter(index, 300);
         return index;
       },
       L"", {L"FdtComboBoxControl controlId='7' label='text:selector_Label' tag='300'", L"  ChoiceCollection"}},
      {"bit enumeration of 24 bits", 168, row(168), L"Failures",
       {L"FdtBitEnumeratedControl controlId='7' label='Failures' tag='168'", L"  BitEnumeratorList",
        bit + L"1_BitEnumDescr' value='1' tooltip='text:rlm_status_failures_1_BitEnumHelp' status='ok'",
        bit + L"16_BitEnumDescr' value='16' tooltip='text:rlm_status_failures_16_BitEnumHelp' status='ok'",
        bit + L"32_BitEnumDescr' value='32' tooltip='text:rlm_status_failures_32_BitEnumHelp' status='ok'",
        bit + L"64_BitEnumDescr' value='64' tooltip='text:rlm_status_failures_64_BitEnumHelp' status='ok'"}},
      {"packed ASCII", 94, row(94), L"", {L"FdtPackedAsciiControl controlId='7' label='text:vf_factory_num_Label' tag='94'"}},
      {"ASCII", 237, row(237), L"", {L"FdtTextControl controlId='7' label='text:long_tag_label' tag='237'"}},
      {"date", 221, row(221), L"When?", {L"FdtDatePickerControl controlId='7' label='When?' tag='221'"}},
      {"bit string", 300,
       [](CVirtualMemory& m) -> CParameterBase* {
         return CParameterFactory(&m, nullptr).CreateStringParameter(300, L"bits", 82, 16);
       },
       L"", {}},
      {"time", 300, retyped(91), L"", {}},
      {"40-bit integer", 300, retyped(14), L"", {}},
      {"boolean", 300, retyped(110), L"", {}},
      {"collection", 41000, row(41000), L"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewRig rig;
    rig.texts.SetText(L"ge_data4_Label", L"GE");
    CParameterBase* parameter = c.fixture(rig.online);
    ASSERT_NE(parameter, nullptr);
    ASSERT_EQ(parameter->GetId(), static_cast<LONG>(c.id));
    ControlPage page(c.label, parameter, 7);
    EXPECT_EQ(page.Controls(), c.controls);
  }
}

TEST(MethodPageParameterControl, NothingIsCaught) {
  ViewRig rig;
  // No view on the page: the page builder's pointer error reaches the caller.
  for (ULONG id : {28, 78, 168, 94, 221})
    EXPECT_THROW(ControlPage(L"", rig.online.GetParameter(id), 3, false), _com_error) << id;
  // A parameter without a control needs no page at all.
  EXPECT_NO_THROW(BuildMethodPageParameterControl(L"", rig.online.GetParameter(41000), nullptr, 3));
}
