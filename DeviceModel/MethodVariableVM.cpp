/*
 * Puts a map from name to id in front of the virtual memory. Registration fills the map and then
 * passes the parameter on to the base class; a lookup turns the name into its id and asks the base
 * class for the parameter of that id.
 */
#include "DeviceModel/MethodVariableVM.h"

#include "DeviceModel/CommonServices.h"
#include "DeviceModel/ParameterBase.h"
#include "platform/com/Format.h"

CMethodVariableVM::CMethodVariableVM(CBinaryBuffer* buffer, ICommonServices* commonServices, const _bstr_t& name)
    : CVirtualMemory(buffer, commonServices, name, false), m_CommonServices(commonServices) {}

CMethodVariableVM::~CMethodVariableVM() = default;

void CMethodVariableVM::RegisterParameter(CParameterBase* parameter, ULONG id) {
  if (!parameter) return;
  // An empty name is a key like any other, so a second nameless variable counts as a duplicate.
  const _bstr_t name = parameter->GetName();
  const std::wstring key = name.length() ? name.wstr() : std::wstring();
  // Neither the map nor the base class learns of a duplicate, so lookups by name keep reaching the
  // first variable.
  if (m_Variables.count(key)) {
    m_Ignored.emplace_back(parameter);
    return;
  }
  m_Variables.emplace(key, id);
  CVirtualMemory::RegisterParameter(parameter, id);
}

bool CMethodVariableVM::Find(const _bstr_t& name, ULONG& id) {
  const auto found = m_Variables.find(name.length() ? name.wstr() : std::wstring());
  if (found != m_Variables.end()) {
    id = found->second;
    return true;
  }
  if (m_CommonServices)
    m_CommonServices->GetLogger()->Log(CDeviceModelLogger::kError, L"Access violation!",
                                       platform::FormatW(L"Local variable %s does not exist",
                                                         name.length() ? name.wstr() : std::wstring())
                                           .c_str());
  return false;
}

CParameterBase* CMethodVariableVM::GetVariable(const _bstr_t& name) {
  ULONG id = 0;
  // The 0 is only a start value; failure is told by the result of Find.
  return Find(name, id) ? GetParameter(id) : nullptr;
}

CPrimitiveParameter* CMethodVariableVM::GetPrimitiveVariable(const _bstr_t& name) {
  ULONG id = 0;
  return Find(name, id) ? GetPrimitiveParameter(id) : nullptr;
}

CPrimitiveParameter* CMethodVariableVM::GetNumericVariable(const _bstr_t& name) {
  ULONG id = 0;
  return Find(name, id) ? GetNumericParameter(id) : nullptr;
}
