/*
 * Measures the same HART transactions twice over one channel and one simulated device: through the
 * provider and synchronous access of the DTM's side, and straight into the channel with a sink
 * that only sets an event. Each run connects, times nothing but its transactions, disconnects and
 * clears the channel's records, so that the next run starts from the same state. The channel is
 * created, released and cleared on the rig's frame thread, while the requests come from a second
 * thread made for the run. Failed steps surface as exceptions, which RunHartBench turns into its
 * error text.
 */
#include "bench/HartBench.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "communication/CommunicationProvider.h"
#include "communication/HART/HartAccessSynchron.h"
#include "communication/HART/SlaveAddressInfo.h"
#include "communication/HartXMLBuilder.h"
#include "dtmbase/DTMBaseImpl.h"
#include "foundation/BaseException.h"
#include "frame/CommunicationSink.h"
#include "frame/FrameThread.h"
#include "frame/HartChannel.h"
#include "frame/MessagePump.h"
#include "frame/SimulatedHartDevice.h"
#include "platform/com/Bstr.h"
#include "platform/fdt/Fdt.h"
#include "platform/win32/Synchronization.h"

namespace bench {

namespace {

constexpr BYTE kCommands[] = {0, 3};
constexpr DWORD kAnswerWaitMs = 10000;

// For ASCII text: each wide character is cut down to one char.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The frame side alone: a communication sink that does nothing but tell its sender that the
// answer came. It lives in the apartment of the thread that sends.
class SignallingSink final : public frame::CommunicationSink {
 public:
  // An auto-reset event, not set at first: the wait that sees an answer also resets it, so the
  // next request needs no reset.
  SignallingSink() : answered_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

  HANDLE Answered() const { return answered_; }

 private:
  // Private, so that the sink cannot stand on the stack; it goes away through its reference count,
  // held here by CComPtr.
  ~SignallingSink() override { CloseHandle(answered_); }
  HRESULT Answer(const frame::SinkAnswer&) override {
    SetEvent(answered_);
    return S_OK;
  }

  HANDLE answered_;
};

// The stand-in frame's channel on a frame thread with the simulated device behind it.
struct ChannelRig {
  ChannelRig() {
    // Stays a failure unless Create on the frame thread sets it; the check and the throw happen on
    // the caller's thread.
    HRESULT hr = E_FAIL;
    frameThread.Run([&] { hr = frame::HartChannel::Create({}, device, channel); });
    if (FAILED(hr)) throw std::runtime_error("the HART channel does not start");
  }
  ~ChannelRig() {
    // Released here, on the thread that created it. Left to the member's own destructor, the
    // release would run on the caller's thread.
    frameThread.Run([&] { channel = nullptr; });
  }

