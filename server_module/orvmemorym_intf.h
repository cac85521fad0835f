// The module's binding to the shared memory manager of orvmemorym.dll: every operator new/delete
// of the module goes through it, so blocks may pass freely between the module and the server.
#pragma once

#include "server_module/orvServerIntf_win.h"

namespace orv {

// The shared manager's record, bound on first use (operator new may run before DllMain).
const TorvMemoryManager& SharedMemoryManager();

// Binds eagerly at module start so that a missing manager fails the load, not a later call.
bool BindSharedMemoryManager();

} // namespace orv
