/*
 * Keeps parameters in a map by id and handles lookups, parameter events and the edit copy of the
 * value bytes around it. Registered parameters, replaced ones included, live until the destructor.
 * Device values come in through SetRawValueFromDevice and user changes are reported through
 * NotifyValueSet; both raise their events through FireEvent, which sends nothing until an event
 * sink is set. CommitEdit and RevertEdit need an earlier BeginEdit and otherwise answer false. No
 * method here enters a lock: GetLock only hands out the owner's critical section.
 */
#include "DeviceModel/VirtualMemory.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <set>
#include <stdexcept>

#include "DeviceModel/BinaryBuffer.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/Parameters.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/ValueWrapper.h"
#include "dtmbase/UIManager.h"
#include "foundation/Conversions.h"
#include "foundation/LanguageSupport.h"
#include "platform/com/Format.h"
#include "platform/win32/Utf16.h"

namespace {
constexpr ULONG kUnknownAddress = 0xFFFFFFFFu;  // id -1: a parameter without a known address
}  // namespace

CVirtualMemory::CVirtualMemory(CBinaryBuffer* buffer, ICommonServices* commonServices, const _bstr_t& name, bool online)
    : m_BaseBuffer(buffer ? buffer : new CBinaryBuffer()),
      m_OwnsBaseBuffer(buffer == nullptr),
      m_Name(name),
      m_CommonServices(commonServices),
      m_Online(online) {}

CVirtualMemory::~CVirtualMemory() {
  // A parameter registered twice is deleted once.
  std::set<CParameterBase*> deleted;
  for (const auto& [id, parameter] : m_Parameters)
    if (deleted.insert(parameter).second) delete parameter;
  // Shares the set with the loop above, because a parameter replaced under one id may still be
  // registered under another.
  for (CParameterBase* parameter : m_ReplacedParameters)
    if (deleted.insert(parameter).second) delete parameter;
  if (m_OwnsBaseBuffer) delete m_BaseBuffer;
  delete m_EditCopy;
}

// Does nothing without common services. The cast shows the unknown address 0xFFFFFFFF as -1.
void CVirtualMemory::LogParameterMessage(LONG levelCode, const wchar_t* message, const wchar_t* key, ULONG id) const {
  if (!m_CommonServices) return;
  // The language text is a format for the id; the typed formatter cannot misread a translation's
  // placeholders.
  const std::wstring extra = platform::FormatW(GetText(key).wstr(), static_cast<LONG>(id));
  m_CommonServices->GetLogger()->Log(levelCode, message, extra.c_str());
}

// The parameter must not be null: the loops over the entries call GetKind() on it unchecked.
void CVirtualMemory::RegisterParameter(CParameterBase* parameter, ULONG id) {
  const auto found = m_Parameters.find(id);
  if (found != m_Parameters.end()) {
    if (id == kUnknownAddress)
      LogParameterMessage(CDeviceModelLogger::kWarning,
                          L"Parameter with unknwon address used. Is this is a local varisble in a method?",
                          L"PARAMETER_ID_DUPLICATE", id);
    else
      LogParameterMessage(CDeviceModelLogger::kError, L"Access violation!", L"PARAMETER_ID_DUPLICATE", id);
    // Registering the same object again under its id displaces nothing, so only a different one
    // moves to the replaced list.
    if (found->second != parameter) m_ReplacedParameters.push_back(found->second);
    found->second = parameter;
  } else {
    m_Parameters.emplace(id, parameter);
  }
  // Counts replacements too: registering ids 0, 1 and 1 gives a count of 3 with two entries in the
  // map.
  ++m_RegistrationCount;
}

bool CVirtualMemory::Contains(ULONG id) { return m_Parameters.count(id) != 0; }

CParameterBase* CVirtualMemory::GetParameter(ULONG id) {
  const auto found = m_Parameters.find(id);
  if (found == m_Parameters.end()) {
    LogParameterMessage(CDeviceModelLogger::kError, L"Access violation!", L"PARAMETER_ID_NOT_FOUND", id);
    return nullptr;
  }
  return found->second;
}

