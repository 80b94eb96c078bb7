// The stand-in FDT frame application: a project of DTMs that the frame creates through COM on its
// own thread and moves through their life cycle in the frame's order of calls, giving each its
// own container (the frame's interfaces). Tests drive the DTMs through it, script how the frame
// answers, and read what the frame was told.
//
//   frame::StandInFrame frame({frame::SchemaSet::Fdt121});
//   frame.SetAnswer(L"IFdtContainer::LockDataSet", frame::Answer::Bool(VARIANT_FALSE).After(100));
//   frame.AddCommunicationNode(L"Modem");                 // a HART channel of the frame's own
//   ASSERT_EQ(frame.CreateDtm(CLSID_DTMCore, L"Positioner_1", {.parent = L"Modem"}), S_OK);
//   frame.RunStep(L"Positioner_1", frame::LifeCycleStep::SetCommunication);
//   frame.Calls(L"IDtmEvents::OnErrorMessage")        // what arrived, with arguments and thread
//   frame.Faults()                                    // what the DTM got wrong
//   frame.CloseProject();                             // communication, dirty data sets, release
//
// What the frame does on its own (unless a script answers for it):
// - CreateDtm runs IPersistStreamInit::InitNew, IDtm::Environment, IDtm::InitNew, IDtm::Config,
//   IDtm::SetLanguage and IDtm::PrivateDialogEnabled (DtmLifeCycle); ReopenDtm loads a new
//   instance from the project stream and runs the same without IDtm::InitNew. Each call is made
//   only in the stages a frame makes it in; a refusal ends the sequence (LifeCycle tells which).
// - A communication node owns a HART channel (answering on its own thread); a DTM below it gets
//   it with SetCommunication, one DTM at a time, and gives it back with
//   PrepareToReleaseCommunication, OnPreparedToReleaseCommunication and ReleaseCommunication.
// - ReleaseDtm and CloseProject release a DTM's communication, save its dirty data set
//   (IsDirty, GetSizeMax, Save) into the project stream, then release it: PrepareToRelease and a
//   bounded wait for OnPreparedToRelease before the frame lets go. A FALSE answer keeps the DTM.
// - SaveRequest saves the DTM's data set into the project stream it keeps for the DTM.
// - LockDataSet / UnlockDataSet keep the frame's lock of a data set; a data set that another
//   party holds (LockByOtherParty) is not lent to the DTM.
// - GetXmlSchemaPath names the schema folder of the chosen FDT version (data/FDTSchemas/...); the
//   documents the DTM sends are checked against that folder's schemas.
// - OpenActiveXControlRequest creates the control the DTM names for the function and initializes
//   it with a new invoke id; CloseActiveXControlRequest asks it and releases it.
// - UserDialog answers the message with the button the test chose, else its default button.
// - IFdtTopology keeps child DTMs (CChildDtm) below the project's DTMs by channel path.
// - IDtmAuditTrailEvents keeps each DTM's audit trail and transaction.
// Any answer can be refused, failed, delayed, held at a gate, or call the DTM back first (Answer).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/FrameTypes.h"
#include "frame/HartChannel.h"
#include "frame/ScriptedHartResponder.h"
#include "platform/com/ComPtr.h"
#include "platform/fdt/Fdt.h"

namespace frame {

class DtmLifeCycle;
class FrameCore;
class FrameThread;

struct FrameSettings {
  SchemaSet schemas = SchemaSet::Fdt121;
  // The folder that holds the schema sets ("1.2", "1.2.1"); empty: the project's data/FDTSchemas.
  std::wstring schemaRoot;
  // The frame's arguments of the life cycle: the user information of IDtm::Config (empty: a
  // planning engineer), the language of IDtm::SetLanguage, whether the DTM may open dialogs of
  // its own, and how long the frame waits for OnPreparedToRelease(Communication) (platform clock).
  std::wstring userInformation;
  LONG languageId = 1033;
  VARIANT_BOOL privateDialogEnabled = VARIANT_TRUE;
  DWORD signalWaitMs = 10000;
};

// How CreateDtm starts a DTM.
struct DtmStart {
  // The device type of IDtm::InitNew; empty: the first the DTM's information names.
  std::wstring deviceType;
  // The communication node the DTM is placed below (its parent channel); empty: none.
  std::wstring parent;
  // The last step of the sequence to run; unset: none (the DTM is only created).
  std::optional<LifeCycleStep> last = LifeCycleStep::PrivateDialogEnabled;
};

class StandInFrame {
 public:
  explicit StandInFrame(FrameSettings settings = {});
  // Closes the project (CloseProject); what is still open then (a DTM that refused, the child
  // DTMs) is prepared for its release and let go on the frame thread, whose queue is served once
  // more before the thread ends. The scripts go first (the frame closes with its own answers)
  // and calls held at a gate are let go.
  ~StandInFrame();
  StandInFrame(const StandInFrame&) = delete;
  StandInFrame& operator=(const StandInFrame&) = delete;

