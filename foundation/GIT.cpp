/*
 * Carries COM interface pointers between threads by registering them for a cookie in the system's
 * global interface table and fetching them by that cookie elsewhere. The table is created on
 * demand; registering and fetching raise a COM error without it, while revoking simply returns.
 * The table pointer and the registration count are atomics, so the methods take no lock.
 */
#include "foundation/GIT.h"

#include "foundation/BaseException.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComError.h"
#include "platform/com/GlobalInterfaceTable.h"

namespace {

IGlobalInterfaceTable* CreateTable() {
  IUnknown* unknown = nullptr;
  if (FAILED(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_ALL, IID_IUnknown,
                              reinterpret_cast<void**>(&unknown))) ||
      !unknown)
    return nullptr;
  IGlobalInterfaceTable* table = nullptr;
  if (FAILED(OleRun(unknown)) ||
      FAILED(unknown->QueryInterface(IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&table))))
    table = nullptr;
  // On success the table pointer holds its own reference from QueryInterface, so the first
  // reference is released on both paths.
  unknown->Release();
  return table;
}

}  // namespace

CGIT::CGIT() { Table(); }

CGIT::~CGIT() {
  if (IGlobalInterfaceTable* table = m_InterfaceTable.exchange(nullptr)) table->Release();
}

IGlobalInterfaceTable* CGIT::Table() {
  IGlobalInterfaceTable* table = m_InterfaceTable.load();
  if (table) return table;
  // Threads that find no table at the same time each create one; the first to publish it wins
  // and the others release theirs, so the pointer is never torn nor leaked.
  IGlobalInterfaceTable* created = CreateTable();
  if (!created) return nullptr;
  IGlobalInterfaceTable* expected = nullptr;
  if (m_InterfaceTable.compare_exchange_strong(expected, created)) return created;
  created->Release();
  // The failed exchange has stored the winner's pointer in expected, so this returns the table
  // that was published first.
  return expected;
}

IGlobalInterfaceTable* CGIT::TableOrRaise() {
  IGlobalInterfaceTable* table = Table();
  if (!table) _com_issue_error(E_POINTER);
  return table;
}

DWORD CGIT::RegisterInterface(IUnknown* pointer, REFIID interfaceId) {
  DWORD cookie = 0;
  if (FAILED(TableOrRaise()->RegisterInterfaceInGlobal(pointer, interfaceId, &cookie)))
    throw CBaseException(FormatLocation(L"CGIT::RegisterInterface", ".\\GIT", __LINE__), DTM_E_GIT_REGISTRATION, L"");
  ++m_RegistrationCount;
  return cookie;
}

IUnknown* CGIT::GetInterfaceFromGlobal(DWORD cookie, REFIID interfaceId) {
  if (cookie == 0) return nullptr;
  IUnknown* pointer = nullptr;
  if (FAILED(TableOrRaise()->GetInterfaceFromGlobal(cookie, interfaceId, reinterpret_cast<void**>(&pointer)))) {
    if (pointer) pointer->Release();
    return nullptr;
  }
  return pointer;
}

void CGIT::RevokeInterfaceFromGlobal(DWORD cookie) {
  if (cookie == 0) return;
  // Reads the member instead of calling Table: without a table this object has registered nothing,
  // so creating one would be pointless.
  IGlobalInterfaceTable* table = m_InterfaceTable.load();
  if (!table) return;
  // A refused cookie must not lower the count, which rises only after a successful registration.
  if (SUCCEEDED(table->RevokeInterfaceFromGlobal(cookie))) --m_RegistrationCount;
}
