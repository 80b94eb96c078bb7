/*
 * Describes one parameter as a ControlData XML element for the user interface.
 * GetParameterDescription loads a template with default attributes, and DispatchParameterKind
 * fills it: image parameters get a path, primitive ones the common attributes and then those of
 * their value type. Later steps overwrite earlier ones, so the order of the calls decides the
 * final value of attributes such as value and enabled. The memory supplies the parameters, the
 * entries of index arrays and the online state that governs availability. GetParameterType sorts
 * parameters by the same value type ranges without building any XML.
 */
#include "DeviceModel/ParameterDescriptionBuilder.h"

#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/HARTIndexArray.h"
#include "DeviceModel/ImageParameter.h"
#include "DeviceModel/IndexParameter.h"
#include "DeviceModel/ModulePaths.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/ParameterBase.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/StringParameter.h"
#include "DeviceModel/ValueTypeName.h"
#include "DeviceModel/ValueWrapper.h"
#include "DeviceModel/VirtualMemory.h"
#include "documents/MethodPageLayoutBuilder.h"
#include "foundation/CatchCascade.h"
#include "foundation/Conversions.h"
#include "foundation/LanguageSupport.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "platform/com/Format.h"

namespace {

constexpr const wchar_t* kEmptyDescription = L"<ControlData />";
// These defaults stand wherever no later step writes the attribute; a collection, for instance,
// keeps its empty name and value.
constexpr const wchar_t* kTemplate =
    L"<ControlData tag='' name='' label='' value='' unit='' dynamic='0' available='1' enabled='1' modified='0' />";

// setAttribute replaces an existing value or adds the attribute, which lets later steps overrule
// the template and each other.
void Set(IXMLDOMElement* element, const wchar_t* name, const _bstr_t& value) {
  element->setAttribute(name, _variant_t(value));
}

// Ids are written unsigned: an id of -1 is converted to 4294967295.
_bstr_t IdText(LONG id) { return CConversions::to_ulong_string(static_cast<ULONG>(id)); }

const wchar_t* HandlingName(LONG handling) {
  switch (handling) {
    case PARAMETER_HANDLING_READ_ONLY: return L"ParameterHandlingRead";
    case PARAMETER_HANDLING_WRITE_ONLY: return L"ParameterHandlingWrite";
    case PARAMETER_HANDLING_READ_WRITE: return L"ParameterHandlingBoth";
    default: return L"ParameterHandlingNone";
  }
}

// State 3 has its own word, "normal"; 0 and numbers above 7 fall to "ok".
const wchar_t* StatusName(LONG status) {
  switch (status) {
    case 1: return L"warning";
    case 2: return L"error";
    case 3: return L"normal";
    case 4: return L"maintenance_required";
    case 5: return L"out_of_specification";
    case 6: return L"function_check";
    case 7: return L"failure";
    default: return L"ok";
  }
}

// The decimal text of an entry value at the enumeration's width.
_bstr_t EntryTag(LONG valueType, ULONG value) {
  // Type 60 keeps the low 8 bits, so 300 gives 44. Type 61 keeps the low 16, so 65537 gives 1, and
  // the step through USHORT keeps 65535 from turning into -1.
  if (valueType == 60) return CConversions::to_uint_string(static_cast<BYTE>(value));
  if (valueType == 61) return CConversions::to_string(static_cast<INT>(static_cast<USHORT>(value)));
  return CConversions::to_uint_string(value);
}

}  // namespace

CParameterDescriptionBuilder::CParameterDescriptionBuilder(IVirtualMemory* memory) : m_pMemory(memory) {}

// The text is both returned and left in the reference argument. It starts as the empty element,
// which is also the answer for a missing memory, an unknown id or a failure, so the caller gets
// well-formed XML in those cases too.
_bstr_t CParameterDescriptionBuilder::GetParameterDescription(_bstr_t& description, ULONG parameterId, bool enabled) {
  description = kEmptyDescription;
  if (!m_pMemory) return description;
  const CBaseException failure = TryAndTranslate(
      CODE_LOCATION(L"CParameterDescriptionBuilder::GetParameterDescription", ".\\ParameterDescriptionBuilder"), [&] {
        CParameterBase* parameter = m_pMemory->GetParameter(parameterId);
        if (!parameter) return;
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(kTemplate, false, GetNullNamespaceManager());
        IXMLDOMElementPtr element = document->selectSingleNode(L"//ControlData");
        if (!element) _com_issue_error(E_POINTER);
        const bool online = IsOnlineMemory();
        // Age counts only online and only for parameters whose value can expire; offline values
        // keep the template's available='1'.
        if (parameter->GetValueExpires() && online && IsValueExpired(parameter))
          Set(element, L"available", L"0");
        DispatchParameterKind(parameter, element, this);
        // Runs after the dispatch and only ever writes 0. Passing true therefore does not enable a
        // read-only parameter that AddPrimitiveAttributes has disabled.
        if (!enabled) Set(element, L"enabled", L"0");
        auto* primitive = dynamic_cast<CPrimitiveParameter*>(parameter);
        if (primitive && !primitive->IsValueAvailable() && online) Set(element, L"available", L"0");
        description = document->Getxml();
      });
  if (failure.IsSet()) {
    // The partly written document is dropped.
    LogException(L"", failure);
    description = kEmptyDescription;
  }
  return description;
}

