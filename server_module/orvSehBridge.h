// Turns hardware faults inside this module's own code into C++ exceptions (EAccessViolation,
// EZeroDivide), so that a failing method ends in orvLibEntry's handler instead of killing the host.
// The module's code is built with -fnon-call-exceptions so that a faulting instruction can throw.
#pragma once

namespace orv {

// Installs the process's vectored handler for faults whose address lies in this module's image.
bool InstallSehBridge(void* moduleHandle);
void RemoveSehBridge();

} // namespace orv
