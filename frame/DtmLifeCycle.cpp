/*
 * Drives a DTM through its life cycle as a state machine whose stage is kept on the project node
 * shared through FrameCore. Run checks the requested step against that stage, hands it to Call,
 * which makes the COM call with the frame's arguments, and on acceptance moves the stage, which
 * decides what may follow. RunSequence chains such steps for creating, reopening and giving back
 * communication, while Close picks its steps from the stage it finds. The core's mutex guards the
 * node data and is released before the DTM is called, so nodes are looked up again by tag
 * afterwards.
 */
#include "frame/DtmLifeCycle.h"

#include <algorithm>
#include <cstring>

#include "platform/com/Persist.h"
#include "platform/com/Stream.h"
#include "platform/xml/MsXml.h"

namespace frame {

namespace {

// A memory stream holding a copy of the bytes, at position 0.
HRESULT StreamOf(const std::vector<BYTE>& bytes, IStream** stream) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!block) return E_OUTOFMEMORY;
  // A movable block of zero bytes has no memory to lock and GlobalLock would return null for it,
  // so an empty data set skips the copy instead of being reported as out of memory.
  if (!bytes.empty()) {
    void* data = GlobalLock(block);
    if (!data) {
      GlobalFree(block);
      return E_OUTOFMEMORY;
    }
    std::memcpy(data, bytes.data(), bytes.size());
    GlobalUnlock(block);
  }
  // TRUE hands the block to the stream, which frees it with its last reference. If the stream
  // cannot be made, ownership stays here and the block is freed by hand.
  HRESULT hr = CreateStreamOnHGlobal(block, TRUE, stream);
  if (FAILED(hr)) GlobalFree(block);
  return hr;
}

StepOutcome Outcome(LifeCycleStep step, HRESULT hr, VARIANT_BOOL result) { return StepOutcome{step, hr, result}; }
// For calls that answer with an HRESULT alone: every success code, S_FALSE included, counts as
// VARIANT_TRUE.
StepOutcome OfHresult(LifeCycleStep step, HRESULT hr) {
  return StepOutcome{step, hr, SUCCEEDED(hr) ? VARIANT_TRUE : VARIANT_FALSE};
}

bool In(DtmStage stage, std::initializer_list<DtmStage> stages) {
  return std::find(stages.begin(), stages.end(), stage) != stages.end();
}

}  // namespace

// The table has to agree with the stage changes in Run. A new DTM goes Up, NewCreated, NewEnabled,
// Running, Configured; a reopened one goes Up, ExistingCreated, Running, Configured. A step with
// no case here is refused.
bool DtmLifeCycle::Allowed(LifeCycleStep step, DtmStage stage) {
  using S = DtmStage;
  switch (step) {
    case LifeCycleStep::PersistInitNew:
    case LifeCycleStep::PersistLoad: return stage == S::Up;
    case LifeCycleStep::Environment: return In(stage, {S::NewCreated, S::ExistingCreated});
    case LifeCycleStep::InitNew: return stage == S::NewEnabled;
    case LifeCycleStep::Config: return stage == S::Running;
    case LifeCycleStep::SetLanguage: return In(stage, {S::NewEnabled, S::Running, S::Configured, S::CommunicationSet});
    case LifeCycleStep::PrivateDialogEnabled: return In(stage, {S::Configured, S::CommunicationSet});
    case LifeCycleStep::SetCommunication: return stage == S::Configured;
    case LifeCycleStep::PrepareToReleaseCommunication:
    case LifeCycleStep::PreparedToReleaseCommunication:
    // All three steps of giving back the communication share one stage, because the first two
    // leave it unchanged and ReleaseCommunication alone moves it back to Configured.
    case LifeCycleStep::ReleaseCommunication: return stage == S::CommunicationSet;
    case LifeCycleStep::IsDirty:
    case LifeCycleStep::GetSizeMax: return stage != S::Released;
    case LifeCycleStep::Save: return In(stage, {S::Configured, S::CommunicationSet});
    case LifeCycleStep::PrepareToDelete: return stage == S::Configured;
    // CommunicationSet is left out, so the channel has to be given back before the DTM can be
    // asked to release.
    case LifeCycleStep::PrepareToRelease: return In(stage, {S::NewEnabled, S::Configured, S::Destroyed});
    case LifeCycleStep::PreparedToRelease: return stage == S::Zombie;
  }
  return false;
}

// S_FALSE passes SUCCEEDED, so callers compare with S_OK to notice a refusal.
HRESULT DtmLifeCycle::ResultOf(const StepOutcome& outcome) {
  if (FAILED(outcome.hr)) return outcome.hr;
  return outcome.Accepted() ? S_OK : S_FALSE;
}

