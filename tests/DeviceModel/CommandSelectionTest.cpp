/*
 * Finds the command that reads or writes a parameter. Candidates are registered by parameter id
 * and direction in a CCommandSelector; one lookup gives the first of them and another gives the
 * whole list in order of registration. A parameter without a candidate is logged and refused with
 * an exception, so callers can ask HasReadCommand or HasWriteCommand first. The last test puts the
 * same questions to the selector that DeviceRig provides.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceModel/CommandSelection.h"
#include "DeviceModel/CommonServices.h"
#include "foundation/BaseException.h"
#include "tests/DeviceModel/support/DeviceRig.h"
#include "tests/DeviceModel/support/LogCapture.h"
#include "tests/support/StandInLanguageSupport.h"

namespace {

using namespace devicemodel_test;

std::vector<LONG> Commands(const std::vector<CCommandIdentifier>& identifiers) {
  std::vector<LONG> numbers;
  for (const CCommandIdentifier& identifier : identifiers) numbers.push_back(identifier.GetCommandNumber());
  return numbers;
}

TEST(CommandSelector, TheFirstRegisteredCandidateIsUsed) {
  CCommonServices services;
  CCommandSelector selector(&services);
  // The last argument is true for a write command. Order decides and not the number: 3 is
  // registered before 1, so reading parameter 20 uses command 3.
  selector.AddCommandForParameter(20, 3, 0, false);
  selector.AddCommandForParameter(20, 1, 0, false);
  selector.AddCommandForParameter(20, 44, 0, true);
  selector.AddCommandForParameter(21, 9, 2, false);
  // Registering the same candidate twice is not filtered, so the list holds it twice while the
  // single lookup is unaffected.
  selector.AddCommandForParameter(21, 9, 2, false);
  EXPECT_EQ(CCommandIdentifier(3, 0), selector.GetCommandIdentifierForParameter(20, false));
  EXPECT_EQ(CCommandIdentifier(44, 0), selector.GetCommandIdentifierForParameter(20, true));
  const std::vector<CCommandIdentifier> twice = selector.GetCommandIdentifiersForParameter(21, false);
  EXPECT_EQ((std::vector<CCommandIdentifier>{{9, 2}, {9, 2}}), twice);
  EXPECT_EQ(CCommandIdentifier(9, 2), selector.GetCommandIdentifierForParameter(21, false));

  std::vector<CCommandIdentifier> copy = selector.GetCommandIdentifiersForParameter(20, false);
  EXPECT_EQ((std::vector<LONG>{3, 1}), Commands(copy));
  // The list belongs to the caller; emptying it must leave the selector's own candidates in place.
  copy.clear();
  EXPECT_EQ((std::vector<LONG>{3, 1}), Commands(selector.GetCommandIdentifiersForParameter(20, false)));
}

TEST(CommandSelector, AParameterWithoutCandidateIsLoggedAndRefused) {
  StandInLanguageSupport texts;
  texts.SetText(L"COMMAND_SELECTOR_NO_COMMAND_READ", L"no read command");
  texts.SetText(L"COMMAND_SELECTOR_NO_COMMAND_WRITE", L"no write command");
  CCommonServices services;
  CCommandSelector selector(&services);
  // Parameter 24 can be written but not read, and 25 has neither command, so the two directions
  // are kept apart.
  selector.AddCommandForParameter(24, 34, 0, true);
  EXPECT_FALSE(selector.HasReadCommand(24));
  EXPECT_TRUE(selector.HasWriteCommand(24));
  EXPECT_FALSE(selector.HasWriteCommand(25));

  LogCapture log;
  try {
    selector.GetCommandIdentifierForParameter(24, false);
    ADD_FAILURE() << "no exception";
  } catch (const CBaseException& e) {
    // The exception carries the text that the language support holds for the key, while the log
    // entry below is a fixed sentence with the id.
    EXPECT_EQ(std::wstring(L"no read command"), e.GetErrorText().wstr());
    EXPECT_NE(std::wstring::npos, e.GetLocation().wstr().find(L"CCommandSelector::GetCommandIdentifierForParameter"));
  }
  try {
    selector.GetCommandIdentifiersForParameter(25, true);
    // Caught as std::exception this time, to show that what() gives the same text in narrow
    // characters.
    ADD_FAILURE() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_STREQ("no write command", e.what());
  }
  EXPECT_EQ((std::vector<std::wstring>{L"No command to read parameter with ID 24", L"No commands to write parameter with ID 25"}),
            log.Messages(1));
}

TEST(CommandSelector, TheDescriptionsTableNamesReadAndWriteCommands) {
  DeviceRig device;
  struct Case {
    ULONG id;
    LONG read;
    LONG write;  // 0: none
  };
  // Zero marks a direction without a command: the damping value has command 34 for writing and
  // none for reading.
  const Case cases[] = {{kSensorUnits, 1, 0}, {kSensorValue, 1, 0}, {2, 13, 18}, {kDate, 13, 18},
                        {kSensorDampingValue, 0, 34}, {kXmtrSpecificStatus1, 48, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const LONG id = static_cast<LONG>(c.id);
    EXPECT_EQ(c.read != 0, device.selector.HasReadCommand(id));
    EXPECT_EQ(c.write != 0, device.selector.HasWriteCommand(id));
    // Asked only when there is a command, since the lookup throws otherwise.
    if (c.read) {
      EXPECT_EQ(CCommandIdentifier(c.read, 0), device.selector.GetCommandIdentifierForParameter(id, false));
    }
    if (c.write) {
      EXPECT_EQ(CCommandIdentifier(c.write, 0), device.selector.GetCommandIdentifierForParameter(id, true));
    }
  }
}

}  // namespace