// The type is found in a guarded step of its own: if that fails, the type stays "not described"
// and the description is still built. The type pointer may be null.
_bstr_t CParameterDescriptionBuilder::GetParameterDescription(_bstr_t& description, ULONG parameterId,
                                                              LONG* parameterType) {
  LONG type = PARAMETER_TYPE_NOT_DESCRIBED;
  TryAndLog(L"", CATCH_LOCATION(".\\ParameterDescriptionBuilder"), [&] { type = GetParameterType(parameterId); });
  if (parameterType) *parameterType = type;
  return GetParameterDescription(description, parameterId, true);
}

bool CParameterDescriptionBuilder::IsValueExpired(CParameterBase* parameter) const {
  const LONGLONG age = CParameterBase::CurrentTimeStamp() - parameter->GetTimeStamp();
  // The limit itself is still fresh: with an expiry time of 60, an age of 60 seconds passes and 61
  // is expired. The cast keeps the comparison signed, so a stamp ahead of the clock gives a
  // negative age and is not expired.
  return age > static_cast<LONGLONG>(m_ExpiryTime);
}

bool CParameterDescriptionBuilder::IsOnlineMemory() const { return m_pMemory && m_pMemory->IsOnline(); }

LONG CParameterDescriptionBuilder::GetParameterType(ULONG parameterId) {
  if (!m_pMemory) return PARAMETER_TYPE_NOT_DESCRIBED;
  CParameterBase* parameter = m_pMemory->GetParameter(parameterId);
  if (!parameter) return PARAMETER_TYPE_NOT_DESCRIBED;
  const LONG kind = parameter->GetKind();
  // The order of the two kind tests matters: index arrays (5) and images (6) leave here as not
  // described, while a collection (4) goes on to the next line and is reported as not primitive.
  if (kind > PARAMETER_KIND_COLLECTION) return PARAMETER_TYPE_NOT_DESCRIBED;
  if (kind != PARAMETER_KIND_PRIMITIVE) return PARAMETER_TYPE_NOT_PRIMITIVE;
  auto* primitive = dynamic_cast<CPrimitiveParameter*>(parameter);
  if (!primitive) return PARAMETER_TYPE_NOT_DESCRIBED;
  const LONG type = primitive->GetValueType();
  if (IsNumericValueType(type)) return PARAMETER_TYPE_NUMERIC;
  if (IsValueTypeWithin(type, 80, 83)) return PARAMETER_TYPE_STRING;
  // Index types (40 to 43) and enumerations (60 to 63) share one answer, since both are a choice
  // from a list.
  if (IsValueTypeWithin(type, 40, 43) || IsValueTypeWithin(type, 60, 63)) return PARAMETER_TYPE_ENUMERATION;
  if (IsValueTypeWithin(type, 70, 73)) return PARAMETER_TYPE_BIT_ENUMERATION;
  if (IsValueTypeWithin(type, 90, 92)) return PARAMETER_TYPE_DATE_TIME;
  return GetOtherValueTypeParameterType(primitive);
}

// The builder may be null. A temporary one without memory then does the primitive part, which
// leaves out what needs the memory: the choices of an index parameter and the refreshing mark.
void CParameterDescriptionBuilder::DispatchParameterKind(CParameterBase* parameter, IXMLDOMElement* element,
                                                         CParameterDescriptionBuilder* builder) {
  if (!parameter || !element) _com_issue_error(E_POINTER);
  const LONG kind = parameter->GetKind();
  if (kind == PARAMETER_KIND_IMAGE) {
    AddImageAttributes(parameter, element);
    return;
  }
  if (kind != PARAMETER_KIND_PRIMITIVE) return;
  auto* primitive = dynamic_cast<CPrimitiveParameter*>(parameter);
  if (!primitive) return;
  CParameterDescriptionBuilder withoutMemory(nullptr);
  // Has to come before the primitive part, which replaces the value written here with its own form
  // for dates.
  AddCommonAttributes(primitive, element);
  (builder ? builder : &withoutMemory)->AddPrimitiveAttributes(primitive, element);
}

