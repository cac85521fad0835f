// The per-process shared copy of a module's options: a named mapping in the paging file, named by
// the process id and the module handle (8 upper-case hex digits each), whose first 4 bytes hold the
// size of the data that follows. The options class fills and reads the data; this unit only moves
// bytes. Windows: a real file mapping; elsewhere a table inside the process, for tests.
#pragma once

#include <cstdint>
#include <string>

namespace scryer {

// "0000ABCD" + "10000000": the mapping's name for a process and a module.
std::string SharedOptionsMappingName(uint32_t processId, uint32_t moduleHandle);

// Publishes data (one byte 1 followed by the options stream) for the module of this process:
// any earlier mapping of this process is closed first, the new one stays open. False on failure.
bool PublishSharedOptions(uint32_t moduleHandle, const std::string& data);

// The data published for a module of this process, read through a bounded copy (the stored size is
// checked against the view). False when there is none or it cannot be trusted.
bool FetchSharedOptions(uint32_t moduleHandle, std::string& data);

// Closes this process's mapping (module end).
void CloseSharedOptions();

} // namespace scryer
