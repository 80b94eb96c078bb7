// STOPGAP, to be replaced whole by the device description: the menu trees, empty.
//
// No menu items: enough for the DTM to start.
#include "DeviceModel/DescriptionInitializers.h"

CMenuInitializer::CMenuInitializer(IMenuBuilder* menuBuilder) : CMenuInitializerBase(menuBuilder) {}

CMenuInitializer::~CMenuInitializer() = default;

void CMenuInitializer::Initialize() {}
