/*
 * Creates the name lookup and the logger, and deletes both at the end.
 */
#include "DeviceModel/CommonServices.h"

#include <memory>

CCommonServices::CCommonServices() {
  // Held by unique_ptr so that the logger is freed if creating the lookup throws, since the
  // destructor would not run then.
  std::unique_ptr<CDeviceModelLogger> logger(new CDeviceModelLogger());
  m_NameLookup = new CLookupService();
  m_Logger = logger.release();
}

CCommonServices::~CCommonServices() {
  delete m_Logger;
  delete m_NameLookup;
}
