/*
 * Exercises single parameters inside a small memory and, at the end, an image parameter without
 * one. Most tests build a rig, attach a recording or scripted helper to a parameter, trigger one
 * operation and compare what the helper noted with a table of cases. Edit actions go to an
 * operations object, typed writes pass the validator and then reach updaters and observers, and
 * time stamps follow a virtual clock. Validators belong to the parameter they are set on, and
 * parameters to their memory, so destroying the memory ends the chain.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "DeviceModel/ImageParameter.h"
#include "DeviceModel/UpdaterBase.h"
#include "foundation/BaseException.h"
#include "platform/com/ComError.h"
#include "platform/win32/VirtualClock.h"
#include "tests/DeviceModel/support/LogCapture.h"
#include "tests/DeviceModel/support/MemoryRig.h"
#include "tests/DeviceModel/support/RecordingOperations.h"
#include "tests/support/StandInLanguageSupport.h"

namespace {

using namespace devicemodel_test;
using platform::VirtualClock;

TEST(EditActions, RunForTheFirstListenerAndAnswerTheMethodsAnswer) {
  MemoryRig rig;
  rig.memory.AddListener(L"First.UICtrl");
  rig.memory.AddListener(L"Second.UICtrl");
  TestParameter* parameter = rig.Add(1, 10);
  RecordingOperations operations;
  parameter->SetPreEditAction(20001, &operations);
  parameter->SetPostEditAction(20002, &operations);
  EXPECT_TRUE(parameter->ExecutePreEditAction());
  // The answer is switched between the two calls, so true and then false shows that the method's
  // own answer is passed on.
  operations.executeAnswer = false;
  EXPECT_FALSE(parameter->ExecutePostEditAction());
  // Exactly two entries: the second listener causes no further run and appears in no context.
  EXPECT_EQ((std::vector<MethodCall>{{20001, L"First.UICtrl"}, {20002, L"First.UICtrl"}}), operations.executed);

  MemoryRig unheard;
  TestParameter* alone = unheard.Add(1, 10);
  alone->SetPreEditAction(20001, &operations);
  alone->ExecutePreEditAction();
  // The operations object is shared with the first rig, so the call of interest is the last one
  // recorded.
  EXPECT_EQ((MethodCall{20001, L""}), operations.executed.back()) << "no listener: an empty context";
}

TEST(EditActions, WithoutMethodOrOperationsTheEditGoesOnAndNothingRuns) {
  struct Case {
    const char* name;
    // Serves as the method id both before and after the edit.
    LONG preEdit;
    bool withOperations;
  };
  const Case cases[] = {{"method id 0", 0, true}, {"no operations object", 20001, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryRig rig;
    TestParameter* parameter = rig.Add(1, 10);
    RecordingOperations operations;
    // Were the method run after all, its false answer would show in the results below.
    operations.executeAnswer = false;
    parameter->SetPreEditAction(c.preEdit, c.withOperations ? &operations : nullptr);
    parameter->SetPostEditAction(c.preEdit, c.withOperations ? &operations : nullptr);
    EXPECT_TRUE(parameter->ExecutePreEditAction());
    EXPECT_TRUE(parameter->ExecutePostEditAction());
    EXPECT_TRUE(operations.executed.empty());
  }
}

TEST(EditActions, AFailingMethodCallAnswersFalseWithOneErrorLine) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    // Framework errors and thrown texts keep their own wording; the other kinds get a fixed text,
    // so "broken" from the standard exception is not the logged message.
    std::wstring message;  // the logged error text
  };
  const Case cases[] = {
      {"framework error", [] { throw CBaseException(L"CMethod::Run (.\\Method:7)", L"method refused", L"details"); }, L"method refused"},
      {"standard exception", [] { throw std::runtime_error("broken"); }, L"Catched standard C++ exception"},
      {"text", [] { throw _bstr_t(L"thrown text"); }, L"thrown text"},
      {"COM error", [] { throw _com_error(E_FAIL); }, L"Catched COM wrapper exception"},
      {"anything else", [] { throw 42; }, L"Unknown error"},
  };
  for (const bool post : {false, true}) {
    const std::wstring function = post ? L"CPrimitiveParameter::ExecutePostEditAction" : L"CPrimitiveParameter::ExecutePreEditAction";
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (post ? " after the edit" : " before the edit"));
      MemoryRig rig;
      TestParameter* parameter = rig.Add(1, 10);
      RecordingOperations operations;
      // Called while the method runs, so the exception leaves the operations object and has to be
      // caught inside the edit action.
      operations.onExecute = c.fail;
      parameter->SetPreEditAction(20001, &operations);
      parameter->SetPostEditAction(20002, &operations);
      // Created after the set-up, so the entry count covers the action alone.
      LogCapture log;
      EXPECT_FALSE(post ? parameter->ExecutePostEditAction() : parameter->ExecutePreEditAction());
      const std::vector<LoggedEntry> entries = log.Entries();
      ASSERT_EQ(1u, entries.size());
      EXPECT_EQ(LOG_LEVEL_ERROR, entries[0].level);
      EXPECT_EQ(L"", entries[0].context);
      // Position 0 means that the location starts with the edit action, also for the framework
      // error, which brings a location of its own. The text after the colon is left open because
      // the line number there may change.
      EXPECT_EQ(0u, entries[0].location.find(function + L" (.\\PrimitiveParameter:")) << "newest location first";
      EXPECT_EQ(c.message, entries[0].message);
    }
  }
}

TEST(PrimitiveParameter, UnitTextComesFromTheUnitKeyElseTheUnitParameter) {
  StandInLanguageSupport texts;
  texts.SetText(L"UNIT_PERCENT", L"%");
  struct Case {
    const char* name;
    const wchar_t* unit;  // null: no unit key
    bool withUnitParameter;
    std::wstring text;
  };
  // The second case sets both sources and expects "%", which shows that the key wins over the unit
  // parameter's 57. A key without a text comes back with "##" in front and is not replaced by an
  // empty text.
  const Case cases[] = {
      {"nothing", nullptr, false, L""},
      {"a known key", L"UNIT_PERCENT", true, L"%"},
      {"a key the language lacks", L"UNIT_BAR", false, L"##UNIT_BAR"},
      {"the unit parameter's value", nullptr, true, L"57"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryRig rig;
    TestParameter* parameter = rig.Add(1, 50);
    TestParameter* unit = rig.Add(2, 10);
    // The unit parameter exists with this value in each case, but it counts only once it is
    // attached.
    unit->GetValueWrapper()->SetUInt8(57);
    if (c.unit) parameter->SetUnit(c.unit);
    if (c.withUnitParameter) parameter->SetUnitParameter(unit);
    EXPECT_EQ(c.text, parameter->GetUnitText().wstr());
  }
}

// A validator that answers as told and records its checks.
class ScriptedValidator : public IParameterValidator {
 public:
  // The counter and the deletion mark are references to the test's variables, so they can be read
  // after the validator has been deleted.
  ScriptedValidator(bool answer, int& checks, bool& deleted) : m_Answer(answer), m_Checks(checks), m_Deleted(deleted) {}
  ~ScriptedValidator() override { m_Deleted = true; }
  bool Check(CPrimitiveParameter*, _bstr_t& message) override {
    ++m_Checks;
    // The message is set whatever the answer is; the answer alone tells a pass from a failure.
    message = L"refused";
    return m_Answer;
  }
  bool Resolve(CPrimitiveParameter*) override { return false; }

 private:
  bool m_Answer;
  int& m_Checks;
  bool& m_Deleted;
};

TEST(PrimitiveParameter, ValidationConsultsAnEnabledValidatorAndAFailureIsNotFinal) {
  struct Case {
    const char* name;
    bool withValidator;
    bool enabled;
    bool checkAnswer;
    // Validate and the typed write each consult the validator once, hence 2 when it is enabled and
    // 0 otherwise.
    int checks;  // for Validate and one typed write
  };
  const Case cases[] = {
      {"no validator", false, true, false, 0},
      {"disabled", true, false, false, 0},
      {"passes", true, true, true, 2},
      {"fails", true, true, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryRig rig;
    TestParameter* parameter = rig.Add(1, 10);
    int checks = 0;
    bool deleted = false;
    if (c.withValidator) parameter->SetValidator(new ScriptedValidator(c.checkAnswer, checks, deleted));
    parameter->SetValidatorEnabled(c.enabled);
    _bstr_t message(L"");
    // Validate answers true even in the case where the check fails, so a failed check does not
    // stop the caller.
    EXPECT_TRUE(parameter->Validate(message));
    parameter->GetValueWrapper()->SetUInt8(1);
    EXPECT_EQ(c.checks, checks);
    EXPECT_EQ(1u, rig.observer.Count()) << "observers are told whatever the validator says";
  }

  CCommonServices services;
  // A memory held by pointer, in place of a rig, lets the test destroy it at a chosen moment and
  // look at the marks afterwards.
  auto memory = std::make_unique<CVirtualMemory>(nullptr, &services, L"OnlineParameters", true);
  TestParameter* parameter = AddParameter(*memory, 1, 10);
  int checks = 0;
  bool firstDeleted = false, secondDeleted = false;
  ScriptedValidator* first = new ScriptedValidator(true, checks, firstDeleted);
  parameter->SetValidator(first);
  // A setter that deleted the old validator without comparing pointers would here delete the very
  // object it goes on to keep.
  parameter->SetValidator(first);
  EXPECT_FALSE(firstDeleted) << "setting the same validator again keeps it";
  parameter->SetValidator(new ScriptedValidator(true, checks, secondDeleted));
  EXPECT_TRUE(firstDeleted);
  memory.reset();
  EXPECT_TRUE(secondDeleted) << "the memory's parameters go with it";
}

// A rule that notes its runs and the menu builder it was handed.
class NotingUpdater : public CUpdaterBase {
 public:
  NotingUpdater(const wchar_t* name, std::vector<std::wstring>& runs) : CUpdaterBase(nullptr, nullptr), m_Name(name), m_Runs(runs) {}
  // The suffix shows whether a menu builder had been handed over by the time of the run; raw
  // writes are noted without it.
  void OnValueSet() override { m_Runs.push_back(m_Name + (GetMenuBuilder() ? L" with menu" : L"")); }
  void OnRawValueSet() override { m_Runs.push_back(m_Name + L" raw"); }

 private:
  std::wstring m_Name;
  std::vector<std::wstring>& m_Runs;
};

TEST(PrimitiveParameter, UpdatersRunInTheOrderAddedWhileEnabled) {
  int token = 0;
  IMenuBuilder* const menu = reinterpret_cast<IMenuBuilder*>(&token);  // only handed on, never called
  MemoryRig rig;
  TestParameter* parameter = rig.Add(1, 10);
  std::vector<std::wstring> runs;
  parameter->AddUpdater(new NotingUpdater(L"first", runs));
  parameter->AddUpdater(new NotingUpdater(L"second", runs));
  // Initializing hands over the menu and runs the value rule of both updaters once, which gives
  // the first two entries. The typed write adds the next two, still with the menu, and the raw
  // write the last two through the raw rule.
  EXPECT_TRUE(parameter->InitializeUpdaters(menu));
  parameter->GetValueWrapper()->SetUInt8(3);
  const BYTE raw = 4;
  parameter->SetRawValue(&raw);
  EXPECT_EQ((std::vector<std::wstring>{L"first with menu", L"second with menu", L"first with menu", L"second with menu",
                                       L"first raw", L"second raw"}),
            runs);

  runs.clear();
  parameter->SetUpdatersEnabled(false);
  // Disabled updaters are not initialized, and the answer says so. OnValueSet differs: it still
  // answers true although no rule runs.
  EXPECT_FALSE(parameter->InitializeUpdaters(nullptr));
  EXPECT_TRUE(parameter->OnValueSet()) << "still a parameter with updaters";
  EXPECT_TRUE(runs.empty());
}

TEST(PrimitiveParameter, TimeStampsAreThePlatformClocksUtcSecondsAndZeroBefore1900) {
  struct Case {
    const char* name;
    LONGLONG utcMilliseconds;
    LONGLONG stamp;
  };
  // Milliseconds are rounded down, not towards zero: 1325758830999 gives 1325758830, and -500
  // gives -1 where cutting off would give 0. The first second of 1900 still counts; one second
  // earlier the stamp is 0, the same value as for 1970.
  const Case cases[] = {
      {"2012-01-05 10:20:30.999", 1325758830999LL, 1325758830},
      {"1970-01-01", 0, 0},
      {"1969-12-31 23:59:59.5", -500, -1},
      {"1900-01-01", -2208988800000LL, -2208988800LL},
      {"1899-12-31 23:59:59", -2208988801000LL, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualClock::Scope clock(0, c.utcMilliseconds);
    // A stamp taken from local time would be 300 * 60 = 18000 seconds off, so the offset proves
    // that UTC is used.
    VirtualClock::SetUtcOffsetMinutes(-300);
    EXPECT_EQ(c.stamp, CParameterBase::CurrentTimeStamp());
    MemoryRig rig;
    EXPECT_EQ(c.stamp, rig.Add(1, 10)->GetTimeStamp()) << "a new parameter is stamped too";
  }
}

TEST(ImageParameter, IsKindSixWithAPathAndNoValue) {
  StandInLanguageSupport texts;
  texts.SetText(L"DATATYPE_UNSUPPORTED_OPERATION", L"not for this kind");
  // Built without a memory, which the checks below do not need.
  CImageParameter image(nullptr, 40, L"images\\valve.png");
  EXPECT_EQ(PARAMETER_KIND_IMAGE, image.GetKind());
  EXPECT_EQ(std::wstring(L"images\\valve.png"), image.GetImagePath().wstr());
  EXPECT_EQ(std::wstring(L"<AdditionalDescription/>"), image.GetAdditionalDescription().wstr());
  EXPECT_EQ(0u, image.GetSize());
  // These operations need a value, which an image lacks, so each must throw the language text as a
  // std::runtime_error.
  const std::function<void()> valueOperations[] = {
      [&] { image.GetRawValue(); },
      [&] { image.GetValueWrapper(); },
      [&] { image.GetEngineeringValue(); },
      [&] { image.GetUnitText(); },
  };
  for (const auto& operation : valueOperations) {
    try {
      operation();
      // Reached only when the operation returned normally.
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ("not for this kind", e.what());
    }
  }
}

}  // namespace
