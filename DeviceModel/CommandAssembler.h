// CCommandAssembler: the device's HART command table (CCommandStore) and the conversion between
// parameter values and command data: the request bytes of a transaction as hexadecimal text, the
// length a reply must have, the storing of a reply's bytes into the parameters of the calling
// thread's selected memory, and the invalidation of a transaction's reply parameters after a
// failed exchange. Parameter access holds the registry's critical section, so that replies stored
// on the request-queue thread and the frame thread's reads of the same memory do not meet.
#pragma once

#include <map>
#include <memory>

#include "DeviceModel/CommandIdentifier.h"

class CCommand;
class CCommandDataAssembler;
class CCommandDataDisassembler;
class ICommonServices;
class ICommunication;
class IParameters;

class CCommandStore {
 public:
  // commonServices: the name lookup that learns the commands' names; may be null.
  explicit CCommandStore(ICommonServices* commonServices);
  // Deletes the commands.
  virtual ~CCommandStore();
  CCommandStore(const CCommandStore&) = delete;
  CCommandStore& operator=(const CCommandStore&) = delete;

  // Takes the command over under the number and enters its name in the name lookup under 30000 +
  // number (numbers from 29999 on unchanged) unless the lookup has that name already. A number
  // that is taken stores nothing: the answer is false and the command stays the caller's.
  virtual bool AddCommand(CCommand* command, LONG number);
  // Null when none.
  virtual CCommand* GetCommand(LONG number) const;
  // Deletes the command.
  virtual void RemoveCommand(LONG number);

 private:
  std::map<LONG, std::unique_ptr<CCommand>> m_Commands;
  ICommonServices* m_CommonServices;
};

class CCommandAssembler {
 public:
  // communicationService: the service whose communication optimizer learns which parameters a
  // reply delivered; may be null. Neither argument is owned.
  CCommandAssembler(ICommunication* communicationService, ICommonServices* commonServices, IParameters* parameters);
  virtual ~CCommandAssembler();
  CCommandAssembler(const CCommandAssembler&) = delete;
  CCommandAssembler& operator=(const CCommandAssembler&) = delete;

  bool AddCommand(CCommand* command, LONG number) { return m_Store->AddCommand(command, number); }
  CCommand* GetCommand(LONG number) const { return m_Store->GetCommand(number); }
  CCommandStore* GetCommandStore() const { return m_Store.get(); }

  // Upper-case hexadecimal text, two characters a byte; empty for an unknown command or
  // transaction and for a request without items.
  _bstr_t AssembleRequest(LONG commandNumber, LONG transactionNumber);
  // The number of data bytes the reply must have; 0 for an unknown command or transaction.
  ULONG GetExpectedReplyLength(const CCommandIdentifier& identifier);
  // Stores the reply's data into the parameters (events 100 through the memory); nothing for an
  // unknown command or transaction.
  void DisassembleReply(const CCommandIdentifier& identifier, const _bstr_t& hexText);
  // Marks every parameter of the transaction's reply as not available and raises 100 for it.
  void InvalidateReplyParameters(const CCommandIdentifier& identifier);

 private:
  IParameters* m_Parameters;
  std::unique_ptr<CCommandStore> m_Store;
  ICommonServices* m_CommonServices;
  ICommunication* m_CommunicationService;
  std::unique_ptr<CCommandDataAssembler> m_DataAssembler;
  std::unique_ptr<CCommandDataDisassembler> m_DataDisassembler;
};
