// Where an address lies in a module's source, as a debug-information source answers it.
#pragma once

#include <cstdint>
#include <string>

namespace scryer {

class TSLDebugInfoSource;

struct TSLLocationInfo {
    uint32_t address = 0;
    std::string unitName;
    std::string procedureName;
    int32_t offset = 0; // source lines from the procedure's first line
    int32_t line = 0;
    std::string sourceName;
    const TSLDebugInfoSource* source = nullptr;
};

} // namespace scryer
