#include "DtmSpecific/ParameterInitializer.h"

#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/HARTParameterInitializer.h"
#include "DeviceModel/ParameterFactory.h"
#include "DeviceModel/VirtualMemory.h"
#include "DtmSpecific/InitializerGuard.h"
#include "DtmSpecific/ParameterTableEngine.h"

namespace {

// Where the guard records a failure of the table; the line is fixed, as the log readers know it.
const CodeLocation kTableLocation{L"CParameterInitializer::Initialize", ".\\DtmSpecific\\ParameterInitializer", 9443};

// The bit-enumeration display style that draws the bits as LED lamps.
constexpr LONG kLedLamps = 1;

}  // namespace

CParameterInitializer::CParameterInitializer(CVirtualMemory* memory, ICommonServices* commonServices,
                                             COperations* operations)
    : CParameterInitializer(memory, commonServices, operations, DeviceParameterTable()) {}

CParameterInitializer::CParameterInitializer(CVirtualMemory* memory, ICommonServices* commonServices,
                                             COperations* operations, const ParameterTable& table)
    : CParameterInitializerBase(memory, commonServices, operations), m_Table(table) {}

CParameterInitializer::~CParameterInitializer() = default;

void CParameterInitializer::Initialize() {
  CInitializerGuard guard(kTableLocation);
  guard.Run([this] {
    CParameterFactory factory(m_pMemory, m_pCommonServices);
    // Contains, not GetParameter: a memory without the standard parameters (a method's working
    // memory) is no error and writes no log line.
    if (m_pMemory->Contains(STANDARD_HART_DEVICE_STATUS_ID))
      if (auto* status = dynamic_cast<CBitEnumParameter*>(m_pMemory->GetParameter(STANDARD_HART_DEVICE_STATUS_ID)))
        status->SetExtraNumber(kLedLamps);
    for (const ParameterTableRow& row : m_Table.rows) DefineTableParameter(factory, m_pMemory, m_pOperations, row);
    for (const ParameterTablePreReadAction& action : m_Table.preReadActions)
      m_pMemory->GetPrimitiveParameter(action.parameterId)->SetPreReadAction(action.methodId);
  });
  guard.LogFailure();
  for (ULONG id : m_Table.notifyIds)
    if (m_pMemory->Contains(id)) m_pMemory->GetParameter(id)->SetNotifyEnabled(true);
}
