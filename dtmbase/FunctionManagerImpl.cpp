/*
 * Keeps the function list in two halves: an XML functions document that the frame reads, and a map
 * of function objects by id that answer for its entries. The functionId attribute links them, so
 * an entry can stand without an object. GetXML refreshes the entries from the objects before it
 * hands out the text. A function call from the frame is parsed for its id, then checked and run,
 * or resolved to a ProgID. Initialize has to come before functions are added, because it supplies
 * the document and the collaborators that new functions receive.
 */
#include "dtmbase/FunctionManagerImpl.h"

#include <string>

#include "documents/FdtEnumerations.h"
#include "documents/Translator.h"
#include "dtmbase/DTMBaseCallback.h"
#include "dtmbase/DTMNotification.h"
#include "dtmbase/DTMStatus.h"
#include "dtmbase/FunctionActiveX.h"
#include "foundation/CatchCascade.h"
#include "foundation/Conversions.h"
#include "foundation/LanguageSupport.h"
#include "foundation/XMLDocumentWriter.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComError.h"

namespace {

const char kFile[] = ".\\FunctionManagerImpl";

const wchar_t kFunctionsNamespace[] = L"x-schema:DTMFunctionsSchema.xml";
const wchar_t kFunctionCallNamespace[] = L"x-schema:DTMFunctionCallSchema.xml";
const wchar_t kOperationPhaseNamespace[] = L"x-schema:FDTOperationPhaseSchema.xml";

// FunctionsElement looks for the Functions element, and new entries are added below it.
const wchar_t kFunctionsTemplate[] =
    L"<FDT xmlns='x-schema:DTMFunctionsSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
    L"xmlns:appId='x-schema:FDTApplicationIdSchema.xml' >\t<Functions label='---' fdt:name='' help=''>\t"
    L"</Functions></FDT>";

// BuildFunctionCall fills the two empty attributes and adds an ApplicationId child only when one
// is asked for.
const wchar_t kFunctionCallTemplate[] =
    L"<?xml version='1.0'?>\t\t <FDT xmlns='x-schema:DTMFunctionCallSchema.xml' "
    L"xmlns:func='x-schema:DTMFunctionsSchema.xml' xmlns:appId='x-schema:FDTApplicationIdSchema.xml' "
    L"xmlns:ops='x-schema:FDTOperationPhaseSchema.xml' >\t\t <FDTFunctionCall func:functionId='' "
    L"ops:operationPhase='' />\t\t </FDT>";

// Every entry of the function.
_bstr_t EntriesOf(LONG functionId) {
  return _bstr_t(L"//*[@functionId='") + CConversions::to_long_string(functionId) + _bstr_t(L"']");
}

// Sets the attribute that the path selects from the entry to "1" or "0"; a missing one stays
// missing.
void WriteFlag(IXMLDOMNode* entry, const wchar_t* path, bool value) {
  IXMLDOMNodePtr attribute = entry->selectSingleNode(path);
  if (attribute) attribute->PutnodeValue(_variant_t(CConversions::to_bool_string(value)));
}

// The five flags of a new entry, all off.
void WriteStatus(CXMLDocumentWriter& writer) {
  writer.CreateElement(L"Status", kFunctionsNamespace);
  for (const wchar_t* flag : {L"toggle", L"checked", L"hidden", L"enabled", L"separator"})
    writer.SetAttribute(flag, _variant_t(L"0"));
  // Makes the entry current again, so that what the caller writes next belongs to the entry and
  // not to Status.
  writer.MoveToParent();
}

// Starts a function's entry as the writer's current element: the element, its name and its empty
// help. Answers the id as the entry writes it.
_bstr_t StartFunctionEntry(CXMLDocumentWriter& writer, const wchar_t* element, LONG functionId) {
  // The same text goes into fdt:name here and into functionId by the caller. EntriesOf compares
  // with that text, so both sides need the same conversion.
  _bstr_t id = CConversions::to_long_string(functionId);
  writer.CreateElement(element, kFunctionsNamespace);
  writer.SetAttribute(L"fdt:name", _variant_t(id));
  writer.SetAttribute(L"help", _variant_t(L""));
  return id;
}

// The line comes from the caller, since __LINE__ used in here would name this helper and not the
// place that failed.
[[noreturn]] void ThrowFunctionNotFound(const wchar_t* function, LONG line, const _bstr_t& additionalInfo) {
  throw CBaseException(FormatLocation(function, kFile, line), DTM_E_FUNCTION_NOT_FOUND, additionalInfo);
}

}  // namespace