const std::vector<LifeCycleStep>& DtmLifeCycle::NewDtmSteps() {
  static const std::vector<LifeCycleStep> steps = {LifeCycleStep::PersistInitNew, LifeCycleStep::Environment,
                                                   LifeCycleStep::InitNew,        LifeCycleStep::Config,
                                                   LifeCycleStep::SetLanguage,    LifeCycleStep::PrivateDialogEnabled};
  return steps;
}

const std::vector<LifeCycleStep>& DtmLifeCycle::ReopenedDtmSteps() {
  static const std::vector<LifeCycleStep> steps = {LifeCycleStep::PersistLoad, LifeCycleStep::Environment,
                                                   LifeCycleStep::Config, LifeCycleStep::SetLanguage,
                                                   LifeCycleStep::PrivateDialogEnabled};
  return steps;
}

// The object reference and the stage are copied under the lock, and the lock ends before Call.
// Call takes the same non-recursive mutex itself, so holding it here would deadlock; the copied
// reference keeps the object alive meanwhile.
StepOutcome DtmLifeCycle::Run(const std::wstring& tag, LifeCycleStep step) {
  _com_ptr_t<IUnknown> object;
  DtmStage stage;
  {
    std::lock_guard<std::mutex> lock(core_.Mutex());
    ProjectNode* node = core_.FindLocked(tag);
    if (!node || !node->object) return Outcome(step, E_INVALIDARG, VARIANT_FALSE);
    object = node->object;
    stage = node->stage;
  }
  // A step out of order is still noted in the report, but the DTM is not called and the stage
  // stays as it is.
  if (!Allowed(step, stage)) {
    StepOutcome refused = Outcome(step, kCallOutOfOrder, VARIANT_FALSE);
    core_.NoteStep(tag, refused);
    return refused;
  }
  // Save notes GetSizeMax and Save itself.
  StepOutcome outcome = Call(tag, step, object);
  if (step != LifeCycleStep::Save) core_.NoteStep(tag, outcome);
  if (!outcome.Accepted()) return outcome;
  std::lock_guard<std::mutex> lock(core_.Mutex());
  ProjectNode* node = core_.FindLocked(tag);
  // The node may have gone while the lock was free; the outcome is then returned with no stage to
  // move.
  if (!node) return outcome;
  switch (step) {
    case LifeCycleStep::PersistInitNew: node->stage = DtmStage::NewCreated; break;
    case LifeCycleStep::PersistLoad: node->stage = DtmStage::ExistingCreated; break;
    case LifeCycleStep::Environment:
      // The earlier stage tells the two paths apart: NewCreated becomes NewEnabled, where
      // IDtm::InitNew is due, while ExistingCreated goes straight to Running because its data came
      // from the stream.
      node->stage = node->stage == DtmStage::NewCreated ? DtmStage::NewEnabled : DtmStage::Running;
      break;
    case LifeCycleStep::InitNew: node->stage = DtmStage::Running; break;
    case LifeCycleStep::Config: node->stage = DtmStage::Configured; break;
    case LifeCycleStep::SetCommunication: node->stage = DtmStage::CommunicationSet; break;
    case LifeCycleStep::ReleaseCommunication: node->stage = DtmStage::Configured; break;
    case LifeCycleStep::PrepareToDelete: node->stage = DtmStage::Destroyed; break;
    case LifeCycleStep::PrepareToRelease: node->stage = DtmStage::Zombie; break;
    // The remaining steps, such as SetLanguage, IsDirty, Save and the two waits, leave the stage
    // alone and can be repeated while it lasts.
    default: break;
  }
  return outcome;
}

