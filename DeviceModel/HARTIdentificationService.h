// IIdentificationService / CHARTIdentificationService: makes sure that the device on the HART
// channel is one the DTM was made for, by its answer to command 0 (Read Unique Identifier).
#pragma once

#include "platform/com/Bstr.h"
#include "platform/win32/WinTypes.h"

class CHartAccessSynchron;

class IIdentificationService {
 public:
  virtual ~IIdentificationService() = default;
  // True when the device answers command 0 with the expected manufacturer and device type codes.
  // Never throws.
  virtual bool IsExpectedDeviceTypeConnected() = 0;
};

class CHARTIdentificationService : public IIdentificationService {
 public:
  // access: the DTM's synchronous HART access object (not owned).
  explicit CHARTIdentificationService(CHartAccessSynchron* access);
  ~CHARTIdentificationService() override;
  CHARTIdentificationService(const CHARTIdentificationService&) = delete;
  CHARTIdentificationService& operator=(const CHARTIdentificationService&) = delete;

  // The manufacturer code (reply byte 1), the device type code (reply byte 2) and a third byte
  // that is kept but not checked.
  void SetExpectedIdentity(BYTE manufacturer, BYTE deviceType, BYTE thirdByte);

  // Takes the device (10000 ms), connects it when needed and sends command 0 with no request
  // data. False when the device is not obtained, the exchange fails, the reply is empty, shorter
  // than 6 bytes or names another manufacturer or device type; failures other than an empty reply
  // or a mismatch are written to the framework log.
  bool IsExpectedDeviceTypeConnected() override;

  // The text of the last failed check (a mismatch or a failed command 0); a successful check
  // leaves it as it was.
  _bstr_t GetErrorText() const { return m_ErrorText; }

 private:
  // Command 0's reply data as hexadecimal text.
  _bstr_t PerformDataExchange();
  bool CheckCommand0Reply(const _bstr_t& reply);

  CHartAccessSynchron* m_HartAccess;
  BYTE m_ExpectedManufacturer = 0;
  BYTE m_ExpectedDeviceType = 0;
  BYTE m_ThirdIdentityByte = 0;
  _bstr_t m_ErrorText;
};
