// CHARTCommunicationService: the communication service for HART devices. One exchange, named by a
// command identifier, assembles the request from the command's request items, takes the HART
// access object's ownership (10000 ms; 5000 ms for the raw form), connects when needed, sends the
// request and receives the reply, traces it, stores the device status into parameter 0, checks
// the reply's length and stores the reply into the parameters or marks them not available. It
// retries while the device is busy (200 ms apart, at most 12 exchanges for one call), sends
// command 48 when the device reports more status, tells the user interfaces of communication
// errors (550) and evaluated response codes (551) and shows the user the error response codes.
//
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

  // --- IHARTCommunication -----------------------------------------------------------------------------
  HARTExchangeStatus ExecuteCommand(const CCommandIdentifier& identifier) override;
  void SetSuppressResponseCodeEvaluation(bool suppress) override { m_SuppressResponseCodeEvaluation = suppress; }
  _bstr_t ExecuteCommandRaw(const CCommandIdentifier& identifier, HARTExchangeStatus& status) override;
  void SetAutoCommand48(bool enabled) override { m_AutoCommand48 = enabled; }
  bool GetAutoCommand48() override { return m_AutoCommand48.load(); }

  // --- ICommandBasedCommunication ---------------------------------------------------------------------
  // The exchange of the command.
  void ExecuteReadCommand(const CCommandIdentifier& identifier) override;
  // The exchange of the command; answers its code.
  BYTE ExecuteWriteCommand(const CCommandIdentifier& identifier) override;

 private:
  // One call of ExecuteCommand; retries counts the busy retries made so far for the call.
  HARTExchangeStatus Execute(const CCommandIdentifier& identifier, ULONG retries);
  void AnalyseDataExchangeStatus(const CCommandIdentifier& identifier, const HARTExchangeStatus& status);
  void EvaluateResponseCode(const CCommandIdentifier& identifier, const HARTExchangeStatus& status);
  void StoreDeviceStatus(BYTE deviceStatus);
  void InvalidateReply(const CCommandIdentifier& identifier);
  void Trace(const _bstr_t& message, const _bstr_t& extra);
  bool Broadcasts() const { return m_UIManager && m_BroadcastEnabled; }

  CHartAccessSynchron* m_HartAccess = nullptr;
  std::atomic<bool> m_SuppressResponseCodeEvaluation{false};
  const ULONG m_BusyRetryLimit = kBusyRetryLimit;
  std::atomic<bool> m_AutoCommand48{true};
};
