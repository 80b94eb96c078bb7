// Kernel objects behind HANDLE values: events, mutexes, semaphores and threads, and the base that
// files and searches share. Their state is guarded by the wait engine's lock (WaitEngine::Lock);
// every member marked "locked" is read and written only under it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/win32/WinTypes.h"

namespace platform::win32 {

struct Waiter;

class KernelObject {
 public:
  enum class Type { Event, Mutex, Semaphore, Thread, File, Search };

  explicit KernelObject(Type type) : type_(type) {}
  virtual ~KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;

  Type GetType() const { return type_; }
  // Whether a wait function may name the object.
  virtual bool IsWaitable() const { return true; }
  // Locked: whether a wait by the given thread would be satisfied now.
  virtual bool IsSignaledFor(DWORD threadId) const = 0;
  // Locked: takes the object for a satisfied wait (resets an auto-reset event, gives a mutex its
  // owner, counts a semaphore down). Answers true when a mutex is taken over from an owner that
  // ended without releasing it.
  virtual bool Acquire(DWORD threadId) {
    (void)threadId;
    return false;
  }

  // Locked: the waits that name this object, oldest first.
  std::vector<Waiter*> waiters;
  // The name of a named event, mutex or semaphore; empty for an unnamed one.
  std::wstring name;

 private:
  Type type_;
};

class EventObject : public KernelObject {
 public:
  EventObject(bool manualReset, bool signaled)
      : KernelObject(Type::Event), manualReset(manualReset), signaled(signaled) {}
  bool IsSignaledFor(DWORD) const override { return signaled; }
  bool Acquire(DWORD) override {
    if (!manualReset) signaled = false;
    return false;
  }
  const bool manualReset;
  bool signaled;  // locked
};

class MutexObject : public KernelObject {
 public:
  MutexObject() : KernelObject(Type::Mutex) {}
  bool IsSignaledFor(DWORD threadId) const override { return owner == 0 || owner == threadId; }
  bool Acquire(DWORD threadId) override;
  DWORD owner = 0;     // locked: owning thread id, 0 when free
  ULONG count = 0;     // locked: recursion count of the owner
  bool abandoned = false;  // locked: the last owner ended without releasing it
};

class SemaphoreObject : public KernelObject {
 public:
  SemaphoreObject(LONG initial, LONG maximum)
      : KernelObject(Type::Semaphore), count(initial), maximum(maximum) {}
  bool IsSignaledFor(DWORD) const override { return count > 0; }
  bool Acquire(DWORD) override {
    --count;
    return false;
  }
  LONG count;  // locked
  const LONG maximum;
};

// A thread as a waitable object: signalled once the thread has ended; carries its exit code.
class ThreadObject : public KernelObject {
 public:
  explicit ThreadObject(DWORD id) : KernelObject(Type::Thread), id(id) {}
  bool IsSignaledFor(DWORD) const override { return ended; }
  const DWORD id;
  bool ended = false;         // locked
  DWORD exitCode = 259;       // locked: STILL_ACTIVE until the thread ends
  bool exitCodeSet = false;   // locked: the thread's routine returned or ExitThread was called
  DWORD suspendCount = 0;     // locked: > 0 while a thread created suspended waits to start
};

}  // namespace platform::win32
