// IDTMStatus: the DTM's run-time status: its life-cycle state, the FDT data-set state, whether it
// talks to its device, whether the frame allows private dialogs, whether the device holds values
// that differ from the data set; the permission checks of incoming and outgoing calls; the device
// tag that is the context text of the framework's log lines.
#pragma once

#include "dtmbase/DTMStateMachine.h"
#include "dtmbase/FdtVersionExtenderBase.h"
#include "platform/com/Bstr.h"

class IDTMStatus {
 public:
  virtual ~IDTMStatus() = default;
  // A new state equal to the current one changes nothing; otherwise the state machine's change
  // (CBaseException 0x206 when the transition table refuses it and force is not set).
  virtual void SetState(LONG newState, bool force, const _bstr_t& argument) = 0;
  // 0 default, 1 validModified, 2 invalidModified, 3 allDataLoaded.
  virtual void SetDataSetState(LONG value) = 0;
  virtual void SetIsCommunicating(bool value) = 0;
  virtual LONG GetState() = 0;
  virtual LONG GetDataSetState() = 0;
  // Both throw CBaseException 0x20D when the call is refused in the current state.
  virtual void VerifyCondition(OutgoingCondition condition) = 0;
  virtual void VerifyCondition(IncomingCondition condition) = 0;
  virtual bool IsBusy() = 0;
  virtual void SetBusy(bool value) = 0;
  virtual _bstr_t GetDeviceTag() = 0;
  virtual _bstr_t GetSystemTag() = 0;
  virtual _bstr_t GetVersionInfo() = 0;
  virtual bool IsPrivateDialogEnabled() = 0;
  // The setter of the private-dialog flag.
  virtual void CanOpenPrivateDialog(bool value) = 0;
  // 0 for FDT 1.2, 1 for FDT 1.2.1.
  virtual LONG GetFdtVersion() = 0;
  virtual _bstr_t GetStatusNote() = 0;
  virtual void SetStatusNote(const _bstr_t& value) = 0;
  virtual void SetIsModifiedInDevice(bool value) = 0;
  virtual bool GetModifiedInDevice() = 0;
  virtual _bstr_t GetLanguage() = 0;
};
