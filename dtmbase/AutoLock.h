// CAutoLock: the scoped guard with which the DTM's objects hold their critical sections.
#pragma once

#include "platform/win32/Synchronization.h"

class CAutoLock {
 public:
  // Enters the section (blocks until it is free). The section must be initialized; the guard
  // does not own it. A null section guards nothing: an object made without the owner of its
  // section (a registry, say) has no other thread to be guarded from.
  explicit CAutoLock(CRITICAL_SECTION* section) : m_Section(section) {
    if (m_Section) EnterCriticalSection(m_Section);
  }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;
  virtual ~CAutoLock() { Unlock(); }

  // Leaves the section early; a guard leaves its section exactly once, so a second Unlock and the
  // destructor after an Unlock do nothing.
  void Unlock() {
    if (!m_Section) return;
    LeaveCriticalSection(m_Section);
    m_Section = nullptr;
  }

 private:
  CRITICAL_SECTION* m_Section;
};
