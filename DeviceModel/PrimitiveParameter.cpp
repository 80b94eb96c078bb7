/*
 * Puts a parameter's value into its value wrapper and runs everything that depends on a write. A
 * raw write passes from SetRawValue through OnRawValueSet into HandleValueSet, which runs the
 * updaters, the validator and the observers in that order; OnValueSet enters the same path for
 * typed writes. A wrapper must be attached with SetValueWrapper before the size or the bytes are
 * asked for. The attribute setters report through NotifyAttributesChanged, and the edit actions
 * run device methods through the operations object kept with the method ids.
 */
#include "DeviceModel/PrimitiveParameter.h"

#include <cstring>
#include <stdexcept>

#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/Operations.h"
#include "DeviceModel/UpdaterBase.h"
#include "DeviceModel/ValueWrapper.h"
#include "DeviceModel/VirtualMemory.h"
#include "foundation/CatchCascade.h"
#include "foundation/LanguageSupport.h"
#include "foundation/Logger.h"

CPrimitiveParameter::CPrimitiveParameter(IVirtualMemory* memory, LONG id)
    : CParameterBase(PARAMETER_KIND_PRIMITIVE, memory, id) {}

// The unit parameter, dependents, observers and operations are borrowed, so they are left alone
// here.
CPrimitiveParameter::~CPrimitiveParameter() {
  delete m_ValueWrapper;
  for (CUpdaterBase* updater : m_Updaters) delete updater;
  delete m_Validator;
}

// Turns use before a wrapper is attached into a logic_error instead of a null dereference; the raw
// accessors and GetSize rely on it.
CValueWrapper& CPrimitiveParameter::Wrapper() {
  if (!m_ValueWrapper) throw std::logic_error("Parameter without a value wrapper");
  return *m_ValueWrapper;
}

void CPrimitiveParameter::SetValueWrapper(CValueWrapper* wrapper) {
  // Passing the wrapper already held must not delete it, or the member would be left pointing at
  // freed memory.
  if (wrapper == m_ValueWrapper) return;
  delete m_ValueWrapper;
  m_ValueWrapper = wrapper;
}

// The caller must supply at least GetSize() bytes, because the comparison reads that many and no
// length is passed.
void CPrimitiveParameter::SetRawValue(const BYTE* bytes) {
  if (!bytes) throw std::invalid_argument("Invalid argument at CPrimitiveParameter::SetRawValue");
  CValueWrapper& wrapper = Wrapper();
  const bool wasAvailable = m_ValueAvailable;
  // Set before the handling runs, so updaters and observers already see the value as available;
  // the old state is kept for the equal-bytes case below.
  m_ValueAvailable = true;
  if (std::memcmp(bytes, GetRawValue(), wrapper.GetSize()) != 0) {
    wrapper.SetRaw(bytes);
    // OnRawValueSet stands first so that the handling runs even without a memory; the event
    // follows only when it answers true, which here means the parameter has updaters.
    if (OnRawValueSet() && GetMemory()) GetMemory()->FireEvent(PARAMETER_EVENT_VALUE_CHANGED, static_cast<ULONG>(GetId()));
  } else if (!wasAvailable) {
    OnRawValueSet();
  }
}

ULONG CPrimitiveParameter::GetSize() { return Wrapper().GetSize(); }

const BYTE* CPrimitiveParameter::GetRawValue() { return GetRawValueDirect(); }

const BYTE* CPrimitiveParameter::GetRawValueDirect() { return Wrapper().GetRawPointer(); }

void CPrimitiveParameter::AddUpdater(CUpdaterBase* updater) {
  if (updater) m_Updaters.push_back(updater);
}

void CPrimitiveParameter::SetValidator(IParameterValidator* validator) {
  if (validator == m_Validator) return;
  delete m_Validator;
  m_Validator = validator;
}

void CPrimitiveParameter::NotifyObservers(bool raw) {
  const LONG memoryId = GetMemory() ? GetMemory()->GetId() : 0;
  // By index: an observer may add observers.
  for (size_t i = 0; i < m_Observers.size(); ++i) {
    if (raw)
      m_Observers[i]->OnRawValueSet(GetId(), memoryId);
    else
      m_Observers[i]->OnValueSet(GetId(), memoryId);
  }
}

// The answer is about the existence of updaters, not whether they ran: with one updater and
// updaters disabled nothing is run, yet true is returned. A failed validation does not stop the
// observers from being told.
bool CPrimitiveParameter::HandleValueSet(bool raw, const std::function<void()>& afterUpdaters) {
  const bool hasUpdaters = HasUpdaters();
  if (hasUpdaters) {
    if (raw)
      RunUpdatersOnRawValueSet();
    else
      RunUpdatersOnValueSet();
  }
  if (afterUpdaters) afterUpdaters();
  if (m_Validator) {
    _bstr_t message(L"");
    // After a raw write a failed validation is only written to the log.
    if (!Validate(message) && raw) GetLogger()->Write(message);
  }
  NotifyObservers(raw);
  return hasUpdaters;
}

