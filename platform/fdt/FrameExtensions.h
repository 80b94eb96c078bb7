// Two frame interfaces outside the FDT set whose interface ids are settings: a further event
// interface for scan responses (the shape of IDtmScanEvents) and a navigation interface.
//
// IID_IFrameScanEvents and IID_IFrameNavigation hold the ids in use, process-wide; they start as
// the defaults below. __uuidof, the smart pointers and the proxies read them at each use, so a
// process sets its configured ids once at start-up, before any thread queries these interfaces.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"
#include "platform/fdt/FdtTypes.h"

struct IFrameScanEvents : public IDispatch {
  STDMETHOD(OnScanResponse)(FdtUUIDString invokeId, FdtXmlDocument response) = 0;                // 1
  STDMETHOD(OnScanHardwareResponse)(FdtUUIDString invokeId, FdtXmlDocument response) = 0;        // 2

 protected:
  ~IFrameScanEvents() = default;
};

// Four navigation operations, each with two texts. The DTM never calls the second one.
struct IFrameNavigation : public IDispatch {
  STDMETHOD(NavigationA)(BSTR first, BSTR second) = 0;                                           // 1
  STDMETHOD(NavigationD)(BSTR first, BSTR second) = 0;                                           // 2
  STDMETHOD(NavigationC)(BSTR first, BSTR second) = 0;                                           // 3
  STDMETHOD(NavigationB)(BSTR first, BSTR second) = 0;                                           // 4

 protected:
  ~IFrameNavigation() = default;
};

namespace platform::fdt {
inline constexpr IID kDefaultFrameScanEventsIid = MakeGuid("AFB28C5B-8956-4C68-9DE6-3AEE915C2633");
inline constexpr IID kDefaultFrameNavigationIid = MakeGuid("36F2A2E7-AA34-4971-9E65-BB7D75C1E328");

// Sets the id in use (GUID_NULL restores the default).
PLATFORM_API void SetFrameScanEventsIid(REFIID iid);
PLATFORM_API void SetFrameNavigationIid(REFIID iid);
// Reads a configured id from its text form (braces optional); false, and no change, for a text
// that is not a GUID.
PLATFORM_API bool SetFrameScanEventsIid(const std::wstring& text);
PLATFORM_API bool SetFrameNavigationIid(const std::wstring& text);
}  // namespace platform::fdt

// The ids in use.
extern PLATFORM_API IID IID_IFrameScanEvents;
extern PLATFORM_API IID IID_IFrameNavigation;

template <>
struct InterfaceId<IFrameScanEvents> {
  static constexpr const GUID& value = IID_IFrameScanEvents;
};
template <>
struct InterfaceId<IFrameNavigation> {
  static constexpr const GUID& value = IID_IFrameNavigation;
};
_COM_SMARTPTR_TYPEDEF(IFrameScanEvents, IID_IFrameScanEvents);
_COM_SMARTPTR_TYPEDEF(IFrameNavigation, IID_IFrameNavigation);
