// CBuiltInSendCommand: the send built-in without status bytes for the body.
#pragma once

#include "DeviceModel/BuiltInSend.h"

class CBuiltInSendCommand : public CHARTBuiltInComBase {
 public:
  using CHARTBuiltInComBase::CHARTBuiltInComBase;
  void SetCommandIdentifier(const CCommandIdentifier& identifier) { m_CommandIdentifier = identifier; }
  void Execute() override;

 private:
  ULONG m_Attempts = 0;
  CCommandIdentifier m_CommandIdentifier;
};
