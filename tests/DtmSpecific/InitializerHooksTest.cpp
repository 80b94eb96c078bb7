// The command table's guard and the two hooks over the generated tables: a failure inside the
// command table is logged once under "CCommandInitializer::Initialize" whatever was thrown, and
// what reaches a hook is dropped without a second entry.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "DeviceModel/CommandAssembler.h"
#include "DeviceModel/CommandSelection.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/DescriptionInitializers.h"
#include "DeviceModel/HARTCommand.h"
#include "DeviceModel/HARTParameterInitializer.h"
#include "DeviceModel/ParameterBase.h"
#include "DeviceModel/VirtualMemory.h"
#include "DtmSpecific/CommandInitializer.h"
#include "DtmSpecific/ParameterInitializer.h"
#include "foundation/BaseException.h"
#include "platform/com/ComError.h"
#include "tests/DtmSpecific/TableRig.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/StandInLanguageSupport.h"

using dtmspecific_test::W;

namespace {

// Searching backwards from position 0 can match only at index 0, so this tests the front of the
// text without scanning the rest. An empty prefix matches any text. The tests use it for
// locations, so that whatever follows the prefix, such as a position in the source, may change
// freely.
bool StartsWith(const std::wstring& text, const std::wstring& prefix) { return text.rfind(prefix, 0) == 0; }

// One command of one transaction, enough for the guard to have something to build.
const CommandRow kOneRow[] = {
    {.command = 7, .transaction = 0, .role = CommandRole::kRead, .request = {},
     .reply = {Param(2, L"tag")}, .replySameAsRequest = false, .codeSet = 'B'},
};
// The parts of the table are joined by value: 7 is the command number of the row above, and 'B' is
// both the row's codeSet and the key of the one set in kOneSet. Change them together.
const LONG kOneOrder[] = {7};
const ResponseCodeSet kOneSet[] = {{'B', {{0, 0, L"no_command_specific_errors"}}}};
const CommandTable kOneCommand{kOneOrder, {kOneRow}, kOneSet};

// A command initializer whose registration with the assembler throws what the test gives.
class ThrowingCommandInitializer : public CCommandInitializer {
 public:
  ThrowingCommandInitializer(CCommandAssembler* assembler, CCommandSelector* selector, const CommandTable& table,
                             std::function<void(LONG)> onRegister)
      : CCommandInitializer(assembler, selector, table), m_OnRegister(std::move(onRegister)) {}

 protected:
  // The callback runs before the base class sees the command. If it throws, the unique_ptr still
  // owns the command and destroys it during unwinding, and nothing reaches the assembler. If it
  // returns, ownership moves on to the base.
  CHARTCommand* RegisterCommand(std::unique_ptr<CHARTCommand> command) override {
    m_OnRegister(command->GetCommandNumber());
    return CCommandInitializer::RegisterCommand(std::move(command));
  }

