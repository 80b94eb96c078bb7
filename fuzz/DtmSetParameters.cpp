// Fuzz target: an arbitrary parameter document handed by the frame to a configured DTM object
// (IDtmParameter::SetParameters), whose core takes the tag and the bus information from it.
//
// A document the DTM refuses must change nothing (its parameter document, the core's data, the
// data-set state and the DTM's state stay as they were) and the DTM must still take its own
// document. One it takes must leave the DTM where it was, with a parameter document that it
// answers (it validates what it answers) and takes back without a change, and a data set that
// saves and, reopened in another project, gives the same parameter document and data.
#include <string>

#include "foundation/XMLLoader.h"
#include "fuzz/FuzzDtm.h"

namespace {
using frame::LifeCycleStep;
constexpr wchar_t kTag[] = L"Positioner_1";

// What a parameter document may change, read on the frame thread.
struct Snapshot {
  std::wstring parameters;  // IDtmParameter::GetParameters
  std::wstring tag;
  std::wstring bus;
  LONG dataSetState = -1;
  LONG state = -1;
  bool operator==(const Snapshot&) const = default;

  std::wstring Describe() const {
    return L"state " + std::to_wstring(state) + L", data-set state " + std::to_wstring(dataSetState) + L", tag '" + tag +
           L"', bus " + bus + L", parameters " + parameters;
  }
};

Snapshot Take(fuzzdtm::ParameterFrame& frame) {
  Snapshot snapshot;
  frame->RunOnFrameThread([&] {
    fuzzdtm::CParameterDtm* dtm = frame.Object(kTag);
    if (!dtm) return;
    BSTR text = nullptr;
    if (static_cast<IDtmParameter*>(dtm)->GetParameters(nullptr, &text) != S_OK)
      fuzz::Fail("IDtmParameter::GetParameters failed");
    snapshot.parameters = text ? text : L"";
    SysFreeString(text);
    snapshot.tag = dtm->core.tag.GetValue().wstr();
    snapshot.bus = dtm->core.bus.GetXML().wstr();
    snapshot.dataSetState = dtm->core.GetDataSetState();
    snapshot.state = dtm->core.GetState();
  });
  return snapshot;
}

// IDtmParameter::SetParameters on the frame thread: whether the DTM took the document.
bool SetParameters(fuzzdtm::ParameterFrame& frame, const _bstr_t& document) {
  VARIANT_BOOL accepted = 99;
  HRESULT hr = E_UNEXPECTED;
  frame->RunOnFrameThread([&] {
    if (fuzzdtm::CParameterDtm* dtm = frame.Object(kTag))
      hr = static_cast<IDtmParameter*>(dtm)->SetParameters(nullptr, document, &accepted);
  });
  if (hr != S_OK) fuzz::Fail("IDtmParameter::SetParameters answered no S_OK", frame.Steps(kTag));
  if (accepted != VARIANT_TRUE && accepted != VARIANT_FALSE) fuzz::Fail("IDtmParameter::SetParameters answered no flag");
  return accepted == VARIANT_TRUE;
}

void Configure(fuzzdtm::ParameterFrame& frame) {
  frame::DtmStart start;
  start.deviceType = fuzzdtm::SupportedDeviceType();
  start.last = LifeCycleStep::PrivateDialogEnabled;
  if (frame->CreateDtm(fuzzdtm::CLSID_FuzzParameterDtm, kTag, start) != S_OK)
    fuzz::Fail("the DTM refused its own device type", frame.Steps(kTag));
  // The new DTM's data set is saved first: giving the data-set lock back saves a data set that
  // was never saved, which would change its storage state whatever the document.
  if (frame->SaveDtm(kTag) != S_OK) fuzz::Fail("the new DTM's data set does not save", frame.Steps(kTag));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  fuzzdtm::Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const _bstr_t document = fuzz::Bstr(data, size);
  std::vector<uint8_t> saved;
  Snapshot stored;
  {
    fuzzdtm::ParameterFrame frame;
    Configure(frame);
    const Snapshot own = Take(frame);
    if (own.parameters.empty()) fuzz::Fail("a configured DTM answers no parameter document", own.Describe());
    if (!SetParameters(frame, document)) {
      const Snapshot now = Take(frame);
      if (now != own) fuzz::Fail("a refused parameter document changed the DTM", L"before: " + own.Describe() + L"\nafter: " + now.Describe());
      if (!SetParameters(frame, own.parameters.c_str()))
        fuzz::Fail("after a refused parameter document the DTM refuses its own", frame.Steps(kTag));
      return 0;
    }
    const Snapshot taken = Take(frame);
    if (taken.state != own.state) fuzz::Fail("a parameter document taken moved the DTM", taken.Describe());
    if (taken.parameters.empty()) fuzz::Fail("after a parameter document taken the DTM answers none", taken.Describe());
    bool valid = false;
    frame->RunOnFrameThread([&] { valid = GetXMLLoader()->IsValid(L"", taken.parameters.c_str(), true); });
    if (!valid) fuzz::Fail("after a parameter document taken the DTM answers one its schemas refuse", taken.parameters);
    if (!SetParameters(frame, taken.parameters.c_str())) fuzz::Fail("the DTM refuses its own parameter document", taken.parameters);
    if (Take(frame) != taken) fuzz::Fail("the DTM's own parameter document changed it", taken.Describe());
    std::optional<std::vector<uint8_t>> written = frame.Save(kTag);
    if (!written) fuzz::Fail("the data set of a parameter document taken does not save", frame.Steps(kTag));
    saved = std::move(*written);
    stored = Take(frame);
  }
  fuzzdtm::ParameterFrame other;
  other->SetProjectStream(kTag, fuzzdtm::CLSID_FuzzParameterDtm, saved);
  if (other->ReopenDtm(kTag, LifeCycleStep::PrivateDialogEnabled) != S_OK)
    fuzz::Fail("the data set of a parameter document taken does not load", other.Steps(kTag));
  const Snapshot reopened = Take(other);
  if (reopened != stored)
    fuzz::Fail("the data set of a parameter document taken reopens to other data", L"saved: " + stored.Describe() + L"\nreopened: " + reopened.Describe());
  return 0;
}