  // --- the frame thread -------------------------------------------------------------------------
  // Runs work on the frame thread (the DTMs' apartment) and waits for it.
  void RunOnFrameThread(const std::function<void()>& work);
  DWORD FrameThreadId() const;
  // Calls the DTM's interface Itf on the frame thread for a text it answers: E_NOINTERFACE when
  // the DTM has no such interface, else the call's result; text is the answer (empty for none).
  template <class Itf>
  HRESULT CallDtmForText(const std::wstring& systemTag, const std::function<HRESULT(Itf*, BSTR*)>& call,
                         std::wstring& text) {
    HRESULT hr = E_NOINTERFACE;
    text.clear();
    RunOnFrameThread([&] {
      _com_ptr_t<Itf> face(Dtm(systemTag));
      if (!face) return;
      BSTR out = nullptr;
      hr = call(face.GetInterfacePtr(), &out);
      text = platform::BstrToWString(out);
      SysFreeString(out);
    });
    return hr;
  }

  // --- scripting --------------------------------------------------------------------------------
  void SetInterfaceEnabled(FrameInterface itf, bool enabled);
  // The standing answer of a call ("IFdtContainer::SaveRequest", "IDtm::InitNew" of a child DTM).
  void SetAnswer(const std::wstring& call, Answer answer);
  // An answer for the next call only; queued answers go before the standing one.
  void QueueAnswer(const std::wstring& call, Answer answer);
  void ClearAnswers();
  // The button the user presses in every user dialog ("buttonNo"); empty: the default button. A
  // dialog answered later with a chosen button: an Answer held at a gate, opened with
  // Answer::Button.
  void SetDialogButton(const std::wstring& button);
  // Whether SaveRequest saves (true by default); false: the frame answers without saving.
  void SetSavesOnRequest(bool saves);
  void SetSchemaSet(SchemaSet schemas);
  // The user information of the IDtm::Config calls from now on (empty: a planning engineer), as a
  // frame sends another after the DTM refused one.
  void SetUserInformation(const std::wstring& userInformation);
  // The folder GetXmlSchemaPath names now ("" for SchemaSet::None).
  std::wstring SchemaFolder() const;

  // --- the record ---------------------------------------------------------------------------------
  std::vector<CallRecord> Calls() const;
  std::vector<CallRecord> Calls(const std::wstring& call) const;
  size_t CallCount(const std::wstring& call) const;
  // Waits until the frame has served the call `count` times, with all it did for each (true), or
  // the time is up (false); INFINITE waits without bound.
  bool WaitForCalls(const std::wstring& call, size_t count, DWORD timeoutMs) const;
  void ClearCalls();

  // --- the project and the life cycle -------------------------------------------------------------
  // Creates a new DTM of the class through COM on the frame thread and runs the new DTM's
  // sequence up to start.last. S_OK when every step was accepted; S_FALSE when a step answered
  // VARIANT_FALSE; a failed step's HRESULT, or the creation's. The DTM stays in the project
  // whatever its steps answered.
  HRESULT CreateDtm(REFCLSID clsid, const std::wstring& systemTag, const DtmStart& start = {});
  // The same for a class named by its ProgID (REGDB_E_CLASSNOTREG / CO_E_CLASSSTRING when unknown).
  HRESULT CreateDtm(const std::wstring& progId, const std::wstring& systemTag, const DtmStart& start = {});
  // One step of the life cycle on its own, with the frame's arguments for it; kCallOutOfOrder
  // (nothing sent) in a stage the frame does not make the call in. Results as CreateDtm; the
  // DTM's VARIANT_BOOL in *result.
  HRESULT RunStep(const std::wstring& systemTag, LifeCycleStep step, VARIANT_BOOL* result = nullptr);
  // The steps the frame ran for the DTM since it created or opened it.
  LifeCycleReport LifeCycle(const std::wstring& systemTag) const;
  DtmStage Stage(const std::wstring& systemTag) const;
  // The DTM's interface, for use on the frame thread (null when the project has no such DTM).
  IDtmPtr Dtm(const std::wstring& systemTag) const;
  _com_ptr_t<IUnknown> DtmObject(const std::wstring& systemTag) const;
  // The container the frame gave the DTM.
  IFdtContainerPtr ContainerOf(const std::wstring& systemTag) const;
  std::vector<std::wstring> SystemTags() const;

