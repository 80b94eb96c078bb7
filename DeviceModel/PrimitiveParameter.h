// CPrimitiveParameter: a parameter with one stored value. The value lives in the memory's byte
// buffer behind the parameter's value wrapper; the parameter adds the presentation and transfer
// attributes, the dependency rules (updaters) that run when the value is set, an optional
// validator, observers, and the device methods that run around edits, reads and writes
// (IParameterAction). The typed parameters derive from it.
#pragma once

#include <functional>
#include <vector>

#include "DeviceModel/ParameterBase.h"

class CUpdaterBase;
class CPrimitiveParameter;
class IMenuBuilder;
class IOperations;

// The device methods run around a parameter's edit, read and write; id 0 means none.
class IParameterAction {
 public:
  virtual ~IParameterAction() = default;
  virtual void SetPreEditAction(LONG methodId, IOperations* operations) = 0;
  virtual LONG GetPreEditAction() = 0;
  virtual void SetPostEditAction(LONG methodId, IOperations* operations) = 0;
  virtual LONG GetPostEditAction() = 0;
  virtual void SetPreReadAction(LONG methodId) = 0;
  virtual LONG GetPreReadAction() = 0;
  virtual void SetPreWriteAction(LONG methodId) = 0;
  virtual LONG GetPreWriteAction() = 0;
  virtual void SetPostReadAction(LONG methodId) = 0;
  virtual LONG GetPostReadAction() = 0;
  virtual void SetPostWriteAction(LONG methodId) = 0;
  virtual LONG GetPostWriteAction() = 0;
};

// Told after every typed or raw write of the parameters it observes.
class IParameterObserver {
 public:
  virtual ~IParameterObserver() = default;
  virtual void OnValueSet(LONG parameterId, LONG memoryId) = 0;
  virtual void OnRawValueSet(LONG parameterId, LONG memoryId) = 0;
};

// Checks a parameter's value after it was set.
class IParameterValidator {
 public:
  virtual ~IParameterValidator() = default;
  // True when the value is acceptable; otherwise the message says why.
  virtual bool Check(CPrimitiveParameter* parameter, _bstr_t& message) = 0;
  // The final answer after a failed check.
  virtual bool Resolve(CPrimitiveParameter* parameter) = 0;
};

// Handling codes.
inline constexpr LONG PARAMETER_HANDLING_READ_ONLY = 0;
inline constexpr LONG PARAMETER_HANDLING_WRITE_ONLY = 1;
inline constexpr LONG PARAMETER_HANDLING_READ_WRITE = 2;
inline constexpr LONG PARAMETER_HANDLING_NONE = 3;

class CPrimitiveParameter : public CParameterBase, public IParameterAction {
 public:
  CPrimitiveParameter(IVirtualMemory* memory, LONG id);
  // Deletes the value wrapper, the updaters and the validator.
  ~CPrimitiveParameter() override;

  // Stores the bytes through the value wrapper (edit copy and base buffer) when they differ from
  // the stored ones and runs the raw-set handling, raising 130 when it answers true; equal bytes
  // run the handling (without event) only when the value was not available before.
  void SetRawValue(const BYTE* bytes) override;
  ULONG GetSize() override;
  const BYTE* GetRawValue() override;
  const BYTE* GetRawValueDirect() override;

  virtual LONG GetValueType() { return m_ValueType; }
  // The parameter owns what it is given.
  virtual void AddUpdater(CUpdaterBase* updater);
  virtual void SetValidator(IParameterValidator* validator);
  // After a typed write: runs the updaters (when enabled), the validator and the observers;
  // true exactly when the parameter has updaters.
  virtual bool OnValueSet();
  // The same after a raw write; a failed validation is written to the log.
  virtual bool OnRawValueSet();
  virtual _bstr_t GetUnit() { return m_Unit; }
  virtual void ResetToDefault() = 0;
  // True without validator or while it is disabled; otherwise the validator's check, whose failure
  // counts only when failures are final (then the validator resolves).
  virtual bool Validate(_bstr_t& message);

  CValueWrapper* GetValueWrapper() override { return m_ValueWrapper; }
  // The language text of the unit key; without one, from the unit parameter: the language text of
  // its current value's entry when it is enumerated, else its engineering value; otherwise empty.
  _bstr_t GetUnitText() override;

  // The two edit setters raise event 110 once notification is enabled; the others are silent.
  void SetPreEditAction(LONG methodId, IOperations* operations) override;
  LONG GetPreEditAction() override { return m_PreEditAction; }
  void SetPostEditAction(LONG methodId, IOperations* operations) override;
  LONG GetPostEditAction() override { return m_PostEditAction; }
  void SetPreReadAction(LONG methodId) override { m_PreReadAction = methodId; }
  LONG GetPreReadAction() override { return m_PreReadAction; }
  void SetPreWriteAction(LONG methodId) override { m_PreWriteAction = methodId; }
  LONG GetPreWriteAction() override { return m_PreWriteAction; }
  void SetPostReadAction(LONG methodId) override { m_PostReadAction = methodId; }
  LONG GetPostReadAction() override { return m_PostReadAction; }
  void SetPostWriteAction(LONG methodId) override { m_PostWriteAction = methodId; }
  LONG GetPostWriteAction() override { return m_PostWriteAction; }