// The index is looked up as an id, not as a position. With only ids 5 and 6 registered the count
// is 2, so index 0 answers null and index 5 throws. A gap is not logged, unlike in GetParameter.
CParameterBase* CVirtualMemory::GetParameterAt(ULONG index) {
  if (index >= m_RegistrationCount) throw std::out_of_range(platform::ToUtf8(GetText(L"INVALID_INDEX").wstr()));
  const auto found = m_Parameters.find(index);
  return found != m_Parameters.end() ? found->second : nullptr;
}

CPrimitiveParameter* CVirtualMemory::FindPrimitiveParameter(ULONG id) const {
  const auto found = m_Parameters.find(id);
  if (found == m_Parameters.end()) {
    LogParameterMessage(CDeviceModelLogger::kError, L"Access violation!", L"PARAMETER_ID_NOT_FOUND", id);
    throw std::runtime_error("Parameter is unknown");
  }
  if (found->second->GetKind() != PARAMETER_KIND_PRIMITIVE) {
    LogParameterMessage(CDeviceModelLogger::kError, L"Type violation!", L"PARAMETER_ID_NOT_FOUND", id);
    throw std::runtime_error("Parameter is not of type primitive");
  }
  // An entry of kind 1 that is no primitive parameter object is not taken for one.
  CPrimitiveParameter* primitive = dynamic_cast<CPrimitiveParameter*>(found->second);
  if (!primitive) throw std::runtime_error("Parameter is unknown");
  return primitive;
}

CPrimitiveParameter* CVirtualMemory::GetPrimitiveParameter(ULONG id) { return FindPrimitiveParameter(id); }

const CPrimitiveParameter* CVirtualMemory::GetPrimitiveParameter(ULONG id) const { return FindPrimitiveParameter(id); }

// An unknown id, another kind, a missing wrapper and a wrapper that is not numeric all end in the
// same plain exception, without a log line.
CPrimitiveParameter* CVirtualMemory::GetNumericParameter(ULONG id) {
  const auto found = m_Parameters.find(id);
  CPrimitiveParameter* primitive = nullptr;
  if (found != m_Parameters.end() && found->second->GetKind() == PARAMETER_KIND_PRIMITIVE)
    primitive = dynamic_cast<CPrimitiveParameter*>(found->second);
  if (!primitive || !primitive->GetValueWrapper() || !primitive->GetValueWrapper()->IsNumeric()) throw std::exception();
  return primitive;
}

const CPrimitiveParameter* CVirtualMemory::GetNumericParameter(ULONG id) const {
  // The cast is harmless to a const memory, as the other overload only reads the map.
  return const_cast<CVirtualMemory*>(this)->GetNumericParameter(id);
}

CBinaryBuffer* CVirtualMemory::GetBuffer(bool edit) { return edit && m_EditCopy ? m_EditCopy : m_BaseBuffer; }

void CVirtualMemory::NotifyValueSet(ULONG id) {
  CParameterBase* parameter = GetParameter(id);
  if (!parameter || parameter->GetKind() != PARAMETER_KIND_PRIMITIVE) return;
  CPrimitiveParameter* primitive = dynamic_cast<CPrimitiveParameter*>(parameter);
  // OnValueSet runs before the event, so listeners are told after the parameter's own handling is
  // done; its answer decides whether the event goes out.
  if (primitive && primitive->OnValueSet()) FireEvent(PARAMETER_EVENT_VALUE_CHANGED, id);
}

void CVirtualMemory::SetRawValueFromDevice(ULONG id, const BYTE* bytes) {
  CPrimitiveParameter* parameter = GetPrimitiveParameter(id);
  if (!bytes) throw std::invalid_argument("Invalid argument at CVirtualMemory::SetRawValueFromDevice");
  CValueWrapper* wrapper = parameter->GetValueWrapper();
  // The caller's bytes must hold at least this many, as the comparison below reads that far.
  const ULONG size = wrapper ? wrapper->GetSize() : parameter->GetSize();
  // Has to come before SetRawValue, which replaces the old bytes.
  const bool unchanged = std::memcmp(bytes, parameter->GetRawValue(), size) == 0;
  parameter->SetRawValue(bytes);
  parameter->SetTimeStamp(CParameterBase::CurrentTimeStamp());
  // Without a sink the value and time stamp are still stored; only the events are left out.
  if (!m_EventSink) return;
  FireEvent(PARAMETER_EVENT_VALUE_FROM_DEVICE, id);
  // The parameter's own event goes out even for an equal value, but its dependents hear only of a
  // change.
  if (unchanged) return;
  for (CPrimitiveParameter* dependent : parameter->GetDependents())
    FireEvent(PARAMETER_EVENT_VALUE_FROM_DEVICE, static_cast<ULONG>(dependent->GetId()));
}

