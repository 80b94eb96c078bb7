// CCommunicationService: the device model's one door to the device. Its parameter-level face
// (ICommunication) reads and writes single parameters of the calling thread's selected memory
// through the first command that carries them, skips what must not be transferred, runs the
// parameters' device methods around the exchange, re-reads what depends on a written parameter,
// keeps the communication optimizer informed and turns every failure into a translated message
// for the frame and an exception for the caller. Its command-level face
// (ICommandBasedCommunication) gives the command table and the selector and executes one command.
// The exchange itself belongs to the protocol's subclass (CHARTCommunicationService).
//
// Threads: the DTM core's request-queue thread and threads that run device methods call it; the
// communicating state may change on either, so its change and its broadcast are one step.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "DeviceModel/CommandIdentifier.h"
#include "DeviceModel/Communication.h"
#include "documents/UserDialog.h"

class CBaseException;
class CCommand;
class CCommandAssembler;
class CCommandSelector;
class CPrimitiveParameter;
class CUIManager;
class ICommonServices;
class IContainerServices;
class IDTMNotification;
class IParameters;
class IVirtualMemory;

class ICommandBasedCommunication {
 public:
  virtual ~ICommandBasedCommunication() = default;
  virtual CCommandAssembler* GetCommandAssembler() = 0;
  virtual CCommandSelector* GetCommandSelector() = 0;
  virtual void ExecuteReadCommand(const CCommandIdentifier& identifier) = 0;
  // The response code (or communication status) of the exchange; 0 when the device took the data.
  virtual BYTE ExecuteWriteCommand(const CCommandIdentifier& identifier) = 0;
  virtual CCommandIdentifier GetCommandIdentifierForParameterRead(LONG parameterId) = 0;
  virtual CCommandIdentifier GetCommandIdentifierForParameterWrite(LONG parameterId) = 0;
};

// Request kinds the service handles itself; the DTM core uses further kinds of its own.
inline constexpr LONG COMMUNICATION_REQUEST_READ = 0;
inline constexpr LONG COMMUNICATION_REQUEST_WRITE = 1;
inline constexpr LONG COMMUNICATION_REQUEST_COMMAND = 2;

// One request from a user interface or the DTM core.
class CCommunicationServiceRequest {
 public:
  // A parameter request (kinds 0 and 1); text2 stays empty.
  CCommunicationServiceRequest(LONG requestKind, LONG parameter, const _bstr_t& firstText)
      : kind(requestKind), text1(firstText), text2(L""), parameterId(parameter) {}
  // A request with a second text, for kind 2 a CommandIdentifier element; no parameter (-1).
  CCommunicationServiceRequest(LONG requestKind, const _bstr_t& secondText, const _bstr_t& firstText)
      : kind(requestKind), text1(firstText), text2(secondText), parameterId(-1) {}

  LONG kind;
  _bstr_t text1;
  _bstr_t text2;
  LONG parameterId;
};

// Sets a flag to 1 for its lifetime.
class CAutoFlag {
 public:
  explicit CAutoFlag(BYTE& flag) : m_Flag(flag) { m_Flag = 1; }
  virtual ~CAutoFlag() { m_Flag = 0; }
  CAutoFlag(const CAutoFlag&) = delete;
  CAutoFlag& operator=(const CAutoFlag&) = delete;

 private:
  BYTE& m_Flag;
};

class CCommunicationService : public ICommunication, public ICommandBasedCommunication {
 public:
  // None of the pointers is owned; the user dialog is built on the container services.
  CCommunicationService(ICommonServices* commonServices, IParameters* parameters, IDTMNotification* notification,
                        IContainerServices* containerServices, CUIManager* uiManager);
  // Deletes the command assembler, the command selector and the optimizer, in that order.
  ~CCommunicationService() override;
  CCommunicationService(const CCommunicationService&) = delete;
  CCommunicationService& operator=(const CCommunicationService&) = delete;

