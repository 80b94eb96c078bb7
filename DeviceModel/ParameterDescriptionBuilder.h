// IParameterDescriptionBuilder / ICustomParameterDescriptionBuilder: the writer of the ControlData
// document of one parameter, which the user-interface service owns and points at the memory of
// each request.
#pragma once

#include "platform/com/Bstr.h"

class IVirtualMemory;

class IParameterDescriptionBuilder {
 public:
  virtual ~IParameterDescriptionBuilder() = default;
  // The ControlData of the parameter, also left in description; "<ControlData />" when there is no
  // memory, no such parameter or anything fails. enabled false forces enabled="0".
  virtual _bstr_t GetParameterDescription(_bstr_t& description, ULONG parameterId, bool enabled) = 0;
  // Not owned.
  virtual void SetVirtualMemory(IVirtualMemory* memory) = 0;
  // Age in seconds after which an expiring value counts as not available.
  virtual void SetExpiryTime(ULONG seconds) = 0;
};

class ICustomParameterDescriptionBuilder : public IParameterDescriptionBuilder {
 public:
  using IParameterDescriptionBuilder::GetParameterDescription;
  // Writes the parameter type first (also when no description can be built), then answers the
  // plain description with enabled true.
  virtual _bstr_t GetParameterDescription(_bstr_t& description, ULONG parameterId, LONG* parameterType) = 0;
};

// What a description tells its reader (GetParameterDescription with parameter type).
inline constexpr LONG PARAMETER_TYPE_NUMERIC = 0;
inline constexpr LONG PARAMETER_TYPE_STRING = 1;
inline constexpr LONG PARAMETER_TYPE_ENUMERATION = 2;
inline constexpr LONG PARAMETER_TYPE_BIT_ENUMERATION = 3;
inline constexpr LONG PARAMETER_TYPE_NOT_DESCRIBED = 4;
inline constexpr LONG PARAMETER_TYPE_NOT_PRIMITIVE = 5;
inline constexpr LONG PARAMETER_TYPE_DATE_TIME = 6;
inline constexpr LONG PARAMETER_TYPE_FF_VALUE_ARRAY = 7;
