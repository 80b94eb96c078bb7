/*
 * Keeps the state behind the frame: the project's nodes by tag, the scripted answers, the recorded
 * calls and the faults found in DTMs. A call enters through Take, which records it and picks its
 * answer, then usually reaches a method that changes a node, and is marked finished when its
 * TakenCall dies. One mutex guards this state; methods ending in Locked expect the caller to hold
 * it, the others take it themselves and must be called without it. Calls into DTMs and controls
 * are made outside that mutex, since they may come back into the frame. Schema checking has a
 * mutex of its own.
 */
#include "frame/FrameCore.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "frame/AnswerGate.h"
#include "frame/HartDocuments.h"
#include "frame/MessagePump.h"

#include "platform/com/OleAuto.h"
#include "platform/com/Persist.h"
#include "platform/com/Stream.h"
#include "platform/win32/Synchronization.h"
#include "platform/win32/Threads.h"
#include "platform/win32/Utf16.h"
#include "platform/xml/MsXml.h"

namespace frame {

// Take stores this name in the call record, whose Name() selects the scripted answer, so a changed
// spelling here can leave an answer unfound.
const wchar_t* InterfaceName(FrameInterface itf) {
  switch (itf) {
    case FrameInterface::Container: return L"IFdtContainer";
    case FrameInterface::DtmEvents: return L"IDtmEvents";
    case FrameInterface::DtmEvents2: return L"IDtmEvents2";
    case FrameInterface::AuditTrailEvents: return L"IDtmAuditTrailEvents";
    case FrameInterface::ActiveX: return L"IFdtActiveX";
    case FrameInterface::Dialog: return L"IFdtDialog";
    case FrameInterface::Topology: return L"IFdtTopology";
    case FrameInterface::ScanEvents: return L"IFrameScanEvents";
    case FrameInterface::Navigation: return L"IFrameNavigation";
    case FrameInterface::ChildDtm: return L"IDtm";
    case FrameInterface::ChildParameter: return L"IDtmParameter";
  }
  // A value outside the enumeration gives an empty text, not a null pointer, so the result can be
  // put into a string directly.
  return L"";
}

// Two of the steps bear IDtmEvents names: they are signals that come from the DTM, the rest are
// calls made on it.
const wchar_t* LifeCycleStepName(LifeCycleStep step) {
  switch (step) {
    case LifeCycleStep::PersistInitNew: return L"IPersistStreamInit::InitNew";
    case LifeCycleStep::PersistLoad: return L"IPersistStreamInit::Load";
    case LifeCycleStep::Environment: return L"IDtm::Environment";
    case LifeCycleStep::InitNew: return L"IDtm::InitNew";
    case LifeCycleStep::Config: return L"IDtm::Config";
    case LifeCycleStep::SetLanguage: return L"IDtm::SetLanguage";
    case LifeCycleStep::PrivateDialogEnabled: return L"IDtm::PrivateDialogEnabled";
    case LifeCycleStep::SetCommunication: return L"IDtm::SetCommunication";
    case LifeCycleStep::PrepareToReleaseCommunication: return L"IDtm::PrepareToReleaseCommunication";
    case LifeCycleStep::PreparedToReleaseCommunication: return L"IDtmEvents::OnPreparedToReleaseCommunication";
    case LifeCycleStep::ReleaseCommunication: return L"IDtm::ReleaseCommunication";
    case LifeCycleStep::IsDirty: return L"IPersistStreamInit::IsDirty";
    case LifeCycleStep::GetSizeMax: return L"IPersistStreamInit::GetSizeMax";
    case LifeCycleStep::Save: return L"IPersistStreamInit::Save";
    case LifeCycleStep::PrepareToDelete: return L"IDtm::PrepareToDelete";
    case LifeCycleStep::PrepareToRelease: return L"IDtm::PrepareToRelease";
    case LifeCycleStep::PreparedToRelease: return L"IDtmEvents::OnPreparedToRelease";
  }
  return L"";
}

const wchar_t* DtmStageName(DtmStage stage) {
  switch (stage) {
    case DtmStage::Up: return L"Up";
    case DtmStage::NewCreated: return L"NewCreated";
    case DtmStage::ExistingCreated: return L"ExistingCreated";
    case DtmStage::NewEnabled: return L"NewEnabled";
    case DtmStage::Running: return L"Running";
    case DtmStage::Configured: return L"Configured";
    case DtmStage::CommunicationSet: return L"CommunicationSet";
    case DtmStage::Destroyed: return L"Destroyed";
    case DtmStage::Zombie: return L"Zombie";
    case DtmStage::Released: return L"Released";
  }
  return L"";
}

namespace {

// The schema files of a schema folder: every "*.xml" in it and its sub-folders, relative to it.
std::vector<std::wstring> SchemaFilesOf(const std::wstring& folder) {
  namespace fs = std::filesystem;
  // The paths come back with forward slashes, and the suffix comparison in CheckDocument depends
  // on that.
  std::vector<std::wstring> files;
  std::error_code error;
  const fs::path root(platform::ToUtf8(folder));
  // The error code forms do not throw for a folder that is missing or cannot be opened: the loop
  // does not start and the list stays empty.
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    // The name must be longer than the ending, so a file called just .xml is left out. The
    // comparison is case-sensitive: A.xml is taken, A.XML is not.
    if (it->is_regular_file() && name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0)
      files.push_back(platform::FromUtf8(fs::relative(it->path(), root).generic_string()));
  }
  // The order in which a directory is walked is unspecified; sorting gives the schemas the same
  // load order on every run.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

FrameCore::FrameCore(SchemaSet schemas, std::wstring schemaFolder)
    : schemas_(schemas), schemaRoot_(std::move(schemaFolder)) {
  // Every interface starts switched on; a test switches off what it wants to be missing.
  for (bool& e : enabled_) e = true;
}

void FrameCore::SetEnabled(FrameInterface itf, bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  enabled_[static_cast<int>(itf)] = enabled;
}

bool FrameCore::Enabled(FrameInterface itf) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return enabled_[static_cast<int>(itf)];
}

void FrameCore::SetAnswer(const std::wstring& call, Answer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A standing answer: it serves each call of that name for which nothing is queued, until it is
  // replaced or cleared.
  answers_[call] = std::move(answer);
}

void FrameCore::QueueAnswer(const std::wstring& call, Answer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A queued answer serves one call and goes before the standing one. With A and B queued and C
  // standing, four calls get A, B, C and C.
  queued_[call].push_back(std::move(answer));
}

void FrameCore::ClearAnswers() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Calls that have already fetched their answer keep it, including those that are waiting at a
  // gate.
  answers_.clear();
  queued_.clear();
}

