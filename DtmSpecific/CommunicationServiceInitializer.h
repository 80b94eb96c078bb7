// The device's upload and download lists: the parameters an upload reads from the device, in
// reading order, and the parameters a download writes to it, in writing order. The command table
// decides which command each entry sends; each entry stands for one command and transaction, so
// walking a list sends each of them once and fills the other parameters of its reply or request.
#pragma once

#include <span>

#include "platform/win32/WinTypes.h"

extern const std::span<const ULONG> kUploadList;    // 71 ids
extern const std::span<const ULONG> kDownloadList;  // 65 ids