  // --- ICommunication -----------------------------------------------------------------------------
  // Reads the parameter through the first read command that carries it. A parameter that is
  // invisible, has no read command or whose handling forbids reading (not 0 or 2) is left alone.
  // Failures reach the frame as "COMMUNICATION_SERVICE_ERROR_READING_PARAM" (a parameter of the
  // selected memory) or "COMMUNICATION_SERVICE_PARAM_NOT_EXIST" and the caller as CBaseException.
  void ReadParameter(LONG parameterId) override;
  // Writes through the first write command; handling 0 or 3 and invisible parameters are left
  // alone. With reReadDependents the parameter's dependents are read afterwards.
  void WriteParameter(LONG parameterId, bool reReadDependents) override;
  // Kind 0 reads, kind 1 writes (re-reading dependents); other kinds are logged as unknown.
  void HandleCommunicationRequest(const CCommunicationServiceRequest& request) override;
  ICommunicationOptimizer* GetCommunicationOptimizer() override;
  void SetCommunicationOptimizer(ICommunicationOptimizer* optimizer) override;
  void SetActionExecutor(IOperations* operations) override;

  // --- ICommandBasedCommunication -----------------------------------------------------------------
  CCommandAssembler* GetCommandAssembler() override { return m_CommandAssembler.get(); }
  CCommandSelector* GetCommandSelector() override { return m_CommandSelector.get(); }
  // The selector's first candidate (its CBaseException when there is none).
  CCommandIdentifier GetCommandIdentifierForParameterRead(LONG parameterId) override;
  CCommandIdentifier GetCommandIdentifierForParameterWrite(LONG parameterId) override;

  // Stores the state; a change is broadcast as notification 1 "<DTMInfo isCommunicating='1' />"
  // (or '0') to every user interface. Failures are logged, never passed on.
  void SetIsCommunicating(bool communicating);
  bool IsCommunicating() const { return m_Communicating.load(); }

  // The parameters' device methods around an exchange of the transaction. A failing pre-read or
  // pre-write action throws a set CBaseException "Error executing action"; a failing post-read or
  // post-write action ends the step with an exception that is not set (the transfer took place,
  // the action's log line says what failed).
  void ExecutePossiblePreReadActions(CCommand* command, LONG transactionNumber);
  void ExecutePossiblePostReadActions(CCommand* command, LONG transactionNumber);
  void ExecutePossiblePreWriteActions(CCommand* command, LONG transactionNumber);
  void ExecutePossiblePostWriteActions(CCommand* command, LONG transactionNumber);
  // One parameter's action: true without an action executor, a parameter with actions or an
  // action; otherwise the method's result. A failure is logged and answers false.
  bool ExecutePreReadAction(LONG parameterId);
  bool ExecutePostReadAction(LONG parameterId);
  bool ExecutePreWriteAction(LONG parameterId);
  bool ExecutePostWriteAction(LONG parameterId);

  // After a failed raw exchange: log, "DEVICE_COMMUNICATION_ERROR" to the frame, optimizer
  // cleared, no longer communicating; throws "Error during communication with synchronizer!".
  [[noreturn]] void SignalSyncronizerCommunicationError(const CBaseException& error);

 protected:
  // The calling thread's selected memory; std::runtime_error "UNKNOWN_VIRTUAL_MEMORY" without one.
  IVirtualMemory& SelectedMemory();
  // Reads the dependents of a written parameter, through the optimizer when there is one.
  void ReReadDependentParameters(LONG parameterId);
  // Writes a line through the device-model log channel, when there is one.
  void Log(LONG levelCode, const _bstr_t& message, const _bstr_t& extra);
  // Whether the selected memory has a parameter under the id.
  bool IsInSelectedMemory(LONG parameterId);

  IParameters* m_Parameters;
  IDTMNotification* m_Notification;
  CUserDialog m_UserDialog;
  std::unique_ptr<CCommandSelector> m_CommandSelector;
  std::unique_ptr<CCommandAssembler> m_CommandAssembler;  // made by the protocol's subclass
  ICommonServices* m_CommonServices;
  std::unique_ptr<ICommunicationOptimizer> m_Optimizer;  // made by the protocol's subclass
  CUIManager* m_UIManager;
  const BYTE m_BroadcastEnabled = 1;
  std::atomic<bool> m_Communicating{false};
  std::mutex m_CommunicatingLock;  // one change and its broadcast at a time
  std::atomic<IOperations*> m_ActionExecutor{nullptr};
  BYTE m_ReReading = 0;

 private:
  enum class ActionKind { PreRead, PostRead, PreWrite, PostWrite };
  bool ExecuteAction(ActionKind kind, LONG parameterId);
  void ExecutePossibleActions(ActionKind kind, CCommand* command, LONG transactionNumber);
  // The failure branch of a read or write: message to the frame, log line, optimizer cleared,
  // the exception rethrown with the location.
  [[noreturn]] void FailTransfer(CBaseException& error, LONG parameterId, bool write, const _bstr_t& location);
};
