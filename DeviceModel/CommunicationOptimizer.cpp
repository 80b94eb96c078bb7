/*
 * Decides within a batch of reads which commands still bring something new. NeedsRead enters the
 * parameters of a command's reply into one set of ids and answers whether one of them was missing
 * there; InvalidateCommand takes the same ids out again. Both reach the reply through the selector
 * and then the assembler, so these two must outlive the optimizer. A batch has no marked start:
 * the caller empties the set with Clear.
 */
#include "DeviceModel/CommunicationOptimizer.h"

#include <stdexcept>
#include <string>

#include "DeviceModel/CommandAssembler.h"
#include "DeviceModel/CommandSelection.h"
#include "DeviceModel/HARTCommand.h"
#include "dtmbase/AutoLock.h"

CCommunicationOptimizer::CCommunicationOptimizer(CCommandSelector* commandSelector, CCommandAssembler* commandAssembler,
                                                 INameLookup* nameLookup)
    : m_CommandSelector(commandSelector), m_CommandAssembler(commandAssembler), m_NameLookup(nameLookup) {
  InitializeCriticalSection(&m_Lock);
}

CCommunicationOptimizer::~CCommunicationOptimizer() { DeleteCriticalSection(&m_Lock); }

void CCommunicationOptimizer::Remove(ULONG id) {
  CAutoLock lock(&m_Lock);
  m_Covered.erase(id);
}

void CCommunicationOptimizer::Add(ULONG id) {
  CAutoLock lock(&m_Lock);
  m_Covered.insert(id);
}

void CCommunicationOptimizer::Clear() {
  CAutoLock lock(&m_Lock);
  m_Covered.clear();
}

bool CCommunicationOptimizer::IsCovered(ULONG id) {
  CAutoLock lock(&m_Lock);
  return m_Covered.count(id) != 0;
}

const CTransaction& CCommunicationOptimizer::ReadTransaction(ULONG id) {
  const CCommandIdentifier read = m_CommandSelector->GetCommandIdentifierForParameter(static_cast<LONG>(id), false);
  const CCommand* command = m_CommandAssembler->GetCommand(read.GetCommandNumber());
  const CTransaction* transaction = command ? command->GetTransaction(read.GetTransactionNumber()) : nullptr;
  if (!transaction)
    throw std::logic_error("The read command " + std::to_string(read.GetCommandNumber()) + "," +
                           std::to_string(read.GetTransactionNumber()) + " of parameter " + std::to_string(id) +
                           " is not in the command table");
  return *transaction;
}

bool CCommunicationOptimizer::NeedsRead(ULONG id) {
  CAutoLock lock(&m_Lock);
  const CTransaction& transaction = ReadTransaction(id);
  bool needed = false;
  for (const auto& item : transaction.GetReplyItems()) {
    switch (item->GetKind()) {
      case ITEM_KIND_PARAMETER:
        // There is no early exit, because the whole reply has to be covered. With 5 covered and a
        // reply of 5 and 7, the 7 is new, so the answer is true; asked again, it is false.
        if (m_Covered.insert(static_cast<ULONG>(item->GetParameterId())).second) needed = true;
        break;
      case ITEM_KIND_CONSTANT:
        break;
      default:
        // The parameter an indexed item reaches is known only when the command is sent.
        needed = true;
        break;
    }
  }
  return needed;
}

void CCommunicationOptimizer::InvalidateCommand(ULONG id) {
  CAutoLock lock(&m_Lock);
  // Remove enters the lock that this thread already holds, which a critical section permits.
  for (const auto& item : ReadTransaction(id).GetReplyItems())
    if (item->GetKind() == ITEM_KIND_PARAMETER) Remove(static_cast<ULONG>(item->GetParameterId()));
}
