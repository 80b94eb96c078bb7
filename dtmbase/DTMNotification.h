// IDTMNotification: the DTM's notifications to the frame application. Here: the ones that the
// DTM status, the data set, the function list and the user-interface manager send; the frame link
// brings the others and sends each to the frame.
#pragma once

#include "platform/com/Bstr.h"

class IDTMNotification {
 public:
  virtual ~IDTMNotification() = default;
  // The data set was saved with changes (the frame's IDtmEvents::OnParameterChanged).
  virtual void SignalParameterChanged() = 0;
  // Asks the frame to save the data set (IFdtContainer::SaveRequest); true when it accepted.
  virtual bool SignalSaveRequest() = 0;
  // The functions document changed (the frame's IDtmEvents::OnFunctionChanged).
  virtual void SignalFunctionChanged() = 0;
  // An invoked function ended (the frame's IDtmEvents::OnInvokedFunctionFinished).
  virtual void SignalFunctionFinished(_bstr_t invokeId, bool success) = 0;
  // The user interface opened under the invoke id closed (the frame's
  // IDtmEvents::OnApplicationClosed).
  virtual void SingalApplicationClosed(_bstr_t invokeId) = 0;
  // A progress report: the title, the percentage (passed on unchecked) and whether the frame shows
  // the progress (the frame's IDtmEvents::OnProgress).
  virtual void SignalProgress(const _bstr_t& title, SHORT percent, bool show) = 0;
};
