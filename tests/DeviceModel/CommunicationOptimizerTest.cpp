/*
 * Decides whether a parameter still needs a read command when one reply delivers several
 * parameters. NeedsRead finds the command through the selector and its reply through the
 * assembler, says yes while part of that reply is uncovered, and then marks its parameters as
 * covered. Remove, InvalidateCommand, Clear and a stored reply take marks away again. The
 * optimizer is shared between threads and locks itself, so its callers hold no lock.
 */
#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <set>
#include <thread>

#include "DeviceModel/CommandAssembler.h"
#include "DeviceModel/Communication.h"
#include "DeviceModel/CommunicationOptimizer.h"
#include "DeviceModel/HARTCommand.h"
#include "foundation/BaseException.h"
#include "tests/DeviceModel/support/DeviceRig.h"

namespace {

using namespace devicemodel_test;

// Ids read by commands of the rig's own: 90 by command 200, whose reply has an indexed item; 91 by
// command 201, whose reply holds constants only.
constexpr ULONG kIndexedRead = 90;
constexpr ULONG kConstantsRead = 91;

// The description's commands (a = 20 and b = 21 by command 1, c = 25 by command 48) and the two of
// the rig.
struct OptimizerRig {
  OptimizerRig() {
    auto indexed = std::make_unique<CHARTCommand>(200);
    // A plain parameter next to the indexed item shows that the plain one is still marked although
    // the command as a whole is never settled.
    indexed->AddReplyParameter(static_cast<LONG>(kDescriptor), 0, 0, -1, 0);
    indexed->GetTransaction(0)->AddReplyItem(
        std::make_unique<CTransactionItem>(40, 0, -1, 0, std::make_unique<CIndexChain>(CIndexChain{{1, 0}})));
    device.assembler.AddCommand(indexed.release(), 200);
    // Id 90 does not occur in the reply of command 200; it is merely the key that leads the
    // selector to that command. The same holds for 91 and command 201.
    device.selector.AddCommandForParameter(kIndexedRead, 200, 0, false);
    auto constants = std::make_unique<CHARTCommand>(201);
    constants->AddReplyConstant(1, 0);
    constants->AddReplyConstant(2, 0);
    device.assembler.AddCommand(constants.release(), 201);
    device.selector.AddCommandForParameter(kConstantsRead, 201, 0, false);
  }

  DeviceRig device;
  // Declared after device, whose selector, assembler and lookup it points to, so it is built later
  // and destroyed earlier.
  CCommunicationOptimizer optimizer{&device.selector, &device.assembler, device.services.GetNameLookup()};
};

TEST(CommunicationOptimizer, OneReadCommandCoversItsWholeReply) {
  OptimizerRig rig;
  // The first question also marks the sensor value, because command 1 delivers both; the same
  // question about the value is then answered with no.
  EXPECT_TRUE(rig.optimizer.NeedsRead(kSensorUnits));
  EXPECT_TRUE(rig.optimizer.IsCovered(kSensorValue));
  EXPECT_FALSE(rig.optimizer.NeedsRead(kSensorValue)) << "command 1 is already decided";
  EXPECT_TRUE(rig.optimizer.NeedsRead(kXmtrSpecificStatus0));
  // Takes away one mark, yet command 1 is needed again even when the question is about the value,
  // which is itself still covered.
  rig.optimizer.Remove(kSensorUnits);
  EXPECT_TRUE(rig.optimizer.NeedsRead(kSensorValue)) << "the reply has an uncovered parameter again";
  // Takes a parameter and uncovers everything its read command delivers: naming status 2 also
  // frees status 0, as both come with command 48.
  rig.optimizer.InvalidateCommand(kXmtrSpecificStatus2);
  EXPECT_FALSE(rig.optimizer.IsCovered(kXmtrSpecificStatus0));
  EXPECT_TRUE(rig.optimizer.NeedsRead(kXmtrSpecificStatus1));
  rig.optimizer.Clear();
  EXPECT_FALSE(rig.optimizer.IsCovered(kXmtrSpecificStatus1));
  EXPECT_TRUE(rig.optimizer.NeedsRead(kSensorValue));
}

TEST(CommunicationOptimizer, IndexedRepliesAlwaysAndConstantRepliesNeverNeedARead) {
  OptimizerRig rig;
  // The second round shows that the marks set in the first change neither answer: an indexed item
  // is never marked and a constant has nothing to mark.
  for (int n = 0; n < 2; ++n) {
    EXPECT_TRUE(rig.optimizer.NeedsRead(kIndexedRead)) << "round " << n;
    EXPECT_FALSE(rig.optimizer.NeedsRead(kConstantsRead)) << "round " << n;
  }
  EXPECT_TRUE(rig.optimizer.IsCovered(kDescriptor));
  EXPECT_FALSE(rig.optimizer.IsCovered(40)) << "an indexed item covers nothing";
}

TEST(CommunicationOptimizer, AParameterWithoutReadCommandChangesNothing) {
  OptimizerRig rig;
  rig.optimizer.Add(kSensorUnits);
  // The damping value has a write command but no read command, so the selector throws before any
  // mark is changed.
  EXPECT_THROW(rig.optimizer.NeedsRead(kSensorDampingValue), CBaseException);
  EXPECT_TRUE(rig.optimizer.IsCovered(kSensorUnits));
  EXPECT_FALSE(rig.optimizer.IsCovered(kSensorDampingValue));
  // The lock was released: another thread gets through.
  std::thread other([&] { rig.optimizer.Add(kDate); });
  other.join();
  EXPECT_TRUE(rig.optimizer.IsCovered(kDate));
}

// The communication service as the disassembler sees it: the holder of the optimizer.
class OptimizerHolder : public ICommunication {
 public:
  explicit OptimizerHolder(ICommunicationOptimizer* optimizer) : m_Optimizer(optimizer) {}
  void ReadParameter(LONG) override {}
  void WriteParameter(LONG, bool) override {}
  void HandleCommunicationRequest(const CCommunicationServiceRequest&) override {}
  ICommunicationOptimizer* GetCommunicationOptimizer() override { return m_Optimizer; }
  void SetCommunicationOptimizer(ICommunicationOptimizer* optimizer) override { m_Optimizer = optimizer; }
  void SetLibraryInterfaces(CBaseLibraryInterfaces*) override {}
  void SetActionExecutor(IOperations*) override {}

