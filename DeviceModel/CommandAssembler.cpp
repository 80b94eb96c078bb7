/*
 * Looks up a transaction of a HART command and runs its request or reply items against the memory
 * selected for the calling thread. The store owns the commands; the assembler owns the store and
 * the two data converters that do the byte work. Each conversion follows one path: find the
 * transaction, take the critical section of the parameters, get the selected memory, then hand
 * over the item list. An unknown command or transaction ends a call before the lock is taken,
 * while a missing selected memory throws.
 */
#include "DeviceModel/CommandAssembler.h"

#include <stdexcept>

#include "DeviceModel/BinaryBuffer.h"
#include "DeviceModel/CommandDataAssembler.h"
#include "DeviceModel/CommandDataDisassembler.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/HARTCommand.h"
#include "DeviceModel/Parameters.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "dtmbase/AutoLock.h"
#include "foundation/LanguageSupport.h"
#include "platform/win32/Utf16.h"

CCommandStore::CCommandStore(ICommonServices* commonServices) : m_CommonServices(commonServices) {}

// Defaulted here because the header only forward-declares CCommand, and deleting through
// unique_ptr needs the complete type.
CCommandStore::~CCommandStore() = default;

// The taken number is tested before the unique_ptr is made: emplace on an existing key could
// destroy the command, which must stay with the caller when the answer is false.
bool CCommandStore::AddCommand(CCommand* command, LONG number) {
  if (!command || m_Commands.count(number) != 0) return false;
  m_Commands.emplace(number, std::unique_ptr<CCommand>(command));
  if (m_CommonServices) {
    INameLookup* lookup = m_CommonServices->GetNameLookup();
    const _bstr_t name = command->GetName();
    // Command 48 is entered as 30048, while 29999 and above keep their number.
    const ULONG id = static_cast<ULONG>(number >= 29999 ? number : 30000 + number);
    // When two commands share a name, the lookup keeps the id of the first.
    if (!lookup->HasName(name)) lookup->AddName(id, name);
  }
  return true;
}

CCommand* CCommandStore::GetCommand(LONG number) const {
  const auto found = m_Commands.find(number);
  return found != m_Commands.end() ? found->second.get() : nullptr;
}

// Pointers obtained earlier from GetCommand dangle after this; the name stays in the lookup, and
// an unknown number changes nothing.
void CCommandStore::RemoveCommand(LONG number) { m_Commands.erase(number); }

// parameters is kept as a plain pointer and dereferenced by the later conversions, so it must not
// be null and must outlive this object.
CCommandAssembler::CCommandAssembler(ICommunication* communicationService, ICommonServices* commonServices,
                                     IParameters* parameters)
    : m_Parameters(parameters),
      m_Store(std::make_unique<CCommandStore>(commonServices)),
      m_CommonServices(commonServices),
      m_CommunicationService(communicationService),
      m_DataAssembler(std::make_unique<CCommandDataAssembler>(parameters)),
      m_DataDisassembler(std::make_unique<CCommandDataDisassembler>(parameters, communicationService, commonServices)) {}

CCommandAssembler::~CCommandAssembler() = default;

namespace {

// Folds an unknown command and an unknown transaction into one null result, so callers need a
// single test.
const CTransaction* FindTransaction(const CCommandStore& store, LONG commandNumber, LONG transactionNumber) {
  const CCommand* command = store.GetCommand(commandNumber);
  return command ? command->GetTransaction(transactionNumber) : nullptr;
}

// The calling thread's data set.
IVirtualMemory& SelectedMemory(IParameters* parameters) {
  IVirtualMemory* memory = parameters->GetSelectedMemory();
  if (!memory) throw std::runtime_error(platform::ToUtf8(GetText(L"UNKNOWN_VIRTUAL_MEMORY").wstr()));
  return *memory;
}

}  // namespace

_bstr_t CCommandAssembler::AssembleRequest(LONG commandNumber, LONG transactionNumber) {
  const CTransaction* transaction = FindTransaction(*m_Store, commandNumber, transactionNumber);
  if (!transaction || transaction->GetRequestItems().empty()) return L"";
  CBinaryBuffer buffer;
  buffer.EnsureSize(100);
  // Held over layout and copying together, so the request is built from one consistent state of
  // the values.
  CAutoLock lock(m_Parameters->GetCriticalSection());
  m_DataAssembler->AssembleData(SelectedMemory(m_Parameters), transaction->GetRequestItems(), buffer);
  return buffer.ToHexString();
}

// The length depends on the current index values, because an indexed item is resolved in the
// selected memory and adds no bytes when it resolves to nothing.
ULONG CCommandAssembler::GetExpectedReplyLength(const CCommandIdentifier& identifier) {
  const CTransaction* transaction =
      FindTransaction(*m_Store, identifier.GetCommandNumber(), identifier.GetTransactionNumber());
  if (!transaction || transaction->GetReplyItems().empty()) return 0;
  CAutoLock lock(m_Parameters->GetCriticalSection());
  return m_DataAssembler->GetExpectedLength(SelectedMemory(m_Parameters), transaction->GetReplyItems());
}

void CCommandAssembler::DisassembleReply(const CCommandIdentifier& identifier, const _bstr_t& hexText) {
  const CTransaction* transaction =
      FindTransaction(*m_Store, identifier.GetCommandNumber(), identifier.GetTransactionNumber());
  if (!transaction || transaction->GetReplyItems().empty()) return;
  // The memory's events only queue (the user-interface manager delivers them on its own thread),
  // so holding the lock across them cannot wait on a user interface.
  CAutoLock lock(m_Parameters->GetCriticalSection());
  m_DataDisassembler->DisassembleData(SelectedMemory(m_Parameters), transaction->GetReplyItems(), hexText);
}

void CCommandAssembler::InvalidateReplyParameters(const CCommandIdentifier& identifier) {
  const CTransaction* transaction =
      FindTransaction(*m_Store, identifier.GetCommandNumber(), identifier.GetTransactionNumber());
  if (!transaction) return;
  CAutoLock lock(m_Parameters->GetCriticalSection());
  IVirtualMemory& memory = SelectedMemory(m_Parameters);
  for (const auto& item : transaction->GetReplyItems()) {
    CPrimitiveParameter* parameter = nullptr;
    if (item->GetKind() == ITEM_KIND_PARAMETER) {
      // An id that is unknown or not primitive throws here, whereas an indexed item that does not
      // resolve is skipped below.
      parameter = memory.GetPrimitiveParameter(static_cast<ULONG>(item->GetParameterId()));
    } else if (item->GetKind() == ITEM_KIND_INDEXED) {
      CParameterBase* resolved = ResolveIndexedParameter(&memory, item->GetParameterId(), item->GetIndexChain());
      if (resolved && resolved->GetKind() == PARAMETER_KIND_PRIMITIVE) parameter = dynamic_cast<CPrimitiveParameter*>(resolved);
    }
    // Constants name no parameter and end here too.
    if (!parameter) continue;
    // The flag is cleared before the event is raised, so whoever handles the event finds the value
    // already unavailable.
    parameter->SetValueAvailable(false);
    memory.FireEvent(PARAMETER_EVENT_VALUE_FROM_DEVICE, static_cast<ULONG>(parameter->GetId()));
  }
}
