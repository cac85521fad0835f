// Records the TD32 reader keeps: modules with their code segments, source modules with their line
// tables and address ranges, and the eleven kinds of symbol records it understands.
#pragma once

#include <cstdint>
#include <vector>

namespace scryer {

struct TSLSegmentInfo {
    uint16_t segment = 0;
    uint16_t flags = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
};

struct TSLModuleInfo {
    uint32_t nameIndex = 0;
    std::vector<TSLSegmentInfo> segments;
};

struct TSLLineInfo {
    uint32_t line = 0;
    uint32_t offset = 0;
};

struct TSLSourceRange {
    uint32_t start = 0;
    uint32_t end = 0;
};

// A source module keeps its address ranges and its line entries in separate vectors; each
// TSLLineInfo pairs a line number with an offset.
struct TSLSourceModuleInfo {
    uint32_t nameIndex = 0;
    std::vector<TSLSourceRange> ranges;
    std::vector<TSLLineInfo> lines;
};

enum TD32SymbolType : uint16_t {
    kSymConstant = 3,
    kSymUdt = 4,
    kSymObjName = 9,
    kSymLData = 0x201,
    kSymGData = 0x202,
    kSymPublic = 0x203,
    kSymLocalProc = 0x204,
    kSymGlobalProc = 0x205,
    kSymWith = 0x208,
    kSymLabel = 0x209,
    kSymVftPath = 0x20B,
};

// Base of every symbol record. symbolType is fixed at construction, and the virtual destructor
// lets a record of any kind be deleted through a TSLSymbolInfo pointer.
struct TSLSymbolInfo {
    explicit TSLSymbolInfo(uint16_t type) : symbolType(type) {}
    virtual ~TSLSymbolInfo() = default;
    uint16_t symbolType;
};

// Each record type inherits the base constructor, so the caller supplies the symbol type; nothing
// ties a subclass to one TD32SymbolType value.
struct TSLConstantSymbolInfo : TSLSymbolInfo {
    using TSLSymbolInfo::TSLSymbolInfo;
    uint32_t typeIndex = 0, nameIndex = 0, value = 0;
};

struct TSLUdtSymbolInfo : TSLSymbolInfo {
    using TSLSymbolInfo::TSLSymbolInfo;
    uint32_t typeIndex = 0, nameIndex = 0;
    uint16_t properties = 0;
};

struct TSLObjNameSymbolInfo : TSLSymbolInfo {
    using TSLSymbolInfo::TSLSymbolInfo;
    uint32_t signature = 0, nameIndex = 0;
};

struct TSLDataSymbolInfo : TSLSymbolInfo {
    using TSLSymbolInfo::TSLSymbolInfo;
    uint32_t offset = 0, typeIndex = 0, nameIndex = 0;
};
// TSLLDataSymbolInfo, TSLGDataSymbolInfo and TSLPublicSymbolInfo add no fields. They share offset,
// typeIndex and nameIndex and differ only in dynamic type and symbolType.
struct TSLLDataSymbolInfo : TSLDataSymbolInfo {
    using TSLDataSymbolInfo::TSLDataSymbolInfo;
};
struct TSLGDataSymbolInfo : TSLDataSymbolInfo {
    using TSLDataSymbolInfo::TSLDataSymbolInfo;
};
struct TSLPublicSymbolInfo : TSLDataSymbolInfo {
    using TSLDataSymbolInfo::TSLDataSymbolInfo;
};

struct TSLProcSymbolInfo : TSLSymbolInfo {
    using TSLSymbolInfo::TSLSymbolInfo;
    uint32_t size = 0, offset = 0, nameIndex = 0;
};
// The local and global procedure records likewise add nothing to TSLProcSymbolInfo's size, offset
// and nameIndex.
struct TSLLocalProcSymbolInfo : TSLProcSymbolInfo {
    using TSLProcSymbolInfo::TSLProcSymbolInfo;
};
struct TSLGlobalProcSymbolInfo : TSLProcSymbolInfo {
    using TSLProcSymbolInfo::TSLProcSymbolInfo;
};

struct TSLWithSymbolInfo : TSLSymbolInfo {
    using TSLSymbolInfo::TSLSymbolInfo;
    uint32_t size = 0, offset = 0, nameIndex = 0;
};

struct TSLLabelSymbolInfo : TSLSymbolInfo {
    using TSLSymbolInfo::TSLSymbolInfo;
    uint32_t offset = 0, nameIndex = 0;
};

struct TSLVftPathSymbolInfo : TSLSymbolInfo {
    using TSLSymbolInfo::TSLSymbolInfo;
    uint32_t offset = 0, rootIndex = 0, pathIndex = 0;
};

} // namespace scryer
