/*
 * Keeps a project of DTMs as records addressed by system tag and drives the COM objects behind
 * them. The records live in the shared core and are read or changed under its mutex, while
 * creating DTMs, running their steps and sending them events is packed into lambdas for the frame
 * thread. The caller waits for that work, so the lambdas capture locals by reference and hand
 * results back through them. Lists of tags and COM pointers are copied out under the lock and used
 * after it is released, because a DTM may call back into the frame during a call.
 */
#include "frame/StandInFrame.h"

#include "frame/ChildDtm.h"
#include "frame/DtmLifeCycle.h"
#include "frame/FrameContainer.h"
#include "frame/FrameCore.h"
#include "frame/FrameThread.h"
#include "platform/win32/Utf16.h"

namespace frame {

namespace {

// FRAME_SCHEMA_ROOT is narrow UTF-8 text and is widened here. The constructor uses it only when
// the settings leave schemaRoot empty.
std::wstring DefaultSchemaRoot() { return platform::FromUtf8(FRAME_SCHEMA_ROOT); }

// The user information a frame hands a DTM that a planning engineer works with.
constexpr wchar_t kPlanningEngineer[] =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTUserInformationSchema.xml'>"
    L"<FDTUserInformation userLevel='planningEngineer' administrator='0' oemService='0'/></FDT>";

// Both the constructor and SetUserInformation go through this mapping, so empty user information
// turns into the planning engineer document in either case.
LifeCycleSettings LifeCycleOf(const FrameSettings& settings) {
  LifeCycleSettings out;
  out.userInformation = settings.userInformation.empty() ? kPlanningEngineer : settings.userInformation;
  out.languageId = settings.languageId;
  out.privateDialogEnabled = settings.privateDialogEnabled;
  out.signalWaitMs = settings.signalWaitMs;
  return out;
}

// The DTMs of the project that the frame closes and opens again: not its own child DTMs, not its
// communication nodes.
bool ProjectDtm(const ProjectNode& node) { return !node.child && !node.communicationNode; }

}  // namespace

// Looks the tag up and runs f while the mutex is held. f gets null for an unknown tag and has to
// test for it, and it must not call anything that takes the core's mutex again, since std::mutex
// is not recursive. The plain auto return type yields a copy, made before the lock is released, so
// no reference into a record escapes. Being deduced, it also requires this definition to stand
// before the first use.
template <class F>
auto StandInFrame::WithNode(const std::wstring& tag, F f) const {
  std::lock_guard<std::mutex> lock(core_->Mutex());
  return f(core_->FindLocked(tag));
}

// Members are initialized in the order the class declares them, not in the order written here. The
// core reads settings_ and the life cycle takes *core_, so settings_, core_ and lifeCycle_ must
// keep that relative order in the header.
StandInFrame::StandInFrame(FrameSettings settings)
    : settings_(std::move(settings)),
      core_(std::make_shared<FrameCore>(settings_.schemas,
                                        settings_.schemaRoot.empty() ? DefaultSchemaRoot() : settings_.schemaRoot)),
      thread_(std::make_unique<FrameThread>()),
      lifeCycle_(std::make_unique<DtmLifeCycle>(*core_, LifeCycleOf(settings_))) {
  // The core stores these two factories. A shared pointer captured in them would make the core own
  // itself and never be freed, so they hold a weak one and return a null pointer once the core is
  // gone.
  std::weak_ptr<FrameCore> weak = core_;
  core_->makeContainer = [weak](const std::wstring& tag) {
    _com_ptr_t<IUnknown> p;
    // Attach takes over the reference that Create returns without adding another one.
    if (auto core = weak.lock()) p.Attach(CFrameContainer::Create(core, tag));
    return p;
  };
  core_->makeChild = [weak](const std::wstring& tag) {
    _com_ptr_t<IUnknown> p;
    if (auto core = weak.lock()) p.Attach(CChildDtm::Create(core, tag));
    return p;
  };
}

StandInFrame::~StandInFrame() {
  // The frame closes with its own answers, and no call stays held at a gate meanwhile.
  core_->ClearAnswers();
  core_->OpenHeldGates();
  // The result is dropped on purpose of the sweep below, which deals with whatever is still open,
  // including DTMs that refused.
  CloseProject();
  // What is still open (a DTM that refused its release, the child DTMs) is prepared for its
  // release once more; then the frame's objects go, on the frame thread and outside its lock.
  thread_->Run([this] {
    std::vector<std::wstring> open;
    {
      std::lock_guard<std::mutex> lock(core_->Mutex());
      for (const std::wstring& tag : core_->TagsLocked()) {
        ProjectNode* node = core_->FindLocked(tag);
        // A record at stage Zombie can still hold an object, but it gets no further
        // PrepareToRelease. It is still removed with the others below.
        if (node->object && node->stage != DtmStage::Zombie) open.push_back(tag);
      }
    }
    for (const std::wstring& tag : open) {
      if (IDtmPtr dtm = core_->ObjectOf(tag)) {
        VARIANT_BOOL prepared = VARIANT_FALSE;
        // The answer is not read and no OnPreparedToRelease is awaited: the object is let go in
        // the next step either way.
        dtm->PrepareToRelease(&prepared);
      }
    }
    // The records are moved out under the lock but destroyed only by clear(), after the lock has
    // ended. Dropping the last reference can run a DTM's own cleanup, and a call from there into
    // the frame would deadlock if the mutex were still held.
    std::vector<ProjectNode> gone;
    {
      std::lock_guard<std::mutex> lock(core_->Mutex());
      for (const std::wstring& tag : core_->TagsLocked()) {
        gone.push_back(std::move(*core_->FindLocked(tag)));
        core_->RemoveLocked(tag);
      }
    }
    gone.clear();
  });
  // The thread ends while the factories and the life cycle still exist, because work left in its
  // queue is served before it stops and may need them.
  thread_.reset();
  core_->makeContainer = nullptr;
  core_->makeChild = nullptr;
}

void StandInFrame::RunOnFrameThread(const std::function<void()>& work) { thread_->Run(work); }
DWORD StandInFrame::FrameThreadId() const { return thread_->ThreadId(); }

// These setters go straight to the core from the calling thread. They do not queue behind work on
// the frame thread, so a test can change the script while a DTM call is in progress there.
void StandInFrame::SetInterfaceEnabled(FrameInterface itf, bool enabled) { core_->SetEnabled(itf, enabled); }
void StandInFrame::SetAnswer(const std::wstring& call, Answer answer) { core_->SetAnswer(call, std::move(answer)); }
void StandInFrame::QueueAnswer(const std::wstring& call, Answer answer) { core_->QueueAnswer(call, std::move(answer)); }
void StandInFrame::ClearAnswers() { core_->ClearAnswers(); }
void StandInFrame::SetDialogButton(const std::wstring& button) { core_->SetDialogButton(button); }
void StandInFrame::SetSavesOnRequest(bool saves) { core_->SetSavesOnRequest(saves); }
void StandInFrame::SetSchemaSet(SchemaSet schemas) { core_->SetSchemaSet(schemas); }
// settings_ is const and keeps the values from construction, so a copy carries the new text
// through LifeCycleOf. The change is applied on the frame thread, where the steps run, so it takes
// its turn between them.
void StandInFrame::SetUserInformation(const std::wstring& userInformation) {
  FrameSettings settings = settings_;
  settings.userInformation = userInformation;
  thread_->Run([&] { lifeCycle_->SetUserInformation(LifeCycleOf(settings).userInformation); });
}
std::wstring StandInFrame::SchemaFolder() const { return core_->SchemaFolder(); }

std::vector<CallRecord> StandInFrame::Calls() const { return core_->Calls(); }
std::vector<CallRecord> StandInFrame::Calls(const std::wstring& call) const { return core_->Calls(call); }
size_t StandInFrame::CallCount(const std::wstring& call) const { return core_->CallCount(call); }
bool StandInFrame::WaitForCalls(const std::wstring& call, size_t count, DWORD timeoutMs) const {
  return core_->WaitForCalls(call, count, timeoutMs);
}
void StandInFrame::ClearCalls() { core_->ClearCalls(); }

HRESULT StandInFrame::CreateDtm(REFCLSID clsid, const std::wstring& systemTag, const DtmStart& start) {
  // This value reaches the caller only if Run returns without having run the work.
  HRESULT hr = E_UNEXPECTED;
  CLSID id = clsid;
  thread_->Run([&] {
    // Any record under the tag counts as taken, even one without an object. After SetProjectStream
    // for "A", CreateDtm for "A" gives E_INVALIDARG, and ReopenDtm is the way to open it. The
    // check and the later insertion belong to one piece of frame thread work, which keeps two
    // creations of the same tag apart although the mutex is free in between.
    bool refused = WithNode(systemTag, [&](ProjectNode* n) { return n != nullptr; });
    if (!refused && !start.parent.empty())
      refused = !WithNode(start.parent, [](ProjectNode* n) { return n && n->communicationNode; });
    if (refused) {
      hr = E_INVALIDARG;  // one DTM per system tag, below a communication node of the project
      return;
    }
    _com_ptr_t<IUnknown> object;
    // Creating the object inside Run places it on the thread that later makes the life cycle
    // calls. If creation fails, the project has no record of the tag and the same tag can be tried
    // again.
    hr = CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object));
    if (FAILED(hr)) return;
    {
      std::lock_guard<std::mutex> lock(core_->Mutex());
      // The reference is used only under the lock. All fields are filled before it is released, so
      // no reader sees a half-filled record, and RunSequence then finds the DTM by its tag.
      ProjectNode& node = core_->AddLocked(systemTag);
      node.clsid = id;
      node.object = object;
      node.deviceType = start.deviceType;
      node.parent = start.parent;
    }
    hr = lifeCycle_->RunSequence(systemTag, DtmLifeCycle::NewDtmSteps(), start.last);
  });
  return hr;
}

