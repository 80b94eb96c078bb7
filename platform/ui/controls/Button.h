// The system "BUTTON" class (registered when the platform library loads, CS_GLOBALCLASS and
// CS_DBLCLKS): push, default push, auto check box and auto radio button, with text or an image.
#pragma once

#include "platform/ui/dialogs/Dialogs.h"

#define WC_BUTTONW L"BUTTON"

#define BS_CHECKBOX 0x00000002u
#define BS_AUTOCHECKBOX 0x00000003u
#define BS_RADIOBUTTON 0x00000004u
#define BS_AUTORADIOBUTTON 0x00000009u
#define BS_ICON 0x00000040u
#define BS_BITMAP 0x00000080u

#define BM_GETIMAGE 0x00F6u
#define BM_SETIMAGE 0x00F7u
#define BST_PUSHED 0x0004u
#define BST_FOCUS 0x0008u

namespace platform::ui {
// Registers "BUTTON" (done once when the library loads; further calls do nothing).
PLATFORM_API void RegisterButtonClass();
}  // namespace platform::ui
