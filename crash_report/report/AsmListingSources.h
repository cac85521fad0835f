// What the assembler listing needs from the rest of the library, as narrow interfaces so the
// listing runs on plain byte buffers in tests: a reader of the process's memory and a locator of
// code and data addresses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace scryer {

class IAsmMemory {
public:
    virtual ~IAsmMemory() = default;
    // Copies the bytes from `va` onwards into `dst`, stopping before the first unreadable byte
    // or after `count` bytes; returns how many were copied. Never faults.
    virtual size_t Read(uint32_t va, uint8_t* dst, size_t count) const = 0;
};

// A located code address, as the call-stack entries hold it.
struct AsmLocation {
    enum Kind : uint8_t { None = 0, ModuleOnly = 1, Procedure = 2, Unit = 3, Line = 4 };
    uint8_t kind = None;
    std::string unit;      // unit or source-file name, with its extension
    std::string className; // empty for plain procedures
    std::string procedure;
    int32_t line = 0;
    int32_t offset = 0; // lines from the procedure's first line
};

class IAsmLocator {
public:
    virtual ~IAsmLocator() = default;
    // Fills `out` for the code address `va`; false (or kind None) when nothing is known.
    virtual bool Locate(uint32_t va, AsmLocation& out) const = 0;
    // The class name of a valid object at `va`; false when `va` holds none.
    virtual bool ObjectClassName(uint32_t va, std::string& name) const = 0;
};

} // namespace scryer
