/*
 * Turns a list of transaction items into a byte layout and fills that layout with parameter
 * values. Layout walks the items once, resolving indexed ones through ResolveIndexedParameter, and
 * gives each item that yields bytes an offset and a width. AssembleData then writes every
 * placement into a zeroed block and appends the block to the buffer in one piece. The layout
 * depends on the index values held in the memory, so the caller must keep the memory unchanged
 * from the layout to the last copy.
 */
#include "DeviceModel/CommandDataAssembler.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "DeviceModel/BinaryBuffer.h"
#include "DeviceModel/HARTIndexArray.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/ValueWrapper.h"
#include "DeviceModel/VirtualMemory.h"
#include "foundation/Logger.h"
#include "platform/com/Format.h"

namespace command_data {

// Without an explicit mask width, the mask 0x0180 gives 2 bytes and 0x80 gives 1, so the result is
// at least 1.
ULONG FieldWidth(const CTransactionItem& item) {
  if (item.GetMaskWidth() > 0) return static_cast<ULONG>(item.GetMaskWidth());
  const ULONG mask = item.GetMask();
  return mask > 0xFFFFFF ? 4 : mask > 0xFFFF ? 3 : mask > 0xFF ? 2 : 1;
}

// The mask 0x0180 gives 7. A zero mask would give 32, so callers handle items without mask first.
ULONG FieldShift(const CTransactionItem& item) { return static_cast<ULONG>(std::countr_zero(item.GetMask())); }

void Trace(const _bstr_t& message, const _bstr_t& extra) { GetLogger()->Log(LOG_LEVEL_TRACE, L"", L"", message, extra); }

void TraceParameter(CPrimitiveParameter* parameter) {
  Trace(_bstr_t(L"Parameter name") + parameter->GetName(), parameter->GetEngineeringValue());
}

_bstr_t Decimal(ULONG value) { return platform::FormatW(L"%u", value).c_str(); }

}  // namespace command_data

using namespace command_data;

CParameterBase* ResolveIndexedParameter(IVirtualMemory* memory, LONG id, const CIndexChain* indexChain) {
  CParameterBase* parameter = memory->GetParameter(static_cast<ULONG>(id));
  if (!parameter || !indexChain) return parameter;
  for (const CIndexStep& step : *indexChain) {
    // Steps left over once a primitive parameter is reached are ignored.
    if (parameter->GetKind() == PARAMETER_KIND_PRIMITIVE) break;
    LONG index = static_cast<LONG>(step.value);
    // The value 0xFFFFFFFF is not looked up as a parameter id; it stays the index -1.
    if (step.isParameter && step.value != 0xFFFFFFFFu) {
      CParameterBase* holder = memory->GetParameter(step.value);
      if (!holder) return nullptr;
      // Fractions are cut toward zero, so 2.9 picks element 2; truncating first also keeps the
      // range test below exact.
      const double value = std::trunc(holder->GetValueWrapper()->GetDouble());
      // A value beyond 32 bits (or NaN) names no element; converting it would be undefined.
      if (!(value >= -2147483648.0 && value <= 2147483647.0)) return nullptr;
      index = static_cast<LONG>(value);
    }
    if (parameter->GetKind() == PARAMETER_KIND_INDEX_ARRAY) {
      auto* array = dynamic_cast<CHARTIndexArray*>(parameter);
      if (!array) return nullptr;
      parameter = array->GetParameterAtIndex(index);
    } else if (parameter->GetKind() == PARAMETER_KIND_COLLECTION) {
      auto* collection = dynamic_cast<CStandardCollectionParameter*>(parameter);
      if (!collection) return nullptr;
      parameter = collection->GetMember(index);
    } else {
      break;
    }
    if (!parameter) return nullptr;
  }
  return parameter;
}

