/*
 * Checks the conversions between the numbers of the enumerations and their texts from tables. One
 * test goes from value to text and one from text to value; each runs the rows of a table and then
 * inputs outside it, which must give the fallback. The last test chains the two directions, so
 * that a value has to survive being written and read back. The tests share only the row type and
 * the two function types.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/FdtEnumerations.h"

namespace {

using ToText = _bstr_t (*)(LONG);
using ToValue = void (*)(const _bstr_t&, LONG&);

// Read in both directions: the value is the input and the text the expectation in the first test,
// and the other way round in the second.
struct Row {
  LONG value;
  const wchar_t* text;
};

// One conversion with its table. The fallback is either empty or the text of a regular value, such
// as messageInformation for message type 4; in the second case the text does not show that the
// value was unknown.
struct ValueToTextCase {
  const char* name;
  ToText convert;
  std::vector<Row> rows;        // every value of the enumeration
  const wchar_t* fallback;      // the text of values outside the table
  std::vector<LONG> outside;    // values that take the fallback
};

// The values outside lie next to the ends of the table: a table from 1 to 11 is tried with 0 and
// 12, one from 0 to 3 with 4. A value added to an enumeration therefore has to be added here and
// taken out of the outside list.
TEST(FdtEnumerations, ValueToText) {
  const ValueToTextCase cases[] = {
      {"FdtCommunicationError", FdtCommunicationErrorToString,
       {{1, L"abort"}, {2, L"noConnection"}, {3, L"invalidCommunicationReference"}, {4, L"notSupportedFeature"},
        {5, L"busy"}, {6, L"noParallelServices"}, {7, L"timeout"}, {8, L"noPendingRequest"}, {9, L"dtmSpecific"},
        {10, L"unknownError"}, {11, L"sequenceTimeExpired"}},
       L"", {0, 12, -1}},
      {"FdtMessageType", FdtMessageTypeToString,
       {{0, L"messageExclamation"}, {1, L"messageInformation"}, {2, L"messageQuestion"}, {3, L"messageStop"}},
       L"messageInformation", {4, -1, 100}},
      {"FdtMessageButtons", FdtMessageButtonsToString,
       {{0, L"buttonsAbortRetryIgnore"}, {1, L"buttonsOk"}, {2, L"buttonsOkCancel"}, {3, L"buttonsRetryCancel"},
        {4, L"buttonsYesNo"}, {5, L"buttonsYesNoCancel"}},
       L"buttonsOk", {6, -1}},
      {"FdtDefaultButton", FdtDefaultButtonToString,
       {{0, L"buttonAbort"}, {1, L"buttonRetry"}, {2, L"buttonIgnore"}, {3, L"buttonOk"}, {4, L"buttonCancel"},
        {5, L"buttonYes"}, {6, L"buttonNo"}},
       L"", {7, -1}},
      {"FdtOperationPhase", FdtOperationPhaseToString,
       {{0, L"notSupported"}, {1, L"engineering"}, {2, L"commissioning"}, {3, L"runtime"}, {4, L"service"}},
       L"notSupported", {5, -1}},
      {"FdtUserLevel", FdtUserLevelToString,
       {{0, L"observer"}, {1, L"operator"}, {2, L"maintenance"}, {3, L"planningEngineer"}}, L"observer", {4, -1}},
      {"FdtDataSetState", FdtDataSetStateToString,
       {{0, L"default"}, {1, L"validModified"}, {2, L"invalidModified"}, {3, L"allDataLoaded"}}, L"default", {4, -1}},
      {"FdtVersion", FdtVersionToString, {{0, L"Fdt 1.2"}, {1, L"Fdt 1.2.1"}}, L"Fdt 1.2", {2, -1}},
      {"FdtDeviceGraphicState", FdtDeviceGraphicStateToString, {{0, L"device"}, {1, L"diagnosis"}, {2, L"oem"}}, L"", {3, -1}},
      {"FdtDocumentClassification", FdtDocumentClassificationToString,
       {{0, L"help"}, {1, L"technicalDocumentation"}, {2, L"orderingInformation"}, {3, L"miscellaneous"}}, L"", {4, -1}},
      {"FdtCommunicationType", FdtCommunicationTypeToString, {{0, L"supported"}, {1, L"required"}}, L"", {2, -1}},
      {"FdtLevelOfSupport", FdtLevelOfSupportToString, {{0, L"full"}, {1, L"partial"}}, L"", {2, -1}},
      {"FdtApplicationId", FdtApplicationIdToString,
       {{1, L"fdtAdjustSetValue"}, {2, L"fdtAssetManagement"}, {3, L"fdtAuditTrail"}, {4, L"fdtConfiguration"},
        {5, L"fdtDiagnosis"}, {6, L"fdtForce"}, {7, L"fdtManagement"}, {8, L"fdtObserve"}, {9, L"fdtOfflineCompare"},
        {10, L"fdtOfflineParameterize"}, {11, L"fdtOnlineCompare"}, {12, L"fdtOnlineParameterize"}, {13, L"fdtIdentify"},
        {14, L"fdtCalibration"}, {15, L"fdtMainOperation"}, {16, L"fdtNetworkManagement"}},
       L"", {0, 17, -1}},
      {"FdtDataType", FdtDataTypeToString,
       {{1, L"byte"}, {2, L"float"}, {3, L"double"}, {4, L"int"}, {5, L"unsigned"}, {6, L"enumerator"},
        {7, L"bitEnumerator"}, {8, L"index"}, {9, L"ascii"}, {10, L"packedAscii"}, {11, L"password"},
        {12, L"bitString"}, {13, L"hexString"}, {14, L"date"}, {15, L"time"}, {16, L"dateAndTime"},
        {17, L"duration"}, {18, L"binary"}, {19, L"structured"}, {20, L"dtmSpecific"}},
       L"", {0, 21, -1}},
      {"FdtStatusFlag", FdtStatusFlagToString, {{1, L"ok"}, {2, L"warning"}, {3, L"error"}, {4, L"invalid"}}, L"", {0, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Row& row : c.rows) EXPECT_EQ(row.text, c.convert(row.value).wstr()) << row.value;
    // No conversion may fail for an unknown number; it has to return the fallback text.
    for (LONG value : c.outside) EXPECT_EQ(c.fallback, c.convert(value).wstr()) << value;
  }
}

// The reverse case. The fallback is a number that a known text can also give, for example 0 for
// observer and for an unknown user level, so a caller cannot tell the two apart from the result.
struct TextToValueCase {
  const char* name;
  ToValue convert;
  std::vector<Row> rows;           // text -> value
  LONG fallback;
  std::vector<const wchar_t*> outside;  // texts that take the fallback
};

// Texts must match exactly: another case, as in Engineering, or a blank before or after the name
// gives the fallback. A log level is matched by its name only, so the text 3 does not become level
// 3 but falls back to 1. The operation phase notSupported stands among the outside texts because
// its value 0 is the fallback anyway.
TEST(FdtEnumerations, TextToValue) {
  const TextToValueCase cases[] = {
      {"StringToFdtOperationPhase", StringToFdtOperationPhase,
       {{1, L"engineering"}, {2, L"commissioning"}, {3, L"runtime"}, {4, L"service"}},
       0, {L"notSupported", L"Engineering", L" engineering", L""}},
      {"StringToFdtUserLevel", StringToFdtUserLevel,
       {{0, L"observer"}, {1, L"operator"}, {2, L"maintenance"}, {3, L"planningEngineer"}},
       0, {L"Operator", L"planningengineer", L""}},
      {"StringToFdtDataSetState", StringToFdtDataSetState,
       {{0, L"default"}, {1, L"validModified"}, {2, L"invalidModified"}, {3, L"allDataLoaded"}},
       0, {L"ValidModified", L"validModified ", L""}},
      {"StringToFdtResultButton", StringToFdtResultButton,
       {{0, L"nobutton"}, {1, L"buttonAbort"}, {2, L"buttonRetry"}, {3, L"buttonIgnore"}, {4, L"buttonOk"},
        {5, L"buttonCancel"}, {6, L"buttonYes"}, {7, L"buttonNo"}},
       0, {L"buttonsOk", L"ButtonOk", L""}},
      {"StringToLogLevel", StringToLogLevel,
       {{1, L"LOG_LEVEL_ERROR"}, {2, L"LOG_LEVEL_WARNING"}, {3, L"LOG_LEVEL_INFO"}, {4, L"LOG_LEVEL_TRACE"},
        {5, L"LOG_LEVEL_LIBRARY_TRACE"}},
       1, {L"3", L"log_level_trace", L"LOG_LEVEL_", L""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Row& row : c.rows) {
      // No table and no fallback contains -99, so a conversion that leaves its output untouched is
      // noticed.
      LONG value = -99;
      c.convert(row.text, value);
      EXPECT_EQ(row.value, value) << row.text;
    }
    for (const wchar_t* text : c.outside) {
      // Set anew for each text, otherwise a result left over from the text before could pass as
      // the fallback.
      LONG value = -99;
      c.convert(text, value);
      EXPECT_EQ(c.fallback, value) << text;
    }
  }
}

// Round trips only where a value and a text really pair both ways.
TEST(FdtEnumerations, RoundTrips) {
  // These three pairs use the same numbers on both sides. Operation phase 0 comes back too: it is
  // written as notSupported, which reads as the fallback 0.
  const struct {
    const char* name;
    ToText toText;
    ToValue toValue;
    std::vector<LONG> values;
  } cases[] = {
      {"user level", FdtUserLevelToString, StringToFdtUserLevel, {0, 1, 2, 3}},
      {"data-set state", FdtDataSetStateToString, StringToFdtDataSetState, {0, 1, 2, 3}},
      {"operation phase", FdtOperationPhaseToString, StringToFdtOperationPhase, {0, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    for (LONG v : c.values) {
      LONG back = -99;
      // The text of the first conversion is the input of the second, so a spelling that differs
      // between the two tables shows up here as a changed value.
      c.toValue(c.toText(v), back);
      EXPECT_EQ(v, back) << c.name << " " << v;
    }
  }
  // A default button and the answer of the same button differ by one.
  for (LONG button = 0; button <= 6; ++button) {
    LONG answer = -99;
    StringToFdtResultButton(FdtDefaultButtonToString(button), answer);
    // The answers have nobutton at 0, which moves the buttons up by one: buttonAbort is 0 as a
    // default button and 1 as an answer, buttonNo is 6 and 7. A number of one kind must not be
    // used as the other without the conversion.
    EXPECT_EQ(button + 1, answer);
  }
}

}  // namespace
