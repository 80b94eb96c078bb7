// The keys with which a user interface asks for the layout of one of the device's menu trees.
// The print key is no ProgID but a class-id text of the DTM's own: the DTM core registers it as the
// user interface of its internal function 200, and the print tree is bound to the same text, so both
// take it from here.
#pragma once

// The online user interface's ProgID.
inline constexpr wchar_t kOnlineMenuKey[] = L"ValvePosDtm.Online.UICtrl";
// The internal print function's user interface.
inline constexpr wchar_t kPrintMenuKey[] = L"{5D3A9E21-7B4C-4E8F-A1D6-3C2B8F907E14}";
// The offline user interface's ProgID.
inline constexpr wchar_t kOfflineMenuKey[] = L"MXT310Offline.UICtrl";
