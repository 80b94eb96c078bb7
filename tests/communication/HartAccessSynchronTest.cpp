// Synchronous HART access end to end, as the DTM uses it: the provider's requests sent from the
// DTM's worker thread, the stand-in frame's HART channel on the frame's thread, and the simulated
// positioner behind it (a scripted responder where an answer must be malformed).
#include <gtest/gtest.h>

#include <atomic>
#include <cwctype>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "communication/HART/HartAccessSynchron.h"
#include "communication/HART/SlaveAddressInfo.h"
#include "foundation/ErrorCodes.h"
#include "foundation/XMLLoader.h"
#include "frame/SimulatedHartDevice.h"
#include "platform/win32/VirtualClock.h"
#include "tests/communication/HartDocumentRig.h"
#include "tests/communication/ProviderRig.h"
#include "tests/support/CapturingLogger.h"

namespace {

using frame::HartDecision;
using frame::HartFdtVersion;
using frame::HartRequestKind;
using frame::SimulatedHartDevice;
using hartdocs::Version;
using platform::VirtualClock;
using provider::Failure;
using provider::FailureOf;
using provider::ProviderRig;

// The bytes of a hexadecimal text, whatever its letter case.
std::vector<BYTE> Bytes(const std::wstring& hex) {
  std::vector<BYTE> bytes;
  // Two digits make one byte, so "0f0664" gives 0x0F, 0x06, 0x64. A single digit left at the end
  // is ignored, and an empty text gives no bytes.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<BYTE>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// The accepted form is 8-4-4-4-12 digits without braces, which puts the hyphens at positions 8,
// 13, 18 and 23 of 36 characters. Capital A to F is refused.
bool IsLowerCaseGuid(const std::wstring& id) {
  if (id.size() != 36) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? id[i] != L'-' : !(std::iswdigit(id[i]) || (id[i] >= L'a' && id[i] <= L'f'))) return false;
  }
  return true;
}

// The process loader's schema cache for a scope: one of the frame's schema folders, or none.
class SchemaCacheScope {
 public:
  explicit SchemaCacheScope(const std::wstring& folder) {
    // What an earlier test or scope left in the cache is dropped first. With an empty folder name
    // the cache then stays empty, which is the case without installed schemas.
    GetXMLLoader()->ReleaseSchemaCache();
    if (!folder.empty()) {
      EXPECT_TRUE(GetXMLLoader()->LoadSchemasFromFolder(folder.c_str(), true));
    }
  }
  // The cache is left empty; what was loaded before the scope is not restored.
  ~SchemaCacheScope() { GetXMLLoader()->ReleaseSchemaCache(); }
  SchemaCacheScope(const SchemaCacheScope&) = delete;
  SchemaCacheScope& operator=(const SchemaCacheScope&) = delete;
};

// The provider initialized on the frame's thread, the simulated device behind the channel and the
// access with the core's connect parameters: tag, the slave address of the bus information, no
// system tag.
struct AccessRig {
  explicit AccessRig(HartFdtVersion version = HartFdtVersion::Fdt121, frame::HartParentVersion parent = {})
      : rig(version, parent) {
    // The body runs after all members are built, so the device exists here although it is declared
    // after the rig. The responder is in place before the provider is initialized and before a
    // request can arrive.
    rig.channel->SetResponder(device);
    rig.Initialize();
    access.SetCommunicationProvider(rig.provider.get());
    CSlaveAddressInfo slave;
    // The address is read from the device, so the stored parameters reach it. A test that wants a
    // miss has to change one of the two.
    slave.SetSlaveAddress(static_cast<LONG>(device->UnsignedField("polling_address")));
    access.SetConnectParameters(L"PV-101", slave.GetSlaveAddress(), L"");
  }

