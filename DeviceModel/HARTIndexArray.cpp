/*
 * Resolves indirect parameters to the parameters they stand for. Elements and members store only
 * parameter ids, which are looked up in the shared memory at each request, so a target may be
 * registered after the entry that names it. An index array finds its element by index and passes
 * it to the common resolving step, which may go on into a nested collection or array; a collection
 * finds its member by number and uses the same step. Value operations on the indirect parameter
 * itself throw.
 */
#include "DeviceModel/HARTIndexArray.h"

#include <cmath>
#include <stdexcept>

#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/ValueWrapper.h"
#include "DeviceModel/VirtualMemory.h"
#include "foundation/BaseException.h"
#include "foundation/LanguageSupport.h"
#include "platform/win32/Utf16.h"

namespace {

std::string LanguageText(const wchar_t* key) { return platform::ToUtf8(GetText(key).wstr()); }

[[noreturn]] void UnsupportedOperation() { throw std::runtime_error(LanguageText(L"DATATYPE_UNSUPPORTED_OPERATION")); }

[[noreturn]] void DuplicateParameter() { throw std::invalid_argument(LanguageText(L"COLLECTION_DUPLICATE_PARAMETER")); }

[[noreturn]] void MemberNotFound() { throw std::out_of_range(LanguageText(L"COLLECTION_PARAMETER_NOT_FOUND")); }

}  // namespace

CIndirectParameter::CIndirectParameter(LONG kind, LONG id, const _bstr_t& name, IVirtualMemory* memory)
    : CParameterBase(kind, memory, id) {
  m_Name = name;
}

void CIndirectParameter::SetRawValue(const BYTE*) { UnsupportedOperation(); }
const BYTE* CIndirectParameter::GetRawValue() { UnsupportedOperation(); }
const BYTE* CIndirectParameter::GetRawValueDirect() { UnsupportedOperation(); }
CValueWrapper* CIndirectParameter::GetValueWrapper() { UnsupportedOperation(); }
_bstr_t CIndirectParameter::GetEngineeringValue() { UnsupportedOperation(); }
bool CIndirectParameter::SetFromEngineeringValue(const _bstr_t&, _bstr_t&) { UnsupportedOperation(); }
_bstr_t CIndirectParameter::GetUnitText() { UnsupportedOperation(); }

// Example: with subIndexIsParameter set and subIndexValue 7, a value of 3.9 in parameter 7 gives
// sub-index 3.
bool CIndirectParameter::SubIndex(const CIndexElement& element, LONG& subIndex) {
  // The no-sub-index mark is tested before any lookup, so -1 is never taken for a parameter id,
  // even with the flag set.
  if (!element.subIndexIsParameter || element.subIndexValue == ELEMENT_NO_SUB_INDEX) {
    subIndex = element.subIndexValue;
    return true;
  }
  CParameterBase* holder = GetMemory()->GetParameter(static_cast<ULONG>(element.subIndexValue));
  if (!holder) return false;
  // The holder must have a value of its own: an array or collection named here throws from
  // GetValueWrapper instead of giving false. A held -1.5 truncates to -1, which Resolve then
  // treats as no sub-index.
  const double value = std::trunc(holder->GetValueWrapper()->GetDouble());
  // Outside the 32-bit range (or NaN) the value names no member; converting it would be undefined.
  if (!(value >= -2147483648.0 && value <= 2147483647.0)) return false;
  subIndex = static_cast<LONG>(value);
  return true;
}

// The callback lets arrays and collections share these steps and still fail with their own
// exception types.
CParameterBase* CIndirectParameter::Resolve(const CIndexElement& element, CParameterBase* parameter, void (*notFound)()) {
  if (element.kind == ELEMENT_KIND_PARAMETER) return parameter;
  LONG subIndex;
  // If notFound returned, subIndex would be read below without having been set.
  if (!SubIndex(element, subIndex)) notFound();
  if (subIndex == ELEMENT_NO_SUB_INDEX) return parameter;
  // The nested parameter is asked only when it is of the class the element says.
  if (element.kind == ELEMENT_KIND_ARRAY_ELEMENT) {
    if (auto* array = dynamic_cast<CHARTIndexArray*>(parameter)) return array->GetParameterAtIndex(subIndex);
  } else if (auto* collection = dynamic_cast<CStandardCollectionParameter*>(parameter)) {
    return collection->GetMember(subIndex);
  }
  notFound();
  return nullptr;
}

