// IOperations: the entry to the method layer. It runs one device method at a time on the calling
// thread, routes cancels and user answers to the running method and looks methods up by id or name.
#pragma once

#include <atomic>

#include "platform/com/Bstr.h"

class CMethodEnvironment;
class CMethodStore;
class IMethod;

class IOperations {
 public:
  virtual ~IOperations() = default;
  // Runs the method synchronously for the user interface named by the context id.
  virtual bool ExecuteMethod(LONG methodId, const _bstr_t& contextId) = 0;
  virtual bool ExecuteMethodByName(const _bstr_t& name, const _bstr_t& contextId) = 0;
  virtual bool CancelMethod() = 0;
  // False while a running method has abort methods.
  virtual bool CanTerminate() = 0;
  virtual bool SetMethodResponse(const _bstr_t& responseXml) = 0;
  virtual IMethod* GetMethod(LONG methodId) = 0;
  virtual IMethod* GetMethodByName(const _bstr_t& name) = 0;
  virtual bool IsMethodRunning() = 0;
};

// COperations: runs one method at a time in the whole device model. A start while a method runs
// is refused, not queued (it is also how an action that a running method triggers is skipped).
class COperations : public IOperations {
 public:
  // Creates the method store (with the environment's common services) and enters it into the
  // environment.
  explicit COperations(CMethodEnvironment* environment);
  // Deletes the store with its methods.
  ~COperations() override;
  COperations(const COperations&) = delete;
  COperations& operator=(const COperations&) = delete;

  // False when no method has the id or its run was cancelled, aborted or failed; true when it
  // ended normally, and true when the call was refused because a method runs (after a log line).
  // An exception of the run outside its guarded part passes on.
  bool ExecuteMethod(LONG methodId, const _bstr_t& contextId) override;
  // The name lookup's failure for an unknown name passes on.
  bool ExecuteMethodByName(const _bstr_t& name, const _bstr_t& contextId) override;
  bool CancelMethod() override;
  bool CanTerminate() override;
  // An answer that is not XML throws (0x20E) and reaches no page.
  bool SetMethodResponse(const _bstr_t& responseXml) override;
  IMethod* GetMethod(LONG methodId) override;
  IMethod* GetMethodByName(const _bstr_t& name) override;
  bool IsMethodRunning() override { return m_pRunningMethod.load() != nullptr; }

  CMethodStore* GetMethodStore() const { return m_pMethodStore; }

 private:
  void Log(LONG level, const _bstr_t& message, const _bstr_t& extra);

  CMethodEnvironment* m_pEnvironment;
  CMethodStore* m_pMethodStore;
  // Taken by the one start that may run (one atomic step), released when its run ends.
  std::atomic<bool> m_Claimed{false};
  std::atomic<IMethod*> m_pRunningMethod{nullptr};
};
