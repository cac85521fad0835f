// The memory a stack scan looks at, by 32-bit address: the live process (Windows), or byte regions
// laid out by a test. Every read of the scan goes through it, so nothing it touches can fault.
#pragma once

#include <cstdint>

namespace scryer {

class IAddressSpace {
public:
    virtual ~IAddressSpace() = default;
    // All `count` bytes from `address` on are committed and readable (guard and no-access pages
    // are not). A query only: it never touches the memory.
    virtual bool Readable(uint32_t address, uint32_t count) = 0;
    // Copies `count` bytes; false (target unspecified) when any of them cannot be read.
    virtual bool Read(uint32_t address, void* target, uint32_t count) = 0;
    // The module (its base) whose image holds the address; 0 for none.
    virtual uint32_t ModuleAt(uint32_t address) = 0;

    bool ReadWord(uint32_t address, uint32_t& word) { return Read(address, &word, 4); }
    bool ReadByte(uint32_t address, uint8_t& byte) { return Read(address, &byte, 1); }
};

} // namespace scryer
