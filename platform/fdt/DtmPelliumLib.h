// The interfaces of the support library's type library (DTMPELLIUM_01Lib): the services a DTM
// offers its user interfaces, the configuration face of its channel objects, and the update
// face of a user interface. Dual interfaces; dispatch ids count from 1 in vtable order.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Variant.h"

inline constexpr GUID LIBID_DTMPELLIUM_01Lib = MakeGuid("C777A709-E0A1-404B-85B2-850A2CFF30B8");

// Implemented by the DTM object for its user interfaces. A user interface is known by the invoke
// id under which the frame opened it.
struct IDTMBaseServices : public IDispatch {
  STDMETHOD(CloseRequest)(BSTR invokeId) = 0;                                                    // 1
  STDMETHOD(GetText)(BSTR key, BSTR* text) = 0;                                                  // 2
  STDMETHOD(LockDataSet)(VARIANT_BOOL* locked) = 0;                                              // 3
  STDMETHOD(UnlockDataSet)(VARIANT_BOOL* unlocked) = 0;                                          // 4
  STDMETHOD(GetVersionInfo)(BSTR* text) = 0;                                                     // 5
  STDMETHOD(GetDTMInfo)(BSTR* document) = 0;                                                     // 6
  STDMETHOD(GetItem)(BSTR name, VARIANT* value) = 0;                                             // 7
  STDMETHOD(SetItem)(BSTR name, VARIANT value, VARIANT_BOOL* done) = 0;                          // 8
  // The DTM keeps its own reference to the control and notifies it through IUpdateUI.
  STDMETHOD(RegisterActiveXControl)(BSTR progId, BSTR invokeId, IUnknown* control, VARIANT_BOOL lockDataSet,
                                    VARIANT_BOOL* locked) = 0;                                   // 9
  STDMETHOD(UnregisterActiveXControl)(BSTR invokeId, VARIANT_BOOL unlockDataSet, VARIANT_BOOL* unlocked) = 0;  // 10

 protected:
  ~IDTMBaseServices() = default;
};

// The configuration face of a DTM's channel objects, used by the DTM's own code.
struct IChannelConfiguration : public IDispatch {
  STDMETHOD(SetParameterXML)(BSTR document) = 0;                                                 // 1
  STDMETHOD(GetParameterXML)(BSTR* document) = 0;                                                // 2
  STDMETHOD(IsChannelProtected)(VARIANT_BOOL* isProtected) = 0;                                  // 3
  // The channel mode flags: 1 communication, 2 module slot, 4 process value.
  STDMETHOD(GetChannelModes)(LONG* modes) = 0;                                                   // 4
  STDMETHOD(GetChannelId)(BSTR* id) = 0;                                                         // 5
  STDMETHOD(SetChannelId)(BSTR id) = 0;                                                          // 6
  STDMETHOD(GetChannelTag)(BSTR* tag) = 0;                                                       // 7
  STDMETHOD(SetChannelTag)(BSTR tag) = 0;                                                        // 8
  STDMETHOD(GetSupportedProtocolsXML)(BSTR* document) = 0;                                       // 9
  STDMETHOD(AddSupportedProtocol)(BSTR protocolId, BSTR protocolName) = 0;                       // 10
  // Two operations that the DTM's channels do not implement (they answer E_NOTIMPL).
  STDMETHOD(ReservedOperation1)(VARIANT argument1, VARIANT argument2, VARIANT argument3, VARIANT argument4,
                                VARIANT argument5) = 0;                                          // 11
  STDMETHOD(ReservedOperation2)(VARIANT argument1, VARIANT argument2) = 0;                       // 12

 protected:
  ~IChannelConfiguration() = default;
};

// Implemented by a user interface: one notification of the DTM, a code and its data (VT_BSTR).
struct IUpdateUI : public IDispatch {
  STDMETHOD(UpdateUI)(LONG code, VARIANT data) = 0;                                              // 1

 protected:
  ~IUpdateUI() = default;
};

DECLARE_INTERFACE_IID(IDTMBaseServices, "B6B1A0E0-CBA8-40B5-B238-AC64E7B93184")
DECLARE_INTERFACE_IID(IChannelConfiguration, "666A1488-1EFF-431B-AF61-249333FEEC91")
DECLARE_INTERFACE_IID(IUpdateUI, "3FB18A0F-49F3-41EE-A898-2412F9782EA2")
inline constexpr IID IID_IDTMBaseServices = __uuidof(IDTMBaseServices);
inline constexpr IID IID_IChannelConfiguration = __uuidof(IChannelConfiguration);
inline constexpr IID IID_IUpdateUI = __uuidof(IUpdateUI);
_COM_SMARTPTR_TYPEDEF(IDTMBaseServices, __uuidof(IDTMBaseServices));
_COM_SMARTPTR_TYPEDEF(IChannelConfiguration, __uuidof(IChannelConfiguration));
_COM_SMARTPTR_TYPEDEF(IUpdateUI, __uuidof(IUpdateUI));
