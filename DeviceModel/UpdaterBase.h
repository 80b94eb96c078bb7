// CUpdaterBase: a dependency rule attached to one parameter, run when the parameter's value is set
// and once at start-up. The generated rules of the device description derive from it and work
// through the memory they were given. CDummyUpdater does nothing; it only makes its parameter one
// with updaters, whose changed values raise event 130.
#pragma once

class COperations;
class IMenuBuilder;
class IVirtualMemory;

class CUpdaterBase {
 public:
  // Neither is owned; the menu builder comes with InitializeUpdaters.
  CUpdaterBase(IVirtualMemory* memory, COperations* operations, IMenuBuilder* menuBuilder = nullptr)
      : m_Memory(memory), m_Operations(operations), m_MenuBuilder(menuBuilder) {}
  virtual ~CUpdaterBase() = default;
  CUpdaterBase(const CUpdaterBase&) = delete;
  CUpdaterBase& operator=(const CUpdaterBase&) = delete;

  // After a typed write of the parameter.
  virtual void OnValueSet() = 0;
  // After a raw write of the parameter.
  virtual void OnRawValueSet() = 0;

  void SetMenuBuilder(IMenuBuilder* menuBuilder) { m_MenuBuilder = menuBuilder; }
  IVirtualMemory* GetMemory() const { return m_Memory; }
  COperations* GetOperations() const { return m_Operations; }
  IMenuBuilder* GetMenuBuilder() const { return m_MenuBuilder; }

 protected:
  IVirtualMemory* m_Memory;
  COperations* m_Operations;
  IMenuBuilder* m_MenuBuilder;
};

class CDummyUpdater : public CUpdaterBase {
 public:
  explicit CDummyUpdater(IVirtualMemory* memory = nullptr, COperations* operations = nullptr)
      : CUpdaterBase(memory, operations) {}
  void OnValueSet() override { Update(); }
  void OnRawValueSet() override { Update(); }
  virtual void Update() {}
};
