// CGIT: the wrapper of the COM global interface table, through which interface pointers cross
// threads: register a pointer for a cookie, fetch it anew on any thread, revoke it.
#pragma once

#include <atomic>

#include "platform/com/Unknown.h"

struct IGlobalInterfaceTable;

class CGIT {
 public:
  // Tries once to create the table; when that fails the first use tries again.
  CGIT();
  // Releases the table; cookies still registered stay with their owners.
  virtual ~CGIT();
  CGIT(const CGIT&) = delete;
  CGIT& operator=(const CGIT&) = delete;

  // The cookie of the registered pointer. A refused registration throws CBaseException 0x224; a
  // table that cannot be created raises the COM error E_POINTER.
  DWORD RegisterInterface(IUnknown* pointer, REFIID interfaceId);
  // A new counted reference for the calling thread, which the caller releases; null for cookie 0
  // and when the table refuses the cookie or the interface. A table that cannot be created
  // raises the COM error E_POINTER.
  IUnknown* GetInterfaceFromGlobal(DWORD cookie, REFIID interfaceId);
  // The same, typed by the interface's own id.
  template <class Q>
  Q* GetInterfaceFromGlobal(DWORD cookie) {
    return static_cast<Q*>(GetInterfaceFromGlobal(cookie, __uuidof(Q)));
  }
  // Nothing for cookie 0 or without a table; a refused revocation is ignored.
  void RevokeInterfaceFromGlobal(DWORD cookie);

  // Registrations minus successful revocations (informative only).
  LONG GetRegistrationCount() const { return m_RegistrationCount.load(); }

 private:
  // The table, created when it does not exist yet; null when that fails.
  IGlobalInterfaceTable* Table();
  IGlobalInterfaceTable* TableOrRaise();

  std::atomic<IGlobalInterfaceTable*> m_InterfaceTable{nullptr};
  std::atomic<LONG> m_RegistrationCount{0};
};

// The process-wide wrapper; never null.
CGIT* GetGIT();
