// The registrar: applies registration scripts to the registry, and takes them back.
//
// Script form (as ATL's .rgs scripts):
//   HKCR
//   {
//     NoRemove CLSID
//     {
//       ForceRemove {F5078F32-C551-11D3-89B9-0000F81FE221} = s 'My Class'
//       {
//         InprocServer32 = s '%MODULE%'
//         {
//           val ThreadingModel = s 'Apartment'
//         }
//       }
//     }
//   }
// Roots: HKCR, HKCU, HKLM, HKU or their long names. A key is a bare word or a 'quoted' name
// ('' inside quotes is one quote; no "\" and no control character, as the registry demands), optionally "= <type> <value>" for its default value and a
// {...} block of named values ("val <name> = <type> <value>") and subkeys. Types: s (REG_SZ),
// e (REG_EXPAND_SZ), d (REG_DWORD, decimal or 0x hex), b (REG_BINARY, hex digits), m
// (REG_MULTI_SZ, parts separated by \0). Words and names are separated by white space.
//
// Flags before a key name:
//   ForceRemove  on registration the key is deleted whole first, then written anew; on
//                unregistration it is deleted whole;
//   NoRemove     unregistration keeps the key (its script subkeys and named values still go);
//   Delete       registration deletes the key whole (its block is not applied); unregistration
//                leaves it.
// A key without a flag is deleted on unregistration once the script's subkeys are gone, unless
// other subkeys remain under it.
//
// Replacements: "%NAME%" in any word, name or value is replaced by the value given to
// AddReplacement (names compare without case); "%%" is one "%". An unknown name fails the script.
// Replacement values are inserted after the script is split into words, so a value with quotes or
// blanks (a path like "/home/o'neil/x.so") stays one intact value.
//
// A script is read completely before anything is written (a script with an error changes
// nothing) and is applied as one change of the registry file.
#pragma once

#include <map>
#include <string>

#include "platform/win32/TextCase.h"
#include "platform/win32/WinTypes.h"

namespace platform {

class PLATFORM_API Registrar {
 public:
  HRESULT AddReplacement(const wchar_t* key, const wchar_t* item);
  HRESULT ClearReplacements();
  // S_OK; a malformed script or unknown replacement: DISP_E_EXCEPTION; a registry failure:
  // HRESULT_FROM_WIN32 of its code.
  HRESULT StringRegister(const wchar_t* script);
  HRESULT StringUnregister(const wchar_t* script);

  // Error of the last failed script, for diagnostics ("line 3: '{' expected").
  const std::wstring& LastError() const { return lastError_; }

 private:
  HRESULT Apply(const wchar_t* script, bool doRegister);
  std::map<std::wstring, std::wstring, NoCaseLess> replacements_;
  std::wstring lastError_;
};

}  // namespace platform
