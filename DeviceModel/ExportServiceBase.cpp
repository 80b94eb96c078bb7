/*
 * Writes selected parameters of the offline memory into an FDT parameter document as DtmVariable
 * elements and reads such elements back into parameters. Export takes the ids collected by
 * AddExportedVariable, replaces the ExportedVariables element and builds one variable per
 * parameter, its value part chosen by value type. Read-back finds each parameter by name, checks
 * access, sets the value and records it in the audit trail. Both directions select the offline
 * memory and afterwards try to select the earlier one again, even after a failure. Export only
 * logs its errors, while read-back logs and rethrows them.
 */
#include "DeviceModel/ExportServiceBase.h"

#include <limits>

#include "DeviceModel/AuditService.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/DeviceModelLogger.h"
#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/LookupService.h"
#include "DeviceModel/NumericOptions.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/Parameters.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/VirtualMemory.h"
#include "documents/AuditTrailEvent.h"
#include "documents/DTMParameterDocument.h"
#include "documents/FdtEnumerations.h"
#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/Conversions.h"
#include "foundation/ErrorCodes.h"
#include "foundation/LanguageSupport.h"
#include "foundation/XMLUtilities.h"

namespace {

constexpr char kFile[] = ".\\ExportServiceBase";
constexpr ULONG kOfflineMemory = 1;
// The bounds that a range leaves open.
constexpr double kOpenMinimum = -1.7976931348623157e308;
constexpr double kOpenMaximum = 1.7976931348623157e308;

_bstr_t Location(const wchar_t* function, LONG line) { return FormatLocation(function, kFile, line); }

// The FDT data-type code of an exportable value type; 0 for one that is not exported.
LONG FdtDataTypeOf(LONG valueType) {
  if ((valueType >= 10 && valueType <= 13) || (valueType >= 18 && valueType <= 21)) return 4;  // int
  switch (valueType) {
    case 50: return 2;          // float
    case 51: return 3;          // double
    case 60: return 6;          // enumerator
    case 70: case 73: return 7; // bitEnumerator
    case 80: return 10;         // packedAscii
    case 81: return 9;          // ascii
    case 90: return 14;         // date
    default: return 0;
  }
}

// WriteValue and ReadValue both branch on this test, so a type added here is written and read as a
// number. FdtDataTypeOf needs the same type to give it a data-type code.
bool IsNumeric(LONG valueType) {
  return (valueType >= 10 && valueType <= 13) || (valueType >= 18 && valueType <= 21) || valueType == 50 ||
         valueType == 51;
}

// A new element of the node's document named as given; "fdt:" names resolve through the
// declaration of the prefix on the document element once the element is in the document.
IXMLDOMNodePtr NewElement(IXMLDOMNode* near, const wchar_t* name) {
  IXMLDOMDocumentPtr owner = near->GetownerDocument();
  // In MSXML a document node has no owner document, so when the owner is null the node itself is
  // tried as the document.
  if (!owner) owner = IXMLDOMDocumentPtr(near);
  if (!owner) throw CBaseException(Location(L"CExportServiceBase::NewElement", __LINE__), DTM_E_INTERNAL, name);
  return owner->createElement(name);
}

// A new element appended to the parent.
IXMLDOMNodePtr Append(IXMLDOMNode* parent, const wchar_t* name) {
  // Returns the new child, not the parent, so nested calls build a path from the inside out:
  // Append(Append(p, a), b) yields p/a/b.
  IXMLDOMNodePtr element = NewElement(parent, name);
  AppendXMLNode(parent, element, false, false);
  return element;
}

void SetAttribute(IXMLDOMNode* node, const wchar_t* name, const _bstr_t& value) {
  CXMLUtilities::SetAttributeValue(node, name, value);
}

// A range with at least one bound given.
bool HasGivenBound(const CNumericRange* range) {
  // The comparison is exact, so an open bound must hold precisely these constants. A range from 0
  // with an open maximum counts as given, since one differing side is enough.
  return range->GetMinimum() != kOpenMinimum || range->GetMaximum() != kOpenMaximum;
}

}  // namespace

CExportServiceBase::CExportServiceBase(ICommonServices* commonServices, IParameters* parameters,
                                       IAuditService* auditService)
    : m_CommonServices(commonServices), m_Parameters(parameters), m_AuditService(auditService) {}

