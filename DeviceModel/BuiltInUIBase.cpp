/*
 * Builds method pages as XML and reads the user's answer back out of the XML that replaces them.
 * Each page constructor starts from the template in m_Page, adds controls through a layout builder
 * and then fills ControlData and Response. GetXML hands the document out, and SetResponse swaps in
 * the answer and derives m_Answer from it. An Execute that needs more than the button reads it
 * from m_Page, so it must run after SetResponse to see the user's choice.
 */
#include "DeviceModel/BuiltInUIBase.h"

#include <string>

#include "DeviceModel/CommandAssembler.h"
#include "DeviceModel/CommunicationService.h"
#include "DeviceModel/HARTCommand.h"
#include "documents/MethodPageLayoutBuilder.h"
#include "foundation/Conversions.h"
#include "foundation/LanguageSupport.h"
#include "foundation/NamespaceManager.h"
#include "foundation/StringUtilities.h"
#include "foundation/XMLLoader.h"

namespace {

// The page constructors look up ControlData and Response by path, so renaming either element here
// makes Element throw.
constexpr const wchar_t* kTemplate =
    L"<MethodPage>\t<UILayoutDescription>\t</UILayoutDescription>\t<ControlData>\t</ControlData>\t<Response>\t"
    L"</Response></MethodPage>";
constexpr LONG kButtonGroupType = 1;

}  // namespace

CBuiltInUIBase::CBuiltInUIBase(const _bstr_t& title)
    : m_Answer(kOther),
      m_Page(GetXMLLoader()->LoadFromString(kTemplate, false, GetNullNamespaceManager())),
      m_Title(title),
      m_Result(3) {}

_bstr_t CBuiltInUIBase::GetXML() { return m_Page->Getxml(); }

void CBuiltInUIBase::SetResponse(const _bstr_t& responseXml) {
  // Loading into a local first means a throw leaves both m_Page and m_Answer as they were.
  IXMLDOMDocument2Ptr answer = GetXMLLoader()->LoadFromString(responseXml, false, GetNullNamespaceManager());
  m_Page = answer;
  // Takes the first clicked attribute anywhere in the document. The "ok" that the constructors
  // write does not count as an answer: m_Answer stays kOther until this method runs.
  IXMLDOMNodePtr clicked = m_Page->selectSingleNode(L"//@clicked");
  m_Answer = clicked ? AnswerOf(clicked->Gettext()) : kOther;
}

LONG CBuiltInUIBase::AnswerOf(const _bstr_t& clicked) {
  const std::wstring text = clicked.length() ? clicked.wstr() : std::wstring();
  if (text == L"cancel") return kCancel;
  if (text == L"ok") return kOk;
  if (text == L"yes") return kYes;
  // The capital N matters: "no" falls through to kOther.
  if (text == L"No") return kNo;
  return kOther;
}

// Removes one line feed at most: "\n\nA" becomes "\nA". Empty text returns before its first
// character is looked at.
_bstr_t CBuiltInUIBase::WithoutLeadingLineFeed(const _bstr_t& text) {
  if (text.length() == 0 || text.wstr()[0] != L'\n') return text;
  return _bstr_t(text.wstr().substr(1).c_str());
}

// A trailing line feed counts as a further line, so "a\nb\n" gives 3; empty text gives 1.
UINT CBuiltInUIBase::LineCount(const _bstr_t& text) {
  UINT lines = 1;
  if (text.length())
    for (wchar_t c : text.wstr())
      if (c == L'\n') ++lines;
  return lines;
}

// Turns a missing node into a COM error, so callers can use the result without a null test.
IXMLDOMElementPtr CBuiltInUIBase::Element(const wchar_t* path) {
  IXMLDOMElementPtr element = m_Page->selectSingleNode(path);
  if (!element) _com_issue_error(E_POINTER);
  return element;
}

