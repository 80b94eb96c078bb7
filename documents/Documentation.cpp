/*
 * Fills a fixed XML template and then grows it through two cursors, the current list and the
 * current variable. Initialize has to run first: it replaces the document and puts the list cursor
 * on the template's top list. PushVariableList and PopVariableList move that cursor down and up
 * the tree and clear the variable, so AddUnit and AddRange reach only a variable added since the
 * last move. Insertion places are found by element name, which keeps the children in order even
 * when the calls come in another order.
 */
#include "documents/Documentation.h"

#include "documents/FdtEnumerations.h"
#include "foundation/BaseException.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"

namespace {

const char kFile[] = ".\\Documentation";
const wchar_t kDocumentationNamespace[] = L"x-schema:DTMDocumentationSchema.xml";

// The attributes stand here with empty values, and the top DocumentVariables is already present,
// so Initialize has only to fill in values and select that list. The default namespace has to stay
// the same text as kDocumentationNamespace, or added elements would belong to another namespace
// than their parents.
const wchar_t kTemplate[] =
    L"<?xml version='1.0'?>\t\t<FDT xmlns='x-schema:DTMDocumentationSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:dtmInfo='x-schema:DTMInformationSchema.xml' "
    L"title=''>\t\t<fdt:VersionInformation name='' vendor='' version='' date=''/>\t\t"
    L"<DocumentVariables fdt:name=''>\t\t</DocumentVariables>\t\t</FDT>";

[[noreturn]] void ThrowNotInitialized(const wchar_t* function, LONG line) {
  throw CBaseException(FormatLocation(function, kFile, line), DTM_E_NOT_INITIALIZED, L"");
}

// The fdt: elements are created by their prefixed names alone; the document binds the prefix
// where they are inserted.
IXMLDOMElementPtr AppendDataTypeElement(IXMLDOMDocument2* document, IXMLDOMNode* parent, const wchar_t* name) {
  IXMLDOMElementPtr element = document->createElement(name);
  parent->appendChild(element);
  return element;
}

}  // namespace

// A plain createElement would give an element without a namespace, which the DOM writes with
// xmlns="" inside this document; createNode puts it in the document's default namespace instead.
IXMLDOMElementPtr CDocumentation::CreateDocumentationElement(const wchar_t* name) {
  return m_Document->createNode(_variant_t(static_cast<LONG>(NODE_ELEMENT)), name, kDocumentationNamespace);
}

void CDocumentation::Initialize(const _bstr_t& title, const _bstr_t& name, const _bstr_t& vendor,
                                const _bstr_t& version, const _bstr_t& date, const _bstr_t& variablesName) {
  // Loaded into a local first: when the load throws, the members are untouched and an earlier
  // document stays usable with its cursors.
  IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(kTemplate, true, GetNullNamespaceManager());
  m_Document = document;
  // Both cursors still point into the earlier document. Cleared before the attributes are written,
  // they make AddDocumentVariable and AddUnit throw if one of those writes fails, instead of
  // editing the old tree.
  m_CurrentList = nullptr;
  m_CurrentVariable = nullptr;
  CXMLUtilities::SetAttributeValue(m_Document, L"/FDT", L"title", title);
  const wchar_t versionInformation[] = L"/FDT/fdt:VersionInformation";
  CXMLUtilities::SetAttributeValue(m_Document, versionInformation, L"name", name);
  CXMLUtilities::SetAttributeValue(m_Document, versionInformation, L"vendor", vendor);
  CXMLUtilities::SetAttributeValue(m_Document, versionInformation, L"version", version);
  CXMLUtilities::SetAttributeValue(m_Document, versionInformation, L"date", date);
  CXMLUtilities::SetAttributeValue(m_Document, L"/FDT/DocumentVariables", L"fdt:name", variablesName);
  m_CurrentList = m_Document->selectSingleNode(L"//DocumentVariables");
}

void CDocumentation::PushVariableList(const _bstr_t& name) {
  if (!m_Document) ThrowNotInitialized(L"CDocumentation::PushVariableList", __LINE__);
  IXMLDOMElementPtr list = CreateDocumentationElement(L"DocumentVariables");
  list->setAttribute(L"fdt:name", _variant_t(name));
  // The names are those of the siblings the new list must follow. With children A (list) and x
  // (variable), pushing B gives A, B, x.
  InsertXMLNodeInOrder(m_CurrentList, list, {L"DocumentVariables"});
  m_CurrentList = list;
  m_CurrentVariable = nullptr;
}