  // Declared first and so destroyed last: the thread outlives the device and the channel pointer.
  frame::FrameThread frameThread;
  std::shared_ptr<frame::SimulatedHartDevice> device = std::make_shared<frame::SimulatedHartDevice>();
  CComPtr<frame::HartChannel> channel;
};

// Pads n to twelve digits, so 7 ends in 000000000007; the whole id has 36 characters and fits the
// buffer.
std::wstring InvokeId(int n) {
  wchar_t text[64];
  swprintf(text, 64, L"5B2E7A10-4C3D-4E5F-9A8B-%012d", n);
  return text;
}

// One run of the frame side alone: connect, the transactions, disconnect; times the transactions.
Timing SinkRun(ChannelRig& rig, BYTE command, int transactions) {
  Timing timing;
  frame::FrameThread sender;
  sender.Run([&] {
    CComPtr<SignallingSink> sink(new SignallingSink);
    // Numbers the requests of this run: with 500 transactions the connect gets 1, the transactions
    // 2 to 501 and the disconnect 502.
    int ids = 0;
    VARIANT_BOOL accepted = VARIANT_FALSE;
    auto await = [&](const char* what) {
      // Looks at the flag of the request just sent, before waiting: a refused request is reported
      // at once instead of after the full ten seconds.
      if (accepted != VARIANT_TRUE) throw std::runtime_error(std::string("the channel refused the ") + what);
      if (frame::WaitServingQueue(sink->Answered(), kAnswerWaitMs) != WAIT_OBJECT_0)
        throw std::runtime_error(std::string("no answer to the ") + what);
    };
    HRESULT hr = rig.channel->ConnectRequest(sink, _bstr_t(InvokeId(++ids).c_str()), _bstr_t(FdtHartProtocolId),
                                             CHartXMLBuilder().BuildConnectRequest(L"PV-101", 0, L""), &accepted);
    if (FAILED(hr)) throw std::runtime_error("the connect request failed");
    await("connect");
    // The sink drops the answer's content, so the connection's reference is read from the channel.
    // Exactly one must be open; one left by an earlier run would make the choice unclear.
    const std::vector<std::wstring> open = rig.channel->OpenConnections();
    if (open.size() != 1) throw std::runtime_error("the connect opened no connection");
    const _bstr_t reference(open.front().c_str());
    // The document is written once: the sink stands for a frame that does no work of its own.
    const _bstr_t document = CHartXMLBuilder().BuildDataExchangeRequest(command, reference, L"");
    // The ids are made ahead, which keeps their formatting and allocation out of the timed loop.
    std::vector<_bstr_t> ids_(transactions);
    for (int i = 0; i < transactions; ++i) ids_[i] = _bstr_t(InvokeId(++ids).c_str());
    timing = Time([&] {
      for (int i = 0; i < transactions; ++i) {
        // One transaction is under way at a time: the next request goes out only after the answer
        // to this one has set the event.
        hr = rig.channel->TransactionRequest(ids_[i], document, &accepted);
        if (FAILED(hr)) throw std::runtime_error("a transaction request failed");
        await("transaction");
      }
    });
    hr = rig.channel->DisconnectRequest(_bstr_t(InvokeId(++ids).c_str()),
                                        CHartXMLBuilder().BuildDisconnectRequest(reference), &accepted);
    if (FAILED(hr)) throw std::runtime_error("the disconnect request failed");
    await("disconnect");
  });
  rig.frameThread.Run([&] { rig.channel->ClearRecords(); });
  return timing;
}

// What a failed call of the DTM's side threw, as a text.
std::string Failure(const std::function<void()>& work) {
  // An empty result means success, and callers test for that. Only CBaseException becomes text;
  // other exceptions pass through to the caller.
  try {
    work();
  } catch (const CBaseException& e) {
    char code[16];
    std::snprintf(code, sizeof(code), "0x%X", static_cast<unsigned>(e.GetErrorCode()));
    return std::string("framework error ") + code + " " + Narrow(e.GetAdditionalInfo().wstr());
  }
  return "";
}

// One run of the DTM's side: the provider on the frame's thread as SetCommunication leaves it, the
// synchronous access on the DTM's worker thread; connect, the transactions, disconnect.
Timing DtmRun(ChannelRig& rig, BYTE command, int transactions) {
  Timing timing;
  // Declared before the provider, which gets its address in Initialize, so that it is destroyed
  // after it on an early exit too.
  CDTMBaseImpl link;
  auto provider = std::make_unique<CCommunicationProvider>();
  rig.frameThread.Run([&] { link.SetCommunication(IFdtCommunicationPtr(static_cast<IFdtCommunication*>(rig.channel))); });
  link.SetState(DTMState::CommunicationSet, true, L"");
  rig.frameThread.Run([&] { provider->Initialize(&link, &link); });
  std::string failed;
  {
  // The inner block ends the worker before the provider is reset, because the access on that
  // thread holds a plain pointer to the provider.
  frame::FrameThread worker;
  worker.Run([&] {
    CHartAccessSynchron access;
    access.SetCommunicationProvider(provider.get());
    CSlaveAddressInfo slave;
    // Taken from the device itself, so that the connect addresses the device behind the channel.
    slave.SetSlaveAddress(static_cast<LONG>(rig.device->UnsignedField("polling_address")));
    access.SetConnectParameters(L"PV-101", slave.GetSlaveAddress(), L"");
    failed = Failure([&] { access.ConnectWithStoredParameters(); });
    // Without a connection there is nothing to time or disconnect; the clean-up below still runs.
    if (!failed.empty()) return;
    timing = Time([&] {
      failed = Failure([&] {
        for (int i = 0; i < transactions; ++i) {
          HartResponseStatus status;
          access.DataExchange(command, status, L"");
        }
      });
    });
    if (failed.empty()) failed = Failure([&] { access.Disconnect(); });
  });
  }
  provider.reset();
  rig.frameThread.Run([&] {
    // The link gives up its channel on the frame thread, where it received it.
    link.SetCommunication(nullptr);
    rig.channel->ClearRecords();
  });
  // Thrown only now, after the provider, the link and the channel's records have been cleared up,
  // so a failure skips none of that.
  if (!failed.empty()) throw std::runtime_error("the DTM's side: " + failed);
  return timing;
}

}  // namespace

bool RunHartBench(const HartBenchSettings& settings, Table& table, std::string& error) {
  table.title = "1. HART transaction overhead (ms per transaction, median of " + std::to_string(settings.runs) +
                " runs of " + std::to_string(settings.transactions) + ")";
  table.columns = {"DTM wall", "DTM CPU", "sink wall", "sink CPU", "DTM share CPU", "CPU ratio"};
  table.note =
      "DTM: synchronous HART access, communication provider, channel, simulated device answering at once;\n"
      "  sink: the same transactions sent straight to the channel; share = DTM CPU - sink CPU; ratio = DTM/sink.";
  try {
    ChannelRig rig;
    for (const BYTE command : kCommands) {
      std::vector<double> dtmWall, dtmCpu, sinkWall, sinkCpu;
      for (int run = 0; run < settings.runs; ++run) {
        // Both sides take turns within a run, so a slow change in the machine's load falls on both
        // and not on one column.
        const Timing dtm = DtmRun(rig, command, settings.transactions);
        const Timing sink = SinkRun(rig, command, settings.transactions);
        dtmWall.push_back(dtm.wall);
        dtmCpu.push_back(dtm.cpu);
        sinkWall.push_back(sink.wall);
        sinkCpu.push_back(sink.cpu);
      }
      // From seconds per run to milliseconds per transaction: with 500 transactions the factor is
      // 2, so a median of 0.25 s gives 0.5 ms.
      const double per = 1000.0 / settings.transactions;
      const double dCpu = Median(dtmCpu) * per, sCpu = Median(sinkCpu) * per;
      // Cells follow the order of the columns above. Share and ratio are formed from the two
      // medians, not run by run; a sink CPU time of zero gives the ratio 0 instead of a division
      // by zero.
      table.Add("command " + std::to_string(command),
                {Median(dtmWall) * per, dCpu, Median(sinkWall) * per, sCpu, dCpu - sCpu, sCpu > 0 ? dCpu / sCpu : 0});
    }
  } catch (const std::exception& e) {
    // Rows of commands already finished stay in the table.
    error = e.what();
    return false;
  }
  return true;
}

}  // namespace bench