void FrameCore::SetDialogButton(std::wstring button) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Used for user messages whose scripted answer names no button.
  dialogButton_ = std::move(button);
}

void FrameCore::SetSavesOnRequest(bool saves) {
  std::lock_guard<std::mutex> lock(mutex_);
  savesOnRequest_ = saves;
}

void FrameCore::SetSchemaSet(SchemaSet schemas) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The schema cache needs no reset here: the next check sees that the folder differs and loads
  // again.
  schemas_ = schemas;
}

// Ends the call when the face method returns, after its effects on the project. Take returns the
// object as a prvalue, so no copy is made that could finish the call early. The core's mutex must
// be free at this point.
TakenCall::~TakenCall() { core_->Finish(sequence_); }

void FrameCore::Finish(unsigned long long sequence) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Searched from the back, where a call that is just ending is most likely to be. If the
    // records were cleared meanwhile nothing matches, and nothing is marked.
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
      if (it->sequence == sequence) {
        it->finished = true;
        break;
      }
    }
  }
  // Notified after the unlock, so that a woken thread does not run straight into a mutex that is
  // still held.
  callsChanged_.notify_all();
}

TakenCall FrameCore::Take(FrameInterface itf, const wchar_t* method, const std::wstring& node,
                          std::vector<std::wstring> arguments) {
  CallRecord record;
  record.interfaceName = InterfaceName(itf);
  record.method = method;
  record.node = node;
  record.arguments = std::move(arguments);
  record.threadId = GetCurrentThreadId();
  // Taken before the record is moved into the list below, which would leave nothing to build the
  // name from.
  std::wstring name = record.Name();
  Answer answer;
  unsigned long long sequence;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sequence = nextSequence_++;
    // Recorded before any waiting, so a test can see that a call has arrived while it is still
    // held. The false means unfinished, which is what WaitForCalls goes by.
    calls_.push_back(StoredCall{std::move(record), sequence, false});
    auto q = queued_.find(name);
    if (q != queued_.end() && !q->second.empty()) {
      answer = std::move(q->second.front());
      q->second.pop_front();
    } else if (auto a = answers_.find(name); a != answers_.end()) {
      // Copied, not moved: the standing answer is needed for the next call. With neither kind
      // scripted the default Answer stays in force.
      answer = a->second;
    }
  }
  // The answer as scripted: later, once its gate opens, after a call back into the DTM.
  if (answer.delayMs) {
    // Nothing sets this event, so the wait lasts the full delay. Unlike a Sleep it goes on serving
    // the thread's queue, so calls that arrive through that queue are not stalled.
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    WaitServingQueue(never, answer.delayMs);
    CloseHandle(never);
  }
  if (std::shared_ptr<AnswerGate> gate = answer.gate) {
    {
      // Registered before the wait below, so that OpenHeldGates can reach the gate. The list holds
      // weak references and sheds the expired ones here, which keeps it from growing with each
      // gated call.
      std::lock_guard<std::mutex> lock(mutex_);
      std::erase_if(gates_, [](const std::weak_ptr<AnswerGate>& g) { return g.expired(); });
      gates_.push_back(gate);
    }
    // An answer given when the gate opens replaces the scripted one as a whole, including its
    // callback. A delay in the replacement is not waited for, as that step is over.
    if (std::optional<Answer> opened = gate->Pass()) answer = std::move(*opened);
    answer.gate = nullptr;
  }
  // Runs without a lock, so the DTM called here may call the frame again. Such a nested call is
  // recorded after this one but finishes before it.
  if (answer.callBack) answer.callBack();
  return TakenCall(this, sequence, std::move(answer));
}

