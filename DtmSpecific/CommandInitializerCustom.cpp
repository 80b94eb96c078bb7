// The hook over the device's HART command table, which the device model creates by name. It runs
// the table in a frame of its own that drops whatever reaches it, without a log entry: the table
// logs its own failures. Device-specific steps before or after the table belong here; this device
// has none.
#include "DeviceModel/DescriptionInitializers.h"
#include "DtmSpecific/CommandInitializer.h"
#include "DtmSpecific/InitializerGuard.h"

CCommandInitializerCustom::CCommandInitializerCustom(CCommandAssembler* commandAssembler, CCommandSelector* commandSelector)
    : CCommandInitializerBase(commandAssembler, commandSelector) {}

CCommandInitializerCustom::~CCommandInitializerCustom() = default;

void CCommandInitializerCustom::Initialize() {
  CInitializerGuard frame(CODE_LOCATION(L"CCommandInitializerCustom::Initialize()", ".\\DtmSpecific\\CommandInitializerCustom"));
  frame.Run([this] { CCommandInitializer(m_pCommandAssembler, m_pCommandSelector).Initialize(); });
}
