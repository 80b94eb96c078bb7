// The command data of one item list: its wire layout and the request bytes built from it.
//
// Wire layout. Items lie in list order. A parameter without mask takes its whole value, most
// significant byte first for numbers and enumerations (keepByteOrder 0), in memory order for
// strings and dates. A constant takes one byte. Masked parameters share a bit-field group of w
// bytes (the item's mask width, or the highest non-zero byte of the mask), read as one big-endian
// integer in which each value sits under its mask; a mask that overlaps the group's or is wider
// than the group opens a new group, and a parameter without mask or the end of the list closes
// it. A constant inside an open group takes its byte before the group's bytes. The one layout
// serves the request, the reply and the expected length, so the three always agree.
#pragma once

#include <vector>

#include "DeviceModel/HARTCommand.h"

class CBinaryBuffer;
class CParameterBase;
class CPrimitiveParameter;
class IParameters;
class IVirtualMemory;

// What the request and the reply code share.
namespace command_data {
// The bytes of a field's group: the item's mask width, else the highest non-zero byte of the mask.
ULONG FieldWidth(const CTransactionItem& item);
// The zero bits below the mask's lowest set bit.
ULONG FieldShift(const CTransactionItem& item);
// One entry at level 4 through the process logger.
void Trace(const _bstr_t& message, const _bstr_t& extra);
// "Parameter name" followed by the name, with the engineering value.
void TraceParameter(CPrimitiveParameter* parameter);
_bstr_t Decimal(ULONG value);
}  // namespace command_data

// The parameter an indexed item stands for: from the parameter with the id, each step of the chain
// picks an element of an index array or a member of a collection (the step's value, or the current
// value of the parameter it names) until a primitive parameter is reached. Null when a parameter
// on the way is not registered; the walk ends at a parameter of any other kind.
CParameterBase* ResolveIndexedParameter(IVirtualMemory* memory, LONG id, const CIndexChain* indexChain);

// Where one item lies in the data.
struct CItemPlacement {
  const CTransactionItem* item;
  CPrimitiveParameter* parameter;  // null for a constant
  ULONG offset;                    // of the value, the constant, or the field's group
  ULONG width;                     // the value's size, 1, or the group's width
};

struct CDataLayout {
  std::vector<CItemPlacement> placements;  // an indexed item that resolves to nothing has none
  ULONG length = 0;
};

class CCommandDataBase {
 public:
  explicit CCommandDataBase(IParameters* parameters) : m_Parameters(parameters) {}
  virtual ~CCommandDataBase() = default;

  // The data bytes of the items in the memory's current state.
  ULONG GetExpectedLength(IVirtualMemory& memory, const CTransactionItems& items) const;
  // The layout; parameter items look their parameter up with GetPrimitiveParameter, which throws
  // for an unknown or non-primitive id.
  static CDataLayout Layout(IVirtualMemory& memory, const CTransactionItems& items);

 protected:
  IParameters* m_Parameters;  // not owned
};

class CCommandDataAssembler : public CCommandDataBase {
 public:
  using CCommandDataBase::CCommandDataBase;
  // Appends the request bytes of the items, from the values in the memory's base buffer; a value
  // wider than its bit field is cut to the field. Each item is traced at level 4.
  void AssembleData(IVirtualMemory& memory, const CTransactionItems& items, CBinaryBuffer& buffer) const;
};
