// IDownloadService / CDownloadService: writes the DTM's data set into the device. Every parameter
// of the download list is written from the offline parameter memory (registry id 1) with its HART
// write command, and the parameters that depend on it are read again. Nothing is undone after a
// cancel or a failure: what was written stays written. Progress goes to the frame, a start and an
// end event to the audit trail, and a device of another type is refused before anything is
// written. Before a download is queued the user decides about offline edits not applied yet.
//
// Threads: the download runs on the request-queue thread; Cancel and SetInvokeId may come from the
// frame's thread meanwhile, HandleUnappliedData runs on the frame's thread. The cancel flag is
// atomic; SetInvokeId of a new request clears it, so only a cancel that comes after the request
// got its invoke id stops it.
#pragma once

#include <vector>

#include "DeviceModel/TransferServiceBase.h"
#include "DeviceModel/UpDownLoadEnvironment.h"
#include "platform/com/Bstr.h"
#include "platform/win32/WinTypes.h"

class IVirtualMemory;

class IDownloadService {
 public:
  virtual ~IDownloadService() = default;
  // True only when every parameter was written and the download was not cancelled; aborted is
  // true only when it stopped because of Cancel. Never throws.
  virtual bool PerformDownloadToDevice(bool& aborted) = 0;
  virtual void AddParameter(ULONG parameterId) = 0;
  // Stops the running (or the next) download before its next write; the invoke id decides nothing.
  virtual void Cancel(const _bstr_t& invokeId) = 0;
  // The invoke id of the request about to be queued; clears a cancel left from an earlier request.
  virtual void SetInvokeId(const _bstr_t& invokeId) = 0;
  // Whether the download may be queued: true without uncommitted offline edits; otherwise the user
  // is asked, and OK discards the edits (true), any other answer keeps them (false).
  virtual bool HandleUnappliedData() = 0;
};

class CDownloadService : public IDownloadService, public CTransferServiceBase {
 public:
  explicit CDownloadService(const CUpDownLoadEnvironment& environment);
  ~CDownloadService() override;
  CDownloadService(const CDownloadService&) = delete;
  CDownloadService& operator=(const CDownloadService&) = delete;

  bool PerformDownloadToDevice(bool& aborted) override;
  void AddParameter(ULONG parameterId) override;
  void Cancel(const _bstr_t&) override { RequestCancel(); }
  void SetInvokeId(const _bstr_t& invokeId) override { StoreInvokeId(invokeId); }
  bool HandleUnappliedData() override;

 protected:
  // Called once per download, after the memory switch and before the first write.
  virtual void PrepareDownload() {}

 private:
  void DownloadParameters();

  std::vector<ULONG> m_DownloadList;
  IVirtualMemory* m_pSavedSelection = nullptr;
};
