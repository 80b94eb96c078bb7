/*
 * Holds the two process-wide interface ids and changes them on request. The setters, whether given
 * an id or a valid text, end in the first Configure, which stores the id and then registers the
 * proxies again.
 */
#include "platform/fdt/FrameExtensions.h"

#include "platform/fdt/FdtProxies.h"

PLATFORM_API IID IID_IFrameScanEvents = platform::fdt::kDefaultFrameScanEventsIid;
PLATFORM_API IID IID_IFrameNavigation = platform::fdt::kDefaultFrameNavigationIid;

namespace platform::fdt {
namespace {
// The proxies follow the new id.
void Configure(IID& target, REFIID iid, REFIID fallback) {
  target = iid == GUID_NULL ? fallback : iid;
  // Must follow the assignment, because registration reads the stored id.
  RegisterFrameExtensionProxies();
}

bool Configure(IID& target, const std::wstring& text, REFIID fallback) {
  GUID parsed;
  // Returns before anything is stored or registered. An all-zero GUID does parse and selects the
  // default.
  if (!ParseGuid(text, &parsed)) return false;
  Configure(target, parsed, fallback);
  return true;
}
}  // namespace

void SetFrameScanEventsIid(REFIID iid) { Configure(IID_IFrameScanEvents, iid, kDefaultFrameScanEventsIid); }
void SetFrameNavigationIid(REFIID iid) { Configure(IID_IFrameNavigation, iid, kDefaultFrameNavigationIid); }
bool SetFrameScanEventsIid(const std::wstring& text) {
  return Configure(IID_IFrameScanEvents, text, kDefaultFrameScanEventsIid);
}
bool SetFrameNavigationIid(const std::wstring& text) {
  return Configure(IID_IFrameNavigation, text, kDefaultFrameNavigationIid);
}
}  // namespace platform::fdt
