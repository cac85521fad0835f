// A module's compiled-in debug data: units with their ranges (relative to the module base) and
// line tables whose entries name the procedures. The unit headers are indexed once and a unit is
// found by halving when the units lie in address order; a unit's table is decoded, its names
// deciphered, the first time a lookup falls in it, and kept.
#pragma once

#include "crash_report/base/ByteView.h"
#include "crash_report/base/SEncrypt.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scryer {

// The extension a program unit's name gets when its deciphered name carries none.
inline constexpr const char* kUnitSourceExtension = ".cpp";

struct CompiledUnit {
    size_t nameOffset = 0;
    int32_t firstLine = 0;
    uint32_t start = 0; // relative to the module base
    uint32_t size = 0;
    size_t tableOffset = 0;
    uint32_t tableLength = 0;
};

struct CompiledLocation {
    std::string unit;
    std::string className;
    std::string procedure;
    int32_t line = 0;
    int32_t offset = 0;
};

// One line-table entry, decoded.
struct LineStep {
    uint32_t lineStep = 0;
    uint32_t addressStep = 0;
    bool hasName = false;
    size_t length = 0; // bytes of the entry before its name
};

// The entry at `offset` of a table of data version `version`; false when it does not fit.
bool DecodeLineStep(ByteView table, size_t offset, uint16_t version, LineStep& step);

// Whether code begins with a frame set-up: push ebp; mov ebp,esp (either encoding) or push ebx.
bool StartsWithFramePrologue(const uint8_t* code, size_t length);

class TCompiledDebugData {
public:
    // Whether the procedure starting at a relative address sets up a frame (reads the live code).
    using PrologueTest = std::function<bool(uint32_t startRva)>;

    TCompiledDebugData(std::vector<uint8_t> bytes, uint16_t version);

    // The key of the module's password and whether it deciphered the check value. Names read
    // before the key changes are forgotten.
    void SetKey(const TeaKey& key, bool accepted);

    bool Indexed() const { return indexed_; }
    const std::vector<CompiledUnit>& Units() const { return units_; }
    std::string UnitName(size_t index);

    // Unit, procedure, line and offset of the code at `rva`; nothing when no unit holds it.
    std::optional<CompiledLocation> Locate(uint32_t rva, const PrologueTest& hasFrame);

private:
    // A procedure as the walk of a table keeps it.
    struct Procedure {
        bool begun = false;
        std::string className;
        std::string name;
        int64_t firstLine = 0;
        uint32_t start = 0;
    };
    // A unit's table decoded: row k holds [ends[k-1] (the unit's start for k = 0), ends[k]) at
    // lines[k] in procedures[procedureOf[k]] (-1: none begun). A table that cannot be read is
    // kept up to the entry that failed; a whole one also holds what is in force at its end.
    struct DecodedUnit {
        std::vector<uint64_t> ends;
        std::vector<int64_t> lines;
        std::vector<int32_t> procedureOf;
        std::vector<Procedure> procedures;
        bool whole = false;
        uint64_t endAddress = 0;
        int64_t endLine = 0;
        int32_t endProcedure = -1;
    };

    bool BuildIndex();
    const DecodedUnit& Decoded(size_t index);
    void DecodeUnit(const CompiledUnit& unit, DecodedUnit& decoded) const;
    // The unit holding the rva by halving, when the units lie in address order; npos when none.
    size_t UnitHolding(uint32_t rva) const;
    bool SkipName(size_t& at, int depth) const;
    bool ReadName(size_t& at, std::string& name, int depth) const;
    bool LocateInUnit(const CompiledUnit& unit, size_t index, uint32_t rva, const PrologueTest& hasFrame,
                      CompiledLocation& found);

    std::vector<uint8_t> bytes_;
    ByteView view_;
    uint16_t version_;
    TeaKey key_{};
    bool accepted_ = true;
    bool indexed_ = false;
    std::vector<CompiledUnit> units_;
    bool unitsInOrder_ = false; // each unit starts at or after the end of the one before
    std::vector<std::optional<std::string>> unitNames_;
    std::vector<std::unique_ptr<DecodedUnit>> decoded_;
};

} // namespace scryer
