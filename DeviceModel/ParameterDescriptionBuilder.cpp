#include "DeviceModel/ParameterDescriptionBuilder.h"

#include "DeviceModel/ParameterBase.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/VirtualMemory.h"
#include "foundation/CatchCascade.h"
#include "foundation/Conversions.h"
#include "foundation/LanguageSupport.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"

namespace {

constexpr const wchar_t* kEmptyDescription = L"<ControlData />";
constexpr const wchar_t* kTemplate =
    L"<ControlData tag='' name='' label='' value='' unit='' dynamic='0' available='1' enabled='1' modified='0' />";

bool Within(LONG type, LONG first, LONG last) { return type >= first && type <= last; }

}  // namespace

CParameterDescriptionBuilder::CParameterDescriptionBuilder(IVirtualMemory* memory) : m_pMemory(memory) {}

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
        DispatchParameterKind(parameter, element, this);
        if (!enabled) element->setAttribute(L"enabled", _variant_t(L"0"));
        description = document->Getxml();
      });
  if (failure.IsSet()) {
    // The partly written document is dropped.
    LogException(L"", failure);
    description = kEmptyDescription;
  }
  return description;
}

_bstr_t CParameterDescriptionBuilder::GetParameterDescription(_bstr_t& description, ULONG parameterId,
                                                              LONG* parameterType) {
  LONG type = PARAMETER_TYPE_NOT_DESCRIBED;
  TryAndLog(L"", CATCH_LOCATION(".\\ParameterDescriptionBuilder"), [&] { type = GetParameterType(parameterId); });
  if (parameterType) *parameterType = type;
  return GetParameterDescription(description, parameterId, true);
}

LONG CParameterDescriptionBuilder::GetParameterType(ULONG parameterId) {
  if (!m_pMemory) return PARAMETER_TYPE_NOT_DESCRIBED;
  CParameterBase* parameter = m_pMemory->GetParameter(parameterId);
  if (!parameter) return PARAMETER_TYPE_NOT_DESCRIBED;
  const LONG kind = parameter->GetKind();
  if (kind > PARAMETER_KIND_COLLECTION) return PARAMETER_TYPE_NOT_DESCRIBED;
  if (kind != PARAMETER_KIND_PRIMITIVE) return PARAMETER_TYPE_NOT_PRIMITIVE;
  auto* primitive = dynamic_cast<CPrimitiveParameter*>(parameter);
  if (!primitive) return PARAMETER_TYPE_NOT_DESCRIBED;
  const LONG type = primitive->GetValueType();
  if (Within(type, 10, 13) || Within(type, 18, 21) || type == 50 || type == 51) return PARAMETER_TYPE_NUMERIC;
  if (Within(type, 80, 83)) return PARAMETER_TYPE_STRING;
  if (Within(type, 40, 43) || Within(type, 60, 63)) return PARAMETER_TYPE_ENUMERATION;
  if (Within(type, 70, 73)) return PARAMETER_TYPE_BIT_ENUMERATION;
  if (Within(type, 90, 92)) return PARAMETER_TYPE_DATE_TIME;
  return GetOtherValueTypeParameterType(primitive);
}

void CParameterDescriptionBuilder::DispatchParameterKind(CParameterBase* parameter, IXMLDOMElement* element,
                                                         CParameterDescriptionBuilder* /*builder*/) {
  if (!parameter || !element) _com_issue_error(E_POINTER);
  if (parameter->GetKind() != PARAMETER_KIND_PRIMITIVE) return;
  auto* primitive = dynamic_cast<CPrimitiveParameter*>(parameter);
  if (!primitive) return;
  AddCommonAttributes(primitive, element);
}

void CParameterDescriptionBuilder::AddCommonAttributes(CPrimitiveParameter* parameter, IXMLDOMElement* element) {
  element->setAttribute(L"tag", _variant_t(CConversions::to_ulong_string(static_cast<ULONG>(parameter->GetId()))));
  element->setAttribute(L"name", _variant_t(parameter->GetName()));
  element->setAttribute(L"label", _variant_t(GetText(parameter->GetLabel())));
  element->setAttribute(L"value", _variant_t(parameter->GetEngineeringValue()));
}

void CParameterDescriptionBuilder::DescribeOtherValueType(CPrimitiveParameter*, IXMLDOMElement*) {}

LONG CParameterDescriptionBuilder::GetOtherValueTypeParameterType(CPrimitiveParameter*) {
  return PARAMETER_TYPE_NOT_DESCRIBED;
}
