// The fixed identifiers of the DTM's COM server: the class id of DTMCore, the AppID, the id of the
// type library ValvePosDtmLib and the interface id of IDTMCore. Each has one value, used by the
// registry scripts, the object map, the class-id hook and the interface declaration alike.
#pragma once

#include "platform/com/Guid.h"

#define VALVEPOSDTM_CLSID_TEXT "6C90C07F-8935-438A-B6C7-053ADB33C260"
#define VALVEPOSDTM_APPID_TEXT "5F7F7F0A-0766-4703-B5F5-D02DFF072B7D"
#define VALVEPOSDTM_LIBID_TEXT "9CDEF6B6-B4B5-4FAC-855B-597EAA796672"
#define VALVEPOSDTM_IID_IDTMCORE_TEXT "B888285C-531D-415F-95AB-FE1AFF836847"

#define VALVEPOSDTM_WIDEN_INNER(text) L##text
#define VALVEPOSDTM_WIDEN(text) VALVEPOSDTM_WIDEN_INNER(text)

inline constexpr CLSID CLSID_DTMCore = MakeGuid(VALVEPOSDTM_CLSID_TEXT);
inline constexpr GUID APPID_ValvePosDtm = MakeGuid(VALVEPOSDTM_APPID_TEXT);
inline constexpr GUID LIBID_ValvePosDtmLib = MakeGuid(VALVEPOSDTM_LIBID_TEXT);

// The AppID in braces, as the registry scripts write it.
inline constexpr wchar_t kValvePosDtmAppIdText[] = L"{" VALVEPOSDTM_WIDEN(VALVEPOSDTM_APPID_TEXT) L"}";

// The project name and the version of the module.
inline constexpr wchar_t kValvePosDtmProjectName[] = L"ValvePosDtm";
inline constexpr wchar_t kValvePosDtmVersion[] = L"1.1.1.167";

inline constexpr wchar_t kDTMCoreProgId[] = L"ValvePosDtm-V2.1.DTMCore.1";
inline constexpr wchar_t kDTMCoreVersionIndependentProgId[] = L"ValvePosDtm-V2.1.DTMCore";
