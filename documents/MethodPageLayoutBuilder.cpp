/*
 * Writes a page layout into the caller's DOM document as UILayoutDescription, ApplicationArea,
 * GenericView and controls, each inside the one before. The constructor secures the root, and
 * CreateGenericView secures the area and makes its new view the target of the controls that
 * follow. Every control passes through AddControl, which makes it current for the overwrite,
 * group, choice and enumerator calls. The free functions at the end do their work on a node the
 * caller passes, and the builder uses two of them for its current control.
 */
#include "documents/MethodPageLayoutBuilder.h"

#include "foundation/Conversions.h"

namespace {

// The integer attributes are set as integer values, which the DOM writes in decimal.
_variant_t Integer(LONG value) { return _variant_t(value); }

// Unsigned numbers are turned into text by CConversions and passed through here, because Integer
// takes a signed LONG, in which 4294967295 would become -1.
_variant_t Text(const _bstr_t& text) { return _variant_t(text); }

// The node's child that the relative path selects, else a new element of that name appended
// to the node.
IXMLDOMNodePtr FindOrAppendChild(IXMLDOMNode* node, const wchar_t* name) {
  if (!node) _com_issue_error(E_POINTER);
  // The "./" limits the search to direct children, so an element of the same name deeper in the
  // tree is not taken for this node's own.
  IXMLDOMNodePtr child = node->selectSingleNode(_bstr_t(L"./") + name);
  if (child) return child;
  // A document node has no owner document, so passing the document itself ends in E_POINTER; the
  // node has to be an element inside one.
  IXMLDOMDocumentPtr document = node->GetownerDocument();
  if (!document) _com_issue_error(E_POINTER);
  return node->appendChild(document->createElement(name));
}

// A new element of the node's document appended to the node.
IXMLDOMElementPtr AppendElement(IXMLDOMNode* node, const wchar_t* name) {
  IXMLDOMDocumentPtr document = node->GetownerDocument();
  if (!document) _com_issue_error(E_POINTER);
  IXMLDOMElementPtr element = document->createElement(name);
  node->appendChild(element);
  return element;
}

}  // namespace

// A null document fails here with E_POINTER, so a constructed builder always has both a document
// and a layout root.
CMethodPageLayoutBuilder::CMethodPageLayoutBuilder(IXMLDOMDocument* document) : m_Document(document) {
  EnsureLayoutRoot();
}

IXMLDOMElementPtr CMethodPageLayoutBuilder::CreateElement(const wchar_t* name) {
  if (!m_Document) _com_issue_error(E_POINTER);
  return m_Document->createElement(name);
}

// The root is looked up once and then kept. An existing UILayoutDescription is reused wherever it
// stands, so a builder can continue a layout that was begun earlier.
void CMethodPageLayoutBuilder::EnsureLayoutRoot() {
  if (m_LayoutRoot) return;
  if (!m_Document) _com_issue_error(E_POINTER);
  IXMLDOMElementPtr found = m_Document->selectSingleNode(L"//UILayoutDescription");
  if (found) {
    m_LayoutRoot = found;
    return;
  }
  IXMLDOMElementPtr root = CreateElement(L"UILayoutDescription");
  // A DOM document accepts only one root element. The document therefore has to be empty of
  // elements or already contain a UILayoutDescription; with another root this append fails.
  m_Document->appendChild(root);
  m_LayoutRoot = root;
}

// Works like EnsureLayoutRoot, which runs first because a new area is appended to the root. An
// area already in the document is reused, and further views are added behind its existing ones.
void CMethodPageLayoutBuilder::EnsureApplicationArea() {
  EnsureLayoutRoot();
  if (m_ApplicationArea) return;
  IXMLDOMElementPtr found = m_Document->selectSingleNode(L"//ApplicationArea");
  if (found) {
    m_ApplicationArea = found;
    return;
  }
  IXMLDOMElementPtr area = CreateElement(L"ApplicationArea");
  m_LayoutRoot->appendChild(area);
  m_ApplicationArea = area;
}

IXMLDOMElementPtr CMethodPageLayoutBuilder::CreateGenericView(UINT viewId, LONG layoutKind, bool autoSizeLables,
                                                              ULONG helpContextId) {
  EnsureApplicationArea();
  IXMLDOMElementPtr view = CreateElement(L"GenericView");
  m_ApplicationArea->appendChild(view);
  // Only 1 selects "DummyLayout"; any other number, 0 and 7 alike, gives "SingleColumnLayout".
  view->setAttribute(L"layoutManager", Text(layoutKind == 1 ? L"DummyLayout" : L"SingleColumnLayout"));
  // False and a help context of 0 leave their attributes out instead of writing a zero. The view
  // id is written in every case, even when it is 0.
  if (autoSizeLables) view->setAttribute(L"autoSizeLables", Text(L"1"));
  if (helpContextId != 0) view->setAttribute(L"helpContextId", Text(CConversions::to_ulong_string(helpContextId)));
  view->setAttribute(L"viewId", Text(CConversions::to_uint_string(viewId)));
  // Set after the attributes, so when one of those writes throws, controls still go to the
  // previous view.
  m_CurrentView = view;
  return view;
}

