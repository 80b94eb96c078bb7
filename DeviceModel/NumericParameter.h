// CNumericParameter: the primitive parameters whose value is an integer of 8 to 32 bits, a float or
// a double, with numeric options (edit format, scale, default, ranges). The user interfaces read
// and write them as engineering-value text: shown through the edit format, parsed, scaled,
// range-checked, rounded and stored. One small class per value type adds its value wrapper, its
// full range and its conversion on write.
#pragma once

#include "DeviceModel/NumericOptions.h"
#include "DeviceModel/NumericValueWrappers.h"
#include "DeviceModel/PrimitiveParameter.h"

class CNumericParameter : public CPrimitiveParameter {
 public:
  ~CNumericParameter() override;

  // The range given is owned from then on.
  virtual void AddRange(CNumericRange* range);
  virtual void AddRange(double minimum, double maximum);
  // Replaces the whole chain.
  virtual void SetRanges(CNumericRange* range);
  // The bound of the range at the index (0 is the first). Without any range, SetMinimumValue
  // makes the one range [value, open]; an index beyond the chain changes nothing.
  virtual void SetMaximumValue(double value, ULONG index);
  virtual void SetMinimumValue(double value, ULONG index);
  // A stored value within at least one range (with the tolerance); true without ranges.
  virtual bool IsInRange(double value);
  virtual bool IsValueInRange();
  // Exactly one range, equal to the class's full range.
  virtual bool IsFullRange();
  virtual CNumericRange* GetRanges();
  virtual void SetEditFormat(const _bstr_t& format);
  virtual void SetEditFormatOverride(const _bstr_t& format);
  virtual void SetFactor(double factor);
  virtual double GetFactor();
  virtual void SetOffset(double offset);
  virtual double GetOffset();
  // The first range's bound times the factor, formatted; without one (or an open one), the class's
  // own bound in decimal.
  virtual _bstr_t GetMinimumText();
  virtual _bstr_t GetMaximumText();
  // The same text for a bound of the given range of the chain.
  _bstr_t GetRangeBoundText(const CNumericRange* range, bool minimum);
  // The range test of the stored value, then the primitive validation.
  virtual bool ValidateValue(_bstr_t& message);
  // The text of "EDMERROR_ENGINEERING_VALUE_OUT_OF_RANGE" filled with the first range's bounds
  // times the factor; without a range, with the class's full range.
  virtual _bstr_t GetRangeErrorText();
  // The text of "EDMERROR_INVALID_NUMBER_FORMAT".
  virtual _bstr_t GetFormatErrorText();

  // The default value as text, set from engineering value; a refusal keeps the value.
  void ResetToDefault() override;
  // (stored + offset) x factor through the edit format; for float and double "-/-" (NaN), ">>>"
  // (+INF) and "<<<" (-INF). The edit format is lower-cased on the way.
  _bstr_t GetEngineeringValue() override;
  // Parses, scales, checks against the ranges and stores; never throws. A text that is not a
  // number, a value outside the ranges or outside the class's full range is refused with its
  // text and changes nothing.
  bool SetFromEngineeringValue(const _bstr_t& text, _bstr_t& message) override;

  // Made when first needed.
  CNumericOptions* GetNumericOptions();
  void SetDefaultValue(double value);

  // Typed access through the value wrapper, which compares, writes and notifies.
  void SetFloatValue(float value) { GetValueWrapper()->SetFloat(value); }
  float GetFloatValue() { return GetValueWrapper()->GetFloat(); }
  void SetInt16Value(SHORT value) { GetValueWrapper()->SetInt16(value); }
  SHORT GetInt16Value() { return GetValueWrapper()->GetInt16(); }
  void SetInt32Value(LONG value) { GetValueWrapper()->SetInt32(value); }
  LONG GetInt32Value() { return GetValueWrapper()->GetInt32(); }
  // GetInt32Value () + n, wrapping at 32 bits.
  void AddInt32Value(LONG n);

 protected:
  // The typed constructors give the value-type code and the wrapper; the bytes are reversed on
  // the wire.
  CNumericParameter(IVirtualMemory* memory, LONG id, const _bstr_t& name, LONG valueType, CValueWrapper* wrapper);

  // The class's full range.
  virtual double FullRangeMinimum() const = 0;
  virtual double FullRangeMaximum() const = 0;
  // Stores a value of the stored unit that passed the ranges; false, with the message, for one
  // the class cannot hold.
  virtual bool StoreValue(double value, _bstr_t& message) = 0;

  bool IsIntegerType() { return GetValueType() < 50; }
  bool IsUnsignedType() { return GetValueType() >= 10 && GetValueType() <= 13; }
  // The range error text with the given bounds (stored unit) times the factor.
  _bstr_t RangeErrorText(double minimum, double maximum);
  // The integer classes: rounds half away from zero and refuses what lies outside the full range.
  bool RoundIntoFullRange(double value, double& rounded, _bstr_t& message);