 private:
  // Borrowed and never deleted here, so the optimizer has to outlive the holder.
  ICommunicationOptimizer* m_Optimizer;
};

TEST(CommunicationOptimizer, AStoredReplyUncoversWhatItDelivered) {
  OptimizerRig rig;
  OptimizerHolder service(&rig.optimizer);
  // A second assembler is needed because the service is passed to the constructor. The optimizer
  // still asks the rig's assembler about replies, while the reply below goes through this one.
  CCommandAssembler assembler(&service, &rig.device.services, &rig.device.registry);
  CCommandSelector selector(&rig.device.services);
  // Fills the new assembler and selector with the description's commands; without it command 1
  // would be unknown to the new assembler.
  CCommandInitializerCustom(&assembler, &selector).Initialize();
  EXPECT_TRUE(rig.optimizer.NeedsRead(kSensorUnits));
  rig.optimizer.Add(kDate);
  assembler.DisassembleReply(CCommandIdentifier(kReadPrimaryVariable, 0), L"3942480000");
  EXPECT_FALSE(rig.optimizer.IsCovered(kSensorUnits));
  EXPECT_FALSE(rig.optimizer.IsCovered(kSensorValue));
  // The date is not part of the reply to command 1, so its mark stays.
  EXPECT_TRUE(rig.optimizer.IsCovered(kDate));
}

TEST(CommunicationOptimizerConcurrency, NeedsReadAndClearFromTwoThreads) {
  OptimizerRig rig;
  constexpr int kRounds = 2000;
  std::latch start(2);
  std::thread reader([&] {
    start.arrive_and_wait();
    for (int n = 0; n < kRounds; ++n) {
      // The answer is not checked here, since it depends on how the two threads interleave.
      rig.optimizer.NeedsRead(n % 2 ? kSensorValue : kXmtrSpecificStatus1);
      rig.optimizer.Remove(kSensorUnits);
    }
  });
  std::thread clearer([&] {
    start.arrive_and_wait();
    for (int n = 0; n < kRounds; ++n) {
      rig.optimizer.Clear();
      rig.optimizer.Add(kDate);
    }
  });
  reader.join();
  clearer.join();
  // Brings back a known state after the race: the question about the value then marks the units
  // too, so the last answer is no.
  rig.optimizer.Clear();
  EXPECT_TRUE(rig.optimizer.NeedsRead(kSensorValue));
  EXPECT_FALSE(rig.optimizer.NeedsRead(kSensorUnits));
}

}  // namespace
