// This process as the central processing's host (ProcessingHost.h).
#pragma once

#include "crash_report/engine/ProcessingHost.h"

namespace scryer {

IProcessingHost& SystemProcessingHost();

} // namespace scryer
