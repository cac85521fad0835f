// The options of the module that runs this code, for callers outside the library.
#pragma once

namespace scryer {

class TScryerModuleOptions;

// When the library is not active in this module (no options block, or a damaged one), options of
// the caller's own that nothing reads, and the assertion text on the debugger output once: a
// program that sets its options at the start runs on.
TScryerModuleOptions& CurrentScryerLogOptions();

} // namespace scryer
