// The names of message numbers and notification codes (internal, for the message log).
#pragma once

#include <string>

#include "platform/win32/WinTypes.h"

namespace platform::ui {

// "WM_SIZE"; a number the platform does not name as "0x%04X".
std::wstring MessageNameOf(UINT message);
// A WM_COMMAND notification code of a control of the class ("EDIT", "BUTTON", "COMBOBOX",
// "STATIC", "LISTBOX"): "EN_KILLFOCUS"; an unknown one as "code=0x..".
std::wstring CommandCodeName(const std::wstring& senderClass, WORD code);
// A WM_NOTIFY code: "NM_CLICK"; an unknown one as "code=<signed number>".
std::wstring NotifyCodeName(UINT code);
// A virtual key: 'A' for letters and digits, "VK_TAB" for the named ones, else "vk=0x.."
std::wstring KeyName(UINT vk);
// A character of WM_CHAR: 'A' when printable, else its number.
std::wstring CharacterName(UINT character);

}  // namespace platform::ui
