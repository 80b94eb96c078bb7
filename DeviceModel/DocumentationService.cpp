/*
 * Produces the XML document for printing a function, from one of three sources. GetDocumentation
 * chooses: it returns a registered user text as it stands, builds a section documentation from the
 * offline memory, or walks the navigation tree of the user interface's layout. Both builders feed
 * one CDocumentation writer through InsertDocumentVariable, with variable lists pushed and popped
 * in pairs. The registration methods fill the maps that decide between the sources. A layout
 * documentation also needs the user-interface service, which is not among the constructor's
 * arguments.
 */
#include "DeviceModel/DocumentationService.h"

#include <algorithm>

#include "DeviceModel/CommonServices.h"
#include "DeviceModel/Communication.h"
#include "DeviceModel/CommunicationOptimizer.h"
#include "DeviceModel/DeviceModelLogger.h"
#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/Parameters.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/UIService.h"
#include "DeviceModel/VirtualMemory.h"
#include "documents/DeviceType.h"
#include "documents/Documentation.h"
#include "dtmbase/AutoLock.h"
#include "dtmbase/DTMBase.h"
#include "dtmbase/DTMStateMachine.h"
#include "dtmbase/FunctionManagerImpl.h"
#include "dtmbase/ProgressTicker.h"
#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/Conversions.h"
#include "foundation/ErrorCodes.h"
#include "foundation/Factories.h"
#include "foundation/LanguageSupport.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"

namespace {

const char kSourceFile[] = "..\\..\\..\\DeviceModel\\DocumentationService";
// The error code of the device model's log channel, the same value as CDeviceModelLogger::kError.
constexpr LONG kErrorCode = 0;
// The id under which CDeviceModelBase::CreateCore registers the offline memory; the two have to
// agree.
constexpr ULONG kOfflineMemoryId = 1;
constexpr DWORD kTickInterval = 1500;
constexpr LONG kTickStep = 1;

// The bounds of a range that was never set.
constexpr double kUnsetMinimum = -1.7976931348623157e308;
constexpr double kUnsetMaximum = 1.7976931348623157e308;

// Exact comparison is right here because the bounds are fixed marker values, not results of
// arithmetic. Both must match: a range with minimum 0 and an untouched maximum counts as set.
bool IsUnset(const CNumericRange* range) {
  return range->GetMinimum() == kUnsetMinimum && range->GetMaximum() == kUnsetMaximum;
}

// Both ends of the span belong to it: 10 and 25 pass, as do 50 and 51, while 26 and 49 do not.
bool HasRanges(LONG valueType) { return (valueType >= 10 && valueType <= 25) || valueType == 50 || valueType == 51; }

// Sends the final report of the ticker's run and ends its thread, also when the documentation
// fails on the way.
struct TickerDeleter {
  void operator()(CProgressTicker* ticker) const {
    // On the normal path BuildLayoutDocumentation has already stopped the ticker, so this is a
    // second Stop there; after an exception it is the first.
    ticker->Stop(true);
    delete ticker;
  }
};

}  // namespace

// --- CDMDocumentation ----------------------------------------------------------------------------

CDMDocumentation::CDMDocumentation(const _bstr_t& title, const _bstr_t& generalSectionName) : m_Title(title) {
  // Section 0 is the general section. It is created here, so a new documentation starts with one
  // section, and SetGeneralSectionName finds it under this id.
  AddSection(0, generalSectionName);
}

// The pointer is borrowed from the map and becomes invalid when RemoveSection erases that id.
CDocumentSection* CDMDocumentation::FindSection(LONG id) {
  const auto found = m_Sections.find(id);
  return found == m_Sections.end() ? nullptr : found->second.get();
}

// The map serves the lookup and m_SectionOrder keeps the order of adding for the print, so both
// must change together. A duplicate id is refused and the first section keeps its name and
// parameters.
bool CDMDocumentation::AddSection(LONG id, const _bstr_t& name) {
  if (m_Sections.count(id)) return false;
  m_Sections[id] = std::make_unique<CDocumentSection>(id, name);
  m_SectionOrder.push_back(id);
  return true;
}

