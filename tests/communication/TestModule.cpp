// The test program stands for the DTM's library: its module object counts the locks that the
// communication provider's events threads and sinks hold, as DllCanUnloadNow reads them.
#include "platform/com/AtlCom.h"

namespace {

class CCommunicationTestModule : public CAtlDllModuleT<CCommunicationTestModule> {};

CCommunicationTestModule g_Module;

}  // namespace
