/*
 * Builds the ViewData XML for a user interface, either from a list of controls or from one view of
 * a layout document. A control's tag is first tried as a numeric parameter id for the description
 * builder and otherwise as a method name that yields a button element. The pieces are joined as
 * text, translated into m_ResultText and handed out by Answer; a failure is logged and gives the
 * empty view document. The description builder must work on the same memory as this class, so the
 * constructor and SetVirtualMemory pass it on.
 */
#include "DeviceModel/ViewBuilder.h"

#include <string>
#include <utility>
#include <vector>

#include "DeviceModel/Method.h"
#include "DeviceModel/Operations.h"
#include "DeviceModel/ParameterDescriptionBuilder.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/VirtualMemory.h"
#include "documents/Translator.h"
#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/Conversions.h"
#include "foundation/LanguageSupport.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"
#include "platform/com/Format.h"

namespace {

constexpr const char kFile[] = ".\\ViewBuilder";
constexpr const wchar_t* kFailureContext = L"Error in GetViewData()";
constexpr const wchar_t* kEmptyControlData = L"<ControlData />";
constexpr const wchar_t* kMethodTemplate = L"<ControlData tag='' label='' name='' tooltip='' />";

IXMLDOMDocument2Ptr Parse(const _bstr_t& text, bool validate) {
  return GetXMLLoader()->LoadFromString(text, validate, GetNullNamespaceManager());
}

// A failed dynamic_cast gives null, so a parameter of another kind simply counts as having no
// pre-edit action.
bool HasPreEditAction(IVirtualMemory* memory, ULONG id) {
  if (!memory) return false;
  auto* primitive = dynamic_cast<CPrimitiveParameter*>(memory->GetParameter(id));
  return primitive && primitive->GetPreEditAction() != 0;
}

}  // namespace

CViewBuilder::CViewBuilder(IParameterDescriptionBuilder* descriptionBuilder, IOperations* operations,
                           IVirtualMemory* memory)
    : m_pMemory(memory), m_pDescriptionBuilder(descriptionBuilder), m_pOperations(operations) {
  if (m_pDescriptionBuilder) m_pDescriptionBuilder->SetVirtualMemory(memory);
}

void CViewBuilder::SetVirtualMemory(IVirtualMemory* memory) {
  m_pMemory = memory;
  if (m_pDescriptionBuilder) m_pDescriptionBuilder->SetVirtualMemory(memory);
}

// A value with no text form raises a COM error instead of passing as an empty string.
_bstr_t CViewBuilder::VariantToString(const _variant_t& value) {
  _variant_t text;
  const HRESULT hr = ::VariantChangeType(&text, &value, 0, VT_BSTR);
  if (FAILED(hr)) _com_issue_error(hr);
  return _bstr_t(V_BSTR(&text));
}

_bstr_t CViewBuilder::GetViewData(_bstr_t& viewData, const _bstr_t& listOfControls) {
  // Every call starts afresh, so a failed call never answers an earlier call's document.
  m_RawText = L"";
  m_ResultText = L"";
  try {
    // The flag starts at 0 as a placeholder; its value is known only after all controls were seen
    // and is set on the parsed document below.
    std::wstring text = L"<ViewData preEditActionFlag='0'>";
    bool preEditFound = false;
    IXMLDOMDocument2Ptr list = Parse(listOfControls, true);
    IXMLDOMNodeListPtr controls = list->selectNodes(L"/ListOfControls/Control");
    const LONG count = controls ? controls->Getlength() : 0;
    for (LONG i = 0; i < count; ++i) {
      const _bstr_t tag = CXMLUtilities::GetAttributeValue(controls->Getitem(i), L"", L"tag");
      _bstr_t description;
      bool isParameter = false;
      // isParameter is set last, so an exception from the id conversion, the pre-edit lookup or
      // the description leads to the method branch. A tag such as 123 can be a parameter, while a
      // word fails the conversion and is looked up as a method.
      try {
        const ULONG id = CConversions::to_ulong(tag, 10);
        // One parameter with a pre-edit action decides the flag for the whole view, so the lookup
        // stops after the first hit.
        if (!preEditFound) preEditFound = HasPreEditAction(m_pMemory, id);
        if (m_pDescriptionBuilder) m_pDescriptionBuilder->GetParameterDescription(description, id, true);
        isParameter = true;
      } catch (...) {
        // Not a parameter id: a method button, or nothing for an empty tag.
      }
      // A parameter without description text still contributes an empty element, whereas an empty
      // tag contributes nothing.
      if (isParameter)
        text += description.length() ? description.wstr() : kEmptyControlData;
      else if (tag.length() != 0)
        text += MethodButtonElement(tag).wstr();
    }
    text += L"</ViewData>";
    // Parsing the joined text also checks that the fragments form one well-formed document; a
    // broken one ends in the handler below.
    IXMLDOMDocument2Ptr document = Parse(text.c_str(), false);
    CXMLUtilities::SetAttributeValue(document, L"//ViewData", L"preEditActionFlag",
                                     CConversions::to_bool_string(preEditFound));
    m_RawText = document->Getxml();
    TranslateViewData();
  } catch (...) {
    LogCurrentException(kFailureContext, CATCH_LOCATION(kFile));
    // The raw text may already be set when the translation fails, so both texts are cleared and
    // Answer falls back to the empty view.
    m_RawText = L"";
    m_ResultText = L"";
  }
  return Answer(viewData);
}

