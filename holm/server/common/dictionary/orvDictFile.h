// Reader of interface dictionary files (.orv, or the same bytes as an ORVFILE resource): the head
// and directory, and per interface a header and its field lists, for every layout version from
// the oldest to 25. Every count, length and offset is checked against the bytes the file really
// holds; any fault raises TORVInterfaceError.
#pragma once

#include "holm/server/common/runtime/orvClasses.h"
#include "holm/server/common/dictionary/orvintf.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

constexpr int32_t kDictCurrentVersion = 24;
constexpr int32_t kDictHeadSize = 8; // 6 head characters + uint16 entry count
constexpr int32_t kDictEntrySize = 68;
constexpr int32_t kDictMaxNameLength = 58;
constexpr int32_t kDictMaxString = 102400;
constexpr int32_t kDictBlockSize = 8192;

extern const char kDictBadStringSize[]; // "Bad string size.The orv file can be corrupt"
extern const char kDictCorrupt[];

// Version of a 6-byte head: the digits at offsets 3 and 4 ("S" as the first reads as "0");
// anything else gives -1 (read like the oldest layout).
int32_t DictVersionFromHead(std::string_view head);

struct DictEntry {
    std::string name; // GROUP.INTERFACE
    uint8_t hidden = 0;
    int32_t offset = 0;
};

struct DictDirectory {
    int32_t version = kDictCurrentVersion;
    int32_t headCount = 0;
    std::vector<DictEntry> entries; // hidden entries of version 17 and later left out
};

// Reads head and directory from the start of file; an empty file has no entries.
DictDirectory ReadDictDirectory(Stream& file);

struct DictHeader {
    std::string group;
    std::string interface_;
    std::string textA;
    uint16_t inputCount = 0;
    uint16_t outputCount = 0;
    uint16_t groupCount = 0; // before version 9: a value carried but meaningless
    uint8_t definitionKind = 0;
    uint16_t definitionVersion = 0;
    uint8_t byteB = 1;
    uint8_t byteC = 0;
    uint8_t hidden = 0;
    std::string textD;
    uint8_t byteE = 1;

    std::string Name() const { return group + "." + interface_; }
};

// Reads interface records of one open file of a known version. Holds the decompression buffers
// so a dictionary reuses them record after record.
class DictRecordReader {
public:
    DictRecordReader(Stream& file, int32_t version) : file_(file), version_(version) {}

    // The header at recordOffset; listsOffset receives where the lists start.
    DictHeader ReadHeader(int64_t recordOffset, int64_t& listsOffset);
    // Receives each field read (kind 0 input, 1 output) to append to its list.
    using FieldAdder = std::function<void(uint8_t kind, std::unique_ptr<TORVSymbolDef> field)>;
    // The groups and fields that follow a header, into input and output (cleared first);
    // reference names are completed with library. Fields go through add when given, else straight
    // into their list. Returns the group count of both lists.
    int32_t ReadLists(int64_t listsOffset, const DictHeader& header, const std::string& library,
                      TORVCustomSymbolDefs& input, TORVCustomSymbolDefs& output, const FieldAdder& add = {});

private:
    // Decompresses the run at offset into run_; returns the file position after its end mark.
    int64_t ReadRun(int64_t offset);

    Stream& file_;
    int32_t version_;
    MemoryStream run_;
    std::vector<uint8_t> packed_ = std::vector<uint8_t>(kDictBlockSize);
    std::vector<uint8_t> unpacked_ = std::vector<uint8_t>(kDictBlockSize);
};

} // namespace orv