void FrameCore::OpenHeldGates() {
  std::vector<std::shared_ptr<AnswerGate>> gates;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::weak_ptr<AnswerGate>& g : gates_)
      if (auto gate = g.lock()) gates.push_back(gate);
    // The strong references collected above keep the gates alive after the list has been emptied.
    gates_.clear();
  }
  // Opened outside the lock, because the calls that are let go need the same mutex to finish.
  for (const auto& gate : gates) gate->Open();
}

void FrameCore::Signal(const std::wstring& tag, bool communication) {
  std::lock_guard<std::mutex> lock(mutex_);
  ProjectNode* node = FindLocked(tag);
  // A signal for a tag that is not in the project is dropped.
  if (!node) return;
  (communication ? node->preparedToReleaseCommunication : node->preparedToRelease) = true;
  // Set under the lock: the waiter takes its event out under the lock before it closes it.
  if (node->signalWaiter) SetEvent(node->signalWaiter);
}

// Waits until the DTM has given one of its two release signals. A signal that came before the wait
// counts, because the flag stays set; an unknown tag gives false at once.
bool FrameCore::WaitForSignal(const std::wstring& tag, bool communication, DWORD timeoutMs) {
  auto arrived = [&](ProjectNode* node) {
    return node && (communication ? node->preparedToReleaseCommunication : node->preparedToRelease);
  };
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ProjectNode* node = FindLocked(tag);
    // Checked under the same lock that registers the event, so a signal cannot slip in between the
    // look at the flag and the registration.
    if (!node || arrived(node)) {
      CloseHandle(event);
      return node != nullptr;
    }
    // A node has room for one waiter: it must be waited on by one thread at a time.
    node->signalWaiter = event;
  }
  // The DTM's signal comes from its window or over the global interface table: both are served
  // while the frame thread waits here.
  WaitServingQueue(event, timeoutMs);
  bool done;
  {
    // The flag decides, not the result of the wait, so a signal that arrives just as the time runs
    // out still counts. If the node was removed during the wait the answer is false.
    std::lock_guard<std::mutex> lock(mutex_);
    ProjectNode* node = FindLocked(tag);
    if (node && node->signalWaiter == event) node->signalWaiter = nullptr;
    done = arrived(node);
  }
  // Closed after the node has let go of the handle, so Signal cannot set a closed event.
  CloseHandle(event);
  return done;
}

void FrameCore::RecordFault(const std::wstring& node, const std::wstring& call, const std::wstring& fault) {
  // Takes the mutex itself, so it must not be called from inside a locked block.
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.push_back(DtmFault{node, call, fault});
}

std::vector<DtmFault> FrameCore::Faults() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return faults_;
}

