/*
 * Keeps the memories in a map by id and passes each memory operation on to the one selected for
 * the calling thread. The selection is looked up anew on each call: first the thread's own entry
 * for this registry, then the first selection made by whichever thread, and otherwise the call
 * ends in UnknownMemory. A memory has to be added before it can be selected. The forwarding
 * methods do not enter the critical section themselves, so a caller that needs several calls to
 * belong together holds it around them.
 */
#include "DeviceModel/Parameters.h"

#include <stdexcept>
#include <string>
#include <unordered_map>

#include "dtmbase/AutoLock.h"
#include "foundation/LanguageSupport.h"
#include "platform/win32/Utf16.h"

namespace {

// Marked noreturn so that functions with a result, such as GetSelectedMemoryId, can end in this
// call without a return statement.
[[noreturn]] void UnknownMemory() {
  throw std::runtime_error(platform::ToUtf8(GetText(L"UNKNOWN_VIRTUAL_MEMORY").wstr()));
}

// The selections that the calling thread made, one per registry, keyed by the registry's key.
struct ThreadSelection {
  // Weak, so that an entry left in a thread does not keep the key alive, and expired() tells that
  // the registry is gone.
  std::weak_ptr<const int> registry;
  IVirtualMemory* memory;
};
using ThreadSelections = std::unordered_map<const int*, ThreadSelection>;

// Each thread gets its own map on its first call, so reading and changing it needs no lock.
ThreadSelections& SelectionsOfThisThread() {
  thread_local ThreadSelections selections;
  return selections;
}

}  // namespace

// Just the address and the lifetime of the key count; the 0 in it is not read.
CParameters::CParameters() : m_SelectionKey(std::make_shared<const int>(0)) { InitializeCriticalSection(&m_Lock); }

CParameters::~CParameters() { DeleteCriticalSection(&m_Lock); }

bool CParameters::AddMemory(IVirtualMemory* memory, ULONG id) {
  if (!memory) throw std::invalid_argument("Invalid argument at CParameters::AddMemory");
  // An id already in the map keeps its memory, and the refused memory is told neither owner nor
  // id.
  if (!m_Memories.emplace(id, memory).second) return false;
  memory->SetOwner(this);
  memory->SetId(static_cast<LONG>(id));
  return true;
}

void CParameters::Select(IVirtualMemory* memory) {
  IVirtualMemory* none = nullptr;
  // Succeeds while the value is still null, so one thread wins even when two select at once. If
  // thread A selects memory 2 and thread B then selects memory 1, a thread C without a selection
  // sees memory 2.
  m_FirstSelection.compare_exchange_strong(none, memory);
  ThreadSelections& selections = SelectionsOfThisThread();
  // Registries that are gone leave their entries behind; they go here.
  for (auto entry = selections.begin(); entry != selections.end();)
    entry = entry->second.registry.expired() ? selections.erase(entry) : std::next(entry);
  selections[m_SelectionKey.get()] = ThreadSelection{m_SelectionKey, memory};
}

// GetMemory throws for an unknown id before Select runs, so the selection stays as it was.
void CParameters::SelectMemory(ULONG id) { Select(GetMemory(id)); }

// Compares names, not pointers: the given memory need not be registered itself, and the one
// selected is the registered one. The map runs in ascending id order, so the lowest id wins among
// equal names.
void CParameters::SelectMemoryByName(IVirtualMemory* memory) {
  if (!memory) UnknownMemory();
  const std::wstring name = memory->GetName().wstr();
  for (const auto& [id, registered] : m_Memories) {
    if (registered->GetName().wstr() == name) {
      Select(registered);
      return;
    }
  }
  UnknownMemory();
}

// Never answers null, since AddMemory refuses null memories.
IVirtualMemory* CParameters::GetMemory(ULONG id) {
  const auto found = m_Memories.find(id);
  if (found == m_Memories.end()) UnknownMemory();
  return found->second;
}

IVirtualMemory* CParameters::CurrentSelection() const {
  const ThreadSelections& selections = SelectionsOfThisThread();
  const auto found = selections.find(m_SelectionKey.get());
  // An entry under the key's address whose registry has expired was left by an earlier registry
  // whose key lay there.
  if (found != selections.end() && !found->second.registry.expired()) return found->second.memory;
  return m_FirstSelection.load();
}

// Turns a missing selection into an exception, which lets the forwarding methods use the pointer
// without a test.
IVirtualMemory* CParameters::Selected() const {
  IVirtualMemory* selected = CurrentSelection();
  if (!selected) UnknownMemory();
  return selected;
}

