// The FDT type library's text aliases, its fixed identifiers (library, bus categories, component
// categories) and the values of the FDT enumerations the DTM works with.
#pragma once

#include "platform/com/Guid.h"

// Aliases of BSTR. A UUID text has no braces and is compared case-insensitively; an XML document
// is the text of a whole document; an XPath names the root tag "FDT".
typedef BSTR FdtUUIDString;
typedef BSTR FdtXmlDocument;
typedef BSTR FdtXPath;

// The FDT type library ("Fdt100"); FDT 1.2.1 is its version 1.20100.
inline constexpr GUID LIBID_Fdt100 = MakeGuid("036D1471-387B-11D4-86E1-00E0987270B9");
inline constexpr WORD FdtTypeLibMajorVersion = 1;
inline constexpr WORD FdtTypeLibMinorVersion = 20100;

// The alias ids of the three text types.
inline constexpr GUID GUID_FdtUUIDString = MakeGuid("036D1472-387B-11D4-86E1-00E0987270B9");
inline constexpr GUID GUID_FdtXmlDocument = MakeGuid("036D1473-387B-11D4-86E1-00E0987270B9");
inline constexpr GUID GUID_FdtXPath = MakeGuid("036D1474-387B-11D4-86E1-00E0987270B9");

// Protocol ids (bus categories). As texts they are written in upper case without braces and
// compared without regard to case.
#define FDT_HART_PROTOCOL_ID L"036D1498-387B-11D4-86E1-00E0987270B9"
inline constexpr wchar_t FdtHartProtocolId[] = FDT_HART_PROTOCOL_ID;
inline constexpr GUID GUID_FdtHartProtocol = MakeGuid("036D1498-387B-11D4-86E1-00E0987270B9");
inline constexpr GUID GUID_FdtProfibusDPV1Protocol = MakeGuid("036D1499-387B-11D4-86E1-00E0987270B9");
inline constexpr GUID GUID_FdtProfibusDPV0Protocol = MakeGuid("036D1497-387B-11D4-86E1-00E0987270B9");

// Component categories.
inline constexpr GUID CATID_FdtDtm = MakeGuid("036D1490-387B-11D4-86E1-00E0987270B9");
inline constexpr GUID CATID_FdtDevice = MakeGuid("036D1491-387B-11D4-86E1-00E0987270B9");
inline constexpr GUID CATID_FdtModule = MakeGuid("036D1492-387B-11D4-86E1-00E0987270B9");
inline constexpr GUID CATID_FdtChannel = MakeGuid("036D1493-387B-11D4-86E1-00E0987270B9");
inline constexpr GUID CATID_FdtCommunication = MakeGuid("036D1494-387B-11D4-86E1-00E0987270B9");
inline constexpr GUID CATID_FdtPresentationActiveX = MakeGuid("036D1495-387B-11D4-86E1-00E0987270B9");
inline constexpr GUID CATID_FdtIncludedPresentation = MakeGuid("036D1496-387B-11D4-86E1-00E0987270B9");
// The HART bus category is also the component category "FDT fieldbus HART".
inline constexpr GUID CATID_FdtFieldbusHart = GUID_FdtHartProtocol;

// The FDT enumerations as 32-bit values. Each constant is the enumeration's name, "_" and the
// word that the FDT documents write for it (the texts themselves are converted in documents/).
enum FdtCommunicationError : LONG {
  FdtCommunicationError_none = 0,  // no error: the empty text
  FdtCommunicationError_abort = 1,
  FdtCommunicationError_noConnection = 2,
  FdtCommunicationError_invalidCommunicationReference = 3,
  FdtCommunicationError_notSupportedFeature = 4,
  FdtCommunicationError_busy = 5,
  FdtCommunicationError_noParallelServices = 6,
  FdtCommunicationError_timeout = 7,
  FdtCommunicationError_noPendingRequest = 8,
  FdtCommunicationError_dtmSpecific = 9,
  FdtCommunicationError_unknownError = 10,
  FdtCommunicationError_sequenceTimeExpired = 11,
};

enum FdtMessageType : LONG {
  FdtMessageType_messageExclamation = 0,
  FdtMessageType_messageInformation = 1,
  FdtMessageType_messageQuestion = 2,
  FdtMessageType_messageStop = 3,
};

enum FdtMessageButtons : LONG {
  FdtMessageButtons_buttonsAbortRetryIgnore = 0,
  FdtMessageButtons_buttonsOk = 1,
  FdtMessageButtons_buttonsOkCancel = 2,
  FdtMessageButtons_buttonsRetryCancel = 3,
  FdtMessageButtons_buttonsYesNo = 4,
  FdtMessageButtons_buttonsYesNoCancel = 5,
};

