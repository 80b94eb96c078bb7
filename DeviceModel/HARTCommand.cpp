/*
 * Builds and searches the command graph. The item adders of a command go through Transaction to
 * the transaction of the given number, which wraps each parameter or constant byte in an item and
 * appends it, so the order of the calls is the order within the request or reply. Commands and
 * transactions share Store and Find for their response codes. A transaction must exist before
 * items are added to it; number 0 does from construction on.
 */
#include "DeviceModel/HARTCommand.h"

#include <stdexcept>
#include <string>

#include "foundation/Conversions.h"

void CTransaction::AddRequestParameter(LONG parameterId, ULONG mask, LONG reserved, LONG maskWidth) {
  AddRequestItem(std::make_unique<CTransactionItem>(parameterId, mask, reserved, maskWidth));
}

void CTransaction::AddReplyParameter(LONG parameterId, ULONG mask, LONG reserved, LONG maskWidth) {
  AddReplyItem(std::make_unique<CTransactionItem>(parameterId, mask, reserved, maskWidth));
}

void CTransaction::AddRequestConstant(BYTE value) { AddRequestItem(std::make_unique<CTransactionItem>(value)); }

void CTransaction::AddReplyConstant(BYTE value) { AddReplyItem(std::make_unique<CTransactionItem>(value)); }

namespace {

CHARTResponseCode* Find(const CResponseCodes& codes, LONG code) {
  const auto found = codes.find(code);
  return found != codes.end() ? found->second.get() : nullptr;
}

// Owns the raw pointer from the first statement on, so the entry is freed even if the map
// insertion throws; null is ignored. The std::move is only a cast, so GetCode still reads a live
// object whichever side is evaluated first.
void Store(CResponseCodes& codes, CHARTResponseCode* responseCode) {
  std::unique_ptr<CHARTResponseCode> owned(responseCode);
  if (owned) codes[owned->GetCode()] = std::move(owned);
}

}  // namespace

CHARTResponseCode* CHARTTransaction::GetResponseCode(LONG code) const { return Find(m_ResponseCodes, code); }

void CHARTTransaction::AddResponseCode(CHARTResponseCode* responseCode) { Store(m_ResponseCodes, responseCode); }

CTransaction* CCommand::GetTransaction(LONG number) const {
  const auto found = m_Transactions.find(number);
  return found != m_Transactions.end() ? found->second.get() : nullptr;
}

CHARTCommand::CHARTCommand(LONG commandNumber)
    : CCommand(CConversions::to_uint_string(static_cast<UINT>(commandNumber))), m_CommandNumber(commandNumber) {
  NewTransaction(0);
}

// Assigning over a number in use destroys the old transaction with its items and response codes,
// so pointers obtained for it earlier dangle.
void CHARTCommand::NewTransaction(LONG number) { m_Transactions[number] = std::make_unique<CHARTTransaction>(number); }

LONG CHARTCommand::AddTransaction(LONG number) {
  if (number != 0) {
    NewTransaction(number);
    return number;
  }
  // The first call with 0 creates nothing: it hands out the constructor's transaction 0 and moves
  // the counter to 1, so the following calls give 1, 2, 3.
  if (m_NextTransactionNumber == 0) {
    m_NextTransactionNumber = 1;
    return 0;
  }
  const LONG next = m_NextTransactionNumber++;
  NewTransaction(next);
  return next;
}

void CHARTCommand::AddResponseCode(CHARTResponseCode* responseCode) { Store(m_ResponseCodes, responseCode); }

CHARTResponseCode* CHARTCommand::GetResponseCode(LONG code) const { return Find(m_ResponseCodes, code); }

// Turns a missing number into an exception, so that the item adders below have no null to handle.
CTransaction& CHARTCommand::Transaction(LONG number) const {
  CTransaction* transaction = GetTransaction(number);
  if (!transaction)
    throw std::out_of_range("Command " + std::to_string(m_CommandNumber) + " has no transaction " + std::to_string(number));
  return *transaction;
}

void CHARTCommand::AddRequestParameter(LONG parameterId, LONG transactionNumber, ULONG mask, LONG reserved, LONG maskWidth) {
  Transaction(transactionNumber).AddRequestParameter(parameterId, mask, reserved, maskWidth);
}

void CHARTCommand::AddReplyParameter(LONG parameterId, LONG transactionNumber, ULONG mask, LONG reserved, LONG maskWidth) {
  Transaction(transactionNumber).AddReplyParameter(parameterId, mask, reserved, maskWidth);
}

void CHARTCommand::AddRequestConstant(BYTE value, LONG transactionNumber) {
  Transaction(transactionNumber).AddRequestConstant(value);
}

void CHARTCommand::AddReplyConstant(BYTE value, LONG transactionNumber) {
  Transaction(transactionNumber).AddReplyConstant(value);
}
