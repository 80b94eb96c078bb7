// CCommandInitializer: the device's HART command table (CommandTable.h), built into the command
// assembler and the command selector of the communication service. The whole build runs in the
// initializer guard: a failing step ends the build, the commands built before it stay registered
// and usable, the later ones are missing, the failure is logged once at level 1 and Initialize
// returns normally. The assembler and the selector are borrowed.
#pragma once

#include <memory>

#include "DeviceModel/Initializer.h"
#include "DtmSpecific/CommandTable.h"

class CHARTCommand;

class CCommandInitializer : public CCommandInitializerBase {
 public:
  // The device's own table.
  CCommandInitializer(CCommandAssembler* commandAssembler, CCommandSelector* commandSelector);
  // Another table, which must outlive the initializer.
  CCommandInitializer(CCommandAssembler* commandAssembler, CCommandSelector* commandSelector,
                      const CommandTable& table);
  ~CCommandInitializer() override;

  void Initialize() override;

 protected:
  // Hands a built command to the assembler under its number. Answers the command as stored, or
  // null when the number was taken (the command is then deleted).
  virtual CHARTCommand* RegisterCommand(std::unique_ptr<CHARTCommand> command);

 private:
  void BuildCommand(LONG number);

  const CommandTable& m_Table;
};
