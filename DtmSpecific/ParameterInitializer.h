// CParameterInitializer: the device's parameter table, built into one memory (the online and the
// offline memory at start-up, a method's working memory). It runs in the initializer guard:
//
//   1. the standard parameter 0 (device_status), when the memory holds it, is drawn as LED lamps;
//   2. every row of the table, in order (ParameterTableEngine.h);
//   3. the table's pre-read actions;
//   then, outside the guard, the guard's log entry of a failure, and the closing pass, which also
//   runs after a failure: change notification on for the table's list of ids that the memory holds.
//
// A failing step ends the table: what was defined before it stays, nothing after it exists, the
// failure is logged once at level 1, and Initialize returns normally.
#pragma once

#include "DeviceModel/Initializer.h"
#include "DtmSpecific/ParameterTable.h"

class CParameterInitializer : public CParameterInitializerBase {
 public:
  // The device's own table (DeviceParameterTable). commonServices may be null: then no name enters
  // the name lookup. Nothing is owned.
  CParameterInitializer(CVirtualMemory* memory, ICommonServices* commonServices, COperations* operations);
  // Another table, which must outlive the initializer.
  CParameterInitializer(CVirtualMemory* memory, ICommonServices* commonServices, COperations* operations,
                        const ParameterTable& table);
  ~CParameterInitializer() override;

  void Initialize() override;

 private:
  const ParameterTable& m_Table;
};

// The device's parameter table, in creation order.
const ParameterTable& DeviceParameterTable();