bool CDMDocumentation::RemoveSection(LONG id) {
  const auto found = m_Sections.find(id);
  if (found == m_Sections.end()) return false;
  m_Sections.erase(found);
  const auto inOrder = std::find(m_SectionOrder.begin(), m_SectionOrder.end(), id);
  if (inOrder != m_SectionOrder.end()) m_SectionOrder.erase(inOrder);
  return true;
}

// --- CDocumentationService: registration and section editing --------------------------------------

CDocumentationService::CDocumentationService(ICommonServices* commonServices, IParameters* parameters,
                                             CDeviceType* deviceType, CFunctionManagerImpl* functionManager,
                                             ICommunication* communication, CDTMBase* dtmBase)
    : m_FunctionManager(functionManager),
      m_CommonServices(commonServices),
      m_DTMBase(dtmBase),
      m_Notification(dtmBase),
      m_DeviceType(deviceType),
      m_Parameters(parameters),
      m_Communication(communication) {}

CDocumentationService::~CDocumentationService() {
  m_Documentations.clear();
  m_MemoryIds.clear();
  m_UserDocumentation.clear();
}

// Called from catch handlers, so a failure of the log itself is swallowed; otherwise it would
// replace the error being handled and leave methods that are meant to answer quietly.
void CDocumentationService::LogChannel(const wchar_t* message, const _bstr_t& extra) {
  try {
    if (m_CommonServices && m_CommonServices->GetLogger()) m_CommonServices->GetLogger()->Log(kErrorCode, message, extra);
  } catch (...) {
  }
}

void CDocumentationService::FrameError(const wchar_t* key) {
  try {
    if (m_Notification) m_Notification->SignalError(GetText(key));
  } catch (...) {
  }
}

// Answers null for an unknown id, which the section editing methods turn into false or into doing
// nothing.
CDMDocumentation* CDocumentationService::FindDocumentation(LONG documentationId) {
  const auto found = m_Documentations.find(documentationId);
  return found == m_Documentations.end() ? nullptr : found->second.get();
}

void CDocumentationService::RequestPrinting(LONG functionId) {
  const wchar_t message[] = L"Error requesting printing.";
  try {
    if (!m_FunctionManager)
      throw CBaseException(FormatLocation(L"CDocumentationService::RequestPrinting", kSourceFile, __LINE__),
                           DTM_E_NOT_INITIALIZED, L"");
    // The return value is not looked at, so only an exception from this check keeps the print
    // signal from being sent. The handlers below log it, and the caller sees no error.
    m_FunctionManager->CheckFunctionAvailable(functionId, true);
    if (m_Notification) m_Notification->SignalPrint(functionId, true);
  } catch (const CBaseException& error) {
    LogChannel(message, error.GetAdditionalInfo());
  } catch (...) {
    LogChannel(message, L"");
  }
}

bool CDocumentationService::RegisterFunctionDocumentation(LONG functionId, const _bstr_t& documentationXml) {
  try {
    // The first registration wins. False stands both for a duplicate and for a failure, but only
    // the failure is logged. The XML is not checked here; GetDocumentation does that when the text
    // is asked for.
    if (m_UserDocumentation.count(functionId)) return false;
    m_UserDocumentation[functionId] = documentationXml;
    return true;
  } catch (const CBaseException& error) {
    LogChannel(L"Error registering function documentation.", error.GetAdditionalInfo());
  } catch (...) {
    LogChannel(L"Error registering function documentation.", L"");
  }
  return false;
}

bool CDocumentationService::UnregisterFunctionDocumentation(LONG functionId) {
  return m_UserDocumentation.erase(functionId) > 0;
}

bool CDocumentationService::AddDocumentation(LONG documentationId, const _bstr_t& title,
                                             const _bstr_t& generalSectionName) {
  if (m_Documentations.count(documentationId)) return false;
  m_Documentations[documentationId] = std::make_unique<CDMDocumentation>(title, generalSectionName);
  return true;
}

bool CDocumentationService::AddLayoutDocumentation(LONG documentationId, LONG memoryId, const _bstr_t& title,
                                                   const _bstr_t& generalSectionName) {
  if (!AddDocumentation(documentationId, title, generalSectionName)) return false;
  // This entry is what makes GetDocumentation take the layout path. It is written after the add
  // has succeeded, so a refused duplicate cannot turn an existing section documentation into a
  // layout one.
  m_MemoryIds[documentationId] = memoryId;
  return true;
}

