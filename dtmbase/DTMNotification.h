// IDTMNotification: the DTM's notifications to the frame application. Each one becomes one call
// of a frame interface fetched anew on the calling thread, so any thread that has initialized COM
// may notify. A notification is a report: apart from the two that answer yes or no, a failure
// ends in the log and never reaches the caller. The frame link object implements the face.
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
  // IDtmEvents::OnApplicationClosed). The name is spelled as the DTM's code has always spelled it.
  virtual void SingalApplicationClosed(_bstr_t invokeId) = 0;
  // The DTM is ready to be released (IDtmEvents::OnPreparedToRelease).
  virtual void SignalPreparedToRelease() = 0;
  // The answer to a scan of the invoke id (IDtmEvents::OnScanResponse or the frame's further scan
  // event interface).
  virtual void SignalScanResponse(_bstr_t invokeId, _bstr_t response) = 0;
  // A message for the user (IDtmEvents::OnErrorMessage).
  virtual void SignalError(_bstr_t message) = 0;
  // The DTM went online or offline (IDtmEvents::OnOnlineStateChanged).
  virtual void SignalOnlineStateChanged(bool online) = 0;
  // The DTM is ready to give its communication back (IDtmEvents::OnPreparedToReleaseCommunication).
  virtual void SignalPreparedToReleaseCommunication() = 0;
  // The progress of a long operation (IDtmEvents::OnProgress); the percentage is passed as it is.
  virtual void SignalProgress(const _bstr_t& title, SHORT percent, bool show) = 0;
  // An upload or download of the invoke id ended (IDtmEvents::OnUploadFinished,
  // OnDownloadFinished). A success first marks the data set as all data loaded and the device as
  // holding no other values; a failure of that leaves to the caller.
  virtual void SignalUploadFinished(const _bstr_t& invokeId, bool success) = 0;
  virtual void SignalDownloadFinished(const _bstr_t& invokeId, bool success) = 0;
  // Asks the frame to print the function (IDtmEvents::OnPrint); with check only when the function
  // may be printed now.
  virtual void SignalPrint(LONG functionId, bool check) = 0;
  // Starts (true) or ends (false) an audit-trail transaction; true when the frame agreed.
  virtual bool SignalAuditTrailTransaction(bool start) = 0;
  // One audit-trail event document, sent only when it validates.
  virtual void SignalAuditTrailEvent(const _bstr_t& eventDocument) = 0;
  // The three navigation notifications of the frame's navigation interface; the explorer view
  // receives the second text as well.
  virtual void SignalNavigationA(const _bstr_t& first, const _bstr_t& second) = 0;
  virtual void SignalNavigationB(const _bstr_t& first, const _bstr_t& second) = 0;
  virtual void SignalNavigationC(const _bstr_t& first, const _bstr_t& second) = 0;
};
