// Registers an in-process server as an installer does: loads the library and calls its
// DllRegisterServer, which writes its classes into the registry file of the process.
#pragma once

#include <string>

#include "platform/com/ComApi.h"

namespace frame {

// S_OK when the library registered its classes; the load's or DllRegisterServer's HRESULT else
// (E_NOINTERFACE for a library without DllRegisterServer).
HRESULT RegisterServer(const std::string& libraryPath);

}  // namespace frame