CRITICAL_SECTION* CVirtualMemory::GetLock() { return m_Owner ? m_Owner->GetCriticalSection() : nullptr; }

std::vector<CPrimitiveParameter*> CVirtualMemory::PrimitiveParameters() const {
  std::vector<CPrimitiveParameter*> primitives;
  for (const auto& [id, parameter] : m_Parameters) {
    if (parameter->GetKind() != PARAMETER_KIND_PRIMITIVE) continue;
    if (CPrimitiveParameter* primitive = dynamic_cast<CPrimitiveParameter*>(parameter)) primitives.push_back(primitive);
  }
  return primitives;
}

ParameterIdList CVirtualMemory::GetDifferingParameters(IVirtualMemory* other) {
  if (!other) throw std::invalid_argument("Invalid argument at CVirtualMemory::GetDifferingParameters");
  ParameterIdList ids;
  for (const auto& [id, parameter] : m_Parameters) {
    if (parameter->GetKind() != PARAMETER_KIND_PRIMITIVE) continue;
    CPrimitiveParameter* primitive = dynamic_cast<CPrimitiveParameter*>(parameter);
    if (!primitive) continue;
    // The other memory needs a primitive parameter under each of these ids: a missing one throws
    // and ends the comparison. Ids that exist only in the other memory are not reported.
    CPrimitiveParameter* counterpart = other->GetPrimitiveParameter(id);
    if (!primitive->GetValueWrapper()->IsEqual(counterpart->GetValueWrapper())) ids.push_back(id);
  }
  return ids;
}

ParameterIdList CVirtualMemory::GetModifiedParameters() {
  ParameterIdList ids;
  // Without an edit session there is nothing to compare with, so the list is empty.
  if (!m_EditCopy) return ids;
  for (const auto& [id, parameter] : m_Parameters) {
    if (parameter->GetKind() != PARAMETER_KIND_PRIMITIVE) continue;
    CPrimitiveParameter* primitive = dynamic_cast<CPrimitiveParameter*>(parameter);
    if (primitive && !primitive->GetValueWrapper()->IsEqualToEditCopy()) ids.push_back(id);
  }
  return ids;
}

void CVirtualMemory::InitializeUpdaters(IMenuBuilder* menuBuilder) {
  for (CPrimitiveParameter* primitive : PrimitiveParameters())
    if (primitive->AreUpdatersEnabled()) primitive->InitializeUpdaters(menuBuilder);
}

// Goes in ascending id order; the update-order number counts only in GetParametersWithUpdaters.
void CVirtualMemory::RunAllUpdaters() {
  for (CPrimitiveParameter* primitive : PrimitiveParameters())
    if (primitive->AreUpdatersEnabled()) primitive->RunUpdatersOnValueSet();
}

ParameterIdList CVirtualMemory::GetParametersWithUpdaters() {
  std::vector<CPrimitiveParameter*> withUpdaters;
  for (CPrimitiveParameter* primitive : PrimitiveParameters())
    if (primitive->HasUpdaters()) withUpdaters.push_back(primitive);
  // The input is in ascending id order and a stable sort keeps it among equals: ids 4, 7 and 9
  // with order numbers 2, 1 and 1 come out as 7, 9, 4.
  std::stable_sort(withUpdaters.begin(), withUpdaters.end(), [](const CPrimitiveParameter* a, const CPrimitiveParameter* b) {
    return a->GetUpdateOrder() < b->GetUpdateOrder();
  });
  ParameterIdList ids;
  for (const CPrimitiveParameter* primitive : withUpdaters) ids.push_back(static_cast<ULONG>(primitive->GetId()));
  return ids;
}

