// A parameter memory with test parameters, the device model's log channel and an observer that
// counts the writes it is told of; and readers of a value's bytes in either buffer.
#pragma once

#include <string>
#include <vector>

#include "DeviceModel/BinaryBuffer.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/ValueWrapper.h"
#include "DeviceModel/VirtualMemory.h"
#include "tests/DeviceModel/support/TestParameter.h"

namespace devicemodel_test {

using Bytes = std::vector<BYTE>;

// Records the (parameter id, memory id) pairs of the writes it observes.
class RecordingObserver : public IParameterObserver {
 public:
  struct Write {
    bool raw;
    LONG parameterId;
    LONG memoryId;
    bool operator==(const Write& other) const {
      return raw == other.raw && parameterId == other.parameterId && memoryId == other.memoryId;
    }
  };
  void OnValueSet(LONG parameterId, LONG memoryId) override { writes.push_back({false, parameterId, memoryId}); }
  void OnRawValueSet(LONG parameterId, LONG memoryId) override { writes.push_back({true, parameterId, memoryId}); }
  size_t Count() const { return writes.size(); }

  std::vector<Write> writes;
};

// The bytes of a value at its address in a buffer.
inline Bytes ValueBytes(const CBinaryBuffer* buffer, CValueWrapper* wrapper) {
  const BYTE* start = buffer->GetData() + wrapper->GetAddress();
  return Bytes(start, start + wrapper->GetSize());
}

inline Bytes Content(const CBinaryBuffer* buffer) { return Bytes(buffer->GetData(), buffer->GetData() + buffer->GetLength()); }

struct MemoryRig {
  explicit MemoryRig(const wchar_t* name = L"OnlineParameters", bool online = true) : memory(nullptr, &services, name, online) {}

  // A new parameter, observed by the rig's observer.
  TestParameter* Add(LONG id, LONG valueType) {
    TestParameter* parameter = AddParameter(memory, id, valueType);
    parameter->AddObserver(&observer);
    return parameter;
  }
  Bytes Base(CPrimitiveParameter* parameter) { return ValueBytes(memory.GetBuffer(false), parameter->GetValueWrapper()); }
  Bytes Edit(CPrimitiveParameter* parameter) { return ValueBytes(memory.GetBuffer(true), parameter->GetValueWrapper()); }
  void SetRaw(CPrimitiveParameter* parameter, const Bytes& bytes) { parameter->GetValueWrapper()->SetRaw(bytes.data()); }

  CCommonServices services;
  RecordingObserver observer;
  CVirtualMemory memory;
};

}  // namespace devicemodel_test
