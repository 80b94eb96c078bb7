// The state of one stand-in frame, shared by its COM objects and its public face: the scripted
// answers and switched-off interfaces, the record of calls and of the DTMs' faults, and the
// project (its DTMs with their life-cycle stage, their data-set streams, locks, child DTMs, open
// user interfaces, and the communication nodes with their channels).
//
// The lock guards the state only; the frame never calls into a DTM or a control while it holds it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "frame/ComText.h"
#include "frame/DispatchWithoutTypeInfo.h"
#include "frame/FrameTypes.h"
#include "frame/HartChannel.h"
#include "frame/ScriptedHartResponder.h"
#include "platform/com/ComPtr.h"
#include "platform/fdt/Fdt.h"

namespace frame {

// A user interface that the frame opened for a DTM.
struct HostedControl {
  std::wstring invokeId;
  std::wstring functionCall;
  _com_ptr_t<IDtmActiveXControl> control;  // null when a script answered the open request
};

// One DTM of the project (or one of the frame's child DTMs, or a communication node).
struct ProjectNode {
  std::wstring tag;
  CLSID clsid = GUID_NULL;             // the class it was created from (to open it again)
  _com_ptr_t<IUnknown> object;         // the DTM object; null while the project is closed
  _com_ptr_t<IUnknown> container;      // the container the DTM was given
  bool child = false;                  // one of the frame's own child DTMs
  std::wstring parent;                 // for a child: its parent's tag and channel path; for a
  std::wstring channelPath;            // DTM of the project: the communication node above it
  std::wstring deviceType;             // the device type it was created with
  DtmStage stage = DtmStage::Up;       // what the frame knows of the DTM's state
  LifeCycleReport lifeCycle;           // the steps the frame ran since it created or opened it
  // A communication node: the HART channel the frame owns for the DTMs below it.
  bool communicationNode = false;
  CComPtr<HartChannel> channel;
  std::shared_ptr<ScriptedHartResponder> responder;  // when the frame made it
  std::wstring channelHolder;          // the DTM the channel is given to; empty when free
  bool preparedToReleaseCommunication = false;
  HANDLE signalWaiter = nullptr;       // while the frame waits for OnPreparedToRelease(Communication)
  std::wstring parameters;             // for a child: its parameter document
  bool hasStream = false;              // the project stream of the DTM's data set
  std::vector<BYTE> stream;
  ULONG savesDone = 0;                 // the data sets saved into the project stream so far
  bool lockedByDtm = false;            // the DTM holds the frame's lock of its data set
  bool lockedByOtherParty = false;     // another party holds it (the DTM was told so)
  int handedOut = 0;                   // GetDtmForSystemTag not yet released
  bool auditTransaction = false;
  std::vector<std::wstring> auditTrail;
  std::vector<HostedControl> controls;
  bool preparedToRelease = false;
  std::optional<bool> online;
  int childCounter = 0;                // for the tags of new children
};

class FrameCore;

// The answer for a call being served; when the call is over it counts as taken (WaitForCalls
// sees it only then, with everything the frame did for it).
class TakenCall : public Answer {
 public:
  TakenCall(FrameCore* core, unsigned long long sequence, Answer answer)
      : Answer(std::move(answer)), core_(core), sequence_(sequence) {}
  TakenCall(const TakenCall&) = delete;
  TakenCall& operator=(const TakenCall&) = delete;
  ~TakenCall();

 private:
  FrameCore* core_;
  unsigned long long sequence_;
};

class FrameCore {
 public:
  FrameCore(SchemaSet schemas, std::wstring schemaFolder);
  FrameCore(const FrameCore&) = delete;
  FrameCore& operator=(const FrameCore&) = delete;

  // Scripting.
  void SetEnabled(FrameInterface itf, bool enabled);
  bool Enabled(FrameInterface itf) const;
  void SetAnswer(const std::wstring& call, Answer answer);
  void QueueAnswer(const std::wstring& call, Answer answer);
  void ClearAnswers();
  void SetDialogButton(std::wstring button);
  void SetSavesOnRequest(bool saves);
  void SetSchemaSet(SchemaSet schemas);

  // Records a call and gives the answer scripted for it (a queued one first), once the answer's
  // delay, gate and call back have run.
  TakenCall Take(FrameInterface itf, const wchar_t* method, const std::wstring& node, std::vector<std::wstring> arguments);
  // The call is over (TakenCall's end).
  void Finish(unsigned long long sequence);

  // The record.
  std::vector<CallRecord> Calls() const;
  std::vector<CallRecord> Calls(const std::wstring& call) const;
  size_t CallCount(const std::wstring& call) const;
  bool WaitForCalls(const std::wstring& call, size_t count, DWORD timeoutMs) const;
  void ClearCalls();

  std::wstring SchemaFolder() const;