// The set rejects repeated ids and the vector keeps the order of first insertion, which becomes
// the order of the variables in the document. False means the id was already listed.
bool CExportServiceBase::AddExportedVariable(LONG parameterId) {
  if (!m_ExportedIds.insert(parameterId).second) return false;
  m_ExportedOrder.push_back(parameterId);
  return true;
}

// Does nothing without common services or a logger, so the error paths can call it
// unconditionally.
void CExportServiceBase::Log(LONG levelCode, const _bstr_t& message, const _bstr_t& extra) {
  if (m_CommonServices && m_CommonServices->GetLogger()) m_CommonServices->GetLogger()->Log(levelCode, message, extra);
}

// --- export -------------------------------------------------------------------------------------

void CExportServiceBase::ExportVariables(CDTMParameterDocument* document) {
  if (!m_Parameters) return;
  const ULONG previous = m_Parameters->GetSelectedMemoryId();
  try {
    m_Parameters->SelectMemory(kOfflineMemory);
    IXMLDOMDocument2Ptr dom = document ? document->GetDocument() : nullptr;
    if (dom) {
      // Removed even when no id is listed. WriteVariables then returns at once, so exporting an
      // empty list clears the variables of an earlier export.
      if (IXMLDOMNodePtr old = dom->selectSingleNode(L"//ExportedVariables")) CXMLUtilities::RemoveXMLElement(old);
      WriteVariables(dom);
    }
  } catch (const CBaseException& e) {
    // The error ends the export but does not reach the caller. Variables appended before it stay
    // in the document, and the ones after it are missing.
    Log(CDeviceModelLogger::kError, L"Error during export variables in parameter document.", e.GetAdditionalInfo());
  } catch (...) {
    Log(CDeviceModelLogger::kError, L"Error during export variables in parameter document.", L"");
  }
  try {
    // Placed after the first try block so that it runs on success and on failure alike. It has its
    // own handler because selecting the memory can throw as well.
    m_Parameters->SelectMemory(previous);
  } catch (...) {
    Log(CDeviceModelLogger::kError, L"Error during export variables in parameter document.", L"");
  }
}

void CExportServiceBase::WriteVariables(IXMLDOMDocument2* dom) {
  if (m_ExportedOrder.empty()) return;
  IXMLDOMNodePtr exported = dom->selectSingleNode(L"//ExportedVariables");
  if (!exported) {
    IXMLDOMElementPtr root = dom->GetdocumentElement();
    const _bstr_t namespaceUri = root ? root->GetnamespaceURI() : _bstr_t(L"");
    // createElement would put the element in no namespace; createNode gives it the namespace of
    // the document element, or an empty one when there is no root.
    exported = dom->createNode(_variant_t(static_cast<LONG>(NODE_ELEMENT)), L"ExportedVariables", namespaceUri);
    AppendXMLNode(dom->selectSingleNode(L"/FDT/DtmDevice"), exported, false, false);
  }
  IXMLDOMNodePtr variables = dom->selectSingleNode(L"//ExportedVariables/fdt:DtmVariables");
  if (!variables) variables = Append(exported, L"fdt:DtmVariables");
  if (!variables->selectSingleNode(L"./@name")) SetAttribute(variables, L"name", L"DTM Variables");
  IVirtualMemory* memory = m_Parameters->GetSelectedMemory();
  // Without a selected memory the parameter is null, and WriteVariable skips it.
  for (LONG id : m_ExportedOrder)
    WriteVariable(variables, memory ? memory->GetParameter(static_cast<ULONG>(id)) : nullptr);
}