  Failure OnWorker(const std::function<void()>& work) { return rig.OnWorker(work); }
  // Connects with the tag and address set in the constructor, or with those of a later Connect
  // call, which replace them.
  Failure ConnectStored() { return OnWorker([&] { access.ConnectWithStoredParameters(); }); }
  Failure Exchange(BYTE command, const std::wstring& request, std::wstring* reply = nullptr,
                   HartResponseStatus* status = nullptr) {
    // The call waits for the worker, so the captured references stay valid. The outputs are
    // written after DataExchange has returned; if it throws, reply and status keep their earlier
    // values and the failure is the result.
    return OnWorker([&] {
      HartResponseStatus answered;
      const _bstr_t bytes = access.DataExchange(command, answered, request.c_str());
      if (reply) *reply = bytes.wstr();
      if (status) *status = answered;
    });
  }
  // Takes the simulated device out of the exchange. The tests call it before they connect, so that
  // the connect request too is answered by the script.
  void UseScriptedResponder() { rig.channel->SetResponder(rig.responder); }

  ProviderRig rig;
  std::shared_ptr<SimulatedHartDevice> device = std::make_shared<SimulatedHartDevice>();
  // Declared last and therefore destroyed first: the access holds a plain pointer to the provider
  // that the rig owns.
  CHartAccessSynchron access;
};

// A DataExchange of command 0 on the rig's worker, on a thread of its own.
class PendingExchange {
 public:
  // The exchange blocks its caller until it is answered, so it gets a thread of its own and the
  // test can advance the clock, abort or terminate meanwhile. The rig has to outlive this object.
  explicit PendingExchange(AccessRig& rig)
      : m_Thread([this, &rig] {
          m_Failure = rig.Exchange(0, L"");
          m_ReturnTick = VirtualClock::Now();
          // Set last, so whoever sees it true knows that the failure and the tick have been
          // written.
          m_Done = true;
        }) {}
  ~PendingExchange() {
    // Destroying a joinable std::thread ends the process. The join also covers a test that an
    // ASSERT leaves early, and it waits until the exchange has returned.
    if (m_Thread.joinable()) m_Thread.join();
  }
  // The thread works on this object through its captured pointer, so the object must not be
  // copied.
  PendingExchange(const PendingExchange&) = delete;
  PendingExchange& operator=(const PendingExchange&) = delete;

  bool Done() const { return m_Done; }
  Failure Get() {
    // Joining makes the result final before it is read. A second call finds the thread already
    // joined and returns the same failure.
    if (m_Thread.joinable()) m_Thread.join();
    return m_Failure;
  }
  ULONGLONG ReturnTick() {
    // The tick is a plain variable written by the thread, so it is read only after Get has joined.
    Get();
    return m_ReturnTick;
  }

 private:
  Failure m_Failure;
  ULONGLONG m_ReturnTick = 0;
  std::atomic<bool> m_Done{false};
  // Members are initialized in the order of declaration, so the thread has to stay last. Declared
  // earlier, it could write its results before the initializers of the other members had run.
  std::thread m_Thread;
};

// ------------------------------------------------------------------------------------------------
// Connect and exchange

