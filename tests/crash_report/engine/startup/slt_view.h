// What the start-up test modules tell their host about the library copy they carry.
#pragma once

#include <cstdint>

struct SltView {
    uint8_t Initialized, MainModuleHasLibrary, HooksLive, ModuleLoading;
    uint32_t RaisesTakenIn, FaultsTakenIn, Notified;
    // The calling thread's kept record and context.
    uint32_t Code, Flags, Address, ParameterCount, Parameters[7];
    uint32_t Eip, Esp, Eax, Edx;
    uint32_t FaultCode, FaultAddress;
    uint8_t LastNotifiedHandled, LastNotifiedLanguage;
    uint8_t WebErrorOutputInstalled; // the processing writes a web program's page through the web-output unit
};

// A throw and its catch inside the module.
struct SltThrow {
    uint32_t Function, Length; // the throwing function's code
    uint32_t Caught;           // the caught object's address
};

// A fault inside the module, caught there as a C++ exception.
struct SltFault {
    uint32_t Function, Length; // the faulting function's code
    uint32_t CaughtAsAccessViolation;
    char Message[160];
};
