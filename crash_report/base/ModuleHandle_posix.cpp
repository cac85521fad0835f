#include "crash_report/base/ModuleHandle.h"

namespace scryer {

namespace {

constexpr uint32_t kProgramHandle = 1;

} // namespace

// Natively the program is the only module: every name stands for it.
uint32_t ModuleHandleOf(const std::string& moduleName) { return moduleName.empty() ? 0 : kProgramHandle; }

uint32_t RunningModuleHandle() { return kProgramHandle; }

} // namespace scryer