TEST(HartAccessSynchronExchange, StoredConnectThenCommandZeroAnswersTheDevicesIdentity) {
  AccessRig t;
  // A value other than zero shows that the device status is carried through separately from the
  // response code, which stays 0 below.
  t.device->SetDeviceStatus(0x40);
  ASSERT_EQ(Failure{}, t.ConnectStored());
  std::wstring reply;
  HartResponseStatus status;
  ASSERT_EQ(Failure{}, t.Exchange(0, L"", &reply, &status));

  const std::vector<BYTE> bytes = Bytes(reply);
  ASSERT_EQ(17u, bytes.size()) << provider::Narrow(reply);
  EXPECT_EQ(frame::SimulatedHartIdentity::kManufacturerId, bytes[1]);
  EXPECT_EQ(frame::SimulatedHartIdentity::kDeviceTypeCode, bytes[2]);
  const uint32_t deviceId = frame::SimulatedHartIdentity::kDeviceId;
  // The device id is three bytes long with the highest first: an id of 0x123456 is expected as 12
  // 34 56 at positions 9 to 11.
  EXPECT_EQ((std::vector<BYTE>{BYTE(deviceId >> 16), BYTE(deviceId >> 8), BYTE(deviceId)}),
            std::vector<BYTE>(bytes.begin() + 9, bytes.begin() + 12));
  // Kind 1 goes with a command response, as in the busy and code 16 cases of the status test; a
  // communication status gives kind 0.
  EXPECT_EQ(1, status.statusKind);
  EXPECT_EQ(0, status.value);
  EXPECT_EQ(0x40, status.deviceStatus);

  const auto connects = t.rig.channel->Requests(HartRequestKind::Connect);
  const auto transactions = t.rig.channel->Requests(HartRequestKind::Transaction);
  ASSERT_EQ(1u, connects.size());
  ASSERT_EQ(1u, transactions.size());
  EXPECT_EQ(L"PV-101", connects[0].request.tag);
  EXPECT_TRUE(connects[0].request.hasShortAddress);
  EXPECT_EQ(L"", connects[0].request.systemTag);
  EXPECT_TRUE(IsLowerCaseGuid(connects[0].request.invokeId)) << provider::Narrow(connects[0].request.invokeId);
  EXPECT_TRUE(IsLowerCaseGuid(transactions[0].request.invokeId)) << provider::Narrow(transactions[0].request.invokeId);
  // An invoke id belongs to one request. The exchange must not reuse the id of the connect.
  EXPECT_NE(connects[0].request.invokeId, transactions[0].request.invokeId);
  EXPECT_TRUE(t.access.IsConnected());
  EXPECT_EQ(DTMState::Online, t.rig.DtmState());
}

TEST(HartAccessSynchronExchange, WrittenBytesReadBackAndAnEmptyRequestSendsNoData) {
  AccessRig t;
  ASSERT_EQ(Failure{}, t.ConnectStored());
  // Command 18: tag (6 packed bytes), descriptor (12), date 15.06.2000; lower case as text.
  const std::wstring written = L"4a3b2c1d0e5f" L"102030405060708090a0b0c0" L"0f0664";
  // The text has 12 + 24 + 6 = 42 digits, thus 21 bytes. The date bytes 0f 06 64 are 15, 6 and
  // 100, the year being counted from 1900.
  ASSERT_EQ(Failure{}, t.Exchange(18, written));
  std::wstring reply;
  ASSERT_EQ(Failure{}, t.Exchange(13, L"", &reply));
  // Bytes are compared instead of texts, so the letter case of the reply does not matter.
  EXPECT_EQ(Bytes(written), Bytes(reply)) << provider::Narrow(reply);

  const auto transactions = t.rig.channel->Requests(HartRequestKind::Transaction);
  ASSERT_EQ(2u, transactions.size());
  EXPECT_EQ(Bytes(written), transactions[0].request.requestBytes);
  EXPECT_NE(std::wstring::npos, transactions[0].request.document.find(L"CommunicationData"));
  // Without request data the CommunicationData element is left out altogether. The
  // DataExchangeRequest element is looked for as well, so that the missing element cannot come
  // from an empty document.
  EXPECT_TRUE(transactions[1].request.requestBytes.empty());
  EXPECT_NE(std::wstring::npos, transactions[1].request.document.find(L"DataExchangeRequest"));
  EXPECT_EQ(std::wstring::npos, transactions[1].request.document.find(L"CommunicationData"));
}

TEST(HartAccessSynchronExchange, StatusIsReturnedAsTheDeviceAnsweredIt) {
  struct Case {
    const char* name;
    std::function<void(SimulatedHartDevice&)> fault;
    LONG kind;
    BYTE value;
  };
  // The same value field serves both kinds: 32 and 16 are response codes with kind 1, and 0x88 is
  // a communication status with kind 0. A caller has to look at the kind before it interprets the
  // value.
  const Case cases[] = {
      {"busy", [](SimulatedHartDevice& d) { d.AnswerBusy(1, 1); }, 1, 32},
      {"code 16", [](SimulatedHartDevice& d) { d.AnswerWithResponseCode(1, 16, frame::ReplyData::None, 1); }, 1, 16},
      {"communication status", [](SimulatedHartDevice& d) { d.AnswerWithCommunicationStatus(1, 0x88, 1); }, 0, 0x88},
  };
  AccessRig t;
  ASSERT_EQ(Failure{}, t.ConnectStored());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.fault(*t.device);
    HartResponseStatus status;
    // A status reported by the device is not a failure of the call. DataExchange returns normally
    // and leaves the judgement to its caller.
    ASSERT_EQ(Failure{}, t.Exchange(1, L"", nullptr, &status));
    EXPECT_EQ(c.kind, status.statusKind);
    EXPECT_EQ(c.value, status.value);
    // Not retried: the device saw one request per exchange.
  }
  EXPECT_EQ(3u, t.device->RequestCount(1));
}

