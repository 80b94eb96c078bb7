// The tables of the simulated HART device (SimulatedHartDevice): the fields it keeps, the masked
// fields that are views of shared bytes, and the request and reply layout of every command and
// transaction it answers. Written from the device's command layouts on the wire; nothing here is
// taken from the DTM's own command table, so that the two check each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/win32/WinTypes.h"

namespace frame::simulated {

// How a field's bytes read. Integers are big-endian, floats IEEE 754 single precision
// (big-endian), packed ASCII 4 characters in 3 bytes, ASCII one byte per character (padded with
// NUL), a date day, month, year - 1900.
enum class FieldType { Unsigned, Enum, BitEnum, Float, PackedAscii, Ascii, Date };

struct DateValue {
  int day = 1;
  int month = 1;
  int year = 1900;
};

// The value a field has when the device starts: none (zero bytes), an integer, a float, a text
// or a date.
using InitialValue = std::variant<std::monostate, uint32_t, float, std::string, DateValue>;

struct FieldSpec {
  std::string name;
  FieldType type = FieldType::Unsigned;
  size_t width = 1;  // bytes
  InitialValue initial;
};

// A field that is a view of some bits of another field (its group): its value is
// (group AND mask) shifted right by the mask's trailing zero bits, in `width` bytes.
struct MaskedFieldSpec {
  std::string name;
  std::string group;
  uint32_t mask = 0;
  FieldType type = FieldType::Unsigned;
  size_t width = 1;
};

enum class ItemKind {
  Field,     // the field's stored bytes (a request item of a write command stores them)
  Constant,  // one constant byte (in a request: a selector or a fixed byte, not checked here)
  Echo,      // reply only: the request's bytes at the same offset, not stored
  Match,     // request only: must equal the stored field, else the device does not answer
};

struct LayoutItem {
  size_t offset = 0;
  size_t width = 1;
  ItemKind kind = ItemKind::Field;
  std::string field;  // Field, Echo (the field the bytes stand for), Match
  BYTE constant = 0;  // Constant
};

enum class Role {
  Read,   // answers stored fields
  Write,  // stores the request's fields (refused under write protection)
  None,   // neither: identity by tag, fixed current, action commands
};

struct TransactionSpec {
  BYTE transaction = 0;
  Role role = Role::None;
  std::vector<LayoutItem> request;
  std::vector<LayoutItem> reply;
};

// How a request finds its transaction.
enum class Selection {
  Single,        // transaction 0 only
  SelectorByte,  // the first request byte is the transaction number
  ByData,        // transaction 0 without request data, else the one other transaction
};

struct CommandSpec {
  BYTE number = 0;
  Selection selection = Selection::Single;
  std::vector<TransactionSpec> transactions;
};

const std::vector<FieldSpec>& Fields();
const std::vector<MaskedFieldSpec>& MaskedFields();
const std::vector<CommandSpec>& Commands();

}  // namespace frame::simulated
