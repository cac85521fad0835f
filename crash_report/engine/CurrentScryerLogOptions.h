// The options of the module that runs this code, for callers outside the library.
#pragma once

namespace scryer {

class TScryerModuleOptions;

// Raises EAssertionFailed when the library is not active in this module or the module has no
// record.
TScryerModuleOptions& CurrentScryerLogOptions();

} // namespace scryer
