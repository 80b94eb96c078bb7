// OLE Automation and COM support: text, values, dispatch, errors and smart pointers.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/CodePage.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComError.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Format.h"
#include "platform/com/Guid.h"
#include "platform/com/OleDate.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Unknown.h"
#include "platform/win32/Utf16.h"
#include "platform/com/Variant.h"
#include "platform/win32/WinTypes.h"
