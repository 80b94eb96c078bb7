// The vocabulary of the stand-in frame: its interfaces, its schema sets, the record of a call that
// reached it and the answer a test scripts for a call.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/WinTypes.h"

namespace frame {

class AnswerGate;

// The interfaces the frame offers, each of which a test can switch off (QueryInterface then
// answers E_NOINTERFACE).
enum class FrameInterface {
  Container,         // IFdtContainer (also the container's IDispatch)
  DtmEvents,         // IDtmEvents
  DtmEvents2,        // IDtmEvents2
  AuditTrailEvents,  // IDtmAuditTrailEvents
  ActiveX,           // IFdtActiveX
  Dialog,            // IFdtDialog
  Topology,          // IFdtTopology
  ScanEvents,        // IFrameScanEvents, under its configured id
  Navigation,        // IFrameNavigation, under its configured id
  ChildDtm,          // IDtm of the frame's child DTMs
  ChildParameter,    // IDtmParameter of the frame's child DTMs
};
inline constexpr int kFrameInterfaceCount = 11;

// The interface's name as calls are recorded and scripted ("IFdtContainer").
const wchar_t* InterfaceName(FrameInterface itf);

// The FDT schema folder the frame names in GetXmlSchemaPath.
enum class SchemaSet {
  None,    // the frame names no folder (an empty answer)
  Fdt12,   // data/FDTSchemas/1.2
  Fdt121,  // data/FDTSchemas/1.2.1
};

// One call that reached the frame.
struct CallRecord {
  std::wstring interfaceName;           // "IFdtContainer"
  std::wstring method;                  // "SaveRequest"
  std::wstring node;                    // the system tag of the DTM whose container (or child) took it
  std::vector<std::wstring> arguments;  // the in-arguments as texts: a BSTR as it is (null: ""),
                                        // numbers and VARIANT_BOOLs in decimal ("-1", "0")
  DWORD threadId = 0;                   // the thread the call ran on

  // "IFdtContainer::SaveRequest": the name under which calls are scripted and looked up.
  std::wstring Name() const { return interfaceName + L"::" + method; }
};

// How the frame answers a call. Unset parts keep the frame's own answer; a failed hr is returned
// at once, without the frame acting on the call. Before it answers, the frame can wait (the thread
// of the call serving its queue meanwhile, so that the frame thread goes on with its work and
// with calls that arrive meanwhile), then call the DTM back:
//   Answer::Bool(VARIANT_FALSE).After(200)            // refused, 200 ms later (platform clock)
//   Answer().HeldBy(gate)                             // held until the test opens the gate
//   Answer().CallingBack([&] { frame.SaveDtm(tag); }) // a call back into the DTM first
struct Answer {
  HRESULT hr = S_OK;
  std::optional<VARIANT_BOOL> result;  // the [out] VARIANT_BOOL of a call that has one
  std::optional<std::wstring> text;    // the [out] text of a call that has one
  std::optional<std::wstring> button;  // IFdtDialog::UserDialog: the button the user presses
  DWORD delayMs = 0;                   // answered this much later
  std::shared_ptr<AnswerGate> gate;    // held until the gate opens (after the delay)
  std::function<void()> callBack;      // runs before the frame answers (after delay and gate)

