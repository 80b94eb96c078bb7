// The words that FDT documents use for their enumerations, and the values the DTM works with.
// Texts are compared exactly (case-sensitive, no trimming). No function fails on its input: a
// value or text outside a table gives that table's fallback.
#pragma once

#include "platform/com/Bstr.h"

// Value to document text.
_bstr_t FdtCommunicationErrorToString(LONG value);      // 1 "abort" ... 11; else ""
_bstr_t FdtMessageTypeToString(LONG value);             // else "messageInformation"
_bstr_t FdtMessageButtonsToString(LONG value);          // else "buttonsOk"
_bstr_t FdtDefaultButtonToString(LONG value);           // 0 "buttonAbort" ... 6; else ""
_bstr_t FdtOperationPhaseToString(LONG value);          // else "notSupported"
_bstr_t FdtUserLevelToString(LONG value);               // else "observer"
_bstr_t FdtDataSetStateToString(LONG value);            // else "default"
_bstr_t FdtVersionToString(LONG value);                 // else "Fdt 1.2"
_bstr_t FdtDeviceGraphicStateToString(LONG value);      // else ""
_bstr_t FdtDocumentClassificationToString(LONG value);  // else ""
_bstr_t FdtCommunicationTypeToString(LONG value);       // else ""
_bstr_t FdtLevelOfSupportToString(LONG value);          // else ""
_bstr_t FdtApplicationIdToString(LONG value);           // 1 ... 16; else ""
_bstr_t FdtDataTypeToString(LONG value);                // 1 ... 20; else ""
_bstr_t FdtStatusFlagToString(LONG value);              // 1 ... 4; else ""

// Document text to value; the value is written into the caller's variable.
void StringToFdtOperationPhase(const _bstr_t& text, LONG& value);  // else 0
void StringToFdtUserLevel(const _bstr_t& text, LONG& value);       // else 0
void StringToFdtDataSetState(const _bstr_t& text, LONG& value);    // else 0
void StringToFdtResultButton(const _bstr_t& text, LONG& value);    // "buttonAbort" 1 ...; else 0
void StringToLogLevel(const _bstr_t& text, LONG& value);           // "LOG_LEVEL_ERROR" 1 ...; else 1
