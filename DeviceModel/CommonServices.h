// ICommonServices / CCommonServices: the holder of the device model's log channel and name lookup,
// handed to the parameter memories, the factories and the services.
#pragma once

#include "DeviceModel/DeviceModelLogger.h"
#include "DeviceModel/LookupService.h"

class ICommonServices {
 public:
  virtual ~ICommonServices() = default;
  virtual IDeviceModelLogger* GetLogger() = 0;
  virtual INameLookup* GetNameLookup() = 0;
};

class CCommonServices : public ICommonServices {
 public:
  // Creates the log channel (which logs its creation), then the name lookup.
  CCommonServices();
  // Deletes the log channel (which logs its end), then the name lookup.
  ~CCommonServices() override;
  CCommonServices(const CCommonServices&) = delete;
  CCommonServices& operator=(const CCommonServices&) = delete;

  IDeviceModelLogger* GetLogger() override { return m_Logger; }
  INameLookup* GetNameLookup() override { return m_NameLookup; }

 private:
  CDeviceModelLogger* m_Logger;
  CLookupService* m_NameLookup;
};
