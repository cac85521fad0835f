// The plug-ins the replace host loads one after the other at the same base (they carry debug data
// beside them, not the library): Compute calls back into the host from inside its own frames.
#pragma once

using RateCallback = void (*)(int step);
using ComputeFunction = int (*)(RateCallback callback);