// Returns false only for a document with a fault, which it also records. True covers the cases in
// which nothing could be checked: no schema set, schemas that do not load, or a parser that cannot
// be created.
bool FrameCore::CheckDocument(const std::wstring& node, const std::wstring& call, const std::wstring& document,
                              const wchar_t* schema) {
  const std::wstring folder = SchemaFolder();
  if (folder.empty()) return true;
  std::wstring fault;
  {
    // This lock guards the schema cache. It is separate from the state mutex, so that parsing a
    // long document does not hold up other calls.
    std::lock_guard<std::mutex> lock(validation_);
    try {
      if (!cache_ || cacheFolder_ != folder) {
        // Emptied before the load, so that a failed attempt leaves no schemas of the former folder
        // behind and the next check tries again.
        cache_ = nullptr;
        IXMLDOMSchemaCollectionPtr cache;
        // A folder whose schemas do not load is the frame's own problem: nothing is checked then.
        std::vector<std::wstring> files = SchemaFilesOf(folder);
        if (FAILED(HartDocuments::LoadSchemas(folder, files, cache, nullptr))) return true;
        cache_ = cache;
        cacheFolder_ = folder;
        cacheFiles_ = std::move(files);
      }
      // A thread on which the frame cannot read documents (no COM) checks nothing.
      IXMLDOMDocument2Ptr doc;
      if (FAILED(doc.CreateInstance(CLSID_DOMDocument30))) return true;
      // Parsing must be synchronous: with an asynchronous load the result of loadXML would not yet
      // say whether the document is valid.
      doc->Putasync(VARIANT_FALSE);
      // The schemas have to be attached before loadXML, since validation happens while it parses.
      doc->PutRefschemas(_variant_t(static_cast<IDispatch*>(cache_.GetInterfacePtr())));
      doc->PutvalidateOnParse(VARIANT_TRUE);
      // Fails both for malformed XML and for a well-formed document that breaks its schema; the
      // parser's reason tells the two apart in the fault.
      if (doc->loadXML(_bstr_t(document.c_str())) != VARIANT_TRUE) {
        fault = L"The document does not validate: " + doc->GetparseError()->Getreason().wstr();
      } else {
        const std::wstring ns = doc->GetdocumentElement()->GetnamespaceURI().wstr();
        const std::wstring prefix = L"x-schema:";
        // A document can be valid and still be of the wrong kind. For DTMStateSchema.xml the root
        // must be in the namespace x-schema:DTMStateSchema.xml.
        if (schema && ns != prefix + schema) {
          fault = std::wstring(L"The document is no ") + schema + L" document (its root is in \"" + ns + L"\").";
        } else if (!schema) {
          const std::wstring file = ns.rfind(prefix, 0) == 0 ? ns.substr(prefix.size()) : std::wstring();
          bool known = !file.empty() && std::any_of(cacheFiles_.begin(), cacheFiles_.end(), [&](const std::wstring& f) {
            const std::wstring inFolder = L"/" + file;
            // Files in sub-folders match by their last part. For Sub/A.xml, 9 characters long, and
            // /A.xml, 6 long, the comparison starts at 3 and fits. The leading slash keeps BA.xml
            // from passing as A.xml.
            return f == file || (f.size() > inFolder.size() && f.compare(f.size() - inFolder.size(), inFolder.size(), inFolder) == 0);
          });
          if (!known) fault = L"The document names no schema of the frame (its root is in \"" + ns + L"\").";
        }
      }
    } catch (const _com_error& e) {
      fault = L"The document cannot be read: " + e.Description().wstr();
    }
  }
  if (fault.empty()) return true;
  // Called after the validation lock has been released, so the two mutexes are not held together
  // here.
  RecordFault(node, call, fault);
  return false;
}

std::vector<CallRecord> FrameCore::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A copy, so the caller can read it without the lock while more calls come in. Calls that are
  // still held are included.
  std::vector<CallRecord> out;
  for (const StoredCall& c : calls_) out.push_back(c.record);
  return out;
}

std::vector<CallRecord> FrameCore::Calls(const std::wstring& call) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<CallRecord> out;
  for (const StoredCall& c : calls_)
    if (c.record.Name() == call) out.push_back(c.record);
  return out;
}

// Counts calls on arrival, also unfinished ones, so it can be ahead of what WaitForCalls sees.
size_t FrameCore::CallCount(const std::wstring& call) const { return Calls(call).size(); }

// Waits for finished calls since the last ClearCalls, so their effects on the project are in place
// on return. The wait does not serve the thread's message queue: the calls expected here must not
// depend on this thread.
bool FrameCore::WaitForCalls(const std::wstring& call, size_t count, DWORD timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  auto enough = [&] {
    size_t n = 0;
    for (const StoredCall& c : calls_)
      if (c.finished && c.record.Name() == call) ++n;
    return n >= count;
  };
  // INFINITE waits without bound, as a Win32 wait does.
  if (timeoutMs == INFINITE) {
    callsChanged_.wait(lock, enough);
    return true;
  }
  // On a timeout the condition is tested once more and its value returned, so a last call that
  // just made it still gives true.
  return callsChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), enough);
}

void FrameCore::ClearCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The sequence numbers go on counting, so a cleared call that finishes late cannot mark a newer
  // one.
  calls_.clear();
}

std::wstring FrameCore::SchemaFolder() const {
  std::lock_guard<std::mutex> lock(mutex_);
  switch (schemas_) {
    case SchemaSet::None: return L"";
    // With a root of C:/schemas this gives C:/schemas/1.2. An empty result stands for no checking.
    case SchemaSet::Fdt12: return schemaRoot_ + L"/1.2";
    case SchemaSet::Fdt121: return schemaRoot_ + L"/1.2.1";
  }
  return L"";
}

