// The engine that turns one row of the parameter table (ParameterTable.h) into a parameter of a
// memory. Each kind runs its steps in one fixed order, a step being left out where the row gives
// no value:
//
//   numeric          create; take; numeric default; edit format; reset; label; help; unit;
//                    minimum; maximum; scale factor; signal type; dynamic; visible; handling;
//                    value expires; updater
//   enumeration      create; take; entries; display style; default; reset; label; help; unit;
//                    signal type; dynamic; visible; handling; dynamic instead here with
//                    PARAMETER_ROW_DYNAMIC_AFTER_HANDLING; value expires; updater
//   bit enumeration  create; take; entries (each with its state under PARAMETER_ROW_ENTRY_STATES);
//                    display style; default; reset; label; help; unit; dynamic; visible;
//                    handling; signal type; value expires; updater
//   string and date  create; take; reset; label; help; unit; visible; handling; signal type;
//                    dynamic; value expires; updater
//   collection       create; take; members in order
//   index array      create; take; elements in order
//
// The reset comes before the range and the scale factor, so a numeric parameter stores its default
// unscaled and unchecked. A failing step throws and leaves the parameter with the steps before it.
#pragma once

#include "DtmSpecific/ParameterTable.h"

class CParameterFactory;

// Defines the row's parameter in the memory through the factory (which holds the same memory).
// Updaters get the memory and the operations. A row whose kind the factory does not make, or whose
// parameter is not in the memory after its creation, throws a CBaseException with the code 0x204.
void DefineTableParameter(CParameterFactory& factory, CVirtualMemory* memory, COperations* operations,
                          const ParameterTableRow& row);
