// CAutoHARTAccessRelease: exclusive use of the device for one HART exchange. The constructor takes
// the HART access object's ownership with a time-out and throws when it is not obtained; the
// destructor gives it back unless Release did so earlier.
#pragma once

#include "platform/win32/WinTypes.h"

class CHartAccessSynchron;

class CAutoHARTAccessRelease {
 public:
  // Throws CBaseException 0x200 "Timeout on Device Access object occured." when the ownership is
  // not obtained within the time-out; the access object's own failures pass unchanged.
  CAutoHARTAccessRelease(CHartAccessSynchron* access, DWORD timeoutMs);
  virtual ~CAutoHARTAccessRelease();
  CAutoHARTAccessRelease(const CAutoHARTAccessRelease&) = delete;
  CAutoHARTAccessRelease& operator=(const CAutoHARTAccessRelease&) = delete;

  // Gives the ownership back now; the destructor then has nothing to do.
  void Release();
  bool IsHeld() const { return m_Held != 0; }

 private:
  CHartAccessSynchron* m_Access;
  BYTE m_Held = 0;
};
