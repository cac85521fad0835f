// Runs a procedure on a new system thread whose start has no C++ handler of its own (no catch-all
// of a language run-time around it), and waits for its end.
#pragma once

void RunOnBareThread(void (*procedure)(void*), void* argument);