bool CDocumentationService::AddSection(LONG sectionId, const _bstr_t& sectionName, LONG documentationId) {
  CDMDocumentation* documentation = FindDocumentation(documentationId);
  return documentation && documentation->AddSection(sectionId, sectionName);
}

bool CDocumentationService::RemoveSection(LONG sectionId, LONG documentationId) {
  CDMDocumentation* documentation = FindDocumentation(documentationId);
  return documentation && documentation->RemoveSection(sectionId);
}

bool CDocumentationService::AddParameterToSection(LONG parameterId, LONG documentationId, LONG sectionId) {
  CDMDocumentation* documentation = FindDocumentation(documentationId);
  if (!documentation) return false;
  // No check for duplicates: a parameter added twice is printed twice.
  if (CDocumentSection* section = documentation->FindSection(sectionId)) section->m_ParameterIds.push_back(parameterId);
  return true;
}

bool CDocumentationService::RemoveParameterFromSection(LONG parameterId, LONG documentationId, LONG sectionId) {
  CDMDocumentation* documentation = FindDocumentation(documentationId);
  CDocumentSection* section = documentation ? documentation->FindSection(sectionId) : nullptr;
  if (!section) return false;
  // Removes all occurrences of the id; the answer is true even when the section did not hold it.
  section->m_ParameterIds.remove(parameterId);
  return true;
}

void CDocumentationService::SetGeneralSectionName(const _bstr_t& name, LONG documentationId) {
  CDMDocumentation* documentation = FindDocumentation(documentationId);
  if (CDocumentSection* general = documentation ? documentation->FindSection(0) : nullptr) general->m_Name = name;
}

// --- building the document --------------------------------------------------------------------------

LONG CDocumentationService::GetFunctionIdFromFunctionCall(const _bstr_t& functionCall) {
  IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(functionCall, true, GetFdtCommonNamespaceManager());
  return CConversions::to_int(CXMLUtilities::GetAttributeValue(document, L"//FDTFunctionCall", L"func:functionId"), 10);
}

// Any failure to read the function id from the call gives an empty text, without a log entry from
// here.
_bstr_t CDocumentationService::GetDocumentationForFunctionCall(const _bstr_t& functionCall, bool online) {
  try {
    return GetDocumentation(GetFunctionIdFromFunctionCall(functionCall), online);
  } catch (...) {
    return L"";
  }
}

_bstr_t CDocumentationService::GetDocumentation(LONG documentationId, bool online) {
  _bstr_t result = L"";
  const auto user = m_UserDocumentation.find(documentationId);
  // A user text takes precedence over a documentation added under the same id.
  if (user != m_UserDocumentation.end()) {
    result = user->second;
    try {
      // The loaded document is thrown away, since loading serves only as the check. A failed check
      // is logged and the text is still returned unchanged.
      GetXMLLoader()->LoadFromString(result, true, GetFdtCommonNamespaceManager());
    } catch (...) {
      LogChannel(L"Failed to validate user documentation XML", L"");
    }
    return result;
  }

  const CBaseException error =
      TryAndTranslate(CODE_LOCATION(L"CDocumentationService::GetDocumentation", kSourceFile), [&] {
        CDMDocumentation* documentation = FindDocumentation(documentationId);
        // An unknown id is not an error: the result stays empty and neither the log nor the frame
        // hears of it.
        if (!documentation) return;
        const _bstr_t name = m_DeviceType ? m_DeviceType->GetVerInfo_Name() : _bstr_t(L"");
        const _bstr_t version = m_DeviceType ? m_DeviceType->GetVerInfo_Version() : _bstr_t(L"");
        _bstr_t title = documentation->m_Title;
        // With an empty title, a device named "Sensor" in version "1.2" is titled "Sensor 1.2".
        if (title.length() == 0) title = name + L" " + version;
        const bool layout = m_MemoryIds.count(documentationId) > 0;
        // A one-section documentation names the top-level list after its section.
        _bstr_t topName = L"";
        if (!layout && documentation->m_Sections.size() <= 1 && !documentation->m_Sections.empty())
          topName = documentation->m_Sections.begin()->second->m_Name;
        CDocumentation writer;
        writer.Initialize(title, name, m_DeviceType ? m_DeviceType->GetVerInfo_Vendor() : _bstr_t(L""), version,
                          m_DeviceType ? m_DeviceType->GetVerInfo_Date(false) : _bstr_t(L""), topName);
        // The layout path gets the id and finds its memory through m_MemoryIds; the section path
        // reads the offline memory even when online is true.
        result = layout ? BuildLayoutDocumentation(documentationId, writer, online)
                        : BuildSectionDocumentation(writer, *documentation, m_Parameters->GetMemory(kOfflineMemoryId));
      });
  if (error.IsSet()) {
    LogException(L"", error);
    FrameError(L"DOCUMENTATION_SERVICE_CONSTRUCTING_ERROR");
    // Whatever the writer had collected is dropped, so the caller gets a whole document or an
    // empty text.
    return L"";
  }
  return result;
}

