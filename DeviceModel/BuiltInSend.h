// CBuiltinComBase / CHARTBuiltInComBase / CBuiltInSend: the send built-in of a method body. One
// call exchanges one HART command and, under the method's masks, turns the device status, the
// response code and communication errors into an abort (CBuiltInAbortException) or a retry
// (200 ms later, at most the masks' retry limit times).
#pragma once

#include "DeviceModel/CommandIdentifier.h"
#include "platform/com/Bstr.h"

class CHARTBuiltInMasks;
class CVirtualMemory;
class ICommunication;
class IHARTCommunication;
class IIdentificationService;

class CBuiltinComBase {
 public:
  virtual ~CBuiltinComBase() = default;
  virtual void Execute() = 0;
  // 0 after a successful exchange, 2 after a failed one.
  LONG GetState() const { return m_State; }

 protected:
  LONG m_State = 0;
};

class CHARTBuiltInComBase : public CBuiltinComBase {
 public:
  CHARTBuiltInComBase(CVirtualMemory* workingMemory, ICommunication* communication,
                      IIdentificationService* identification, CHARTBuiltInMasks* masks)
      : m_pWorkingMemory(workingMemory),
        m_pCommunication(communication),
        m_pIdentification(identification),
        m_pMasks(masks) {}

 protected:
  // One attempt of a send, counted in attempts; statusTarget may be null. A failure leaves as
  // CBuiltInAbortException reason 5 with the text of the error caught at the location.
  void ExecuteAttempt(ULONG& attempts, const CCommandIdentifier& identifier, BYTE* statusTarget,
                      const wchar_t* function, const char* file, LONG line);

  CVirtualMemory* m_pWorkingMemory;
  ICommunication* m_pCommunication;
  IIdentificationService* m_pIdentification;
  CHARTBuiltInMasks* m_pMasks;

 private:
  void Exchange(IHARTCommunication& hart, ULONG& attempts, const CCommandIdentifier& identifier, BYTE* statusTarget,
                const wchar_t* function, const char* file, LONG line);
};

class CBuiltInSend : public CHARTBuiltInComBase {
 public:
  using CHARTBuiltInComBase::CHARTBuiltInComBase;
  void SetCommandIdentifier(const CCommandIdentifier& identifier) { m_CommandIdentifier = identifier; }
  // Three bytes: the code, the code again, the device status; null for none.
  void SetStatusTarget(BYTE* status) { m_pStatus = status; }
  void Execute() override;

 private:
  ULONG m_Attempts = 0;
  BYTE* m_pStatus = nullptr;
  CCommandIdentifier m_CommandIdentifier;
};
