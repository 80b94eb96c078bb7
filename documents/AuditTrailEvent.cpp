/*
 * Builds the XML text of one audit-trail event. An Init method has LoadTemplate load the template
 * of its kind and then writes the caller's texts into the attributes that the template holds
 * empty; GetXML turns the document into text and validates it. The steps are linked by m_Document,
 * which is set only after a successful load and without which they throw.
 */
#include "documents/AuditTrailEvent.h"

#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"

namespace {

const char kFile[] = ".\\AuditTrailEvent";

// The templates are loaded as they stand, with their runs of tabs and a space between the tags.
const wchar_t kFunctionEventTemplate[] =
    L"<?xml version='1.0'?>\t\t\t\t <FDT xmlns='x-schema:DTMAuditTrailSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t\t\t\t <AuditTrailEvent>\t\t\t\t "
    L"<AuditTrailFunctionEvent fdt:display=''/>\t\t\t\t </AuditTrailEvent>\t\t\t\t </FDT>";

// InitVariableEvent finds its targets by the element and attribute names used here, so a renaming
// has to be made in both places.
const wchar_t kVariableEventTemplate[] =
    L"<?xml version='1.0'?>\t\t\t\t <FDT xmlns='x-schema:DTMAuditTrailSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t\t\t\t <AuditTrailEvent>\t\t\t\t "
    L"<AuditTrailVariableEvent fdt:name=''>\t\t\t\t <ChangedFrom>\t\t\t\t "
    L"<AuditTrailVariable fdt:display=''/>\t\t\t\t </ChangedFrom>\t\t\t\t <ChangedTo>\t\t\t\t "
    L"<AuditTrailVariable fdt:display=''/>\t\t\t\t </ChangedTo>\t\t\t\t </AuditTrailVariableEvent>\t\t\t\t "
    L"</AuditTrailEvent>\t\t\t\t </FDT>";

// The line comes from the caller, so that the exception's location points to the method that
// failed and not to this helper.
[[noreturn]] void ThrowNotInitialized(const wchar_t* function, LONG line) {
  throw CBaseException(FormatLocation(function, kFile, line), DTM_E_NOT_INITIALIZED, L"");
}

}  // namespace

void CAuditTrailEvent::LoadTemplate(LONG kind) {
  // Dropped before the load, so that a failure cannot leave the previous event to be taken for the
  // new one.
  m_Document = nullptr;
  TryAndLog(L"", CATCH_LOCATION(kFile), [&] {
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(
        kind == kVariableEvent ? kVariableEventTemplate : kFunctionEventTemplate, false, GetNullNamespaceManager());
    m_Document = document;
    m_Kind = kind;
  });
}

void CAuditTrailEvent::InitFunctionEvent(const _bstr_t& display) {
  LoadTemplate(kFunctionEvent);
  // LoadTemplate logs a failure without throwing; the null document is what tells of it here.
  if (!m_Document) ThrowNotInitialized(L"CAuditTrailEvent::InitFunctionEvent", __LINE__);
  CXMLUtilities::SetAttributeValue(m_Document, L"//AuditTrailFunctionEvent", L"fdt:display", display);
}

void CAuditTrailEvent::InitVariableEvent(const _bstr_t& name, const _bstr_t& changedFrom, const _bstr_t& changedTo) {
  LoadTemplate(kVariableEvent);
  if (!m_Document) ThrowNotInitialized(L"CAuditTrailEvent::InitVariableEvent", __LINE__);
  CXMLUtilities::SetAttributeValue(m_Document, L"//AuditTrailVariableEvent", L"fdt:name", name);
  // The old and the new value sit in elements of the same name, so the parent in the path has to
  // tell them apart.
  CXMLUtilities::SetAttributeValue(m_Document, L"//ChangedFrom/AuditTrailVariable", L"fdt:display", changedFrom);
  CXMLUtilities::SetAttributeValue(m_Document, L"//ChangedTo/AuditTrailVariable", L"fdt:display", changedTo);
}

_bstr_t CAuditTrailEvent::GetXML() {
  if (!m_Document) ThrowNotInitialized(L"CAuditTrailEvent::GetXML", __LINE__);
  _bstr_t xml = m_Document->Getxml();
  // The text itself is checked, so the caller receives exactly what was validated; a text that
  // does not validate leaves as an exception.
  GetXMLLoader()->Validate(L"CAuditTrailEvent::GetXML", xml, true);
  return xml;
}