void CExportServiceBase::WriteVariable(IXMLDOMNode* variables, CParameterBase* parameter) {
  if (!variables || !parameter) return;
  // Built detached and joined to the variables only at the end, so a parameter whose value cannot
  // be written leaves no partial element behind.
  IXMLDOMNodePtr variable = NewElement(variables, L"fdt:DtmVariable");
  SetAttribute(variable, L"name", parameter->GetName());
  // The empty Value and Variant must exist before WriteValue runs, because its helpers select that
  // path to attach their data. The calls also fix the order of the children: Value, Unit, Ranges,
  // StatusInformation.
  IXMLDOMNodePtr value = Append(variable, L"fdt:Value");
  Append(value, L"fdt:Variant");
  const _bstr_t unit = parameter->GetUnitText();
  if (unit.length()) {
    // The unit is expressed as an enumeration with a single entry, so its index is a constant 1
    // and the text is carried by the name.
    IXMLDOMNodePtr unitVariable = Append(Append(Append(variable, L"fdt:Unit"), L"fdt:EnumeratorVariable"), L"fdt:Variable");
    IXMLDOMNodePtr entry = Append(unitVariable, L"fdt:EnumeratorEntry");
    SetAttribute(entry, L"index", L"1");
    SetAttribute(entry, L"name", unit);
  }
  bool written = false;
  // Parameters of another kind leave written false and are therefore dropped below.
  if (parameter->GetKind() == PARAMETER_KIND_PRIMITIVE) {
    if (auto* primitive = dynamic_cast<CPrimitiveParameter*>(parameter)) written = WriteValue(primitive, variable);
  }
  IXMLDOMNodePtr status = Append(variable, L"fdt:StatusInformation");
  SetAttribute(status, L"readAccess", L"1");
  // ReadExportedVariable refuses a variable whose writeAccess is present but not true, so a value
  // marked like this is not taken over on read-back.
  SetAttribute(status, L"writeAccess", L"0");
  IXMLDOMNodePtr entry = NewElement(status, L"fdt:EnumeratorEntry");
  SetAttribute(entry, L"index", L"0");
  SetAttribute(entry, L"name", L"");
  AppendXMLNode(status, entry, false, true);
  // A variable whose value could not be written is left out.
  if (written) AppendXMLNode(variables, variable, false, false);
}

bool CExportServiceBase::WriteValue(CPrimitiveParameter* parameter, IXMLDOMNode* variable) {
  const LONG valueType = parameter->GetValueType();
  const ULONG size = parameter->GetSize();
  bool written = false;
  if (IsNumeric(valueType)) written = WriteNumber(parameter, variable);
  else if (valueType == 60) written = WriteEnumerator(parameter, variable);
  else if (valueType == 70 || valueType == 71 || valueType == 73) written = WriteBitEnumerator(parameter, variable);
  else if (valueType == 80 || valueType == 81) written = WriteText(parameter, variable, L"fdt:StringData", L"string");
  else if (valueType == 90) written = WriteText(parameter, variable, L"fdt:TimeData", L"time");
  else return false;
  // The attributes go on the Variant itself, beside the element the helper has put into it. An
  // 8-bit enumerator, value type 60, gets the name belonging to code 6 and a byteLength of 1.
  const _bstr_t dataType = FdtDataTypeToString(FdtDataTypeOf(valueType));
  if (dataType.length()) CXMLUtilities::SetAttributeValue(variable, L"./fdt:Value/fdt:Variant", L"dataType", dataType);
  if (size > 0)
    CXMLUtilities::SetAttributeValue(variable, L"./fdt:Value/fdt:Variant", L"byteLength", CConversions::to_ulong_string(size));
  return written;
}

bool CExportServiceBase::WriteNumber(CPrimitiveParameter* parameter, IXMLDOMNode* variable) {
  auto* numeric = dynamic_cast<CNumericParameter*>(parameter);
  if (!numeric) return false;
  _bstr_t message = L"";
  // Only the verdict is used; the validator's message is not passed on.
  const bool valid = numeric->ValidateValue(message);
  IXMLDOMNodePtr number = NewElement(variable, L"fdt:NumberData");
  if (valid) {
    SetAttribute(number, L"number", numeric->GetEngineeringValue());
  } else {
    // An invalid number does not drop the variable: it is written as 0, and the statusFlag tells
    // that 0 from a real one.
    SetAttribute(number, L"number", L"0");
    SetAttribute(variable, L"statusFlag", L"invalid");
  }
  SelectAndAppendXMLNode(variable, L"./fdt:Value/fdt:Variant", number, false, false);
  // A first pass over the ranges finds out whether one has a bound, so that no empty Ranges
  // element is created for a parameter with open ranges only.
  bool anyGiven = false;
  for (const CNumericRange* range = numeric->GetRanges(); range; range = range->GetNext())
    anyGiven = anyGiven || HasGivenBound(range);
  if (!anyGiven) return true;
  IXMLDOMNodePtr ranges = Append(variable, L"fdt:Ranges");
  for (const CNumericRange* range = numeric->GetRanges(); range; range = range->GetNext()) {
    // Ranges open on both sides are passed over here too, since the first pass only proves that at
    // least one range has a bound.
    if (!HasGivenBound(range)) continue;
    IXMLDOMNodePtr element = Append(ranges, L"fdt:Range");
    SetAttribute(Append(Append(element, L"fdt:LowerRange"), L"fdt:NumberData"), L"number", numeric->GetMinimumText());
    SetAttribute(Append(Append(element, L"fdt:UpperRange"), L"fdt:NumberData"), L"number", numeric->GetMaximumText());
  }
  return true;
}

