// What the debug-data generator knows about a linked i686 module: its image base, procedures
// (cleaned names, from nm) and its code as units of one source file each, with line rows (from
// objdump's decoded lines).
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

// A run of code from one source file, [rows[0].address, end). Each row holds up to the next one;
// neighbouring rows have different lines.
struct Unit {
    std::string name; // the source file name, without folders
    std::vector<LineRow> rows;
    uint32_t end = 0;
};

// A unit's code inside one procedure: the pieces every carrier describes. A span that begins
// between two rows starts with the row in force there.
struct Span {
    uint32_t start = 0, end = 0;
    const Unit* unit = nullptr;
    const Procedure* procedure = nullptr; // null before the first procedure
    std::vector<LineRow> rows;
};

// Code as the map, JDBG and TD32 carriers name it: like an object file's part, a segment begins
// only after a gap or where a procedure begins, so a unit of inlined header code inside a procedure
// stays in the procedure's segment (its lines keep their own file).
struct Segment {
    uint32_t start = 0, end = 0;
    std::string name;
};

struct Model {
    uint32_t imageBase = 0;
    uint32_t imageEnd = 0;             // image base + size of image
    std::vector<Procedure> procedures; // by address
    std::vector<Unit> units;           // by address, not overlapping
};

// "Class.Procedure", or the procedure alone: the text the readers split at points.
std::string QualifiedName(const Procedure& procedure);

// The units cut at procedure starts, by address.
std::vector<Span> CodeSpans(const Model& model);

std::vector<Segment> CodeSegments(const Model& model);

// Where a procedure's code ends: the next procedure, else the image end.
uint32_t ProcedureEnd(const Model& model, const Procedure& procedure);

// A demangled name made fit for the readers: no parameter list, clone suffixes and stdcall "@N"
// endings removed, blanks turned into "_", "a::b::c" split into class "a::b" and procedure "c".
Procedure CleanProcedureName(std::string_view demangled);

// Text symbols of `nm -n -C --defined-only` output.
std::vector<Procedure> ParseNmOutput(std::string_view text);

// Units of `objdump --dwarf=decodedline` output. Within a sequence a row holds up to the next one
// (of the same address the last is in force) and the end-of-sequence row ends it; the rows of all
// sequences are ordered by address and grouped into units where the file stays the same and the
// code runs on without a gap.
std::vector<Unit> ParseDecodedLines(std::string_view text);

} // namespace slgen