_bstr_t CViewBuilder::GetViewData(_bstr_t& viewData, const _bstr_t& layout, LONG viewId) {
  m_RawText = L"";
  m_ResultText = L"";
  try {
    std::wstring text = L"<ViewData>";
    IXMLDOMDocument2Ptr document = Parse(layout, false);
    // For view 7 the path ends in GenericView[@viewId='7']. If no view matches, the result is a
    // ViewData element without controls, not a failure.
    const std::wstring path = L"//UILayoutDescription/ApplicationArea/GenericView[@viewId='" +
                              std::wstring(CConversions::to_long_string(viewId).wstr()) + L"']";
    IXMLDOMNodePtr view = document->selectSingleNode(path.c_str());
    if (view) {
      ForEachTaggedControl(view, [&](const IXMLDOMNodePtr& control, const IXMLDOMNodePtr& tagNode) {
        // An empty tag (an image that shows no parameter) names nothing to describe.
        if (tagNode->Gettext().length() == 0) return;
        _bstr_t description;
        bool isParameter = false;
        try {
          const _bstr_t enabledText = CXMLUtilities::GetAttributeValue(control, L"", L"enabled");
          // A control without an enabled attribute counts as enabled.
          const bool enabled = enabledText.length() != 0 ? CConversions::to_bool(enabledText) : true;
          const ULONG id = CConversions::to_ulong(tagNode->Gettext(), 10);
          if (m_pDescriptionBuilder) m_pDescriptionBuilder->GetParameterDescription(description, id, enabled);
          isParameter = true;
        } catch (...) {
          // Not a parameter control: a method button.
        }
        // Without operations a method control is left out here. In the list form above it makes
        // MethodButtonElement throw, which empties the whole answer.
        if (isParameter)
          text += description.length() ? description.wstr() : kEmptyControlData;
        else if (m_pOperations)
          text += MethodButtonElement(VariantToString(tagNode->GetnodeValue())).wstr();
      });
    }
    text += L"</ViewData>";
    m_RawText = text.c_str();
    TranslateViewData();
  } catch (...) {
    LogCurrentException(kFailureContext, CATCH_LOCATION(kFile));
    m_RawText = L"";
    m_ResultText = L"";
  }
  return Answer(viewData);
}

// Visits direct children only, in document order, and passes over text and comment nodes. A tag
// that is present but empty still reaches the visitor, which has to deal with it. An exception
// from the visitor ends the walk.
void ForEachTaggedControl(const IXMLDOMNodePtr& view,
                          const std::function<void(const IXMLDOMNodePtr& control, const IXMLDOMNodePtr& tag)>& visit) {
  IXMLDOMNodeListPtr children = view->GetchildNodes();
  const LONG count = children ? children->Getlength() : 0;
  for (LONG i = 0; i < count; ++i) {
    IXMLDOMNodePtr control = children->Getitem(i);
    if (control->GetnodeType() != NODE_ELEMENT) continue;
    IXMLDOMNamedNodeMapPtr attributes = control->Getattributes();
    IXMLDOMNodePtr tag = attributes ? attributes->getNamedItem(L"tag") : nullptr;
    if (tag) visit(control, tag);
  }
}

_bstr_t CViewBuilder::MethodButtonElement(const _bstr_t& tag) {
  if (!m_pOperations)
    throw CBaseException(FormatLocation(L"CViewBuilder::MethodButtonElement", kFile, __LINE__),
                         L"no operations to find the method", tag);
  // Each button starts from a freshly parsed template, so no attribute of an earlier one remains.
  // Setting the values through the DOM also escapes characters such as & or < in labels and tags.
  IXMLDOMDocument2Ptr document = Parse(kMethodTemplate, false);
  IXMLDOMNodePtr element = document->selectSingleNode(L"//ControlData");
  // An unknown name throws through to GetViewData, so a single wrong tag empties the whole view.
  IMethod* method = m_pOperations->GetMethodByName(tag);
  if (!method)
    throw CBaseException(FormatLocation(L"CViewBuilder::MethodButtonElement", kFile, __LINE__),
                         L"no method of this name", tag);
  CXMLUtilities::SetAttributeValue(element, L"tag", tag);
  const _bstr_t helpKey = method->GetHelp();
  // Without a help key the tooltip stays empty as in the template; the key itself is resolved to
  // language text.
  if (helpKey.length() != 0) CXMLUtilities::SetAttributeValue(element, L"tooltip", GetText(helpKey));
  CXMLUtilities::SetAttributeValue(element, L"label", GetText(method->GetLabel()));
  CXMLUtilities::SetAttributeValue(element, L"onlineMethod", L"1");
  return element->Getxml();
}

void CViewBuilder::TranslateViewData() {
  IXMLDOMDocument2Ptr document = Parse(m_RawText, false);
  // A parameter's value is the user's text, even when it looks like a key in braces.
  std::vector<std::pair<IXMLDOMNodePtr, _bstr_t>> values;
  // The query selects the attribute nodes themselves, which stay part of the document, so the
  // later write through them changes it in place.
  IXMLDOMNodeListPtr valueNodes = document->selectNodes(L"//ControlData/@value");
  const LONG count = valueNodes ? valueNodes->Getlength() : 0;
  for (LONG i = 0; i < count; ++i) {
    IXMLDOMNodePtr node = valueNodes->Getitem(i);
    values.emplace_back(node, node->Gettext());
  }
  // The translation covers the attributes of the whole document, so the saved values must be
  // collected before it and put back after it. A text that looks like a key is thus replaced in a
  // label but survives in a value.
  CTranslator().TranslateAttributeValues(document);
  for (auto& [node, value] : values) node->PutnodeValue(_variant_t(value));
  m_ResultText = document->Getxml();
}

// The output parameter and the return value carry the same text. An empty result stands for a
// failed call, because a successful translation leaves at least the ViewData element.
_bstr_t CViewBuilder::Answer(_bstr_t& viewData) {
  viewData = m_ResultText.length() != 0 ? m_ResultText : _bstr_t(EMPTY_VIEW_DATA_TEXT);
  return viewData;
}