ParameterIdList CVirtualMemory::GetParametersByHandling() {
  ParameterIdList ids;
  for (const auto& [id, parameter] : m_Parameters) {
    if (parameter->GetKind() != PARAMETER_KIND_PRIMITIVE) continue;
    const CPrimitiveParameter* primitive = dynamic_cast<CPrimitiveParameter*>(parameter);
    if (primitive && (primitive->GetHandling() == PARAMETER_HANDLING_READ_ONLY ||
                      primitive->GetHandling() == PARAMETER_HANDLING_READ_WRITE))
      ids.push_back(id);
  }
  return ids;
}

// The caller must have checked the event sink, which is used here unchecked. A null filterId
// bypasses the filter. A listener added twice is notified twice.
void CVirtualMemory::SendToListeners(LONG code, const _bstr_t& text, const ULONG* filterId) {
  // A copy: a listener added while the events go out receives the next ones.
  const std::vector<_bstr_t> listeners = m_Listeners;
  for (const _bstr_t& progId : listeners) {
    if (filterId && m_ListenerFilter && !m_ListenerFilter->IsAccepted(*filterId, progId)) continue;
    m_EventSink->NotifyControl(progId, code, text);
  }
}

void CVirtualMemory::FireEvent(LONG code, ULONG id) {
  if (!m_EventSink) return;
  // Unsigned, so id 0xFFFFFFFF goes out as 4294967295, not -1.
  SendToListeners(code, platform::FormatW(L"%u", id).c_str(), &id);
}

void CVirtualMemory::FireEvent(LONG code, const _bstr_t& id) {
  if (!m_EventSink) return;
  ULONG number;
  // Only the conversion is inside the try: an exception thrown while the event is being sent is
  // not taken for a text that is no number.
  try {
    number = CConversions::to_uint(id, 10);
  } catch (const std::exception&) {
    SendToListeners(code, id, nullptr);
    return;
  }
  FireEvent(code, number);
}

void CVirtualMemory::BeginEdit() {
  delete m_EditCopy;
  // Cleared at once, so that a failed copy below leaves no session open instead of a dangling
  // pointer.
  m_EditCopy = nullptr;
  if (!m_BaseBuffer) return;
  CBinaryBuffer* copy = new CBinaryBuffer();
  try {
    copy->Assign(*m_BaseBuffer);
  } catch (...) {
    delete copy;
    throw;
  }
  // Taken over only after the copy has succeeded.
  m_EditCopy = copy;
}

bool CVirtualMemory::RevertEdit() {
  if (!m_EditCopy) return false;
  BeginEdit();
  return true;
}

bool CVirtualMemory::CommitEdit() {
  if (!m_EditCopy || !m_BaseBuffer) return false;
  // Must be asked before the copy, since afterwards both buffers are equal and the answer would be
  // false.
  const bool changed = HasUncommittedChanges();
  m_BaseBuffer->Assign(*m_EditCopy);
  // Only ever set here: a later commit without changes leaves the flag on until ClearModified.
  if (changed) m_Modified = true;
  return changed;
}

bool CVirtualMemory::HasUncommittedChanges() {
  if (!m_EditCopy || !m_BaseBuffer) return false;
  return !m_EditCopy->IsEqual(*m_BaseBuffer);
}

CBinaryBuffer* CVirtualMemory::CurrentBuffer() { return m_EditCopy ? m_EditCopy : m_BaseBuffer; }

void CVirtualMemory::CopyOut(CBinaryBuffer* target) {
  CBinaryBuffer* current = CurrentBuffer();
  if (!target || !current) throw std::invalid_argument("Invalid argument at CVirtualMemory::CopyOut");
  target->Assign(*current);
}

// During a session the source lands in the edit copy and reaches the base buffer only with
// CommitEdit; without one it overwrites the base buffer directly and leaves the modified flag as
// it was.
void CVirtualMemory::CopyIn(const CBinaryBuffer* source) {
  CBinaryBuffer* current = CurrentBuffer();
  if (!source || !current) throw std::invalid_argument("Invalid argument at CVirtualMemory::CopyIn");
  current->Assign(*source);
}
