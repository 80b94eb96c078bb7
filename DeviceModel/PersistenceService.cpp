/*
 * Turns the contents of the online and offline memories, together with registered additional
 * items, into one XML text and restores them from it. Both directions handle the memory blocks
 * under the registry's critical section and the additional items after leaving it. Loading first
 * compares the data version, then restores the online block, the offline block and the items in
 * that order. Exceptions end inside WriteToXML and ReadFromXML: they are signalled to the frame
 * and logged, and a failed save answers an empty text.
 */
#include "DeviceModel/PersistenceService.h"

#include "DeviceModel/BinaryBuffer.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/Parameters.h"
#include "DeviceModel/VirtualMemory.h"
#include "dtmbase/AutoLock.h"
#include "dtmbase/DTMNotification.h"
#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/Conversions.h"
#include "foundation/LanguageSupport.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"

namespace {

const char kSourceFile[] = ".\\PersistenceService";
constexpr ULONG kOnlineMemory = 2;
constexpr ULONG kOfflineMemory = 1;
constexpr LONG kErrorCode = 0;

// The writing code fills in this skeleton by path, so its element names must match the paths used
// for saving and loading. The version 0 is overwritten on each save.
const wchar_t kTemplate[] =
    L"<?xml version='1.0'?>\t\t\t <DeviceModel version='0'>\t\t\t <OnlineData/>\t\t\t <OfflineData/>\t\t\t "
    L"<AdditionalData/>\t\t\t </DeviceModel>";

_bstr_t HexText(const CBinaryBuffer* buffer) {
  if (!buffer || buffer->GetLength() == 0) return L"";
  return CConversions::to_hex_string(buffer->GetData(), buffer->GetLength());
}

}  // namespace

CPersistenceService::CPersistenceService(ICommonServices* commonServices, IParameters* parameters,
                                         IDTMNotification* dtmBase)
    : m_CommonServices(commonServices), m_Parameters(parameters), m_DTMBase(dtmBase) {}

CPersistenceService::~CPersistenceService() = default;

// The name becomes both an element and an attribute name, so it has to be a valid XML name, or
// createElement fails and the whole save with it. It should also differ from names the document
// already uses, such as version, because loading searches the whole document for it.
void CPersistenceService::RegisterAdditionalData(IAdditionalData* item, const _bstr_t& name) {
  m_AdditionalData.emplace(name.length() ? name.wstr() : std::wstring(), item);
}

IAdditionalData* CPersistenceService::GetAdditionalData(const _bstr_t& name) {
  const auto found = m_AdditionalData.find(name.length() ? name.wstr() : std::wstring());
  return found == m_AdditionalData.end() ? nullptr : found->second;
}

// Raises an exception with the id when there is no registry or it answers null, so callers can use
// the result directly.
IVirtualMemory* CPersistenceService::Memory(ULONG id) {
  IVirtualMemory* memory = m_Parameters ? m_Parameters->GetMemory(id) : nullptr;
  if (!memory)
    throw CBaseException(FormatLocation(L"CPersistenceService::Memory", kSourceFile, __LINE__),
                         _bstr_t(L"No parameter memory"), CConversions::to_ulong_string(id));
  return memory;
}

_bstr_t CPersistenceService::WriteToXML() {
  _bstr_t result;
  try {
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(kTemplate, false, GetNullNamespaceManager());
    {
      // One lock around both blocks keeps other threads that respect it from changing one memory
      // between the two reads. It ends before SaveAdditionalData, so the items' GetValue runs
      // outside it.
      CAutoLock lock(m_Parameters->GetCriticalSection());
      CXMLUtilities::SetAttributeValue(document, L"/DeviceModel", L"version", CConversions::to_ulong_string(m_DataVersion));
      if (CBinaryBuffer* online = Memory(kOnlineMemory)->GetBuffer(false))
        CXMLUtilities::SetNodeValue(document, L"//OnlineData", HexText(online));
      // Saving reads the offline buffer with edit false, whereas loading fills the one with edit
      // true and then commits it.
      if (CBinaryBuffer* offline = Memory(kOfflineMemory)->GetBuffer(false))
        CXMLUtilities::SetNodeValue(document, L"//OfflineData", HexText(offline));
    }
    SaveAdditionalData(document);
    result = document->Getxml();
  } catch (...) {
    // SignalError swallows its own failures, so the log line below is still written.
    SignalError(L"PERSISTENCE_SERVICE_ERROR_SAVING_DATA");
    LogError(L"Error during saving Device Model data.");
    result = L"";
  }
  return result;
}

void CPersistenceService::SaveAdditionalData(IXMLDOMDocument2* document) {
  TryAndRethrow(CODE_LOCATION(L"CPersistenceService::SaveAdditionalData", kSourceFile), [&] {
    for (const auto& [name, item] : m_AdditionalData) {
      if (!item) continue;
      IXMLDOMElementPtr element = document->createElement(name.c_str());
      // The value goes into an attribute named like its element: an item Speed with the value 5
      // becomes an element Speed whose attribute Speed is 5.
      CXMLUtilities::SetAttributeValue(element, L".", name.c_str(), item->GetValue());
      SelectAndAppendXMLNode(document, L"//AdditionalData", element, false, false);
    }
  });
}

