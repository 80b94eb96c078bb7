// CHARTCommunicationService: the communication service for HART devices. One exchange, named by a
// command identifier, assembles the request from the command's request items, takes the HART
// access object's ownership (10000 ms; 5000 ms for the raw form), connects when needed, sends the
// request and receives the reply, traces it, stores the device status into parameter 0, checks
// the reply's length and stores the reply into the parameters or marks them not available. It
// retries while the device is busy (200 ms apart, at most 12 exchanges for one call), sends
// command 48 when the device reports more status, tells the user interfaces of communication
// errors (550) and evaluated response codes (551) and shows the user the error response codes.
//
// A read or write command fails (CBaseException) when the exchange failed, the device did not
// serve it (a communication status, still busy after the retries) or refused it (a response code
// of type 3 to 6); warnings and codes without an entry leave it without error, the reply's
// parameters marked not available.
#pragma once

#include <atomic>

#include "DeviceModel/CommunicationService.h"

class CHartAccessSynchron;

// The result of one HART exchange.
struct HARTExchangeStatus {
  BYTE deviceStatus = 0;  // the field-device status bits; 0x10: more status available
  LONG statusKind = 1;    // 1: value is the response code; 0: value is the communication status
  BYTE value = 0;
  bool operator==(const HARTExchangeStatus& other) const {
    return deviceStatus == other.deviceStatus && statusKind == other.statusKind && value == other.value;
  }
};

inline constexpr BYTE HART_RESPONSE_CODE_BUSY = 32;
inline constexpr BYTE HART_DEVICE_STATUS_MORE_STATUS_AVAILABLE = 0x10;
inline constexpr LONG HART_COMMAND_READ_ADDITIONAL_STATUS = 48;

class IHARTCommunication {
 public:
  virtual ~IHARTCommunication() = default;
  // The status of the exchange (of the last one after busy retries); failures of the exchange are
  // thrown, what the device answers is not.
  virtual HARTExchangeStatus ExecuteCommand(const CCommandIdentifier& identifier) = 0;
  virtual void SetSuppressResponseCodeEvaluation(bool suppress) = 0;
  // One exchange without retry, length check or evaluation: the reply as hexadecimal text, the
  // status into the caller's record.
  virtual _bstr_t ExecuteCommandRaw(const CCommandIdentifier& identifier, HARTExchangeStatus& status) = 0;
  virtual void SetAutoCommand48(bool enabled) = 0;
  virtual bool GetAutoCommand48() = 0;
};

class CHARTCommunicationService : public CCommunicationService, public IHARTCommunication {
 public:
  static constexpr DWORD kAccessTimeoutMs = 10000;
  static constexpr DWORD kRawAccessTimeoutMs = 5000;
  static constexpr DWORD kBusyWaitMs = 200;
  static constexpr ULONG kBusyRetryLimit = 10;

  // Creates the command assembler and the communication optimizer.
  CHARTCommunicationService(ICommonServices* commonServices, IParameters* parameters, IDTMNotification* notification,
                            IContainerServices* containerServices, CUIManager* uiManager);
  ~CHARTCommunicationService() override;

  // Keeps the HART access object of a bundle of the HART form; a plain bundle changes nothing.
  void SetLibraryInterfaces(CBaseLibraryInterfaces* bundle) override;
  // Kind 2 executes the command that the CommandIdentifier element of text2 names; a text2
  // without that element is logged and sends nothing. Other kinds as the base service.
  void HandleCommunicationRequest(const CCommunicationServiceRequest& request) override;

  // --- IHARTCommunication -----------------------------------------------------------------------------
  HARTExchangeStatus ExecuteCommand(const CCommandIdentifier& identifier) override;
  void SetSuppressResponseCodeEvaluation(bool suppress) override { m_SuppressResponseCodeEvaluation = suppress; }
  _bstr_t ExecuteCommandRaw(const CCommandIdentifier& identifier, HARTExchangeStatus& status) override;
  void SetAutoCommand48(bool enabled) override { m_AutoCommand48 = enabled; }
  bool GetAutoCommand48() override { return m_AutoCommand48.load(); }

  // --- ICommandBasedCommunication ---------------------------------------------------------------------
  // Pre-read actions, the exchange, post-read actions. Fails when the exchange failed or the
  // device did not serve it or refused it (see above).
  void ExecuteReadCommand(const CCommandIdentifier& identifier) override;
  // Pre-write actions, the exchange; on response code 0 the DTM (when the notification face is the
  // DTM object) is marked as modified in the device and the post-write actions run. Answers the
  // code; fails as ExecuteReadCommand.
  BYTE ExecuteWriteCommand(const CCommandIdentifier& identifier) override;
  // The selector's candidate with its index values written into the parameters first.
  CCommandIdentifier GetCommandIdentifierForParameterRead(LONG parameterId) override;
  CCommandIdentifier GetCommandIdentifierForParameterWrite(LONG parameterId) override;

 private:
  // One call of ExecuteCommand; retries counts the busy retries made so far for the call.
  HARTExchangeStatus Execute(const CCommandIdentifier& identifier, ULONG retries);
  void AnalyseDataExchangeStatus(const CCommandIdentifier& identifier, const HARTExchangeStatus& status);
  void EvaluateResponseCode(const CCommandIdentifier& identifier, const HARTExchangeStatus& status);
  // The entry's type for the status' response code; -1 without one.
  LONG ResponseCodeType(const CCommandIdentifier& identifier, BYTE code) const;
  // Throws when the device did not serve or refused the exchange.
  void RequireServed(const CCommandIdentifier& identifier, const HARTExchangeStatus& status, const wchar_t* function);
  void StoreDeviceStatus(BYTE deviceStatus);
  void InvalidateReply(const CCommandIdentifier& identifier);
  void ApplyBindings(const CCommandIdentifier& identifier, bool write);
  void Trace(const _bstr_t& message, const _bstr_t& extra);
  bool Broadcasts() const { return m_UIManager && m_BroadcastEnabled; }

  CHartAccessSynchron* m_HartAccess = nullptr;
  std::atomic<bool> m_SuppressResponseCodeEvaluation{false};
  const ULONG m_BusyRetryLimit = kBusyRetryLimit;
  std::atomic<bool> m_AutoCommand48{true};
};
