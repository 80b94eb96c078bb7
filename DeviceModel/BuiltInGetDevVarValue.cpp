/*
 * Builds the page that asks for one parameter's value and stores the answer. The constructor finds
 * the parameter in the working memory, expands the prompt, lays out the value control with its two
 * buttons, and then fills ControlData and a prepared Response with the present value. After the
 * user's answer the library calls Execute, which reads the value back from the same page document
 * and hands it to the parameter. m_pParameter links the two steps and is not owned, so the working
 * memory must outlive the page.
 */
#include "DeviceModel/BuiltInGetDevVarValue.h"

#include <stdexcept>

#include "DeviceModel/LayoutBuilder.h"
#include "DeviceModel/ParameterDescriptionBuilder.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/VirtualMemory.h"
#include "documents/MethodPageLayoutBuilder.h"
#include "foundation/Conversions.h"

namespace {

// The XPath in the constructor below spells this id as a literal '3', so the two have to change
// together.
constexpr UINT kValueControl = 3;

CPrimitiveParameter* PrimitiveOf(IVirtualMemory* memory, ULONG id) {
  if (!memory) throw std::runtime_error("Parameter is unknown");
  return memory->GetPrimitiveParameter(id);
}

}  // namespace

void CBuiltInGetParameterValue::AddNumericControl(CMethodPageLayoutBuilder* builder, UINT controlId,
                                                  const _bstr_t& tag, const _bstr_t& label) {
  if (!builder) _com_issue_error(E_POINTER);
  // The tag is set on the element that AddControl returns, so it belongs to the new control and
  // not to the view around it.
  builder->AddControl(L"FdtNumericControl", controlId, label)->setAttribute(L"tag", _variant_t(tag));
}

void CBuiltInGetParameterValue::AddDatePickerControl(CMethodPageLayoutBuilder* builder, UINT controlId,
                                                     const _bstr_t& tag, const _bstr_t& label) {
  if (!builder) _com_issue_error(E_POINTER);
  builder->AddControl(L"FdtDatePickerControl", controlId, label)->setAttribute(L"tag", _variant_t(tag));
}

CBuiltInGetDevVarValue::CBuiltInGetDevVarValue(const _bstr_t& title, CMethodEnvironment* environment,
                                               ILocalVariableAccess* localVariables, IVirtualMemory* workingMemory,
                                               const _bstr_t& prompt, const ParameterIdList* variableIds,
                                               ULONG parameterId)
    : CBuiltInGetParameterValue(title, PrimitiveOf(workingMemory, parameterId)),
      CBuiltInEmbedVarBase(environment, localVariables, variableIds) {
  // Both bases are complete at this point, so the expansion can use the environment, the local
  // variables and the id list. It comes before any layout, so an invalid reference throws before
  // controls are added.
  const _bstr_t label = WithoutLeadingLineFeed(ExpandMessage(prompt));
  CMethodPageLayoutBuilder builder(m_Page);
  BeginLayout(builder);
  BuildMethodPageParameterControl(label, m_pParameter, &builder, static_cast<LONG>(kValueControl));
  // The label lines belong to the value control; a parameter without one leaves the caption as it is.
  if (m_Page->selectSingleNode(L"//GenericView/*[@controlId='3']"))
    builder.SetOverwriteLabelLines(LineCount(label));
  AddButton(builder, 4, L"ok");
  AddButton(builder, 5, L"cancel");

  IXMLDOMElementPtr data = Element(L"/MethodPage/ControlData");
  CParameterDescriptionBuilder description(workingMemory);
  // The description is written into ControlData according to the parameter's kind; the attributes
  // set afterwards complete the same element.
  CParameterDescriptionBuilder::DispatchParameterKind(m_pParameter, data, &description);
  data->setAttribute(L"modified", _variant_t(L"0"));
  data->setAttribute(L"label", _variant_t(label));

  IXMLDOMElementPtr response = Element(L"/MethodPage/Response");
  // The prepared Response already says "ok" and carries the current value, so the page proposes
  // what the parameter holds now.
  response->setAttribute(L"clicked", _variant_t(L"ok"));
  IXMLDOMElementPtr value = m_Page->createElement(L"Value");
  value->setAttribute(L"tag", _variant_t(CConversions::to_ulong_string(parameterId)));
  value->setAttribute(L"value", _variant_t(m_pParameter->GetEngineeringValue()));
  response->appendChild(value);
}

void CBuiltInGetDevVarValue::Execute() {
  // The first Value under Response is used and its tag is not compared with the parameter's id. A
  // missing attribute is passed on as an empty text, and the parameter decides whether to take it.
  IXMLDOMNodePtr value = m_Page->selectSingleNode(L"//Response/Value/@value");
  _bstr_t message;
  // The refusal text in message is not passed on; the caller learns of a refusal through the
  // result 3.
  m_Result = m_pParameter->SetFromEngineeringValue(value ? value->Gettext() : _bstr_t(L""), message) ? 0 : 3;
}
