// The initializers that the device description provides. The device-model library creates them
// by these names and runs them at start-up, but defines none of them: the device description
// (and, in tests, a small test description) defines their constructors, destructors and Initialize,
// so that the library depends on no device.
#pragma once

#include "DeviceModel/Initializer.h"

class CHARTDeviceModel;

// The device's parameter table on one memory (the online and the offline memory, a method's
// working copy). Whatever the table raises is dropped: the memory then holds what was created
// before the failure, and start-up goes on.
class CParameterInitializerCustom : public CParameterInitializerBase {
 public:
  CParameterInitializerCustom(CVirtualMemory* memory, ICommonServices* commonServices, COperations* operations);
  ~CParameterInitializerCustom() override;
  void Initialize() override;
};

// The device's HART command table: the commands, and the read and write candidates of every
// parameter for the command selector. Whatever the table raises is dropped.
class CCommandInitializerCustom : public CCommandInitializerBase {
 public:
  CCommandInitializerCustom(CCommandAssembler* commandAssembler, CCommandSelector* commandSelector);
  ~CCommandInitializerCustom() override;
  void Initialize() override;
};

// The upload and download lists, each in its fixed order. Logs its own failure.
class CCommunicationServiceInitializer : public CCommunicationServiceInitializerBase {
 public:
  CCommunicationServiceInitializer(IUploadService* uploadService, IDownloadService* downloadService);
  ~CCommunicationServiceInitializer() override;
  void Initialize() override;
};

// The online and offline menu trees. Logs its own failure.
class CMenuInitializer : public CMenuInitializerBase {
 public:
  explicit CMenuInitializer(IMenuBuilder* menuBuilder);
  ~CMenuInitializer() override;
  void Initialize() override;
};

// The settings of the device model's services: the expected device identity, the process-channel
// parameters, the observe settings. Logs its own failure.
class CDeviceModelServicesInitializer : public IInitializer {
 public:
  explicit CDeviceModelServicesInitializer(CHARTDeviceModel* deviceModel);
  ~CDeviceModelServicesInitializer() override;
  void Initialize() override;

 protected:
  CHARTDeviceModel* m_pDeviceModel;
};

// The device's methods, entered into the method environment's store. Logs its own failure.
class CMethodInitializer : public CMethodInitializerBase {
 public:
  explicit CMethodInitializer(CHARTMethodEnvironment* methodEnvironment);
  ~CMethodInitializer() override;
  void Initialize() override;
};
