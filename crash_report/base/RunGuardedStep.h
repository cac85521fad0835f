// The library's module start and end steps run guarded: a failure inside one (a C++ exception or a
// hardware fault) goes to the critical-error hook, never on into the program as it was.
#pragma once

#include <cstdint>
#include <string>

namespace scryer {

// Called with "<step> (Address: XXXXXXXX)" for a failed step; the start-up sets it to
// ReportInternalError.
using CriticalErrorHook = void (*)(const std::string& section);
void SetCriticalErrorHook(CriticalErrorHook hook);
CriticalErrorHook GetCriticalErrorHook();

// Runs procedure. An exception that is not derived from std::exception, or an EIgnoreException,
// passes on unchanged. Any other failure: with the hook set, the hook is called (inside the
// handling of the failure) and EAbort raised; without it, orv::Exception "Critical error at: ..."
// with the step name and the failure's message.
void RunGuardedStep(void (*procedure)(), const char* stepName);

// The hardware fault RunGuardedStep is handling while it calls the hook: its code and address
// (both 0 outside such a call, or for a C++ exception).
struct GuardedStepFault {
    uint32_t Code = 0;
    uintptr_t Address = 0;
};
GuardedStepFault CurrentGuardedStepFault();

// "Access violation at address XXXXXXXX" for 0xC0000005, else "External exception XXXXXXXX at
// address XXXXXXXX".
std::string FaultMessage(uint32_t code, uintptr_t address);

} // namespace scryer
