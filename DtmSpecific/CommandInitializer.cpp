/*
 * Builds HART commands from table rows and wires them to the assembler and the selector.
 * Initialize walks the build order inside the guard, and BuildCommand gathers one number's rows,
 * with the diagnostic block expanded into ordinary rows first. Selector registrations are made
 * while the transactions are filled; response codes follow once the assembler has accepted the
 * command.
 */
#include "DtmSpecific/CommandInitializer.h"

#include <algorithm>
#include <stdexcept>

#include "DeviceModel/CommandAssembler.h"
#include "DeviceModel/CommandSelection.h"
#include "DeviceModel/HARTCommand.h"
#include "DtmSpecific/InitializerGuard.h"

namespace {

// Linear search in which the first set with the letter wins. An unknown letter throws, which ends
// the whole build through the guard in Initialize, not just this command.
const ResponseCodeSet& FindSet(std::span<const ResponseCodeSet> sets, LONG command, char name) {
  for (const ResponseCodeSet& set : sets)
    if (set.name == name) return set;
  throw std::invalid_argument("Command " + std::to_string(command) + " names the unknown response-code set " +
                              std::string(1, name));
}

bool Registered(const CommandRow& row, ULONG id) {
  return std::find(row.notRegistered.begin(), row.notRegistered.end(), id) == row.notRegistered.end();
}

// The transaction of the diagnostic block's read or write command: the selector byte (the
// transaction's number) leads request and reply.
CommandRow DiagnosticRow(LONG command, const DiagnosticTransaction& block) {
  // The cast keeps the low eight bits, so only numbers 0 to 255 survive as a selector: transaction
  // 28 gives byte 28, but 256 would give 0.
  const CommandItem selector = Constant(static_cast<BYTE>(block.transaction));
  std::vector<CommandItem> items = {selector};
  items.insert(items.end(), block.parameters.begin(), block.parameters.end());
  if (command == kDiagnosticReadCommand)
    return {command, block.transaction, CommandRole::kRead, {selector}, std::move(items), false, kDiagnosticCodeSet};
  // The reply list stays empty because the flag makes BuildCommand take the request's items for
  // it.
  return {command, block.transaction, CommandRole::kWrite, std::move(items), {}, true, kDiagnosticCodeSet};
}

}  // namespace

// The device table is a function-local static, so the reference kept in m_Table stays valid.
CCommandInitializer::CCommandInitializer(CCommandAssembler* commandAssembler, CCommandSelector* commandSelector)
    : CCommandInitializer(commandAssembler, commandSelector, DeviceCommandTable()) {}

CCommandInitializer::CCommandInitializer(CCommandAssembler* commandAssembler, CCommandSelector* commandSelector,
                                         const CommandTable& table)
    : CCommandInitializerBase(commandAssembler, commandSelector), m_Table(table) {}

CCommandInitializer::~CCommandInitializer() = default;

void CCommandInitializer::Initialize() {
  CInitializerGuard guard(CODE_LOCATION(L"CCommandInitializer::Initialize", ".\\DtmSpecific\\CommandInitializer"));
  guard.Run([this] {
    for (LONG number : m_Table.buildOrder) BuildCommand(number);
  });
  guard.LogFailure();
}

CHARTCommand* CCommandInitializer::RegisterCommand(std::unique_ptr<CHARTCommand> command) {
  const LONG number = command->GetCommandNumber();
  if (!m_pCommandAssembler->AddCommand(command.get(), number)) return nullptr;
  return command.release();
}

void CCommandInitializer::BuildCommand(LONG number) {
  std::vector<const CommandRow*> rows;
  for (std::span<const CommandRow> group : m_Table.rows)
    for (const CommandRow& row : group)
      if (row.command == number) rows.push_back(&row);
  std::vector<CommandRow> diagnostic;
  if (number == kDiagnosticReadCommand || number == kDiagnosticWriteCommand)
    for (const DiagnosticTransaction& block : m_Table.diagnosticBlock) diagnostic.push_back(DiagnosticRow(number, block));
  // Pointers are taken only after the vector is complete, since growth during push_back would move
  // the rows and leave earlier pointers dangling.
  for (const CommandRow& row : diagnostic) rows.push_back(&row);
  // Must precede rows.front(), which is undefined on an empty vector.
  if (rows.empty()) return;
  // Transactions 2, 0, 1 are added as 0, 1, 2. The front row, now the lowest transaction, alone
  // chooses the response-code set for the whole command.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const CommandRow* a, const CommandRow* b) { return a->transaction < b->transaction; });
  // The set is looked up first, so that a row naming no set builds nothing of its command.
  const ResponseCodeSet& codes = FindSet(m_Table.codeSets, number, rows.front()->codeSet);

  auto command = std::make_unique<CHARTCommand>(number);
  for (const CommandRow* row : rows) {
    const LONG transaction = command->AddTransaction(row->transaction);
    for (const CommandItem& item : row->request) {
      if (item.constant)
        command->AddRequestConstant(item.value, transaction);
      else
        command->AddRequestParameter(static_cast<LONG>(item.parameterId), transaction, item.mask, -1, 0);
    }
    const std::vector<CommandItem>& reply = row->replySameAsRequest ? row->request : row->reply;
    for (const CommandItem& item : reply) {
      if (item.constant)
        command->AddReplyConstant(item.value, transaction);
      else
        command->AddReplyParameter(static_cast<LONG>(item.parameterId), transaction, item.mask, -1, 0);
    }
    if (row->role == CommandRole::kNone) continue;
    const bool write = row->role == CommandRole::kWrite;
    // Constants carry parameter id 0 and must not reach the selector. For a read, the list is the
    // resolved reply, so a row that mirrors its request registers the request's parameters.
    for (const CommandItem& item : write ? row->request : reply)
      if (!item.constant && Registered(*row, item.parameterId))
        m_pCommandSelector->AddCommandForParameter(static_cast<LONG>(item.parameterId), number, transaction, write);
  }
  CHARTCommand* stored = RegisterCommand(std::move(command));
  // After a refusal the command no longer exists, so there is nothing to attach codes to.
  if (!stored) return;
  for (const ResponseCodeEntry& entry : codes.codes)
    stored->AddResponseCode(new CHARTResponseCode(entry.code, entry.type, entry.descriptionKey, L""));
}