HRESULT StandInFrame::CreateDtm(const std::wstring& progId, const std::wstring& systemTag, const DtmStart& start) {
  CLSID clsid{};
  // The ProgID is resolved on the calling thread; only the creation itself moves to the frame
  // thread. An unknown ProgID returns before the project is touched.
  HRESULT hr = CLSIDFromProgID(progId.c_str(), &clsid);
  return FAILED(hr) ? hr : CreateDtm(clsid, systemTag, start);
}

HRESULT StandInFrame::RunStep(const std::wstring& systemTag, LifeCycleStep step, VARIANT_BOOL* result) {
  StepOutcome outcome;
  thread_->Run([&] { outcome = lifeCycle_->Run(systemTag, step); });
  // *result is written even when the step failed or was not sent. A refusal comes back as S_FALSE,
  // which SUCCEEDED accepts, so callers have to compare the returned value with S_OK.
  if (result) *result = outcome.result;
  return DtmLifeCycle::ResultOf(outcome);
}

LifeCycleReport StandInFrame::LifeCycle(const std::wstring& systemTag) const {
  return WithNode(systemTag, [](ProjectNode* n) { return n ? n->lifeCycle : LifeCycleReport(); });
}

// An unknown tag reads as Released, so this alone does not tell a closed DTM from one that was
// never in the project.
DtmStage StandInFrame::Stage(const std::wstring& systemTag) const {
  return WithNode(systemTag, [](ProjectNode* n) { return n ? n->stage : DtmStage::Released; });
}

