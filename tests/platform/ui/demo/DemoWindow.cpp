/*
 * Makes a modeless dialog from constant templates and runs its messages. The dialog procedure
 * destroys the window on OK or Cancel, so the pump has to cope with a dialog that disappears while
 * messages remain.
 */
#include "demo/DemoWindow.h"

#include "platform/ui/controls/Button.h"
#include "platform/ui/dialogs/Dialogs.h"

namespace uidemo {

namespace {

// WS_GROUP on the first radio button and on Cancel bounds the radio group, so checking one radio
// clears only the other.
const DialogItemTemplate kItems[] = {
    {L"BUTTON", static_cast<WORD>(kPush), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 10, 10, 60, 14, L"&Push"},
    {L"BUTTON", static_cast<WORD>(kCheck), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 10, 32, 80, 12,
     L"&Check box"},
    {L"BUTTON", static_cast<WORD>(kRadioOne), WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0, 10,
     50, 80, 12, L"Radio &one"},
    {L"BUTTON", static_cast<WORD>(kRadioTwo), WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 10, 64, 80, 12, L"Radio &two"},
    {L"BUTTON", static_cast<WORD>(kCancel), WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 0, 110, 10, 60,
     14, L"Cancel"},
};

const DialogTemplate kDemo = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_SETFONT | DS_MODALFRAME | DS_ABSALIGN,
    0,
    20,
    20,
    180,
    84,
    L"MS Shell Dlg",
    8,
    0,
    0,
    L"User interface demo",
    static_cast<int>(sizeof kItems / sizeof kItems[0]),
    kItems,
};

INT_PTR CALLBACK DemoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  // Escape and the close box arrive here too, as IDCANCEL with a high word of 0, which equals
  // BN_CLICKED.
  if (message == WM_COMMAND && (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) && HIWORD(wParam) == BN_CLICKED) {
    DestroyWindow(dialog);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

HWND CreateDemoWindow() { return CreateDialogIndirectParamW(nullptr, &kDemo, nullptr, DemoProc, 0); }

int PumpDemo(HWND demo) {
  int handled = 0;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ++handled;
    // PM_REMOVE has taken the quit message off the queue, so it is posted again for the caller's
    // own loop.
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // An earlier message may have destroyed the dialog; the rest are then dispatched plainly.
    if (IsWindow(demo) && IsDialogMessageW(demo, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return handled;
}

}  // namespace uidemo
