// IOperations: the entry to the method layer. It runs one device method at a time on the calling
// thread, routes cancels and user answers to the running method and looks methods up by id or name.
// COperations, which carries it out, comes with the method engine.
#pragma once

#include "platform/com/Bstr.h"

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

class COperations;