_bstr_t CDocumentationService::BuildSectionDocumentation(CDocumentation& writer, CDMDocumentation& documentation,
                                                         IVirtualMemory* memory) {
  if (documentation.m_Sections.size() <= 1) {
    // The top-level list carries the section's name already; its variables go straight into it.
    if (!documentation.m_Sections.empty())
      for (LONG id : documentation.m_Sections.begin()->second->m_ParameterIds) InsertDocumentVariable(id, memory, writer);
    return writer.GetXML();
  }
  // Goes by the order of adding and not by id: sections added as 0, 7, 3 are printed as 0, 7, 3,
  // whereas the map alone would not keep that order.
  for (LONG sectionId : documentation.m_SectionOrder) {
    CDocumentSection* section = documentation.FindSection(sectionId);
    if (!section) continue;
    // The name is stored in the section itself, so it stays "General" for later documents until
    // SetGeneralSectionName changes it.
    if (sectionId == 0 && section->m_Name.length() == 0) section->m_Name = L"General";
    writer.PushVariableList(section->m_Name);
    for (LONG id : section->m_ParameterIds) InsertDocumentVariable(id, memory, writer);
    writer.PopVariableList();
  }
  return writer.GetXML();
}

_bstr_t CDocumentationService::BuildLayoutDocumentation(LONG documentationId, CDocumentation& writer, bool online) {
  const LONG memoryId = m_MemoryIds[documentationId];
  // Shared with DocumentNavigationEntry for the length of this run. Memory 1 gives false even when
  // online, because the offline memory is not refreshed from the device for printing; memory 2
  // with online set gives true.
  m_UploadBeforePrint = online && (memoryId == 0 || memoryId == 2);
  IVirtualMemory* memory = m_Parameters->GetMemory(static_cast<ULONG>(memoryId));
  if (!m_FunctionManager || !m_UIService || !m_DTMBase)
    throw CBaseException(FormatLocation(L"CDocumentationService::BuildLayoutDocumentation", kSourceFile, __LINE__),
                         DTM_E_NOT_INITIALIZED, L"");
  const _bstr_t functionCall = m_FunctionManager->GetFunctionCall(documentationId, false, 0, 0);
  const _bstr_t progId = m_FunctionManager->FindActiveXProgId(functionCall);
  IXMLDOMDocument2Ptr layout = GetXMLLoader()->LoadFromString(
      m_UIService->GetLayoutDescription(m_DTMBase->GetUserInfo(), progId, memoryId), false, GetNullNamespaceManager());

  // Held by a pointer with its own deleter so that an exception from any navigation entry still
  // stops the ticker's thread.
  std::unique_ptr<CProgressTicker, TickerDeleter> ticker(CreateProgressTicker());
  if (!ticker)
    throw CBaseException(FormatLocation(L"CDocumentationService::BuildLayoutDocumentation", kSourceFile, __LINE__),
                         DTM_E_NOT_INITIALIZED, L"");
  ticker->Initialize(m_Notification, nullptr, true);
  ticker->RunProgress(kTickInterval, kTickStep, GetText(L"DOCUMENTATION_PREPARE_DOCUMENTATION_PROGRESS_TITLE"));

  // Selects the direct children of the navigation area only. Deeper entries are reached by the
  // recursion in DocumentNavigationEntry; selecting them here as well would print them twice.
  IXMLDOMNodeListPtr entries = layout->selectNodes(L"//NavigationArea/Entry");
  for (LONG i = 0; entries && i < entries->Getlength(); ++i)
    DocumentNavigationEntry(entries->Getitem(i), writer, memory, memoryId, progId);

  ticker->Stop(true);
  return writer.GetXML();
}

