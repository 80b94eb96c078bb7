// CNumericOptions: the options of a numeric parameter: its edit format (and the override that the
// user interface is given instead), the chained ranges of valid stored values, the scale between
// stored and engineering value (engineering = (stored + offset) x factor) and the default value.
// CNumericRange: one [minimum, maximum] pair of the chain, in the stored unit.
#pragma once

#include "platform/com/Bstr.h"

// The largest double: a bound that marks an open end of a range.
inline constexpr double NUMERIC_RANGE_OPEN_BOUND = 1.7976931348623157e308;
// Absolute tolerance of the range test.
inline constexpr double NUMERIC_RANGE_TOLERANCE = 0.00001;

class CParameterOptions {
 public:
  virtual ~CParameterOptions() = default;
};

class CNumericRange {
 public:
  // Takes the rest of the chain.
  CNumericRange(CNumericRange* next, double minimum, double maximum)
      : m_Next(next), m_Minimum(minimum), m_Maximum(maximum) {}
  // Destroys the rest of the chain too.
  virtual ~CNumericRange();
  CNumericRange(const CNumericRange&) = delete;
  CNumericRange& operator=(const CNumericRange&) = delete;

  CNumericRange* GetNext() const { return m_Next; }
  void SetNext(CNumericRange* next) { m_Next = next; }
  double GetMinimum() const { return m_Minimum; }
  double GetMaximum() const { return m_Maximum; }
  void SetMinimum(double minimum) { m_Minimum = minimum; }
  void SetMaximum(double maximum) { m_Maximum = maximum; }
  // minimum <= x <= maximum, each within the tolerance; never for a NaN.
  bool Contains(double x) const;

 private:
  CNumericRange* m_Next;
  double m_Minimum;
  double m_Maximum;
};

class CNumericOptions : public CParameterOptions {
 public:
  CNumericOptions() = default;
  ~CNumericOptions() override { delete m_Ranges; }
  CNumericOptions(const CNumericOptions&) = delete;
  CNumericOptions& operator=(const CNumericOptions&) = delete;

  // Sets the format without announcing it.
  void SetEditFormat(const _bstr_t& format) { m_EditFormat = format; }
  _bstr_t GetEditFormat() const { return m_EditFormat; }
  void SetEditFormatOverride(const _bstr_t& format) { m_EditFormatOverride = format; }
  _bstr_t GetEditFormatOverride() const { return m_EditFormatOverride; }
  CNumericRange* GetRanges() const { return m_Ranges; }
  // Deletes the chain held so far.
  void SetRanges(CNumericRange* ranges);
  // Appends at the end of the chain; a range already in it, or none, is not appended.
  void AddRange(CNumericRange* range);
  double GetOffset() const { return m_Offset; }
  void SetOffset(double offset) { m_Offset = offset; }
  double GetFactor() const { return m_Factor; }
  void SetFactor(double factor) { m_Factor = factor; }
  double GetDefaultValue() const { return m_DefaultValue; }
  void SetDefaultValue(double value) { m_DefaultValue = value; }

 private:
  _bstr_t m_EditFormat = L"";
  _bstr_t m_EditFormatOverride = L"";
  CNumericRange* m_Ranges = nullptr;
  double m_Offset = 0;
  double m_Factor = 1.0;
  double m_DefaultValue = 0;
};
