// The HART communication service in its setting: both parameter memories of the test description
// (the online one selected, its events to the observe page), the description's commands in the
// service's own command table, and the real HART access over the communication provider to the
// stand-in frame's HART channel with the simulated positioner behind it. The user interfaces are
// an EventRig's recording controls, the frame its recording notification and container services.
// Service calls run on the DTM's worker thread, as the request queue runs them.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DeviceModel/BaseLibraryInterfaces.h"
#include "DeviceModel/DescriptionInitializers.h"
#include "DeviceModel/HARTCommunicationService.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/ValueWrapper.h"
#include "communication/HART/HartAccessSynchron.h"
#include "communication/HART/SlaveAddressInfo.h"
#include "foundation/BaseException.h"
#include "frame/SimulatedHartDevice.h"
#include "platform/win32/VirtualClock.h"
#include "tests/DeviceModel/support/EventRig.h"
#include "tests/DeviceModel/support/RegistryRig.h"
#include "tests/DeviceModel/support/TestDescription.h"
#include "tests/communication/ProviderRig.h"

namespace devicemodel_test {

// How a call on the worker ended: not failed, or the CBaseException's code and error text.
struct Outcome {
  bool failed = false;
  WORD code = 0;
  std::wstring text;
  bool operator==(const Outcome& other) const = default;
};
inline void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << (outcome.failed ? "failed 0x" : "returned 0x") << std::hex << outcome.code << std::dec << " \""
       << std::string(outcome.text.begin(), outcome.text.end()) << "\"";
}
inline Outcome Returned() { return {}; }

// The language texts the service uses, each with the formats it is given.
inline void SetServiceTexts(StandInLanguageSupport& texts) {
  texts.SetText(L"COMMUNICATION_SERVICE_ERROR_READING_PARAM", L"Reading %s failed.");
  texts.SetText(L"ERROR_WRITING_PARAM", L"Writing %s failed.");
  texts.SetText(L"COMMUNICATION_SERVICE_PARAM_NOT_EXIST", L"Parameter %d does not exist.");
  texts.SetText(L"COMMUNICATION_SERVICE_ERROR_COMM_SYNC", L"Communication failed.");
  texts.SetText(L"COMMUNICATION_HART_RETRIES_EXCEEDED", L"Command %d, transaction %d: device busy.");
  texts.SetText(L"HART_COMMUNICATION_SERVICE_RESPONSE_CODE_MESSAGE", L"Command %d/%d answered %d: %s");
  texts.SetText(L"RESPONSE_CODE", L"Response code");
  texts.SetText(L"DEVICE_COMMUNICATION_ERROR", L"Device communication error.");
  texts.SetText(L"access_restricted", L"Access restricted");
  texts.SetText(L"set_to_nearest_possible_value", L"Set to nearest possible value");
  texts.SetText(L"no_command_specific_errors", L"No command-specific errors");
  texts.SetText(L"descriptor_Label", L"Descriptor");
  texts.SetText(L"sensor_damping_value_Label", L"Damping");
}

struct ServiceRig : RegistryRig {
  // The user interfaces under the ProgIDs; the observe page receives the online memory's events.
  explicit ServiceRig(std::initializer_list<const wchar_t*> progIds = {kListener}) : events(progIds) {
    SetServiceTexts(texts);
    online.SetEventSink(events.Manager());
    online.AddListener(kListener);
    CCommandInitializerCustom(service.GetCommandAssembler(), service.GetCommandSelector()).Initialize();

    provider.channel->SetResponder(device);
    provider.Initialize();
    access.SetCommunicationProvider(provider.provider.get());
    CSlaveAddressInfo slave;
    slave.SetSlaveAddress(static_cast<LONG>(device->UnsignedField("polling_address")));
    access.SetConnectParameters(L"PV-101", slave.GetSlaveAddress(), L"");
    service.SetLibraryInterfaces(&bundle);
  }

