#include "frame/StandInFrame.h"

#include <cstring>

#include "frame/ChildDtm.h"
#include "frame/FrameContainer.h"
#include "frame/FrameCore.h"
#include "frame/FrameThread.h"
#include "platform/com/Persist.h"
#include "platform/com/Stream.h"
#include "platform/win32/Utf16.h"

namespace frame {

namespace {

std::wstring DefaultSchemaRoot() { return platform::FromUtf8(FRAME_SCHEMA_ROOT); }

// A memory stream holding a copy of the bytes, at position 0.
HRESULT StreamOf(const std::vector<BYTE>& bytes, IStream** stream) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!block) return E_OUTOFMEMORY;
  if (!bytes.empty()) {
    void* data = GlobalLock(block);
    if (!data) {
      GlobalFree(block);
      return E_OUTOFMEMORY;
    }
    std::memcpy(data, bytes.data(), bytes.size());
    GlobalUnlock(block);
  }
  HRESULT hr = CreateStreamOnHGlobal(block, TRUE, stream);
  if (FAILED(hr)) GlobalFree(block);
  return hr;
}

}  // namespace

template <class F>
auto StandInFrame::WithNode(const std::wstring& tag, F f) const {
  std::lock_guard<std::mutex> lock(core_->Mutex());
  return f(core_->FindLocked(tag));
}