bool CPrimitiveParameter::OnValueSet() { return HandleValueSet(false, nullptr); }

bool CPrimitiveParameter::OnRawValueSet() { return HandleValueSet(true, nullptr); }

bool CPrimitiveParameter::Validate(_bstr_t& message) {
  if (!m_Validator || !m_ValidatorEnabled) return true;
  if (m_Validator->Check(this, message)) return true;
  // A failed check still passes unless failures are final; only then can Resolve turn the result
  // into false.
  return m_ValidatorFailureFinal ? m_Validator->Resolve(this) : true;
}

_bstr_t CPrimitiveParameter::GetUnitText() {
  if (m_Unit.length() > 0) return GetText(m_Unit);
  if (m_UnitParameter) {
    const LONG type = m_UnitParameter->GetValueType();
    // Types 60 to 63 are looked up as enumerated; if the cast fails, the engineering value below
    // is used instead.
    if (type >= 60 && type <= 63)
      if (CEnumParameter* enumerated = dynamic_cast<CEnumParameter*>(m_UnitParameter)) return GetText(enumerated->GetValueKey());
    return m_UnitParameter->GetEngineeringValue();
  }
  return L"";
}

void CPrimitiveParameter::SetPreEditAction(LONG methodId, IOperations* operations) {
  m_PreEditAction = methodId;
  // Both edit actions share this one pointer, so the operations given last serve the pre-edit and
  // the post-edit method alike.
  m_Operations = operations;
  NotifyAttributesChanged();
}

void CPrimitiveParameter::SetPostEditAction(LONG methodId, IOperations* operations) {
  m_PostEditAction = methodId;
  m_Operations = operations;
  NotifyAttributesChanged();
}

void CPrimitiveParameter::SetHandling(LONG handling) {
  m_Handling = handling;
  NotifyAttributesChanged();
}

void CPrimitiveParameter::SetVisible(bool visible) {
  m_Visible = visible;
  NotifyAttributesChanged();
}

void CPrimitiveParameter::SetDynamic(bool dynamic) {
  m_Dynamic = dynamic;
  NotifyAttributesChanged();
}

void CPrimitiveParameter::SetUnit(const _bstr_t& key) {
  m_Unit = key;
  NotifyAttributesChanged();
}

bool CPrimitiveParameter::InitializeUpdaters(IMenuBuilder* menuBuilder) {
  if (!m_UpdatersEnabled) return false;
  // The menu builder is handed over before the updater's first run, one updater after the other.
  for (size_t i = 0; i < m_Updaters.size(); ++i) {
    m_Updaters[i]->SetMenuBuilder(menuBuilder);
    m_Updaters[i]->OnValueSet();
  }
  return true;
}

void CPrimitiveParameter::RunUpdatersOnValueSet() {
  if (!m_UpdatersEnabled) return;
  for (size_t i = 0; i < m_Updaters.size(); ++i) m_Updaters[i]->OnValueSet();
}

void CPrimitiveParameter::RunUpdatersOnRawValueSet() {
  if (!m_UpdatersEnabled) return;
  for (size_t i = 0; i < m_Updaters.size(); ++i) m_Updaters[i]->OnRawValueSet();
}

bool CPrimitiveParameter::ExecutePreEditAction() {
  return ExecuteEditAction(GetPreEditAction(), L"CPrimitiveParameter::ExecutePreEditAction");
}

bool CPrimitiveParameter::ExecutePostEditAction() {
  return ExecuteEditAction(GetPostEditAction(), L"CPrimitiveParameter::ExecutePostEditAction");
}

bool CPrimitiveParameter::ExecuteEditAction(LONG methodId, const wchar_t* function) {
  if (!m_Operations || methodId == 0) return true;
  // Stays false until the method has answered, so an exception cannot let the edit go on.
  bool result = false;
  const CBaseException failure = TryAndTranslate(CodeLocation{function, ".\\PrimitiveParameter", __LINE__}, [&] {
    // The method runs for the user interface that listens first to the memory.
    _bstr_t listener(L"");
    if (IVirtualMemory* memory = GetMemory()) {
      const std::vector<_bstr_t> listeners = memory->GetListeners();
      if (!listeners.empty()) listener = listeners.front();
    }
    result = m_Operations->ExecuteMethod(methodId, listener);
  });
  if (failure.IsSet()) {
    LogException(L"", failure);
    return false;
  }
  return result;
}