void CParameterDescriptionBuilder::AddCommonAttributes(CPrimitiveParameter* parameter, IXMLDOMElement* element) {
  Set(element, L"tag", IdText(parameter->GetId()));
  Set(element, L"parameterID", IdText(parameter->GetId()));
  Set(element, L"name", parameter->GetName());
  Set(element, L"label", GetText(parameter->GetLabel()));
  Set(element, L"value", parameter->GetEngineeringValue());
  Set(element, L"unit", parameter->GetUnitText());
  const _bstr_t help = parameter->GetHelp();
  // Label and help are text keys that GetText resolves. Without a help key the tooltip attribute
  // is absent rather than empty.
  if (help.length() > 0) Set(element, L"tooltip", GetText(help));
  CValueWrapper* wrapper = parameter->GetValueWrapper();
  // A parameter without a value wrapper counts as not modified.
  Set(element, L"modified", CConversions::to_bool_string(wrapper && !wrapper->IsEqualToEditCopy()));
}

void CParameterDescriptionBuilder::AddPrimitiveAttributes(CPrimitiveParameter* parameter, IXMLDOMElement* element) {
  if (parameter->IsDynamic() && IsOnlineMemory()) Set(element, L"refreshing", L"1");
  _bstr_t message;
  // A failed validation that gives no message leaves no mark on the element.
  if (!parameter->Validate(message) && message.length() > 0) Set(element, L"semanticError", message);
  const LONG handling = parameter->GetHandling();
  Set(element, L"handling", HandlingName(handling));
  // Overrides the template's enabled='1'; nothing later in the build sets it back to 1.
  if (handling == PARAMETER_HANDLING_READ_ONLY) Set(element, L"enabled", L"0");
  Set(element, L"visible", CConversions::to_bool_string(parameter->IsVisible()));
  const LONG type = parameter->GetValueType();
  Set(element, L"valueType", ValueTypeName(type));
  if (IsNumericValueType(type)) {
    AddNumericDescription(parameter, element);
  } else if (IsValueTypeWithin(type, 40, 43)) {
    AddIndexDescription(parameter, element);
  } else if (IsValueTypeWithin(type, 60, 63)) {
    AddEnumDescription(parameter, element);
  } else if (IsValueTypeWithin(type, 70, 73)) {
    AddBitEnumDescription(parameter, element);
  } else if (IsValueTypeWithin(type, 80, 83)) {
    AddStringDescription(parameter, element);
  } else if (type == 90) {
    CValueWrapper* wrapper = parameter->GetValueWrapper();
    // Replaces the engineering value with a fixed year-month-day form, so 5 March 2024 becomes
    // 2024-03-05 whatever the display format is.
    Set(element, L"value",
        platform::FormatW(L"%04d-%02d-%02d", wrapper->GetYear(), wrapper->GetMonth(), wrapper->GetDay()).c_str());
  } else if (type == 91 || type == 92) {
    Set(element, L"value", parameter->GetEngineeringValue());
  } else {
    DescribeOtherValueType(parameter, element);
  }
}

void CParameterDescriptionBuilder::AddNumericDescription(CPrimitiveParameter* parameter, IXMLDOMElement* element) {
  auto* numeric = dynamic_cast<CNumericParameter*>(parameter);
  if (!numeric) return;
  const _bstr_t minimum = numeric->GetMinimumText();
  const _bstr_t maximum = numeric->GetMaximumText();
  Set(element, L"min", minimum);
  Set(element, L"max", maximum);
  const CNumericOptions* options = numeric->GetNumericOptions();
  const _bstr_t format = options->GetEditFormat();
  const _bstr_t preferred = options->GetEditFormatOverride();
  // The override wins over the regular format; when both are empty the attribute is left out.
  if (preferred.length() > 0)
    Set(element, L"editFormat", preferred);
  else if (format.length() > 0)
    Set(element, L"editFormat", format);
  const LONG type = parameter->GetValueType();
  // An integer type also counts as fractional when its edit format contains a lower-case f, as
  // "%.2f" does.
  const bool fractional =
      type == 50 || type == 51 || (format.length() > 0 && std::wstring(format.wstr()).find(L'f') != std::wstring::npos);
  AddNumericRangeValidator(element, fractional ? 1 : 0, minimum, maximum);
}

