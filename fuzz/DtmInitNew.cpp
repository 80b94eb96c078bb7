// Fuzz target: an arbitrary device-type document handed by the frame to a new DTM object
// (IDtm::InitNew) in the frame's sequence for a new DTM, then a save of the data set.
//
// A document the DTM refuses must leave it NewEnabled, where the frame may try another; one it
// takes must leave it Running or further, with a data set that saves and loads into a DTM of
// another project.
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
  const std::wstring document = fuzz::Text(data, size);
  if (document.empty()) return 0;  // the frame would take the first device type the DTM names
  std::vector<uint8_t> saved;
  {
    fuzzdtm::Frame frame;
    frame::DtmStart start;
    start.deviceType = document;
    start.last = LifeCycleStep::InitNew;
    const HRESULT hr = frame->CreateDtm(fuzzdtm::CLSID_FuzzDtm, kTag, start);
    if (hr != S_OK) {
      if (hr != S_FALSE && SUCCEEDED(hr)) fuzz::Fail("IDtm::InitNew answered an odd success", frame.Steps(kTag));
      if (frame.State(kTag) != DTMState::NewEnabled) fuzz::Fail("a refused device type moved the DTM on", frame.Steps(kTag));
      return 0;
    }
    if (frame.State(kTag) != DTMState::Running) fuzz::Fail("a device type taken left the DTM elsewhere than Running", frame.Steps(kTag));
    frame->RunStep(kTag, LifeCycleStep::Config);
    std::optional<std::vector<uint8_t>> written = frame.Save(kTag);
    if (!written) fuzz::Fail("the data set of a device type taken does not save", frame.Steps(kTag));
    saved = std::move(*written);
  }
  fuzzdtm::Frame other;
  other->SetProjectStream(kTag, fuzzdtm::CLSID_FuzzDtm, saved);
  if (other->ReopenDtm(kTag, LifeCycleStep::Environment) != S_OK) fuzz::Fail("the data set of a device type taken does not load", other.Steps(kTag));
  return 0;
}
