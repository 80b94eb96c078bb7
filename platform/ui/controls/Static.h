// The system "STATIC" class (registered when the platform library loads, CS_GLOBALCLASS and
// CS_DBLCLKS): text labels (left, centred, right, with '&' prefixes and an end ellipsis), icons,
// bitmaps and etched separators, with the click notifications of SS_NOTIFY.
#pragma once

#include "platform/ui/dialogs/Dialogs.h"

#define WC_STATICW L"STATIC"

#define SS_LEFT 0x00000000u
#define SS_CENTER 0x00000001u
#define SS_RIGHT 0x00000002u
#define SS_ICON 0x00000003u
#define SS_BITMAP 0x0000000Eu
#define SS_ETCHEDHORZ 0x00000010u
#define SS_ETCHEDVERT 0x00000011u
#define SS_TYPEMASK 0x0000001Fu
#define SS_REALSIZECONTROL 0x00000040u
#define SS_NOPREFIX 0x00000080u
#define SS_NOTIFY 0x00000100u
#define SS_CENTERIMAGE 0x00000200u
#define SS_ENDELLIPSIS 0x00004000u

#define STM_SETICON 0x0170u
#define STM_GETICON 0x0171u
#define STM_SETIMAGE 0x0172u
#define STM_GETIMAGE 0x0173u

#define STN_CLICKED 0
#define STN_DBLCLK 1
#define STN_ENABLE 2
#define STN_DISABLE 3

namespace platform::ui {
// Registers "STATIC" (done once when the library loads; further calls do nothing).
PLATFORM_API void RegisterStaticClass();
}  // namespace platform::ui
