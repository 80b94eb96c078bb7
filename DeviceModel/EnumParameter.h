// The enumerated and bit-enumerated parameters. An enumerated parameter holds an unsigned value
// that must be one of its defined values, each with a text key; a bit-enumerated one holds an
// unsigned value whose defined bits each carry a text key and a status class. Both keep their
// value in the memory through an unsigned value wrapper of their width (8, 16, 24 or 32 bits), at
// which width values are read, compared and stored; their bytes are reversed on the wire.
#pragma once

#include <vector>

#include "DeviceModel/NumericValueWrappers.h"
#include "DeviceModel/PrimitiveParameter.h"

// One defined value (enumerated) or bit mask (bit-enumerated) with its keys and, for a bit, its
// status class (1 warning, 2 error, 3 normal, 4 maintenance required, 5 outside its limits,
// 6 function check, 7 failure, other numbers ok).
class CPossibleEnumValue {
 public:
  CPossibleEnumValue(ULONG value, const _bstr_t& descriptionKey, const _bstr_t& secondKey)
      : m_Value(value), m_SecondKey(secondKey), m_DescriptionKey(descriptionKey) {}
  virtual ~CPossibleEnumValue() = default;

  ULONG GetValue() const { return m_Value; }
  _bstr_t GetSecondKey() const { return m_SecondKey; }
  _bstr_t GetDescriptionKey() const { return m_DescriptionKey; }
  LONG GetState() const { return m_State; }
  void SetState(LONG state) { m_State = state; }

 private:
  ULONG m_Value;
  _bstr_t m_SecondKey;
  _bstr_t m_DescriptionKey;
  LONG m_State = 0;
};

// The key of an undefined value.
inline constexpr const wchar_t* ENUM_UNKNOWN_VALUE = L"UNKNOWN_VALUE";

// The defined values of a parameter, owned, in the order added, compared at the value's width;
// the first match wins.
class CPossibleEnumValues {
 public:
  explicit CPossibleEnumValues(ULONG width) : m_Mask(width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1) {}
  ~CPossibleEnumValues() { Clear(); }
  CPossibleEnumValues(const CPossibleEnumValues&) = delete;
  CPossibleEnumValues& operator=(const CPossibleEnumValues&) = delete;

  void Add(ULONG value, const _bstr_t& descriptionKey, const _bstr_t& secondKey) {
    m_Entries.push_back(new CPossibleEnumValue(value, descriptionKey, secondKey));
  }
  void Clear();
  // The first entry with the value, or null.
  CPossibleEnumValue* Find(ULONG value) const;
  // The position of the first entry with the value, or -1.
  LONG IndexOf(ULONG value) const;
  CPossibleEnumValue* At(ULONG index) const { return index < m_Entries.size() ? m_Entries[index] : nullptr; }
  ULONG Count() const { return static_cast<ULONG>(m_Entries.size()); }

 private:
  ULONG m_Mask;
  std::vector<CPossibleEnumValue*> m_Entries;
};

// What the enumerated and bit-enumerated parameters share: the value at its width.
class CUnsignedValueAccess {
 public:
  // The decimal text of a value of the width; 8 and 16-bit values refuse what does not fit, 24 and
  // 32-bit values take any unsigned 32-bit number. Throws the conversion's standard exceptions.
  static ULONG ParseValue(const _bstr_t& text, ULONG width);
  // Through the wrapper's setter of the width; a value beyond it throws std::range_error.
  static void StoreValue(CValueWrapper& wrapper, ULONG value);
};

class CEnumParameter : public CPrimitiveParameter {
 public:
  ~CEnumParameter() override = default;

  virtual void ClearEntries() { m_Entries.Clear(); }
  // The description key (not translated) of the current value's entry, else "UNKNOWN_VALUE".
  virtual _bstr_t GetValueKey();
  virtual _bstr_t GetValueSecondKey();
  virtual bool HasValue(ULONG value) { return m_Entries.Find(value) != nullptr; }
  // The position of the current value's entry; 0 when none matches.
  virtual ULONG GetCurrentIndex();
  virtual ULONG GetEntryCount() { return m_Entries.Count(); }
  virtual void SetDefaultValue(ULONG value);
  // The display style: 2 an option control, otherwise a combo box.
  virtual void SetExtraNumber(LONG number) { m_ExtraNumber = number; }

  // The default; else the first entry's value; with neither the value stays.
  void ResetToDefault() override;
  ULONG GetSize() override { return GetValueWrapper()->GetSize(); }
  // The primitive handling, with the temperature-unit conversion of the dependents between the
  // updaters and the validator.
  bool OnValueSet() override;
  _bstr_t GetEngineeringValue() override { return GetValueWrapper()->GetValueAsText(); }
  // Keeps the current value as the previous one, then stores the decimal value when an entry
  // defines it; never throws.
  bool SetFromEngineeringValue(const _bstr_t& text, _bstr_t& message) override;

  void AddEntry(ULONG value, const _bstr_t& descriptionKey, const _bstr_t& secondKey) {
    m_Entries.Add(value, descriptionKey, secondKey);
  }
  // False for an index at or beyond the entry count.
  bool GetEntryValueAt(ULONG index, ULONG& value);
  // The entry's keys, else "UNKNOWN_VALUE".
  _bstr_t GetEntryKey(ULONG value);
  _bstr_t GetEntrySecondKey(ULONG value);
  void SetOptionLayout(bool horizontal, LONG itemsPerLine) {
    m_Horizontal = horizontal;
    m_ItemsPerLine = itemsPerLine;
  }
  // 1 marks the parameter as the temperature unit (1000 K, 1001 deg C, 1002 deg F) whose change
  // converts the float dependents that have a unit parameter.
  void SetTemperatureUnitSelector(LONG selector) { m_TemperatureUnitSelector = selector; }

