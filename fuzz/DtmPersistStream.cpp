// Fuzz target: an arbitrary project stream loaded into a DTM object (IPersistStreamInit::Load, as
// the frame reopens a DTM of its project), then the rest of the frame's opening sequence and a
// save of the data set.
//
// A load that fails must leave the DTM where it was, a DTM the frame can still start as new. A
// load that succeeds must save, in as many bytes as it announces, and what it saved must load
// into a DTM of another project and save to the same bytes.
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
  std::vector<uint8_t> saved;
  {
    fuzzdtm::Frame frame;
    frame->SetProjectStream(kTag, fuzzdtm::CLSID_FuzzDtm, std::vector<BYTE>(data, data + size));
    if (frame->ReopenDtm(kTag, LifeCycleStep::PersistLoad) != S_OK) {
      if (frame.State(kTag) != DTMState::Up) fuzz::Fail("a load that failed moved the DTM on", frame.Steps(kTag));
      frame.Save(kTag);  // fails cleanly or saves, either way without harm
      if (frame->RunStep(kTag, LifeCycleStep::PersistInitNew) != S_OK) fuzz::Fail("a DTM whose load failed does not start as new", frame.Steps(kTag));
      return 0;
    }
    for (LifeCycleStep step : {LifeCycleStep::Environment, LifeCycleStep::Config, LifeCycleStep::SetLanguage,
                               LifeCycleStep::PrivateDialogEnabled})
      frame->RunStep(kTag, step);
    std::optional<std::vector<uint8_t>> written = frame.Save(kTag);
    if (!written) fuzz::Fail("a data set that loaded does not save", frame.Steps(kTag));
    saved = std::move(*written);
  }
  fuzzdtm::Frame other;
  other->SetProjectStream(kTag, fuzzdtm::CLSID_FuzzDtm, saved);
  if (other->ReopenDtm(kTag, LifeCycleStep::Config) != S_OK) fuzz::Fail("a saved data set does not load into a new DTM", other.Steps(kTag));
  std::optional<std::vector<uint8_t>> again = other.Save(kTag);
  if (!again) fuzz::Fail("a saved data set, loaded again, does not save", other.Steps(kTag));
  if (*again != saved) {
    size_t at = 0;
    while (at < saved.size() && at < again->size() && saved[at] == (*again)[at]) ++at;
    fuzz::Fail("a saved data set, loaded again, saves to other bytes",
               L"from byte " + std::to_wstring(at) + L": " + fuzzdtm::Hex(saved, at, 48) + L" then " + fuzzdtm::Hex(*again, at, 48));
  }
  return 0;
}
