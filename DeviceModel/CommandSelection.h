// CCommandSelector: which HART command reads or writes a parameter. For every parameter id it keeps
// the commands that carry it in their reply (read candidates) or in their request (write
// candidates), in the order in which the device description registered them; the first candidate
// is the one used. Filled at start-up, read-only afterwards, so it needs no lock.
#pragma once

#include <map>
#include <vector>

#include "DeviceModel/CommandIdentifier.h"

class ICommonServices;

class CCommandSelector {
 public:
  // The common services' log channel takes the selector's messages; may be null.
  explicit CCommandSelector(ICommonServices* commonServices) : m_CommonServices(commonServices) {}
  virtual ~CCommandSelector() = default;

  // Appends (command, transaction) to the parameter's write candidates (write) or read candidates;
  // a repeated registration appends an equal candidate.
  void AddCommandForParameter(LONG parameterId, LONG commandNumber, LONG transactionNumber, bool write);
  bool HasReadCommand(LONG parameterId) const { return m_ReadCandidates.count(parameterId) != 0; }
  bool HasWriteCommand(LONG parameterId) const { return m_WriteCandidates.count(parameterId) != 0; }
  // The first candidate. Without one: logs "No command to read parameter with ID n" (or "write") as
  // an error and throws CBaseException with the text of "COMMAND_SELECTOR_NO_COMMAND_READ" (or
  // "..._WRITE").
  CCommandIdentifier GetCommandIdentifierForParameter(LONG parameterId, bool write) const;
  // All candidates in registration order. Without one: logs "No commands to read parameter with
  // ID n" (or "write") and throws std::out_of_range with the same texts.
  std::vector<CCommandIdentifier> GetCommandIdentifiersForParameter(LONG parameterId, bool write) const;

 private:
  using Candidates = std::map<LONG, std::vector<CCommandIdentifier>>;
  const std::vector<CCommandIdentifier>* Find(LONG parameterId, bool write) const;
  void LogMissing(const wchar_t* format, LONG parameterId, bool write) const;

  Candidates m_ReadCandidates;
  Candidates m_WriteCandidates;
  ICommonServices* m_CommonServices;
};
