// The round LED lamp control: a windowed ActiveX control, apartment threaded, registered under
// the ProgID "isDigitalLibrary.iLedRoundX". It draws one round, antialiased lamp that fills its
// window, over the container's ambient back colour, and repaints on every property write.
//
// Its own dual interface ILedRound (also reachable by name and dispatch id through IDispatch):
//   Lit        VARIANT_BOOL  the lamp is on (false on creation)
//   Color      OLE_COLOR     the colour of the lit lamp (0x00FF00 on creation)
//   DimWhenOff VARIANT_BOOL  an unlit lamp shows a dark form of its colour instead of grey
//                            (false on creation)
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/com/OleControl.h"

// The module's file name as code names it; LoadLibrary maps it to libLedLamp.so.
#define LEDLAMP_MODULE_NAME L"LedLamp.dll"
#define LEDLAMP_PROGID L"isDigitalLibrary.iLedRoundX"

inline constexpr CLSID CLSID_LedRound = MakeGuid("74121664-471F-4F64-8E78-59AACC578C73");

#define DISPID_LEDROUND_LIT 1
#define DISPID_LEDROUND_COLOR 2
#define DISPID_LEDROUND_DIMWHENOFF 3

struct ILedRound : public IDispatch {
  STDMETHOD(get_Lit)(VARIANT_BOOL* pLit) = 0;
  STDMETHOD(put_Lit)(VARIANT_BOOL lit) = 0;
  STDMETHOD(get_Color)(OLE_COLOR* pColor) = 0;
  STDMETHOD(put_Color)(OLE_COLOR color) = 0;
  STDMETHOD(get_DimWhenOff)(VARIANT_BOOL* pDim) = 0;
  STDMETHOD(put_DimWhenOff)(VARIANT_BOOL dim) = 0;

 protected:
  ~ILedRound() = default;
};
DECLARE_INTERFACE_IID(ILedRound, "9305D6AA-1FF1-4DDB-8D6A-DF9E632677C0")
inline constexpr IID IID_ILedRound = __uuidof(ILedRound);