bool CExportServiceBase::WriteEnumerator(CPrimitiveParameter* parameter, IXMLDOMNode* variable) {
  auto* enumeration = dynamic_cast<CEnumParameter*>(parameter);
  if (!enumeration) return false;
  IXMLDOMNodePtr element = NewElement(variable, L"fdt:EnumeratorVariable");
  SelectAndAppendXMLNode(variable, L"./fdt:Value/fdt:Variant", element, false, false);
  // The element has two parts: Variable holds the current value as one entry, and
  // EnumeratorEntries lists the defined values.
  IXMLDOMNodePtr current = Append(Append(element, L"fdt:Variable"), L"fdt:EnumeratorEntry");
  IXMLDOMNodePtr entries = Append(element, L"fdt:EnumeratorEntries");
  if (parameter->GetValueType() != 60) return false;
  // The index is the value in decimal, not its position in the list, and ReadValue hands this same
  // text to SetFromEngineeringValue.
  SetAttribute(current, L"index", enumeration->GetEngineeringValue());
  SetAttribute(current, L"name", enumeration->GetValueKey());
  for (ULONG position = 0; position < enumeration->GetEntryCount(); ++position) {
    ULONG value = 0;
    if (!enumeration->GetEntryValueAt(position, value)) continue;
    IXMLDOMNodePtr entry = Append(entries, L"fdt:EnumeratorEntry");
    // Entries defined as 0, 5 and 9 are written with the indexes 0, 5 and 9, so a reader can match
    // the current index against the list.
    SetAttribute(entry, L"index", CConversions::to_ulong_string(value));
    SetAttribute(entry, L"name", enumeration->GetEntryKey(value));
  }
  return true;
}

bool CExportServiceBase::WriteBitEnumerator(CPrimitiveParameter* parameter, IXMLDOMNode* variable) {
  auto* enumeration = dynamic_cast<CBitEnumParameter*>(parameter);
  if (!enumeration) return false;
  IXMLDOMNodePtr element = NewElement(variable, L"fdt:BitEnumeratorVariable");
  SelectAndAppendXMLNode(variable, L"./fdt:Value/fdt:Variant", element, false, false);
  IXMLDOMNodePtr current = Append(Append(element, L"fdt:BitVariable"), L"fdt:EnumeratorEntry");
  IXMLDOMNodePtr entries = Append(element, L"fdt:EnumeratorEntries");
  const LONG valueType = parameter->GetValueType();
  if (valueType != 70 && valueType != 73) return false;
  const bool narrow = valueType == 70;
  const _bstr_t text = enumeration->GetEngineeringValue();
  ULONG value = CConversions::to_ulong(text);
  // Cuts the number to the 8-bit width before it is used to look up the key; the index below keeps
  // the full text.
  if (narrow) value &= 0xFF;
  SetAttribute(current, L"index", text);
  // The name is found only if the whole value equals one entry. With bits 1 and 4 defined, a value
  // of 5 is named UNKNOWN_VALUE while its index still says 5.
  SetAttribute(current, L"name", enumeration->GetEntryKey(value));
  for (ULONG position = 0; position < enumeration->GetEntryCount(); ++position) {
    ULONG entryValue = 0;
    if (!enumeration->GetEntryValueAt(position, entryValue)) continue;
    if (narrow) entryValue &= 0xFF;
    IXMLDOMNodePtr entry = Append(entries, L"fdt:EnumeratorEntry");
    SetAttribute(entry, L"index", CConversions::to_ulong_string(entryValue));
    SetAttribute(entry, L"name", enumeration->GetEntryKey(entryValue));
  }
  return true;
}