std::vector<LONG> CDocumentationService::CollectViewParameterIds(IXMLDOMDocument2* viewLayout) {
  std::vector<LONG> ids;
  // Takes the tag attribute of each direct child of a generic view; the ids keep the order of the
  // layout, repeated ones included.
  IXMLDOMNodeListPtr tags = viewLayout->selectNodes(L"//GenericView/*/@tag");
  for (LONG i = 0; tags && i < tags->Getlength(); ++i) {
    try {
      ids.push_back(static_cast<LONG>(CConversions::to_uint(tags->Getitem(i)->Gettext(), 10)));
    } catch (const std::exception&) {
      // A control that shows no parameter.
    }
  }
  return ids;
}

void CDocumentationService::DocumentNavigationEntry(IXMLDOMNode* entry, CDocumentation& writer, IVirtualMemory* memory,
                                                    LONG memoryId, const _bstr_t& progId) {
  const _bstr_t caption = CXMLUtilities::GetAttributeValue(entry, L"", L"label");
  const _bstr_t viewIdText = CXMLUtilities::GetAttributeValue(entry, L"", L"assignedApplicationViewId");
  // Opened before the view is looked up, so an entry whose view is not found still appears as a
  // list and holds its child entries. If something below throws, the list stays open, which does
  // no harm because GetDocumentation then drops the document.
  writer.PushVariableList(caption);

  const LONG viewId = static_cast<LONG>(CConversions::to_uint(viewIdText, 10));
  const _bstr_t viewText = m_UIService->GetViewLayoutDescription(m_DTMBase->GetUserInfo(), progId, memoryId, viewId);
  IXMLDOMDocument2Ptr viewLayout = GetXMLLoader()->LoadFromString(viewText, false, GetNullNamespaceManager());
  IXMLDOMNodePtr view =
      viewLayout->selectSingleNode(_bstr_t(L"//ApplicationArea/GenericView[@viewId='") + viewIdText + L"']");
  if (!view) {
    // A view outside an application area: looked up in a fresh copy of the view's layout.
    viewLayout = GetXMLLoader()->LoadFromString(viewText, false, GetNullNamespaceManager());
    view = viewLayout->selectSingleNode(_bstr_t(L"//GenericView[@viewId='") + viewIdText + L"']");
  }
  if (view) {
    // The view node found above only decides whether variables are printed; the ids are collected
    // from the whole layout text of the view.
    const std::vector<LONG> ids = CollectViewParameterIds(viewLayout);
    CDTMStateMachine* states = m_DTMBase->GetStateMachine();
    // The upload runs before the variables are inserted, so that the printed values are the ones
    // just read. Its result goes back into the flag: after one failure the remaining entries are
    // printed from the values in memory, with no further attempt and no further message.
    if (states && states->IsCommunicationState() && m_UploadBeforePrint)
      m_UploadBeforePrint = UploadParametersForOnlinePrinting(ids, memory);
    for (LONG id : ids) InsertDocumentVariable(id, memory, writer);
  }

  // Children are documented while the parent's list is open, so the lists nest as the menu does.
  IXMLDOMNodeListPtr children = entry->selectNodes(L"./Entry");
  for (LONG i = 0; children && i < children->Getlength(); ++i)
    DocumentNavigationEntry(children->Getitem(i), writer, memory, memoryId, progId);
  writer.PopVariableList();
}

bool CDocumentationService::UploadParametersForOnlinePrinting(const std::vector<LONG>& ids, IVirtualMemory* memory) {
  const CBaseException error =
      TryAndTranslate(CODE_LOCATION(L"CDocumentationService::UploadParametersForOnlinePrinting", kSourceFile), [&] {
        std::vector<LONG> reading;
        // With an optimizer, the ids that need no read are left out, and the others are all added
        // to it before the first read starts. Without one, the whole list goes on to reading.
        if (ICommunicationOptimizer* optimizer = m_Communication->GetCommunicationOptimizer()) {
          for (LONG id : ids) {
            if (!optimizer->NeedsRead(static_cast<ULONG>(id))) continue;
            optimizer->Add(static_cast<ULONG>(id));
            reading.push_back(id);
          }
        } else {
          reading = ids;
        }
        // The first read that throws ends the loop, so the ids after it are not read.
        for (LONG id : reading) ReadParameterForPrinting(id, memory);
      });
  if (!error.IsSet()) return true;
  LogException(L"CDocumentationService::UploadParametersForOnlinePrinting", error);
  FrameError(L"ERROR_UPLOAD_PRINT");
  return false;
}

