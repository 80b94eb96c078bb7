// The system "EDIT" class, single line (registered when the platform library loads,
// CS_GLOBALCLASS and CS_DBLCLKS): typing with a caret and a selection, a length limit, the modify
// flag, a one-step undo that toggles, read-only fields, horizontal scrolling and the clipboard
// commands, with the notifications a user's typing gives on Windows.
#pragma once

#include "platform/ui/dialogs/Dialogs.h"

#define WC_EDITW L"EDIT"

#define ES_LEFT 0x0000u
#define ES_UPPERCASE 0x0008u
#define ES_AUTOHSCROLL 0x0080u
#define ES_NOHIDESEL 0x0100u
#define ES_READONLY 0x0800u

#define EM_GETSEL 0x00B0u
#define EM_SETSEL 0x00B1u
#define EM_SCROLLCARET 0x00B7u
#define EM_GETMODIFY 0x00B8u
#define EM_SETMODIFY 0x00B9u
#define EM_REPLACESEL 0x00C2u
#define EM_LIMITTEXT 0x00C5u
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_CANUNDO 0x00C6u
#define EM_UNDO 0x00C7u
#define EM_EMPTYUNDOBUFFER 0x00CDu
#define EM_SETREADONLY 0x00CFu
#define EM_GETLIMITTEXT 0x00D5u

#define WM_CUT 0x0300u
#define WM_COPY 0x0301u
#define WM_PASTE 0x0302u
#define WM_CLEAR 0x0303u
#define WM_UNDO 0x0304u

#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_ERRSPACE 0x0500
#define EN_MAXTEXT 0x0501

namespace platform::ui {
// Registers "EDIT" (done once when the library loads; further calls do nothing).
PLATFORM_API void RegisterEditClass();
}  // namespace platform::ui