  // Runs the work on the DTM's worker thread.
  Outcome OnWorker(const std::function<void()>& work) {
    Outcome outcome;
    provider.worker.Run([&] {
      try {
        work();
      } catch (const CBaseException& e) {
        outcome = {true, e.GetErrorCode(), e.GetErrorText().length() ? e.GetErrorText().wstr() : std::wstring()};
      } catch (...) {
        outcome = {true, 0, L"not a CBaseException"};
      }
    });
    return outcome;
  }
  Outcome Read(ULONG id) { return OnWorker([&] { service.ReadParameter(static_cast<LONG>(id)); }); }
  Outcome Write(ULONG id, bool reRead = false) {
    return OnWorker([&] { service.WriteParameter(static_cast<LONG>(id), reRead); });
  }
  Outcome Execute(LONG command, HARTExchangeStatus* status = nullptr) {
    return OnWorker([&] {
      const HARTExchangeStatus answered = service.ExecuteCommand(CCommandIdentifier(command, 0));
      if (status) *status = answered;
    });
  }

  // The frame's error messages since the last call.
  std::vector<std::wstring> FrameErrors() {
    std::vector<std::wstring> errors;
    for (const std::wstring& line : events.notification.calls.Take())
      if (line.rfind(L"SignalError ", 0) == 0) errors.push_back(line.substr(12));
    return errors;
  }
  // The user messages the frame was asked to show since the last call.
  std::vector<std::wstring> Dialogs() {
    std::vector<std::wstring> dialogs;
    for (const std::wstring& line : events.container.calls.Take())
      if (line.rfind(L"UserDialog ", 0) == 0) dialogs.push_back(line.substr(11));
    return dialogs;
  }
  // The notifications of the observe page since the last call, with the given codes only.
  ReceivedEvents Notifications(std::initializer_list<LONG> codes) {
    ReceivedEvents picked;
    for (const ReceivedEvent& event : events.Events())
      for (LONG code : codes)
        if (event.code == code) picked.push_back(event);
    return picked;
  }
  bool Available(ULONG id) { return online.GetPrimitiveParameter(id)->IsValueAvailable(); }

  EventRig events;
  provider::ProviderRig provider;
  std::shared_ptr<frame::SimulatedHartDevice> device = std::make_shared<frame::SimulatedHartDevice>();
  CHartAccessSynchron access;
  CHartBaseLibraryInterfaces bundle{&events.notification, events.Manager(), L"", nullptr, &events.container,
                                    nullptr, nullptr, nullptr, &access};
  CHARTCommunicationService service{&services, &registry, &events.notification, &events.container, events.Manager()};
};

// Moves the virtual clock on by step each time a thread waits for exactly that long (the earliest
// deadline is step ahead), until done answers true; answers how often it moved it. The calls must
// return: it waits for them without a bound of real time.
inline int AdvanceWhileWaiting(ULONGLONG step, const std::function<bool()>& done) {
  int advanced = 0;
  while (!done()) {
    ULONGLONG next = 0;
    if (platform::VirtualClock::NextDeadline(next) && next == platform::VirtualClock::Now() + step) {
      platform::VirtualClock::Advance(step);
      ++advanced;
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  return advanced;
}

// A call on the worker that the test lets run while it moves the virtual clock.
class PendingCall {
 public:
  PendingCall(ServiceRig& rig, std::function<void()> work)
      : m_Thread([this, &rig, work = std::move(work)] {
          m_Outcome = rig.OnWorker(work);
          m_Done = true;
        }) {}
  ~PendingCall() {
    if (m_Thread.joinable()) m_Thread.join();
  }
  PendingCall(const PendingCall&) = delete;
  PendingCall& operator=(const PendingCall&) = delete;

  // See the free function.
  int AdvanceWhileWaiting(ULONGLONG step) {
    return devicemodel_test::AdvanceWhileWaiting(step, [this] { return m_Done.load(); });
  }
  Outcome Get() {
    if (m_Thread.joinable()) m_Thread.join();
    return m_Outcome;
  }

 private:
  Outcome m_Outcome;
  std::atomic<bool> m_Done{false};
  std::thread m_Thread;
};

}  // namespace devicemodel_test