// The pointer leads into the map and is good while the lock is held; after an unlock the node may
// be gone, so callers look it up again.
ProjectNode* FrameCore::FindLocked(const std::wstring& tag) {
  auto it = nodes_.find(tag);
  return it == nodes_.end() ? nullptr : &it->second;
}

ProjectNode& FrameCore::AddLocked(const std::wstring& tag) {
  // Creates the node if it is new; an existing node of that tag is returned with its contents
  // kept.
  ProjectNode& node = nodes_[tag];
  node.tag = tag;
  return node;
}

// Erasing destroys the node under the lock. A node that holds COM objects should be moved out
// first, as CreateChild and DeleteChild do, so that their release happens outside.
void FrameCore::RemoveLocked(const std::wstring& tag) { nodes_.erase(tag); }

std::vector<std::wstring> FrameCore::TagsLocked() const {
  std::vector<std::wstring> tags;
  for (const auto& n : nodes_) tags.push_back(n.first);
  return tags;
}

_com_ptr_t<IUnknown> FrameCore::ObjectOf(const std::wstring& tag) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = nodes_.find(tag);
  // The returned pointer holds its own reference, so the DTM stays alive even if its node is
  // removed right after.
  return it == nodes_.end() ? _com_ptr_t<IUnknown>() : it->second.object;
}

VARIANT_BOOL FrameCore::LockDataSet(const std::wstring& tag, std::optional<VARIANT_BOOL> forced) {
  std::lock_guard<std::mutex> lock(mutex_);
  ProjectNode* node = FindLocked(tag);
  // The lock of a data set the project does not hold, or that another party holds, is refused; the
  // DTM that holds it already keeps it.
  VARIANT_BOOL answer = node && !node->lockedByOtherParty ? VARIANT_TRUE : VARIANT_FALSE;
  // A scripted answer overrides the rule, and the flag follows the answer given: a scripted
  // VARIANT_TRUE marks the data set as locked by the DTM even when another party holds it.
  if (forced) answer = *forced;
  if (node && answer == VARIANT_TRUE) node->lockedByDtm = true;
  return answer;
}

VARIANT_BOOL FrameCore::UnlockDataSet(const std::wstring& tag, std::optional<VARIANT_BOOL> forced) {
  std::lock_guard<std::mutex> lock(mutex_);
  ProjectNode* node = FindLocked(tag);
  // Without a lock of its own the DTM is refused, so a second unlock in a row gives VARIANT_FALSE.
  VARIANT_BOOL answer = node && node->lockedByDtm ? VARIANT_TRUE : VARIANT_FALSE;
  if (forced) answer = *forced;
  if (node && answer == VARIANT_TRUE) node->lockedByDtm = false;
  return answer;
}

void FrameCore::NoteStep(const std::wstring& tag, StepOutcome outcome) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (ProjectNode* node = FindLocked(tag)) node->lifeCycle.steps.push_back(outcome);
}