CFunctionManagerImpl::CFunctionManagerImpl() = default;

CFunctionManagerImpl::~CFunctionManagerImpl() {
  m_Functions.clear();
  m_Document = nullptr;
}

void CFunctionManagerImpl::Initialize(IDTMStatus* status, IDTMNotification* notification, CUIManager* uiManager,
                                      IDTMBaseCallback* callback) {
  m_Status = status;
  m_Notification = notification;
  m_UIManager = uiManager;
  m_Callback = callback;
  // Replaces any earlier document together with the entries written so far; the registered
  // functions are untouched.
  m_Document = GetXMLLoader()->LoadFromString(kFunctionsTemplate, false, GetNullNamespaceManager());
}

IFunction* CFunctionManagerImpl::FindFunction(LONG functionId) const {
  auto it = m_Functions.find(functionId);
  return it != m_Functions.end() ? it->second.get() : nullptr;
}

void CFunctionManagerImpl::RegisterFunction(IFunction* function) {
  if (!function)
    throw CBaseException(FormatLocation(L"CFunctionManagerImpl::RegisterFunction", kFile, __LINE__),
                         DTM_E_INVALID_ARGUMENT, L"");
  LONG id = function->GetId();
  // A duplicate is refused before ownership passes, so the function still belongs to the caller
  // when this throws. Without the test, emplace would keep the first function and the new one
  // would be deleted while the caller still held it.
  if (m_Functions.count(id))
    throw CBaseException(FormatLocation(L"CFunctionManagerImpl::RegisterFunction", kFile, __LINE__),
                         DTM_E_INVALID_KEY, L"");
  // The pointer is handed over as it stands now, so a function registered before Initialize does
  // not receive the later status.
  if (auto* base = dynamic_cast<CFunctionBase*>(function)) base->SetStatus(m_Status);
  m_Functions.emplace(id, std::unique_ptr<IFunction>(function));
}

template <class Function>
Function* CFunctionManagerImpl::Register(std::unique_ptr<Function> function, LONG availabilityMode) {
  // RegisterFunction takes ownership when it succeeds, so the unique_ptr has to let go afterwards
  // through release. When a duplicate id throws, the unique_ptr has not let go and deletes the
  // function.
  RegisterFunction(function.get());
  function->SetAvailabilityMode(availabilityMode);
  // The caller may configure the function through this pointer but must not delete it; it lives
  // until the list is cleared.
  return function.release();
}

// Throws E_POINTER without a document or a Functions element, so callers need no null test. A
// loaded template must contain that element before entries can be added.
IXMLDOMNodePtr CFunctionManagerImpl::FunctionsElement() {
  if (!m_Document) _com_issue_error(E_POINTER);
  IXMLDOMNodePtr functions = m_Document->selectSingleNode(L"//Functions");
  if (!functions) _com_issue_error(E_POINTER);
  return functions;
}

// For id 7, printable and with a user interface, the entry gets fdt:name and functionId "7",
// printable, hasGUI and resizable "1", and an empty label. SetFunctionStatus fills the label later
// if the function has one.
void CFunctionManagerImpl::WriteFunctionEntry(LONG functionId, bool printable, bool hasGUI) {
  CXMLDocumentWriter writer(m_Document, FunctionsElement());
  _bstr_t id = StartFunctionEntry(writer, L"Function", functionId);
  writer.SetAttribute(L"printable", _variant_t(CConversions::to_bool_string(printable)));
  writer.SetAttribute(L"label", _variant_t(L""));
  writer.SetAttribute(L"hasGUI", _variant_t(CConversions::to_bool_string(hasGUI)));
  if (hasGUI) writer.SetAttribute(L"resizable", _variant_t(L"1"));
  writer.SetAttribute(L"functionId", _variant_t(id));
  WriteStatus(writer);
  writer.MoveToParent();
}