 private:
  // Must hold a callable: invoking an empty std::function would itself throw
  // std::bad_function_call and blur which failure is tested.
  std::function<void(LONG)> m_OnRegister;
};

class FixtureAdapter : public IBaseExceptionAdapter {
 public:
  // 0x231 is 561 in decimal, which ties this adapter to the key ERROR_TEXT_561 and so to the
  // expected message "text of 561".
  WORD GetErrorCode() const override { return 0x231; }
  _bstr_t GetErrorLocation() const override { return L"CFixture::Adapter (.\\Fixture:3)"; }
  _bstr_t GetErrorDescription() const override { return L"adapter text"; }
};

TEST(CommandInitializerGuard, EachKindOfFailureIsLoggedOnceUnderTheTableAndInitializeReturns) {
  StandInLanguageSupport texts;
  // Only these codes get a text. The _bstr_t case expects the thrown text itself as the message,
  // and the case that throws an int expects a fixed one, so neither needs an entry here.
  for (const wchar_t* code : {L"523", L"549", L"550", L"561"})
    texts.SetText((std::wstring(L"ERROR_TEXT_") + code).c_str(), (std::wstring(L"text of ") + code).c_str());
  struct Case {
    const char* name;
    std::function<void()> thrower;
    std::wstring message;
    std::wstring info;
    std::wstring innerLocation;  // the chain below the table's line; empty for none
  };
  // The expected message follows from the code: 0x20B is 523 in decimal, so the first case expects
  // "text of 523". The codes 549, 550 and 561 belong to _com_error, std::exception and the
  // adapter.
  const Case cases[] = {
      {"CBaseException keeps its code and texts",
       [] { throw CBaseException(L"CInner::Step (.\\Inner:5)", static_cast<WORD>(0x20B), L"inner information"); },
       L"text of 523", L"inner information", L"CInner::Step (.\\Inner:5)"},
      {"_com_error", [] { throw _com_error(E_POINTER); }, L"text of 549", W(GetComErrorReport(_com_error(E_POINTER))), L""},
      {"_bstr_t text", [] { throw _bstr_t(L"x"); }, L"x", L"", L""},
      {"std::exception", [] { throw std::runtime_error("y"); }, L"text of 550", L"y", L""},
      {"IBaseExceptionAdapter", [] { throw FixtureAdapter(); }, L"text of 561", L"adapter text", L""},
      {"anything else", [] { throw 42; }, L"Unknown error", L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own services, assembler, selector and log, so the count of one entry and
    // the absence of command 7 cannot be influenced by the case before.
    CCommonServices services;
    CCommandAssembler assembler(nullptr, &services, nullptr);
    CCommandSelector selector(&services);
    CapturingLogger log;
    ThrowingCommandInitializer table(&assembler, &selector, kOneCommand, [&](LONG) { c.thrower(); });
    EXPECT_NO_THROW(table.Initialize());
    const auto entries = log.Entries();
    // Fatal, because the checks below index entries[0]. A failure here also ends the test, so the
    // remaining cases do not run.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, 1);
    EXPECT_EQ(entries[0].context, L"");
    EXPECT_TRUE(StartsWith(entries[0].location, L"CCommandInitializer::Initialize (.\\DtmSpecific\\CommandInitializer:"))
        << std::string(entries[0].location.begin(), entries[0].location.end());
    // The inner location is expected on a line of its own below the table's, hence the newline in
    // front of the searched text.
    if (!c.innerLocation.empty()) {
      EXPECT_NE(entries[0].location.find(L"\n" + c.innerLocation), std::wstring::npos);
    }
    EXPECT_EQ(entries[0].message, c.message);
    EXPECT_EQ(entries[0].additionalInfo, c.info);
    EXPECT_EQ(assembler.GetCommand(7), nullptr);
  }
}

TEST(CommandInitializerGuard, ATableThatBuildsLogsNothing) {
  CCommonServices services;
  CCommandAssembler assembler(nullptr, &services, nullptr);
  CCommandSelector selector(&services);
  CapturingLogger log;
  // The initializer is a temporary that is gone after this statement, so the command found below
  // does not depend on its lifetime.
  CCommandInitializer(&assembler, &selector, kOneCommand).Initialize();
  EXPECT_TRUE(log.Entries().empty());
  ASSERT_NE(assembler.GetCommand(7), nullptr);
  // 2 is the parameter in the reply of the row, whose role is kRead.
  EXPECT_TRUE(selector.HasReadCommand(2));
}

// A memory that refuses one parameter of the device's table, or whose lookup of one id throws once
// the table's last row is registered.
class FaultyMemory : public CVirtualMemory {
 public:
  using CVirtualMemory::CVirtualMemory;
  void RegisterParameter(CParameterBase* parameter, ULONG id) override {
    // The short circuit keeps registrations from being numbered until counting is set. Numbering
    // starts at 1, so refuse = 0 refuses nothing, while refuse = 10 lets nine through and throws
    // before the tenth reaches the base class.
    if (counting && ++registered == refuse) {
      throw CBaseException(L"CFaultyMemory::RegisterParameter (.\\Fixture:9)", static_cast<WORD>(0x20B), L"refused");
    }
    CVirtualMemory::RegisterParameter(parameter, id);
    // Set only after the base has taken the last row, so lookups made while the table is still
    // registering cannot fail.
    if (counting && id == lastRowId) built = true;
  }
  CParameterBase* GetParameter(ULONG id) override {
    if (built && id == failingLookup) throw std::runtime_error("lookup failed");
    return CVirtualMemory::GetParameter(id);
  }

  bool counting = false;
  int registered = 0;
  int refuse = 0;
  ULONG lastRowId = 0;
  bool built = false;
  ULONG failingLookup = 0xFFFFFFFF;
};

TEST(ParameterInitializerHook, ATableThatStopsEarlyIsLoggedOnceAndTheStandardParametersStillNotify) {
  CCommonServices services;
  FaultyMemory memory(nullptr, &services, L"OnlineParameters", true);
  CStandardHartParameterInitializer(&memory, &services, nullptr).Initialize();
  // Switched on after the standard parameters are in, so that refuse counts rows of the device's
  // table alone.
  memory.counting = true;
  memory.refuse = 10;
  CapturingLogger log;
  EXPECT_NO_THROW(CParameterInitializerCustom(&memory, &services, nullptr).Initialize());
  const auto entries = log.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(StartsWith(entries[0].location, L"CParameterInitializer::Initialize ("));
  // The entry names the table's own initializer and carries no trace of the hook around it.
  EXPECT_EQ(entries[0].location.find(L"CParameterInitializerCustom"), std::wstring::npos);
  EXPECT_EQ(entries[0].additionalInfo, L"refused");
  // The tenth row is missing, and the rows after it.
  const auto& rows = DeviceParameterTable().rows;
  // Guards the index 10 used below.
  ASSERT_GT(rows.size(), 10u);
  EXPECT_TRUE(memory.Contains(rows[8].id));
  EXPECT_FALSE(memory.Contains(rows[9].id));
  EXPECT_FALSE(memory.Contains(rows[10].id));
  for (ULONG id : {0u, 1u, 2u}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(memory.GetParameter(id)->IsNotifyEnabled());
  }
}

TEST(ParameterInitializerHook, AClosingPassThatFailsIsDroppedWithoutALogEntry) {
  const auto& table = DeviceParameterTable();
  // Index 5 is made to fail, and at least one id must follow it to show that the pass stops there.
  ASSERT_GT(table.notifyIds.size(), 6u);
  CCommonServices services;
  FaultyMemory memory(nullptr, &services, L"OnlineParameters", true);
  CStandardHartParameterInitializer(&memory, &services, nullptr).Initialize();
  memory.counting = true;
  memory.lastRowId = table.rows.back().id;
  memory.failingLookup = table.notifyIds[5];
  CapturingLogger log;
  EXPECT_NO_THROW(CParameterInitializerCustom(&memory, &services, nullptr).Initialize());
  EXPECT_TRUE(log.Entries().empty());
  // Shows that the failing lookup was armed. Without this, an empty log could just mean that the
  // last row was never reached.
  ASSERT_TRUE(memory.built);
  // Disarms the fault, as the loop's own GetParameter call would otherwise throw at notifyIds[5].
  memory.built = false;
  for (std::size_t index = 0; index < table.notifyIds.size(); ++index) {
    const ULONG id = table.notifyIds[index];
    SCOPED_TRACE(id);
    ASSERT_TRUE(memory.Contains(id));
    // The closing pass takes the ids in order: indexes 0 to 4 are enabled before the lookup at
    // index 5 throws, and that id and the later ones stay off.
    EXPECT_EQ(memory.GetParameter(id)->IsNotifyEnabled(), index < 5);
  }
}

TEST(CommandInitializerHook, RunsTheDeviceTableAndLogsNothingWhenItBuilds) {
  CCommonServices services;
  CCommandAssembler assembler(nullptr, &services, nullptr);
  CCommandSelector selector(&services);
  CapturingLogger log;
  // A table that fails also returns normally, so the absence of a throw proves little. The empty
  // log and the commands found below show that it was built.
  EXPECT_NO_THROW(CCommandInitializerCustom(&assembler, &selector).Initialize());
  EXPECT_TRUE(log.Entries().empty());
  // The check runs one way: a listed command that is missing fails the test, an additional one in
  // the table does not.
  for (LONG number : {0, 1, 2, 3, 6, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 34, 35, 40, 43, 44, 47, 48}) {
    SCOPED_TRACE(number);
    EXPECT_NE(assembler.GetCommand(number), nullptr);
  }
}

}  // namespace