// The conversion to IDtmPtr calls QueryInterface on the DTM in the calling thread, which is why
// this belongs on the frame thread too. An object without IDtm gives null.
IDtmPtr StandInFrame::Dtm(const std::wstring& systemTag) const { return IDtmPtr(core_->ObjectOf(systemTag)); }
_com_ptr_t<IUnknown> StandInFrame::DtmObject(const std::wstring& systemTag) const { return core_->ObjectOf(systemTag); }

IFdtContainerPtr StandInFrame::ContainerOf(const std::wstring& systemTag) const {
  _com_ptr_t<IUnknown> container = WithNode(systemTag, [](ProjectNode* n) { return n ? n->container : _com_ptr_t<IUnknown>(); });
  IFdtContainerPtr face;
  // The result code is not needed: face stays null when the container does not offer the
  // interface.
  if (container) container->QueryInterface(IID_IFdtContainer, reinterpret_cast<void**>(&face));
  return face;
}

std::vector<std::wstring> StandInFrame::SystemTags() const {
  std::lock_guard<std::mutex> lock(core_->Mutex());
  return core_->TagsLocked();
}

HRESULT StandInFrame::SaveDtm(const std::wstring& systemTag) {
  HRESULT hr = E_UNEXPECTED;
  thread_->Run([&] { hr = core_->SaveDataSet(systemTag); });
  return hr;
}