CFunctionBase* CFunctionManagerImpl::AddMenuFunction(LONG functionId, const _bstr_t& labelKey, LONG availabilityMode,
                                                     bool printable) {
  WriteFunctionEntry(functionId, printable, false);
  CFunctionBase* function = Register(std::make_unique<CFunctionBase>(functionId), availabilityMode);
  function->SetLabel(labelKey);
  return function;
}

CFunctionActiveX* CFunctionManagerImpl::AddFunction(LONG functionId, const _bstr_t& labelKey, const _bstr_t& progId,
                                                    LONG availabilityMode, bool printable) {
  WriteFunctionEntry(functionId, printable, true);
  CFunctionActiveX* function =
      Register(std::make_unique<CFunctionActiveX>(functionId, progId, m_UIManager), availabilityMode);
  function->SetLabel(labelKey);
  return function;
}

CFunctionActiveX* CFunctionManagerImpl::AddStandardFunction(LONG functionId, LONG applicationId,
                                                            const _bstr_t& progId, LONG availabilityMode,
                                                            bool printable) {
  // The entry has no label attribute and the function gets no label key; the application id
  // identifies the entry, and SetFunctionStatus skips the label because HasLabel stays false.
  CXMLDocumentWriter writer(m_Document, FunctionsElement());
  _bstr_t id = StartFunctionEntry(writer, L"StandardFunction", functionId);
  writer.SetAttribute(L"printableStandardFunction", _variant_t(CConversions::to_bool_string(printable)));
  writer.SetAttribute(L"functionId", _variant_t(id));
  WriteStatus(writer);
  writer.CreateRoot(L"appId:ApplicationId");
  writer.SetAttribute(L"applicationId", _variant_t(FdtApplicationIdToString(applicationId)));
  writer.MoveToParent();
  writer.MoveToParent();
  return Register(std::make_unique<CFunctionActiveX>(functionId, progId, m_UIManager), availabilityMode);
}

void CFunctionManagerImpl::AddDocument(const _bstr_t& labelKey, const _bstr_t& helpKey, const _bstr_t& path,
                                       const _bstr_t& programName) {
  CXMLDocumentWriter writer(m_Document, FunctionsElement());
  writer.CreateElement(L"Document", kFunctionsNamespace);
  // Both texts are fetched once, here. The entry has no functionId, so SetFunctionStatus does not
  // reach it to refresh them.
  writer.SetAttribute(L"help", _variant_t(GetText(helpKey)));
  writer.SetAttribute(L"label", _variant_t(GetText(labelKey)));
  writer.SetAttribute(L"path", _variant_t(path));
  writer.CreateElement(L"OpenWith", kFunctionsNamespace);
  writer.SetAttribute(L"programName", _variant_t(programName));
  writer.MoveToParent();
  writer.MoveToParent();
}

LONG CFunctionManagerImpl::GetOperationPhase(const _bstr_t& operationPhaseDocument) {
  return TryAndRethrow(CODE_LOCATION(L"CFunctionManagerImpl::GetOperationPhase", kFile), [&] {
    CXMLLoader* loader = GetXMLLoader();
    IXMLDOMDocument2Ptr document = loader->LoadFromString(operationPhaseDocument, false, GetFdtCommonNamespaceManager());
    loader->CheckNamespace(document, kOperationPhaseNamespace);
    // Starts as not supported, so the phase is defined even if the conversion leaves it untouched.
    LONG phase = 0;
    StringToFdtOperationPhase(CXMLUtilities::GetNodeValue(document, L"//@operationPhase"), phase);
    return phase;
  });
}

