// Recording stand-ins for the framework faces that the device model is given: the notifications
// to the frame (IDTMNotification), the frame container's services (IContainerServices) and the DTM
// status (IDTMStatus). Every call is recorded as one line, its name and its arguments, in the
// order of the calls, whatever thread made it; answers come from public fields. All three faces
// live here, so that a face that grows is followed in one place.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "dtmbase/ContainerServices.h"
#include "dtmbase/DTMNotification.h"
#include "dtmbase/DTMStatus.h"
#include "tests/dtmbase/SilentFrameLink.h"

namespace devicemodel_test {

class CallRecord {
 public:
  void Note(const std::wstring& line) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Lines.push_back(line);
  }
  std::vector<std::wstring> Lines() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Lines;
  }
  // The lines so far, which are then forgotten.
  std::vector<std::wstring> Take() {
    std::lock_guard<std::mutex> lock(m_Lock);
    std::vector<std::wstring> taken;
    taken.swap(m_Lines);
    return taken;
  }

 private:
  mutable std::mutex m_Lock;
  std::vector<std::wstring> m_Lines;
};

inline std::wstring Text(const _bstr_t& text) { return text.length() ? text.wstr() : std::wstring(); }
inline std::wstring Flag(bool value) { return value ? L"true" : L"false"; }

class RecordingNotification : public SilentNotification {
 public:
  void SignalParameterChanged() override { calls.Note(L"SignalParameterChanged"); }
  bool SignalSaveRequest() override {
    calls.Note(L"SignalSaveRequest");
    return saveRequestAnswer;
  }
  void SignalFunctionChanged() override { calls.Note(L"SignalFunctionChanged"); }
  void SignalFunctionFinished(_bstr_t invokeId, bool success) override {
    calls.Note(L"SignalFunctionFinished " + Text(invokeId) + L" " + Flag(success));
  }
  void SingalApplicationClosed(_bstr_t invokeId) override { calls.Note(L"SingalApplicationClosed " + Text(invokeId)); }
  void SignalError(_bstr_t message) override { calls.Note(L"SignalError " + Text(message)); }

  CallRecord calls;
  bool saveRequestAnswer = true;
};

class RecordingContainerServices : public SilentContainerServices {
 public:
  bool OpenActiveXRequest(const _bstr_t& functionCall) override {
    calls.Note(L"OpenActiveXRequest " + Text(functionCall));
    return openAnswer;
  }
  bool CloseActiveXRequest(const _bstr_t& invokeId, bool decoupled) override {
    calls.Note(L"CloseActiveXRequest " + Text(invokeId) + L" " + Flag(decoupled));
    return closeAnswer;
  }
  bool LockDataSet() override {
    calls.Note(L"LockDataSet");
    return lockAnswer;
  }
  bool UnlockDataSet() override {
    calls.Note(L"UnlockDataSet");
    return lockAnswer;
  }
  // The user message as the frame received it; answered with no button.
  _bstr_t UserDialog(const _bstr_t& userMessage) override {
    calls.Note(L"UserDialog " + Text(userMessage));
    return L"";
  }

  CallRecord calls;
  bool openAnswer = true;
  bool closeAnswer = true;
  bool lockAnswer = true;
};

// Keeps what it is told and answers it back.
class RecordingDTMStatus : public IDTMStatus {
 public:
  void SetState(LONG newState, bool force, const _bstr_t& argument) override {
    calls.Note(L"SetState " + std::to_wstring(newState) + L" " + Flag(force) + L" " + Text(argument));
    state = newState;
  }
  void SetDataSetState(LONG value) override {
    calls.Note(L"SetDataSetState " + std::to_wstring(value));
    dataSetState = value;
  }
  void SetIsCommunicating(bool value) override {
    calls.Note(L"SetIsCommunicating " + Flag(value));
    communicating = value;
  }
  LONG GetState() override { return state; }
  LONG GetDataSetState() override { return dataSetState; }
  void VerifyCondition(OutgoingCondition condition) override {
    calls.Note(L"VerifyCondition outgoing " + std::to_wstring(static_cast<LONG>(condition)));
  }
  void VerifyCondition(IncomingCondition condition) override {
    calls.Note(L"VerifyCondition incoming " + std::to_wstring(static_cast<LONG>(condition)));
  }
  bool IsBusy() override { return busy; }
  void SetBusy(bool value) override {
    calls.Note(L"SetBusy " + Flag(value));
    busy = value;
  }
  _bstr_t GetDeviceTag() override { return deviceTag; }
  _bstr_t GetSystemTag() override { return systemTag; }
  _bstr_t GetVersionInfo() override { return versionInfo; }
  bool IsPrivateDialogEnabled() override { return privateDialogEnabled; }
  void CanOpenPrivateDialog(bool value) override {
    calls.Note(L"CanOpenPrivateDialog " + Flag(value));
    privateDialogEnabled = value;
  }
  LONG GetFdtVersion() override { return fdtVersion; }
  _bstr_t GetStatusNote() override { return statusNote; }
  void SetStatusNote(const _bstr_t& value) override {
    calls.Note(L"SetStatusNote " + Text(value));
    statusNote = value;
  }
  void SetIsModifiedInDevice(bool value) override {
    calls.Note(L"SetIsModifiedInDevice " + Flag(value));
    modifiedInDevice = value;
  }
  bool GetModifiedInDevice() override { return modifiedInDevice; }
  _bstr_t GetLanguage() override { return language; }

  CallRecord calls;
  LONG state = DTMState::Running;
  LONG dataSetState = 0;
  bool communicating = false;
  bool busy = false;
  _bstr_t deviceTag = L"POSITIONER";
  _bstr_t systemTag = L"{system-tag}";
  _bstr_t versionInfo = L"";
  bool privateDialogEnabled = false;
  LONG fdtVersion = FDT_VERSION_1_2_1;
  _bstr_t statusNote = L"";
  bool modifiedInDevice = false;
  _bstr_t language = L"1033";
};

}  // namespace devicemodel_test
