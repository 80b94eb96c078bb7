// ILocalVariableAccess / CMethodVariableVM: the memory that holds a method run's local variables,
// looked up by name. Method bodies create them through a parameter factory on this memory.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DeviceModel/VirtualMemory.h"

class ILocalVariableAccess {
 public:
  virtual ~ILocalVariableAccess() = default;
  // Null, after a log line, for an unknown name.
  virtual CParameterBase* GetVariable(const _bstr_t& name) = 0;
  // As the memory's GetPrimitiveParameter / GetNumericParameter, with their failures; null after
  // a log line for an unknown name.
  virtual CPrimitiveParameter* GetPrimitiveVariable(const _bstr_t& name) = 0;
  virtual CPrimitiveParameter* GetNumericVariable(const _bstr_t& name) = 0;
};

class CMethodVariableVM : public CVirtualMemory, public ILocalVariableAccess {
 public:
  // An offline memory on the buffer (not owned).
  CMethodVariableVM(CBinaryBuffer* buffer, ICommonServices* commonServices, const _bstr_t& name);
  ~CMethodVariableVM() override;

  // The first variable of a name is registered; a later one with the same name is not (the
  // memory keeps it until it goes, since its creator holds a pointer to it).
  void RegisterParameter(CParameterBase* parameter, ULONG id) override;

  CParameterBase* GetVariable(const _bstr_t& name) override;
  CPrimitiveParameter* GetPrimitiveVariable(const _bstr_t& name) override;
  CPrimitiveParameter* GetNumericVariable(const _bstr_t& name) override;

 private:
  // The id of the name; false after a log line when unknown.
  bool Find(const _bstr_t& name, ULONG& id);

  std::map<std::wstring, ULONG> m_Variables;
  ICommonServices* m_CommonServices;
  std::vector<std::unique_ptr<CParameterBase>> m_Ignored;
};