// Element and attribute names come from the caller, so strings and dates share this code; both are
// written as the parameter's engineering text.
bool CExportServiceBase::WriteText(CPrimitiveParameter* parameter, IXMLDOMNode* variable, const wchar_t* element,
                                   const wchar_t* attribute) {
  IXMLDOMNodePtr data = NewElement(variable, element);
  SetAttribute(data, attribute, parameter->GetEngineeringValue());
  SelectAndAppendXMLNode(variable, L"./fdt:Value/fdt:Variant", data, false, false);
  return true;
}

// --- read-back ----------------------------------------------------------------------------------

void CExportServiceBase::ReadExportedParameters(CDTMParameterDocument* document) {
  const wchar_t* const function = L"CExportServiceBase::ReadExportedParameters";
  // The variables were exported from the offline data set: their values go back there, not into
  // the online mirror. Only the calling thread's selection changes.
  const ULONG previous = m_Parameters ? m_Parameters->GetSelectedMemoryId() : 0;
  // The lambda's exception comes back as a value instead of leaving the function, which lets the
  // earlier memory be selected again before anything is rethrown.
  CBaseException failure = TryAndTranslate(CODE_LOCATION(function, kFile), [&] {
    // Thrown inside the lambda so that missing parameters are logged and rethrown like the other
    // failures.
    if (!m_Parameters) throw CBaseException(Location(function, __LINE__), DTM_E_NOT_INITIALIZED, L"");
    m_Parameters->SelectMemory(kOfflineMemory);
    IXMLDOMDocument2Ptr dom = document ? document->GetDocument() : nullptr;
    IXMLDOMNodePtr exported = dom ? dom->selectSingleNode(L"//ExportedVariables") : nullptr;
    // A document without exported variables is not an error; the memory is still switched back
    // below.
    if (!exported) return;
    IXMLDOMNodeListPtr variables = exported->selectNodes(L".//fdt:DtmVariable");
    const LONG count = variables ? variables->Getlength() : 0;
    // ReadExportedVariable throws on the first variable it cannot apply, which ends the loop.
    // Values set before that stay set; nothing is rolled back.
    for (LONG i = 0; i < count; ++i) ReadExportedVariable(variables->Getitem(i));
  });
  if (m_Parameters) {
    try {
      m_Parameters->SelectMemory(previous);
    } catch (...) {
      // The first failure takes precedence: an error from switching back is reported only when the
      // read itself succeeded.
      if (!failure.IsSet()) failure = TranslateCurrentException(Location(function, __LINE__));
    }
  }
  if (!failure.IsSet()) return;
  LogException(L"", failure);
  failure.Rethrow(Location(function, __LINE__));
}

// Returns true or throws, never false. Reasons for a refusal are collected in message along the
// way and raised at a single point at the end.
bool CExportServiceBase::ReadExportedVariable(IXMLDOMNode* variable) {
  _bstr_t message = L"";
  bool applied = false;
  try {
    // The parameter of the variable's name; null (with the message set) when it cannot be had.
    auto lookUp = [&]() -> CPrimitiveParameter* {
      const _bstr_t name = CXMLUtilities::GetAttributeValue(variable, L"", L"name", true);
      ULONG id = 0;
      try {
        // An unknown name is reported by an exception, which is turned into a message here so that
        // it keeps the name and is not replaced by the general text of the outer handler.
        id = m_CommonServices->GetNameLookup()->GetIDForName(name);
      } catch (const CBaseException&) {
        message = GetText(L"EXPORT_SERVICE_UNKNOWN_PARAM") + L" " + name;
        return nullptr;
      }
      // Searches the selected memory, so the caller must have selected the one to be changed;
      // ReadExportedParameters selects the offline one.
      CPrimitiveParameter* parameter = m_Parameters->GetSelectedMemory()->GetPrimitiveParameter(id);
      if (!parameter) message = GetText(L"EXPORT_SERVICE_UNKNOWN_PARAM") + CConversions::to_ulong_string(id);
      return parameter;
    };
    // Without a writeAccess attribute the parameter's own handling decides whether it may be
    // written. With one, the attribute alone decides and the handling is not consulted.
    if (!variable->selectSingleNode(L"./fdt:StatusInformation/@writeAccess")) {
      CPrimitiveParameter* parameter = lookUp();
      const LONG handling = parameter ? parameter->GetHandling() : -1;
      if (handling == PARAMETER_HANDLING_WRITE_ONLY || handling == PARAMETER_HANDLING_READ_WRITE)
        applied = ReadValue(parameter, variable, message);
    } else {
      const bool writable = CConversions::to_bool(
          CXMLUtilities::GetAttributeValue(variable, L"./fdt:StatusInformation", L"writeAccess", false));
      if (!writable) {
        message = GetText(L"EXPORT_SERVICE_ERROR_SETTING_PARAM");
      } else if (CPrimitiveParameter* parameter = lookUp()) {
        applied = ReadValue(parameter, variable, message);
      }
    }
  } catch (const CBaseException& e) {
    message = GetText(L"EXPORT_SERVICE_ERROR_SETTING_PARAM") + L" " + e.GetAdditionalInfo();
    applied = false;
  } catch (...) {
    message = GetText(L"EXPORT_SERVICE_ERROR_SETTING_PARAM_UNKNOWN_REASON");
    applied = false;
  }
  if (applied) return true;
  // Thrown outside the try block; inside it, the handlers above would catch it and replace the
  // message.
  throw CBaseException(Location(L"CExportServiceBase::ReadExportedVariable", __LINE__), message, L"");
}