StandInFrame::StandInFrame(FrameSettings settings)
    : core_(std::make_shared<FrameCore>(settings.schemas,
                                        settings.schemaRoot.empty() ? DefaultSchemaRoot() : settings.schemaRoot)),
      thread_(std::make_unique<FrameThread>()) {
  std::weak_ptr<FrameCore> weak = core_;
  core_->makeContainer = [weak](const std::wstring& tag) {
    _com_ptr_t<IUnknown> p;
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
  // The frame closes its project: every open DTM is prepared for its release, then the frame's
  // objects go, on the frame thread and outside the frame's lock.
  thread_->Run([this] {
    std::vector<std::wstring> open;
    {
      std::lock_guard<std::mutex> lock(core_->Mutex());
      for (const std::wstring& tag : core_->TagsLocked()) {
        ProjectNode* node = core_->FindLocked(tag);
        if (node->object && !node->preparedToRelease) open.push_back(tag);
      }
    }
    for (const std::wstring& tag : open) {
      if (IDtmPtr dtm = core_->ObjectOf(tag)) {
        VARIANT_BOOL prepared = VARIANT_FALSE;
        dtm->PrepareToRelease(&prepared);
      }
    }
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
  thread_.reset();
  core_->makeContainer = nullptr;
  core_->makeChild = nullptr;
}

void StandInFrame::RunOnFrameThread(const std::function<void()>& work) { thread_->Run(work); }
DWORD StandInFrame::FrameThreadId() const { return thread_->ThreadId(); }

void StandInFrame::SetInterfaceEnabled(FrameInterface itf, bool enabled) { core_->SetEnabled(itf, enabled); }
void StandInFrame::SetAnswer(const std::wstring& call, Answer answer) { core_->SetAnswer(call, std::move(answer)); }
void StandInFrame::QueueAnswer(const std::wstring& call, Answer answer) { core_->QueueAnswer(call, std::move(answer)); }
void StandInFrame::ClearAnswers() { core_->ClearAnswers(); }
void StandInFrame::SetDialogButton(const std::wstring& button) { core_->SetDialogButton(button); }
void StandInFrame::SetSavesOnRequest(bool saves) { core_->SetSavesOnRequest(saves); }
void StandInFrame::SetSchemaSet(SchemaSet schemas) { core_->SetSchemaSet(schemas); }
std::wstring StandInFrame::SchemaFolder() const { return core_->SchemaFolder(); }

std::vector<CallRecord> StandInFrame::Calls() const { return core_->Calls(); }
std::vector<CallRecord> StandInFrame::Calls(const std::wstring& call) const { return core_->Calls(call); }
size_t StandInFrame::CallCount(const std::wstring& call) const { return core_->CallCount(call); }
bool StandInFrame::WaitForCalls(const std::wstring& call, size_t count, DWORD timeoutMs) const {
  return core_->WaitForCalls(call, count, timeoutMs);
}
void StandInFrame::ClearCalls() { core_->ClearCalls(); }

HRESULT StandInFrame::Introduce(const std::wstring& systemTag, _com_ptr_t<IUnknown> object) {
  _com_ptr_t<IUnknown> container = core_->makeContainer(systemTag);
  {
    std::lock_guard<std::mutex> lock(core_->Mutex());
    ProjectNode* node = core_->FindLocked(systemTag);
    if (!node) return E_UNEXPECTED;
    node->object = object;
    node->container = container;
    node->preparedToRelease = false;
  }
  IDtmPtr dtm = object;
  if (!dtm) return E_NOINTERFACE;
  IFdtContainerPtr face = container;
  VARIANT_BOOL accepted = VARIANT_FALSE;
  HRESULT hr = dtm->Environment(_bstr_t(systemTag.c_str()), face, &accepted);
  if (FAILED(hr)) return hr;
  return accepted == VARIANT_TRUE ? S_OK : S_FALSE;
}

HRESULT StandInFrame::CreateDtm(REFCLSID clsid, const std::wstring& systemTag) {
  HRESULT hr = E_UNEXPECTED;
  CLSID id = clsid;
  thread_->Run([&] {
    if (WithNode(systemTag, [](ProjectNode* n) { return n != nullptr; })) {
      hr = E_INVALIDARG;  // one DTM per system tag
      return;
    }
    _com_ptr_t<IUnknown> object;
    hr = CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object));
    if (FAILED(hr)) return;
    if (_com_ptr_t<IPersistStreamInit> persist = object) {
      hr = persist->InitNew();
      if (FAILED(hr)) return;
    }
    {
      std::lock_guard<std::mutex> lock(core_->Mutex());
      core_->AddLocked(systemTag).clsid = id;
    }
    hr = Introduce(systemTag, object);
  });
  return hr;
}

HRESULT StandInFrame::CreateDtm(const std::wstring& progId, const std::wstring& systemTag) {
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(progId.c_str(), &clsid);
  return FAILED(hr) ? hr : CreateDtm(clsid, systemTag);
}

IDtmPtr StandInFrame::Dtm(const std::wstring& systemTag) const { return IDtmPtr(core_->ObjectOf(systemTag)); }
_com_ptr_t<IUnknown> StandInFrame::DtmObject(const std::wstring& systemTag) const { return core_->ObjectOf(systemTag); }

IFdtContainerPtr StandInFrame::ContainerOf(const std::wstring& systemTag) const {
  _com_ptr_t<IUnknown> container = WithNode(systemTag, [](ProjectNode* n) { return n ? n->container : _com_ptr_t<IUnknown>(); });
  IFdtContainerPtr face;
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

std::vector<BYTE> StandInFrame::ProjectStream(const std::wstring& systemTag) const {
  return WithNode(systemTag, [](ProjectNode* n) { return n ? n->stream : std::vector<BYTE>(); });
}

void StandInFrame::SetProjectStream(const std::wstring& systemTag, REFCLSID clsid, std::vector<BYTE> stream) {
  std::lock_guard<std::mutex> lock(core_->Mutex());
  ProjectNode* node = core_->FindLocked(systemTag);
  if (!node) node = &core_->AddLocked(systemTag);
  node->clsid = clsid;
  node->stream = std::move(stream);
  node->hasStream = true;
}

HRESULT StandInFrame::ReleaseDtm(const std::wstring& systemTag, VARIANT_BOOL* prepared) {
  HRESULT hr = E_UNEXPECTED;
  thread_->Run([&] {
    IDtmPtr dtm = core_->ObjectOf(systemTag);
    if (!dtm) {
      hr = E_INVALIDARG;
      return;
    }
    VARIANT_BOOL answer = VARIANT_FALSE;
    hr = dtm->PrepareToRelease(&answer);
    if (prepared) *prepared = answer;
    dtm = nullptr;
    _com_ptr_t<IUnknown> object, container;
    std::vector<HostedControl> controls;
    {
      std::lock_guard<std::mutex> lock(core_->Mutex());
      if (ProjectNode* node = core_->FindLocked(systemTag)) {
        object = std::move(node->object);
        container = std::move(node->container);
        controls = std::move(node->controls);
        node->controls.clear();
        node->lockedByDtm = false;
      }
    }
  });
  return hr;
}

HRESULT StandInFrame::ReopenDtm(const std::wstring& systemTag) {
  HRESULT hr = E_UNEXPECTED;
  thread_->Run([&] {
    CLSID clsid{};
    std::vector<BYTE> bytes;
    bool ready = WithNode(systemTag, [&](ProjectNode* n) {
      if (!n || !n->hasStream || n->object) return false;
      clsid = n->clsid;
      bytes = n->stream;
      return true;
    });
    if (!ready) {
      hr = E_INVALIDARG;
      return;
    }
    _com_ptr_t<IUnknown> object;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object));
    if (FAILED(hr)) return;
    _com_ptr_t<IPersistStreamInit> persist = object;
    if (!persist) {
      hr = E_NOINTERFACE;
      return;
    }
    _com_ptr_t<IStream> stream;
    hr = StreamOf(bytes, &stream);
    if (FAILED(hr)) return;
    hr = persist->Load(stream);
    if (FAILED(hr)) return;
    hr = Introduce(systemTag, object);
  });
  return hr;
}

