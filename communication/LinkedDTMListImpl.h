// CLinkedDTMListImpl: the list of the DTM's linked child DTMs that the frame link object holds.
// So far it keeps the container services through which it will refresh itself; its entries come
// with the linked DTMs themselves.
#pragma once

class IContainerServices;

class CLinkedDTMListImpl {
 public:
  CLinkedDTMListImpl() = default;
  CLinkedDTMListImpl(const CLinkedDTMListImpl&) = delete;
  CLinkedDTMListImpl& operator=(const CLinkedDTMListImpl&) = delete;
  virtual ~CLinkedDTMListImpl() = default;

  // Keeps the services (not owned), given by the frame link before anything else of its start-up.
  virtual void SetContainerServices(IContainerServices* containerServices) { m_ContainerServices = containerServices; }
  IContainerServices* GetContainerServices() const { return m_ContainerServices; }

 private:
  IContainerServices* m_ContainerServices = nullptr;
};