bool StandInFrame::HasProjectStream(const std::wstring& systemTag) const {
  return WithNode(systemTag, [](ProjectNode* n) { return n && n->hasStream; });
}

ULONG StandInFrame::SavesDone(const std::wstring& systemTag) const {
  return WithNode(systemTag, [](ProjectNode* n) { return n ? n->savesDone : 0UL; });
}

std::vector<BYTE> StandInFrame::ProjectStream(const std::wstring& systemTag) const {
  return WithNode(systemTag, [](ProjectNode* n) { return n ? n->stream : std::vector<BYTE>(); });
}

// Adds a record without an object when the tag is new, which is just the state ReopenDtm and
// ReopenProject look for. For a DTM that is open, only the stored class and stream change; the
// running instance is left alone.
void StandInFrame::SetProjectStream(const std::wstring& systemTag, REFCLSID clsid, std::vector<BYTE> stream) {
  std::lock_guard<std::mutex> lock(core_->Mutex());
  ProjectNode* node = core_->FindLocked(systemTag);
  if (!node) node = &core_->AddLocked(systemTag);
  node->clsid = clsid;
  node->stream = std::move(stream);
  // A flag of its own marks the stream as present, so an empty stream still counts as a saved data
  // set.
  node->hasStream = true;
}

HRESULT StandInFrame::ReleaseDtm(const std::wstring& systemTag, VARIANT_BOOL* prepared) {
  HRESULT hr = E_UNEXPECTED;
  thread_->Run([&] { hr = lifeCycle_->Close(systemTag, prepared); });
  return hr;
}

HRESULT StandInFrame::ReopenDtm(const std::wstring& systemTag, std::optional<LifeCycleStep> last) {
  HRESULT hr = E_UNEXPECTED;
  thread_->Run([&] {
    CLSID clsid{};
    bool ready = WithNode(systemTag, [&](ProjectNode* n) {
      // Reopening needs a known tag, a stored stream and no live object. An open DTM must
      // therefore go through ReleaseDtm first, or the call ends with E_INVALIDARG.
      if (!n || !n->hasStream || n->object) return false;
      clsid = n->clsid;
      return true;
    });
    if (!ready) {
      hr = E_INVALIDARG;
      return;
    }
    _com_ptr_t<IUnknown> object;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object));
    if (FAILED(hr)) return;
    // The record outlives the instance, so what it holds about the previous one is reset before
    // the sequence runs. Otherwise the new instance would start with the old stage, step report
    // and release mark. If CoCreateInstance fails, this is not reached and the record stays ready
    // for another attempt.
    WithNode(systemTag, [&](ProjectNode* n) {
      n->object = object;
      n->stage = DtmStage::Up;
      n->lifeCycle = {};
      n->preparedToRelease = false;
      return 0;
    });
    hr = lifeCycle_->RunSequence(systemTag, DtmLifeCycle::ReopenedDtmSteps(), last);
  });
  return hr;
}

