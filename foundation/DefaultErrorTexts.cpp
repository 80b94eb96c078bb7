/*
 * Supplies default English messages for framework error codes and lets callers replace or add
 * messages at run time. A constant array pairs codes with texts; the constructor copies it into a
 * map keyed by code, and from then on only that map is read and written. SetText therefore changes
 * what later GetText calls on the same object return, while the array keeps its wording. A code
 * without an entry is answered with a fixed marker text instead of an error.
 */
#include "foundation/DefaultErrorTexts.h"

#include "foundation/ErrorCodes.h"

namespace {
// One row of the built-in list. The text points to a string literal, which lives as long as the
// module does, so a row owns nothing and nothing has to be freed.
struct ErrorTextEntry {
  WORD code;
  const wchar_t* text;
};

// Rows may stand in any order, because the map finds them by code. A code should appear only once:
// the constructor assigns row after row, so of two rows with the same code the later text would
// win. A code without a row gets the marker text from GetText until SetText supplies one.
const ErrorTextEntry kEnglishTexts[] = {
    {DTM_E_NOT_SPECIFIED, L"Not specified"},
    {DTM_E_INVALID_INDEX, L"Invalid index"},
    {DTM_E_INVALID_CONVERSION, L"Invalid conversion"},
    {DTM_E_OUT_OF_MEMORY, L"Out of memory"},
    {DTM_E_UNKNOWN, L"Unknown error"},
    {DTM_E_INTERNAL, L"Internal implementation error"},
    {DTM_E_INVALID_STATE_TRANSITION, L"Invalid state transition"},
    {DTM_E_MISSING_RESOURCE, L"Missing Resource"},
    {DTM_E_LANGUAGE_NOT_SUPPORTED, L"Language is not supported"},
    {DTM_E_MISSING_REGISTRY_ENTRY, L"Missing Registry Entry"},
    {DTM_E_STREAM, L"Stream error"},
    {DTM_E_INVALID_KEY, L"Invalid Key"},
    {DTM_E_ITEM_NOT_FOUND, L"Item was not found in the collection"},
    {DTM_E_REJECTED_BY_STATE_MACHINE, L"Operation rejected by the state machine"},
    {DTM_E_INVALID_XML, L"Invalid XML format"},
    {DTM_E_NO_SCHEMA_PATH, L"FDT schema path is not available"},
    {DTM_E_NOT_INITIALIZED, L"Class is not initialized"},
    {DTM_E_DATASET_LOCKED, L"DataSet is locked"},
    {DTM_E_FUNCTION_NOT_FOUND, L"Function not found"},
    {DTM_E_NOT_SUPPORTED, L"Not supported"},
    {DTM_E_FUNCTION_WITHOUT_ACTIVEX, L"Function does not support an ActiveX control"},
    {DTM_E_FUNCTION_WITHOUT_DOCUMENTATION, L"Function does not support documentation"},
    {DTM_E_COM_OBJECT_NOT_CREATED, L"Failed to create a COM object"},
    {DTM_E_INVALID_PROGID, L"The ActiveX ProgId is not valid"},
    {DTM_E_NO_PROTOCOLS, L"No protocols available"},
    {DTM_E_OPEN_VIEWS, L"DTM has open view(s)"},
    {DTM_E_BUSY, L"DTM is busy"},
    {DTM_E_NOT_IN_TOPOLOGY, L"DTM is not found in the topology"},
    {DTM_E_INTERFACE_NOT_SUPPORTED, L"Requested interface is not supported"},
    {DTM_E_PARAMETER_DOCUMENT_REJECTED, L"The parameter document was not accepted"},
    {DTM_E_INVALID_COMMUNICATION_POINTER, L"Invalid Communication Pointer"},
    {DTM_E_CANNOT_CREATE_OBJECT, L"Cannot create object"},
    {DTM_E_THREAD_NOT_CREATED, L"Failed to create thread"},
    {DTM_E_MISSING_XML_ATTRIBUTE, L"Missing attribute in XML"},
    {DTM_E_INVALID_COMMUNICATION_REFERENCE, L"Invalid communication reference"},
    {DTM_E_INVOKE_ID_MODIFIED, L"InvokeId was modified"},
    {DTM_E_GIT_REGISTRATION, L"Interface cannot be registered to the global interface table"},
    {DTM_E_COM_EXCEPTION, L"Catched COM wrapper exception"},
    {DTM_E_STD_EXCEPTION, L"Catched standard C++ exception"},
    {DTM_E_INVALID_ARGUMENT, L"Invalid function argument"},
    {DTM_E_XML_ELEMENT_NOT_FOUND, L"Expected XML element not found"},
    {DTM_E_TYPE_MISMATCH, L"Type mismatch"},
    {DTM_E_UNKNOWN_TYPE, L"Unknown type"},
    {DTM_E_INVALID_COMMUNICATION_DATA, L"Invalid communication data"},
    {DTM_E_INFORMATION_NOT_AVAILABLE, L"Requested information is not available"},
    {DTM_E_PROTOCOL_NOT_SUPPORTED, L"Protocol is not supported"},
    {DTM_E_INVALID_XPATH, L"Invalid XPath"},
    {DTM_E_INVALID_TAG_CHARACTER, L"Tag contains an invalid character"},
    {DTM_E_UNKNOWN_PARAMETER, L"Unknown Parameter"},
    {DTM_E_DATASET_LOCK_FAILED, L"DataSet cannot be locked"},
    {DTM_E_DATASET_UNLOCK_FAILED, L"DataSet cannot be unlocked"},
    {DTM_E_COMMUNICATION, L"FDT communication error"},
    {DTM_E_DPV1, L"DPV1 error code"},
    {DTM_E_TIMEOUT, L"Timeout"},
    {DTM_E_CONNECTION_ABORTED, L"Connection aborted"},
    {DTM_E_REQUEST_DENIED, L"Request denied"},
    {DTM_E_NO_RESPONSE, L"No response available"},
    {DTM_E_CHANNEL_PARAMETERS_REJECTED, L"Channel parameters not accepted"},
    {DTM_E_NO_JOB_FOR_REQUEST, L"No job found for request"},
    {DTM_E_UNSUPPORTED_FDT_VERSION, L"Unsupported FDT version"},
    {DTM_E_MISSING_FILE, L"Missing File"},
    {DTM_E_SCHEMA_VERSION, L"Schema version error"},
    {DTM_E_PROTOCOL_SCHEMA_NOT_FOUND, L"Protocol specific schema not found"},
    {DTM_E_DEVICE_TYPE_NOT_SUPPORTED, L"Device type not supported"},
    {DTM_E_CHANNEL_SCAN_FAILED, L"Channel scan operation failed"},
    {DTM_E_CHANNEL_PROTECTED, L"Channel is protected and cannot be modified"},
    {DTM_E_NOT_CONNECTED, L"No connection is established"},
    {DTM_E_UNEXPECTED_RESPONSE, L"Unexpected response received"},
    {DTM_E_MARSHALING, L"Insufficient COM marshaling"},
    {DTM_E_UNEXPECTED_FILE_CONTENT, L"The file content is unexpected"},
    {DTM_E_CHANNEL_NOT_FOUND, L"The requested channel object was not found"},
    {DTM_E_FRAME_CALL_FAILED, L"Call to Frame Application returned an error or was not accepted"},
    {DTM_E_UNKNOWN_EXPORTED_VARIABLE, L"Unknown exported variable detected in parameters document"},
    {DTM_E_USER_LEVEL_TOO_LOW, L"Permission not granted due to user level"},
};
}  // namespace

CDefaultErrorTextsImpl::CDefaultErrorTextsImpl() {
  // Each assignment turns the literal into a _bstr_t held by the map, so the array is not needed
  // again after this loop.
  for (const ErrorTextEntry& entry : kEnglishTexts) m_Texts[entry.code] = entry.text;
}

// The index operator creates the entry when the code is new, so codes outside the built-in list
// are accepted too. After SetText(DTM_E_BUSY, L"Wait"), GetText(DTM_E_BUSY) returns "Wait" instead
// of "DTM is busy".
void CDefaultErrorTextsImpl::SetText(WORD code, const _bstr_t& text) { m_Texts[code] = text; }

_bstr_t CDefaultErrorTextsImpl::GetText(WORD code) const {
  // The index operator cannot be used here: it does not work on a const map, and it would add an
  // entry for an unknown code.
  auto it = m_Texts.find(code);
  // The marker is an ordinary text, so a caller that must recognize an unknown code has to compare
  // the result with it.
  return it != m_Texts.end() ? it->second : _bstr_t(L"_not_found_");
}
