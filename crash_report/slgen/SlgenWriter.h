// Writes the generator's model as compiled-in debug data (names enciphered with the key of a
// password), and the two carriers of an options block: the end-of-file block and the SLDATA
// resource bytes.
//
// Generator contract: line steps only rise, so each procedure starts a unit record of its own
// (same unit name), and rows whose line does not rise start another one. Every record begins with
// a name entry of address step 0 and line step 1 that restates the procedure, its first line being
// the row's line - 1. Unit starts are relative to the image base.
#pragma once

#include "SlgenModel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace slgen {

std::vector<uint8_t> CompiledDebugData(const Model& model, const std::string& password);

// `options` is an options stream of the library's own layout.
std::vector<uint8_t> EndOfFileBlock(const std::string& options, const std::vector<uint8_t>& debugData, double date);
// `leakOptions`: the leak tracker's options byte (0 leaves tracking off).
std::vector<uint8_t> ResourceBlock(const std::string& options, const std::vector<uint8_t>& debugData, double date,
                                   const std::string& password, uint8_t leakOptions = 0);

} // namespace slgen
