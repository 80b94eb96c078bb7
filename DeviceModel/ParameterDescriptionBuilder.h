// IParameterDescriptionBuilder / ICustomParameterDescriptionBuilder: the writer of the ControlData
// document of one parameter, which the user-interface service owns and points at the memory of
// each request. CParameterDescriptionBuilder writes it from the parameter of its memory: identity,
// texts, value, unit, access, freshness, validation state and what the value type adds (range and
// edit format with a Validator, a ChoiceCollection, a BitEnumeratorList, string lengths, the image
// path). No lock: one request at a time, on the caller's thread.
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
  // parameter its common and primitive attributes, an image parameter tag and imagePath, any other
  // kind nothing. The builder's memory decides "refreshing" and holds the index arrays; a null
  // builder counts as one without memory. Used on a method page's ControlData too, with a builder
  // of the page's own. What the parameter or the DOM raises passes on.
  static void DispatchParameterKind(CParameterBase* parameter, IXMLDOMElement* element,
                                    CParameterDescriptionBuilder* builder);

 protected:
  // Value types without a rule of this class: a derived builder describes them. The first does
  // nothing here, the second answers PARAMETER_TYPE_NOT_DESCRIBED.
  virtual void DescribeOtherValueType(CPrimitiveParameter* parameter, IXMLDOMElement* element);
  virtual LONG GetOtherValueTypeParameterType(CPrimitiveParameter* parameter);

  // Now minus the parameter's time stamp, as a signed number of seconds, is above the expiry
  // time: a stamp in the future never expires.
  bool IsValueExpired(CParameterBase* parameter) const;

 private:
  LONG GetParameterType(ULONG parameterId);
  bool IsOnlineMemory() const;
  // tag, parameterID, name, label, value, unit, tooltip (with a help key) and modified.
  static void AddCommonAttributes(CPrimitiveParameter* parameter, IXMLDOMElement* element);
  // refreshing, semanticError, handling, visible, valueType, then the value type's own.
  void AddPrimitiveAttributes(CPrimitiveParameter* parameter, IXMLDOMElement* element);
  static void AddNumericDescription(CPrimitiveParameter* parameter, IXMLDOMElement* element);
  void AddIndexDescription(CPrimitiveParameter* parameter, IXMLDOMElement* element);
  static void AddEnumDescription(CPrimitiveParameter* parameter, IXMLDOMElement* element);
  static void AddBitEnumDescription(CPrimitiveParameter* parameter, IXMLDOMElement* element);
  static void AddStringDescription(CPrimitiveParameter* parameter, IXMLDOMElement* element);
  static void AddImageAttributes(CParameterBase* parameter, IXMLDOMElement* element);

  IVirtualMemory* m_pMemory;
  ULONG m_ExpiryTime = 10;
};
