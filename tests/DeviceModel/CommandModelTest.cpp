/*
 * Exercises the command model by itself, with no memory or assembler. A CHARTCommand holds
 * numbered transactions, each with a list of request items and one of reply items, next to the
 * response codes of the command. Looking up an unknown number gives null, but adding an item to
 * one throws. A CCommandIdentifier names a command and transaction together with its parameter
 * bindings, and its helper reads both numbers from XML.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "DeviceModel/CommandIdentifier.h"
#include "DeviceModel/HARTCommand.h"
#include "platform/com/ComApi.h"

namespace {

// The numbers come in the order in which the command keeps its transactions. The tests expect that
// to be ascending, whatever the order of adding.
std::vector<LONG> TransactionNumbers(const CCommand& command) {
  std::vector<LONG> numbers;
  for (const auto& [number, transaction] : command.GetTransactions()) numbers.push_back(transaction->GetNumber());
  return numbers;
}

TEST(HartCommand, ANewCommandIsNamedAfterItsNumberWithOneEmptyTransaction) {
  CHARTCommand command(48);
  EXPECT_EQ(std::wstring(L"48"), command.GetName().wstr());
  EXPECT_EQ(48, command.GetCommandNumber());
  // Transaction 0 exists from the start, so items can be added to it without a call to
  // AddTransaction.
  EXPECT_EQ((std::vector<LONG>{0}), TransactionNumbers(command));
  ASSERT_NE(nullptr, command.GetTransaction(0));
  EXPECT_TRUE(command.GetTransaction(0)->GetRequestItems().empty());
  EXPECT_TRUE(command.GetTransaction(0)->GetReplyItems().empty());
}

TEST(HartCommand, AddTransactionHandsOutNumbers) {
  struct Case {
    std::vector<LONG> asked;
    std::vector<LONG> answered;
    std::vector<LONG> transactions;
  };
  // Asking for 0 hands out the next number of a count that starts at 0, and an explicit number
  // does not move that count: after 5, two zeros give 0 and 1. Numbers in use are not skipped
  // either: after 2, the third zero gives 2 again, and three transactions remain.
  const Case cases[] = {
      {{0, 0, 0}, {0, 1, 2}, {0, 1, 2}},
      {{5, 0, 0}, {5, 0, 1}, {0, 1, 5}},
      {{2, 0, 0, 0}, {2, 0, 1, 2}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    CHARTCommand command(130);
    std::vector<LONG> answered;
    for (LONG number : c.asked) answered.push_back(command.AddTransaction(number));
    EXPECT_EQ(c.answered, answered);
    EXPECT_EQ(c.transactions, TransactionNumbers(command));
  }
}

TEST(HartCommand, AddingATransactionAgainReplacesItByAnEmptyOne) {
  CHARTCommand command(130);
  EXPECT_EQ(1, command.AddTransaction(1));
  command.AddRequestConstant(8, 1);
  command.AddReplyParameter(20, 1, 0, -1, 0);
  ASSERT_EQ(1u, command.GetTransaction(1)->GetReplyItems().size());
  // The same number comes back, but the items are gone. A transaction therefore has to be added
  // before its items, not again after them.
  EXPECT_EQ(1, command.AddTransaction(1));
  EXPECT_TRUE(command.GetTransaction(1)->GetRequestItems().empty());
  EXPECT_TRUE(command.GetTransaction(1)->GetReplyItems().empty());
}

TEST(HartCommand, ItemsAreKeptInWireOrder) {
  CHARTCommand command(35);
  command.AddRequestParameter(20, 0, 0xF0, -1, 0);
  command.AddRequestConstant(5, 0);
  command.AddRequestParameter(21, 0, 0, -1, 0);
  // Constants and parameters share one list, because their order relative to each other is the
  // order of the bytes sent.
  const CTransactionItems& items = command.GetTransaction(0)->GetRequestItems();
  ASSERT_EQ(3u, items.size());
  EXPECT_EQ(ITEM_KIND_PARAMETER, items[0]->GetKind());
  EXPECT_EQ(0xF0u, items[0]->GetMask());
  EXPECT_EQ(ITEM_KIND_CONSTANT, items[1]->GetKind());
  EXPECT_EQ(5, items[1]->GetConstant());
  EXPECT_EQ(21, items[2]->GetParameterId());
  EXPECT_THROW(command.AddReplyConstant(1, 4), std::out_of_range) << "no transaction 4";
}

TEST(HartCommand, UnknownTransactionsAndResponseCodesAreNull) {
  CHARTCommand command(34);
  // The command takes over the object made with new. Entries are found by their code, here 16, so
  // a command keeps one entry for each code.
  command.AddResponseCode(new CHARTResponseCode(16, 4, L"access_restricted", L""));
  EXPECT_EQ(nullptr, command.GetTransaction(1));
  EXPECT_EQ(nullptr, command.GetResponseCode(8));
  ASSERT_NE(nullptr, command.GetResponseCode(16));
  EXPECT_EQ(4, command.GetResponseCode(16)->GetType());
  command.AddResponseCode(new CHARTResponseCode(16, 3, L"in_write_protect_mode", L""));
  EXPECT_EQ(3, command.GetResponseCode(16)->GetType()) << "the later entry replaces the first";
  EXPECT_EQ(std::wstring(L"in_write_protect_mode"), command.GetResponseCode(16)->GetDescription().wstr());
  // A transaction has response codes of its own, which are reached through the derived class and
  // stay apart from those of the command.
  auto* transaction = dynamic_cast<CHARTTransaction*>(command.GetTransaction(0));
  ASSERT_NE(nullptr, transaction);
  EXPECT_EQ(nullptr, transaction->GetResponseCode(16)) << "the command table fills only the command's codes";
}

TEST(CommandIdentifier, IsUnsetByDefaultAndCopiesOwnTheirBindings) {
  const CCommandIdentifier unset;
  EXPECT_EQ(-1, unset.GetCommandNumber());
  EXPECT_EQ(-1, unset.GetTransactionNumber());
  EXPECT_EQ(0, unset.GetIndexParameter());

  auto original = std::make_unique<CCommandIdentifier>(130, 8);
  original->AddReadBinding(70, 3);
  original->AddWriteBinding(71, 4);
  CCommandIdentifier copy(*original);
  CCommandIdentifier assigned;
  assigned = *original;
  copy.AddReadBinding(72, 5);
  EXPECT_EQ(1u, original->GetReadBindings().size());
  // The original is destroyed before the copies are read, so bindings shared with it would show up
  // here. The binding 72 added to the copy must not reach the original either.
  original.reset();
  EXPECT_EQ((CParameterBindings{{70, 3}, {72, 5}}), copy.GetReadBindings());
  EXPECT_EQ((CParameterBindings{{71, 4}}), assigned.GetWriteBindings());
  EXPECT_EQ(130, assigned.GetCommandNumber());
  EXPECT_EQ(8, assigned.GetTransactionNumber());
}

TEST(CommandIdentifier, TheHelperReadsTheCommandIdentifierElement) {
  struct Case {
    const wchar_t* xml;
    LONG command;
    LONG transaction;
    const char* failure;
  };
  // The command number is read first and kept if the transaction then fails, which is why the
  // fourth case leaves 3 and -1. An element with another name is passed over without an exception,
  // and both numbers stay at -1.
  const Case cases[] = {
      {L"<CommandIdentifier commandNumber='130' commandTransaction='2'/>", 130, 2, nullptr},
      {L"<CommandIdentifier commandNumber='256' commandTransaction='0'/>", -1, -1, "Value is out of range"},
      {L"<CommandIdentifier commandNumber='' commandTransaction='0'/>", -1, -1, "Input is empty"},
      {L"<CommandIdentifier commandNumber='3' commandTransaction='x'/>", 3, -1, "Input format is not valid"},
      {L"<Command commandNumber='130' commandTransaction='2'/>", -1, -1, nullptr},
  };
  // Declared ahead of the loop, so that COM is ready before the first helper and is released after
  // the last one is gone.
  struct ComScope {
    ComScope() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~ComScope() { CoUninitialize(); }
  } com;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(_bstr_t(c.xml)));
    CCommandIdentifierHelper helper;
    try {
      helper.ReadCommandIdentifier(c.xml);
      EXPECT_EQ(nullptr, c.failure);
    } catch (const std::exception& e) {
      // A case that should succeed ends here with the text of the exception instead of comparing
      // against null.
      ASSERT_NE(nullptr, c.failure) << e.what();
      EXPECT_STREQ(c.failure, e.what());
    }
    // Checked after a failure as well, to show what a failed read leaves in the helper.
    EXPECT_EQ(c.command, helper.m_CommandNumber);
    EXPECT_EQ(c.transaction, helper.m_TransactionNumber);
  }
}

}  // namespace