void CFunctionManagerImpl::SetFunctionStatus(LONG operationPhase) {
  if (!m_Document)
    throw CBaseException(FormatLocation(L"CFunctionManagerImpl::SetFunctionStatus", kFile, __LINE__),
                         DTM_E_NOT_INITIALIZED, L"");
  for (const auto& [id, function] : m_Functions) {
    // One function may back several entries, so each of them is updated. Entries without a
    // registered function keep the flags they have.
    IXMLDOMNodeListPtr entries = m_Document->selectNodes(EntriesOf(id));
    LONG count = entries->Getlength();
    for (LONG i = 0; i < count; ++i) {
      IXMLDOMNodePtr entry = entries->Getitem(i);
      WriteFlag(entry, L"Status/@enabled", function->IsEnabled(operationPhase));
      WriteFlag(entry, L"Status/@visible", function->IsVisible(operationPhase));
      WriteFlag(entry, L"Status/@checked", function->IsChecked(operationPhase));
      if (function->HasLabel()) {
        IXMLDOMNodePtr label = entry->selectSingleNode(L"./@label");
        if (label) label->PutnodeValue(_variant_t(function->GetLabel()));
      }
    }
  }
}

_bstr_t CFunctionManagerImpl::GetXML(const _bstr_t& operationPhaseDocument) {
  if (!m_Document)
    throw CBaseException(FormatLocation(L"CFunctionManagerImpl::GetXML", kFile, __LINE__), DTM_E_NOT_INITIALIZED,
                         L"");
  return TryAndRethrow(CODE_LOCATION(L"CFunctionManagerImpl::GetXML", kFile), [&] {
    // The order matters: the phase feeds the functions' answers, and the callback runs after the
    // flags are written, so its changes are in the text that is returned. They also stay in the
    // document, where the next call writes the functions' answers over the flags again.
    LONG phase = GetOperationPhase(operationPhaseDocument);
    SetFunctionStatus(phase);
    if (m_Callback) m_Callback->Callback_AdjustFunctionsDocument(IXMLDOMNodePtr(m_Document), phase);
    return m_Document->Getxml();
  });
}

void CFunctionManagerImpl::LoadTemplate(const _bstr_t& functionsDocument) {
  TryAndRethrow(CODE_LOCATION(L"CFunctionManagerImpl::LoadTemplate", kFile), [&] {
    // A failing load throws before the assignment and keeps the old document, whereas a failure in
    // Translate comes when the new one is already in place. Registered functions meet the new
    // entries by functionId at the next SetFunctionStatus.
    m_Document = GetXMLLoader()->LoadFromString(functionsDocument, false, GetFdtCommonNamespaceManager());
    Translate();
  });
}

void CFunctionManagerImpl::LoadTemplateFromFile(const _bstr_t& path) {
  TryAndRethrow(CODE_LOCATION(L"CFunctionManagerImpl::LoadTemplateFromFile", kFile), [&] {
    m_Document = GetXMLLoader()->LoadFromFile(path, false, GetFdtCommonNamespaceManager());
    Translate();
  });
}

void CFunctionManagerImpl::Translate() {
  TryAndRethrow(CODE_LOCATION(L"CFunctionManagerImpl::Translate", kFile),
                [&] { CTranslator().TranslateAttributeValues(m_Document); });
}

_bstr_t CFunctionManagerImpl::LogContext() noexcept {
  // Runs inside a catch handler to supply the log's device tag. An exception leaving a noexcept
  // method would end the program, so a failing status gives an empty tag.
  try {
    if (m_Status) return m_Status->GetDeviceTag();
  } catch (...) {
  }
  return L"";
}