// ------------------------------------------------------------------------------------------------
// Answers that fail

TEST(HartAccessSynchronFailures, CommunicationErrorAnswerFailsAndKeepsThePreviousResponse) {
  AccessRig t;
  ASSERT_EQ(Failure{}, t.ConnectStored());
  // This successful exchange supplies the response that must still be there after the failing one.
  ASSERT_EQ(Failure{}, t.Exchange(0, L""));
  t.device->AnswerWithCommunicationError(1, FdtCommunicationError_busy, 1);
  // The channel records an answer only once the sink's call has returned: the one of the first
  // exchange may still be on its way, and would be taken for the failing exchange's.
  ASSERT_TRUE(t.rig.channel->WaitForAnswers(t.rig.channel->Requests().size(), INFINITE));
  // Counted after the wait, so answer number before + 1 can only be that of the exchange that
  // follows.
  const size_t before = t.rig.channel->Answers().size();
  const Failure failure = t.Exchange(1, L"");
  EXPECT_EQ(DTM_E_COMMUNICATION, failure.code);
  // The channel records its answer once the sink's call has returned.
  ASSERT_TRUE(t.rig.channel->WaitForAnswers(before + 1, INFINITE));
  const auto answers = t.rig.channel->Answers();
  // The failure carries the complete answer document of the channel as its information text.
  EXPECT_EQ(answers.back().response, failure.info);
  EXPECT_NE(std::wstring::npos, failure.info.find(L"CommunicationError"));
  // The extractor still holds command 0 and its 17 bytes although command 1 was sent last. An
  // error answer does not replace the stored response.
  EXPECT_EQ(0, t.access.GetExtractor().GetCommandNumber());
  EXPECT_EQ(17u, Bytes(t.access.GetExtractor().GetByteArray().wstr()).size());
}

