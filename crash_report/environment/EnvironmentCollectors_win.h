// The system queries behind the environment values (Windows units only).
#pragma once

#include "crash_report/environment/NetworkValues.h"

#include <cstdint>
#include <string>
#include <vector>

namespace scryer {

// Registry values under HKEY_LOCAL_MACHINE: a DWORD only when it is 4 bytes, a QWORD when 8.
std::string MachineRegistryText(const std::string& keyPath, const std::string& valueName);
uint64_t MachineRegistryNumber(const std::string& keyPath, const std::string& valueName);

std::string VideoCardValue();
std::string DefaultPrinterValue();
// Adapters as iphlpapi tells them, read locally; empty without iphlpapi.
std::vector<AdapterFacts> LocalAdapters();

} // namespace scryer
