// The frame's order of calls for a DTM of its project, run on the frame thread: which call the
// frame makes in which stage of the DTM, each with the frame's arguments, the sequences that
// create and reopen a DTM, the release of its communication and the close of the DTM.
//
// New DTM:      IPersistStreamInit::InitNew, IDtm::Environment, IDtm::InitNew(device type),
//               IDtm::Config(user information), IDtm::SetLanguage, IDtm::PrivateDialogEnabled.
// Reopened:     IPersistStreamInit::Load, then the same without IDtm::InitNew.
// Communication: IDtm::SetCommunication(the parent node's channel); back with
//               PrepareToReleaseCommunication, the wait for OnPreparedToReleaseCommunication,
//               ReleaseCommunication.
// Close:        the communication first, IsDirty, GetSizeMax and Save of a dirty data set,
//               PrepareToRelease (in NewEnabled, Configured or Destroyed only), the wait for
//               OnPreparedToRelease, then the frame's references go.
// Each step's outcome goes into the DTM's life-cycle report; a step the DTM refuses (VARIANT_FALSE
// or a failed HRESULT) ends a sequence.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frame/FrameCore.h"

namespace frame {

// The frame's arguments of the life-cycle calls.
struct LifeCycleSettings {
  std::wstring userInformation;  // the FDTUserInformationSchema document of IDtm::Config
  LONG languageId = 1033;
  VARIANT_BOOL privateDialogEnabled = VARIANT_TRUE;
  DWORD signalWaitMs = 10000;    // how long the frame waits for OnPreparedToRelease(Communication)
};

class DtmLifeCycle {
 public:
  DtmLifeCycle(FrameCore& core, LifeCycleSettings settings) : core_(core), settings_(std::move(settings)) {}

  // Whether the frame makes the call (or waits for the event) in the stage.
  static bool Allowed(LifeCycleStep step, DtmStage stage);
  // The HRESULT of a step: S_OK accepted, S_FALSE answered VARIANT_FALSE, else the failure.
  static HRESULT ResultOf(const StepOutcome& outcome);
  // The user information of later IDtm::Config calls (frame thread).
  void SetUserInformation(std::wstring userInformation) { settings_.userInformation = std::move(userInformation); }

  // One step with the frame's arguments: kCallOutOfOrder (nothing sent) when the stage does not
  // allow it. The outcome is noted in the report and moves the stage.
  StepOutcome Run(const std::wstring& tag, LifeCycleStep step);
  // The steps in order up to `last` (all when `last` is not among them; none when it is unset),
  // ending at the first that is not accepted; that step's result, S_OK when all were accepted.
  HRESULT RunSequence(const std::wstring& tag, const std::vector<LifeCycleStep>& steps, std::optional<LifeCycleStep> last);
  static const std::vector<LifeCycleStep>& NewDtmSteps();
  static const std::vector<LifeCycleStep>& ReopenedDtmSteps();

  // PrepareToReleaseCommunication, the wait, ReleaseCommunication.
  HRESULT ReleaseCommunication(const std::wstring& tag);
  // The close of a DTM (see above). S_OK: released; S_FALSE: the DTM refused, it stays as it was;
  // a failure (a Save that failed: nothing dirty is dropped) keeps it too. *prepared: the answer
  // of PrepareToRelease (VARIANT_FALSE when it was not sent).
  HRESULT Close(const std::wstring& tag, VARIANT_BOOL* prepared);
  // Lets go of the DTM's object, container and user interfaces (outside the lock).
  void Drop(const std::wstring& tag);

 private:
  StepOutcome Call(const std::wstring& tag, LifeCycleStep step, const _com_ptr_t<IUnknown>& object);
  // The device type of IDtm::InitNew: the node's, else the first the DTM's information names.
  HRESULT DeviceTypeOf(const std::wstring& tag, const _com_ptr_t<IUnknown>& object, std::wstring& deviceType);

  FrameCore& core_;
  LifeCycleSettings settings_;
};

}  // namespace frame