CHARTIndexArray::CHARTIndexArray(LONG id, const _bstr_t& name, IVirtualMemory* memory)
    : CIndirectParameter(PARAMETER_KIND_INDEX_ARRAY, id, name, memory) {}

void CHARTIndexArray::AddElement(LONG index, ULONG parameterId, LONG subIndexValue, bool subIndexIsParameter,
                                 const _bstr_t& nameKey, const _bstr_t& helpKey) {
  // Checked before appending, because the vector accepts duplicates and a lookup would only ever
  // reach the first of them.
  for (const CIndexElement& element : m_Elements)
    if (element.index == index) DuplicateParameter();
  m_Elements.push_back(CIndexElement{index, parameterId, nameKey, helpKey, ELEMENT_KIND_COLLECTION_MEMBER, subIndexValue,
                                     subIndexIsParameter});
  // A parameter that is not registered (yet) gives no size.
  CParameterBase* parameter = GetMemory()->GetParameter(parameterId);
  // The element stays listed without its parameter; only the size is not learned from it.
  if (!parameter) return;
  const ULONG size = parameter->GetSize();
  // The first non-zero size wins: elements of sizes 0, 4 and 2 leave 4. A non-zero size given
  // earlier through SetElementSize is kept too.
  if (size != 0 && m_ElementSize == 0) m_ElementSize = static_cast<LONG>(size);
}

void CHARTIndexArray::ParameterNotFound() {
  throw CBaseException(L"CHARTIndexArray::GetParameterAtIndex", GetText(L"COLLECTION_PARAMETER_NOT_FOUND"), L"");
}

CParameterBase* CHARTIndexArray::GetParameterAtIndex(LONG index) {
  for (const CIndexElement& element : m_Elements) {
    // Indexes are compared, not used as positions, so they may have gaps and come in any order.
    if (element.index != index) continue;
    CParameterBase* parameter = GetMemory()->GetParameter(element.parameterId);
    if (!parameter) ParameterNotFound();
    return Resolve(element, parameter, &CHARTIndexArray::ParameterNotFound);
  }
  ParameterNotFound();
}

CStandardCollectionParameter::CStandardCollectionParameter(LONG id, const _bstr_t& name, IVirtualMemory* memory)
    : CIndirectParameter(PARAMETER_KIND_COLLECTION, id, name, memory) {}

const BYTE* CStandardCollectionParameter::GetMemberRawValue(LONG memberNumber) {
  CParameterBase* member = GetMember(memberNumber);
  // A null, nested or otherwise non-primitive member is refused here, before its raw value is
  // asked for.
  if (!member || member->GetKind() != PARAMETER_KIND_PRIMITIVE || !dynamic_cast<CPrimitiveParameter*>(member))
    throw std::invalid_argument(LanguageText(L"DATATYPE_NOT_SUPPORTED"));
  return member->GetRawValueDirect();
}

void CStandardCollectionParameter::AddMember(LONG memberNumber, ULONG parameterId, const _bstr_t& nameKey,
                                             const _bstr_t& helpKey) {
  const CIndexElement member{memberNumber, parameterId, nameKey, helpKey, ELEMENT_KIND_PARAMETER, ELEMENT_NO_SUB_INDEX, false};
  // emplace leaves the map unchanged when the number is taken, so the first member survives the
  // throw.
  if (!m_Members.emplace(memberNumber, member).second) DuplicateParameter();
}

CParameterBase* CStandardCollectionParameter::GetMember(LONG memberNumber) {
  const auto found = m_Members.find(memberNumber);
  if (found == m_Members.end()) MemberNotFound();
  CParameterBase* parameter = GetMemory()->GetParameter(found->second.parameterId);
  // Members have the direct kind, so Resolve returns the looked-up pointer at once, null included;
  // the array, by contrast, rejects null before resolving.
  return Resolve(found->second, parameter, &MemberNotFound);
}
