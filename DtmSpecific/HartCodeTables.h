// The HART standard code tables that the parameter table carries as enumerations (ids 192 to 208):
// their entries in creation order. The reset of an enumeration picks its first entry, so the order
// of each list is part of the behaviour.
//
// Keys not fixed by the HART vocabulary follow one neutral scheme:
// - the manufacturer codes 1 to 113 of company_identification_code take
//   "company_identification_code_" + the code in decimal + "_EnumDescr" (no help key);
// - a units_code entry whose help key is not otherwise given takes its description key + "_help";
//   151 and the closing codes 250 to 253 have no help key.
#pragma once

#include <span>

#include "DtmSpecific/ParameterTable.h"

namespace hart_code_tables {

using Entries = std::span<const ParameterTableEntry>;

extern constinit const Entries kRosemountModelCodes;            // 192
extern constinit const Entries kRosemountAnalyticalModelCodes;  // 193
extern constinit const Entries kKayrayModelCodes;               // 194
extern constinit const Entries kMicroMotionModelCodes;          // 195
extern constinit const Entries kUnitsCodes;                     // 196
extern constinit const Entries kTransferFunctionCodes;          // 197
extern constinit const Entries kMaterialCodes;                  // 198
extern constinit const Entries kAlarmSelectionCodes;            // 199
extern constinit const Entries kWriteProtectCodes;              // 200
extern constinit const Entries kCompanyIdentificationCodes;     // 201
extern constinit const Entries kPhysicalSignalingCodes;         // 203
extern constinit const Entries kFlagAssignments;                // 204
extern constinit const Entries kOperatingModeCodes;             // 205
extern constinit const Entries kAnalogOutputNumberCodes;        // 206
extern constinit const Entries kResponseCodes;                  // 207
extern constinit const Entries kCommunicationStatusBits;        // 208, a bit enumeration

}  // namespace hart_code_tables