  // Each raises event 110 after the change once notification is enabled, also without a change.
  void SetHandling(LONG handling);
  void SetVisible(bool visible);
  void SetDynamic(bool dynamic);
  void SetUnit(const _bstr_t& key);

  void SetExtraFlags(LONG flags) { m_ExtraFlags = flags; }
  void SetValueAvailable(bool available) { m_ValueAvailable = available; }
  void SetUnitParameter(CPrimitiveParameter* unitParameter) { m_UnitParameter = unitParameter; }
  void SetUpdatersEnabled(bool enabled) { m_UpdatersEnabled = enabled; }
  void SetValidatorEnabled(bool enabled) { m_ValidatorEnabled = enabled; }
  // With final failures a failed check is answered by the validator's Resolve (off by default).
  void SetValidatorFailureFinal(bool isFinal) { m_ValidatorFailureFinal = isFinal; }
  // Not owned; told after every write.
  void AddObserver(IParameterObserver* observer) { m_Observers.push_back(observer); }
  // Not owned; events 100 for the parameter's new device values go to its dependents too.
  void AddDependent(CPrimitiveParameter* dependent) { m_Dependents.push_back(dependent); }

  bool IsValueAvailable() const { return m_ValueAvailable; }
  LONG GetHandling() const { return m_Handling; }
  bool IsVisible() const { return m_Visible; }
  bool IsDynamic() const { return m_Dynamic; }
  LONG GetExtraFlags() const { return m_ExtraFlags; }
  CPrimitiveParameter* GetUnitParameter() const { return m_UnitParameter; }
  IOperations* GetOperations() const { return m_Operations; }
  const std::vector<CPrimitiveParameter*>& GetDependents() const { return m_Dependents; }
  const std::vector<CUpdaterBase*>& GetUpdaters() const { return m_Updaters; }
  bool HasUpdaters() const { return !m_Updaters.empty(); }
  bool AreUpdatersEnabled() const { return m_UpdatersEnabled; }
  bool IsValidatorEnabled() const { return m_ValidatorEnabled; }
  ULONG GetUpdateOrder() const { return m_UpdateOrder; }
  // 0: the command data assembly reverses the value's bytes for the device.
  LONG GetKeepByteOrder() const { return m_KeepByteOrder; }

  // False while updaters are disabled; otherwise hands every updater the menu builder, runs it
  // once and answers true.
  bool InitializeUpdaters(IMenuBuilder* menuBuilder);
  // Run every updater in order, while updaters are enabled.
  void RunUpdatersOnValueSet();
  void RunUpdatersOnRawValueSet();
  // Run the pre-edit or post-edit method for the memory's first listener; true (also without a
  // method or operations) when the edit may go on. A failure is logged and answers false.
  bool ExecutePreEditAction();
  bool ExecutePostEditAction();

 protected:
  // The value-set handling of OnValueSet (raw false) and OnRawValueSet (raw true), with a step of
  // the class's own between the updaters and the validator.
  bool HandleValueSet(bool raw, const std::function<void()>& afterUpdaters);
  // For the typed constructors.
  void SetValueType(LONG valueType) { m_ValueType = valueType; }
  // Takes ownership; the wrapper has reserved the value's bytes in the memory.
  void SetValueWrapper(CValueWrapper* wrapper);
  void SetKeepByteOrder(LONG keep) { m_KeepByteOrder = keep; }

 private:
  CValueWrapper& Wrapper();
  void NotifyObservers(bool raw);
  bool ExecuteEditAction(LONG methodId, const wchar_t* location);

  LONG m_ValueType = 0;
  CValueWrapper* m_ValueWrapper = nullptr;
  std::vector<CUpdaterBase*> m_Updaters;
  IParameterValidator* m_Validator = nullptr;
  bool m_UpdatersEnabled = true;
  bool m_ValidatorEnabled = true;
  bool m_ValidatorFailureFinal = false;
  LONG m_PreEditAction = 0;
  LONG m_PostEditAction = 0;
  LONG m_PreReadAction = 0;
  LONG m_PreWriteAction = 0;
  LONG m_PostReadAction = 0;
  LONG m_PostWriteAction = 0;
  bool m_Dynamic = false;
  std::vector<CPrimitiveParameter*> m_Dependents;
  LONG m_Handling = PARAMETER_HANDLING_READ_WRITE;
  bool m_Visible = true;
  _bstr_t m_Unit;
  CPrimitiveParameter* m_UnitParameter = nullptr;
  LONG m_ExtraFlags = 0;
  IOperations* m_Operations = nullptr;
  bool m_ValueAvailable = true;
  std::vector<IParameterObserver*> m_Observers;
  ULONG m_UpdateOrder = 0;
  LONG m_KeepByteOrder = 1;
};
