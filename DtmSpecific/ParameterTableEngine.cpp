/*
 * Turns one table row into a live parameter of a memory. The entry function at the end picks a
 * routine by the row's type; that routine has the factory create the parameter, looks it up again
 * in the memory by id and applies the row's values to it through small shared helpers. No state is
 * kept between calls, so everything a step needs comes from the row, the memory and the operations
 * passed in. The order of calls inside each routine matters, because defaults must be in place
 * before the reset and entries before their states.
 */
#include "DtmSpecific/ParameterTableEngine.h"

#include <string>

#include "DeviceModel/DateParameter.h"
#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/HARTIndexArray.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/ParameterFactory.h"
#include "DeviceModel/StringParameter.h"
#include "DeviceModel/UpdaterBase.h"
#include "DeviceModel/ValueTypeName.h"
#include "DeviceModel/VirtualMemory.h"
#include "foundation/BaseException.h"
#include "foundation/ErrorCodes.h"

namespace {

// Shared by both throws below, so a failure names the entry function even when it arises in a
// helper.
constexpr const wchar_t* kLocation = L"DefineTableParameter";

// _bstr_t makes its own copy of the characters, so a temporary string may be passed in.
_bstr_t Text(const std::wstring& text) { return _bstr_t(text.c_str()); }

// A null name becomes the empty string, because building a std::wstring from a null pointer is
// undefined.
std::wstring Name(const ParameterTableRow& row) { return row.name ? row.name : L""; }

// The parameter that the creation registered, as the class the row needs.
template <class Parameter>
Parameter* Take(CVirtualMemory* memory, const ParameterTableRow& row) {
  // Contains is asked first so that a missing id is handled here and not by GetParameter. An id
  // held by a parameter of another class makes the cast give null, so both cases end in the same
  // exception and callers never receive null.
  Parameter* parameter = memory->Contains(row.id) ? dynamic_cast<Parameter*>(memory->GetParameter(row.id)) : nullptr;
  if (!parameter)
    throw CBaseException(kLocation, DTM_E_UNKNOWN,
                         Text(L"Parameter " + std::to_wstring(row.id) + L" (" + Name(row) + L") was not created"));
  return parameter;
}

bool Has(const ParameterTableRow& row, unsigned flag) { return (row.flags & flag) != 0; }

void Reset(CPrimitiveParameter* parameter, const ParameterTableRow& row) {
  if (!Has(row, PARAMETER_ROW_NO_RESET)) parameter->ResetToDefault();
}

void Label(CParameterBase* parameter, const ParameterTableRow& row) {
  if (Has(row, PARAMETER_ROW_NO_LABEL)) return;
  // A row named "abc" without a label gets the key "abc_Label". Only a null label triggers this;
  // an empty one is set as it stands.
  parameter->SetLabel(row.label ? _bstr_t(row.label) : Text(Name(row) + L"_Label"));
}

void Help(CParameterBase* parameter, const ParameterTableRow& row) {
  if (row.help) parameter->SetHelp(row.help);
}

void Unit(CVirtualMemory* memory, const ParameterTableRow& row) {
  // The flag wins over a unit given in the row. With neither, SetUnit is not called.
  if (Has(row, PARAMETER_ROW_CONSTANT_UNIT))
    memory->GetPrimitiveParameter(row.id)->SetUnit(Text(Name(row) + L"_ConstantUnit"));
  else if (row.unit)
    memory->GetPrimitiveParameter(row.id)->SetUnit(row.unit);
}

// What every value row sets first, in this order: the reset flag, the label, the help and the unit.
void Describe(CPrimitiveParameter* parameter, CVirtualMemory* memory, const ParameterTableRow& row) {
  // The reset runs first here, so whatever default the caller wants applied must be set before
  // Describe is called.
  Reset(parameter, row);
  Label(parameter, row);
  Help(parameter, row);
  Unit(memory, row);
}

void SignalType(CPrimitiveParameter* parameter, const ParameterTableRow& row) {
  if (row.signalType) parameter->SetExtraFlags(*row.signalType);
}

void Dynamic(CPrimitiveParameter* parameter, const ParameterTableRow& row) {
  if (row.dynamic) parameter->SetDynamic(*row.dynamic);
}

void VisibleAndHandling(CPrimitiveParameter* parameter, const ParameterTableRow& row) {
  // The test asks whether the row gives a value, not whether that value is true: a row with
  // visible = false does call SetVisible(false). The same holds for the other optional fields,
  // where 0 and false are real values.
  if (row.visible) parameter->SetVisible(*row.visible);
  if (row.handling) parameter->SetHandling(*row.handling);
}

void ExpiresAndUpdater(CPrimitiveParameter* parameter, CVirtualMemory* memory, COperations* operations,
                       const ParameterTableRow& row) {
  if (row.valueExpires) parameter->SetValueExpires(*row.valueExpires);
  // The maker is called once for each row defined, so each parameter receives an updater object of
  // its own, bound to this memory.
  if (row.updater) parameter->AddUpdater(row.updater(memory, operations));
}

_bstr_t EntryKey(const ParameterTableRow& row, ULONG value, const wchar_t* suffix) {
  // For a row named "abc", value 3 and the suffix "_EnumDescr" the key is "abc_3_EnumDescr".
  return Text(Name(row) + L"_" + std::to_wstring(value) + suffix);
}

// The listed entries, then the run, through add (value, key, help key, state).
template <class Add>
void Entries(const ParameterTableRow& row, bool bits, Add&& add) {
  const wchar_t* keySuffix = bits ? L"_BitEnumDescr" : L"_EnumDescr";
  const auto help = [&](const wchar_t* helpKey, ULONG value) {
    // Both returns must have the type _bstr_t, since the lambda's return type is deduced from
    // them.
    if (helpKey) return _bstr_t(helpKey);
    return bits ? EntryKey(row, value, L"_BitEnumHelp") : _bstr_t(L"");
  };
  for (const ParameterTableEntry& entry : row.entries)
    add(entry.value, entry.key ? _bstr_t(entry.key) : EntryKey(row, entry.value, keySuffix), help(entry.helpKey, entry.value),
        entry.state);
  // The end test stands after the add, not in the loop head: with last at the largest ULONG, a
  // condition value <= last would always hold and the counter would wrap to 0. A run from 0 to 255
  // adds 256 entries, and one with first equal to last adds a single entry.
  if (row.entryRun && row.entryRun->first <= row.entryRun->last)
    for (ULONG value = row.entryRun->first;; ++value) {
      add(value, EntryKey(row, value, keySuffix), help(nullptr, value), 0);
      if (value == row.entryRun->last) break;
    }
}

void DefineNumeric(CParameterFactory& factory, CVirtualMemory* memory, COperations* operations,
                   const ParameterTableRow& row) {
  factory.CreateNumericParameter(row.id, row.name, row.type);
  auto* parameter = Take<CNumericParameter>(memory, row);
  // Must precede Describe, whose reset gives the parameter its default.
  if (row.numericDefault) parameter->SetDefaultValue(*row.numericDefault);
  if (row.format) parameter->GetNumericOptions()->SetEditFormat(row.format);
  Describe(parameter, memory, row);
  if (row.minimum) parameter->SetMinimumValue(*row.minimum, 0);
  if (row.maximum) parameter->SetMaximumValue(*row.maximum, 0);
  if (row.factor) parameter->SetFactor(*row.factor);
  SignalType(parameter, row);
  Dynamic(parameter, row);
  VisibleAndHandling(parameter, row);
  ExpiresAndUpdater(parameter, memory, operations, row);
}

void DefineEnumeration(CParameterFactory& factory, CVirtualMemory* memory, COperations* operations,
                       const ParameterTableRow& row) {
  factory.CreateEnumParameter(row.id, row.name, row.type);
  auto* parameter = Take<CEnumParameter>(memory, row);
  // The entries' state has no use in a plain enumeration, so the last argument is left unnamed.
  Entries(row, false, [&](ULONG value, const _bstr_t& key, const _bstr_t& help, LONG) { parameter->AddEntry(value, key, help); });
  if (row.displayStyle) parameter->SetExtraNumber(*row.displayStyle);
  if (row.enumDefault) parameter->SetDefaultValue(*row.enumDefault);
  Describe(parameter, memory, row);
  SignalType(parameter, row);
  // The flag only moves the dynamic step; exactly one of the two calls below runs.
  const bool dynamicLast = Has(row, PARAMETER_ROW_DYNAMIC_AFTER_HANDLING);
  if (!dynamicLast) Dynamic(parameter, row);
  VisibleAndHandling(parameter, row);
  if (dynamicLast) Dynamic(parameter, row);
  ExpiresAndUpdater(parameter, memory, operations, row);
}

void DefineBitEnumeration(CParameterFactory& factory, CVirtualMemory* memory, COperations* operations,
                          const ParameterTableRow& row) {
  factory.CreateBitEnumParameter(row.id, row.name, row.type);
  auto* parameter = Take<CBitEnumParameter>(memory, row);
  const bool states = Has(row, PARAMETER_ROW_ENTRY_STATES);
  Entries(row, true, [&](ULONG bit, const _bstr_t& key, const _bstr_t& help, LONG state) {
    // The entry is added before its state is set, as the state refers to that bit. Entries from a
    // run arrive with state 0, so under the flag they get SetBitState(bit, 0).
    parameter->AddEntry(bit, key, help);
    if (states) parameter->SetBitState(bit, state);
  });
  if (row.displayStyle) parameter->SetExtraNumber(*row.displayStyle);
  if (row.enumDefault) parameter->SetDefaultValue(*row.enumDefault);
  Describe(parameter, memory, row);
  Dynamic(parameter, row);
  VisibleAndHandling(parameter, row);
  SignalType(parameter, row);
  ExpiresAndUpdater(parameter, memory, operations, row);
}

void DefineStringOrDate(CParameterFactory& factory, CVirtualMemory* memory, COperations* operations,
                        const ParameterTableRow& row) {
  // A date takes no length, so the row's length is ignored for it. Both kinds are then taken as
  // CPrimitiveParameter, because the steps that follow need nothing from the more specific
  // classes.
  if (row.type == PARAMETER_TABLE_DATE)
    factory.CreateDateParameter(row.id, row.name);
  else
    factory.CreateStringParameter(row.id, row.name, row.type, row.length);
  auto* parameter = Take<CPrimitiveParameter>(memory, row);
  Describe(parameter, memory, row);
  VisibleAndHandling(parameter, row);
  SignalType(parameter, row);
  Dynamic(parameter, row);
  ExpiresAndUpdater(parameter, memory, operations, row);
}

void DefineCollection(CParameterFactory& factory, CVirtualMemory* memory, const ParameterTableRow& row) {
  factory.CreateCollection(row.id, row.name);
  auto* collection = Take<CStandardCollectionParameter>(memory, row);
  // Members are named by parameter id only, and this loop does not check that those parameters
  // exist.
  for (const ParameterTableMember& member : row.members)
    collection->AddMember(member.number, member.parameterId, member.key, member.helpKey);
}

void DefineIndexArray(CParameterFactory& factory, CVirtualMemory* memory, const ParameterTableRow& row) {
  factory.CreateIndexArray(row.id, row.name);
  auto* array = Take<CHARTIndexArray>(memory, row);
  for (const ParameterTableElement& element : row.elements)
    array->AddElement(element.index, element.parameterId, element.stepValue, element.stepFromParameter, element.key,
                      element.helpKey);
}

}  // namespace

