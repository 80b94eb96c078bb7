// ICommunication: the parameter-level face of the device model's communication service, which
// reads and writes single parameters by id through the HART commands that carry them. Declared
// here for those who hold the service by this face (the command data disassembler, which keeps
// the service's communication optimizer informed); the service itself comes with its own part.
#pragma once

#include "platform/com/Bstr.h"

class CBaseLibraryInterfaces;
class CCommunicationServiceRequest;
class ICommunicationOptimizer;
class IOperations;

class ICommunication {
 public:
  virtual ~ICommunication() = default;
  virtual void ReadParameter(LONG parameterId) = 0;
  virtual void WriteParameter(LONG parameterId, bool reReadDependents) = 0;
  virtual void HandleCommunicationRequest(const CCommunicationServiceRequest& request) = 0;
  // Null while the service has none.
  virtual ICommunicationOptimizer* GetCommunicationOptimizer() = 0;
  // Deletes the optimizer held so far and keeps the new one.
  virtual void SetCommunicationOptimizer(ICommunicationOptimizer* optimizer) = 0;
  virtual void SetLibraryInterfaces(CBaseLibraryInterfaces* bundle) = 0;
  virtual void SetActionExecutor(IOperations* operations) = 0;
};