  // Faults of the DTMs that the frame noticed.
  void RecordFault(const std::wstring& node, const std::wstring& call, const std::wstring& fault);
  std::vector<DtmFault> Faults() const;
  // Checks a document a DTM sent against the frame's schema set (nothing without one): it must
  // load, validate, and have its root in the namespace of `schema` ("DTMStateSchema.xml"; null:
  // any schema of the set). A document that does not is recorded as the DTM's fault; false then.
  bool CheckDocument(const std::wstring& node, const std::wstring& call, const std::wstring& document,
                     const wchar_t* schema);

  // Opens every gate a call waits at (the frame is closing).
  void OpenHeldGates();
  // The signals the frame waits for: the DTM's OnPreparedToRelease or
  // OnPreparedToReleaseCommunication arrived.
  void Signal(const std::wstring& tag, bool communication);
  // Waits (serving the queue) until the signal has arrived, at most timeoutMs; false on time-out.
  bool WaitForSignal(const std::wstring& tag, bool communication, DWORD timeoutMs);

  // The project. Nodes are found by tag; calls into DTMs happen outside the lock.
  std::mutex& Mutex() const { return mutex_; }
  ProjectNode* FindLocked(const std::wstring& tag);
  ProjectNode& AddLocked(const std::wstring& tag);
  void RemoveLocked(const std::wstring& tag);
  std::vector<std::wstring> TagsLocked() const;
  // Copies what a caller needs without holding the lock.
  _com_ptr_t<IUnknown> ObjectOf(const std::wstring& tag) const;

  // The frame's own behaviour, shared by the container's faces and the public face. `forced` is a
  // scripted answer: the frame then answers it and acts only as far as the answer says.
  VARIANT_BOOL LockDataSet(const std::wstring& tag, std::optional<VARIANT_BOOL> forced);
  VARIANT_BOOL UnlockDataSet(const std::wstring& tag, std::optional<VARIANT_BOOL> forced);
  // Saves the DTM's data set into its project stream: IPersistStreamInit::GetSizeMax sizes the
  // frame's buffer, Save fills it. A data set larger than GetSizeMax said is saved and recorded as
  // the DTM's fault. With report, both calls are noted in the DTM's life-cycle report.
  HRESULT SaveDataSet(const std::wstring& tag, bool report = false);
  // Notes a step in the DTM's life-cycle report.
  void NoteStep(const std::wstring& tag, StepOutcome outcome);
  VARIANT_BOOL SaveRequest(const std::wstring& tag, std::optional<VARIANT_BOOL> forced);
  // The answer of a user message: the message with its resultMessage set to the chosen button.
  // The button is `button` when given, else the one the test chose (SetDialogButton), else the
  // message's default button.
  HRESULT AnswerUserMessage(const std::wstring& message, const std::optional<std::wstring>& button,
                            std::wstring* answer) const;
  // Opens the user interface of a DTM's function, as a frame does: the DTM names the control's
  // ProgID, the frame creates it and initializes it with a new invoke id.
  VARIANT_BOOL OpenControl(const std::wstring& tag, const std::wstring& functionCall, std::optional<VARIANT_BOOL> forced);
  VARIANT_BOOL CloseControl(const std::wstring& invokeId, std::optional<VARIANT_BOOL> forced);
  // Drops a user interface that has closed itself.
  void ForgetControl(const std::wstring& invokeId);
  // A system-tag list document (DTMSystemTagListSchema).
  static std::wstring SystemTagList(const std::vector<std::wstring>& tags);
  std::vector<std::wstring> ChildrenOf(const std::wstring& parent, const std::wstring& channelPath) const;
  // Creates one of the frame's child DTMs below the parent and introduces it (Environment,
  // InitNew); the new tag, or empty when the child refused.
  std::wstring CreateChild(const std::wstring& parent, const std::wstring& channelPath, const std::wstring& deviceType);
  VARIANT_BOOL DeleteChild(const std::wstring& parent, const std::wstring& tag, const std::wstring& channelPath);

  // The container the frame gives the DTM with the tag (created by the frame's public face).
  std::function<_com_ptr_t<IUnknown>(const std::wstring& tag)> makeContainer;
  std::function<_com_ptr_t<IUnknown>(const std::wstring& tag)> makeChild;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable callsChanged_;
  bool enabled_[kFrameInterfaceCount];
  std::map<std::wstring, Answer> answers_;
  std::map<std::wstring, std::deque<Answer>> queued_;
  struct StoredCall {
    CallRecord record;
    unsigned long long sequence;
    bool finished;
  };
  std::vector<StoredCall> calls_;
  unsigned long long nextSequence_ = 1;
  SchemaSet schemas_;
  std::wstring schemaRoot_;
  std::wstring dialogButton_;
  bool savesOnRequest_ = true;
  std::map<std::wstring, ProjectNode> nodes_;
  std::vector<DtmFault> faults_;
  std::vector<std::weak_ptr<AnswerGate>> gates_;  // the gates calls wait at
  std::mutex validation_;                          // the schema cache below
  std::wstring cacheFolder_;
  std::vector<std::wstring> cacheFiles_;  // the schema files of that folder, relative to it
  IXMLDOMSchemaCollectionPtr cache_;
};

}  // namespace frame