// Lets the DTM write its data into a memory stream and keeps the bytes in its node. With report
// set, the steps are also noted in the node's life cycle. The stored stream is replaced only after
// a complete save, so a failed one leaves the former data in place.
HRESULT FrameCore::SaveDataSet(const std::wstring& tag, bool report) {
  _com_ptr_t<IUnknown> object;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ProjectNode* node = FindLocked(tag);
    if (!node) return E_INVALIDARG;
    if (!node->object) return E_UNEXPECTED;
    object = node->object;
  }
  // Asked outside the lock: the frame's own child DTMs look at the frame's state when queried.
  _com_ptr_t<IPersistStreamInit> persist = object;
  // A DTM that cannot persist itself gets a failed Save step, as no save can follow.
  if (!persist) {
    if (report) NoteStep(tag, StepOutcome{LifeCycleStep::Save, E_NOINTERFACE, VARIANT_FALSE});
    return E_NOINTERFACE;
  }
  // The frame sizes its buffer by what the DTM says it will write.
  ULARGE_INTEGER sizeMax{};
  const HRESULT sized = persist->GetSizeMax(&sizeMax);
  if (report) NoteStep(tag, StepOutcome{LifeCycleStep::GetSizeMax, sized, SUCCEEDED(sized) ? VARIANT_TRUE : VARIANT_FALSE});
  // A failed size query is a fault but does not stop the save; it only leaves nothing to compare
  // the written size with.
  if (FAILED(sized)) RecordFault(tag, L"IPersistStreamInit::GetSizeMax", L"GetSizeMax failed.");
  _com_ptr_t<IStream> stream;
  // The TRUE ties the memory block to the stream: it is freed with the last reference, so the
  // handle fetched below must not be freed here.
  HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  // The TRUE asks the DTM to clear its dirty flag after the save.
  if (SUCCEEDED(hr)) hr = persist->Save(stream, TRUE);
  if (report) NoteStep(tag, StepOutcome{LifeCycleStep::Save, hr, SUCCEEDED(hr) ? VARIANT_TRUE : VARIANT_FALSE});
  if (FAILED(hr)) return hr;
  HGLOBAL block = nullptr;
  hr = GetHGlobalFromStream(stream, &block);
  if (FAILED(hr)) return hr;
  STATSTG stat{};
  // The length is taken from the stream, since the memory block behind it can be larger than what
  // was written.
  hr = stream->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  std::vector<BYTE> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
  if (!bytes.empty()) {
    const BYTE* data = static_cast<const BYTE*>(GlobalLock(block));
    if (!data) return E_OUTOFMEMORY;
    std::copy(data, data + bytes.size(), bytes.begin());
    GlobalUnlock(block);
  }
  // The announced size is an upper limit: with 100 announced, 80 written bytes are fine and 120
  // are a fault. The data is kept in both cases.
  if (SUCCEEDED(sized) && bytes.size() > sizeMax.QuadPart)
    RecordFault(tag, L"IPersistStreamInit::Save",
                L"Save wrote " + std::to_wstring(bytes.size()) + L" bytes; GetSizeMax said " +
                    std::to_wstring(sizeMax.QuadPart) + L".");
  std::lock_guard<std::mutex> lock(mutex_);
  // Looked up again, because the lock was free while the DTM was saving. If the node has been
  // removed, the bytes are dropped.
  if (ProjectNode* node = FindLocked(tag)) {
    node->stream = std::move(bytes);
    node->hasStream = true;
    ++node->savesDone;
  }
  return S_OK;
}

VARIANT_BOOL FrameCore::SaveRequest(const std::wstring& tag, std::optional<VARIANT_BOOL> forced) {
  bool saves;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    saves = savesOnRequest_;
    // There is nothing to save for an unknown tag, so only a scripted result can make the answer
    // positive.
    if (!FindLocked(tag)) return forced.value_or(VARIANT_FALSE);
  }
  // A scripted refusal comes before the save, so the stored data set stays untouched.
  if (forced && *forced != VARIANT_TRUE) return *forced;
  // When the frame is set not to save on request, the request is granted without a save.
  // SaveDataSet locks by itself, hence the closed block above.
  HRESULT hr = saves ? SaveDataSet(tag) : S_OK;
  // A scripted VARIANT_TRUE stands even if the save that was tried has failed.
  if (forced) return *forced;
  return SUCCEEDED(hr) ? VARIANT_TRUE : VARIANT_FALSE;
}

HRESULT FrameCore::AnswerUserMessage(const std::wstring& message, const std::optional<std::wstring>& pressed,
                                     std::wstring* answer) const {
  std::wstring button;
  // The button scripted for this call goes before the general one of SetDialogButton.
  if (pressed) {
    button = *pressed;
  } else {
    std::lock_guard<std::mutex> lock(mutex_);
    button = dialogButton_;
  }
  try {
    MSXML2::IXMLDOMDocumentPtr doc;
    HRESULT hr = doc.CreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_INPROC_SERVER);
    if (FAILED(hr)) return hr;
    if (doc->loadXML(_bstr_t(message.c_str())) != VARIANT_TRUE) return E_INVALIDARG;
    MSXML2::IXMLDOMElementPtr element = doc->selectSingleNode(L"//FDTUserMessage");
    if (!element) return E_INVALIDARG;
    // The user presses the button the test chose, or else the message's default button.
    if (button.empty()) {
      // A missing attribute comes back as a variant that is not a string, hence the type test
      // before the conversion.
      _variant_t defaultButton = element->getAttribute(L"messageDefault");
      if (defaultButton.vt == VT_BSTR) button = platform::BstrToWString(defaultButton.bstrVal);
    }
    // The answer is the user's message itself with the pressed button added, so its texts go back
    // unchanged.
    element->setAttribute(L"resultMessage", _variant_t(button.c_str()));
    *answer = doc->Getxml().wstr();
    return S_OK;
  } catch (const _com_error& e) {
    // Smart pointer calls throw on failure; the exception is turned into its HRESULT here, because
    // the caller returns it through a COM method.
    return e.Error();
  }
}

