// IDTMBaseCallback: how the framework asks the device-specific core for what only the core
// knows and lets it take part in the DTM's life cycle. The DTM object (CDTMBase) gives every
// operation a default and the core overrides what it needs. The operations stand in their fixed
// slot order; the three that nothing in the system calls keep their places with their defaults.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/Guid.h"
#include "platform/com/Variant.h"
#include "platform/xml/MsXml.h"

class CDeviceType;
class CDTMInformationDocument;
class CDTMParameterDocument;

class IDTMBaseCallback {
 public:
  virtual ~IDTMBaseCallback() = default;
  // Switches the core's texts to the language (a decimal LCID text such as "1033").
  virtual void Callback_SetLanguage(const _bstr_t& language) = 0;
  // Whether the core handles devices of the type (by its version-information name).
  virtual bool Callback_IsDeviceTypeSupported(CDeviceType* deviceType) = 0;
  // The core's version information.
  virtual _bstr_t Callback_GetVersionInfo() = 0;
  // Lets the core add its device types to the DTM information document.
  virtual void Callback_FillInformationDocument(CDTMInformationDocument* document) = 0;
  // The whole DTM information document as the core makes it; empty: the framework builds it
  // through Callback_FillInformationDocument.
  virtual _bstr_t Callback_GetInformationDocument() = 0;
  // Writes the class id of the DTM's COM class.
  virtual void Callback_GetClassID(CLSID* classId) = 0;
  // Configures the process-wide logger from the core's settings, before the framework's first line.
  virtual void ConfigureLogger() = 0;
  // Sets the core up for an accepted device type: its device model and the objects it registers
  // with the data set.
  virtual void Callback_SetDeviceType(CDeviceType* deviceType) = 0;
  // The device tag that the core holds; the context text of the framework's log lines.
  virtual _bstr_t Callback_GetTag() = 0;
  // Prepares the core's communication with the parent channel; true when it is ready.
  virtual bool Callback_SetCommunication() = 0;
  // Lets the core release its communication. signalsItself set: the core tells the frame itself,
  // later, that the communication may go. False refuses the release.
  virtual bool Callback_PrepareToReleaseCommunication(bool& signalsItself) = 0;
  virtual bool Callback_ReleaseCommunication() = 0;
  // The frame prepares to release the DTM: the core stops its work. False refuses the release.
  virtual bool Callback_PrepareToRelease() = 0;
  virtual bool Callback_PrepareToDelete() = 0;
  // Runs a function that has no command of its own. The answer is the function's success; the
  // core sets handled when it tells the frame of the function's end itself. The result text is
  // the core's to fill.
  virtual bool Callback_ExecuteFunction(LONG functionId, const _bstr_t& invokeId, _bstr_t& result, bool& handled) = 0;
  // Adds the core's part (tag, bus information, exported variables) to the parameter document.
  virtual void Callback_GetParameters(CDTMParameterDocument* document) = 0;
  // Takes the core's part of a parameter document from the frame; true when the tag or the bus
  // address changed.
  virtual bool Callback_SetParameters(CDTMParameterDocument* document) = 0;
  // Nothing in the system calls it.
  virtual void Callback_Reserved1(const _variant_t& first, const _variant_t& second, const _variant_t& third) = 0;
  // A raised status kind (0 to 6).
  virtual void Callback_OnStatusKind(LONG kind) = 0;
  // Lets the core edit the entries of its functions in the functions document before the frame
  // receives it; the reference to the document is the core's for the call.
  virtual void Callback_AdjustFunctionsDocument(IXMLDOMNodePtr document, LONG operationPhase) = 0;
  // The value of a named item for a user interface; the value stays empty for an unknown name.
  virtual void Callback_GetItem(const _bstr_t& name, _variant_t& value) = 0;
  // Sets a named item from a user interface.
  virtual bool Callback_SetItem(const _bstr_t& name, const _variant_t& value) = 0;
  // The parameters of a child DTM (by its system tag) changed.
  virtual void Callback_OnChildParameterChanged(const _bstr_t& systemTag) = 0;
  // Nothing in the system calls them.
  virtual bool Callback_Reserved2(const _variant_t& value) = 0;
  virtual bool Callback_Reserved3(const _variant_t& value) = 0;
  // The core's device identification document for the device type and the protocol id.
  virtual _bstr_t Callback_GetDeviceIdentification(CDeviceType* deviceType, const _bstr_t& protocolId) = 0;
};
