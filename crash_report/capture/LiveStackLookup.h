// The running process as the stack scans see it: its memory through address-space queries, and
// the library's modules list, which has a lock of its own (lookups run on server threads as well
// as in the exception processing).
#pragma once

#include "crash_report/capture/StackScan.h"

#include <memory>

namespace scryer {

// Reads gated by region queries (guard, no-access and uncommitted pages are unreadable), with a
// small cache of the regions seen last. One per scan.
std::unique_ptr<IAddressSpace> OpenLiveAddressSpace();

// The library's module records; the modules list stays locked while the object lives.
std::unique_ptr<IModuleRecords> OpenLiveModuleRecords();
// Drops the records of modules whose file was replaced since they were made (each exception
// processing starts with it).
void DropChangedLibraryModules();

} // namespace scryer
