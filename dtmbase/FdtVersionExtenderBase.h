// CFdtVersionExtenderBase: what differs between an FDT 1.2 and an FDT 1.2.1 frame: the FDT
// version, which calls the DTM may make to the frame in which state, and the tag filter that
// adapts the DTM's outgoing documents.
#pragma once

#include "platform/com/Bstr.h"

class CXMLTagFilterBase;
class IDTMStatus;

inline constexpr LONG FDT_VERSION_1_2 = 0;
inline constexpr LONG FDT_VERSION_1_2_1 = 1;

// The outgoing conditions: the calls the DTM makes to the frame that an FDT 1.2.1 frame permits
// only in some states.
enum class OutgoingCondition : LONG {
  IFdtContainer_GetXMLSchemaPath = 0,
  IFdtContainer_LockDataSet = 1,
  IFdtContainer_SaveRequest = 2,
  IFdtContainer_UnlockDataSet = 3,
  IDtmEvents_OnApplicationClosed = 4,
  IDtmEvents_OnDownloadFinished = 5,
  IDtmEvents_OnErrorMessage = 6,
  IDtmEvents_OnFunctionChanged = 7,
  IDtmEvents_OnChannelFunctionChanged = 8,
  IDtmEvents_OnInvokedFunctionFinished = 9,
  IDtmEvents_OnNavigation = 10,
  IDtmEvents_OnOnlineStateChanged = 11,
  IDtmEvents_OnParameterChanged = 12,
  IDtmEvents_OnPreparedToRelease = 13,
  IDtmEvents_OnPreparedToReleaseCommunication = 14,
  IDtmEvents_OnPrint = 15,
  IDtmEvents_OnProgress = 16,
  IDtmEvents_OnScanResponse = 17,
  IDtmEvents_OnUploadFinished = 18,
  IDtmAuditTrailEvents = 19,
  IFdtActiveX = 20,
  IFdtActiveX2 = 21,
  IFdtBulkData = 22,
  IFdtDialog = 23,
  IFdtTopology = 24,
  IDtmSingleDeviceDataAccessEvents_OnItemListResponse = 25,
  IDtmSingleDeviceDataAccessEvents_OnDeviceItemListChanged = 26,
  IDtmSingleDeviceDataAccessEvents_OnReadResponse = 27,
  IDtmSingleDeviceDataAccessEvents_OnWriteResponse = 28,
  IDtmSingleInstanceDataAccessEvents = 29,
};
inline constexpr LONG OutgoingConditionCount = 30;

class CFdtVersionExtenderBase {
 public:
  // The status is the DTM status face; not owned.
  explicit CFdtVersionExtenderBase(IDTMStatus* status) : m_Status(status) {}
  CFdtVersionExtenderBase(const CFdtVersionExtenderBase&) = delete;
  CFdtVersionExtenderBase& operator=(const CFdtVersionExtenderBase&) = delete;
  // Extenders are deleted through this type when the version changes.
  virtual ~CFdtVersionExtenderBase() = default;

  virtual LONG GetFdtVersion() { return FDT_VERSION_1_2; }
  // The filter lives inside the extender.
  virtual CXMLTagFilterBase* GetTagFilter() = 0;
  virtual bool IsCallPermitted(OutgoingCondition) { return true; }
  // The call's name, "? Unknown Condition ?" for a number that is not an outgoing condition.
  virtual _bstr_t GetOutgoingConditionName(OutgoingCondition condition);

 protected:
  // The FDT 1.2.1 permission of the call in the state; numbers outside the table are refused.
  static bool IsPermittedByFdt121(OutgoingCondition condition, LONG state);

  IDTMStatus* m_Status;
};
