// IParameterDocumentContext: what the DTM parameter document reads of the DTM object when it
// fills itself for the frame. The DTM object implements it; the names are those of the DTM
// object's status face and of its hooks into the device-specific core, so that one operation of
// the DTM object serves both.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/fdt/FdtInterfaces.h"

class CDeviceType;
class CDTMParameterDocument;
class CPersistenceManager;

class IParameterDocumentContext {
 public:
  virtual ~IParameterDocumentContext() = default;

  // The DTM's data set; its dirty flag gives the storage state.
  virtual CPersistenceManager* GetPersistenceManager() = 0;
  // The DTM's current device type.
  virtual CDeviceType* GetDeviceType() = 0;
  // The DTM's channel collection with a new reference (null when it has none): its count and
  // its channels by position counted from 1.
  virtual IFdtChannelCollectionPtr GetChannelDictionary() = 0;
  // 0 for an FDT 1.2 frame, 1 for FDT 1.2.1.
  virtual LONG GetFdtVersion() = 0;
  // 0 default, 1 validModified, 2 invalidModified, 3 allDataLoaded.
  virtual LONG GetDataSetState() = 0;
  virtual bool GetModifiedInDevice() = 0;
  // The DTM's tag, kept by the device-specific core.
  virtual _bstr_t Callback_GetTag() = 0;
  // The device-specific core adds its part (the bus information, the exported variables) to the
  // document, last while the document fills itself.
  virtual void Callback_GetParameters(CDTMParameterDocument* document) = 0;
};
