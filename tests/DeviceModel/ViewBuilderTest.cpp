// The ViewData of the device model's service over the device's own table: the list form with its
// pre-edit flag, method buttons and failures, the view-id form over a layout text, the translation
// of keys in braces (but not of values), and the text of a VARIANT.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceModel/ParameterDescriptionBuilder.h"
#include "DeviceModel/ViewBuilder.h"
#include "platform/com/ComError.h"
#include "tests/DeviceModel/support/ViewRig.h"

using namespace devicemodel_test;

namespace {

// Each failure line starts with this context, followed by " | " and the message where the tests
// spell it out.
constexpr const wchar_t* kFailure = L"Error in GetViewData()";

// The entries of the view builder's failure line since the last call.
std::vector<std::wstring> Failures(ViewRig& rig) {
  std::vector<std::wstring> failures;
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. Error lines with another context are taken from the rig too, but dropped.
  for (const std::wstring& line : rig.TakeErrors())
    if (line.rfind(kFailure, 0) == 0) failures.push_back(line);
  return failures;
}

// The expected element comes from the service's own description of the parameter, so these tests
// do not repeat its attributes. Depth 1 gives the lines the indentation they have below ViewData.
std::vector<std::wstring> DescriptionTree(ViewRig& rig, LONG memoryId, LONG id) {
  return Tree(WText(rig.service->GetParameterDescription(memoryId, id)), 1);
}

// The two leading spaces are the indentation of depth 1 in the output of Tree. They must stay for
// the lines to compare equal.
const std::wstring kCalibrateButton =
    L"  ControlData tag='calibrate' label='text:calibrate_Label' name='' tooltip='text:calibrate_Help' onlineMethod='1'";
const std::wstring kResetButton =
    L"  ControlData tag='reset_counters' label='text:reset_counters_Label' name='' tooltip='' onlineMethod='1'";

TEST(ViewBuilder, ListFormGivesOneElementPerControlInTheirOrder) {
  ViewRig rig;
  for (const LONG memoryId : {1, 2}) {
    SCOPED_TRACE(memoryId);
    // A tag is either a parameter id or the name of a method. The empty tag gives no element at
    // all, while the unknown id 999 still gives a bare one, so six tags make five elements. Code
    // that pairs tags with elements by position has to allow for that.
    const std::wstring viewData =
        WText(rig.service->GetViewData(memoryId, ListOf({L"87", L"2", L"calibrate", L"", L"reset_counters", L"999"})));
    std::vector<std::wstring> expected{L"ViewData preEditActionFlag='0'"};
    Append(expected, DescriptionTree(rig, memoryId, 87));
    Append(expected, DescriptionTree(rig, memoryId, 2));
    expected.push_back(kCalibrateButton);
    expected.push_back(kResetButton);
    expected.push_back(L"  ControlData");  // 999: no such parameter
    EXPECT_EQ(Tree(viewData), expected);
    // The parameter elements are those of their own ids.
    EXPECT_EQ(Select(viewData, L"/ViewData/ControlData[0]/@parameterID"), L"87");
    // The index in these paths counts from 0, so ControlData[1] is the second element.
    EXPECT_EQ(Select(viewData, L"/ViewData/ControlData[1]/@parameterID"), L"2");
    EXPECT_TRUE(Failures(rig).empty());
  }
}

TEST(ViewBuilder, PreEditFlagTellsWhetherAListedParameterHasAPreEditAction) {
  struct Case {
    const char* name;
    std::vector<std::wstring> tags;
    bool action;  // 95 of memory 2 has a pre-edit action
    const wchar_t* flag;
  };
  // The flag belongs to the root element but depends on the whole list. With 95 last it has to be
  // found after the other parameters, and with 95 first a later parameter without an action must
  // not reset it.
  const Case cases[] = {
      {"the only one with an action comes last", {L"87", L"2", L"calibrate", L"95"}, true, L"1"},
      {"the one with an action comes first", {L"95", L"87"}, true, L"1"},
      {"the one with an action is not listed", {L"87", L"2", L"96"}, true, L"0"},
      {"no action", {L"87", L"95"}, false, L"0"},
      {"empty list", {}, true, L"0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewRig rig;
    // The action is attached in the online memory alone. The same list asked of memory 1 below
    // must therefore still give 0.
    if (c.action) rig.SetPreEditAction(rig.online, 95, kCalibrateId);
    const std::wstring viewData = WText(rig.service->GetViewData(2, ListOf(c.tags)));
    EXPECT_EQ(Select(viewData, L"/ViewData/@preEditActionFlag"), c.flag);
    // The first line of the tree is the root, so more than one line means that at least one
    // control was written.
    EXPECT_EQ(Tree(viewData).size() > 1, !c.tags.empty());
    // The offline memory's 95 has no action.
    EXPECT_EQ(Select(WText(rig.service->GetViewData(1, ListOf(c.tags))), L"/ViewData/@preEditActionFlag"), L"0");
    EXPECT_TRUE(rig.operations.executed.empty()) << "asking for the flag runs nothing";
  }
}

TEST(ViewBuilder, AFailedCallAnswersTheEmptyViewDataAndIsLoggedOnce) {
  struct Case {
    const char* name;
    _bstr_t list;
    std::wstring line;  // empty: only the context is checked
  };
  // In the first case 87 is valid and comes before the failing name. The expected answer shows
  // that an element already built is thrown away, not returned as half a view. For the text that
  // is not XML, the parser's message is left open.
  const Case cases[] = {
      {"a name no method has", ListOf({L"87", L"no_such_method"}), L"Error in GetViewData() | no id for name found"},
      {"not XML", L"<ListOfControls><Control tag='87'>", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewRig rig;
    // The second round makes a successful call first. Its element for 95 must not show up in the
    // answer to the failed call that follows.
    for (const bool afterSuccess : {false, true}) {
      SCOPED_TRACE(afterSuccess ? "after a successful call" : "first call");
      if (afterSuccess) {
        EXPECT_EQ(Select(WText(rig.service->GetViewData(2, ListOf({L"95"}))), L"/ViewData/ControlData/@parameterID"), L"95");
        // Whatever the successful call logged is dropped here, so the single failure counted below
        // belongs to the failing call.
        rig.ForgetLog();
      }
      EXPECT_EQ(WText(rig.service->GetViewData(2, c.list)), L"<ViewData />");
      const std::vector<std::wstring> failures = Failures(rig);
      ASSERT_EQ(failures.size(), 1u);
      if (!c.line.empty()) { EXPECT_EQ(failures[0], c.line); }
    }
  }
}

TEST(ViewBuilder, FailuresAreLoggedInTheWordsOfTheirKind) {
  // What the operations throw while a method button is written, and the line it gives.
  struct Case {
    const char* name;
    std::function<void()> raise;
    std::wstring line;
  };
  // The first two kinds bring their own words into the log, and of the three texts of
  // CBaseException only the middle one is used. The other kinds get a fixed wording: neither the
  // error code nor the text "bad" reaches the line.
  const Case cases[] = {
      {"CBaseException", [] { throw CBaseException(L"here", L"broken", L"more"); }, L"broken"},
      {"text", [] { throw _bstr_t(L"a thrown text"); }, L"a thrown text"},
      {"COM error", [] { _com_issue_error(E_OUTOFMEMORY); }, L"COM exception"},
      {"std::exception", [] { throw std::runtime_error("bad"); }, L"C++ Exception"},
      {"anything else", [] { throw 7; }, L"Unhandled Exception"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewRig rig;
    // The exception is raised from inside the lookup of the method name. In the list below, 95
    // stands before calibrate, so the builder is already past one parameter when it is thrown.
    struct Throwing : ScriptedOperations {
      std::function<void()> raise;
      IMethod* GetMethodByName(const _bstr_t&) override {
        raise();
        return nullptr;
      }
    } operations;
    operations.raise = c.raise;
    CParameterDescriptionBuilder descriptions(&rig.online);
    CViewBuilder builder(&descriptions, &operations, &rig.online);
    _bstr_t out;
    EXPECT_EQ(WText(builder.GetViewData(out, ListOf({L"95", L"calibrate"}))), L"<ViewData />");
    // The answer is given twice, in the out argument and as the return value. After a failure both
    // must hold the empty view data.
    EXPECT_EQ(WText(out), L"<ViewData />");
    EXPECT_EQ(Failures(rig), (std::vector<std::wstring>{std::wstring(kFailure) + L" | " + c.line}));
  }
}

// A layout with two views; view 1000 holds, in order: 102 disabled, 95 without enabled, an option
// control for 87 with its two choices, the device picture (empty tag), a caption and a method.
const std::wstring kLayout =
    L"<UILayoutDescription><ApplicationArea>"
    L"<GenericView viewId='1001'><FdtNumericControl tag='96'/></GenericView>"
    L"<GenericView viewId='1000' label='{Menu_Review_Label}'>"
    L"<FdtNumericControl tag='102' enabled='0'><Location newRow='1' column='0'/></FdtNumericControl>"
    L"<FdtNumericControl tag='95'/>"
    L"<FdtOptionControl tag='87' enabled='1' horizontal='1' itemsEachLine='2'><ChoiceCollection>"
    L"<Choice caption='Off' tag='0'/><Choice caption='On' tag='1'/></ChoiceCollection></FdtOptionControl>"
    L"<FdtImageControl tag='' imagePath='/opt/dtm/device.png'/>"
    L"<FdtCaptionControl label='{STATIC_TEXT_1}'/>"
    L"<FdtButtonControl tag='calibrate' actionId='20101'/>"
    L"</GenericView></ApplicationArea></UILayoutDescription>";

// View 1000 stands second in the layout, so the view has to be found by its id and not by its
// position. The picture and the caption give no element. The order of the others follows the
// layout.
TEST(ViewBuilder, ViewIdFormDescribesTheControlsOfTheView) {
  ViewRig rig;
  rig.service->layout = kLayout;
  const std::wstring viewData = WText(rig.service->GetViewData(nullptr, L"ValvePosDtm.Online.UICtrl", 2, 1000));

  // The layout disables 102, and the service's GetParameterDescription takes no argument for that.
  // The expected element is therefore made by a builder directly, with false as its last argument.
  CParameterDescriptionBuilder oracle(&rig.online);
  _bstr_t disabled;
  oracle.GetParameterDescription(disabled, 102, false);
  // Unlike the list form, the view-id form writes no preEditActionFlag on the root.
  std::vector<std::wstring> expected{L"ViewData"};
  Append(expected, Tree(WText(disabled), 1));
  Append(expected, DescriptionTree(rig, 2, 95));
  Append(expected, DescriptionTree(rig, 2, 87));
  expected.push_back(kCalibrateButton);
  EXPECT_EQ(Tree(viewData), expected);
  EXPECT_EQ(Select(viewData, L"/ViewData/ControlData[0]/@enabled"), L"0");
  // The control for 95 has no enabled attribute in the layout, and leaving it out means enabled.
  EXPECT_EQ(Select(viewData, L"/ViewData/ControlData[1]/@enabled"), L"1");
  EXPECT_EQ(Select(viewData, L"/ViewData/ControlData[0]/@parameterID"), L"102");
  EXPECT_TRUE(Failures(rig).empty());

  // Another view of the same layout.
  const std::wstring other = WText(rig.service->GetViewData(nullptr, L"ValvePosDtm.Online.UICtrl", 1, 1001));
  std::vector<std::wstring> expectedOther{L"ViewData"};
  Append(expectedOther, DescriptionTree(rig, 1, 96));
  EXPECT_EQ(Tree(other), expectedOther);
}

// An unknown view id is an ordinary empty result and logs nothing. A layout that cannot be parsed
// also gives an empty ViewData but logs one failure, so the log is what tells the two apart.
TEST(ViewBuilder, ViewIdFormWithoutTheViewOrWithoutXML) {
  ViewRig rig;
  rig.service->layout = kLayout;
  EXPECT_EQ(Tree(WText(rig.service->GetViewData(nullptr, L"", 2, 1002))), (std::vector<std::wstring>{L"ViewData"}));
  EXPECT_TRUE(Failures(rig).empty());

  rig.service->layout = L"<UILayoutDescription><ApplicationArea>";
  EXPECT_EQ(WText(rig.service->GetViewData(nullptr, L"", 2, 1000)), L"<ViewData />");
  EXPECT_EQ(Failures(rig).size(), 1u);
}

// Operations may be null in the view-id form. The button for calibrate is then skipped without a
// failure, and the parameters around it are described as usual.
TEST(ViewBuilder, ViewIdFormWithoutOperationsLeavesMethodButtonsOut) {
  ViewRig rig;
  CParameterDescriptionBuilder descriptions(&rig.online);
  CViewBuilder builder(&descriptions, nullptr, &rig.online);
  _bstr_t out;
  const std::wstring viewData = WText(builder.GetViewData(out, kLayout.c_str(), 1000));
  _bstr_t disabled;
  descriptions.GetParameterDescription(disabled, 102, false);
  std::vector<std::wstring> expected{L"ViewData"};
  Append(expected, Tree(WText(disabled), 1));
  Append(expected, DescriptionTree(rig, 2, 95));
  Append(expected, DescriptionTree(rig, 2, 87));
  EXPECT_EQ(Tree(viewData), expected);
  EXPECT_TRUE(Failures(rig).empty());
}

TEST(ViewBuilder, KeysInBracesBecomeTextsButValuesStayAsTheUserTypedThem) {
  ViewRig rig;
  // The key abc does have a text. If values were translated as well, the checks below would find
  // "ABC text" in place of what was typed.
  rig.texts.SetText(L"abc", L"ABC text");
  // The label takes two steps: long_tag_label gives {long_tag_caption}, and that key gives "Long
  // tag". The plain parameter description stops after the first step and keeps the braces. The
  // view data goes on to the second.
  rig.texts.SetText(L"long_tag_label", L"{long_tag_caption}");
  rig.texts.SetText(L"long_tag_caption", L"Long tag");
  _bstr_t message;
  // The value must be accepted before anything else is worth checking, so a refusal ends the test
  // here and prints the message.
  ASSERT_TRUE(rig.online.GetParameter(237)->SetFromEngineeringValue(L"{abc}", message)) << WText(message);
  rig.service->layout = L"<UILayoutDescription><ApplicationArea><GenericView viewId='7'>"
                        L"<FdtTextControl tag='237'/></GenericView></ApplicationArea></UILayoutDescription>";

  const std::wstring description = WText(rig.service->GetParameterDescription(2, 237));
  EXPECT_EQ(Select(description, L"/ControlData/@value"), L"{abc}");
  EXPECT_EQ(Select(description, L"/ControlData/@label"), L"{long_tag_caption}");
  for (const std::wstring& viewData : {WText(rig.service->GetViewData(2, ListOf({L"237"}))),
                                       WText(rig.service->GetViewData(nullptr, L"", 2, 7))}) {
    EXPECT_EQ(Select(viewData, L"/ViewData/ControlData/@value"), L"{abc}");
    EXPECT_EQ(Select(viewData, L"/ViewData/ControlData/@label"), L"Long tag");
  }
}

TEST(ViewBuilder, VariantToStringGivesTheTextOrThrowsTheConversionsError) {
  EXPECT_EQ(WText(CViewBuilder::VariantToString(_variant_t(L"calibrate"))), L"calibrate");
  EXPECT_EQ(WText(CViewBuilder::VariantToString(_variant_t(static_cast<LONG>(-42)))), L"-42");
  EXPECT_EQ(WText(CViewBuilder::VariantToString(_variant_t(2.5))), L"2.5");
  // The type and the error code are set by hand to get a VARIANT that cannot be converted to a
  // string. The code thrown is the conversion's own, DISP_E_TYPEMISMATCH, and not the E_FAIL
  // stored inside.
  _variant_t error;
  V_VT(&error) = VT_ERROR;
  V_ERROR(&error) = E_FAIL;
  try {
    CViewBuilder::VariantToString(error);
    ADD_FAILURE() << "an error value has no text";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), DISP_E_TYPEMISMATCH);
  }
}

}  // namespace
