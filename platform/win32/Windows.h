// Everything of the Win32 stand-in in one include, as the system's code expects of <windows.h>.
#pragma once

#include "platform/win32/WinTypes.h"
#include "platform/win32/BaseTypes.h"
#include "platform/win32/DebugOutput.h"
#include "platform/win32/Files.h"
#include "platform/win32/Hooks.h"
#include "platform/win32/HtmlHelp.h"
#include "platform/win32/Input.h"
#include "platform/win32/Messages.h"
#include "platform/win32/MultimediaTimer.h"
#include "platform/win32/Painting.h"
#include "platform/win32/ShellFolders.h"
#include "platform/win32/TextCase.h"
#include "platform/win32/Synchronization.h"
#include "platform/win32/Threads.h"
#include "platform/win32/Time.h"
#include "platform/win32/Version.h"
#include "platform/win32/WinError.h"
#include "platform/win32/Window.h"
#include "platform/win32/WindowTimers.h"
#include "platform/win32/WindowTypes.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/gdi/Gdi.h"
#if __has_include("platform/win32/Module.h")
#include "platform/win32/Module.h"
#endif
