// IInitializer and its bases. The device description is code: each of its tables is an
// initializer whose one operation, Initialize, fills a part of the device model (the parameters of
// one memory, the HART commands, the upload and download lists, the menu tree, the methods, the
// settings of the services). The bases only carry what that code works on. Initializers own
// nothing: every pointer they hold is lent by their creator.
#pragma once

class CCommandAssembler;
class CCommandSelector;
class CHARTMethodEnvironment;
class COperations;
class ICommonServices;
class IDownloadService;
class IMenuBuilder;
class IUploadService;
class CVirtualMemory;

class IInitializer {
 public:
  virtual ~IInitializer() = default;
  virtual void Initialize() = 0;
};

class CParameterInitializerBase : public IInitializer {
 public:
  // commonServices may be null: then no name enters the name lookup. operations: the method layer,
  // which the parameter table hands to every dependency rule it creates.
  CParameterInitializerBase(CVirtualMemory* memory, ICommonServices* commonServices, COperations* operations)
      : m_pMemory(memory), m_pCommonServices(commonServices), m_pOperations(operations) {}

 protected:
  CVirtualMemory* m_pMemory;
  ICommonServices* m_pCommonServices;
  COperations* m_pOperations;
};

class CCommandInitializerBase : public IInitializer {
 public:
  CCommandInitializerBase(CCommandAssembler* commandAssembler, CCommandSelector* commandSelector)
      : m_pCommandAssembler(commandAssembler), m_pCommandSelector(commandSelector) {}

 protected:
  CCommandAssembler* m_pCommandAssembler;
  CCommandSelector* m_pCommandSelector;
};

class CCommunicationServiceInitializerBase : public IInitializer {
 public:
  CCommunicationServiceInitializerBase(IUploadService* uploadService, IDownloadService* downloadService)
      : m_pUploadService(uploadService), m_pDownloadService(downloadService) {}

 protected:
  IUploadService* m_pUploadService;
  IDownloadService* m_pDownloadService;
};

class CMethodInitializerBase : public IInitializer {
 public:
  explicit CMethodInitializerBase(CHARTMethodEnvironment* methodEnvironment) : m_pMethodEnvironment(methodEnvironment) {}

 protected:
  CHARTMethodEnvironment* m_pMethodEnvironment;
};

class CMenuInitializerBase : public IInitializer {
 public:
  explicit CMenuInitializerBase(IMenuBuilder* menuBuilder) : m_pMenuBuilder(menuBuilder) {}

 protected:
  IMenuBuilder* m_pMenuBuilder;
};
