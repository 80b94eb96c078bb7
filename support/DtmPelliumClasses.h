// The COM classes of the support library "dtmPellium_01.dll" and the interfaces of its own that
// they add to DtmPelliumLib.h: what a DTM and a frame need to create and use them.
//
// CChannelDictionary: the DTM's collection of its FDT channels. Its first interface is the FDT
// collection IFdtChannelCollection (what IDtmChannel::GetChannels hands to the frame); its second,
// IChannelDictionary, fills it. The object is free-threaded: every thread of the process may use
// the same pointer directly.
//
// CStandInChannel: a plain process-value channel (IFdtChannel, IChannelConfiguration) for code
// that needs channels in the dictionary without a DTM's own channel objects.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"
#include "platform/fdt/DtmPelliumLib.h"
#include "platform/fdt/FdtInterfaces.h"

// The module's file name as code names it; LoadLibrary maps it to libdtmPellium_01.so.
#define DTMPELLIUM_MODULE_NAME L"dtmPellium_01.dll"

inline constexpr CLSID CLSID_CChannelDictionary = MakeGuid("37F9D51A-FBEE-4DA7-AA2B-816E910FADD8");
inline constexpr CLSID CLSID_CStandInChannel = MakeGuid("1B738CC9-C6FC-43DC-9AB6-DCF2410720F5");
#define DTMPELLIUM_CHANNEL_DICTIONARY_PROGID L"dtmPellium_01.ChannelDictionary.1"
#define DTMPELLIUM_STANDIN_CHANNEL_PROGID L"dtmPellium_01.StandInChannel.1"

// The filling face of the channel dictionary. Names are compared exactly (they are channel ids).
struct IChannelDictionary : public IDispatch {
  // Enters the channel (any face of an object that answers IFdtChannel) under the name, as the
  // last item. A name already present keeps its position and gets the new channel (S_FALSE).
  // E_INVALIDARG for an empty name, E_POINTER for a null channel, E_NOINTERFACE for an object
  // that is no channel.
  STDMETHOD(Add)(BSTR name, IUnknown* channel) = 0;                                              // 1
  // Removes every channel (before the channels of a new preparation are entered).
  STDMETHOD(RemoveAll)() = 0;                                                                    // 2

 protected:
  ~IChannelDictionary() = default;
};

// The stand-in channel's own face: the system tag of the DTM the channel belongs to, which its
// channel path starts with.
struct IStandInChannel : public IUnknown {
  STDMETHOD(SetOwnerSystemTag)(BSTR systemTag) = 0;

 protected:
  ~IStandInChannel() = default;
};

DECLARE_INTERFACE_IID(IChannelDictionary, "8594ED1E-D398-4073-9A7D-AEAC125BB872")
DECLARE_INTERFACE_IID(IStandInChannel, "DA8037B4-E661-4B52-9E50-DC9128E54696")
inline constexpr IID IID_IChannelDictionary = __uuidof(IChannelDictionary);
inline constexpr IID IID_IStandInChannel = __uuidof(IStandInChannel);
_COM_SMARTPTR_TYPEDEF(IChannelDictionary, __uuidof(IChannelDictionary));
_COM_SMARTPTR_TYPEDEF(IStandInChannel, __uuidof(IStandInChannel));