HRESULT StandInFrame::CloseProject() {
  // The tags are gathered first because ReleaseDtm waits for the frame thread. Holding the mutex
  // across that wait would deadlock as soon as the work there needed it.
  std::vector<std::wstring> open;
  {
    std::lock_guard<std::mutex> lock(core_->Mutex());
    for (const std::wstring& tag : core_->TagsLocked()) {
      ProjectNode* node = core_->FindLocked(tag);
      if (ProjectDtm(*node) && node->object) open.push_back(tag);
    }
  }
  HRESULT result = S_OK;
  for (const std::wstring& tag : open) {
    HRESULT hr = ReleaseDtm(tag);
    // A refusal or failure does not stop the loop; the remaining DTMs are still closed. The first
    // result other than S_OK is kept: S_OK, S_FALSE, E_FAIL gives S_FALSE.
    if (hr != S_OK && result == S_OK) result = hr;
  }
  return result;
}

HRESULT StandInFrame::ReopenProject() {
  std::vector<std::wstring> closed;
  {
    std::lock_guard<std::mutex> lock(core_->Mutex());
    for (const std::wstring& tag : core_->TagsLocked()) {
      ProjectNode* node = core_->FindLocked(tag);
      // Closed DTMs without a stream are passed over silently, so they do not affect the result,
      // and a project with nothing to reopen gives S_OK.
      if (ProjectDtm(*node) && !node->object && node->hasStream) closed.push_back(tag);
    }
  }
  HRESULT result = S_OK;
  for (const std::wstring& tag : closed) {
    HRESULT hr = ReopenDtm(tag);
    if (hr != S_OK && result == S_OK) result = hr;
  }
  return result;
}

bool StandInFrame::PreparedToRelease(const std::wstring& systemTag) const {
  return WithNode(systemTag, [](ProjectNode* n) { return n && n->preparedToRelease; });
}

HRESULT StandInFrame::AddCommunicationNode(const std::wstring& nodeTag, std::shared_ptr<IHartResponder> responder,
                                          std::optional<HartFdtVersion> version) {
  HRESULT hr = E_UNEXPECTED;
  thread_->Run([&] {
    // Communication nodes and DTMs share one set of tags, so a node cannot take the tag of an
    // existing DTM.
    if (WithNode(nodeTag, [](ProjectNode* n) { return n != nullptr; })) {
      hr = E_INVALIDARG;
      return;
    }
    std::shared_ptr<ScriptedHartResponder> scripted;
    // scripted is set only when the frame makes the responder itself. It is what the record
    // stores, so Responder returns null for a node whose responder came from the caller.
    if (!responder) responder = scripted = std::make_shared<ScriptedHartResponder>();
    // The channel speaks the FDT version of the frame's schema set and reads requests with it.
    HartChannelSettings channelSettings;
    const std::wstring folder = core_->SchemaFolder();
    // An explicit version wins. Otherwise the last four characters of the folder decide: ".../1.2"
    // ends in "/1.2" and gives Fdt12, while ".../1.2.1" ends in ".2.1" and gives Fdt121. The size
    // test must come first, since size() - 4 would wrap around for an empty folder, which also
    // ends up as Fdt121.
    channelSettings.fdtVersion =
        version ? *version : (folder.size() >= 4 && folder.compare(folder.size() - 4, 4, L"/1.2") == 0 ? HartFdtVersion::Fdt12
                                                                                                     : HartFdtVersion::Fdt121);
    channelSettings.schemaFolder = folder;
    // Without a schema folder there is nothing to check requests against, so validation is off.
    channelSettings.validateRequests = !folder.empty();
    CComPtr<HartChannel> channel;
    // The channel is created before the lock is taken and before the record exists, so a failure
    // leaves no node behind.
    hr = HartChannel::Create(channelSettings, responder, channel);
    if (FAILED(hr)) return;
    std::lock_guard<std::mutex> lock(core_->Mutex());
    ProjectNode& node = core_->AddLocked(nodeTag);
    node.communicationNode = true;
    node.channel = channel;
    node.responder = scripted;
  });
  return hr;
}