// An error during the check counts as not available: it is logged, and the caller sees the same
// DTM_E_FUNCTION_NOT_FOUND as for an unknown id.
void CFunctionManagerImpl::CheckFunctionAvailable(LONG functionId, bool forPrinting) {
  bool available = false;
  try {
    if (!m_Document)
      throw CBaseException(FormatLocation(L"CFunctionManagerImpl::CheckFunctionAvailable", kFile, __LINE__),
                           DTM_E_NOT_INITIALIZED, L"");
    IXMLDOMNodeListPtr entries = m_Document->selectNodes(EntriesOf(functionId));
    if (entries->Getlength() > 0) {
      IXMLDOMNodePtr entry = entries->Getitem(0);
      if (forPrinting) {
        // Printability is read from the first entry alone; the function is not asked. Function and
        // StandardFunction entries name the attribute differently, hence the two tests.
        available = CXMLUtilities::GetNodeValue(entry, L"./@printable") == _bstr_t(L"1") ||
                    CXMLUtilities::GetNodeValue(entry, L"./@printableStandardFunction") == _bstr_t(L"1");
      } else {
        // The entries say what the function answered at the frame's last reading; the function
        // answers for the DTM's state now.
        if (IFunction* function = FindFunction(functionId)) {
          // The live answer goes into the entries and is then read back from the first, so the
          // decision and the document agree. The phase is not known here; CFunctionBase and
          // CFunctionActiveX ignore the 0. Without a registered function the stored flag decides.
          bool enabled = function->IsEnabled(0);
          for (LONG i = 0; i < entries->Getlength(); ++i) WriteFlag(entries->Getitem(i), L"Status/@enabled", enabled);
        }
        available = CXMLUtilities::GetNodeValue(entry, L"./Status/@enabled") == _bstr_t(L"1");
      }
    }
  } catch (...) {
    LogCurrentException(LogContext(), CATCH_LOCATION(kFile));
    available = false;
  }
  // Thrown after the try block, since the handler above would swallow it.
  if (!available)
    ThrowFunctionNotFound(L"CFunctionManagerImpl::CheckFunctionAvailable", __LINE__,
                          CConversions::to_long_string(functionId));
}

LONG CFunctionManagerImpl::GetFunctionId(const _bstr_t& functionCall) {
  return TryAndRethrow(CODE_LOCATION(L"CFunctionManagerImpl::GetFunctionId", kFile), [&]() -> LONG {
    CXMLLoader* loader = GetXMLLoader();
    IXMLDOMDocument2Ptr document = loader->LoadFromString(functionCall, true, GetFdtCommonNamespaceManager());
    loader->CheckNamespace(document, kFunctionCallNamespace);
    IXMLDOMNodePtr id = document->selectSingleNode(L"//@func:functionId");
    // A call without an id counts as id 0, while a value that is not a number throws from the
    // _variant_t conversion.
    if (!id) return 0;
    return static_cast<int>(_variant_t(id->GetnodeTypedValue()));
  });
}

IFunction* CFunctionManagerImpl::FindFunctionByCall(const _bstr_t& functionCall) {
  return FindFunction(GetFunctionId(functionCall));
}

void CFunctionManagerImpl::ExecuteFunction(const _bstr_t& invokeId, const _bstr_t& functionCall) {
  LONG id = GetFunctionId(functionCall);
  CheckFunctionAvailable(id, false);
  // This may be null even after the check, since a template entry can be enabled without a
  // registered function. Both casts below then give null and the call goes to the callback.
  IFunction* function = FindFunction(id);
  // Has to precede the test for IFunctionCommand, because CFunctionActiveX implements that face
  // too and would be run here.
  if (dynamic_cast<IFunctionActiveXInfo*>(function))
    ThrowFunctionNotFound(L"CFunctionManagerImpl::ExecuteFunction", __LINE__,
                          CConversions::to_long_string(id) + _bstr_t(L" (is user interface!)"));
  if (auto* command = dynamic_cast<IFunctionCommand*>(function)) {
    // The command receives the notification face and reports the end itself, so nothing is
    // signalled here.
    command->Execute(invokeId, m_Notification);
    return;
  }
  // A function without a command of its own: the device-specific core runs it.
  bool result = false;
  bool handled = false;
  CBaseException error;
  if (m_Callback) {
    // The exception is held back, so that the frame can be told of the end before the error goes
    // on to the caller.
    error = TryAndTranslate(CODE_LOCATION(L"CFunctionManagerImpl::ExecuteFunction", kFile), [&] {
      _bstr_t text = L"";
      result = m_Callback->Callback_ExecuteFunction(id, invokeId, text, handled);
    });
    if (error.IsSet()) result = false;
  }
  // A callback that sets handled suppresses this signal. If it throws with handled still false, or
  // if there is no callback, the frame hears false.
  if (!handled && m_Notification) m_Notification->SignalFunctionFinished(invokeId, result);
  if (error.IsSet()) error.Rethrow(FormatLocation(L"CFunctionManagerImpl::ExecuteFunction", kFile, __LINE__));
}

