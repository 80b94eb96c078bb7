// The "tooltips_class32" control (registered when the platform library loads, CS_GLOBALCLASS).
//
// A tip is always a topmost WS_POPUP window owned by the window given as its parent (GetParent
// answers that owner, as for any pop-up); it is never activated and lets the mouse through
// (WM_NCHITTEST answers HTTRANSPARENT). Mouse input reaches it only through TTM_RELAYEVENT: a
// relayed WM_MOUSEMOVE over a tool (TTF_IDISHWND: the tool window, uId, or one of its
// descendants; otherwise the rectangle of the tool in hwnd's client area) starts the initial
// delay, and a pointer that stays still for it shows the tip; moving to another tool while a tip
// shows takes the reshow delay instead. A relayed button down, leaving the tools, TTM_POP,
// TTM_ACTIVATE(FALSE) and the auto-pop delay hide it; a tip hidden so stays hidden until the
// pointer goes to another tool. Without TTS_ALWAYSTIP tips show only while the tool's top-level
// window is the active window. Delays: initial GetDoubleClickTime(), auto-pop ten times that,
// reshow a fifth.
//
// The tool's window (TOOLINFOW::hwnd) gets WM_NOTIFY: TTN_GETDISPINFOW each time a
// LPSTR_TEXTCALLBACKW tool's tip is about to show (or its text is asked for), TTN_SHOW before a
// tip shows and TTN_POP before it hides. The tip sits below the pointer, inside the work area of
// the monitor of the point; TTM_SETMAXTIPWIDTH wraps the text at word breaks. TTS_BALLOON draws
// a rounded body with a stem towards the point; the corners outside the body show what was on
// the screen under the tip when it appeared (there are no window regions here).
//
// Not built (nothing uses them): TTF_SUBCLASS, TTF_CENTERTIP, TTF_TRANSPARENT, tracking tips,
// titles, margins and colours set by message.
#pragma once

#include "platform/ui/controls/CommCtrl.h"
