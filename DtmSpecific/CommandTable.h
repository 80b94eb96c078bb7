// The device's HART command table as data, and the driver that builds it into the command
// assembler and the command selector.
//
// Each row is one transaction of one command: its request and reply items in wire order, the
// selection role, and the letter of the command's response-code set. An item is a parameter (by
// id, with the parameter's name beside it and an optional bit mask) or a one-byte constant. The
// driver walks the build order; for each command it creates the CHARTCommand, adds the command's
// transactions in ascending number with their request items, reply items and selection
// registrations, registers the command with the assembler and then adds the response codes of its
// set, in the set's order. A number in the build order that no row names is not built. The
// diagnostic block is a table of its own from which the driver makes the transactions of the
// block's read and write commands.
#pragma once

#include <span>
#include <vector>

#include "platform/win32/WinTypes.h"

// One item of a request or a reply.
struct CommandItem {
  bool constant;
  BYTE value;            // the byte of a constant item
  ULONG parameterId;     // the parameter of a parameter item
  const wchar_t* name;   // that parameter's name, as the name lookup knows it
  ULONG mask;            // 0: the parameter's whole value
};

constexpr CommandItem Param(ULONG id, const wchar_t* name, ULONG mask = 0) { return {false, 0, id, name, mask}; }
constexpr CommandItem Constant(BYTE value) { return {true, value, 0, nullptr, 0}; }

// Which parameters a transaction registers with the command selector: read registers every reply
// parameter as a read candidate, write every request parameter as a write candidate, none nothing.
enum class CommandRole { kRead, kWrite, kNone };

struct CommandRow {
  LONG command;
  LONG transaction;
  CommandRole role;
  std::vector<CommandItem> request;
  std::vector<CommandItem> reply;
  bool replySameAsRequest;  // the reply carries the request's items in the same order
  char codeSet;             // 'A' to 'Q'
  std::vector<ULONG> notRegistered = {};  // parameters the role leaves out
};

struct ResponseCodeEntry {
  LONG code;
  LONG type;
  const wchar_t* descriptionKey;  // the help key of every code is empty
};

struct ResponseCodeSet {
  char name;
  std::vector<ResponseCodeEntry> codes;  // in the order they are added
};

// One transaction of the diagnostic block: its number, which is also the selector byte that
// leads its data, and the parameters after the selector byte. The driver makes of it a transaction
// of the read command (request: the selector alone; reply: the selector and the parameters) and
// one of the write command (request and reply: the selector and the parameters).
struct DiagnosticTransaction {
  LONG transaction;
  std::vector<CommandItem> parameters;
};

inline constexpr LONG kDiagnosticReadCommand = 208;
inline constexpr LONG kDiagnosticWriteCommand = 209;
inline constexpr char kDiagnosticCodeSet = 'A';

// The whole table: the build order, the rows (in groups), the response-code sets and the
// diagnostic block.
struct CommandTable {
  std::span<const LONG> buildOrder;
  std::vector<std::span<const CommandRow>> rows;
  std::span<const ResponseCodeSet> codeSets;
  std::span<const DiagnosticTransaction> diagnosticBlock = {};
};

// The device's data.
extern const std::vector<ResponseCodeSet> kResponseCodeSets;
extern const std::vector<LONG> kCommandBuildOrder;
extern const std::vector<CommandRow> kUniversalCommands;
extern const std::vector<CommandRow> kDeviceSpecificCommands;
extern const std::vector<CommandRow> kProcessValueCommands;
extern const std::vector<DiagnosticTransaction> kDiagnosticBlock;

// The device's table.
const CommandTable& DeviceCommandTable();
