// CParameterBase: the root of the parameter classes. A parameter is registered under a numeric id
// in one parameter memory and carries a name, a kind, text keys for label and help, a time stamp
// and the flags that tell whether its changes are announced. Its three faces: ITransmittable (the
// raw bytes), IRuntimeEvaluation (the value wrapper) and IDisplayable (texts for the user).
#pragma once

#include "platform/com/Bstr.h"

class CValueWrapper;
class IVirtualMemory;

// Parameter kinds (GetKind).
inline constexpr LONG PARAMETER_KIND_PRIMITIVE = 1;
inline constexpr LONG PARAMETER_KIND_COLLECTION = 4;
inline constexpr LONG PARAMETER_KIND_INDEX_ARRAY = 5;
inline constexpr LONG PARAMETER_KIND_IMAGE = 6;

class ITransmittable {
 public:
  virtual ~ITransmittable() = default;
  // Stores the value from bytes in the memory's layout.
  virtual void SetRawValue(const BYTE* bytes) = 0;
  // The value's width in bytes.
  virtual ULONG GetSize() = 0;
  // The value's bytes in the memory's base buffer.
  virtual const BYTE* GetRawValue() = 0;
};

class IRuntimeEvaluation {
 public:
  virtual ~IRuntimeEvaluation() = default;
  virtual CValueWrapper* GetValueWrapper() = 0;
};

class IDisplayable {
 public:
  virtual ~IDisplayable() = default;
  virtual _bstr_t GetEngineeringValue() = 0;
  // True when the text was accepted; otherwise the message says why.
  virtual bool SetFromEngineeringValue(const _bstr_t& text, _bstr_t& message) = 0;
  virtual _bstr_t GetUnitText() = 0;
  virtual _bstr_t GetHelp() = 0;
  virtual _bstr_t GetLabel() = 0;
};

class CParameterBase : public ITransmittable, public IRuntimeEvaluation, public IDisplayable {
 public:
  // The time stamp starts at the platform clock's current UTC seconds.
  CParameterBase(LONG kind, IVirtualMemory* memory, LONG id);
  ~CParameterBase() override = default;
  CParameterBase(const CParameterBase&) = delete;
  CParameterBase& operator=(const CParameterBase&) = delete;

  virtual const BYTE* GetRawValueDirect() = 0;
  virtual LONG GetKind() { return m_Kind; }
  // "<AdditionalDescription/>".
  virtual _bstr_t GetAdditionalDescription();

  _bstr_t GetHelp() override { return m_Help; }
  _bstr_t GetLabel() override { return m_Label; }

  // Each raises event 110 after the change once notification is enabled.
  void SetLabel(const _bstr_t& key);
  void SetHelp(const _bstr_t& key);

  void SetValueExpires(bool expires) { m_ValueExpires = expires; }
  void SetTimeStamp(LONGLONG seconds) { m_TimeStamp = seconds; }
  void SetNotifyEnabled(bool enabled) { m_NotifyEnabled = enabled; }

  _bstr_t GetName() const { return m_Name; }
  LONG GetId() const { return m_Id; }
  IVirtualMemory* GetMemory() const { return m_Memory; }
  bool GetValueExpires() const { return m_ValueExpires; }
  // Seconds since 1970-01-01 UTC of the last value from the device.
  LONGLONG GetTimeStamp() const { return m_TimeStamp; }
  bool IsNotifyEnabled() const { return m_NotifyEnabled; }

  // The platform clock's UTC time in whole seconds since 1970-01-01; 0 for a clock before 1900.
  static LONGLONG CurrentTimeStamp();

 protected:
  // Event 110 for this parameter through its memory, when notification is enabled.
  void NotifyAttributesChanged();

  _bstr_t m_Name;

 private:
  LONG m_Kind;
  IVirtualMemory* m_Memory;  // not owned
  LONG m_Id;
  bool m_ValueExpires = true;
  _bstr_t m_Label;
  _bstr_t m_Help;
  LONGLONG m_TimeStamp;
  bool m_NotifyEnabled = false;
};
