/*
 * Covers the store that owns commands by number, and the marking of a reply's parameters as
 * unavailable. Adding a command also enters its name in the shared name lookup, and a number that
 * is taken is refused without touching the first command. Invalidation starts from a
 * CCommandIdentifier, walks the reply items of that transaction and raises one event for each
 * parameter.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DeviceModel/CommandAssembler.h"
#include "DeviceModel/HARTCommand.h"
#include "DeviceModel/ParameterFactory.h"
#include "DeviceModel/Parameters.h"
#include "tests/DeviceModel/support/EventRig.h"
#include "tests/DeviceModel/support/MemoryRig.h"

namespace {

using namespace devicemodel_test;

TEST(CommandStore, NamesEachCommandOnceUnderItsId) {
  CCommonServices services;
  CCommandStore store(&services);
  INameLookup& lookup = *services.GetNameLookup();
  auto first = std::make_unique<CHARTCommand>(0);
  CCommand* kept = first.get();
  ASSERT_TRUE(store.AddCommand(first.release(), 0));
  // The id of the name is 30000 plus the command number, so command 48 becomes 30048, while 29999
  // further down stays as it is.
  EXPECT_TRUE(lookup.HasID(30000));
  EXPECT_EQ(30000u, lookup.GetIDForName(L"0"));

  auto second = std::make_unique<CHARTCommand>(0);
  second->AddTransaction(4);
  // Passed with get() and not release(): a refused command is not taken over, so the unique_ptr
  // must go on owning it.
  EXPECT_FALSE(store.AddCommand(second.get(), 0)) << "the second stays the caller's";
  EXPECT_EQ(kept, store.GetCommand(0));
  EXPECT_FALSE(lookup.HasID(30001));

  ASSERT_TRUE(store.AddCommand(new CHARTCommand(48), 48));
  EXPECT_EQ(30048u, lookup.GetIDForName(L"48"));
  ASSERT_TRUE(store.AddCommand(new CHARTCommand(29999), 29999));
  EXPECT_EQ(29999u, lookup.GetIDForName(L"29999")) << "large numbers are entered unchanged";
  EXPECT_EQ(nullptr, store.GetCommand(1));
  store.RemoveCommand(48);
  EXPECT_EQ(nullptr, store.GetCommand(48));
}

TEST(CommandStore, InvalidationMarksEveryReplyParameterAndSkipsConstants) {
  EventRig ui;
  MemoryRig rig;
  rig.memory.SetEventSink(ui.Manager());
  rig.memory.AddListener(kListener);
  CParameters registry;
  registry.AddMemory(&rig.memory, 2);
  registry.SelectMemory(2);
  CParameterFactory factory(&rig.memory, nullptr);
  for (ULONG id : {1u, 2u, 3u}) factory.CreateNumericParameter(id, L"n", 10);
  auto command = std::make_unique<CHARTCommand>(200);
  // Parameter 3 is in the request alone and must stay available. The reply names 2 before 1, and
  // the events follow that order.
  command->AddRequestParameter(3, 0, 0, -1, 0);
  command->AddReplyParameter(2, 0, 0, -1, 0);
  command->AddReplyConstant(0x7F, 0);
  command->AddReplyParameter(1, 0, 0xF0, -1, 0);
  CCommandAssembler assembler(nullptr, &rig.services, &registry);
  assembler.AddCommand(command.release(), 200);

  assembler.InvalidateReplyParameters(CCommandIdentifier(200, 0));
  EXPECT_FALSE(rig.memory.GetPrimitiveParameter(1)->IsValueAvailable());
  EXPECT_FALSE(rig.memory.GetPrimitiveParameter(2)->IsValueAvailable());
  EXPECT_TRUE(rig.memory.GetPrimitiveParameter(3)->IsValueAvailable()) << "only the reply's parameters";
  EXPECT_EQ((ReceivedEvents{{PARAMETER_EVENT_VALUE_FROM_DEVICE, L"2"}, {PARAMETER_EVENT_VALUE_FROM_DEVICE, L"1"}}), ui.Events());
  assembler.InvalidateReplyParameters(CCommandIdentifier(201, 0));
  // The earlier call to Events took the two entries with it, so an empty list here means that
  // nothing new was raised.
  EXPECT_EQ(ReceivedEvents(), ui.Events()) << "an unknown command names nothing";
}

}  // namespace