CComPtr<HartChannel> StandInFrame::Channel(const std::wstring& nodeTag) const {
  return WithNode(nodeTag, [](ProjectNode* n) { return n ? n->channel : CComPtr<HartChannel>(); });
}

std::shared_ptr<ScriptedHartResponder> StandInFrame::Responder(const std::wstring& nodeTag) const {
  return WithNode(nodeTag, [](ProjectNode* n) { return n ? n->responder : nullptr; });
}

std::wstring StandInFrame::ChannelHolder(const std::wstring& nodeTag) const {
  return WithNode(nodeTag, [](ProjectNode* n) { return n ? n->channelHolder : std::wstring(); });
}

// Only the record changes and nothing is sent to the DTM, so no trip to the frame thread is
// needed.
HRESULT StandInFrame::ChooseDeviceType(const std::wstring& systemTag, const std::wstring& deviceType) {
  std::lock_guard<std::mutex> lock(core_->Mutex());
  ProjectNode* node = core_->FindLocked(systemTag);
  if (!node) return E_INVALIDARG;
  node->deviceType = deviceType;
  return S_OK;
}

HRESULT StandInFrame::PlaceBelow(const std::wstring& systemTag, const std::wstring& nodeTag) {
  std::lock_guard<std::mutex> lock(core_->Mutex());
  ProjectNode* node = core_->FindLocked(systemTag);
  ProjectNode* above = core_->FindLocked(nodeTag);
  if (!node || !above || !above->communicationNode) return E_INVALIDARG;
  // A DTM at this stage still has the channel of its present node. Changing the parent now would
  // make the record point to a node that did not lend it, so ReleaseCommunication has to run
  // before the move.
  if (node->stage == DtmStage::CommunicationSet) return kCallOutOfOrder;  // its channel first
  node->parent = nodeTag;
  return S_OK;
}

HRESULT StandInFrame::ReleaseCommunication(const std::wstring& systemTag) {
  HRESULT hr = E_UNEXPECTED;
  thread_->Run([&] { hr = lifeCycle_->ReleaseCommunication(systemTag); });
  return hr;
}

std::vector<DtmFault> StandInFrame::Faults() const { return core_->Faults(); }

HRESULT StandInFrame::LockByOtherParty(const std::wstring& systemTag, const std::wstring& userName) {
  HRESULT hr = E_UNEXPECTED;
  thread_->Run([&] {
    _com_ptr_t<IFdtEvents> events = core_->ObjectOf(systemTag);
    bool known = WithNode(systemTag, [](ProjectNode* n) {
      // The mark is set before the DTM is told, so it already holds if the DTM asks for the lock
      // from within OnLockDataSet. It also stays set when the DTM has no IFdtEvents and the call
      // returns E_NOINTERFACE.
      if (n) n->lockedByOtherParty = true;
      return n != nullptr;
    });
    if (!known) hr = E_INVALIDARG;
    else if (!events) hr = E_NOINTERFACE;
    else hr = events->OnLockDataSet(_bstr_t(systemTag.c_str()), _bstr_t(userName.c_str()));
  });
  return hr;
}

HRESULT StandInFrame::UnlockByOtherParty(const std::wstring& systemTag, const std::wstring& userName, VARIANT_BOOL* answer) {
  HRESULT hr = E_UNEXPECTED;
  thread_->Run([&] {
    _com_ptr_t<IFdtEvents> events = core_->ObjectOf(systemTag);
    bool known = WithNode(systemTag, [](ProjectNode* n) {
      // Cleared before the event, so a DTM that reacts to OnUnlockDataSet by locking its data set
      // no longer meets the other party's mark.
      if (n) n->lockedByOtherParty = false;
      return n != nullptr;
    });
    VARIANT_BOOL result = VARIANT_FALSE;
    if (!known) hr = E_INVALIDARG;
    else if (!events) hr = E_NOINTERFACE;
    else hr = events->OnUnlockDataSet(_bstr_t(systemTag.c_str()), _bstr_t(userName.c_str()), &result);
    // Written on every path through this work: an unknown tag or a DTM without IFdtEvents yields
    // VARIANT_FALSE, so the HRESULT is needed to tell that from a real answer.
    if (answer) *answer = result;
  });
  return hr;
}