  ULONG GetDefaultValue() const { return m_DefaultValue; }
  bool HasDefaultValue() const { return m_HasDefault; }
  ULONG GetPreviousValue() const { return m_PreviousValue; }
  LONG GetExtraNumber() const { return m_ExtraNumber; }
  bool IsHorizontal() const { return m_Horizontal; }
  LONG GetItemsPerLine() const { return m_ItemsPerLine; }

 protected:
  CEnumParameter(IVirtualMemory* memory, LONG id, const _bstr_t& name, LONG valueType, CValueWrapper* wrapper);

 private:
  void ConvertTemperatureDependents();

  ULONG m_DefaultValue = 0;
  ULONG m_PreviousValue = 0;
  LONG m_TemperatureUnitSelector = 0;
  bool m_HasDefault = false;
  LONG m_ExtraNumber = 0;
  bool m_Horizontal = false;
  LONG m_ItemsPerLine = -1;
  CPossibleEnumValues m_Entries;
};

class CEnum8Parameter : public CEnumParameter {
 public:
  CEnum8Parameter(LONG id, const _bstr_t& name, IVirtualMemory* memory)
      : CEnumParameter(memory, id, name, 60, new CUInt8ValueWrapper(memory, id)) {}
};

class CEnum16Parameter : public CEnumParameter {
 public:
  CEnum16Parameter(LONG id, const _bstr_t& name, IVirtualMemory* memory)
      : CEnumParameter(memory, id, name, 61, new CUInt16ValueWrapper(memory, id)) {}
};

class CEnum24Parameter : public CEnumParameter {
 public:
  CEnum24Parameter(LONG id, const _bstr_t& name, IVirtualMemory* memory)
      : CEnumParameter(memory, id, name, 62, new CUInt24ValueWrapper(memory, id)) {}
};

class CEnum32Parameter : public CEnumParameter {
 public:
  CEnum32Parameter(LONG id, const _bstr_t& name, IVirtualMemory* memory)
      : CEnumParameter(memory, id, name, 63, new CUInt32ValueWrapper(memory, id)) {}
};

class CBitEnumParameter : public CPrimitiveParameter {
 public:
  ~CBitEnumParameter() override = default;

  virtual void ClearEntries() { m_Entries.Clear(); }
  virtual ULONG GetEntryCount() { return m_Entries.Count(); }
  virtual void SetDefaultValue(ULONG value);
  // The display style: 1 an LED control, otherwise a bit-enumeration control.
  virtual void SetExtraNumber(LONG number) { m_ExtraNumber = number; }

  // The default, else 0.
  void ResetToDefault() override;
  ULONG GetSize() override { return GetValueWrapper()->GetSize(); }
  _bstr_t GetEngineeringValue() override { return GetValueWrapper()->GetValueAsText(); }
  // Stores the decimal value whether its bits are defined or not; never throws.
  bool SetFromEngineeringValue(const _bstr_t& text, _bstr_t& message) override;

  void AddEntry(ULONG bit, const _bstr_t& descriptionKey, const _bstr_t& secondKey) { m_Entries.Add(bit, descriptionKey, secondKey); }
  bool GetEntryValueAt(ULONG index, ULONG& value);
  _bstr_t GetEntryKey(ULONG bit);
  _bstr_t GetEntrySecondKey(ULONG bit);
  // The bit's status class; 2 for a bit without entry.
  LONG GetBitState(ULONG bit);
  // No effect for a bit without entry.
  void SetBitState(ULONG bit, LONG state);
  // std::runtime_error "Invalid index" for an index at or beyond the entry count.
  ULONG GetBitValueAt(ULONG index);

  ULONG GetDefaultValue() const { return m_DefaultValue; }
  bool HasDefaultValue() const { return m_HasDefault; }
  LONG GetExtraNumber() const { return m_ExtraNumber; }

 protected:
  CBitEnumParameter(IVirtualMemory* memory, LONG id, const _bstr_t& name, LONG valueType, CValueWrapper* wrapper);

 private:
  ULONG m_DefaultValue = 0;
  bool m_HasDefault = false;
  CPossibleEnumValues m_Entries;
  LONG m_ExtraNumber = 0;
};

class CBitEnum8Parameter : public CBitEnumParameter {
 public:
  CBitEnum8Parameter(LONG id, const _bstr_t& name, IVirtualMemory* memory)
      : CBitEnumParameter(memory, id, name, 70, new CUInt8ValueWrapper(memory, id)) {}
};

class CBitEnum16Parameter : public CBitEnumParameter {
 public:
  CBitEnum16Parameter(LONG id, const _bstr_t& name, IVirtualMemory* memory)
      : CBitEnumParameter(memory, id, name, 71, new CUInt16ValueWrapper(memory, id)) {}
};

class CBitEnum24Parameter : public CBitEnumParameter {
 public:
  CBitEnum24Parameter(LONG id, const _bstr_t& name, IVirtualMemory* memory)
      : CBitEnumParameter(memory, id, name, 72, new CUInt24ValueWrapper(memory, id)) {}
};

class CBitEnum32Parameter : public CBitEnumParameter {
 public:
  CBitEnum32Parameter(LONG id, const _bstr_t& name, IVirtualMemory* memory)
      : CBitEnumParameter(memory, id, name, 73, new CUInt32ValueWrapper(memory, id)) {}
};