TEST(HartAccessSynchronFailures, RepliesThatDoNotFitTheRequestFail) {
  // The status and the rest of the response are present, so the missing commandNumber is what
  // makes the exchange fail.
  const std::wstring withoutCommandNumber =
      L"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
      L"<DataExchangeResponse><Status deviceStatus='0'><CommandResponse value='0'/></Status>"
      L"</DataExchangeResponse></FDT>";
  struct Case {
    const char* name;
    HartDecision decision;
    Failure expected;
  };
  const Case cases[] = {
      {"command 3 for 2", HartDecision::Reply({.commandNumber = 3, .data = {}}),
       {DTM_E_INVALID_COMMUNICATION_DATA, L"Mismatch of request and response command number."}},
      {"no commandNumber", HartDecision::WithDocument(withoutCommandNumber),
       {DTM_E_MISSING_XML_ATTRIBUTE, L"//@commandNumber"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccessRig t;
    t.UseScriptedResponder();
    ASSERT_EQ(Failure{}, t.ConnectStored());
    t.rig.responder->SetCommandDecision(2, c.decision);
    // Code and information text are compared together. The second case names the XPath of the
    // attribute that was not found.
    EXPECT_EQ(c.expected, t.Exchange(2, L""));
  }
}

TEST(HartAccessSynchronFailures, AbortedTransactionFailsWithNoResponse) {
  struct Case {
    const char* name;
    std::function<void(AccessRig&)> abort;
  };
  const Case cases[] = {
      {"channel's abort", [](AccessRig& t) { ASSERT_TRUE(t.rig.channel->AbortConnection(t.rig.Reference())); }},
      {"Abort on another thread", [](AccessRig& t) {
         frame::FrameThread other;
         other.Run([&] { t.access.Abort(); });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccessRig t;
    ASSERT_EQ(Failure{}, t.ConnectStored());
    // With no answer coming, the exchange can end only through the abort.
    t.device->DoNotAnswer(0, 1);
    PendingExchange exchange(t);
    // The abort has to meet a transaction under way. Without this wait it could close the
    // connection before the request was sent, and another failure would be tested.
    ASSERT_TRUE(t.rig.channel->WaitForRequests(HartRequestKind::Transaction, 1, INFINITE));
    c.abort(t);
    // Both kinds of abort give the information text 3, while Terminate in the wait tests gives 1.
    // The text therefore tells apart how a wait ended under the same error code.
    EXPECT_EQ((Failure{DTM_E_NO_RESPONSE, L"3"}), exchange.Get());
    EXPECT_EQ(DTMState::CommunicationSet, t.rig.DtmState());
    EXPECT_TRUE(t.rig.channel->OpenConnections().empty());
  }
}

TEST(HartAccessSynchronFailures, ConnectWithoutAUsableConnectionFails) {
  const std::wstring head = L"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>";
  struct Case {
    const char* name;
    std::wstring document;  // the connect answer; empty: the simulated device at another address
    WORD code;
  };
  const Case cases[] = {
      {"no reference", head + L"<ConnectResponse/></FDT>", DTM_E_NOT_CONNECTED},
      {"null GUID", head + L"<ConnectResponse communicationReference='00000000-0000-0000-0000-000000000000'/></FDT>",
       DTM_E_NOT_CONNECTED},
      {"no device at the address", L"", DTM_E_COMMUNICATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccessRig t;
    BYTE address = t.access.GetShortAddress();
    if (c.document.empty()) {
      // One above the polling address of the device, so the connect request finds nobody there.
      // The other two cases do get an answer, but one without a usable reference.
      ++address;
    } else {
      t.UseScriptedResponder();
      t.rig.responder->SetDecision(HartRequestKind::Connect, HartDecision::WithDocument(c.document));
    }
    EXPECT_EQ(c.code, t.OnWorker([&] { t.access.Connect(L"PV-101", address, L"", SchemaVersion{}); }).code);
    // A failed connect must leave the provider where it was before, ready for another attempt.
    EXPECT_EQ(DTMState::CommunicationSet, t.rig.DtmState());
    EXPECT_FALSE(t.access.IsConnected());
  }
}

// ------------------------------------------------------------------------------------------------
// Schema versions

TEST(HartAccessSynchronVersions, InstalledSchemaVersion) {
  struct Case {
    const char* name;
    std::wstring folder;
    SchemaVersion expected;
  };
  const Case cases[] = {
      {"1.2.1", frame::HartChannel::DefaultSchemaFolder(HartFdtVersion::Fdt121), Version(1, 2, 1, 0)},
      {"1.2", frame::HartChannel::DefaultSchemaFolder(HartFdtVersion::Fdt12), Version(1, 2, 0, 0)},
      {"no schema cache", L"", Version(0, 0, 0, 0)},
  };
  ProviderRig apartment;  // a COM apartment for the test's thread
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew in each round, so the cache is emptied between the cases and a version cannot be
    // carried over from the one before.
    SchemaCacheScope schemas(c.folder);
    CHartAccessSynchron access;
    const SchemaVersion version = access.GetHartSchemaVersion();
    EXPECT_EQ(0, version.Compare(c.expected)) << version.major << "." << version.minor << "." << version.release << "."
                                               << version.build;
  }
}

TEST(HartAccessSynchronVersions, ConnectKeepsTheLowestVersionForLaterConnects) {
  struct Case {
    const char* name;
    HartFdtVersion channel;
    SchemaVersion requested;
    std::wstring systemTag;
    SchemaVersion stored;
    std::wstring firstSystemTag;
    std::wstring laterSystemTag;
  };
  const Case cases[] = {
      {"FDT 1.2 parent", HartFdtVersion::Fdt12, Version(1, 2, 1, 0), L"SYS", Version(0, 0, 0, 0), L"SYS", L""},
      {"FDT 1.2.1 parent", HartFdtVersion::Fdt121, Version(1, 2, 1, 0), L"SYS", Version(1, 2, 1, 0), L"SYS", L"SYS"},
      {"core's parameters", HartFdtVersion::Fdt121, Version(0, 0, 0, 0), L"", Version(0, 0, 0, 0), L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccessRig t(c.channel, {1, 2, 1, 0});
    // The installed schemas are 1.2.1 in all cases, so they are not what lowers the version.
    SchemaCacheScope schemas(frame::HartChannel::DefaultSchemaFolder(HartFdtVersion::Fdt121));
    ASSERT_EQ(Failure{}, t.OnWorker([&] { t.access.Connect(L"PV-101", 0, c.systemTag.c_str(), c.requested); }));
    EXPECT_EQ(0, t.access.GetVersion().Compare(c.stored));
    // The connection is closed so that the stored connect sends a second request, which shows what
    // was kept of the first.
    ASSERT_EQ(Failure{}, t.OnWorker([&] { t.access.Disconnect(); }));
    ASSERT_EQ(Failure{}, t.ConnectStored());
    const auto connects = t.rig.channel->Requests(HartRequestKind::Connect);
    ASSERT_EQ(2u, connects.size());
    EXPECT_EQ(c.firstSystemTag, connects[0].request.systemTag);
    EXPECT_EQ(c.laterSystemTag, connects[1].request.systemTag);
    // An empty system tag must be left out of the document as an attribute, not written with an
    // empty value.
    EXPECT_EQ(c.laterSystemTag.empty(), connects[1].request.document.find(L"systemTag") == std::wstring::npos);
  }
}

// ------------------------------------------------------------------------------------------------
// Waits

TEST(HartAccessSynchronWaits, LateReplyReturnsOnlyAfterTheClockPassedIt) {
  // Declared before the rig, so the waits of the rig run on the virtual clock from the start and
  // the clock outlives them.
  VirtualClock::Scope clock;
  AccessRig t;
  ASSERT_EQ(Failure{}, t.ConnectStored());
  t.device->AnswerLate(0, 500, 1);
  const ULONGLONG start = VirtualClock::Now();
  PendingExchange exchange(t);
  ASSERT_TRUE(t.rig.channel->WaitForRequests(HartRequestKind::Transaction, 1, INFINITE));
  // The clock may move only when somebody waits on it. Advanced earlier, the 499 ticks could pass
  // before the late answer was scheduled.
  ASSERT_TRUE(VirtualClock::WaitForTimedWaiters(1));
  // The answer is due after 500: at 499 the exchange must still be blocked, and one more tick
  // releases it.
  VirtualClock::Advance(499);
  EXPECT_FALSE(exchange.Done());
  VirtualClock::Advance(1);
  EXPECT_EQ(Failure{}, exchange.Get());
  // The tick is taken on the exchange's own thread just after it returned, so it shows the clock
  // at the return and not at the time of this check.
  EXPECT_GE(exchange.ReturnTick(), start + 500);
}

TEST(HartAccessSynchronWaits, TerminateOnAnotherThreadWakesABlockedExchange) {
  AccessRig t;
  ASSERT_EQ(Failure{}, t.ConnectStored());
  t.device->DoNotAnswer(0);
  PendingExchange exchange(t);
  // Terminate has to find the exchange blocked, so the test first waits until the request has
  // reached the channel.
  ASSERT_TRUE(t.rig.channel->WaitForRequests(HartRequestKind::Transaction, 1, INFINITE));
  EXPECT_FALSE(exchange.Done());
  // Terminate runs on the frame's thread, which is free while the worker waits for its answer.
  t.rig.frameThread.Run([&] { t.rig.provider->Terminate(); });
  EXPECT_EQ((Failure{DTM_E_NO_RESPONSE, L"1"}), exchange.Get());
}

// ------------------------------------------------------------------------------------------------
// Disconnect

TEST(HartAccessSynchronDisconnect, ClosesTheConnectionOrKeepsItOnAnErrorAnswer) {
  struct Case {
    const char* name;
    bool error;
    WORD code;
    LONG state;
    size_t open;
  };
  const Case cases[] = {
      {"answered", false, 0, DTMState::CommunicationSet, 0},
      {"communication error", true, DTM_E_COMMUNICATION, DTMState::Online, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccessRig t;
    t.UseScriptedResponder();
    ASSERT_EQ(Failure{}, t.ConnectStored());
    // Set after the connect has succeeded, and for the disconnect alone, so there is an open
    // connection that the error can keep.
    if (c.error) t.rig.responder->SetDecision(HartRequestKind::Disconnect, HartDecision::Error(FdtCommunicationError_busy));
    EXPECT_EQ(c.code, t.OnWorker([&] { t.access.Disconnect(); }).code);
    // After an error answer the provider stays Online and the channel still has its one
    // connection, so the two sides agree. Code 0 is that of a call that did not fail.
    EXPECT_EQ(c.state, t.rig.DtmState());
    EXPECT_EQ(c.open, t.rig.channel->OpenConnections().size());
  }
}

// ------------------------------------------------------------------------------------------------
// Without a provider

TEST(HartAccessSynchronWithoutProvider, EveryDeviceCallFailsButAbortOnlyLogs) {
  // ReleaseOwnership and IsConnected are in the list as well: without a provider they throw too,
  // and IsConnected does not simply answer false.
  const std::vector<std::pair<const char*, std::function<void(CHartAccessSynchron&)>>> calls = {
      {"Connect", [](CHartAccessSynchron& a) { a.Connect(L"T", 1, L"", SchemaVersion{}); }},
      {"ConnectWithStoredParameters", [](CHartAccessSynchron& a) { a.ConnectWithStoredParameters(); }},
      {"DataExchange", [](CHartAccessSynchron& a) {
         HartResponseStatus status;
         a.DataExchange(0, status, L"");
       }},
      {"Disconnect", [](CHartAccessSynchron& a) { a.Disconnect(); }},
      {"ObtainOwnership", [](CHartAccessSynchron& a) { a.ObtainOwnership(0); }},
      {"ReleaseOwnership", [](CHartAccessSynchron& a) { a.ReleaseOwnership(); }},
      {"IsConnected", [](CHartAccessSynchron& a) { a.IsConnected(); }},
  };
  CHartAccessSynchron access;
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    EXPECT_EQ(DTM_E_NOT_INITIALIZED, FailureOf([&] { call(access); }).code);
  }
  // Created after the failing calls, so the single entry expected below is the one that Abort
  // writes.
  CapturingLogger log;
  // Called without FailureOf: an exception here would fail the test.
  access.Abort();
  const std::vector<LoggedEntry> entries = log.Entries();
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(1, entries[0].level);
  EXPECT_NE(std::wstring::npos, entries[0].location.find(L"CHartAccessSynchron::Abort"))
      << provider::Narrow(entries[0].location);
}

TEST(HartAccessSynchronWithoutProvider, FailedConnectKeepsItsArgumentsForTheStoredConnect) {
  AccessRig t;
  t.access.SetCommunicationProvider(nullptr);
  // The call fails for want of a provider, but its tag and address already replace the PV-101
  // parameters that the rig had stored.
  EXPECT_EQ(DTM_E_NOT_INITIALIZED, t.OnWorker([&] { t.access.Connect(L"FV-7", 3, L"", SchemaVersion{}); }).code);
  t.access.SetCommunicationProvider(t.rig.provider.get());
  // The device is moved to address 3, where the stored connect will look for it. At its former
  // address the connect would find no device.
  t.device->SetUnsignedField("polling_address", 3);
  ASSERT_EQ(Failure{}, t.ConnectStored());
  const auto connects = t.rig.channel->Requests(HartRequestKind::Connect);
  // One request in all: the failed connect never reached the channel.
  ASSERT_EQ(1u, connects.size());
  EXPECT_EQ(L"FV-7", connects[0].request.tag);
  EXPECT_EQ(3, connects[0].request.shortAddress);
}

// ------------------------------------------------------------------------------------------------
// Ownership

TEST(HartAccessSynchronOwnership, OneThreadAtATimeAndReentrant) {
  AccessRig t;
  frame::FrameThread other;
  // Tries from a second thread with a timeout of 0, so it reports at once whether ownership is
  // free. If obtained, it is given back on the same thread, and the trial leaves nothing behind.
  auto otherObtains = [&] {
    bool obtained = false;
    other.Run([&] {
      obtained = t.access.ObtainOwnership(0);
      if (obtained) t.access.ReleaseOwnership();
    });
    return obtained;
  };
  ASSERT_TRUE(t.access.ObtainOwnership(0));
  // The second call succeeds because this thread is already the owner. Ownership counts: after two
  // calls one release still keeps the other thread out, and the second lets it in.
  ASSERT_TRUE(t.access.ObtainOwnership(0));
  EXPECT_FALSE(otherObtains());
  t.access.ReleaseOwnership();
  EXPECT_FALSE(otherObtains());
  t.access.ReleaseOwnership();
  EXPECT_TRUE(otherObtains());
}

TEST(HartAccessSynchronOwnership, TwoWorkersEachGetTheirOwnReplies) {
  AccessRig t;
  frame::FrameThread second;
  // The reply lengths differ on purpose: 17 and 24 bytes make a reply that went to the wrong
  // worker visible in the sizes.
  struct Worker {
    frame::FrameThread* thread;
    BYTE command;
    size_t replyBytes;
    std::vector<Failure> failures;
    std::vector<size_t> sizes;
  };
  // Command 0 answers 17 bytes, command 12 (the message) 24.
  Worker workers[] = {{&t.rig.worker, 0, 17, {}, {}}, {&second, 12, 24, {}, {}}};
  auto run = [&](Worker& w) {
    w.thread->Run([&] {
      for (int i = 0; i < 10; ++i) {
        // Ownership covers the connection check, the connect and the exchange together. If it were
        // taken later, both workers could find no connection and both connect.
        if (!t.access.ObtainOwnership(INFINITE)) {
          // This failure is recorded with a code of its own, and the round is skipped without a
          // release, so releases stay matched to successful calls.
          w.failures.push_back({0xFFFF, L"ownership"});
          continue;
        }
        // Exceptions are turned into a recorded failure here, so the release below is reached even
        // when the exchange fails. Otherwise the other worker would wait forever.
        w.failures.push_back(FailureOf([&] {
          if (!t.access.IsConnected()) t.access.ConnectWithStoredParameters();
          HartResponseStatus status;
          w.sizes.push_back(Bytes(t.access.DataExchange(w.command, status, L"").wstr()).size());
        }));
        t.access.ReleaseOwnership();
      }
    });
  };
  // Run waits for its work to finish, so each worker is started from a thread of its own. Called
  // one after the other, the two loops would never compete.
  std::thread a([&] { run(workers[0]); });
  std::thread b([&] { run(workers[1]); });
  a.join();
  b.join();
  for (const Worker& w : workers) {
    SCOPED_TRACE(int(w.command));
    // Ten default failures mean ten rounds without an error. A size is recorded only when the
    // exchange returned, so ten sizes are expected too.
    EXPECT_EQ(std::vector<Failure>(10), w.failures);
    EXPECT_EQ(std::vector<size_t>(10, w.replyBytes), w.sizes);
  }
  // Whichever worker came first connected, and the other found the connection open. The device
  // then saw ten requests of each command, so none was lost or repeated.
  EXPECT_EQ(1u, t.rig.channel->RequestCount(HartRequestKind::Connect));
  EXPECT_EQ(10u, t.device->RequestCount(0));
  EXPECT_EQ(10u, t.device->RequestCount(12));
}

}  // namespace