enum FdtDefaultButton : LONG {
  FdtDefaultButton_buttonAbort = 0,
  FdtDefaultButton_buttonRetry = 1,
  FdtDefaultButton_buttonIgnore = 2,
  FdtDefaultButton_buttonOk = 3,
  FdtDefaultButton_buttonCancel = 4,
  FdtDefaultButton_buttonYes = 5,
  FdtDefaultButton_buttonNo = 6,
};

// The answer of a user message: the default-button numbering plus one, 0 for no button.
enum FdtResultButton : LONG {
  FdtResultButton_nobutton = 0,
  FdtResultButton_buttonAbort = 1,
  FdtResultButton_buttonRetry = 2,
  FdtResultButton_buttonIgnore = 3,
  FdtResultButton_buttonOk = 4,
  FdtResultButton_buttonCancel = 5,
  FdtResultButton_buttonYes = 6,
  FdtResultButton_buttonNo = 7,
};

enum FdtOperationPhase : LONG {
  FdtOperationPhase_notSupported = 0,
  FdtOperationPhase_engineering = 1,
  FdtOperationPhase_commissioning = 2,
  FdtOperationPhase_runtime = 3,
  FdtOperationPhase_service = 4,
};

enum FdtUserLevel : LONG {
  FdtUserLevel_observer = 0,
  FdtUserLevel_operator = 1,
  FdtUserLevel_maintenance = 2,
  FdtUserLevel_planningEngineer = 3,
};

enum FdtDataSetState : LONG {
  FdtDataSetState_default = 0,
  FdtDataSetState_validModified = 1,
  FdtDataSetState_invalidModified = 2,
  FdtDataSetState_allDataLoaded = 3,
};

// The frame's FDT version.
enum FdtVersion : LONG {
  FdtVersion_Fdt_1_2 = 0,    // "Fdt 1.2"
  FdtVersion_Fdt_1_2_1 = 1,  // "Fdt 1.2.1"
};

enum FdtDeviceGraphicState : LONG {
  FdtDeviceGraphicState_device = 0,
  FdtDeviceGraphicState_diagnosis = 1,
  FdtDeviceGraphicState_oem = 2,
};

enum FdtDocumentClassification : LONG {
  FdtDocumentClassification_help = 0,
  FdtDocumentClassification_technicalDocumentation = 1,
  FdtDocumentClassification_orderingInformation = 2,
  FdtDocumentClassification_miscellaneous = 3,
};

enum FdtCommunicationType : LONG {
  FdtCommunicationType_supported = 0,
  FdtCommunicationType_required = 1,
};

enum FdtLevelOfSupport : LONG {
  FdtLevelOfSupport_full = 0,
  FdtLevelOfSupport_partial = 1,
};

enum FdtApplicationId : LONG {
  FdtApplicationId_none = 0,  // the empty text
  FdtApplicationId_fdtAdjustSetValue = 1,
  FdtApplicationId_fdtAssetManagement = 2,
  FdtApplicationId_fdtAuditTrail = 3,
  FdtApplicationId_fdtConfiguration = 4,
  FdtApplicationId_fdtDiagnosis = 5,
  FdtApplicationId_fdtForce = 6,
  FdtApplicationId_fdtManagement = 7,
  FdtApplicationId_fdtObserve = 8,
  FdtApplicationId_fdtOfflineCompare = 9,
  FdtApplicationId_fdtOfflineParameterize = 10,
  FdtApplicationId_fdtOnlineCompare = 11,
  FdtApplicationId_fdtOnlineParameterize = 12,
  FdtApplicationId_fdtIdentify = 13,
  FdtApplicationId_fdtCalibration = 14,
  FdtApplicationId_fdtMainOperation = 15,
  FdtApplicationId_fdtNetworkManagement = 16,
};

enum FdtDataType : LONG {
  FdtDataType_none = 0,  // the empty text
  FdtDataType_byte = 1,
  FdtDataType_float = 2,
  FdtDataType_double = 3,
  FdtDataType_int = 4,
  FdtDataType_unsigned = 5,
  FdtDataType_enumerator = 6,
  FdtDataType_bitEnumerator = 7,
  FdtDataType_index = 8,
  FdtDataType_ascii = 9,
  FdtDataType_packedAscii = 10,
  FdtDataType_password = 11,
  FdtDataType_bitString = 12,
  FdtDataType_hexString = 13,
  FdtDataType_date = 14,
  FdtDataType_time = 15,
  FdtDataType_dateAndTime = 16,
  FdtDataType_duration = 17,
  FdtDataType_binary = 18,
  FdtDataType_structured = 19,
  FdtDataType_dtmSpecific = 20,
};

enum FdtStatusFlag : LONG {
  FdtStatusFlag_none = 0,  // the empty text
  FdtStatusFlag_ok = 1,
  FdtStatusFlag_warning = 2,
  FdtStatusFlag_error = 3,
  FdtStatusFlag_invalid = 4,
};