IXMLDOMElementPtr CMethodPageLayoutBuilder::AddControl(const wchar_t* name, UINT controlId, const _bstr_t& label) {
  // Checked before anything is created: a control without a view writes nothing.
  if (!m_CurrentView) _com_issue_error(E_POINTER);
  IXMLDOMElementPtr control = CreateElement(name);
  m_CurrentView->appendChild(control);
  // Id and label are common to all controls and written even when the label is empty. The public
  // Add methods put their own attributes on the returned element.
  control->setAttribute(L"controlId", Text(CConversions::to_uint_string(controlId)));
  control->setAttribute(L"label", Text(label));
  m_CurrentControl = control;
  return control;
}

IXMLDOMElementPtr CMethodPageLayoutBuilder::AddCaptionControl(UINT controlId, const _bstr_t& label) {
  return AddControl(L"FdtCaptionControl", controlId, label);
}

IXMLDOMElementPtr CMethodPageLayoutBuilder::AddStaticTextControl(UINT controlId, const _bstr_t& tag,
                                                                 const _bstr_t& label) {
  IXMLDOMElementPtr control = AddControl(L"FdtStaticTextControl", controlId, label);
  // Static text may go without a tag, so an empty one is left out. The other controls that take a
  // tag write it even when it is empty.
  if (tag.length() > 0) control->setAttribute(L"tag", Text(tag));
  return control;
}

IXMLDOMElementPtr CMethodPageLayoutBuilder::AddTextControl(UINT controlId, const _bstr_t& tag, const _bstr_t& label,
                                                           LONG stringLength) {
  IXMLDOMElementPtr control = AddControl(L"FdtTextControl", controlId, label);
  control->setAttribute(L"tag", Text(tag));
  // Only a positive length is written: 32 gives stringLength="32", while 0 or a negative number
  // leaves the attribute out.
  if (stringLength > 0) control->setAttribute(L"stringLength", Integer(stringLength));
  return control;
}

IXMLDOMElementPtr CMethodPageLayoutBuilder::AddPackedAsciiControl(UINT controlId, const _bstr_t& tag,
                                                                  const _bstr_t& label, LONG stringLength) {
  IXMLDOMElementPtr control = AddControl(L"FdtPackedAsciiControl", controlId, label);
  control->setAttribute(L"tag", Text(tag));
  if (stringLength > 0) control->setAttribute(L"stringLength", Integer(stringLength));
  return control;
}

IXMLDOMElementPtr CMethodPageLayoutBuilder::AddBitEnumeratedControl(UINT controlId, const _bstr_t& tag,
                                                                    const _bstr_t& label) {
  IXMLDOMElementPtr control = AddControl(L"FdtBitEnumeratedControl", controlId, label);
  control->setAttribute(L"tag", Text(tag));
  // Created at once so that the control has its list even when no enumerator follows.
  // AddBitEnumeratorList later finds this element and fills it instead of appending a second list.
  control->appendChild(CreateElement(L"BitEnumeratorList"));
  return control;
}

IXMLDOMElementPtr CMethodPageLayoutBuilder::AddComboBoxControl(UINT controlId, const _bstr_t& tag,
                                                               const _bstr_t& label) {
  IXMLDOMElementPtr control = AddControl(L"FdtComboBoxControl", controlId, label);
  control->setAttribute(L"tag", Text(tag));
  // The empty collection serves the same purpose for AddChoiceCollection.
  control->appendChild(CreateElement(L"ChoiceCollection"));
  return control;
}

IXMLDOMElementPtr CMethodPageLayoutBuilder::AddButtonControl(UINT controlId, const _bstr_t& tag, const _bstr_t& label,
                                                             ULONG actionId) {
  IXMLDOMElementPtr control = AddControl(L"FdtButtonControl", controlId, label);
  control->setAttribute(L"tag", Text(tag));
  // Written for 0 as well, unlike the help context id of a view.
  control->setAttribute(L"actionId", Text(CConversions::to_ulong_string(actionId)));
  return control;
}