// Picks the text by value type, following the layout that the matching Write method produces, so a
// change of element or attribute names has to be made on both sides.
bool CExportServiceBase::ReadValue(CPrimitiveParameter* parameter, IXMLDOMNode* variable, _bstr_t& message) {
  const LONG valueType = parameter->GetValueType();
  _bstr_t text;
  const wchar_t* logText = nullptr;
  if (IsNumeric(valueType)) {
    // This path also matches NumberData under Ranges. WriteVariable creates Value before Ranges,
    // so the value's own number comes first in document order, and that order has to stay.
    text = CXMLUtilities::GetAttributeValue(variable, L".//fdt:NumberData", L"number", false);
    logText = L"Error setting numeric parameter";
  } else if (valueType == 60) {
    // Spelled out in full because a search for EnumeratorEntry alone would also match the unit's
    // entry and the list of defined values.
    text = CXMLUtilities::GetAttributeValue(
        variable, L".//fdt:Value/fdt:Variant/fdt:EnumeratorVariable/fdt:Variable/fdt:EnumeratorEntry", L"index", true);
    logText = L"Error setting enum parameter";
  } else if (valueType == 70 || valueType == 71 || valueType == 73) {
    text = CXMLUtilities::GetAttributeValue(
        variable, L".//fdt:Value/fdt:Variant/fdt:BitEnumeratorVariable/fdt:BitVariable/fdt:EnumeratorEntry", L"index",
        true);
    logText = L"Error setting bit enum parameter";
  } else if (valueType == 80 || valueType == 81) {
    text = CXMLUtilities::GetAttributeValue(variable, L".//fdt:Value/fdt:Variant/fdt:StringData", L"string", true);
    logText = L"Error setting string parameter";
  } else if (valueType == 90) {
    text = CXMLUtilities::GetAttributeValue(variable, L".//fdt:Value/fdt:Variant/fdt:TimeData", L"time", true);
    logText = L"Error setting date parameter";
  } else {
    // Other value types are refused without setting a message or writing a log entry.
    return false;
  }
  if (SetWithAudit(parameter, text, message)) return true;
  Log(CDeviceModelLogger::kError, logText, message);
  return false;
}

bool CExportServiceBase::SetWithAudit(CPrimitiveParameter* parameter, const _bstr_t& text, _bstr_t& message) {
  // Has to be read before the new value is stored, since the audit event needs the text being
  // replaced.
  const _bstr_t oldValue = parameter->GetEngineeringValue();
  // A refused text returns before the audit part, so the trail holds only changes that took
  // effect.
  if (!parameter->SetFromEngineeringValue(text, message)) return false;
  // Auditing is optional: without a service, or when no transaction starts, the new value stays
  // set and the method still reports success.
  if (m_AuditService && m_AuditService->StartAuditTransaction()) {
    CAuditTrailEvent event;
    // Records the text taken from the document, not the value read back from the parameter, so the
    // two can differ in formatting.
    event.InitVariableEvent(parameter->GetName(), oldValue, text);
    m_AuditService->LogAuditTrailEvent(event.GetXML(), false);
    m_AuditService->StopAuditTransaction();
  }
  return true;
}
