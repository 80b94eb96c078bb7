/*
 * Sends the stored command through ExecuteAttempt; the null target skips the status bytes.
 */
#include "DeviceModel/BuiltInSendCommand.h"

void CBuiltInSendCommand::Execute() {
  ExecuteAttempt(m_Attempts, m_CommandIdentifier, nullptr, L"CBuiltInSendCommand::Execute",
                 "..\\..\\..\\DeviceModel\\BuiltInSendCommand", 64);
}
