/*
 * Looks methods up in a map of owning pointers, with a logger that is optional: without common
 * services, errors and names go unrecorded but the map behaves the same.
 */
#include "DeviceModel/MethodStore.h"

#include "DeviceModel/CommonServices.h"
#include "DeviceModel/Method.h"
#include "platform/com/Format.h"

CMethodStore::~CMethodStore() {
  for (auto& [id, method] : m_Methods) delete method;
  m_Methods.clear();
}

void CMethodStore::AddMethod(LONG id, IMethod* method) {
  const auto found = m_Methods.find(id);
  if (found != m_Methods.end()) {
    if (m_CommonServices)
      m_CommonServices->GetLogger()->Log(
          CDeviceModelLogger::kError, L"Access violation!",
          platform::FormatW(L"There is already a method with id %d ! The old one was overwritten.", id).c_str());
    // Adding the same object again under its id must not delete it, or the map would keep a
    // dangling pointer.
    if (found->second != method) delete found->second;
    found->second = method;
  } else {
    m_Methods.emplace(id, method);
  }
  // A null method is stored too, but has no name to enter.
  if (m_CommonServices && method) m_CommonServices->GetNameLookup()->AddName(static_cast<ULONG>(id), method->GetName());
}

IMethod* CMethodStore::FindMethod(LONG id) {
  const auto found = m_Methods.find(id);
  if (found != m_Methods.end()) return found->second;
  if (m_CommonServices)
    m_CommonServices->GetLogger()->Log(CDeviceModelLogger::kError, L"Access violation!",
                                       platform::FormatW(L"Method with id %d does not exist", id).c_str());
  return nullptr;
}
