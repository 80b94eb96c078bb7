/*
 * Reads a reply back through the same layout that builds a request and stores each value in the
 * memory. The hexadecimal text is decoded and its length checked before anything is stored. Then
 * the placements are handled in order: constants are compared and at most logged, while parameter
 * values are put into memory byte order, stored and reported to the optimizer.
 */
#include "DeviceModel/CommandDataDisassembler.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

#include "DeviceModel/CommonServices.h"
#include "DeviceModel/Communication.h"
#include "DeviceModel/CommunicationOptimizer.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/VirtualMemory.h"
#include "foundation/Conversions.h"
#include "foundation/Logger.h"
#include "platform/com/Format.h"

using namespace command_data;

void CCommandDataDisassembler::DisassembleData(IVirtualMemory& memory, const CTransactionItems& items,
                                               const _bstr_t& hexText) const {
  const std::vector<BYTE> reply = CConversions::to_byte_array(hexText);
  // Computed before the first store, so indexed items resolve with the index values held before
  // this reply, even if the reply delivers a new index.
  const CDataLayout layout = Layout(memory, items);
  // This test keeps the reads below inside the reply; surplus bytes at the end are ignored.
  if (reply.size() < layout.length)
    throw std::length_error("The reply holds " + std::to_string(reply.size()) + " bytes, its items " +
                            std::to_string(layout.length));
  ICommunicationOptimizer* optimizer = m_CommunicationService ? m_CommunicationService->GetCommunicationOptimizer() : nullptr;
  for (const CItemPlacement& placement : layout.placements) {
    const CTransactionItem& item = *placement.item;
    if (!placement.parameter) {
      const BYTE received = reply[placement.offset];
      Trace(L"A constant was in the response", Decimal(received));
      // A differing constant does not stop the loop, so the remaining items are still stored.
      if (received != item.GetConstant()) {
        const std::wstring extra = platform::FormatW(L"expected %u, received %u", item.GetConstant(), received);
        if (m_CommonServices)
          m_CommonServices->GetLogger()->Log(CDeviceModelLogger::kWarning, L"A constant of the response differs from the command table",
                                             extra.c_str());
        else
          GetLogger()->Log(LOG_LEVEL_WARNING, L"", L"", L"A constant of the response differs from the command table", extra.c_str());
      }
      continue;
    }
    CPrimitiveParameter& parameter = *placement.parameter;
    const ULONG size = parameter.GetSize();
    std::vector<BYTE> value(size, 0);
    if (item.GetMask() == 0) {
      std::copy(reply.begin() + placement.offset, reply.begin() + placement.offset + size, value.begin());
      if (parameter.GetKeepByteOrder() == 0 && size > 1) std::reverse(value.begin(), value.end());
    } else {
      unsigned long long group = 0;  // big-endian
      for (ULONG i = 0; i < placement.width; ++i) group = (group << 8) | reply[placement.offset + i];
      // Bytes 12 34 with mask 0x0FF0 give 0x1234, masked 0x0230, and shifted by 4 the value 0x23.
      const unsigned long long field = (group & item.GetMask()) >> FieldShift(item);
      // Writes the lowest byte first; bytes of the parameter beyond the field stay 0.
      for (ULONG i = 0; i < size && i < sizeof field; ++i) value[i] = static_cast<BYTE>(field >> (8 * i));
    }
    const ULONG id = static_cast<ULONG>(parameter.GetId());
    memory.SetRawValueFromDevice(id, value.data());
    TraceParameter(&parameter);
    if (optimizer) optimizer->Remove(id);
  }
}
