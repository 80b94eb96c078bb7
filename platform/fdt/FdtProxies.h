// Registration of the cross-thread proxies of the frame extensions under their ids in use.
#pragma once

namespace platform::fdt {
// Registers the proxies of IFrameScanEvents and IFrameNavigation under the ids now in use.
void RegisterFrameExtensionProxies();
}  // namespace platform::fdt
