// CPersistenceManager: the DTM's persisted data set. Here: its dirty flag, which the status
// setters raise; the data set itself, its lock and its stream come with the persistence calls.
#pragma once

#include <atomic>

#include "platform/win32/WinTypes.h"

class CPersistenceManager {
 public:
  CPersistenceManager() = default;
  CPersistenceManager(const CPersistenceManager&) = delete;
  CPersistenceManager& operator=(const CPersistenceManager&) = delete;
  virtual ~CPersistenceManager() = default;

  // The data set changed since it was last saved or loaded. Any thread may set it.
  void SetDirty() { m_Dirty.store(true); }
  // 1 when the data set changed, else 0. A new data set is dirty.
  LONG IsDirty() const { return m_Dirty.load() ? 1 : 0; }
  // What saving (with clear-dirty) and loading the data set do to the flag.
  void ClearDirty() { m_Dirty.store(false); }

 private:
  std::atomic<bool> m_Dirty{true};
};