VARIANT_BOOL FrameCore::OpenControl(const std::wstring& tag, const std::wstring& functionCall,
                                    std::optional<VARIANT_BOOL> forced) {
  GUID id{};
  // Each request gets a new id. The control learns it through Init and is later found by it in
  // CloseControl and ForgetControl.
  UuidCreate(&id);
  HostedControl open{platform::GuidToUuidString(id), functionCall, nullptr};
  _com_ptr_t<IUnknown> object;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ProjectNode* node = FindLocked(tag);
    if (!node) return forced.value_or(VARIANT_FALSE);
    object = node->object;
  }
  if (forced) {
    // A scripted success enters an opening without a control object: nothing is created, and
    // closing it later has no control to ask.
    if (*forced == VARIANT_TRUE) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (ProjectNode* node = FindLocked(tag)) node->controls.push_back(std::move(open));
    }
    return *forced;
  }
  // Both interfaces are needed, the first to name the control and IDtm to hand to it. The queries
  // run outside the lock.
  _com_ptr_t<IDtmActiveXInformation> information = object;
  _com_ptr_t<IDtm> dtm = object;
  if (!information || !dtm) return VARIANT_FALSE;
  _bstr_t progId;
  if (FAILED(information->GetActiveXProgId(_bstr_t(functionCall.c_str()), progId.GetAddress())) || !progId)
    return VARIANT_FALSE;
  CLSID clsid{};
  if (FAILED(CLSIDFromProgID(progId, &clsid))) return VARIANT_FALSE;
  if (FAILED(open.control.CreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER)) || !open.control) return VARIANT_FALSE;
  VARIANT_BOOL initialized = VARIANT_FALSE;
  // The control may call the frame from inside Init. It is entered in the node only afterwards, so
  // until then its id is not found.
  HRESULT hr = open.control->Init(_bstr_t(open.invokeId.c_str()), _bstr_t(functionCall.c_str()), dtm, &initialized);
  // A control that does not initialize is released at once.
  if (FAILED(hr) || initialized != VARIANT_TRUE) return VARIANT_FALSE;
  std::lock_guard<std::mutex> lock(mutex_);
  ProjectNode* node = FindLocked(tag);
  // The node may have been removed during Init. The control is then released on return, after the
  // lock, since locals die in reverse order.
  if (!node) return VARIANT_FALSE;
  node->controls.push_back(std::move(open));
  return VARIANT_TRUE;
}

VARIANT_BOOL FrameCore::CloseControl(const std::wstring& invokeId, std::optional<VARIANT_BOOL> forced) {
  _com_ptr_t<IDtmActiveXControl> control;
  std::wstring owner;
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& n : nodes_) {
      for (const HostedControl& c : n.second.controls) {
        if (c.invokeId == invokeId) {
          // The extra reference keeps the control alive while it is asked without the lock.
          control = c.control;
          owner = n.first;
          found = true;
        }
      }
    }
  }
  VARIANT_BOOL answer = found ? VARIANT_TRUE : VARIANT_FALSE;
  // A scripted answer decides alone; the control is not asked for its consent.
  if (forced) {
    answer = *forced;
  } else if (found && control) {
    // A control that does not agree to close stays open.
    VARIANT_BOOL agreed = VARIANT_FALSE;
    if (FAILED(control->PrepareToRelease(&agreed)) || agreed != VARIANT_TRUE) answer = VARIANT_FALSE;
  }
  if (found && answer == VARIANT_TRUE) {
    HostedControl closed;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Searched again, since the control may have reported its own closing while it was asked,
      // and ForgetControl then has removed it. The answer remains VARIANT_TRUE in that case.
      if (ProjectNode* node = FindLocked(owner)) {
        for (auto it = node->controls.begin(); it != node->controls.end(); ++it) {
          if (it->invokeId == invokeId) {
            closed = std::move(*it);
            node->controls.erase(it);
            break;
          }
        }
      }
    }
    // The control goes here, outside the lock.
  }
  return answer;
}

// For a control that has reported its own end: its entry is removed without PrepareToRelease. An
// unknown id changes nothing.
void FrameCore::ForgetControl(const std::wstring& invokeId) {
  HostedControl gone;  // released outside the lock
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& n : nodes_) {
    auto& controls = n.second.controls;
    for (auto it = controls.begin(); it != controls.end(); ++it) {
      if (it->invokeId == invokeId) {
        gone = std::move(*it);
        controls.erase(it);
        // Leaves at once, as the erase has made the iterator invalid.
        return;
      }
    }
  }
}

