// Parameters that stand for other parameters. An index array (CHARTIndexArray, kind 5) maps the
// index that a HART command carries to the parameter that index stands for; a collection
// (CStandardCollectionParameter, kind 4) maps member numbers to the parameters of one group, such
// as a device variable's value, unit and status. An array element may point into a collection or
// another array through a sub-index, which may itself be held in a parameter's current value.
// Neither holds a value of its own; both live in their memory beside the primitive parameters and
// look their parameters up there. Their value operations throw the text of
// "DATATYPE_UNSUPPORTED_OPERATION".
#pragma once

#include <map>
#include <vector>

#include "DeviceModel/ParameterBase.h"

// How an element or member reaches its parameter.
inline constexpr LONG ELEMENT_KIND_PARAMETER = 1;          // the parameter itself
inline constexpr LONG ELEMENT_KIND_COLLECTION_MEMBER = 4;  // a member of the collection it names
inline constexpr LONG ELEMENT_KIND_ARRAY_ELEMENT = 5;      // an element of the index array it names

inline constexpr LONG ELEMENT_NO_SUB_INDEX = -1;

// One element of an index array or member of a collection.
struct CIndexElement {
  LONG index;          // the array index, or the member number
  ULONG parameterId;   // the parameter the element stands for
  _bstr_t nameKey;     // text key naming the element
  _bstr_t helpKey;
  LONG kind;
  // The member number or index inside the nested collection or array; with subIndexIsParameter,
  // the id of the parameter whose current value (truncated towards zero) is that number.
  LONG subIndexValue;
  bool subIndexIsParameter;
};

// What index arrays and collections share: no value, value operations refused.
class CIndirectParameter : public CParameterBase {
 public:
  void SetRawValue(const BYTE* bytes) override;
  const BYTE* GetRawValue() override;
  const BYTE* GetRawValueDirect() override;
  CValueWrapper* GetValueWrapper() override;
  _bstr_t GetEngineeringValue() override;
  bool SetFromEngineeringValue(const _bstr_t& text, _bstr_t& message) override;
  _bstr_t GetUnitText() override;

 protected:
  CIndirectParameter(LONG kind, LONG id, const _bstr_t& name, IVirtualMemory* memory);

  // The parameter that the element stands for, the element's parameter being given (null when it
  // is not registered). Nested collections and arrays are asked through their own operations;
  // notFound is called, and must throw, for a sub-index that cannot be resolved or a nested
  // parameter of the wrong class.
  CParameterBase* Resolve(const CIndexElement& element, CParameterBase* parameter, void (*notFound)());

 private:
  // The sub-index, from the element or from its parameter's value; false when that parameter is
  // not registered or its value is no number of the 32-bit range.
  bool SubIndex(const CIndexElement& element, LONG& subIndex);
};

class CHARTIndexArray : public CIndirectParameter {
 public:
  CHARTIndexArray(LONG id, const _bstr_t& name, IVirtualMemory* memory);

  // The size of the first element parameter that reported a non-zero size; 0 until then.
  ULONG GetSize() override { return static_cast<ULONG>(m_ElementSize); }
  virtual void SetElementSize(LONG size) { m_ElementSize = size; }
  virtual ULONG GetElementCount() { return static_cast<ULONG>(m_Elements.size()); }

  // Appends the element (kind 4: a collection member when it has a sub-index, the parameter itself
  // otherwise). A taken index throws std::invalid_argument with the text of
  // "COLLECTION_DUPLICATE_PARAMETER" and keeps the first element.
  void AddElement(LONG index, ULONG parameterId, LONG subIndexValue, bool subIndexIsParameter, const _bstr_t& nameKey,
                  const _bstr_t& helpKey);
  // The parameter that the index stands for. An unknown index, an element whose parameter is not
  // registered and a sub-index that resolves to nothing throw CBaseException with the text of
  // "COLLECTION_PARAMETER_NOT_FOUND".
  CParameterBase* GetParameterAtIndex(LONG index);
  std::vector<CIndexElement> GetElements() const { return m_Elements; }

 private:
  [[noreturn]] static void ParameterNotFound();

  std::vector<CIndexElement> m_Elements;
  LONG m_ElementSize = 0;
};

class CStandardCollectionParameter : public CIndirectParameter {
 public:
  CStandardCollectionParameter(LONG id, const _bstr_t& name, IVirtualMemory* memory);

  ULONG GetSize() override { return 0; }
  // The raw bytes of the member's primitive parameter; any other member throws std::invalid_argument
  // with the text of "DATATYPE_NOT_SUPPORTED".
  virtual const BYTE* GetMemberRawValue(LONG memberNumber);
  virtual ULONG GetMemberCount() { return static_cast<ULONG>(m_Members.size()); }

  // Enters the member with kind 1. A taken member number throws std::invalid_argument with the
  // text of "COLLECTION_DUPLICATE_PARAMETER" and keeps the first member.
  void AddMember(LONG memberNumber, ULONG parameterId, const _bstr_t& nameKey, const _bstr_t& helpKey);
  // The member's parameter; null when that parameter is not registered (the memory logs it). An
  // unknown member number throws std::out_of_range with the text of "COLLECTION_PARAMETER_NOT_FOUND".
  CParameterBase* GetMember(LONG memberNumber);
  std::map<LONG, CIndexElement> GetMembers() const { return m_Members; }

 private:
  std::map<LONG, CIndexElement> m_Members;
};
