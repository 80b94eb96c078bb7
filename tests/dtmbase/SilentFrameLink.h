// The frame link's two outgoing faces for fakes that answer only part of them: every operation
// does nothing, answers no, an empty text or an empty pointer; a fake overrides what its test
// looks at.
#pragma once

#include <vector>

#include "dtmbase/ContainerServices.h"
#include "dtmbase/DTMNotification.h"

// Provides two independent stubs, one that swallows notifications and one that answers container
// requests with a refusal or with nothing. Neither adds data or calls the other, so a test can
// derive from either alone. Code under test that asks for a save or a lock is therefore told no
// unless the fake overrides that call.
class SilentNotification : public IDTMNotification {
 public:
  void SignalParameterChanged() override {}
  bool SignalSaveRequest() override { return false; }
  void SignalFunctionChanged() override {}
  void SignalFunctionFinished(_bstr_t, bool) override {}
  void SingalApplicationClosed(_bstr_t) override {}
  void SignalPreparedToRelease() override {}
  void SignalScanResponse(_bstr_t, _bstr_t) override {}
  void SignalError(_bstr_t) override {}
  void SignalOnlineStateChanged(bool) override {}
  void SignalPreparedToReleaseCommunication() override {}
  void SignalProgress(const _bstr_t&, SHORT, bool) override {}
  void SignalUploadFinished(const _bstr_t&, bool) override {}
  void SignalDownloadFinished(const _bstr_t&, bool) override {}
  void SignalPrint(LONG, bool) override {}
  bool SignalAuditTrailTransaction(bool) override { return false; }
  void SignalAuditTrailEvent(const _bstr_t&) override {}
  void SignalNavigationA(const _bstr_t&, const _bstr_t&) override {}
  void SignalNavigationB(const _bstr_t&, const _bstr_t&) override {}
  void SignalNavigationC(const _bstr_t&, const _bstr_t&) override {}
};

// Output vectors are neither filled nor cleared, so a caller that passes an empty one sees no
// linked DTMs and no children, while earlier entries stay.
class SilentContainerServices : public IContainerServices {
 public:
  bool OpenActiveXRequest(const _bstr_t&) override { return false; }
  bool CloseActiveXRequest(const _bstr_t&, bool) override { return false; }
  // Overriding this alone leaves UnlockDataSet answering false, so a fake that grants the lock
  // needs both if its test also releases it.
  bool LockDataSet() override { return false; }
  bool UnlockDataSet() override { return false; }
  // The caller gets an empty smart pointer and has to test it before calling through it.
  IDtmPtr GetDTMForSystemTag(const _bstr_t&) override { return nullptr; }
  bool ReleaseDTMForSystemTag(const _bstr_t&) override { return false; }
  bool IsProtocolRequired(const _bstr_t&, const _bstr_t&) override { return false; }
  void GetLinkedDTMs(const _bstr_t&, const _bstr_t&, std::vector<_bstr_t>&) override {}
  _bstr_t UserDialog(const _bstr_t&) override { return L""; }
  IFdtContainerPtr GetFrameContainer() override { return nullptr; }
  void GetChildren(const _bstr_t&, std::vector<_bstr_t>&) override {}
  void DeleteChild(const _bstr_t&, const _bstr_t&) override {}
  _bstr_t CreateChild(const _bstr_t&, const _bstr_t&) override { return L""; }
};
