/*
 * Turns parameter values into the hex text of a request by a command's item list, and the hex text
 * of a reply back into values. CommandRig joins one memory, a registry, a factory and an
 * assembler: a test creates parameters, hands over a command and then compares the request, the
 * expected reply length and the stored values. The assembler finds parameters through the memory
 * selected in the registry for the calling thread, so a selection comes before the first request
 * or reply. Later tests use DeviceRig with the description's own commands, and the last two let
 * the assembler run against a thread that holds the registry's critical section.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DeviceModel/BinaryBuffer.h"
#include "DeviceModel/CommandAssembler.h"
#include "DeviceModel/CommandDataAssembler.h"
#include "DeviceModel/HARTCommand.h"
#include "DeviceModel/HARTIndexArray.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/ParameterFactory.h"
#include "DeviceModel/Parameters.h"
#include "DeviceModel/StringParameter.h"
#include "DeviceModel/ValueWrapper.h"
#include "dtmbase/AutoLock.h"
#include "tests/DeviceModel/support/DeviceRig.h"
#include "tests/DeviceModel/support/EventRig.h"
#include "tests/DeviceModel/support/LogCapture.h"
#include "tests/DeviceModel/support/MemoryRig.h"
#include "tests/DeviceModel/support/WorkerThread.h"

namespace {

using namespace devicemodel_test;

constexpr LONG kCommand = 200;
const CCommandIdentifier kIdentifier(kCommand, 0);

// One memory selected in a registry, an assembler and a factory for the parameters of a command.
struct CommandRig {
  // The assembler is given the registry and not the memory, so without this selection it would
  // have no memory in which to look up the ids of a command's items.
  CommandRig() {
    registry.AddMemory(&rig.memory, 2);
    registry.SelectMemory(2);
  }
  CPrimitiveParameter* Parameter(ULONG id) { return rig.memory.GetPrimitiveParameter(id); }
  std::wstring Value(ULONG id) { return Parameter(id)->GetEngineeringValue().wstr(); }
  // A failed ASSERT_TRUE leaves Set but not the calling test, which goes on with the old value
  // after the message is reported.
  void Set(ULONG id, const wchar_t* text) {
    _bstr_t message;
    ASSERT_TRUE(Parameter(id)->SetFromEngineeringValue(text, message)) << static_cast<const char*>(message);
  }

  // The order of these members matters: the registry, the factory and the assembler are handed
  // addresses inside rig, and the assembler also that of the registry. Destruction runs in
  // reverse, so what is pointed to outlives its users.
  MemoryRig rig;
  CParameters registry;
  CParameterFactory factory{&rig.memory, nullptr};
  CCommandAssembler assembler{nullptr, &rig.services, &registry};
};

// One item of a case: a parameter of the value type (0 for a constant) with its mask and value.
struct ItemSpec {
  LONG valueType;
  // Zero sends the whole value. Otherwise the mask gives the place of the field inside a group of
  // shared bytes: 3 under 0xF0 becomes 30.
  ULONG mask;
  const wchar_t* value;     // the engineering value before the request
  BYTE constant = 0;
  const wchar_t* decoded = nullptr;  // the value the reply gives back, when it is not the same
  // With 0 a UInt8 under a one-byte mask takes one byte; a width of 2 widens the group, so 10
  // under 0x0F goes out as 000A.
  LONG maskWidth = 0;
};
ItemSpec Constant(BYTE value) { return {0, 0, nullptr, value}; }

// Each case's items make the request and the reply of one command; the reply it is given is the
// request text.
struct Case {
  const char* name;
  std::vector<ItemSpec> items;
  const wchar_t* request;
  ULONG length;
};

// A masked field joins the open group when its bits are still free and it is no wider than the
// group; otherwise it opens a new one. So 3 under 0xF0 and 10 under 0x0F share the byte 3A, while
// 1 and 2 both under 0xF0 need two bytes, 10 and 20.
TEST(CommandData, RequestLengthAndReplyShareOneLayout) {
  // A constant goes out ahead of the open group without closing it: 3 under 0xF0, constant 7E,
  // then 10 under 0x0F gives 7E 3A. An unmasked value does close the group, hence 30 C8. A value
  // too large for its field loses its upper bits: 19 is hex 13, four bits keep the 3, and the
  // reply gives back 3.
  const Case cases[] = {
      {"whole UInt16, constant", {{11, 0, L"4660"}, Constant(0x05)}, L"123405", 3},
      {"ASCII, constant", {{81, 0, L"AB"}, Constant(0x05)}, L"414205", 3},
      {"negative Int16", {{19, 0, L"-2"}}, L"FFFE", 2},
      {"two fields in one byte", {{10, 0xF0, L"3"}, {10, 0x0F, L"10"}}, L"3A", 1},
      {"overlapping masks", {{10, 0xF0, L"1"}, {10, 0xF0, L"2"}}, L"1020", 2},
      {"narrower field joins the group", {{11, 0xFF00, L"18"}, {10, 0x00F0, L"3"}}, L"1230", 2},
      {"wider field opens a group", {{10, 0x00F0, L"3"}, {11, 0xFF00, L"18"}}, L"301200", 3},
      {"value cut to its field", {{10, 0xF0, L"19", 0, L"3"}}, L"30", 1},
      {"constant before the open group", {{10, 0xF0, L"3"}, Constant(0x7E)}, L"7E30", 2},
      {"constant inside the group", {{10, 0xF0, L"3"}, Constant(0x7E), {10, 0x0F, L"10"}}, L"7E3A", 2},
      {"whole value closes the group", {{10, 0xF0, L"3"}, {10, 0, L"200"}}, L"30C8", 2},
      {"mask width given", {{10, 0x0F, L"10", 0, nullptr, 2}}, L"000A", 2},
      {"no items", {}, L"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRig rig;
    auto command = std::make_unique<CHARTCommand>(kCommand);
    // Ids count parameters and skip constants. The loop that checks the reply counts in the same
    // way, or it would compare a value with the wrong parameter.
    ULONG id = 0;
    for (const ItemSpec& item : c.items) {
      if (item.valueType == 0) {
        command->AddRequestConstant(item.constant, 0);
        command->AddReplyConstant(item.constant, 0);
        continue;
      }
      ++id;
      if (item.valueType == 81)
        rig.factory.CreateStringParameter(id, L"s", 81, 2);
      else
        rig.factory.CreateNumericParameter(id, L"n", item.valueType);
      rig.Set(id, item.value);
      command->AddRequestParameter(static_cast<LONG>(id), 0, item.mask, -1, item.maskWidth);
      command->AddReplyParameter(static_cast<LONG>(id), 0, item.mask, -1, item.maskWidth);
    }
    // The command is built completely before it is released, because the assembler owns it from
    // here on.
    ASSERT_TRUE(rig.assembler.AddCommand(command.release(), kCommand));

    EXPECT_EQ(std::wstring(c.request), rig.assembler.AssembleRequest(kCommand, 0).wstr());
    EXPECT_EQ(c.length, rig.assembler.GetExpectedReplyLength(kIdentifier));
    // Every parameter gets a different value first, so that a match after the reply proves that
    // the reply wrote it and not the setup above.
    for (ULONG n = 1; n <= id; ++n) rig.Set(n, rig.Parameter(n)->GetValueType() == 81 ? L"ZZ" : L"0");
    rig.assembler.DisassembleReply(kIdentifier, c.request);
    id = 0;
    for (const ItemSpec& item : c.items) {
      if (item.valueType == 0) continue;
      ++id;
      EXPECT_EQ(std::wstring(item.decoded ? item.decoded : item.value), rig.Value(id)) << "parameter " << id;
    }
  }
}

// Command 200: [UInt8 1, constant 05, UInt16 2] in request and reply.
void AddPlainCommand(CommandRig& rig) {
  rig.factory.CreateNumericParameter(1, L"a", 10);
  rig.factory.CreateNumericParameter(2, L"b", 11);
  auto command = std::make_unique<CHARTCommand>(kCommand);
  for (bool reply : {false, true}) {
    CTransaction* transaction = command->GetTransaction(0);
    if (reply) {
      // On a transaction the mask follows the id directly; the command's methods of the same name
      // take the transaction number in between.
      transaction->AddReplyParameter(1, 0, -1, 0);
      transaction->AddReplyConstant(0x05);
      transaction->AddReplyParameter(2, 0, -1, 0);
    } else {
      transaction->AddRequestParameter(1, 0, -1, 0);
      transaction->AddRequestConstant(0x05);
      transaction->AddRequestParameter(2, 0, -1, 0);
    }
  }
  rig.assembler.AddCommand(command.release(), kCommand);
}

TEST(CommandData, AReplyNeverWritesIntoTheCommandTable) {
  CommandRig rig;
  AddPlainCommand(rig);
  // The capture starts after the command is set up, so that the list compared below holds what the
  // reply itself causes.
  LogCapture log;
  // The second byte is 09 where the table has 05. The difference is logged but does not stop the
  // reply: 07 and 1234, which is 4660, are both stored.
  rig.assembler.DisassembleReply(kIdentifier, L"07091234");
  EXPECT_EQ(L"7", rig.Value(1));
  EXPECT_EQ(L"4660", rig.Value(2));
  EXPECT_EQ((std::vector<std::wstring>{L"A constant of the response differs from the command table"}), log.Messages(2));
  EXPECT_EQ(std::wstring(L"07051234"), rig.assembler.AssembleRequest(kCommand, 0).wstr()) << "the table keeps its constant";
}

TEST(CommandData, AShortReplyStoresNothing) {
  CommandRig rig;
  AddPlainCommand(rig);
  // The command needs four bytes and gets three. Parameter 1 must keep its 0 although its own byte
  // 07 did arrive, so a reply is stored as a whole or not at all.
  EXPECT_THROW(rig.assembler.DisassembleReply(kIdentifier, L"070512"), std::length_error);
  EXPECT_EQ(L"0", rig.Value(1));
  // Unknown numbers are answered quietly, with an empty request or a length of 0, and not with an
  // exception as a short reply is.
  EXPECT_EQ(std::wstring(L""), rig.assembler.AssembleRequest(kCommand, 3).wstr()) << "no transaction 3";
  EXPECT_EQ(0u, rig.assembler.GetExpectedReplyLength(CCommandIdentifier(kCommand + 1, 0))) << "no command 201";
}

TEST(CommandData, IndexedItemsReachTheirElement) {
  CommandRig rig;
  rig.factory.CreateNumericParameter(11, L"value", 11);
  rig.factory.CreateNumericParameter(12, L"slot", 10);
  // Builds the path that the chains walk: element 4 of array 30 is collection 20, and member 1 of
  // that collection is parameter 11.
  rig.factory.CreateCollection(20, L"variable")->AddMember(1, 11, L"", L"");
  rig.factory.CreateIndexArray(30, L"variables")->AddElement(4, 20, -1, false, L"", L"");
  rig.Set(11, L"4660");
  rig.Set(12, L"1");
  struct Case {
    const char* name;
    // A link with 0 as its second number carries the index itself; with 1 it names the parameter
    // that holds the index. So {12, 1} reads the 1 in parameter 12 and goes on to member 1.
    CIndexChain chain;
    const wchar_t* request;
  };
  // Links left over once a primitive parameter is reached are ignored, as {9, 0} shows. If a
  // holder cannot be found, the item adds no bytes to the request and nothing to the reply length.
  const Case cases[] = {
      {"element 4, then member 1", {{4, 0}, {1, 0}}, L"1234"},
      {"element 4, then the member that parameter 12 holds", {{4, 0}, {12, 1}}, L"1234"},
      {"the chain stops at the primitive parameter", {{4, 0}, {1, 0}, {9, 0}}, L"1234"},
      {"a holder that is not registered", {{4, 0}, {13, 1}}, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A number that is already taken is refused by the store, so the command of the previous round
    // has to go first.
    rig.assembler.GetCommandStore()->RemoveCommand(kCommand);
    auto command = std::make_unique<CHARTCommand>(kCommand);
    // An item owns its chain, so the request and the reply each get a copy of their own.
    command->GetTransaction(0)->AddRequestItem(
        std::make_unique<CTransactionItem>(30, 0, -1, 0, std::make_unique<CIndexChain>(c.chain)));
    command->GetTransaction(0)->AddReplyItem(
        std::make_unique<CTransactionItem>(30, 0, -1, 0, std::make_unique<CIndexChain>(c.chain)));
    rig.assembler.AddCommand(command.release(), kCommand);
    EXPECT_EQ(std::wstring(c.request), rig.assembler.AssembleRequest(kCommand, 0).wstr());
    // Two hex digits make one byte, so 1234 stands for a length of 2 and the unresolved chain for
    // 0.
    EXPECT_EQ(std::wstring(c.request).size() / 2, rig.assembler.GetExpectedReplyLength(kIdentifier));
  }
  rig.assembler.GetCommandStore()->RemoveCommand(kCommand);
  auto command = std::make_unique<CHARTCommand>(kCommand);
  command->GetTransaction(0)->AddReplyItem(
      std::make_unique<CTransactionItem>(30, 0, -1, 0, std::make_unique<CIndexChain>(CIndexChain{{4, 0}, {12, 1}})));
  rig.assembler.AddCommand(command.release(), kCommand);
  // Parameter 12 still holds 1, which leads to parameter 11; the bytes 01 02 are 1 * 256 + 2 =
  // 258.
  rig.assembler.DisassembleReply(kIdentifier, L"0102");
  EXPECT_EQ(L"258", rig.Value(11));
}

TEST(CommandData, TheDescriptionsCommandOneStoresUnitAndValueWithEvents) {
  EventRig ui;
  DeviceRig device;
  device.online.SetEventSink(ui.Manager());
  device.online.AddListener(kListener);
  // The first byte, hex 39, is the unit 57. The other four are a float with its highest byte
  // first: 42480000 is 50.0.
  device.assembler.DisassembleReply(CCommandIdentifier(kReadPrimaryVariable, 0), L"3942480000");
  EXPECT_EQ(std::wstring(L"57"), device.online.GetPrimitiveParameter(kSensorUnits)->GetEngineeringValue().wstr());
  CPrimitiveParameter* value = device.online.GetPrimitiveParameter(kSensorValue);
  EXPECT_EQ(std::wstring(L"50.00"), value->GetEngineeringValue().wstr());
  // In the buffer the same float lies with its lowest byte first, so the bytes of the reply are
  // reversed when they are stored.
  EXPECT_EQ((Bytes{0x00, 0x00, 0x48, 0x42}), ValueBytes(device.online.GetBuffer(false), value->GetValueWrapper()));
  EXPECT_EQ((ReceivedEvents{{PARAMETER_EVENT_VALUE_FROM_DEVICE, L"20"}, {PARAMETER_EVENT_VALUE_FROM_DEVICE, L"21"}}), ui.Events());
  // One byte for the unit and four for the float.
  EXPECT_EQ(5u, device.assembler.GetExpectedReplyLength(CCommandIdentifier(kReadPrimaryVariable, 0)));
  EXPECT_EQ(21u, device.assembler.GetExpectedReplyLength(CCommandIdentifier(kWriteTagDescriptorDate, 0)));

  value = device.online.GetPrimitiveParameter(kSensorDampingValue);
  // Written through the wrapper and so past the text conversion; 1.5 as a float is 3FC00000, again
  // sent with the highest byte first.
  value->GetValueWrapper()->SetFloat(1.5f);
  EXPECT_EQ(std::wstring(L"3FC00000"), device.assembler.AssembleRequest(kWriteDamping, 0).wstr());
}

TEST(CommandData, RepliesGoToTheCallingThreadsMemory) {
  DeviceRig device;
  WorkerThread upload;
  upload.Run([&] {
    // The selection holds for the worker thread alone. Its reply, 27 for unit 39 and 42C80000 for
    // 100.0, lands in the offline memory, and the online value keeps its 0.
    device.registry.SelectMemory(1);
    device.assembler.DisassembleReply(CCommandIdentifier(kReadPrimaryVariable, 0), L"2742C80000");
  });
  EXPECT_EQ(std::wstring(L"100.00"), device.offline.GetPrimitiveParameter(kSensorValue)->GetEngineeringValue().wstr());
  EXPECT_EQ(std::wstring(L"0.00"), device.online.GetPrimitiveParameter(kSensorValue)->GetEngineeringValue().wstr());
}

TEST(CommandDataConcurrency, RepliesAndLockedReadersNeverMeet) {
  DeviceRig device;
  CRITICAL_SECTION* lock = device.registry.GetCriticalSection();
  CPrimitiveParameter* units = device.online.GetPrimitiveParameter(kSensorUnits);
  CPrimitiveParameter* value = device.online.GetPrimitiveParameter(kSensorValue);
  constexpr int kRounds = 400;
  // Each thread waits for the other to arrive, so that the two loops overlap instead of running
  // one after the other.
  std::latch start(2);
  std::atomic<int> torn{0};
  std::thread queue([&] {
    start.arrive_and_wait();
    for (int n = 0; n < kRounds; ++n)
      device.assembler.DisassembleReply(CCommandIdentifier(kReadPrimaryVariable, 0), n % 2 ? L"3942480000" : L"2742C80000");
  });
  std::thread frame([&] {
    start.arrive_and_wait();
    for (int n = 0; n < kRounds; ++n) {
      // Both values are read under one lock. Taking it separately for each would let a reply in
      // between them and count a mixed pair that is no error.
      CAutoLock locked(lock);
      const BYTE unit = units->GetValueWrapper()->GetUInt8();
      const float number = value->GetValueWrapper()->GetFloat();
      // A reply stores both or neither while the lock is held: (57, 0) at first, then (39, 100)
      // or (57, 50).
      if (!((unit == 57 && (number == 0.0f || number == 50.0f)) || (unit == 39 && number == 100.0f))) ++torn;
    }
  });
  queue.join();
  frame.join();
  EXPECT_EQ(0, torn.load());
}

TEST(CommandDataConcurrency, ARequestCopiesItsBytesWhileABufferIsReplaced) {
  DeviceRig device;
  CRITICAL_SECTION* lock = device.registry.GetCriticalSection();
  CValueWrapper* damping = device.online.GetPrimitiveParameter(kSensorDampingValue)->GetValueWrapper();
  // Two data sets to load in turn; the second is longer, so loading it moves the buffer.
  CBinaryBuffer first, second;
  // Each CopyOut keeps the state of the moment: first holds 1.5, which is 3FC00000, and second
  // holds 2.5, which is 40200000. A request may show one of these two texts; a third would mean
  // bytes read during a replacement.
  damping->SetFloat(1.5f);
  device.online.CopyOut(&first);
  damping->SetFloat(2.5f);
  device.online.CopyOut(&second);
  const BYTE padding[64] = {};
  // The padding goes to the end, so the damping value keeps its offset in both sets.
  second.AppendBytes(padding, sizeof padding);
  constexpr int kRounds = 300;
  std::latch start(2);
  std::atomic<int> strays{0};
  std::thread queue([&] {
    start.arrive_and_wait();
    for (int n = 0; n < kRounds; ++n) {
      // No lock is taken here on purpose: the assembler itself has to keep the buffer in place
      // while it copies.
      const std::wstring request = device.assembler.AssembleRequest(kWriteDamping, 0).wstr();
      if (request != L"3FC00000" && request != L"40200000") ++strays;
    }
  });
  std::thread frame([&] {
    start.arrive_and_wait();
    for (int n = 0; n < kRounds; ++n) {
      CAutoLock locked(lock);
      device.online.CopyIn(n % 2 ? &first : &second);
    }
  });
  queue.join();
  frame.join();
  EXPECT_EQ(0, strays.load());
}

}  // namespace
