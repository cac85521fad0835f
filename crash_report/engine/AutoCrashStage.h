// The automatic-crash rule in the processing: each processed exception's time is kept, and after
// its send stage (unless sending runs in the background, where the send thread applies it) the rule
// ends or restarts the program once AutoCrashCount exceptions fell within the window.
#pragma once

namespace scryer {

class TScryerModuleOptions;

// Keeps the time of the exception being processed (its ExceptionTime), with the working options.
// Calling it more than once for one exception keeps one time.
void RecordExceptionForAutoCrash(const TScryerModuleOptions& options);
// Ends the program (AutoCrashAction 1) or restarts it (2) through the processing's program end
// when the rule is due; nothing otherwise.
void ApplyAutoCrashRule(const TScryerModuleOptions& options);

} // namespace scryer
