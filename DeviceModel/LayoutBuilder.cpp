/*
 * Serves layout descriptions out of one loaded XML document, and separately adds controls to
 * method pages. LoadLayoutFile must have succeeded before GetLayoutDescription, which picks an
 * element by ProgID, keeps its XML text in a member and lets TranslateLayout turn that text into
 * the answer. BuildMethodPageParameterControl uses none of this state; it maps a parameter's value
 * type to a call of the page builder.
 */
#include "DeviceModel/LayoutBuilder.h"

#include "DeviceModel/BuiltInGetDevVarValue.h"
#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/ParameterBase.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/UIService.h"
#include "DeviceModel/ValueTypeName.h"
#include "documents/MethodPageLayoutBuilder.h"
#include "documents/Translator.h"
#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/Conversions.h"
#include "foundation/LanguageSupport.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"

namespace {

constexpr const char kFile[] = ".\\LayoutBuilder";

// The page builder of a control, which must be there.
CMethodPageLayoutBuilder& Page(CMethodPageLayoutBuilder* builder) {
  // Turns a null builder into a _com_error before it is dereferenced.
  if (!builder) _com_issue_error(E_POINTER);
  return *builder;
}

}  // namespace

void CLayoutBuilder::LoadLayoutFile(const _bstr_t& path) {
  TryAndRethrow(CODE_LOCATION(L"CDTMCoreImpl::InitializeDeviceModel", kFile), [&] {
    m_LayoutDocument = GetXMLLoader()->LoadFromFile(path, true, GetNullNamespaceManager());
    // A null result without an exception is raised here, inside the guarded block, so it leaves
    // the same way as the loader's own errors.
    if (!m_LayoutDocument)
      throw CBaseException(FormatLocation(L"CDeviceModel::Initialize", kFile, __LINE__),
                           GetText(L"ID_ERROR_NOPUILAYOUTFILE") + L" (" + path + L")", L"");
  });
}

_bstr_t CLayoutBuilder::GetLayoutDescription(const _bstr_t& progId) {
  if (!m_LayoutDocument) _com_issue_error(E_POINTER);
  // The ProgID is compared as text, never put into a query: any text it holds is only a name.
  IXMLDOMNodeListPtr layouts = m_LayoutDocument->selectNodes(L"//UILayoutDescription");
  const LONG count = layouts ? layouts->Getlength() : 0;
  IXMLDOMNodePtr selected;
  IXMLDOMNodePtr fallback;
  // Only an exact match ends the loop; a layout without a progId is just remembered, because a
  // match may still follow. With the layouts (none), A, B in that order, a request for B gets B
  // and a request for C gets the first.
  for (LONG i = 0; i < count && !selected; ++i) {
    IXMLDOMElementPtr layout = layouts->Getitem(i);
    if (!layout) continue;
    IXMLDOMAttributePtr attribute = layout->getAttributeNode(L"progId");
    if (!attribute) {
      if (!fallback) fallback = layout;
    } else if (attribute->Gettext() == progId) {
      selected = layout;
    }
  }
  if (!selected) selected = fallback;
  if (!selected) return EMPTY_LAYOUT_DESCRIPTION;
  // Must be set before TranslateLayout, which takes its input from this member.
  m_SelectedLayout = selected->Getxml();
  TranslateLayout();
  return m_TranslatedLayout.length() != 0 ? m_TranslatedLayout : _bstr_t(EMPTY_LAYOUT_DESCRIPTION);
}

void CLayoutBuilder::TranslateLayout() {
  if (m_SelectedLayout.length() == 0) return;
  // Parsing the text again gives a separate document, so the loaded one keeps its text keys and
  // the next request can translate them into another language.
  IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(m_SelectedLayout, false, GetNullNamespaceManager());
  CTranslator().TranslateAttributeValues(document);
  m_TranslatedLayout = document->Getxml();
}

void BuildMethodPageParameterControl(const _bstr_t& label, CParameterBase* parameter,
                                     CMethodPageLayoutBuilder* pageBuilder, LONG controlId) {
  if (!parameter || parameter->GetKind() != PARAMETER_KIND_PRIMITIVE) return;
  auto* primitive = dynamic_cast<CPrimitiveParameter*>(parameter);
  if (!primitive) return;
  const _bstr_t tag = CConversions::to_ulong_string(static_cast<ULONG>(parameter->GetId()));
  const _bstr_t shown = label.length() != 0 ? label : GetText(parameter->GetLabel());
  const UINT id = static_cast<UINT>(controlId);
  const LONG type = primitive->GetValueType();
  if (IsNumericValueType(type)) {
    CBuiltInGetParameterValue::AddNumericControl(pageBuilder, id, tag, shown);
  } else if (IsValueTypeWithin(type, 40, 43) || IsValueTypeWithin(type, 60, 63)) {
    Page(pageBuilder).AddComboBoxControl(id, tag, shown);
  } else if (IsValueTypeWithin(type, 70, 73)) {
    Page(pageBuilder).AddBitEnumeratedControl(id, tag, shown);
    // A bit enumeration of another class has no entries to show.
    if (auto* bits = dynamic_cast<CBitEnumParameter*>(primitive)) {
      // A position only leads to a bit value, and the bit value is the key for both texts: if
      // position 2 holds bit value 4, the texts are those of 4, not of 2.
      const ULONG count = bits->GetEntryCount();
      for (ULONG position = 0; position < count; ++position) {
        const ULONG bit = bits->GetBitValueAt(position);
        // The builder needs no check here, since Page has already raised for a null one.
        pageBuilder->AddBitEnumerators(GetText(bits->GetEntryKey(bit)), bit, GetText(bits->GetEntrySecondKey(bit)));
      }
    }
  } else if (type == 80) {
    Page(pageBuilder).AddPackedAsciiControl(id, tag, shown, -1);
  } else if (type == 81) {
    Page(pageBuilder).AddTextControl(id, tag, shown, -1);
  } else if (type == 90 || type == 92) {
    CBuiltInGetParameterValue::AddDatePickerControl(pageBuilder, id, tag, shown);
  }
}
