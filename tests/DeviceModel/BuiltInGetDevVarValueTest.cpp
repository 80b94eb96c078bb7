// The page that asks for a parameter's value (GetDevVarValue), the method-page control of a
// parameter, and the parameter description that fills the page's ControlData.
#include <gtest/gtest.h>

#include "DeviceModel/BuiltInGetDevVarValue.h"
#include "DeviceModel/BuiltInLibrary.h"
#include "DeviceModel/ParameterDescriptionBuilder.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/ValueWrapper.h"
#include "tests/DeviceModel/support/MethodRig.h"
#include "tests/DeviceModel/support/PageRig.h"

using namespace devicemodel_test;

namespace {

// The rig with the damping (24) at 2 and a date (23) of 2012-03-05.
struct ValueRig {
  // The damping is written straight into its value wrapper, while the date goes through the text
  // conversion, which can refuse its input. That is why only the second is checked.
  ValueRig() {
    rig.t.online.GetPrimitiveParameter(kSensorDampingValue)->GetValueWrapper()->SetFloat(2.0f);
    _bstr_t message;
    EXPECT_TRUE(rig.t.online.GetPrimitiveParameter(kDate)->SetFromEngineeringValue(L"2012-03-05", message));
  }
  // The value as the user would see it, with the parameter's own formatting: a damping of 2 reads
  // "2.000".
  std::wstring Value(ULONG id) { return WText(rig.t.online.GetPrimitiveParameter(id)->GetEngineeringValue()); }
  MethodRig rig;  // also COM for the test's thread
};

// The answer is always for parameter 24, the damping. The texts are put into the XML unescaped, so
// they must not contain quotes, ampersands or angle brackets.
std::wstring ValueAnswer(const wchar_t* clicked, const wchar_t* value) {
  return std::wstring(L"<MethodPage><Response clicked='") + clicked + L"'><Value tag='24' value='" + value +
         L"'/></Response></MethodPage>";
}

}  // namespace