void StandInFrame::CloseProject() {
  std::vector<std::wstring> open;
  {
    std::lock_guard<std::mutex> lock(core_->Mutex());
    for (const std::wstring& tag : core_->TagsLocked()) {
      ProjectNode* node = core_->FindLocked(tag);
      if (!node->child && node->object) open.push_back(tag);
    }
  }
  for (const std::wstring& tag : open) ReleaseDtm(tag);
}

HRESULT StandInFrame::ReopenProject() {
  std::vector<std::wstring> closed;
  {
    std::lock_guard<std::mutex> lock(core_->Mutex());
    for (const std::wstring& tag : core_->TagsLocked()) {
      ProjectNode* node = core_->FindLocked(tag);
      if (!node->child && !node->object && node->hasStream) closed.push_back(tag);
    }
  }
  HRESULT result = S_OK;
  for (const std::wstring& tag : closed) {
    HRESULT hr = ReopenDtm(tag);
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}

bool StandInFrame::PreparedToRelease(const std::wstring& systemTag) const {
  return WithNode(systemTag, [](ProjectNode* n) { return n && n->preparedToRelease; });
}

HRESULT StandInFrame::LockByOtherParty(const std::wstring& systemTag, const std::wstring& userName) {
  HRESULT hr = E_UNEXPECTED;
  thread_->Run([&] {
    _com_ptr_t<IFdtEvents> events = core_->ObjectOf(systemTag);
    bool known = WithNode(systemTag, [](ProjectNode* n) {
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
      if (n) n->lockedByOtherParty = false;
      return n != nullptr;
    });
    VARIANT_BOOL result = VARIANT_FALSE;
    if (!known) hr = E_INVALIDARG;
    else if (!events) hr = E_NOINTERFACE;
    else hr = events->OnUnlockDataSet(_bstr_t(systemTag.c_str()), _bstr_t(userName.c_str()), &result);
    if (answer) *answer = result;
  });
  return hr;
}

HRESULT StandInFrame::ParametersChangedByOtherParty(const std::wstring& systemTag, const std::wstring& parameters) {
  HRESULT hr = E_UNEXPECTED;
  thread_->Run([&] {
    _com_ptr_t<IFdtEvents> events = core_->ObjectOf(systemTag);
    hr = events ? events->OnParameterChanged(_bstr_t(systemTag.c_str()), _bstr_t(parameters.c_str())) : E_NOINTERFACE;
  });
  return hr;
}

HRESULT StandInFrame::ChildParametersChanged(const std::wstring& parentTag, const std::wstring& childTag) {
  HRESULT hr = E_UNEXPECTED;
  thread_->Run([&] {
    _com_ptr_t<IFdtEvents> events = core_->ObjectOf(parentTag);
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