void CBuiltInUIBase::BeginLayout(CMethodPageLayoutBuilder& builder, bool trimCaption) {
  builder.CreateGenericView(1, 0, false, 0);
  const _bstr_t caption = GetText(m_Title);
  builder.AddCaptionControl(1, trimCaption ? CStringUtilities::Trim(caption) : caption);
}

// Any answer other than "ok" gets the cancel label, so a new kind of button needs its own label
// here.
void CBuiltInUIBase::AddButton(CMethodPageLayoutBuilder& builder, UINT controlId, const wchar_t* answer) {
  const bool ok = std::wstring(answer) == L"ok";
  builder.AddButtonControl(controlId, answer, GetText(ok ? L"METHOD_LABEL_OK" : L"METHOD_LABEL_CANCEL"), 0);
  builder.SetGroupType(kButtonGroupType);
}

// The static text is created empty; the message itself goes into ControlData under the same tag.
// The label is returned so that the caller can size the page by the text actually shown, after
// expansion.
_bstr_t CBuiltInMessagePage::WriteMessage(CMethodPageLayoutBuilder& builder, const _bstr_t& message, LONG width) {
  const _bstr_t label = WithoutLeadingLineFeed(ExpandMessage(message));
  BeginLayout(builder);
  builder.AddStaticTextControl(2, L"static_control", L"");
  builder.SetOverwriteSize(width, 100);

  IXMLDOMElementPtr data = Element(L"/MethodPage/ControlData");
  data->setAttribute(L"tag", _variant_t(L"static_control"));
  data->setAttribute(L"label", _variant_t(label));
  Element(L"/MethodPage/Response")->setAttribute(L"clicked", _variant_t(L"ok"));
  return label;
}

CBuiltInAcknowledge::CBuiltInAcknowledge(const _bstr_t& title, CMethodEnvironment* environment,
                                         ILocalVariableAccess* localVariables, const _bstr_t& message,
                                         const ParameterIdList* variableIds)
    : CBuiltInMessagePage(title, environment, localVariables, variableIds) {
  CMethodPageLayoutBuilder builder(m_Page);
  const _bstr_t label = WriteMessage(builder, message, 600);
  AddButton(builder, 3, L"ok");
  AddButton(builder, 4, L"cancel");
  m_Result = 0;

  // At 16 per line, six lines need 96 and fit the 100 set by WriteMessage; seven need 112 and
  // raise the height. The element changed below is looked up in m_Page, so the layout must be
  // written first.
  const LONG height = 16 * static_cast<LONG>(LineCount(label));
  if (height > 100)
    Element(L"//FdtStaticTextControl[@tag='static_control']/OverwriteSize")
        ->setAttribute(L"controlHeight", _variant_t(height));
}

// Unlike the acknowledge page, this one keeps the result 3 from the base constructor and does not
// grow with the message.
CBuiltInPutMessage::CBuiltInPutMessage(const _bstr_t& title, CMethodEnvironment* environment,
                                       ILocalVariableAccess* localVariables, const _bstr_t& message,
                                       const ParameterIdList* variableIds)
    : CBuiltInMessagePage(title, environment, localVariables, variableIds) {
  CMethodPageLayoutBuilder builder(m_Page);
  WriteMessage(builder, message, 400);
  AddButton(builder, 3, L"ok");
}