// Expects deviceType to be empty on entry, since a non-empty value counts as found. A type taken
// from the information document is stored on the node, so a later call does not ask the DTM again.
HRESULT DtmLifeCycle::DeviceTypeOf(const std::wstring& tag, const _com_ptr_t<IUnknown>& object, std::wstring& deviceType) {
  {
    std::lock_guard<std::mutex> lock(core_.Mutex());
    if (ProjectNode* node = core_.FindLocked(tag)) deviceType = node->deviceType;
  }
  if (!deviceType.empty()) return S_OK;
  // As a frame's catalogue offers it: a device type of the DTM's information document.
  _com_ptr_t<IDtmInformation> information = object;
  if (!information) return E_NOINTERFACE;
  BSTR text = nullptr;
  HRESULT hr = information->GetInformation(&text);
  // The text is copied and the BSTR freed before the HRESULT is looked at, so neither path leaks
  // it.
  const std::wstring document = platform::BstrToWString(text);
  SysFreeString(text);
  if (FAILED(hr)) return hr;
  try {
    IXMLDOMDocument2Ptr doc;
    hr = doc.CreateInstance(CLSID_DOMDocument30);
    if (FAILED(hr)) return hr;
    // Synchronous loading makes loadXML return with the document parsed, ready for the query
    // below.
    doc->Putasync(VARIANT_FALSE);
    if (doc->loadXML(_bstr_t(document.c_str())) != VARIANT_TRUE) return E_INVALIDARG;
    // XPath does not take prefixes from the document itself; without this declaration the fdt:
    // prefix in the query would be an error.
    doc->setProperty(L"SelectionNamespaces", _variant_t(L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'"));
    IXMLDOMNodePtr type = doc->selectSingleNode(L"//fdt:DtmDeviceType");
    if (!type) return E_INVALIDARG;
    deviceType = type->Getxml().wstr();
  } catch (const _com_error& e) {
    // The smart pointer wrappers throw on a failed HRESULT; here it becomes a return value again,
    // so DOM failures look like the others.
    return e.Error();
  }
  std::lock_guard<std::mutex> lock(core_.Mutex());
  if (ProjectNode* node = core_.FindLocked(tag)) node->deviceType = deviceType;
  return S_OK;
}

StepOutcome DtmLifeCycle::Call(const std::wstring& tag, LifeCycleStep step, const _com_ptr_t<IUnknown>& object) {
  // Both assignments query the object for the interface and leave null when it is not supported,
  // which the cases below turn into E_NOINTERFACE.
  _com_ptr_t<IPersistStreamInit> persist = object;
  IDtmPtr dtm = object;
  VARIANT_BOOL result = VARIANT_FALSE;
  // Each call writes its answer into the shared result, which starts as VARIANT_FALSE, so a DTM
  // that succeeds without setting it counts as refusing. After a failed HRESULT the written answer
  // is ignored.
  auto dtmCall = [&](auto call) {
    if (!dtm) return Outcome(step, E_NOINTERFACE, VARIANT_FALSE);
    HRESULT hr = call();
    return Outcome(step, hr, SUCCEEDED(hr) ? result : VARIANT_FALSE);
  };
  switch (step) {
    case LifeCycleStep::PersistInitNew:
      return OfHresult(step, persist ? persist->InitNew() : E_NOINTERFACE);
    case LifeCycleStep::PersistLoad: {
      if (!persist) return OfHresult(step, E_NOINTERFACE);
      std::vector<BYTE> bytes;
      {
        std::lock_guard<std::mutex> lock(core_.Mutex());
        ProjectNode* node = core_.FindLocked(tag);
        // Without a stored stream there is nothing to load and the step fails; a stored stream of
        // zero bytes is still passed on.
        if (!node || !node->hasStream) return OfHresult(step, E_INVALIDARG);
        bytes = node->stream;
      }
      _com_ptr_t<IStream> stream;
      HRESULT hr = StreamOf(bytes, &stream);
      return OfHresult(step, SUCCEEDED(hr) ? persist->Load(stream) : hr);
    }
    case LifeCycleStep::Environment: {
      _com_ptr_t<IUnknown> container = core_.makeContainer(tag);
      {
        std::lock_guard<std::mutex> lock(core_.Mutex());
        // The node holds the container from before the Environment call, and keeps it even if the
        // DTM refuses, until Drop lets it go.
        if (ProjectNode* node = core_.FindLocked(tag)) node->container = container;
      }
      IFdtContainerPtr face = container;
      return dtmCall([&] { return dtm->Environment(_bstr_t(tag.c_str()), face, &result); });
    }
    case LifeCycleStep::InitNew: {
      std::wstring deviceType;
      HRESULT hr = DeviceTypeOf(tag, object, deviceType);
      if (FAILED(hr)) return Outcome(step, hr, VARIANT_FALSE);
      return dtmCall([&] { return dtm->InitNew(_bstr_t(deviceType.c_str()), &result); });
    }
    case LifeCycleStep::Config:
      return dtmCall([&] { return dtm->Config(_bstr_t(settings_.userInformation.c_str()), &result); });
    case LifeCycleStep::SetLanguage:
      return dtmCall([&] { return dtm->SetLanguage(settings_.languageId, &result); });
    case LifeCycleStep::PrivateDialogEnabled:
      return dtmCall([&] { return dtm->PrivateDialogEnabled(settings_.privateDialogEnabled, &result); });
    case LifeCycleStep::SetCommunication: {
      // The channel of the communication node above the DTM, given to one DTM at a time.
      std::wstring parent;
      CComPtr<HartChannel> channel;
      {
        std::lock_guard<std::mutex> lock(core_.Mutex());
        ProjectNode* node = core_.FindLocked(tag);
        ProjectNode* above = node ? core_.FindLocked(node->parent) : nullptr;
        if (!above || !above->communicationNode || !above->channel) return Outcome(step, kNoChannel, VARIANT_FALSE);
        // A channel already held under this same tag passes; one held by another DTM is refused
        // before anything is sent.
        if (!above->channelHolder.empty() && above->channelHolder != tag) return Outcome(step, kChannelInUse, VARIANT_FALSE);
        // The channel is claimed before the lock ends, so no other DTM can take it while this one
        // is being called. A refusal or failure undoes the claim below.
        above->channelHolder = tag;
        parent = above->tag;
        channel = above->channel;
      }
      StepOutcome outcome = dtmCall([&] { return dtm->SetCommunication(channel, &result); });
      if (!outcome.Accepted()) {
        std::lock_guard<std::mutex> lock(core_.Mutex());
        if (ProjectNode* above = core_.FindLocked(parent)) above->channelHolder.clear();
      }
      return outcome;
    }
    case LifeCycleStep::PrepareToReleaseCommunication: {
      {
        std::lock_guard<std::mutex> lock(core_.Mutex());
        // Cleared before the call, not after it: a DTM may signal while still inside the call, and
        // a later reset would wipe that signal and leave the wait to time out.
        if (ProjectNode* node = core_.FindLocked(tag)) node->preparedToReleaseCommunication = false;
      }
      return dtmCall([&] { return dtm->PrepareToReleaseCommunication(&result); });
    }
    case LifeCycleStep::PreparedToReleaseCommunication:
    case LifeCycleStep::PreparedToRelease: {
      const bool communication = step == LifeCycleStep::PreparedToReleaseCommunication;
      // Waits up to signalWaitMs for the signal belonging to the step. A timeout is recorded as a
      // fault and returned as not accepted, and the caller decides whether that ends the work.
      if (core_.WaitForSignal(tag, communication, settings_.signalWaitMs)) return Outcome(step, S_OK, VARIANT_TRUE);
      core_.RecordFault(tag, LifeCycleStepName(step),
                        L"The DTM did not signal within " + std::to_wstring(settings_.signalWaitMs) + L" ms.");
      return Outcome(step, kSignalTimedOut, VARIANT_FALSE);
    }
    case LifeCycleStep::ReleaseCommunication: {
      StepOutcome outcome = dtmCall([&] { return dtm->ReleaseCommunication(&result); });
      if (outcome.Accepted()) {
        std::lock_guard<std::mutex> lock(core_.Mutex());
        ProjectNode* node = core_.FindLocked(tag);
        if (ProjectNode* above = node ? core_.FindLocked(node->parent) : nullptr)
          if (above->channelHolder == tag) above->channelHolder.clear();
      }
      return outcome;
    }
    case LifeCycleStep::IsDirty: {
      if (!persist) return OfHresult(step, E_NOINTERFACE);
      HRESULT hr = persist->IsDirty();
      // S_OK means dirty and S_FALSE means unchanged, so OfHresult, which takes both as TRUE,
      // cannot be used. An unchanged data set thus yields VARIANT_FALSE, which is an answer here
      // and not a refusal.
      return Outcome(step, hr, hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE);
    }
    case LifeCycleStep::GetSizeMax: {
      if (!persist) return OfHresult(step, E_NOINTERFACE);
      ULARGE_INTEGER size{};
      // The reported size is dropped; the step records just whether the DTM answered the call.
      return OfHresult(step, persist->GetSizeMax(&size));
    }
    case LifeCycleStep::Save:
      return OfHresult(step, core_.SaveDataSet(tag, true));
    case LifeCycleStep::PrepareToDelete:
      return dtmCall([&] { return dtm->PrepareToDelete(&result); });
    case LifeCycleStep::PrepareToRelease: {
      {
        std::lock_guard<std::mutex> lock(core_.Mutex());
        if (ProjectNode* node = core_.FindLocked(tag)) node->preparedToRelease = false;
      }
      return dtmCall([&] { return dtm->PrepareToRelease(&result); });
    }
  }
  return Outcome(step, E_INVALIDARG, VARIANT_FALSE);
}

// With NewDtmSteps and last set to InitNew, three steps run and a DTM that accepts them all stands
// in Running. Steps accepted before a refusal are not rolled back, so the DTM stays in the stage
// it reached.
HRESULT DtmLifeCycle::RunSequence(const std::wstring& tag, const std::vector<LifeCycleStep>& steps,
                                  std::optional<LifeCycleStep> last) {
  if (!last) return S_OK;
  for (LifeCycleStep step : steps) {
    HRESULT hr = ResultOf(Run(tag, step));
    if (hr != S_OK) return hr;
    if (step == *last) break;
  }
  return S_OK;
}

HRESULT DtmLifeCycle::ReleaseCommunication(const std::wstring& tag) {
  // A missing signal ends the sequence before IDtm::ReleaseCommunication, so the DTM stays in
  // CommunicationSet and keeps the channel.
  return RunSequence(tag,
                     {LifeCycleStep::PrepareToReleaseCommunication, LifeCycleStep::PreparedToReleaseCommunication,
                      LifeCycleStep::ReleaseCommunication},
                     LifeCycleStep::ReleaseCommunication);
}

HRESULT DtmLifeCycle::Close(const std::wstring& tag, VARIANT_BOOL* prepared) {
  if (prepared) *prepared = VARIANT_FALSE;
  DtmStage stage;
  {
    std::lock_guard<std::mutex> lock(core_.Mutex());
    ProjectNode* node = core_.FindLocked(tag);
    if (!node || !node->object) return E_INVALIDARG;
    stage = node->stage;
  }
  auto stageNow = [&] {
    std::lock_guard<std::mutex> lock(core_.Mutex());
    ProjectNode* node = core_.FindLocked(tag);
    // A node that has disappeared counts as Released, a stage in which neither Save nor
    // PrepareToRelease is allowed.
    return node ? node->stage : DtmStage::Released;
  };
  if (stage == DtmStage::CommunicationSet) {
    HRESULT hr = ReleaseCommunication(tag);
    // S_FALSE is passed on too, so a DTM that will not give back its communication stays open.
    if (hr != S_OK) return hr;
  }
  // Nothing the DTM marked dirty is lost: a dirty data set is saved before the release, and a
  // save that fails keeps the DTM open.
  if (Allowed(LifeCycleStep::Save, stageNow())) {
    StepOutcome dirty = Run(tag, LifeCycleStep::IsDirty);
    // A DTM that fails to say whether it is dirty is treated as dirty, since an extra save costs
    // less than lost data.
    if (FAILED(dirty.hr) || dirty.result == VARIANT_TRUE) {
      HRESULT hr = ResultOf(Run(tag, LifeCycleStep::Save));
      if (hr != S_OK) return hr;
    }
  }
  if (!Allowed(LifeCycleStep::PrepareToRelease, stageNow())) {
    // A DTM that never got as far as a stage the call is made in is let go without it.
    core_.NoteStep(tag, Outcome(LifeCycleStep::PrepareToRelease, kCallOutOfOrder, VARIANT_FALSE));
    Drop(tag);
    return S_OK;
  }
  StepOutcome release = Run(tag, LifeCycleStep::PrepareToRelease);
  if (prepared) *prepared = release.result;
  // After a refusal or a failure nothing is dropped and the stage has not moved, so the close can
  // be tried again.
  if (!release.Accepted()) return ResultOf(release);
  // The frame holds on to the DTM until it is ready; a DTM that does not say so in time is
  // recorded and released all the same.
  Run(tag, LifeCycleStep::PreparedToRelease);
  Drop(tag);
  return S_OK;
}

// The node itself stays in the project, marked Released. It needs no particular stage beforehand,
// and an unknown tag is ignored.
void DtmLifeCycle::Drop(const std::wstring& tag) {
  _com_ptr_t<IUnknown> object, container;
  std::vector<HostedControl> controls;
  std::lock_guard<std::mutex> lock(core_.Mutex());
  ProjectNode* node = core_.FindLocked(tag);
  if (!node) return;
  object = std::move(node->object);
  container = std::move(node->container);
  controls = std::move(node->controls);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly.
  node->controls.clear();
  node->lockedByDtm = false;
  node->stage = DtmStage::Released;
  // Frees the parent's channel if this DTM still holds it, so that another DTM under the same node
  // can be given it.
  if (ProjectNode* above = core_.FindLocked(node->parent))
    if (above->channelHolder == tag) above->channelHolder.clear();
  // The references go after the lock (declared before the guard, destroyed after it).
}

}  // namespace frame
