// A frozen program reported through the exception processing: an EFrozenApplication raised, as it
// were, by the thread that owns the unanswering window, with the registers and the stack copied
// from it while it was suspended.
#pragma once

namespace scryer {

struct FrozenApplication;

// Runs on the freeze thread. A report already in progress wins: the freeze is then dropped, never
// waited for (the frozen thread may be the one that waits for that report).
void DispatchFrozenApplication(const FrozenApplication& frozen);

// Installs it as freeze detection's reporter. Part of the library's start.
void ConnectFreezeReports();

} // namespace scryer
