// The device's command table: still empty, as the stopgap's was.
#include "DtmSpecific/CommandTable.h"

const std::vector<ResponseCodeSet> kResponseCodeSets = {};

const std::vector<LONG> kCommandBuildOrder = {};

const CommandTable& DeviceCommandTable() {
  static const CommandTable table{kCommandBuildOrder, {}, kResponseCodeSets};
  return table;
}
