/*
 * Translates between enumeration numbers and document words by searching constant tables. Each
 * public function binds one table and one fallback to ValueToText or TextToValue, which do the
 * searching. Operation phase, user level and data-set state are translated both ways, result
 * button and log level only from text, the others only to text. The tables never change and
 * nothing else is shared, so calls may come in any order.
 */
#include "documents/FdtEnumerations.h"

#include <cwchar>
#include <string_view>

namespace {

// One pair of a table. The text points to a literal, so it stays valid for the whole run.
struct EnumText {
  LONG value;
  const wchar_t* text;
};

// The row count is deduced from the array, so a new row needs no other change. The number is
// searched for, not used as an index, which lets tables start at 1: in kStatusFlag 2 gives
// "warning", while 0 and 9 give the fallback.
template <size_t N>
_bstr_t ValueToText(const EnumText (&table)[N], LONG value, const wchar_t* fallback) {
  for (const EnumText& row : table)
    if (row.value == value) return _bstr_t(row.text);
  return _bstr_t(fallback);
}

// The first row whose text equals the given one, in table order.
template <size_t N>
void TextToValue(const EnumText (&table)[N], const _bstr_t& text, LONG fallback, LONG& value) {
  const std::wstring given = text.wstr();
  for (const EnumText& row : table) {
    if (given == row.text) {
      value = row.value;
      return;
    }
  }
  // Written on a miss too, so the caller's variable never keeps its earlier content.
  value = fallback;
}

// Numbered from 1; 0 has no row and gives the empty text.
const EnumText kCommunicationError[] = {
    {1, L"abort"},   {2, L"noConnection"},      {3, L"invalidCommunicationReference"},
    {4, L"notSupportedFeature"}, {5, L"busy"},  {6, L"noParallelServices"},
    {7, L"timeout"}, {8, L"noPendingRequest"},  {9, L"dtmSpecific"},
    {10, L"unknownError"}, {11, L"sequenceTimeExpired"},
};

// Row 0 is not the fallback: 0 gives "messageExclamation", but an unknown number such as 9 gives
// "messageInformation", the word of 1.
const EnumText kMessageType[] = {
    {0, L"messageExclamation"}, {1, L"messageInformation"}, {2, L"messageQuestion"}, {3, L"messageStop"},
};

// Here too the fallback is the word of 1, "buttonsOk", and not that of row 0.
const EnumText kMessageButtons[] = {
    {0, L"buttonsAbortRetryIgnore"}, {1, L"buttonsOk"},    {2, L"buttonsOkCancel"},
    {3, L"buttonsRetryCancel"},      {4, L"buttonsYesNo"}, {5, L"buttonsYesNoCancel"},
};

// The same button has another number in kResultButton: "buttonOk" is 3 here and 4 there. A value
// of one table must not be looked up in the other.
const EnumText kDefaultButton[] = {
    {0, L"buttonAbort"},  {1, L"buttonRetry"}, {2, L"buttonIgnore"}, {3, L"buttonOk"},
    {4, L"buttonCancel"}, {5, L"buttonYes"},   {6, L"buttonNo"},
};

// The answer numbering is the default-button numbering plus one, with 0 for no button.
const EnumText kResultButton[] = {
    {0, L"nobutton"},    {1, L"buttonAbort"},  {2, L"buttonRetry"}, {3, L"buttonIgnore"},
    {4, L"buttonOk"},    {5, L"buttonCancel"}, {6, L"buttonYes"},   {7, L"buttonNo"},
};

// Used in both directions with 0 as the common fallback, so an unknown value does not survive a
// round trip: 9 becomes "notSupported", which reads back as 0.
const EnumText kOperationPhase[] = {
    {0, L"notSupported"}, {1, L"engineering"}, {2, L"commissioning"}, {3, L"runtime"}, {4, L"service"},
};

const EnumText kUserLevel[] = {
    {0, L"observer"}, {1, L"operator"}, {2, L"maintenance"}, {3, L"planningEngineer"},
};

const EnumText kDataSetState[] = {
    {0, L"default"}, {1, L"validModified"}, {2, L"invalidModified"}, {3, L"allDataLoaded"},
};

// An unknown number is reported as the lower of the two versions.
const EnumText kFdtVersion[] = {
    {0, L"Fdt 1.2"}, {1, L"Fdt 1.2.1"},
};

// FdtDeviceGraphicState_none (3) has no row on purpose of its meaning: it gives the empty text, as
// does every other number outside 0 to 2.
const EnumText kDeviceGraphicState[] = {
    {0, L"device"}, {1, L"diagnosis"}, {2, L"oem"},
};

const EnumText kDocumentClassification[] = {
    {0, L"help"}, {1, L"technicalDocumentation"}, {2, L"orderingInformation"}, {3, L"miscellaneous"},
};

// The 2 that CDeviceType::AddBusCategory takes for both has no row, so both words are obtained by
// converting 0 and 1 separately.
const EnumText kCommunicationType[] = {
    {0, L"supported"}, {1, L"required"},
};

const EnumText kLevelOfSupport[] = {
    {0, L"full"}, {1, L"partial"},
};

const EnumText kApplicationId[] = {
    {1, L"fdtAdjustSetValue"},       {2, L"fdtAssetManagement"},  {3, L"fdtAuditTrail"},
    {4, L"fdtConfiguration"},        {5, L"fdtDiagnosis"},        {6, L"fdtForce"},
    {7, L"fdtManagement"},           {8, L"fdtObserve"},          {9, L"fdtOfflineCompare"},
    {10, L"fdtOfflineParameterize"}, {11, L"fdtOnlineCompare"},   {12, L"fdtOnlineParameterize"},
    {13, L"fdtIdentify"},            {14, L"fdtCalibration"},     {15, L"fdtMainOperation"},
    {16, L"fdtNetworkManagement"},
};

const EnumText kDataType[] = {
    {1, L"byte"},          {2, L"float"},        {3, L"double"},    {4, L"int"},
    {5, L"unsigned"},      {6, L"enumerator"},   {7, L"bitEnumerator"}, {8, L"index"},
    {9, L"ascii"},         {10, L"packedAscii"}, {11, L"password"}, {12, L"bitString"},
    {13, L"hexString"},    {14, L"date"},        {15, L"time"},     {16, L"dateAndTime"},
    {17, L"duration"},     {18, L"binary"},      {19, L"structured"}, {20, L"dtmSpecific"},
};

// CDocumentation::AddDocumentVariable leaves 0 out before it calls; a direct call with 0 gives the
// empty text.
const EnumText kStatusFlag[] = {
    {1, L"ok"}, {2, L"warning"}, {3, L"error"}, {4, L"invalid"},
};

// There is no row 0. The fallback of StringToLogLevel is therefore 1, a real level.
const EnumText kLogLevel[] = {
    {1, L"LOG_LEVEL_ERROR"}, {2, L"LOG_LEVEL_WARNING"}, {3, L"LOG_LEVEL_INFO"},
    {4, L"LOG_LEVEL_TRACE"}, {5, L"LOG_LEVEL_LIBRARY_TRACE"},
};

}  // namespace

