// Exports of the library that the module tests load.
#include "platform/win32/Module.h"

extern "C" PLATFORM_API int ProbeAnswer() { return 42; }

// The handle the library finds for itself.
extern "C" PLATFORM_API HMODULE ProbeOwnModule() { return platform::ThisModule(); }
