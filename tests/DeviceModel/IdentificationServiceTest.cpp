// The identification check against the simulated device: command 0's bytes 1 and 2 against the
// expected pair, with the reply's length, the connection and the device's ownership.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DeviceModel/HARTIdentificationService.h"
#include "foundation/BinaryData.h"
#include "tests/DeviceModel/support/ServiceRig.h"
#include "tests/DeviceModel/support/WorkerThread.h"

using namespace devicemodel_test;

namespace {

struct IdentificationRig : ServiceRig {
  IdentificationRig() {
    texts.SetText(L"ERROR_IDENTIFICATION", L"Identification failed.");
    texts.SetText(L"ERROR_READING_COMMAND_0", L"Command 0 could not be read.");
    texts.SetText(L"ERROR_MISMATCH_COMMAND_0_HART_RLM_V2", L"Expected %u/%u, found %u/%u.");
    // Made after the texts: it takes its first error text when it is built.
    service = std::make_unique<CHARTIdentificationService>(&access);
    service->SetExpectedIdentity(kExpectedManufacturer, kExpectedDeviceType, kExpectedThirdByte);
  }
  bool Check() {
    bool result = false;
    OnWorker([&] { result = service->IsExpectedDeviceTypeConnected(); });
    return result;
  }
  // The number of data bytes of the device's regular command 0 reply.
  size_t Command0Length() {
    size_t length = 0;
    OnWorker([&] {
      EXPECT_TRUE(access.ObtainOwnership(1000));
      if (!access.IsConnected()) access.ConnectWithStoredParameters();
      HartResponseStatus status;
      CBinaryData bytes;
      bytes.AssignFromHexString(access.DataExchange(0, status, L""));
      length = bytes.GetSize();
      access.ReleaseOwnership();
    });
    device->ClearRequests();
    return length;
  }
  // The check's own level-1 lines in the framework log since MarkLog (the connect logs lines of its own).
  std::vector<std::wstring> FrameworkErrors() const {
    std::vector<std::wstring> lines;
    const std::vector<LoggedEntry> entries = log.Entries();
    for (size_t i = m_Mark; i < entries.size(); ++i)
      if (entries[i].level == 1 && entries[i].location.find(L"CHARTIdentificationService::") != std::wstring::npos)
        lines.push_back(entries[i].location + L" " + entries[i].message);
    return lines;
  }
  void MarkLog() { m_Mark = log.Entries().size(); }

  std::unique_ptr<CHARTIdentificationService> service;

 private:
  size_t m_Mark = 0;
};

std::wstring Mismatch(unsigned m, unsigned t, unsigned rm, unsigned rt) {
  return L"Expected " + std::to_wstring(m) + L"/" + std::to_wstring(t) + L", found " + std::to_wstring(rm) + L"/" +
         std::to_wstring(rt) + L".";
}

}  // namespace

TEST(Identification, ErrorTextStartsAsTheIdentificationText) {
  IdentificationRig t;
  EXPECT_EQ(L"Identification failed.", Text(t.service->GetErrorText()));
}

// One case per kind of reply: its identity bytes, how short it is cut, the answer, the error text
// afterwards and whether a failure was logged.
struct ReplyCase {
  const char* name;
  BYTE manufacturer;
  BYTE deviceType;
  bool cutToFive;
  bool expected;
  bool mismatchText;
  bool logged;
};

class IdentificationReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(IdentificationReply, AnswersByTheIdentityBytesAndTheLength) {
  const ReplyCase& c = GetParam();
  IdentificationRig t;
  if (c.cutToFive) t.device->AnswerShort(0, t.Command0Length() - 5);
  t.device->SetUnsignedField("manufacturer_id", c.manufacturer);
  t.device->SetUnsignedField("device_type", c.deviceType);
  t.MarkLog();
  EXPECT_EQ(c.expected, t.Check());
  EXPECT_EQ(1u, t.device->RequestCount(0));
  EXPECT_EQ(c.mismatchText ? Mismatch(kExpectedManufacturer, kExpectedDeviceType, c.manufacturer, c.deviceType)
                           : std::wstring(L"Identification failed."),
            Text(t.service->GetErrorText()));
  EXPECT_EQ(c.logged, !t.FrameworkErrors().empty()) << ::testing::PrintToString(t.FrameworkErrors());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, IdentificationReply,
    ::testing::Values(ReplyCase{"Expected", kExpectedManufacturer, kExpectedDeviceType, false, true, false, false},
                      ReplyCase{"OtherDeviceType", kExpectedManufacturer, kExpectedDeviceType + 1, false, false, true, false},
                      ReplyCase{"OtherManufacturer", kExpectedManufacturer + 1, kExpectedDeviceType, false, false, true, false},
                      ReplyCase{"FiveBytes", kExpectedManufacturer, kExpectedDeviceType, true, false, false, true}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST(Identification, UnconnectedDeviceIsConnectedFirstAndReleasedAfterwards) {
  IdentificationRig t;
  ASSERT_FALSE(t.access.IsConnected());
  EXPECT_TRUE(t.Check());
  EXPECT_TRUE(t.access.IsConnected());
  EXPECT_EQ(1u, t.device->RequestCount(0));
  // Another thread gets the device at once: the check gave its ownership back.
  WorkerThread other;
  EXPECT_TRUE(other.Run([&] { return t.access.ObtainOwnership(0); }));
  other.Run([&] { t.access.ReleaseOwnership(); });
}

TEST(Identification, FailedCommand0SetsTheReadingText) {
  IdentificationRig t;
  t.device->AnswerWithCommunicationError(0, FdtCommunicationError_unknownError);
  t.MarkLog();
  EXPECT_FALSE(t.Check());
  EXPECT_EQ(L"Command 0 could not be read.", Text(t.service->GetErrorText()));
  EXPECT_FALSE(t.FrameworkErrors().empty());
}

TEST(Identification, SuccessKeepsTheTextOfTheEarlierMismatch) {
  IdentificationRig t;
  t.device->SetUnsignedField("device_type", kExpectedDeviceType + 1);
  EXPECT_FALSE(t.Check());
  t.device->SetUnsignedField("device_type", kExpectedDeviceType);
  EXPECT_TRUE(t.Check());
  EXPECT_EQ(Mismatch(kExpectedManufacturer, kExpectedDeviceType, kExpectedManufacturer, kExpectedDeviceType + 1),
            Text(t.service->GetErrorText()));
}

TEST(Identification, WithoutAccessObjectAnswersFalse) {
  IdentificationRig t;
  CHARTIdentificationService none(nullptr);
  none.SetExpectedIdentity(kExpectedManufacturer, kExpectedDeviceType, kExpectedThirdByte);
  EXPECT_FALSE(none.IsExpectedDeviceTypeConnected());
}
