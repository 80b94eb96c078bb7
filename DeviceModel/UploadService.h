// IUploadService / CUploadService: reads the device's data set into the offline parameter memory
// (registry id 1). Every parameter of the upload list is read in order while the offline memory is
// selected; a copy of the memory's values taken before the first read (the before image) is
// written back when the upload is cancelled or fails, so that an incomplete upload never leaves a
// half-changed data set. Progress goes to the frame, a start and an end event to the audit trail,
// and a device of another type is refused before anything is touched.
//
// Threads: the upload runs on the request-queue thread; Cancel and SetInvokeId may come from the
// frame's thread meanwhile. The cancel flag is atomic; SetInvokeId of a new request clears it, so
// only a cancel that comes after the request got its invoke id stops it.
#pragma once

#include <functional>
#include <vector>

#include "DeviceModel/BinaryBuffer.h"
#include "DeviceModel/TransferServiceBase.h"
#include "DeviceModel/UpDownLoadEnvironment.h"
#include "platform/com/Bstr.h"
#include "platform/win32/WinTypes.h"

class IVirtualMemory;

class IUploadService {
 public:
  virtual ~IUploadService() = default;
  // True only when every parameter was read and the upload was not cancelled; aborted is true only
  // when it stopped because of Cancel. Never throws.
  virtual bool PerformUploadFromDevice(bool& aborted) = 0;
  virtual void AddParameter(ULONG parameterId) = 0;
  // Stops the running (or the next) upload before its next read; the invoke id decides nothing.
  virtual void Cancel(const _bstr_t& invokeId) = 0;
  // The invoke id of the request about to be queued; clears a cancel left from an earlier request.
  virtual void SetInvokeId(const _bstr_t& invokeId) = 0;
  // Discards the offline memory's uncommitted edits; true in every case.
  virtual bool HandleUnappliedData() = 0;
};

class CUploadService : public IUploadService, public CTransferServiceBase {
 public:
  explicit CUploadService(const CUpDownLoadEnvironment& environment);
  ~CUploadService() override;
  CUploadService(const CUploadService&) = delete;
  CUploadService& operator=(const CUploadService&) = delete;

  bool PerformUploadFromDevice(bool& aborted) override;
  void AddParameter(ULONG parameterId) override;
  void Cancel(const _bstr_t&) override { RequestCancel(); }
  void SetInvokeId(const _bstr_t& invokeId) override { StoreInvokeId(invokeId); }
  bool HandleUnappliedData() override;

 protected:
  // Called once per upload, after the before image was taken and before the first read.
  virtual void PrepareUpload() {}

  // How a form of the service reads: the transfer itself, whether a successful run re-evaluates
  // the offline memory's dependency rules, and whether a failed run writes its exception to the
  // framework log.
  struct UploadForm {
    // The form's run, as failures name it.
    const wchar_t* location;
    std::function<void()> transfer;
    bool runUpdatersOnSuccess;
    bool logFailure;
  };
  bool RunUpload(bool& aborted, const UploadForm& form);

  // index / total x 100, in double precision, truncated toward zero.
  static USHORT Percent(size_t index, size_t total);
  // Reads one parameter; a failure is logged with the parameter's name and id and leaves with the
  // location added.
  void ReadListedParameter(ULONG parameterId, const wchar_t* function);
  _bstr_t NameForId(ULONG id);

  std::vector<ULONG> m_UploadList;

 private:
  // The generic transfer: the upload list in order, progress after each read.
  void UploadParameters();
  void TakeBeforeImage();
  void ApplyBeforeImage();
  CBinaryBuffer m_BeforeImage;
  // The before image of this run was taken, and the memory's modified flag at that moment.
  bool m_BeforeImageTaken = false;
  bool m_ModifiedAtBeforeImage = false;
  IVirtualMemory* m_pSavedSelection = nullptr;
};
