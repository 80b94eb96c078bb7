// The stand-in FDT frame application: a project of DTMs that the frame creates through COM on its
// own thread and introduces with IDtm::Environment, giving each its own container (the frame's
// interfaces). Tests drive the DTMs through it, script how the frame answers, and read what the
// frame was told.
//
//   frame::StandInFrame frame({frame::SchemaSet::Fdt121});
//   frame.SetAnswer(L"IFdtContainer::LockDataSet", frame::Answer::Bool(VARIANT_FALSE));
//   ASSERT_EQ(frame.CreateDtm(CLSID_DTMCore, L"Positioner_1"), S_OK);
//   frame.RunOnFrameThread([&] { frame.Dtm(L"Positioner_1")->InitNew(deviceType, &ok); });
//   frame.Calls(L"IDtmEvents::OnErrorMessage")        // what arrived, with arguments and thread
//
// What the frame does on its own (unless a script answers for it):
// - SaveRequest saves the DTM's data set through IPersistStreamInit::Save into the project stream
//   it keeps for the DTM; ReopenDtm loads a new instance from that stream.
// - LockDataSet / UnlockDataSet keep the frame's lock of a data set; a data set that another
//   party holds (LockByOtherParty) is not lent to the DTM.
// - GetXmlSchemaPath names the schema folder of the chosen FDT version (data/FDTSchemas/...).
// - OpenActiveXControlRequest creates the control the DTM names for the function and initializes
//   it with a new invoke id; CloseActiveXControlRequest asks it and releases it.
// - UserDialog answers the message with the button the test chose, else its default button.
// - IFdtTopology keeps child DTMs (CChildDtm) below the project's DTMs by channel path.
// - IDtmAuditTrailEvents keeps each DTM's audit trail and transaction.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame/FrameTypes.h"
#include "platform/com/ComPtr.h"
#include "platform/fdt/Fdt.h"

namespace frame {

class FrameCore;
class FrameThread;

struct FrameSettings {
  SchemaSet schemas = SchemaSet::Fdt121;
  // The folder that holds the schema sets ("1.2", "1.2.1"); empty: the project's data/FDTSchemas.
  std::wstring schemaRoot;
};

class StandInFrame {
 public:
  explicit StandInFrame(FrameSettings settings = {});
  // Closes the project: IDtm::PrepareToRelease for every DTM still open, then the frame's
  // references go on the frame thread, whose queue is served once more before the thread ends.
  ~StandInFrame();
  StandInFrame(const StandInFrame&) = delete;
  StandInFrame& operator=(const StandInFrame&) = delete;

  // --- the frame thread -------------------------------------------------------------------------
  // Runs work on the frame thread (the DTMs' apartment) and waits for it.
  void RunOnFrameThread(const std::function<void()>& work);
  DWORD FrameThreadId() const;

  // --- scripting --------------------------------------------------------------------------------
  void SetInterfaceEnabled(FrameInterface itf, bool enabled);
  // The standing answer of a call ("IFdtContainer::SaveRequest", "IDtm::InitNew" of a child DTM).
  void SetAnswer(const std::wstring& call, Answer answer);
  // An answer for the next call only; queued answers go before the standing one.
  void QueueAnswer(const std::wstring& call, Answer answer);
  void ClearAnswers();
  // The button the user presses in every user dialog ("buttonNo"); empty: the default button.
  void SetDialogButton(const std::wstring& button);
  // Whether SaveRequest saves (true by default); false: the frame answers without saving.
  void SetSavesOnRequest(bool saves);
  void SetSchemaSet(SchemaSet schemas);
  // The folder GetXmlSchemaPath names now ("" for SchemaSet::None).
  std::wstring SchemaFolder() const;

  // --- the record ---------------------------------------------------------------------------------
  std::vector<CallRecord> Calls() const;
  std::vector<CallRecord> Calls(const std::wstring& call) const;
  size_t CallCount(const std::wstring& call) const;
  // Waits until the frame has served the call `count` times, with all it did for each (true), or
  // the time is up (false).
  bool WaitForCalls(const std::wstring& call, size_t count, DWORD timeoutMs) const;
  void ClearCalls();

  // --- the project ----------------------------------------------------------------------------------
  // Creates a new DTM of the class (IPersistStreamInit::InitNew) and introduces it with
  // IDtm::Environment(tag, its container), on the frame thread. S_OK when the DTM accepted;
  // S_FALSE when Environment answered false; a failure when it could not be created.
  HRESULT CreateDtm(REFCLSID clsid, const std::wstring& systemTag);
  // The same for a class named by its ProgID (REGDB_E_CLASSNOTREG / CO_E_CLASSSTRING when unknown).
  HRESULT CreateDtm(const std::wstring& progId, const std::wstring& systemTag);
  // The DTM's interface, for use on the frame thread (null when the project has no such DTM).
  IDtmPtr Dtm(const std::wstring& systemTag) const;
  _com_ptr_t<IUnknown> DtmObject(const std::wstring& systemTag) const;
  // The container the frame gave the DTM.
  IFdtContainerPtr ContainerOf(const std::wstring& systemTag) const;
  std::vector<std::wstring> SystemTags() const;

  // Saves the DTM's data set into its project stream, as on a SaveRequest.
  HRESULT SaveDtm(const std::wstring& systemTag);
  bool HasProjectStream(const std::wstring& systemTag) const;
  std::vector<BYTE> ProjectStream(const std::wstring& systemTag) const;
  // Puts a stream into the project as the saved data set of a DTM of the class.
  void SetProjectStream(const std::wstring& systemTag, REFCLSID clsid, std::vector<BYTE> stream);
  // Releases the DTM as a frame closes it: IDtm::PrepareToRelease, then the frame's references;
  // the project keeps its stream. The DTM's answer in *prepared. A DTM that finishes its release
  // later (OnPreparedToRelease) does so when the frame thread next serves its queue.
  HRESULT ReleaseDtm(const std::wstring& systemTag, VARIANT_BOOL* prepared = nullptr);
  // Opens a released DTM again from its project stream: a new instance of its class,
  // IPersistStreamInit::Load, IDtm::Environment. Results as CreateDtm.
  HRESULT ReopenDtm(const std::wstring& systemTag);
  // ReleaseDtm / ReopenDtm for every DTM of the project (not the frame's child DTMs).
  void CloseProject();
  HRESULT ReopenProject();
  bool PreparedToRelease(const std::wstring& systemTag) const;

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
  HRESULT Introduce(const std::wstring& systemTag, _com_ptr_t<IUnknown> object);
  template <class F>
  auto WithNode(const std::wstring& tag, F f) const;

  std::shared_ptr<FrameCore> core_;
  std::unique_ptr<FrameThread> thread_;
};

}  // namespace frame
