// IParameterDescriptionBuilder / ICustomParameterDescriptionBuilder: the writer of the ControlData
// document of one parameter, which the user-interface service owns and points at the memory of
// each request. CParameterDescriptionBuilder writes it from the parameter of its memory; this
// form writes the identity of a primitive parameter (tag, name, label and value), and the further
// attributes and child elements of the format are still to come.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/xml/MsXml.h"

class CParameterBase;
class CPrimitiveParameter;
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

class CParameterDescriptionBuilder : public ICustomParameterDescriptionBuilder {
 public:
  // The memory may be null (a builder that only dispatches); the expiry time starts at 10 s.
  explicit CParameterDescriptionBuilder(IVirtualMemory* memory);
  ~CParameterDescriptionBuilder() override = default;
  CParameterDescriptionBuilder(const CParameterDescriptionBuilder&) = delete;
  CParameterDescriptionBuilder& operator=(const CParameterDescriptionBuilder&) = delete;

  using ICustomParameterDescriptionBuilder::GetParameterDescription;
  // Never throws: a failure is logged and answers "<ControlData />".
  _bstr_t GetParameterDescription(_bstr_t& description, ULONG parameterId, bool enabled) override;
  _bstr_t GetParameterDescription(_bstr_t& description, ULONG parameterId, LONG* parameterType) override;
  void SetVirtualMemory(IVirtualMemory* memory) override { m_pMemory = memory; }
  void SetExpiryTime(ULONG seconds) override { m_ExpiryTime = seconds; }

  IVirtualMemory* GetVirtualMemory() const { return m_pMemory; }
  ULONG GetExpiryTime() const { return m_ExpiryTime; }

  // Writes what the parameter's kind calls for into an existing ControlData element: a primitive
  // parameter its attributes, any other kind nothing. Used on a method page's ControlData too,
  // with a builder of the page's own. What the parameter or the DOM raises passes on.
  static void DispatchParameterKind(CParameterBase* parameter, IXMLDOMElement* element,
                                    CParameterDescriptionBuilder* builder);

 protected:
  // Value types without a rule of this class: a derived builder describes them.
  virtual void DescribeOtherValueType(CPrimitiveParameter* parameter, IXMLDOMElement* element);
  virtual LONG GetOtherValueTypeParameterType(CPrimitiveParameter* parameter);

 private:
  LONG GetParameterType(ULONG parameterId);
  // tag, name, label (its language text) and value (the engineering value).
  static void AddCommonAttributes(CPrimitiveParameter* parameter, IXMLDOMElement* element);

  IVirtualMemory* m_pMemory;
  ULONG m_ExpiryTime = 10;
};