std::wstring FrameCore::SystemTagList(const std::vector<std::wstring>& tags) {
  std::wstring doc = L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMSystemTagListSchema.xml'><DtmSystemTags>";
  for (const std::wstring& tag : tags) {
    std::wstring escaped;
    // The tag goes into an attribute in single quotes, so the apostrophe is escaped as well. Going
    // character by character, an ampersand that belongs to an escape is not escaped again.
    for (wchar_t c : tag) {
      switch (c) {
        case L'&': escaped += L"&amp;"; break;
        case L'<': escaped += L"&lt;"; break;
        case L'\'': escaped += L"&apos;"; break;
        case L'"': escaped += L"&quot;"; break;
        default: escaped += c;
      }
    }
    doc += L"<DtmSystemTag systemTag='" + escaped + L"'/>";
  }
  // With no tags the result is still a complete document, with an empty list element.
  return doc + L"</DtmSystemTags></FDT>";
}

std::vector<std::wstring> FrameCore::ChildrenOf(const std::wstring& parent, const std::wstring& channelPath) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::wstring> tags;
  for (const auto& n : nodes_) {
    // Nodes without a parent store an empty text, so an empty parent must match nothing or they
    // would be listed as its children. An empty channel path matches the children of every
    // channel. Only direct children are found.
    if (n.second.parent == parent && !parent.empty() && (channelPath.empty() || n.second.channelPath == channelPath))
      tags.push_back(n.first);
  }
  return tags;
}

std::wstring FrameCore::CreateChild(const std::wstring& parent, const std::wstring& channelPath,
                                    const std::wstring& deviceType) {
  std::wstring tag;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ProjectNode* node = FindLocked(parent);
    if (!node) return L"";
    do {
      // The counter does not go back when a child is deleted. Under P the first child is P.1; if
      // that is deleted the next one is P.2, so an old tag does not come to mean a new DTM. A tag
      // already in use is skipped.
      tag = parent + L"." + std::to_wstring(++node->childCounter);
    } while (FindLocked(tag));
    // Entered before the objects exist, which reserves the tag while the lock is open during their
    // creation.
    ProjectNode& child = AddLocked(tag);
    child.child = true;
    child.parent = parent;
    child.channelPath = channelPath;
    child.deviceType = deviceType;
  }
  _com_ptr_t<IUnknown> object = makeChild(tag);
  _com_ptr_t<IUnknown> container = makeContainer(tag);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored before Environment is called, so that calls the new DTM makes during its start
    // already find its node and object.
    if (ProjectNode* child = FindLocked(tag)) {
      child->object = object;
      child->container = container;
    }
  }
  // The frame introduces the new DTM to the project as it does any new DTM.
  _com_ptr_t<IDtm> dtm = object;
  _com_ptr_t<IFdtContainer> face = container;
  VARIANT_BOOL done = VARIANT_FALSE;
  // InitNew is called only if Environment succeeded both by HRESULT and by result; a failure in
  // either one undoes the whole creation.
  bool ok = dtm && SUCCEEDED(dtm->Environment(_bstr_t(tag.c_str()), face, &done)) && done == VARIANT_TRUE &&
            SUCCEEDED(dtm->InitNew(_bstr_t(deviceType.c_str()), &done)) && done == VARIANT_TRUE;
  if (!ok) {
    ProjectNode refused;  // released outside the lock
    std::lock_guard<std::mutex> lock(mutex_);
    // The contents are moved out first, so the erase under the lock releases no COM object. The
    // local is declared before the lock and therefore dies after it.
    if (ProjectNode* child = FindLocked(tag)) refused = std::move(*child);
    RemoveLocked(tag);
    return L"";
  }
  return tag;
}

VARIANT_BOOL FrameCore::DeleteChild(const std::wstring& parent, const std::wstring& tag, const std::wstring& channelPath) {
  _com_ptr_t<IUnknown> object;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ProjectNode* node = FindLocked(tag);
    // The child must belong to the asking parent, and to the given channel if one is named; an
    // empty channel path stands for any. A failed match changes nothing.
    if (!node || node->parent != parent || parent.empty() || (!channelPath.empty() && node->channelPath != channelPath))
      return VARIANT_FALSE;
    object = node->object;
  }
  // The DTM agrees to its deletion, then is released.
  if (_com_ptr_t<IDtm> dtm = object) {
    VARIANT_BOOL agreed = VARIANT_FALSE;
    // A DTM that refuses or fails here stays in the project with its node unchanged.
    if (FAILED(dtm->PrepareToDelete(&agreed)) || agreed != VARIANT_TRUE) return VARIANT_FALSE;
    // The outcome is not looked at: once the DTM has agreed to its deletion, it is removed in any
    // case.
    dtm->PrepareToRelease(&agreed);
  }
  // Lives outside the block below, so the DTM, its container and its controls are released after
  // the unlock, when they may call the frame again.
  ProjectNode removed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ProjectNode* node = FindLocked(tag)) removed = std::move(*node);
    RemoveLocked(tag);
  }
  return VARIANT_TRUE;
}

}  // namespace frame