  static Answer Fails(HRESULT hr) {
    Answer a;
    a.hr = hr;
    return a;
  }
  static Answer Bool(VARIANT_BOOL result) {
    Answer a;
    a.result = result;
    return a;
  }
  static Answer Text(std::wstring text) {
    Answer a;
    a.text = std::move(text);
    return a;
  }
  static Answer Button(std::wstring button) {
    Answer a;
    a.button = std::move(button);
    return a;
  }
  Answer& After(DWORD milliseconds) {
    delayMs = milliseconds;
    return *this;
  }
  Answer& HeldBy(std::shared_ptr<AnswerGate> held) {
    gate = std::move(held);
    return *this;
  }
  Answer& CallingBack(std::function<void()> call) {
    callBack = std::move(call);
    return *this;
  }
};

// Something the DTM did wrong that the frame noticed: a document that does not validate against
// the frame's schema set, an event the frame waited for in vain, a data set larger than the DTM
// said it would be.
struct DtmFault {
  std::wstring node;  // the system tag of the DTM
  std::wstring call;  // "IDtmEvents2::OnStateChanged"
  std::wstring fault; // what was wrong
};

// The calls with which the frame moves a DTM through its life, and the two events it waits for.
enum class LifeCycleStep {
  PersistInitNew,                    // IPersistStreamInit::InitNew
  PersistLoad,                       // IPersistStreamInit::Load (the project stream)
  Environment,                       // IDtm::Environment(system tag, its container)
  InitNew,                           // IDtm::InitNew(device type)
  Config,                            // IDtm::Config(user information)
  SetLanguage,                       // IDtm::SetLanguage(language id)
  PrivateDialogEnabled,              // IDtm::PrivateDialogEnabled(enabled)
  SetCommunication,                  // IDtm::SetCommunication(the parent node's channel)
  PrepareToReleaseCommunication,     // IDtm::PrepareToReleaseCommunication
  PreparedToReleaseCommunication,    // waiting for IDtmEvents::OnPreparedToReleaseCommunication
  ReleaseCommunication,              // IDtm::ReleaseCommunication
  IsDirty,                           // IPersistStreamInit::IsDirty
  GetSizeMax,                        // IPersistStreamInit::GetSizeMax
  Save,                              // IPersistStreamInit::Save into the project stream
  PrepareToDelete,                   // IDtm::PrepareToDelete
  PrepareToRelease,                  // IDtm::PrepareToRelease
  PreparedToRelease,                 // waiting for IDtmEvents::OnPreparedToRelease
};

// "IDtm::Config", "IPersistStreamInit::InitNew", "IDtmEvents::OnPreparedToRelease".
const wchar_t* LifeCycleStepName(LifeCycleStep step);

// The DTM's state as the frame knows it from the calls the DTM accepted (the names of the DTM's
// own states); Zombie: PrepareToRelease accepted; Released: the frame let go of the DTM.
enum class DtmStage {
  Up,
  NewCreated,
  ExistingCreated,
  NewEnabled,
  Running,
  Configured,
  CommunicationSet,
  Destroyed,
  Zombie,
  Released,
};
const wchar_t* DtmStageName(DtmStage stage);

// HRESULTs of the frame's own refusals (nothing was sent to the DTM).
// The frame does not make the call in the DTM's present stage (E_ILLEGAL_METHOD_CALL).
inline constexpr HRESULT kCallOutOfOrder = static_cast<HRESULT>(0x8000000EL);
// The parent node's channel is held by another DTM (ERROR_BUSY).
inline constexpr HRESULT kChannelInUse = HRESULT_FROM_WIN32(170);
// The DTM has no parent node with a channel (ERROR_NOT_FOUND).
inline constexpr HRESULT kNoChannel = HRESULT_FROM_WIN32(1168);
// The event the frame waited for did not come within its bound (ERROR_TIMEOUT).
inline constexpr HRESULT kSignalTimedOut = HRESULT_FROM_WIN32(1460);

// One step the frame ran.
struct StepOutcome {
  LifeCycleStep step = LifeCycleStep::PersistInitNew;
  HRESULT hr = S_OK;
  // The call's VARIANT_BOOL; for calls with an HRESULT only, VARIANT_TRUE when it succeeded
  // (IsDirty: VARIANT_TRUE when dirty, VARIANT_FALSE when clean).
  VARIANT_BOOL result = VARIANT_FALSE;
  bool Accepted() const { return SUCCEEDED(hr) && (result == VARIANT_TRUE || step == LifeCycleStep::IsDirty); }
};

// The steps the frame ran for one DTM, in order.
struct LifeCycleReport {
  std::vector<StepOutcome> steps;
  std::vector<LifeCycleStep> Steps() const {
    std::vector<LifeCycleStep> out;
    for (const StepOutcome& s : steps) out.push_back(s.step);
    return out;
  }
  // The first step that was not accepted; null when every step was.
  const StepOutcome* Refused() const {
    for (const StepOutcome& s : steps)
      if (!s.Accepted()) return &s;
    return nullptr;
  }
};

}  // namespace frame
