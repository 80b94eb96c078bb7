// IParameters / CParameters: the registry of the device model's parameter memories
// ("OfflineParameters" id 1, "OnlineParameters" id 2) with the selected one, and the one critical
// section that guards parameter access across threads. The registry is itself a parameter memory:
// every IVirtualMemory operation called on it acts on the selected memory.
//
// The selection belongs to the calling thread. Upload, download and the export of variables switch
// to the configuration data set on the thread that does the work and switch back afterwards; the
// frame's thread meanwhile goes on reading and editing the memory it had, and device replies stored
// on the queue thread cannot land in another thread's data set. A thread that has never selected
// sees the first selection made on the registry (memory 2, at start-up); a thread's selections end
// with the thread.
#pragma once

#include <atomic>
#include <map>
#include <memory>

#include "DeviceModel/VirtualMemory.h"
#include "platform/win32/Synchronization.h"

class IParameters {
 public:
  virtual ~IParameters() = default;
  // False, changing nothing, when the id is taken; otherwise registers the memory and tells it its
  // owner and id.
  virtual bool AddMemory(IVirtualMemory* memory, ULONG id) = 0;
  virtual void SelectMemory(ULONG id) = 0;
  // Selects the first registered memory whose name equals the given memory's name.
  virtual void SelectMemoryByName(IVirtualMemory* memory) = 0;
  virtual IVirtualMemory* GetMemory(ULONG id) = 0;
  virtual IVirtualMemory* GetSelectedMemory() = 0;
  virtual ULONG GetSelectedMemoryId() = 0;
  // Recursive; the lock of every parameter access.
  virtual CRITICAL_SECTION* GetCriticalSection() = 0;
  virtual bool IsMemoryModified(ULONG id) = 0;
};

class CParameters : public IParameters, public IVirtualMemory {
 public:
  CParameters();
  // Frees the map only: the memories belong to their creator.
  ~CParameters() override;
  CParameters(const CParameters&) = delete;
  CParameters& operator=(const CParameters&) = delete;

  // The failures below are std::runtime_error with the language text of "UNKNOWN_VIRTUAL_MEMORY"
  // (an unknown id, no memory of that name); a failed selection keeps the thread's selection.
  bool AddMemory(IVirtualMemory* memory, ULONG id) override;
  // Both change the calling thread's selection; the first selection made on the registry is also
  // the one of every thread that has not selected.
  void SelectMemory(ULONG id) override;
  void SelectMemoryByName(IVirtualMemory* memory) override;
  IVirtualMemory* GetMemory(ULONG id) override;
  // The calling thread's selection; null before the first selection.
  IVirtualMemory* GetSelectedMemory() override;
  // The lowest id whose memory has the selected memory's name.
  ULONG GetSelectedMemoryId() override;
  CRITICAL_SECTION* GetCriticalSection() override { return &m_Lock; }
  // Under the lock: whether the memory's buffer administration reports changes taken by a commit.
  bool IsMemoryModified(ULONG id) override;

  // IVirtualMemory on the calling thread's selection. Without any selection each operation throws
  // the "UNKNOWN_VIRTUAL_MEMORY" text.
  void RegisterParameter(CParameterBase* parameter, ULONG id) override;
  bool Contains(ULONG id) override;
  CParameterBase* GetParameter(ULONG id) override;
  // The selected memory's GetParameter: the parameter with the index as its id, or null; no bound.
  CParameterBase* GetParameterAt(ULONG index) override;
  CPrimitiveParameter* GetPrimitiveParameter(ULONG id) override;
  const CPrimitiveParameter* GetPrimitiveParameter(ULONG id) const override;
  CPrimitiveParameter* GetNumericParameter(ULONG id) override;
  const CPrimitiveParameter* GetNumericParameter(ULONG id) const override;
  void SetBuffer(CBinaryBuffer* buffer) override;
  CBinaryBuffer* GetBuffer(bool edit) override;
  void NotifyValueSet(ULONG id) override;
  void SetRawValueFromDevice(ULONG id, const BYTE* bytes) override;
  void SetEventSink(CUIManager* sink) override;
  CUIManager* GetEventSink() override;
  _bstr_t GetName() override;
  // The selected memory's own edit face, found by its type; null when it has none.
  IParameterBufferAdministration* GetBufferAdministration() override;
  // The registry's own critical section.
  CRITICAL_SECTION* GetLock() override { return &m_Lock; }
  // Ignored: the registry has no owner.
  void SetOwner(IParameters*) override {}
  bool IsOnline() override;
  ParameterIdList GetDifferingParameters(IVirtualMemory* other) override;
  ParameterIdList GetModifiedParameters() override;
  void InitializeUpdaters(IMenuBuilder* menuBuilder) override;
  void RunAllUpdaters() override;
  ParameterIdList GetParametersWithUpdaters() override;
  ParameterIdList GetParametersByHandling() override;
  void FireEvent(LONG code, ULONG id) override;
  void FireEvent(LONG code, const _bstr_t& id) override;
  void SetId(LONG id) override;
  LONG GetId() override;
  void AddListener(const _bstr_t& progId) override;
  std::vector<_bstr_t> GetListeners() override;
  void SetListenerFilter(IEventListenerFilter* filter) override;

 private:
  // The calling thread's selection, else the first one made; null when there is none.
  IVirtualMemory* CurrentSelection() const;
  // The same, or the unknown-memory failure.
  IVirtualMemory* Selected() const;
  void Select(IVirtualMemory* memory);

  std::map<ULONG, IVirtualMemory*> m_Memories;  // not owned
  std::atomic<IVirtualMemory*> m_FirstSelection{nullptr};
  // Names this registry in the threads' selections; expires with the registry, so that a later
  // registry at the same address never sees a selection made on this one.
  std::shared_ptr<const int> m_SelectionKey;
  CRITICAL_SECTION m_Lock;
};
