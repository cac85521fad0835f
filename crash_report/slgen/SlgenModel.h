// What the debug-data generator knows about a linked i686 module: its image base, procedures
// (cleaned names, from nm) and line rows per compilation unit (from objdump's decoded lines).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace slgen {

struct Procedure {
    uint32_t address = 0;
    std::string className; // "ns::Class", empty for free functions
    std::string name;
};

struct LineRow {
    uint32_t address = 0;
    int32_t line = 0;
};

struct Unit {
    std::string name;          // the source file name, without folders
    std::vector<LineRow> rows; // by address; one row per address
};

struct Model {
    uint32_t imageBase = 0;
    uint32_t imageEnd = 0;             // image base + size of image
    std::vector<Procedure> procedures; // by address
    std::vector<Unit> units;
};

// A demangled name made fit for the readers: no parameter list, clone suffixes and stdcall "@N"
// endings removed, blanks turned into "_", "a::b::c" split into class "a::b" and procedure "c".
Procedure CleanProcedureName(std::string_view demangled);

// Text symbols of `nm -n -C --defined-only` output.
std::vector<Procedure> ParseNmOutput(std::string_view text);

// Units of `objdump --dwarf=decodedline` output, each with its rows sorted by address.
std::vector<Unit> ParseDecodedLines(std::string_view text);

} // namespace slgen