void CDocumentationService::ReadParameterForPrinting(LONG id, IVirtualMemory* memory) {
  if (!memory || !memory->Contains(static_cast<ULONG>(id))) return;
  CPrimitiveParameter* parameter = memory->GetPrimitiveParameter(static_cast<ULONG>(id));
  // A parameter whose value does not expire is printed from memory without a read.
  if (parameter && parameter->GetValueExpires()) m_Communication->ReadParameter(id);
}

void CDocumentationService::InsertDocumentVariable(LONG parameterId, IVirtualMemory* memory, CDocumentation& writer) {
  // The parameter is read under the registry's critical section, as the user interface's
  // requests read it: formatting a value touches the parameter's numeric options.
  CAutoLock lock(m_Parameters ? m_Parameters->GetCriticalSection() : nullptr);
  const ULONG id = static_cast<ULONG>(parameterId);
  // Ids that are not in the memory, are not primitive or are not visible are skipped silently, so
  // a layout may name them without spoiling the document.
  if (!memory || !memory->Contains(id)) return;
  CParameterBase* base = memory->GetParameter(id);
  if (!base || base->GetKind() != PARAMETER_KIND_PRIMITIVE) return;
  auto* parameter = dynamic_cast<CPrimitiveParameter*>(base);
  if (!parameter || !parameter->IsVisible()) return;
  try {
    const LONG valueType = parameter->GetValueType();
    _bstr_t value = L"";
    // Types 60 to 63 print the language text of the current entry; if the cast fails, the value
    // stays empty but the variable is still written.
    if (valueType >= 60 && valueType <= 63) {
      auto* enumeration = dynamic_cast<CEnumParameter*>(parameter);
      if (enumeration) value = GetText(enumeration->GetValueKey());
    } else if (valueType >= 70 && valueType <= 73) {
      auto* bits = dynamic_cast<CBitEnumParameter*>(parameter);
      if (bits) {
        // The engineering value is read as a decimal number whose bits are the set entries.
        const ULONG current = CConversions::to_uint(parameter->GetEngineeringValue(), 10);
        for (ULONG i = 0; i < bits->GetEntryCount(); ++i) {
          const ULONG mask = bits->GetBitValueAt(i);
          // With a value of 5 and entries for 1, 2 and 4, the texts of 1 and 4 are printed, joined
          // by " | ". Bits without an entry are left out, and a value of 0 gives an empty text.
          if ((mask & current) == 0) continue;
          if (value.length()) value += L" | ";
          value += GetText(bits->GetEntryKey(mask));
        }
      }
    } else {
      value = parameter->GetEngineeringValue();
    }
    // Comes before the unit and the ranges, which are passed to the writer without naming a
    // variable.
    writer.AddDocumentVariable(GetText(parameter->GetLabel()), value, 0);
    const _bstr_t unit = parameter->GetUnitText();
    if (unit.length()) writer.AddUnit(unit);

    auto* numeric = dynamic_cast<CNumericParameter*>(parameter);
    // Returning here is a normal end: the variable and its unit are already written, and only the
    // ranges are left out.
    if (!numeric || !HasRanges(valueType) || numeric->IsFullRange()) return;
    bool anySet = false;
    for (const CNumericRange* range = numeric->GetRanges(); range; range = range->GetNext()) anySet |= !IsUnset(range);
    if (!anySet) return;
    for (const CNumericRange* range = numeric->GetRanges(); range; range = range->GetNext()) {
      // In a list with an unset range and one from 0 to 100, only the second is written.
      if (IsUnset(range)) continue;
      writer.AddRange(numeric->GetRangeBoundText(range, true), numeric->GetRangeBoundText(range, false));
    }
  } catch (...) {
    // The failure costs this one parameter: it is logged and the caller goes on with the next id.
    // What was already added for it, such as the value without its ranges, stays in the document.
    LogChannel(L"CDocumentationService::InsertDocumentVariable - failed to create <DocumentVariable> for Parameter", L"");
  }
}
