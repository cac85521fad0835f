// Writes interface dictionary files in any layout version from 2 to 25: the test fixtures and the
// system's own dictionary are made with it. The programs only read dictionaries.
#pragma once

#include "holm/server/common/dictionary/orvDictFile.h"
#include "holm/server/common/dictionary/orvintf.h"

#include <string>
#include <vector>

namespace orv {

struct DictWriterField {
    TORVSymbolDef def;       // name, type, size, flags, texts ...; def.groupName is written in v3-8
    uint16_t groupIndex = 0; // index into the interface's group records (v9 and later)
};

struct DictWriterInterface {
    DictHeader header; // group and interface name, texts and bytes; counts are filled in
    std::string longText;
    std::vector<TORVGroupDef> groups; // in file order
    std::vector<DictWriterField> input;
    std::vector<DictWriterField> output;
    uint8_t hiddenEntry = 0; // directory entry's hidden flag
};

struct DictWriterOptions {
    int32_t version = kDictCurrentVersion;
    bool storedBlocks = false; // v13+: runs of stored (0x80) blocks instead of compressed ones
    size_t blockSize = 8191;   // bytes per block before compression
    std::string magic = "HLM";
};

// The whole file.
std::string WriteDictionary(const std::vector<DictWriterInterface>& interfaces, const DictWriterOptions& options);

} // namespace orv
