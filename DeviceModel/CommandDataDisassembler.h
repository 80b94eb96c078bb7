// CCommandDataDisassembler: stores the data of a reply into the parameters its items name, by the
// wire layout of CCommandDataBase, and tells the communication optimizer which parameters the
// reply delivered. The command table is only read: a reply byte that differs from a constant of the
// table is logged as a warning and left there.
#pragma once

#include "DeviceModel/CommandDataAssembler.h"

class ICommonServices;
class ICommunication;

class CCommandDataDisassembler : public CCommandDataBase {
 public:
  // Neither is owned; both may be null.
  CCommandDataDisassembler(IParameters* parameters, ICommunication* communicationService, ICommonServices* commonServices)
      : CCommandDataBase(parameters), m_CommunicationService(communicationService), m_CommonServices(commonServices) {}

  // Stores each parameter item through the memory's SetRawValueFromDevice (time stamp, event 100).
  // A reply shorter than its items throws std::length_error and stores nothing.
  void DisassembleData(IVirtualMemory& memory, const CTransactionItems& items, const _bstr_t& hexText) const;

 private:
  ICommunication* m_CommunicationService;
  ICommonServices* m_CommonServices;
};