 private:
  // The value formatted with the edit format by the integer or the float rule.
  _bstr_t FormatValue(double value);

  CNumericOptions* m_Options = nullptr;
};

// One class per value type; the wrapper types are also named inside them.
class CUInt8Parameter : public CNumericParameter {
 public:
  using CUInt8ValueWrapper = ::CUInt8ValueWrapper;
  CUInt8Parameter(LONG id, const _bstr_t& name, IVirtualMemory* memory);

 protected:
  double FullRangeMinimum() const override { return 0; }
  double FullRangeMaximum() const override { return 255; }
  bool StoreValue(double value, _bstr_t& message) override;
};

class CUInt16Parameter : public CNumericParameter {
 public:
  using CUInt16ValueWrapper = ::CUInt16ValueWrapper;
  CUInt16Parameter(LONG id, const _bstr_t& name, IVirtualMemory* memory);

 protected:
  double FullRangeMinimum() const override { return 0; }
  double FullRangeMaximum() const override { return 65535; }
  bool StoreValue(double value, _bstr_t& message) override;
};

class CUInt24Parameter : public CNumericParameter {
 public:
  using CUInt24ValueWrapper = ::CUInt24ValueWrapper;
  CUInt24Parameter(LONG id, const _bstr_t& name, IVirtualMemory* memory);

 protected:
  double FullRangeMinimum() const override { return 0; }
  double FullRangeMaximum() const override { return 16777215; }
  bool StoreValue(double value, _bstr_t& message) override;
};

class CUInt32Parameter : public CNumericParameter {
 public:
  using CUInt32ValueWrapper = ::CUInt32ValueWrapper;
  CUInt32Parameter(LONG id, const _bstr_t& name, IVirtualMemory* memory);

 protected:
  double FullRangeMinimum() const override { return 0; }
  double FullRangeMaximum() const override { return 4294967295.0; }
  bool StoreValue(double value, _bstr_t& message) override;
};

class CInt8Parameter : public CNumericParameter {
 public:
  using CInt8ValueWrapper = ::CInt8ValueWrapper;
  CInt8Parameter(LONG id, const _bstr_t& name, IVirtualMemory* memory);

 protected:
  double FullRangeMinimum() const override { return -128; }
  double FullRangeMaximum() const override { return 127; }
  bool StoreValue(double value, _bstr_t& message) override;
};

class CInt16Parameter : public CNumericParameter {
 public:
  using CInt16ValueWrapper = ::CInt16ValueWrapper;
  CInt16Parameter(LONG id, const _bstr_t& name, IVirtualMemory* memory);

 protected:
  double FullRangeMinimum() const override { return -32768; }
  double FullRangeMaximum() const override { return 32767; }
  bool StoreValue(double value, _bstr_t& message) override;
};

class CInt24Parameter : public CNumericParameter {
 public:
  using CInt24ValueWrapper = ::CInt24ValueWrapper;
  CInt24Parameter(LONG id, const _bstr_t& name, IVirtualMemory* memory);

 protected:
  double FullRangeMinimum() const override { return -8388608; }
  double FullRangeMaximum() const override { return 8388607; }
  bool StoreValue(double value, _bstr_t& message) override;
};

class CInt32Parameter : public CNumericParameter {
 public:
  using CInt32ValueWrapper = ::CInt32ValueWrapper;
  CInt32Parameter(LONG id, const _bstr_t& name, IVirtualMemory* memory);

 protected:
  double FullRangeMinimum() const override { return -2147483648.0; }
  double FullRangeMaximum() const override { return 2147483647.0; }
  bool StoreValue(double value, _bstr_t& message) override;
};

class CFloatParameter : public CNumericParameter {
 public:
  using CFloatValueWrapper = ::CFloatValueWrapper;
  CFloatParameter(LONG id, const _bstr_t& name, IVirtualMemory* memory);
  // A stored NaN, +INF or -INF fails with the range text.
  bool ValidateValue(_bstr_t& message) override;

 protected:
  double FullRangeMinimum() const override { return -3.4028234663852886e38; }
  double FullRangeMaximum() const override { return 3.4028234663852886e38; }
  bool StoreValue(double value, _bstr_t& message) override;
};

class CDoubleParameter : public CNumericParameter {
 public:
  using CDoubleValueWrapper = ::CDoubleValueWrapper;
  CDoubleParameter(LONG id, const _bstr_t& name, IVirtualMemory* memory);
  // A stored NaN fails with the range text.
  bool ValidateValue(_bstr_t& message) override;

 protected:
  double FullRangeMinimum() const override { return -1.7976931348623157e308; }
  double FullRangeMaximum() const override { return 1.7976931348623157e308; }
  bool StoreValue(double value, _bstr_t& message) override;
};