IVirtualMemory* CParameters::GetSelectedMemory() { return CurrentSelection(); }

ULONG CParameters::GetSelectedMemoryId() {
  // Searches by name as well: if memories 1 and 2 had the same name and 2 were selected, the
  // answer would be 1.
  const std::wstring name = Selected()->GetName().wstr();
  for (const auto& [id, registered] : m_Memories)
    if (registered->GetName().wstr() == name) return id;
  UnknownMemory();
}

bool CParameters::IsMemoryModified(ULONG id) {
  // Released on leaving the scope, also when GetMemory throws for an unknown id. A memory without
  // a buffer administration counts as not modified.
  CAutoLock lock(&m_Lock);
  IParameterBufferAdministration* administration = GetMemory(id)->GetBufferAdministration();
  return administration && administration->IsModified();
}

void CParameters::RegisterParameter(CParameterBase* parameter, ULONG id) { Selected()->RegisterParameter(parameter, id); }
bool CParameters::Contains(ULONG id) { return Selected()->Contains(id); }
CParameterBase* CParameters::GetParameter(ULONG id) { return Selected()->GetParameter(id); }
// The index is passed on as an id, not as a position: index 5 asks for the parameter with id 5.
CParameterBase* CParameters::GetParameterAt(ULONG index) { return Selected()->GetParameter(index); }
CPrimitiveParameter* CParameters::GetPrimitiveParameter(ULONG id) { return Selected()->GetPrimitiveParameter(id); }
const CPrimitiveParameter* CParameters::GetPrimitiveParameter(ULONG id) const {
  // Selected() gives a non-const pointer even here; the cast makes the call reach the const
  // overload.
  return static_cast<const IVirtualMemory*>(Selected())->GetPrimitiveParameter(id);
}
CPrimitiveParameter* CParameters::GetNumericParameter(ULONG id) { return Selected()->GetNumericParameter(id); }
const CPrimitiveParameter* CParameters::GetNumericParameter(ULONG id) const {
  return static_cast<const IVirtualMemory*>(Selected())->GetNumericParameter(id);
}
void CParameters::SetBuffer(CBinaryBuffer* buffer) { Selected()->SetBuffer(buffer); }
CBinaryBuffer* CParameters::GetBuffer(bool edit) { return Selected()->GetBuffer(edit); }
void CParameters::NotifyValueSet(ULONG id) { Selected()->NotifyValueSet(id); }
void CParameters::SetRawValueFromDevice(ULONG id, const BYTE* bytes) { Selected()->SetRawValueFromDevice(id, bytes); }
void CParameters::SetEventSink(CUIManager* sink) { Selected()->SetEventSink(sink); }
CUIManager* CParameters::GetEventSink() { return Selected()->GetEventSink(); }
_bstr_t CParameters::GetName() { return Selected()->GetName(); }
IParameterBufferAdministration* CParameters::GetBufferAdministration() {
  return dynamic_cast<IParameterBufferAdministration*>(Selected());
}
bool CParameters::IsOnline() { return Selected()->IsOnline(); }
ParameterIdList CParameters::GetDifferingParameters(IVirtualMemory* other) { return Selected()->GetDifferingParameters(other); }
ParameterIdList CParameters::GetModifiedParameters() { return Selected()->GetModifiedParameters(); }
void CParameters::InitializeUpdaters(IMenuBuilder* menuBuilder) { Selected()->InitializeUpdaters(menuBuilder); }
void CParameters::RunAllUpdaters() { Selected()->RunAllUpdaters(); }
ParameterIdList CParameters::GetParametersWithUpdaters() { return Selected()->GetParametersWithUpdaters(); }
ParameterIdList CParameters::GetParametersByHandling() { return Selected()->GetParametersByHandling(); }
void CParameters::FireEvent(LONG code, ULONG id) { Selected()->FireEvent(code, id); }
void CParameters::FireEvent(LONG code, const _bstr_t& id) { Selected()->FireEvent(code, id); }
// Changes the id held by the selected memory; the key under which the registry's map holds it
// stays the same.
void CParameters::SetId(LONG id) { Selected()->SetId(id); }
LONG CParameters::GetId() { return Selected()->GetId(); }
void CParameters::AddListener(const _bstr_t& progId) { Selected()->AddListener(progId); }
std::vector<_bstr_t> CParameters::GetListeners() { return Selected()->GetListeners(); }
void CParameters::SetListenerFilter(IEventListenerFilter* filter) { Selected()->SetListenerFilter(filter); }