void CDocumentation::PopVariableList() {
  if (m_CurrentList) {
    // The parent of the top list is the FDT element, so the name test fails there and the top list
    // is selected again. From top/A/B, three calls give A, top, top.
    IXMLDOMNodePtr parent = m_CurrentList->GetparentNode();
    if (parent && parent->GetnodeName() == _bstr_t(L"DocumentVariables"))
      m_CurrentList = parent;
    else
      m_CurrentList = m_Document ? IXMLDOMElementPtr(m_Document->selectSingleNode(L"//DocumentVariables")) : nullptr;
  }
  m_CurrentVariable = nullptr;
}

void CDocumentation::AddDocumentVariable(const _bstr_t& name, const _bstr_t& display, LONG statusFlag) {
  if (!m_CurrentList) ThrowNotInitialized(L"CDocumentation::AddDocumentVariable", __LINE__);
  IXMLDOMElementPtr variable = CreateDocumentationElement(L"DocumentVariable");
  variable->setAttribute(L"fdt:name", _variant_t(name));
  variable->setAttribute(L"fdt:display", _variant_t(display));
  // Naming both kinds puts the variable behind all lists and all earlier variables, so variables
  // keep the order of the calls.
  InsertXMLNodeInOrder(m_CurrentList, variable, {L"DocumentVariables", L"DocumentVariable"});
  m_CurrentVariable = variable;
  if (statusFlag != 0) variable->setAttribute(L"fdt:statusFlag", _variant_t(FdtStatusFlagToString(statusFlag)));
}

void CDocumentation::AddUnit(const _bstr_t& unit) {
  if (!m_CurrentVariable) ThrowNotInitialized(L"CDocumentation::AddUnit", __LINE__);
  if (unit.length() == 0) return;
  // The nested elements are built detached and inserted last, so a failure on the way leaves the
  // variable unchanged. The unit is the name of a single enumerator entry with index 1.
  IXMLDOMElementPtr unitElement = m_Document->createElement(L"fdt:Unit");
  IXMLDOMElementPtr enumerator = AppendDataTypeElement(m_Document, unitElement, L"fdt:EnumeratorVariable");
  IXMLDOMElementPtr variable = AppendDataTypeElement(m_Document, enumerator, L"fdt:Variable");
  IXMLDOMElementPtr entry = AppendDataTypeElement(m_Document, variable, L"fdt:EnumeratorEntry");
  entry->setAttribute(L"index", _variant_t(L"1"));
  entry->setAttribute(L"name", _variant_t(unit));
  InsertXMLNodeInOrder(m_CurrentVariable, unitElement, {});
}

void CDocumentation::AddRange(const _bstr_t& lower, const _bstr_t& upper) {
  if (!m_CurrentVariable) ThrowNotInitialized(L"CDocumentation::AddRange", __LINE__);
  if (lower.length() == 0 && upper.length() == 0) return;
  IXMLDOMElementPtr ranges = m_Document->createElement(L"fdt:Ranges");
  IXMLDOMElementPtr range = AppendDataTypeElement(m_Document, ranges, L"fdt:Range");
  IXMLDOMElementPtr lowerRange = AppendDataTypeElement(m_Document, range, L"fdt:LowerRange");
  AppendDataTypeElement(m_Document, lowerRange, L"fdt:NumberData")->setAttribute(L"number", _variant_t(lower));
  IXMLDOMElementPtr upperRange = AppendDataTypeElement(m_Document, range, L"fdt:UpperRange");
  AppendDataTypeElement(m_Document, upperRange, L"fdt:NumberData")->setAttribute(L"number", _variant_t(upper));
  // The range follows a unit that is already there. A unit added later still comes first, because
  // AddUnit names no predecessors and so inserts at the front.
  InsertXMLNodeInOrder(m_CurrentVariable, ranges, {L"fdt:Unit"});
}

_bstr_t CDocumentation::GetXML() {
  if (!m_Document) return L"";
  return m_Document->Getxml();
}
