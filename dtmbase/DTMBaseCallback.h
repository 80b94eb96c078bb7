// IDTMBaseCallback: how the framework asks the device-specific core for what only the core
// knows. The DTM object gives every operation a default and the core overrides what it needs.
// Here: the operations that the DTM status, the data set and the function list use; the core's
// other operations (documents, life cycle, items) join them with the DTM object.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/xml/MsXml.h"

class CDeviceType;

class IDTMBaseCallback {
 public:
  virtual ~IDTMBaseCallback() = default;
  // Whether the core handles devices of the type (by its version-information name).
  virtual bool Callback_IsDeviceTypeSupported(CDeviceType* deviceType) = 0;
  // The core's version information.
  virtual _bstr_t Callback_GetVersionInfo() = 0;
  // Sets the core up for an accepted device type: its device model and the objects it registers
  // with the data set.
  virtual void Callback_SetDeviceType(CDeviceType* deviceType) = 0;
  // The device tag that the core holds; the context text of the framework's log lines.
  virtual _bstr_t Callback_GetTag() = 0;
  // Runs a function that has no command of its own. The answer is the function's success; the
  // core sets handled when it tells the frame of the function's end itself. The result text is
  // the core's to fill.
  virtual bool Callback_ExecuteFunction(LONG functionId, const _bstr_t& invokeId, _bstr_t& result, bool& handled) = 0;
  // A raised status kind (0 to 6).
  virtual void Callback_OnStatusKind(LONG kind) = 0;
  // Lets the core edit the entries of its functions in the functions document before the frame
  // receives it; the reference to the document is the core's for the call.
  virtual void Callback_AdjustFunctionsDocument(IXMLDOMNodePtr document, LONG operationPhase) = 0;
};
