/*
 * Holds the table of calls that an FDT 1.2.1 frame permits in each DTM state, and answers look-ups
 * into it. The outgoing condition's number picks the row and the DTM state the column. Both are
 * range-checked before the table is read, so a bad number gives a refusal or a placeholder name
 * and not a read past the end. The table is constant, so look-ups need no set-up.
 */
#include "dtmbase/FdtVersionExtenderBase.h"

#include "dtmbase/DTMStateMachine.h"

namespace {

// One row per outgoing condition, in condition order: the call's name and, per DTM state, whether
// an FDT 1.2.1 frame permits it (1) or not (0).
struct OutgoingRow {
  const wchar_t* name;
  BYTE permitted[DTMState::Count];
};
// A row's position must equal its enum value, since nothing else ties the two together. A row
// missing at the end would be zero-filled, with a null name and every state refused. States 0, 1
// and 9 permit nothing, and state 11 permits only OnPreparedToRelease.
const OutgoingRow kOutgoing[OutgoingConditionCount] = {
    //                                                  0  1  2  3  4  5  6  7  8  9 10 11
    {L"IFdtContainer::GetXMLSchemaPath", {0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0}},
    {L"IFdtContainer::LockDataSet", {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0}},
    {L"IFdtContainer::SaveRequest", {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0}},
    {L"IFdtContainer::UnlockDataSet", {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtmEvents::OnApplicationClosed", {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtmEvents::OnDownloadFinished", {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
    {L"IDtmEvents::OnErrorMessage", {0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtmEvents::OnFunctionChanged", {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtmEvents::OnChannelFunctionChanged", {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtmEvents::OnInvokedFunctionFinished", {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtmEvents::OnNavigation", {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtmEvents::OnOnlineStateChanged", {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0}},
    {L"IDtmEvents::OnParameterChanged", {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtmEvents::OnPreparedToRelease", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    {L"IDtmEvents::OnPreparedToReleaseCommunication", {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0}},
    {L"IDtmEvents::OnPrint", {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtmEvents::OnProgress", {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtmEvents::OnScanResponse", {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
    {L"IDtmEvents::OnUploadFinished", {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
    {L"IDtmAuditTrailEvents", {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0}},
    {L"IFdtActiveX", {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0}},
    {L"IFdtActiveX2", {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0}},
    {L"IFdtBulkData", {0, 0, 1, 0, 1, 1, 1, 1, 1, 0, 1, 0}},
    {L"IFdtDialog", {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0}},
    {L"IFdtTopology", {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtmSingleDeviceDataAccessEvents::OnItemListResponse", {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtmSingleDeviceDataAccessEvents::OnDeviceItemListChanged", {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0}},
    {L"IDtmSingleDeviceDataAccessEvents::OnReadResponse", {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0}},
    {L"IDtmSingleDeviceDataAccessEvents::OnWriteResponse", {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0}},
    {L"IDtmSingleInstanceDataAccessEvents", {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0}},
};

// The enum is a LONG underneath, so a cast can give it a number without a row: 29 passes, while -1
// and 30 fail.
bool InTable(OutgoingCondition condition) {
  return static_cast<LONG>(condition) >= 0 && static_cast<LONG>(condition) < OutgoingConditionCount;
}

}  // namespace

_bstr_t CFdtVersionExtenderBase::GetOutgoingConditionName(OutgoingCondition condition) {
  return InTable(condition) ? _bstr_t(kOutgoing[static_cast<LONG>(condition)].name) : _bstr_t(L"? Unknown Condition ?");
}

bool CFdtVersionExtenderBase::IsPermittedByFdt121(OutgoingCondition condition, LONG state) {
  // The range tests must stay in front of the array access, as && stops at the first failure.
  // OnPreparedToRelease (13) gives true in state 11 and false in state 10.
  return InTable(condition) && state >= 0 && state < DTMState::Count && kOutgoing[static_cast<LONG>(condition)].permitted[state] != 0;
}
