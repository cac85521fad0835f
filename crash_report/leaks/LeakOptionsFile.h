// The file that carries the module's options across the gap between the library's shutdown and
// the leak report: in the temporary folder, named by process and module and a random part nobody
// can guess, created only when no such file exists, readable by its owner alone.
#pragma once

#include <cstdint>
#include <string>

namespace scryer {

// "<temp>\\<pid hex8><module hex8>-<random hex16>.bin"; the random part from `random`.
std::string LeakOptionsFileName(const std::string& tempFolder, uint32_t processId, uint32_t module, uint64_t random);

// Writes `bytes` to a new file (never an existing one); false when it could not be made.
bool CreateExclusiveFile(const std::string& path, const std::string& bytes);
uint64_t UnpredictableNumber();
uint32_t CurrentProcessNumber();

} // namespace scryer