// Without a current control nothing happens and nothing is reported, whereas AddControl throws
// without a view. A size that is not positive is left out by itself: (120, 0) gives an
// OverwriteSize with controlWidth="120" only.
void CMethodPageLayoutBuilder::SetOverwriteSize(LONG width, LONG height) {
  if (!m_CurrentControl) return;
  IXMLDOMElementPtr size = AppendElement(m_CurrentControl, L"OverwriteSize");
  if (width > 0) size->setAttribute(L"controlWidth", Integer(width));
  if (height > 0) size->setAttribute(L"controlHeight", Integer(height));
}

void CMethodPageLayoutBuilder::SetOverwriteLabelLines(UINT labelLines) {
  if (!m_CurrentControl) return;
  IXMLDOMElementPtr lines = AppendElement(m_CurrentControl, L"OverwriteLabelLines");
  // With 0 the OverwriteLabelLines element is still added, but without its attribute.
  if (labelLines != 0) lines->setAttribute(L"labelLines", Integer(static_cast<LONG>(labelLines)));
}

// The result tells whether there was a control to take the value. A repeated call overwrites the
// attribute, so the last group type stands.
bool CMethodPageLayoutBuilder::SetGroupType(LONG groupType) {
  if (!m_CurrentControl) return false;
  m_CurrentControl->setAttribute(L"groupType", Integer(groupType));
  return true;
}

bool CMethodPageLayoutBuilder::AddBitEnumerators(const _bstr_t& label, ULONG value, const _bstr_t& tooltip) {
  // The element name is tested before anything is written: after AddTextControl, for example, the
  // call returns false and the text control stays as it was. The status is fixed to "ok" here;
  // AddBitEnumeratorList takes another one when called directly.
  if (!m_CurrentControl || m_CurrentControl->GetnodeName() != _bstr_t(L"FdtBitEnumeratedControl")) return false;
  AddBitEnumeratorList(m_CurrentControl, label, value, tooltip, L"ok");
  return true;
}

bool CMethodPageLayoutBuilder::AddChoices(const _bstr_t& caption, const _bstr_t& tag) {
  // The same test for combo boxes, since only they get a ChoiceCollection. A caller that ignores
  // the result loses the choice without an error.
  if (!m_CurrentControl || m_CurrentControl->GetnodeName() != _bstr_t(L"FdtComboBoxControl")) return false;
  AddChoiceCollection(m_CurrentControl, caption, tag);
  return true;
}

_bstr_t CMethodPageLayoutBuilder::GetXML() {
  if (!m_Document) _com_issue_error(E_POINTER);
  return m_Document->Getxml();
}

// A node has at most one Validator from here: a second call finds the first one and overwrites its
// type and bounds. Only kind 1 gives "numericRange_double". The bounds are written as the texts
// given, without parsing or checking that min is below max.
void AddNumericRangeValidator(IXMLDOMNode* node, LONG kind, const _bstr_t& min, const _bstr_t& max) {
  IXMLDOMElementPtr validator = FindOrAppendChild(node, L"Validator");
  validator->setAttribute(L"type", Text(kind == 1 ? L"numericRange_double" : L"numericRange"));
  validator->setAttribute(L"min", Text(min));
  validator->setAttribute(L"max", Text(max));
}

// The collection is shared but the Choice is new on every call, so choices appear in the order of
// the calls and equal ones are kept twice. A null node fails with E_POINTER in FindOrAppendChild
// before anything is written.
void AddChoiceCollection(IXMLDOMNode* node, const _bstr_t& caption, const _bstr_t& tag) {
  IXMLDOMNodePtr collection = FindOrAppendChild(node, L"ChoiceCollection");
  IXMLDOMElementPtr choice = AppendElement(collection, L"Choice");
  choice->setAttribute(L"caption", Text(caption));
  choice->setAttribute(L"tag", Text(tag));
}

// Collects like AddChoiceCollection: one list for the node, one new BitEnumerator for each call.
// Neither the value nor the status is checked, so two entries may carry the same value.
void AddBitEnumeratorList(IXMLDOMNode* node, const _bstr_t& label, ULONG value, const _bstr_t& tooltip,
                          const _bstr_t& status) {
  IXMLDOMNodePtr list = FindOrAppendChild(node, L"BitEnumeratorList");
  IXMLDOMElementPtr enumerator = AppendElement(list, L"BitEnumerator");
  enumerator->setAttribute(L"label", Text(label));
  enumerator->setAttribute(L"value", Text(CConversions::to_ulong_string(value)));
  enumerator->setAttribute(L"tooltip", Text(tooltip));
  enumerator->setAttribute(L"status", Text(status));
}
