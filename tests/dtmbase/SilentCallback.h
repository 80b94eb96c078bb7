// The core's face for fakes that answer only part of it: every operation does nothing, answers
// no, an empty text or the null class id; a fake overrides what its test looks at.
#pragma once

#include "dtmbase/DTMBaseCallback.h"

// Gives a test a complete IDTMBaseCallback to derive from, so that it overrides only the calls it
// cares about. The class adds no data of its own, so one call does not affect the next. Reference
// and pointer parameters are left as the caller set them, except for the class id.
class SilentCallback : public IDTMBaseCallback {
 public:
  void Callback_SetLanguage(const _bstr_t&) override {}
  bool Callback_IsDeviceTypeSupported(CDeviceType*) override { return false; }
  _bstr_t Callback_GetVersionInfo() override { return L""; }
  void Callback_FillInformationDocument(CDTMInformationDocument*) override {}
  _bstr_t Callback_GetInformationDocument() override { return L""; }
  // The one operation here that writes through its argument: the caller reads the id after the
  // call, so it must not stay uninitialised. The pointer has to be valid.
  void Callback_GetClassID(CLSID* classId) override { *classId = GUID_NULL; }
  void ConfigureLogger() override {}
  void Callback_SetDeviceType(CDeviceType*) override {}
  _bstr_t Callback_GetTag() override { return L""; }
  bool Callback_SetCommunication() override { return false; }
  bool Callback_PrepareToReleaseCommunication(bool&) override { return false; }
  bool Callback_ReleaseCommunication() override { return false; }
  bool Callback_PrepareToRelease() override { return false; }
  bool Callback_PrepareToDelete() override { return false; }
  // Neither of the two non-const references is written, so after the false answer both still hold
  // what the caller put there.
  bool Callback_ExecuteFunction(LONG, const _bstr_t&, _bstr_t&, bool&) override { return false; }
  void Callback_GetParameters(CDTMParameterDocument*) override {}
  bool Callback_SetParameters(CDTMParameterDocument*) override { return false; }
  void Callback_Reserved1(const _variant_t&, const _variant_t&, const _variant_t&) override {}
  void Callback_OnStatusKind(LONG) override {}
  void Callback_AdjustFunctionsDocument(IXMLDOMNodePtr, LONG) override {}
  // The variant stays as passed: a default one remains VT_EMPTY.
  void Callback_GetItem(const _bstr_t&, _variant_t&) override {}
  bool Callback_SetItem(const _bstr_t&, const _variant_t&) override { return false; }
  void Callback_OnChildParameterChanged(const _bstr_t&) override {}
  bool Callback_Reserved2(const _variant_t&) override { return false; }
  bool Callback_Reserved3(const _variant_t&) override { return false; }
  _bstr_t Callback_GetDeviceIdentification(CDeviceType*, const _bstr_t&) override { return L""; }
};