_bstr_t CFunctionManagerImpl::FindActiveXProgId(const _bstr_t& functionCall) {
  // An unknown id gives a null function, and dynamic_cast keeps it null, so it ends in the same
  // error as a function without a user interface.
  auto* userInterface = dynamic_cast<IFunctionActiveXInfo*>(FindFunctionByCall(functionCall));
  if (!userInterface) ThrowFunctionNotFound(L"CFunctionManagerImpl::FindActiveXProgId", __LINE__, functionCall);
  return userInterface->GetProgId();
}

_bstr_t CFunctionManagerImpl::FindActiveXClassId(const _bstr_t& functionCall) {
  _bstr_t progId = FindActiveXProgId(functionCall);
  CLSID classId = CLSID_NULL;
  if (FAILED(CLSIDFromProgID(static_cast<const wchar_t*>(progId), &classId)))
    throw CBaseException(FormatLocation(L"CFunctionManagerImpl::FindActiveXClassId", kFile, __LINE__),
                         DTM_E_INVALID_PROGID, progId);
  LPOLESTR text = nullptr;
  HRESULT hr = StringFromCLSID(classId, &text);
  if (FAILED(hr)) _com_issue_error(hr);
  std::wstring braced = text;
  CoTaskMemFree(text);
  // StringFromCLSID writes 38 characters with the braces; cutting the first and the last leaves
  // 36.
  return braced.substr(1, braced.size() - 2).c_str();
}

_bstr_t CFunctionManagerImpl::BuildFunctionCall(LONG functionId, LONG operationPhase, LONG applicationId) {
  IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(kFunctionCallTemplate, false, GetNullNamespaceManager());
  CXMLUtilities::SetAttributeValue(document, L"//FDTFunctionCall", L"func:functionId",
                                   CConversions::to_string(functionId));
  CXMLUtilities::SetAttributeValue(document, L"//FDTFunctionCall", L"ops:operationPhase",
                                   FdtOperationPhaseToString(operationPhase));
  // An application id of 0 means none, and the call then has no ApplicationId child.
  if (applicationId != 0) {
    IXMLDOMElementPtr application = document->createElement(L"appId:ApplicationId");
    CXMLUtilities::SetAttributeValue(application, L"applicationId", FdtApplicationIdToString(applicationId));
    SelectAndAppendXMLNode(document, L"//FDTFunctionCall", application, false, true);
  }
  return document->Getxml();
}

_bstr_t CFunctionManagerImpl::GetFunctionCall(LONG functionId, bool check, LONG operationPhase, LONG applicationId) {
  // Without the check a call is built for any id, even one that is not registered.
  if (check) CheckFunctionAvailable(functionId, false);
  return BuildFunctionCall(functionId, operationPhase, applicationId);
}

_bstr_t CFunctionManagerImpl::GetPrintFunctionCall(LONG functionId, bool check, LONG operationPhase,
                                                   LONG applicationId) {
  // Asks whether the entry is printable, not whether the function is enabled, so a disabled
  // function can still be printed.
  if (check) CheckFunctionAvailable(functionId, true);
  return BuildFunctionCall(functionId, operationPhase, applicationId);
}
