// Fuzz target: an arbitrary user-information document handed by the frame to a new DTM object
// (IDtm::Config) in the frame's sequence for a new DTM, then the rest of that sequence.
//
// A document the DTM refuses must leave it Running, where it must then take the frame's own user
// information; one it takes must leave it Configured.
#include "dtmbase/DTMStateMachine.h"
#include "fuzz/FuzzDtm.h"

namespace {
using frame::LifeCycleStep;
constexpr wchar_t kTag[] = L"Positioner_1";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  fuzzdtm::Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  frame::FrameSettings settings;
  settings.userInformation = fuzz::Text(data, size);
  if (settings.userInformation.empty()) return 0;  // the frame would send its own document
  fuzzdtm::Frame frame(settings);
  frame::DtmStart start;
  start.deviceType = fuzzdtm::SupportedDeviceType();
  start.last = LifeCycleStep::InitNew;
  if (frame->CreateDtm(fuzzdtm::CLSID_FuzzDtm, kTag, start) != S_OK) fuzz::Fail("the DTM refused its own device type", frame.Steps(kTag));
  const HRESULT hr = frame->RunStep(kTag, LifeCycleStep::Config);
  if (SUCCEEDED(hr) && hr != S_OK && hr != S_FALSE) fuzz::Fail("IDtm::Config answered an odd success", frame.Steps(kTag));
  if (frame.State(kTag) != (hr == S_OK ? DTMState::Configured : DTMState::Running))
    fuzz::Fail(hr == S_OK ? "a user information taken left the DTM elsewhere than Configured"
                          : "a refused user information moved the DTM on",
               frame.Steps(kTag));
  if (hr != S_OK) {
    frame->SetUserInformation(L"");
    if (frame->RunStep(kTag, LifeCycleStep::Config) != S_OK)
      fuzz::Fail("after a refused user information the DTM refuses the frame's own", frame.Steps(kTag));
  }
  for (LifeCycleStep step : {LifeCycleStep::SetLanguage, LifeCycleStep::PrivateDialogEnabled}) frame->RunStep(kTag, step);
  return 0;
}
