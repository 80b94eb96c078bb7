// The numbers the DTM core's files share: the kinds of the core's requests, the ids of its two
// memories and of the parameters it watches, and what the user interfaces hear of uploads and
// downloads.
#pragma once

#include "platform/win32/Windows.h"

namespace core_codes {

// The kinds of CommandRequest.
constexpr LONG kUploadRequest = 0;
constexpr LONG kDownloadRequest = 1;
constexpr LONG kIdentityCheckRequest = 2;
constexpr LONG kEditSessionRequest = 3;
constexpr LONG kPrintRequest = 4;
constexpr LONG kMethodRequest = 5;
constexpr LONG kHoldCommunicationRequest = 6;
constexpr LONG kReleaseCommunicationRequest = 7;
constexpr LONG kCloseConnectionRequest = 8;
constexpr LONG kTagChangedRequest = 9;
constexpr LONG kModeUpdatersRequest = 10;

constexpr ULONG kOfflineMemoryId = 1;
constexpr ULONG kOnlineMemoryId = 2;
constexpr ULONG kInstrumentModeId = 87;

// The acceptance (500, 501) and the end (502, 503) of a download and an upload, the end with its
// outcome.
constexpr LONG kDownloadAcceptedCode = 500;
constexpr LONG kUploadAcceptedCode = 501;
constexpr LONG kDownloadEndedCode = 502;
constexpr LONG kUploadEndedCode = 503;
constexpr wchar_t kSuccess[] = L"Success";
constexpr wchar_t kError[] = L"Error";
constexpr wchar_t kCanceled[] = L"Canceled";

}  // namespace core_codes