void CParameterDescriptionBuilder::AddIndexDescription(CPrimitiveParameter* parameter, IXMLDOMElement* element) {
  auto* index = dynamic_cast<CIndexParameter*>(parameter);
  if (!index) return;
  // The choices live in a separate array parameter, found by id in the memory. If there is no
  // memory, or the id leads to no such array, the list stays empty but selectedIndex is still
  // written.
  if (m_pMemory) {
    if (auto* array = dynamic_cast<CHARTIndexArray*>(m_pMemory->GetParameter(index->GetIndexArrayId()))) {
      for (const CIndexElement& entry : array->GetElements())
        AddChoiceCollection(element, GetText(entry.nameKey), CConversions::to_uint_string(static_cast<UINT>(entry.index)));
    }
  }
  CValueWrapper* wrapper = parameter->GetValueWrapper();
  ULONG selected = 0;
  // Reads the wrapper at the width of the type: 8 bits for 40, 16 for 41, 32 for the rest. The
  // result is the stored index value, matching the tag of a choice above, not a position in the
  // list.
  switch (parameter->GetValueType()) {
    case 40: selected = wrapper->GetUInt8(); break;
    case 41: selected = wrapper->GetUInt16(); break;
    default: selected = wrapper->GetUInt32(); break;
  }
  Set(element, L"selectedIndex", CConversions::to_uint_string(selected));
}

void CParameterDescriptionBuilder::AddEnumDescription(CPrimitiveParameter* parameter, IXMLDOMElement* element) {
  auto* enumeration = dynamic_cast<CEnumParameter*>(parameter);
  if (!enumeration) return;
  const LONG type = parameter->GetValueType();
  const ULONG count = enumeration->GetEntryCount();
  for (ULONG position = 0; position < count; ++position) {
    ULONG value = 0;
    // Positions without a value are skipped, so the element can hold fewer choices than the entry
    // count.
    if (!enumeration->GetEntryValueAt(position, value)) continue;
    AddChoiceCollection(element, GetText(enumeration->GetEntryKey(value)), EntryTag(type, value));
  }
  // Unlike in AddIndexDescription, the selection comes from the parameter's own GetCurrentIndex
  // and not from the value wrapper.
  Set(element, L"selectedIndex", CConversions::to_uint_string(enumeration->GetCurrentIndex()));
}

void CParameterDescriptionBuilder::AddBitEnumDescription(CPrimitiveParameter* parameter, IXMLDOMElement* element) {
  auto* bits = dynamic_cast<CBitEnumParameter*>(parameter);
  if (!bits) return;
  const ULONG count = bits->GetEntryCount();
  for (ULONG position = 0; position < count; ++position) {
    // The position only serves to find the bit; text, help and state are all looked up by the bit
    // value.
    const ULONG bit = bits->GetBitValueAt(position);
    const _bstr_t helpKey = bits->GetEntrySecondKey(bit);
    AddBitEnumeratorList(element, GetText(bits->GetEntryKey(bit)), bit,
                         helpKey.length() > 0 ? GetText(helpKey) : _bstr_t(L""), StatusName(bits->GetBitState(bit)));
  }
}

void CParameterDescriptionBuilder::AddStringDescription(CPrimitiveParameter* parameter, IXMLDOMElement* element) {
  auto* text = dynamic_cast<CStringParameter*>(parameter);
  if (!text) return;
  const UINT length = static_cast<UINT>(text->GetLength());
  // Type 83 reports twice the length: 16 gives 32, while types 80 to 82 report 16.
  Set(element, L"stringLength", CConversions::to_uint_string(parameter->GetValueType() == 83 ? 2 * length : length));
}

// An image skips AddCommonAttributes, so besides the tag and the path its attributes keep the
// template's defaults. The tag is written before the cast and so remains even if the cast fails.
void CParameterDescriptionBuilder::AddImageAttributes(CParameterBase* parameter, IXMLDOMElement* element) {
  Set(element, L"tag", IdText(parameter->GetId()));
  auto* image = dynamic_cast<CImageParameter*>(parameter);
  if (!image) return;
  Set(element, L"imagePath", MakeAbsolutePath(GetText(image->GetImagePath())));
}

// Value types outside the known ranges add nothing here; they still carry the common attributes
// plus handling, visible and valueType.
void CParameterDescriptionBuilder::DescribeOtherValueType(CPrimitiveParameter*, IXMLDOMElement*) {}

// The counterpart of DescribeOtherValueType: GetParameterType ends here when none of its ranges
// fits.
LONG CParameterDescriptionBuilder::GetOtherValueTypeParameterType(CPrimitiveParameter*) {
  return PARAMETER_TYPE_NOT_DESCRIBED;
}