TEST(BuiltInGetDevVarValue, PageDocument) {
  struct Case {
    const char* name;
    ULONG id;
    const wchar_t* prompt;
    const wchar_t* control;       // the element of control id 3; empty: none
    const wchar_t* controlLabel;  // its label
    const wchar_t* labelLines;    // empty: no label lines anywhere
    const wchar_t* value;         // the proposed value
  };
  // The parameter's type selects the control. One leading line feed of the prompt is dropped, so
  // "\nNew\ndamping?" becomes "New\ndamping?" with 2 label lines. Without a prompt the control
  // falls back to the parameter's own label, "Damping".
  const Case cases[] = {
      {"float", kSensorDampingValue, L"\nNew\ndamping?", L"FdtNumericControl", L"New\ndamping?", L"2", L"2.000"},
      {"float, no prompt", kSensorDampingValue, L"", L"FdtNumericControl", L"Damping", L"1", L"2.000"},
      {"date", kDate, L"When?", L"FdtDatePickerControl", L"When?", L"1", L"2012-03-05"},
      {"packed ASCII", kDescriptor, L"Text?", L"FdtPackedAsciiControl", L"Text?", L"1", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each case, so no page sees a parameter changed by another. The page is built
    // directly; no method runs and nobody answers it.
    ValueRig x;
    CBuiltInGetDevVarValue page(L"test_method_Label", &x.rig.env, nullptr, &x.rig.t.online, c.prompt, nullptr, c.id);
    EXPECT_TRUE(page.IsModal());
    const std::wstring xml = PageRig::Xml(page);
    const std::wstring id = std::to_wstring(c.id);
    // An empty value in the table means that the case sets none: the expectation is then whatever
    // the parameter currently shows.
    const std::wstring shown = c.value[0] ? c.value : x.Value(c.id);
    if (c.control[0]) {
      const std::wstring control = std::wstring(L"//GenericView/") + c.control + L"[@controlId='3']";
      EXPECT_EQ(id, PageAttribute(xml, (control + L"/@tag").c_str()));
      EXPECT_EQ(c.controlLabel, PageAttribute(xml, (control + L"/@label").c_str()));
      EXPECT_EQ(c.labelLines, PageAttribute(xml, (control + L"/OverwriteLabelLines/@labelLines").c_str()));
    } else {
      EXPECT_EQ(L"", PageAttribute(xml, L"//GenericView/*[@controlId='3']/@controlId"));
      EXPECT_EQ(L"", PageAttribute(xml, L"//OverwriteLabelLines/@labelLines"));
    }
    EXPECT_EQ(L"Test method", PageAttribute(xml, L"//FdtCaptionControl[@controlId='1']/@label"));
    // The path's conditions are part of the check: a button with another tag, action or group
    // would not be found, and the label would not match.
    EXPECT_EQ(L"OK", PageAttribute(xml, L"//FdtButtonControl[@controlId='4'][@tag='ok'][@actionId='0'][@groupType='1']/@label"));
    EXPECT_EQ(L"Cancel", PageAttribute(xml, L"//FdtButtonControl[@controlId='5'][@tag='cancel'][@actionId='0'][@groupType='1']/@label"));
    // An empty answer means that the attribute is absent: this page leaves its controls at their
    // default size.
    EXPECT_EQ(L"", PageAttribute(xml, L"//OverwriteSize/@controlWidth"));

    // The parameter's description, with the prompt as label and not modified.
    EXPECT_EQ(id, PageAttribute(xml, L"/MethodPage/ControlData/@tag"));
    EXPECT_EQ(WText(x.rig.t.online.GetPrimitiveParameter(c.id)->GetName()),
              PageAttribute(xml, L"/MethodPage/ControlData/@name"));
    // Unlike the control's label, this one follows the prompt even when that is empty; there is no
    // fallback to the parameter's label.
    EXPECT_EQ(WText(CBuiltInUIBase::WithoutLeadingLineFeed(c.prompt)), PageAttribute(xml, L"/MethodPage/ControlData/@label"));
    EXPECT_EQ(shown, PageAttribute(xml, L"/MethodPage/ControlData/@value"));
    EXPECT_EQ(L"0", PageAttribute(xml, L"/MethodPage/ControlData/@modified"));

    // The proposed answer: the current value under the parameter id.
    EXPECT_EQ(L"ok", PageAttribute(xml, L"/MethodPage/Response/@clicked"));
    EXPECT_EQ(id, PageAttribute(xml, L"/MethodPage/Response/Value/@tag"));
    EXPECT_EQ(shown, PageAttribute(xml, L"/MethodPage/Response/Value/@value"));
  }
}

// Runs the whole exchange: the method asks, the page event goes out, the test answers as the frame
// would, and the method continues with the result. The parameter starts at 2.000, so a refused
// answer can be told from a stored one.
TEST(BuiltInGetDevVarValue, TheAnswerIsStoredWhenTheParameterTakesIt) {
  struct Case {
    const char* name;
    std::wstring answer;
    bool runResult;
    LONG result;  // -1: the body did not go on
    const wchar_t* stored;
  };
  // An unusable answer does not end the method: GetDevVarValue returns 3, the run still succeeds
  // and the parameter keeps its value. Cancel is different: the call does not return to the body,
  // so the result stays at -1 and the run reports false.
  const Case cases[] = {
      {"in range", ValueAnswer(L"ok", L"5"), true, 0, L"5.000"},
      {"beyond the range", ValueAnswer(L"ok", L"40"), true, 3, L"2.000"},
      {"not a number", ValueAnswer(L"ok", L"many"), true, 3, L"2.000"},
      {"no value", L"<MethodPage><Response clicked='ok'/></MethodPage>", true, 3, L"2.000"},
      {"cancel", ValueAnswer(L"cancel", L"5"), false, -1, L"2.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ValueRig x;
    MethodRig& r = x.rig;
    LONG result = -1;
    r.method->steps = {[&](CMethod_test_method& m) {
      result = m.GetLibrary()->GetDevVarValue(L"Damping?", nullptr, kSensorDampingValue);
    }};
    RunningMethod run(r, kTestMethod, L"");
    // The page must have arrived before the answer is given, since the answer belongs to the page
    // that is waiting. Its proposed value is the parameter's current one, not the later answer.
    const std::wstring page = r.t.events.WaitFor(kListener, kMethodPage).text;
    EXPECT_EQ(L"2.000", PageAttribute(page, L"/MethodPage/Response/Value/@value"));
    EXPECT_TRUE(r.ops.SetMethodResponse(c.answer.c_str()));
    // Asked before the two checks below, because the result and the stored value are final only
    // once the run has ended.
    EXPECT_EQ(c.runResult, run.Result());
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(c.stored, x.Value(kSensorDampingValue));
  }
}

// An id that the online memory does not know ends the method inside GetDevVarValue. The empty
// trace shows that the body did not go on, and the missing events show that the user was never
// asked.
TEST(BuiltInGetDevVarValue, AnUnknownParameterFailsBeforeAnyPage) {
  MethodRig r;
  r.method->steps = {[](CMethod_test_method& m) {
    m.GetLibrary()->GetDevVarValue(L"Which?", nullptr, 999);
    m.trace.push_back(L"asked");
  }};
  EXPECT_FALSE(RunningMethod(r, kTestMethod, L"").Result());
  EXPECT_EQ(CMethodBase::RunOutcome::Failed, r.method->GetRunOutcome());
  EXPECT_EQ(std::vector<std::wstring>{}, r.method->trace);
  EXPECT_EQ(0u, r.t.events.Events(kListener).size());
}

TEST(ParameterDescriptionBuilder, DescriptionAndParameterType) {
  struct Case {
    ULONG id;
    LONG type;
    bool described;
    const wchar_t* enabled;  // read-only parameters are not enabled
  };
  // The status and the sensor value are the read-only ones here. For the undescribed id the last
  // column is not used, because the loop moves on once it has seen the empty ControlData element.
  const Case cases[] = {
      {kSensorUnits, PARAMETER_TYPE_ENUMERATION, true, L"1"},
      {kSensorValue, PARAMETER_TYPE_NUMERIC, true, L"0"},
      {kDescriptor, PARAMETER_TYPE_STRING, true, L"1"},
      {kDate, PARAMETER_TYPE_DATE_TIME, true, L"1"},
      {kXmtrSpecificStatus0, PARAMETER_TYPE_BIT_ENUMERATION, true, L"0"},
      {999, PARAMETER_TYPE_NOT_DESCRIBED, false, L""},
  };
  ValueRig x;
  CParameterDescriptionBuilder builder(&x.rig.t.online);
  EXPECT_EQ(10u, builder.GetExpiryTime());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    _bstr_t description;
    // Starts at -1 so that the check proves the builder set it, also for an id it cannot describe.
    LONG type = -1;
    // The description comes back twice, through the first argument and as the return value. Both
    // must be the same text.
    const std::wstring answered = WText(builder.GetParameterDescription(description, c.id, &type));
    EXPECT_EQ(c.type, type);
    EXPECT_EQ(answered, WText(description));
    if (!c.described) {
      EXPECT_EQ(L"<ControlData />", answered);
      continue;
    }
    CPrimitiveParameter* parameter = x.rig.t.online.GetPrimitiveParameter(c.id);
    EXPECT_EQ(std::to_wstring(c.id), PageAttribute(answered, L"/ControlData/@tag"));
    EXPECT_EQ(WText(parameter->GetName()), PageAttribute(answered, L"/ControlData/@name"));
    EXPECT_EQ(WText(GetText(parameter->GetLabel())), PageAttribute(answered, L"/ControlData/@label"));
    EXPECT_EQ(WText(parameter->GetEngineeringValue()), PageAttribute(answered, L"/ControlData/@value"));
    EXPECT_EQ(c.enabled, PageAttribute(answered, L"/ControlData/@enabled"));
    EXPECT_EQ(L"0", PageAttribute(answered, L"/ControlData/@dynamic"));
  }
  _bstr_t description;
  // Uses the form with a bool in place of the type pointer; passing false gives a description that
  // is not enabled.
  EXPECT_EQ(L"0", PageAttribute(WText(builder.GetParameterDescription(description, kSensorDampingValue, false)),
                                L"/ControlData/@enabled"));
  // Without a memory nothing is described.
  CParameterDescriptionBuilder none(nullptr);
  // Set back to -1, so the last check shows that the type is also written when there is no memory
  // to look in.
  LONG type = -1;
  EXPECT_EQ(L"<ControlData />", WText(none.GetParameterDescription(description, kSensorDampingValue, &type)));
  EXPECT_EQ(PARAMETER_TYPE_NOT_DESCRIBED, type);
}