// The placements point at the items and parameters, so the layout must not outlive either.
CDataLayout CCommandDataBase::Layout(IVirtualMemory& memory, const CTransactionItems& items) {
  CDataLayout layout;
  // Indices are kept instead of pointers because placements can reallocate as it grows.
  std::vector<size_t> group;  // placements of the open group's fields
  ULONG groupWidth = 0;
  ULONG groupMask = 0;
  // Offsets are set only on closing, since constants met while the group is open take bytes before
  // it. With masks 0xF0 and 0x0F around a constant, the constant gets offset 0 and both fields get
  // offset 1. Without an open group the call changes nothing.
  const auto closeGroup = [&] {
    for (size_t member : group) layout.placements[member].offset = layout.length;
    layout.length += groupWidth;
    group.clear();
    groupWidth = 0;
    groupMask = 0;
  };
  for (const auto& owned : items) {
    const CTransactionItem& item = *owned;
    if (item.GetKind() == ITEM_KIND_CONSTANT) {
      layout.placements.push_back({&item, nullptr, layout.length, 1});
      ++layout.length;
      continue;
    }
    CPrimitiveParameter* parameter = nullptr;
    if (item.GetKind() == ITEM_KIND_INDEXED) {
      CParameterBase* resolved = ResolveIndexedParameter(&memory, item.GetParameterId(), item.GetIndexChain());
      if (resolved && resolved->GetKind() == PARAMETER_KIND_PRIMITIVE) parameter = dynamic_cast<CPrimitiveParameter*>(resolved);
      if (!parameter) continue;  // resolves to nothing: no bytes
    } else {
      parameter = memory.GetPrimitiveParameter(static_cast<ULONG>(item.GetParameterId()));
    }
    if (item.GetMask() == 0) {
      closeGroup();
      layout.placements.push_back({&item, parameter, layout.length, parameter->GetSize()});
      layout.length += parameter->GetSize();
      continue;
    }
    const ULONG width = FieldWidth(item);
    // Masks 0xF0 and 0x0F share one byte; a following 0x01 overlaps and starts another group. With
    // no group open groupWidth is 0, so the first masked item also enters here.
    if ((item.GetMask() & groupMask) != 0 || width > groupWidth) {
      closeGroup();
      groupWidth = width;
    }
    groupMask |= item.GetMask();
    group.push_back(layout.placements.size());
    // The offset 0 is a placeholder until closeGroup; the width is the group's, even for a
    // narrower mask.
    layout.placements.push_back({&item, parameter, 0, groupWidth});
  }
  closeGroup();
  return layout;
}

ULONG CCommandDataBase::GetExpectedLength(IVirtualMemory& memory, const CTransactionItems& items) const {
  return Layout(memory, items).length;
}

void CCommandDataAssembler::AssembleData(IVirtualMemory& memory, const CTransactionItems& items, CBinaryBuffer& buffer) const {
  const CDataLayout layout = Layout(memory, items);
  // Must start as zeros, because bit fields are merged in with OR and bits outside the masks go
  // out as 0.
  std::vector<BYTE> data(layout.length, 0);
  for (const CItemPlacement& placement : layout.placements) {
    const CTransactionItem& item = *placement.item;
    // Only constants have a null parameter here: unresolved indexed items get no placement, and an
    // unknown plain id has already thrown in Layout.
    if (!placement.parameter) {
      data[placement.offset] = item.GetConstant();
      Trace(L"A constant is added", Decimal(item.GetConstant()));
      continue;
    }
    CPrimitiveParameter& parameter = *placement.parameter;
    TraceParameter(&parameter);
    const ULONG size = parameter.GetSize();
    // The bytes are copied here, under the caller's lock: a reallocating buffer elsewhere cannot
    // pull them away.
    const BYTE* value = parameter.GetRawValue();
    if (item.GetMask() == 0) {
      std::copy(value, value + size, data.begin() + placement.offset);
      // Numbers lie in memory with the lowest byte first: 04 03 02 01 is sent as 01 02 03 04.
      if (parameter.GetKeepByteOrder() == 0 && size > 1)
        std::reverse(data.begin() + placement.offset, data.begin() + placement.offset + size);
      continue;
    }
    unsigned long long stored = 0;
    std::memcpy(&stored, value, std::min<ULONG>(size, sizeof stored));  // little-endian
    const ULONG shift = FieldShift(item);
    // With mask 0x70 the shift is 4: the value 5 becomes 0x50, and 9 is cut to its low three bits
    // and becomes 0x10.
    const unsigned long long field = ((item.GetMask() >> shift) & stored) << shift;
    for (ULONG i = 0; i < placement.width; ++i) {
      const ULONG fromRight = placement.width - 1 - i;
      // A group wider than 8 bytes keeps zeros in its upper bytes; shifting by 64 bits or more
      // would be undefined.
      if (fromRight < sizeof field) data[placement.offset + i] |= static_cast<BYTE>(field >> (8 * fromRight));
    }
  }
  if (!data.empty()) buffer.AppendBytes(data.data(), static_cast<ULONG>(data.size()));
}