// Throws before the caller touches its buffer: with an expected length of 4, a stored block of 3
// bytes is refused, neither padded nor cut.
std::vector<BYTE> CPersistenceService::ReadBlock(IXMLDOMDocument2* document, const wchar_t* xpath, ULONG length) {
  const std::vector<BYTE> bytes = CConversions::to_byte_array(CXMLUtilities::GetNodeValue(document, xpath, true));
  // A block of another length comes from another layout: its bytes would land under other values.
  if (bytes.size() != length)
    throw CBaseException(FormatLocation(L"CPersistenceService::ReadBlock", kSourceFile, __LINE__),
                         _bstr_t(L"The stored block does not fit the memory"), xpath);
  return bytes;
}

void CPersistenceService::ReadFromXML(const _bstr_t& xml) {
  try {
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml, false, GetNullNamespaceManager());
    const ULONG version =
        CConversions::to_ulong(CXMLUtilities::GetAttributeValue(document, L"/DeviceModel", L"version", true));
    // Just an equal version is accepted; nothing is converted. The return comes before a memory or
    // an item is touched, and as it is no exception, the general loading error is not signalled as
    // well.
    if (version != m_DataVersion) {
      LogError(L"Error during loading Device Model data: data version mismatch or invalid data!");
      SignalError(L"PERSISTENCE_SERVICE_ERROR_DATA_VERSION_MISMATCH");
      return;
    }
    // Declared outside the locked block because it is needed again after the additional data.
    IVirtualMemory* offline = nullptr;
    {
      CAutoLock lock(m_Parameters->GetCriticalSection());
      IVirtualMemory* online = Memory(kOnlineMemory);
      CBinaryBuffer* onlineBuffer = online->GetBuffer(false);
      const std::vector<BYTE> onlineBytes = ReadBlock(document, L"//OnlineData", onlineBuffer ? onlineBuffer->GetLength() : 0);
      if (onlineBuffer) onlineBuffer->SetData(static_cast<ULONG>(onlineBytes.size()), onlineBytes.data());
      // Runs once the new bytes are in place, so that the updaters start from the restored values.
      online->RunAllUpdaters();

      offline = Memory(kOfflineMemory);
      CBinaryBuffer* offlineBuffer = offline->GetBuffer(true);
      const std::vector<BYTE> offlineBytes =
          ReadBlock(document, L"//OfflineData", offlineBuffer ? offlineBuffer->GetLength() : 0);
      if (offlineBuffer) offlineBuffer->SetData(static_cast<ULONG>(offlineBytes.size()), offlineBytes.data());
      // Comes before the commit, so that edits made by updaters belong to it.
      offline->RunAllUpdaters();
      IParameterBufferAdministration* administration = offline->GetBufferAdministration();
      administration->CommitEdit();
      // Has to follow the commit: restored bytes taken over by it would otherwise count as a
      // user's change.
      administration->ClearModified();
    }
    ReadAdditionalData(document);
    CAutoLock lock(m_Parameters->GetCriticalSection());
    // Setting the additional items may have led to new modifications since the first clearing, so
    // the mark is cleared once more, under a lock of its own.
    offline->GetBufferAdministration()->ClearModified();
  } catch (...) {
    SignalError(L"PERSISTENCE_SERVICE_ERROR_LOADING_DATA");
    LogError(L"Error during loading Device Model data.");
  }
}

void CPersistenceService::ReadAdditionalData(IXMLDOMDocument2* document) {
  TryAndRethrow(CODE_LOCATION(L"CPersistenceService::ReadAdditionalData", kSourceFile), [&] {
    for (const auto& [name, item] : m_AdditionalData) {
      if (!item) continue;
      const _bstr_t path = _bstr_t(L"//") + name.c_str();
      // An item that the document does not contain keeps its present value, for example when the
      // text was saved before that item was registered.
      if (!document->selectSingleNode(path)) continue;
      item->SetValue(CXMLUtilities::GetNodeValue(document, _bstr_t(L"//@") + name.c_str()));
    }
  });
}

// Looks at the offline memory alone: neither online data nor additional items make the answer
// true. Without a registry it is false.
bool CPersistenceService::IsModified() {
  if (!m_Parameters) return false;
  CAutoLock lock(m_Parameters->GetCriticalSection());
  IVirtualMemory* offline = m_Parameters->GetMemory(kOfflineMemory);
  return offline && offline->GetBufferAdministration()->IsModified();
}

// Clears the mark that IsModified reads. WriteToXML does not do this, so saving alone leaves the
// mark set.
void CPersistenceService::ResetModified() {
  if (!m_Parameters) return;
  CAutoLock lock(m_Parameters->GetCriticalSection());
  if (IVirtualMemory* offline = m_Parameters->GetMemory(kOfflineMemory)) offline->GetBufferAdministration()->ClearModified();
}

// Called from catch handlers, so no exception may leave it.
void CPersistenceService::LogError(const wchar_t* message) {
  try {
    IDeviceModelLogger* logger = m_CommonServices ? m_CommonServices->GetLogger() : nullptr;
    if (logger) logger->Log(kErrorCode, message, L"");
  } catch (...) {
    // Nothing is left to report a failing log channel to.
  }
}

void CPersistenceService::SignalError(const wchar_t* key) {
  try {
    // GetText is inside the try too, so a failing text lookup also ends in the log and not in the
    // caller.
    if (m_DTMBase) m_DTMBase->SignalError(GetText(key));
  } catch (...) {
    LogError(L"Error message could not reach the frame.");
  }
}
