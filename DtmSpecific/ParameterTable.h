// The device's parameter table as data: one record per parameter, in creation order, with what the
// table sets on it. The creation order fixes the place of every value in a memory's value buffer,
// which the persisted data set stores whole, so rows are never reordered.
//
// A field left at its default means "the table gives no value": its step is left out and the
// parameter keeps what its class starts with. The engine (ParameterTableEngine.h) applies each
// kind's steps in a fixed order; the few rows that depart from it say so in their flags.
#pragma once

#include <optional>
#include <span>

#include "platform/win32/WinTypes.h"

class COperations;
class CUpdaterBase;
class CVirtualMemory;

// The kinds that are not a value-type code of the parameter factory (10-13, 18-21, 50, 51
// numeric; 60-63 enumeration; 70-73 bit enumeration; 80-83 string).
inline constexpr LONG PARAMETER_TABLE_DATE = -1;
inline constexpr LONG PARAMETER_TABLE_COLLECTION = -2;
inline constexpr LONG PARAMETER_TABLE_INDEX_ARRAY = -3;

// The bounds that the float rows give as their range.
inline constexpr double PARAMETER_TABLE_FLOAT_MINIMUM = -3.4028234663852886e38;
inline constexpr double PARAMETER_TABLE_FLOAT_MAXIMUM = 3.4028234663852886e38;

// Departures of a row from its kind's order of steps.
enum ParameterRowFlags : unsigned {
  // No ResetToDefault: the parameter keeps the value it was created with.
  PARAMETER_ROW_NO_RESET = 1u << 0,
  // No label step at all (not even the key made from the name).
  PARAMETER_ROW_NO_LABEL = 1u << 1,
  // The unit key is the name followed by "_ConstantUnit".
  PARAMETER_ROW_CONSTANT_UNIT = 1u << 2,
  // An enumeration's dynamic flag is set after its handling instead of before its visibility.
  PARAMETER_ROW_DYNAMIC_AFTER_HANDLING = 1u << 3,
  // Each bit entry is directly followed by its status number.
  PARAMETER_ROW_ENTRY_STATES = 1u << 4,
};

// One entry of an enumeration or a bit enumeration. A null key is the generated one: the name,
// "_", the value in decimal and "_EnumDescr" (bit enumerations "_BitEnumDescr"); a null help key
// is "" for an enumeration and the generated "_BitEnumHelp" key for a bit enumeration.
struct ParameterTableEntry {
  ULONG value;
  const wchar_t* key = nullptr;
  const wchar_t* helpKey = nullptr;
  LONG state = 0;  // bit enumerations with PARAMETER_ROW_ENTRY_STATES
};

// A run of entries first, first + 1, ..., last with generated keys, appended after the listed
// entries (an enumeration of every byte value, for instance); empty when first is above last.
struct ParameterTableEntryRun {
  ULONG first;
  ULONG last;
};

// A collection member: (member number, parameter id, description key, help key).
struct ParameterTableMember {
  LONG number;
  ULONG parameterId;
  const wchar_t* key;
  const wchar_t* helpKey;
};

// An index-array element: (index, parameter id, index step, description key, help key).
struct ParameterTableElement {
  LONG index;
  ULONG parameterId;
  LONG stepValue;
  bool stepFromParameter;
  const wchar_t* key;
  const wchar_t* helpKey;
};

// Makes the updater that the row attaches to its parameter; the parameter owns it.
using ParameterUpdaterMaker = CUpdaterBase* (*)(CVirtualMemory* memory, COperations* operations);

template <class Updater>
CUpdaterBase* MakeParameterUpdater(CVirtualMemory* memory, COperations* operations) {
  return new Updater(memory, operations);
}

struct ParameterTableRow {
  ULONG id;
  const wchar_t* name;
  // A value-type code of the factory or one of the PARAMETER_TABLE_ kinds above.
  LONG type;
  // Strings: the length in the kind's unit (characters for 80 and 81).
  LONG length = 0;
  // Null: the name followed by "_Label" (unless PARAMETER_ROW_NO_LABEL). Collections and index
  // arrays take no label, help, reset, visibility or handling step: only their members or elements.
  const wchar_t* label = nullptr;
  const wchar_t* help = nullptr;
  const wchar_t* unit = nullptr;
  // Numeric rows: the edit format (replaces "%u" / "%d" of the factory).
  const wchar_t* format = nullptr;
  // Numeric rows: range 0 in stored units; the maximum only with a minimum.
  std::optional<double> minimum = std::nullopt;
  std::optional<double> maximum = std::nullopt;
  std::optional<double> factor = std::nullopt;
  // Numeric rows: set directly after the parameter is taken, before the reset.
  std::optional<double> numericDefault = std::nullopt;
  std::optional<ULONG> enumDefault = std::nullopt;
  std::optional<LONG> displayStyle = std::nullopt;
  std::optional<LONG> handling = std::nullopt;
  std::optional<bool> visible = std::nullopt;
  std::optional<bool> dynamic = std::nullopt;
  std::optional<bool> valueExpires = std::nullopt;
  std::optional<LONG> signalType = std::nullopt;
  unsigned flags = 0;
  std::span<const ParameterTableEntry> entries = {};
  std::optional<ParameterTableEntryRun> entryRun = std::nullopt;
  std::span<const ParameterTableMember> members = {};
  std::span<const ParameterTableElement> elements = {};
  ParameterUpdaterMaker updater = nullptr;
};

// An action method that runs before a parameter is read from the device.
struct ParameterTablePreReadAction {
  ULONG parameterId;
  LONG methodId;
};

struct ParameterTable {
  // In creation order.
  std::span<const ParameterTableRow> rows;
  // Applied after the rows.
  std::span<const ParameterTablePreReadAction> preReadActions;
  // The parameters whose change notification the closing pass switches on, in this order; ids the
  // memory does not hold are skipped.
  std::span<const ULONG> notifyIds;
};