  // Saves the DTM's data set into its project stream, as on a SaveRequest.
  HRESULT SaveDtm(const std::wstring& systemTag);
  bool HasProjectStream(const std::wstring& systemTag) const;
  // How often the frame has saved the DTM's data set into its project stream.
  ULONG SavesDone(const std::wstring& systemTag) const;
  std::vector<BYTE> ProjectStream(const std::wstring& systemTag) const;
  // Puts a stream into the project as the saved data set of a DTM of the class.
  void SetProjectStream(const std::wstring& systemTag, REFCLSID clsid, std::vector<BYTE> stream);
  // Closes the DTM as a frame does: its communication, its dirty data set, its release (see
  // above); the project keeps its stream. S_OK when released; S_FALSE when the DTM refused
  // (it stays as it was); a failure keeps it too. PrepareToRelease's answer in *prepared.
  HRESULT ReleaseDtm(const std::wstring& systemTag, VARIANT_BOOL* prepared = nullptr);
  // Opens a released DTM again from its project stream: a new instance of its class and the
  // reopened DTM's sequence up to `last`. Results as CreateDtm.
  HRESULT ReopenDtm(const std::wstring& systemTag, std::optional<LifeCycleStep> last = LifeCycleStep::PrivateDialogEnabled);
  // ReleaseDtm / ReopenDtm for every DTM of the project (not the frame's child DTMs or its
  // communication nodes); the first result that is not S_OK.
  HRESULT CloseProject();
  HRESULT ReopenProject();
  bool PreparedToRelease(const std::wstring& systemTag) const;

  // --- communication --------------------------------------------------------------------------------
  // A communication node of the project: the frame creates its HART channel (on the frame thread)
  // behind the responder (a ScriptedHartResponder when none is given). The channel's FDT version
  // follows the frame's schema set unless `version` sets it apart.
  HRESULT AddCommunicationNode(const std::wstring& nodeTag, std::shared_ptr<IHartResponder> responder = nullptr,
                               std::optional<HartFdtVersion> version = std::nullopt);
  CComPtr<HartChannel> Channel(const std::wstring& nodeTag) const;
  // The responder the frame made for the node (null when the test gave its own).
  std::shared_ptr<ScriptedHartResponder> Responder(const std::wstring& nodeTag) const;
  // The DTM the node's channel is given to; empty when it is free.
  std::wstring ChannelHolder(const std::wstring& nodeTag) const;
  // The device type (an fdt:DtmDeviceType element) that IDtm::InitNew sends the DTM from now on,
  // as a frame takes it from the DTM's information after the creation (E_INVALIDARG: no such DTM).
  HRESULT ChooseDeviceType(const std::wstring& systemTag, const std::wstring& deviceType);
  // Places a DTM below a communication node: SetCommunication then gives it the node's channel.
  HRESULT PlaceBelow(const std::wstring& systemTag, const std::wstring& nodeTag);
  // Takes the channel back: PrepareToReleaseCommunication, the bounded wait for
  // OnPreparedToReleaseCommunication, ReleaseCommunication. Results as CreateDtm.
  HRESULT ReleaseCommunication(const std::wstring& systemTag);

  // --- what the DTM did wrong ---------------------------------------------------------------------
  std::vector<DtmFault> Faults() const;

  // --- other parties ------------------------------------------------------------------------------
  // Another party locks the DTM's data set: the frame tells the DTM (IFdtEvents::OnLockDataSet)
  // and lends the data set to the DTM no more until UnlockByOtherParty.
  HRESULT LockByOtherParty(const std::wstring& systemTag, const std::wstring& userName);
  // Another party unlocks it (IFdtEvents::OnUnlockDataSet); the DTM's answer in *answer.
  HRESULT UnlockByOtherParty(const std::wstring& systemTag, const std::wstring& userName, VARIANT_BOOL* answer = nullptr);
  // Another party changed the DTM's parameters (IFdtEvents::OnParameterChanged).
  HRESULT ParametersChangedByOtherParty(const std::wstring& systemTag, const std::wstring& parameters);
  // A child DTM's parameters changed (IFdtEvents::OnChildParameterChanged on the parent).
  HRESULT ChildParametersChanged(const std::wstring& parentTag, const std::wstring& childTag);
  bool IsLockedByDtm(const std::wstring& systemTag) const;
  bool IsLockedByOtherParty(const std::wstring& systemTag) const;

  // --- topology -------------------------------------------------------------------------------------
  // Adds a child DTM below the DTM at the channel path, as CreateChild does; its tag, or "".
  std::wstring AddChildDtm(const std::wstring& parentTag, const std::wstring& channelPath, const std::wstring& deviceType);
  std::vector<std::wstring> Children(const std::wstring& parentTag, const std::wstring& channelPath = L"") const;
  void SetChildParameters(const std::wstring& childTag, const std::wstring& parameters);
  std::wstring ChildParameters(const std::wstring& childTag) const;
  std::wstring ChildDeviceType(const std::wstring& childTag) const;

  // --- what the frame keeps ------------------------------------------------------------------------
  // The invoke ids of the user interfaces open for the DTM.
  std::vector<std::wstring> OpenControls(const std::wstring& systemTag) const;
  std::vector<std::wstring> AuditTrail(const std::wstring& systemTag) const;

 private:
  template <class F>
  auto WithNode(const std::wstring& tag, F f) const;

  const FrameSettings settings_;
  std::shared_ptr<FrameCore> core_;
  std::unique_ptr<FrameThread> thread_;
  std::unique_ptr<DtmLifeCycle> lifeCycle_;
};

}  // namespace frame