CBuiltInSelectFromList::CBuiltInSelectFromList(const _bstr_t& title, CMethodEnvironment* environment,
                                               ILocalVariableAccess* localVariables, const _bstr_t& prompt,
                                               const ParameterIdList* variableIds, const _bstr_t& options)
    : CBuiltInUIBase(title), CBuiltInEmbedVarBase(environment, localVariables, variableIds) {
  const _bstr_t label = WithoutLeadingLineFeed(ExpandMessage(prompt));
  CMethodPageLayoutBuilder builder(m_Page);
  BeginLayout(builder);
  builder.AddComboBoxControl(2, L"user_selection", label);
  // A prompt of several lines needs its line count passed on, as the label belongs to the combo
  // box.
  builder.SetOverwriteLabelLines(LineCount(label));
  const std::wstring all = options.length() ? options.wstr() : std::wstring();
  ULONG number = 0;
  size_t start = 0;
  // The number advances only for pieces that are added: "A;;B" gives A the value 0 and B the value
  // 1. A trailing ";" leaves an empty last piece, which is skipped before the loop ends.
  for (;;) {
    const size_t end = all.find(L';', start);
    const std::wstring piece = all.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (!piece.empty()) builder.AddChoices(piece.c_str(), std::to_wstring(number++).c_str());
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  AddButton(builder, 3, L"ok");
  AddButton(builder, 4, L"cancel");

  IXMLDOMElementPtr data = Element(L"/MethodPage/ControlData");
  data->setAttribute(L"tag", _variant_t(L"user_selection"));
  // Matches the number of the first choice, as does the Value element in the response below.
  data->setAttribute(L"value", _variant_t(L"0"));
  IXMLDOMElementPtr response = Element(L"/MethodPage/Response");
  response->setAttribute(L"clicked", _variant_t(L"ok"));
  // Execute searches for this element, so before any answer is loaded it reads 0.
  IXMLDOMElementPtr value = m_Page->createElement(L"Value");
  value->setAttribute(L"tag", _variant_t(L"user_selection"));
  value->setAttribute(L"value", _variant_t(L"0"));
  response->appendChild(value);
}

// Reads whatever document m_Page holds now: the answer after SetResponse, otherwise the page as
// built.
void CBuiltInSelectFromList::Execute() {
  IXMLDOMNodePtr value = m_Page->selectSingleNode(L"//Value/@value");
  m_Result = static_cast<LONG>(CConversions::to_ulong(value ? value->Gettext() : _bstr_t(L"")));
}

// Walks from the service to the assembler, store, command and code entry, and any of these may be
// null. A gap after the first cast only drops the description; the heading and ": " are still
// returned.
_bstr_t CBuiltInDisplayResponseStatus::ResponseStatusText(ICommunication* communicationService, LONG commandNumber,
                                                          LONG responseCode) {
  auto* commands = dynamic_cast<ICommandBasedCommunication*>(communicationService);
  if (!commands) return L"";
  _bstr_t text = GetText(L"DISPLAY_RESPONSE_STATUS") + _bstr_t(L": ");
  CCommandAssembler* assembler = commands->GetCommandAssembler();
  CCommandStore* store = assembler ? assembler->GetCommandStore() : nullptr;
  auto* command = store ? dynamic_cast<CHARTCommand*>(store->GetCommand(commandNumber)) : nullptr;
  CHARTResponseCode* entry = command ? command->GetResponseCode(responseCode) : nullptr;
  if (entry) text += GetText(entry->GetDescription());
  return text;
}

CBuiltInDisplayResponseStatus::CBuiltInDisplayResponseStatus(const _bstr_t& title, ICommunication* communicationService,
                                                             LONG commandNumber, LONG responseCode)
    : CBuiltInUIBase(title), m_pCommunicationService(communicationService) {
  // The text is looked up once, during construction; later changes to the command store do not
  // reach the page.
  const _bstr_t label =
      WithoutLeadingLineFeed(ResponseStatusText(m_pCommunicationService, commandNumber, responseCode));
  CMethodPageLayoutBuilder builder(m_Page);
  BeginLayout(builder, false);
  builder.AddStaticTextControl(2, L"static_control", L"");
  builder.SetOverwriteSize(400, 100);
  AddButton(builder, 3, L"ok");

  IXMLDOMElementPtr data = Element(L"/MethodPage/ControlData");
  data->setAttribute(L"tag", _variant_t(L"static_control"));
  data->setAttribute(L"label", _variant_t(label));
  Element(L"/MethodPage/Response")->setAttribute(L"clicked", _variant_t(L"ok"));
}