void DefineTableParameter(CParameterFactory& factory, CVirtualMemory* memory, COperations* operations,
                          const ParameterTableRow& row) {
  const LONG type = row.type;
  // The type codes select the routine: 62 goes to the enumeration routine, 71 to the bit
  // enumeration one, and the negative kinds are matched by name. A code outside all of them, such
  // as 64, reaches the final throw before any factory call, so nothing is created for that row.
  if (IsNumericValueType(type))
    DefineNumeric(factory, memory, operations, row);
  else if (type >= 60 && type <= 63)
    DefineEnumeration(factory, memory, operations, row);
  else if (type >= 70 && type <= 73)
    DefineBitEnumeration(factory, memory, operations, row);
  else if ((type >= 80 && type <= 83) || type == PARAMETER_TABLE_DATE)
    DefineStringOrDate(factory, memory, operations, row);
  else if (type == PARAMETER_TABLE_COLLECTION)
    DefineCollection(factory, memory, row);
  else if (type == PARAMETER_TABLE_INDEX_ARRAY)
    DefineIndexArray(factory, memory, row);
  else
    throw CBaseException(kLocation, DTM_E_UNKNOWN,
                         Text(L"Parameter " + std::to_wstring(row.id) + L" (" + Name(row) + L") has the unknown type " +
                              std::to_wstring(type)));
}
