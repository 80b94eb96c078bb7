// CDateParameter: the HART date, three bytes (day of month, month, year minus 1900), shown as
// "yyyy-mm-dd". Its value wrapper carries the unsigned 32-bit code and offers the day, month and
// year one by one.
#pragma once

#include "DeviceModel/ByteBlockValueWrapper.h"
#include "DeviceModel/PrimitiveParameter.h"

class CDateParameter : public CPrimitiveParameter {
 public:
  class CDateValueWrapper : public CByteBlockValueWrapper {
   public:
    // Starts as the first of January 2000.
    CDateValueWrapper(IVirtualMemory* memory, LONG parameterId);
    // "%04d-%02d-%02d": year, month, day.
    _bstr_t GetValueAsText(USHORT index = kWholeValue) override;
    // Reads year, month and day and checks all three before anything is written; the three bytes
    // are then written together and the memory is told once. A text without three numbers throws
    // std::runtime_error with the text of "DATEPARAMETER_INVALID_DATE_FORMAT", a part out of range
    // the part setter's range error.
    void SetValueAsText(const _bstr_t& text, USHORT index = kWholeValue) override;
    // 1 to 31 (not checked against the month), 1 to 12, 1900 to 2155; outside, std::range_error
    // with the text of "DATETIME_PARAMETER_INVALID_FORMAT_DAYOFMONTH", "..._MONTH" or "..._YEAR".
    // A part that already has the value is not written.
    void SetDay(LONG day, USHORT index = kWholeValue) override;
    LONG GetDay(USHORT index = kWholeValue) override;
    void SetMonth(LONG month, USHORT index = kWholeValue) override;
    LONG GetMonth(USHORT index = kWholeValue) override;
    void SetYear(LONG year, USHORT index = kWholeValue) override;
    LONG GetYear(USHORT index = kWholeValue) override;

   private:
    void SetPart(size_t part, BYTE value);
  };

  CDateParameter(LONG id, const _bstr_t& name, IVirtualMemory* memory);

  // With a default text, that text; otherwise month 1, year 2000, day 1.
  void ResetToDefault() override;
  _bstr_t GetEngineeringValue() override { return GetValueWrapper()->GetValueAsText(); }
  // The wrapper's text setter; a refused text answers the text of
  // "DATEPARAMETER_INVALID_DATE_FORMAT" and changes nothing. Never throws.
  bool SetFromEngineeringValue(const _bstr_t& text, _bstr_t& message) override;

  void SetDefaultText(const _bstr_t& text) {
    m_DefaultText = text;
    m_HasDefault = true;
  }
  _bstr_t GetDefaultText() const { return m_DefaultText; }
  bool HasDefault() const { return m_HasDefault; }

 private:
  _bstr_t m_DefaultText = L"";
  bool m_HasDefault = false;
};