HRESULT StandInFrame::ParametersChangedByOtherParty(const std::wstring& systemTag, const std::wstring& parameters) {
  HRESULT hr = E_UNEXPECTED;
  thread_->Run([&] {
    _com_ptr_t<IFdtEvents> events = core_->ObjectOf(systemTag);
    // There is no separate check of the tag here, so an unknown DTM gives E_NOINTERFACE, where
    // LockByOtherParty gives E_INVALIDARG.
    hr = events ? events->OnParameterChanged(_bstr_t(systemTag.c_str()), _bstr_t(parameters.c_str())) : E_NOINTERFACE;
  });
  return hr;
}

HRESULT StandInFrame::ChildParametersChanged(const std::wstring& parentTag, const std::wstring& childTag) {
  HRESULT hr = E_UNEXPECTED;
  thread_->Run([&] {
    _com_ptr_t<IFdtEvents> events = core_->ObjectOf(parentTag);
    // The event goes to the parent's object. The child tag is passed on as given, without checking
    // that it names a child of that parent.
    hr = events ? events->OnChildParameterChanged(_bstr_t(childTag.c_str())) : E_NOINTERFACE;
  });
  return hr;
}

bool StandInFrame::IsLockedByDtm(const std::wstring& systemTag) const {
  return WithNode(systemTag, [](ProjectNode* n) { return n && n->lockedByDtm; });
}

bool StandInFrame::IsLockedByOtherParty(const std::wstring& systemTag) const {
  return WithNode(systemTag, [](ProjectNode* n) { return n && n->lockedByOtherParty; });
}

std::wstring StandInFrame::AddChildDtm(const std::wstring& parentTag, const std::wstring& channelPath,
                                       const std::wstring& deviceType) {
  std::wstring tag;
  thread_->Run([&] { tag = core_->CreateChild(parentTag, channelPath, deviceType); });
  return tag;
}

std::vector<std::wstring> StandInFrame::Children(const std::wstring& parentTag, const std::wstring& channelPath) const {
  return core_->ChildrenOf(parentTag, channelPath);
}

// Stores the text only: an unknown tag is ignored and the parent is not told. A test that wants
// the parent to react calls ChildParametersChanged afterwards.
void StandInFrame::SetChildParameters(const std::wstring& childTag, const std::wstring& parameters) {
  WithNode(childTag, [&](ProjectNode* n) {
    if (n) n->parameters = parameters;
    return 0;
  });
}

std::wstring StandInFrame::ChildParameters(const std::wstring& childTag) const {
  return WithNode(childTag, [](ProjectNode* n) { return n ? n->parameters : std::wstring(); });
}

std::wstring StandInFrame::ChildDeviceType(const std::wstring& childTag) const {
  return WithNode(childTag, [](ProjectNode* n) { return n ? n->deviceType : std::wstring(); });
}

// Copies just the invoke ids, in the order the record lists the controls, so the hosted controls
// themselves do not leave the lock.
std::vector<std::wstring> StandInFrame::OpenControls(const std::wstring& systemTag) const {
  return WithNode(systemTag, [](ProjectNode* n) {
    std::vector<std::wstring> ids;
    if (n)
      for (const HostedControl& c : n->controls) ids.push_back(c.invokeId);
    return ids;
  });
}

std::vector<std::wstring> StandInFrame::AuditTrail(const std::wstring& systemTag) const {
  return WithNode(systemTag, [](ProjectNode* n) { return n ? n->auditTrail : std::vector<std::wstring>(); });
}

}  // namespace frame
