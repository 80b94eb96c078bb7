// Everything of platform/fdt: the FDT interfaces and types, the shared interfaces of the support
// library's and the VANTREL type libraries, the two frame extensions and their dispatch
// description.
#pragma once

#include "platform/fdt/DtmPelliumLib.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/fdt/FdtTypes.h"
#include "platform/fdt/FrameExtensions.h"
#include "platform/fdt/InterfaceDescription.h"
#include "platform/fdt/VantrelLib.h"
