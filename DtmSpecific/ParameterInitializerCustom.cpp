// The hook over the device's parameter table, which the device model creates by name for each
// memory. It runs the table in a frame of its own that drops whatever reaches it, without a log
// entry: the table logs its own failures, and what still comes out (the closing pass, which runs
// outside the table's guard) must not stop the start-up. Device-specific steps before or after the
// table belong here; this device has none.
#include "DeviceModel/DescriptionInitializers.h"
#include "DtmSpecific/InitializerGuard.h"
#include "DtmSpecific/ParameterInitializer.h"

CParameterInitializerCustom::CParameterInitializerCustom(CVirtualMemory* memory, ICommonServices* commonServices,
                                                         COperations* operations)
    : CParameterInitializerBase(memory, commonServices, operations) {}

CParameterInitializerCustom::~CParameterInitializerCustom() = default;

void CParameterInitializerCustom::Initialize() {
  CInitializerGuard frame(CODE_LOCATION(L"CParameterInitializerCustom::Initialize()", ".\\DtmSpecific\\ParameterInitializerCustom"));
  frame.Run([this] { CParameterInitializer(m_pMemory, m_pCommonServices, m_pOperations).Initialize(); });
}