// The fallbacks are of two kinds. An empty text lets the caller notice an unknown number; a word
// of the table, as for message type or user level, always gives a usable document value but hides
// that the number was unknown.
_bstr_t FdtCommunicationErrorToString(LONG value) { return ValueToText(kCommunicationError, value, L""); }
_bstr_t FdtMessageTypeToString(LONG value) { return ValueToText(kMessageType, value, L"messageInformation"); }
_bstr_t FdtMessageButtonsToString(LONG value) { return ValueToText(kMessageButtons, value, L"buttonsOk"); }
_bstr_t FdtDefaultButtonToString(LONG value) { return ValueToText(kDefaultButton, value, L""); }
_bstr_t FdtOperationPhaseToString(LONG value) { return ValueToText(kOperationPhase, value, L"notSupported"); }
_bstr_t FdtUserLevelToString(LONG value) { return ValueToText(kUserLevel, value, L"observer"); }
_bstr_t FdtDataSetStateToString(LONG value) { return ValueToText(kDataSetState, value, L"default"); }
_bstr_t FdtVersionToString(LONG value) { return ValueToText(kFdtVersion, value, L"Fdt 1.2"); }
_bstr_t FdtDeviceGraphicStateToString(LONG value) { return ValueToText(kDeviceGraphicState, value, L""); }
_bstr_t FdtDocumentClassificationToString(LONG value) { return ValueToText(kDocumentClassification, value, L""); }
_bstr_t FdtCommunicationTypeToString(LONG value) { return ValueToText(kCommunicationType, value, L""); }
_bstr_t FdtLevelOfSupportToString(LONG value) { return ValueToText(kLevelOfSupport, value, L""); }
_bstr_t FdtApplicationIdToString(LONG value) { return ValueToText(kApplicationId, value, L""); }
_bstr_t FdtDataTypeToString(LONG value) { return ValueToText(kDataType, value, L""); }
_bstr_t FdtStatusFlagToString(LONG value) { return ValueToText(kStatusFlag, value, L""); }

void StringToFdtOperationPhase(const _bstr_t& text, LONG& value) {
  // "notSupported" is not a phase a document asks for: it falls to 0 with every other text.
  TextToValue(kOperationPhase, text, 0, value);
}
// An unknown level gives 0, the same as "observer", and so never one of the other levels.
void StringToFdtUserLevel(const _bstr_t& text, LONG& value) { TextToValue(kUserLevel, text, 0, value); }
void StringToFdtDataSetState(const _bstr_t& text, LONG& value) { TextToValue(kDataSetState, text, 0, value); }
// "buttonOk" gives 4. "nobutton" and any unknown text, such as "buttonok" in lower case, both give
// 0 and cannot be told apart.
void StringToFdtResultButton(const _bstr_t& text, LONG& value) { TextToValue(kResultButton, text, 0, value); }
// A text that matches no row gives the same level as "LOG_LEVEL_ERROR"; "LOG_LEVEL_INFO" gives 3,
// "log_level_info" gives 1.
void StringToLogLevel(const _bstr_t& text, LONG& value) { TextToValue(kLogLevel, text, 1, value); }
