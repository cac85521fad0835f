/*
 * Reads a module's compiled-in debug data. BuildIndex walks the unit headers once, at
 * construction. Locate finds the unit holding a relative address, and that unit's line table is
 * decoded on first use into rows of end address, line and procedure. LocateInUnit then searches
 * those rows. Names are deciphered according to the data version and the key from SetKey, and a
 * key change drops both caches.
 */
#include "crash_report/modules/TCompiledDebugData.h"

#include "crash_report/base/SBase64.h"

#include <algorithm>
#include <limits>

namespace scryer {

namespace {

// The version bounds choose the name cipher (XOR below kFirstEnciphered), qualified names (above
// kLastUnqualified), the 8-byte escape entry (above kLastEscapeless) and a skipped leading block
// (kFirstSkippedBlob to kLastSkippedBlob).
constexpr uint8_t kXorConstant = 0xA7;
constexpr uint16_t kFirstEnciphered = 500;
constexpr uint16_t kLastUnqualified = 501;
constexpr uint16_t kLastEscapeless = 422;
constexpr uint16_t kFirstSkippedBlob = 405;
constexpr uint16_t kLastSkippedBlob = 499;
constexpr uint32_t kEscape = 0xFFEFFFE;
// When a 32-bit entry's top 12 step bits equal this value, its address step is 0 instead of 4096.
constexpr uint32_t kZeroAddressStep = 4095;
// Qualified names chain; hostile data must not recurse or grow without end.
constexpr int kMaxNameDepth = 8;
constexpr size_t kMaxNameLength = 1024;
constexpr size_t kUnitHeaderLength = 16;

// Splits at the first dot: "TForm.Create" gives class "TForm" and procedure "Create", while
// "A.B.C" gives "A" and "B.C". ".Close" keeps previousClass, and a name with no dot has an empty
// class.
void SplitProcedure(const std::string& name, const std::string& previousClass, std::string& className,
                    std::string& procedure)
{
    if (!name.empty() && name[0] == '.') {
        className = previousClass;
        procedure = name.substr(1);
    } else if (size_t dot = name.find('.'); dot != std::string::npos) {
        className = name.substr(0, dot);
        procedure = name.substr(dot + 1);
    } else {
        className.clear();
        procedure = name;
    }
    if (!procedure.empty() && procedure[0] == '@')
        procedure[0] = '_';
}

int32_t Clamp32(int64_t value)
{
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

} // namespace

// The first byte's low bits pick the form, and each step is stored as one less than its value.
// With bit 0 clear the entry is one byte: flag 0x46 gives lineStep 2 and addressStep 4. With bit 0
// set and bit 1 clear it is one byte and a name follows. With both set, bit 2 says whether a name
// follows and bit 3 picks a 16-bit or a 32-bit entry.
bool DecodeLineStep(ByteView table, size_t offset, uint16_t version, LineStep& step)
{
    uint8_t flag = 0;
    if (!table.U8(offset, flag))
        return false;
    step = LineStep();
    if (!(flag & 1)) {
        step.lineStep = (flag >> 6) + 1u;
        step.addressStep = ((flag >> 1) & 0x1F) + 1u;
        step.length = 1;
        return true;
    }
    if (!(flag & 2)) {
        step.lineStep = (flag >> 5) + 1u;
        step.addressStep = ((flag >> 2) & 7) + 1u;
        step.hasName = true;
        step.length = 1;
        return true;
    }
    step.hasName = (flag & 4) != 0;
    if (!(flag & 8)) {
        uint16_t word = 0;
        if (!table.U16(offset, word))
            return false;
        step.lineStep = (word >> 11) + 1u;
        step.addressStep = ((word >> 4) & 0x7F) + 1u;
        step.length = 2;
        return true;
    }
    uint32_t value = 0;
    if (!table.U32(offset, value))
        return false;
    uint32_t d = value >> 4;
    step.length = 4;
    // The escape value only counts as an escape above kLastEscapeless. There the entry is 8 bytes,
    // with both steps in the 16-bit words after the 32-bit value; otherwise it is an ordinary
    // 32-bit entry.
    if (d == kEscape && version > kLastEscapeless) {
        uint16_t lines = 0, address = 0;
        if (!table.U16(offset + 4, lines) || !table.U16(offset + 6, address))
            return false;
        step.lineStep = lines + 1u;
        step.addressStep = address + 1u;
        step.length = 8;
        return true;
    }
    step.lineStep = (d & 0xFFFF) + 1u;
    uint32_t high = d >> 16;
    step.addressStep = high == kZeroAddressStep ? 0 : high + 1;
    return true;
}

bool StartsWithFramePrologue(const uint8_t* code, size_t length)
{
    if (length >= 1 && code[0] == 0x53)
        return true;
    // GCC encodes mov ebp,esp as 89 E5, the other assemblers as 8B EC.
    return length >= 3 && code[0] == 0x55 &&
           ((code[1] == 0x8B && code[2] == 0xEC) || (code[1] == 0x89 && code[2] == 0xE5));
}

TCompiledDebugData::TCompiledDebugData(std::vector<uint8_t> bytes, uint16_t version)
    : bytes_(std::move(bytes)), view_(bytes_), version_(version)
{
    // A failed index keeps no units, so Locate finds nothing and the per-unit caches stay empty.
    indexed_ = BuildIndex();
    if (!indexed_)
        units_.clear();
    unitNames_.assign(units_.size(), std::nullopt);
    decoded_.resize(units_.size());
    unitsInOrder_ = true;
    // The sum is taken in 64 bits so it cannot wrap. A unit at 0x1000 of size 0x200 followed by
    // one at 0x11FF breaks the order, and Locate then scans linearly.
    for (size_t i = 1; i < units_.size() && unitsInOrder_; ++i)
        unitsInOrder_ = units_[i].start >= uint64_t(units_[i - 1].start) + units_[i - 1].size;
}

void TCompiledDebugData::SetKey(const TeaKey& key, bool accepted)
{
    // Names and decoded tables deciphered with the old key are dropped and rebuilt on demand.
    if (key == key_ && accepted == accepted_)
        return;
    key_ = key;
    accepted_ = accepted;
    unitNames_.assign(units_.size(), std::nullopt);
    for (std::unique_ptr<DecodedUnit>& decoded : decoded_)
        decoded.reset();
}

// Walks a name as ReadName does, without deciphering. Above kLastUnqualified, a set high bit on
// the length byte means a prefix name comes before the text. More than kMaxNameDepth nested
// prefixes fail.
bool TCompiledDebugData::SkipName(size_t& at, int depth) const
{
    uint8_t length = 0;
    if (depth > kMaxNameDepth || !view_.U8(at, length))
        return false;
    ++at;
    if (version_ > kLastUnqualified && (length & 0x80)) {
        length &= 0x7F;
        if (!SkipName(at, depth + 1))
            return false;
    }
    if (!view_.Fits(at, length))
        return false;
    at += length;
    return true;
}

bool TCompiledDebugData::ReadName(size_t& at, std::string& name, int depth) const
{
    uint8_t length = 0;
    if (depth > kMaxNameDepth || !view_.U8(at, length))
        return false;
    ++at;
    std::string prefix;
    bool qualified = version_ > kLastUnqualified && (length & 0x80);
    if (qualified) {
        length &= 0x7F;
        if (!ReadName(at, prefix, depth + 1))
            return false;
    }
    if (!view_.Fits(at, length))
        return false;
    const uint8_t* raw = view_.data() + at;
    at += length;
    std::string text(reinterpret_cast<const char*>(raw), length);
    // Below kFirstEnciphered, each byte is XORed with kXorConstant. From there on an accepted key
    // deciphers the name; otherwise the raw bytes appear as "?" plus their Base64.
    if (version_ < kFirstEnciphered) {
        for (char& c : text)
            c = static_cast<char>(c ^ kXorConstant);
    } else if (accepted_) {
        TeaDecryptBuffer(key_, raw, text.data(), length);
    } else {
        text = "?" + Base64EncodeBuffer(raw, length);
    }
    name = qualified ? prefix + "." + text : text;
    if (name.size() > kMaxNameLength)
        name.resize(kMaxNameLength);
    return true;
}

bool TCompiledDebugData::BuildIndex()
{
    size_t at = 0;
    // These versions begin with a 32-bit length and that many bytes, which are passed over before
    // the unit count.
    if (version_ >= kFirstSkippedBlob && version_ <= kLastSkippedBlob) {
        uint32_t skipped = 0;
        if (!view_.U32(0, skipped) || !view_.Fits(4, skipped))
            return false;
        at = 4 + size_t(skipped);
    }
    uint32_t count = 0;
    if (!view_.U32(at, count))
        return false;
    at += 4;
    // Each unit needs at least a name byte and its header.
    if (count > (view_.size() - at) / (1 + kUnitHeaderLength))
        return false;
    units_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        CompiledUnit unit;
        unit.nameOffset = at;
        uint32_t firstLine = 0;
        if (!SkipName(at, 0) || !view_.U32(at, firstLine) || !view_.U32(at + 4, unit.start) ||
            !view_.U32(at + 8, unit.size) || !view_.U32(at + 12, unit.tableLength))
            return false;
        unit.firstLine = static_cast<int32_t>(firstLine);
        at += kUnitHeaderLength;
        if (!view_.Fits(at, unit.tableLength))
            return false;
        unit.tableOffset = at;
        at += unit.tableLength;
        units_.push_back(unit);
    }
    return true;
}

std::string TCompiledDebugData::UnitName(size_t index)
{
    if (index >= units_.size())
        return std::string();
    if (!unitNames_[index]) {
        size_t at = units_[index].nameOffset;
        std::string name;
        ReadName(at, name, 0); // indexed, so it fits
        // A name read without an accepted key starts with "?", so "p" goes after its first
        // character, or forms the whole name when it is empty. Otherwise a dotless name gets
        // kUnitSourceExtension, so "Main" gives "Main.cpp".
        if (version_ >= kFirstEnciphered && !accepted_)
            name.insert(name.empty() ? 0 : 1, "p");
        else if (name.find('.') == std::string::npos)
            name += kUnitSourceExtension;
        unitNames_[index] = std::move(name);
    }
    return *unitNames_[index];
}

size_t TCompiledDebugData::UnitHolding(uint32_t rva) const
{
    // upper_bound gives the first unit starting above the rva, so the only candidate is the one
    // before it. Take units at 0x1000 (size 0x100) and 0x2000: rva 0x1050 gives 0, while rva
    // 0x1800 falls in the gap and gives npos.
    const auto after = std::upper_bound(units_.begin(), units_.end(), rva,
                                        [](uint32_t r, const CompiledUnit& unit) { return r < unit.start; });
    if (after == units_.begin())
        return std::string::npos;
    const CompiledUnit& unit = *(after - 1);
    return uint64_t(rva) < uint64_t(unit.start) + unit.size ? size_t(after - units_.begin()) - 1 : std::string::npos;
}

std::optional<CompiledLocation> TCompiledDebugData::Locate(uint32_t rva, const PrologueTest& hasFrame)
{
    CompiledLocation found;
    if (unitsInOrder_) {
        const size_t i = UnitHolding(rva);
        if (i != std::string::npos && LocateInUnit(units_[i], i, rva, hasFrame, found))
            return found;
        return std::nullopt;
    }
    for (size_t i = 0; i < units_.size(); ++i) {
        const CompiledUnit& unit = units_[i];
        if (rva < unit.start || uint64_t(rva) >= uint64_t(unit.start) + unit.size)
            continue;
        if (LocateInUnit(unit, i, rva, hasFrame, found))
            return found;
    }
    return std::nullopt;
}

const TCompiledDebugData::DecodedUnit& TCompiledDebugData::Decoded(size_t index)
{
    if (!decoded_[index]) {
        auto decoded = std::make_unique<DecodedUnit>();
        DecodeUnit(units_[index], *decoded);
        decoded_[index] = std::move(decoded);
    }
    return *decoded_[index];
}

// The table walked from its start: each entry is the code of the current line, up to the address
// after its step, in the procedure in force over it; a name entry starts a procedure, which takes
// the line and address after that entry as its first.
void TCompiledDebugData::DecodeUnit(const CompiledUnit& unit, DecodedUnit& decoded) const
{
    const ByteView table = view_.Sub(unit.tableOffset, unit.tableLength);
    int32_t current = -1;
    bool pending = false;
    int64_t line = unit.firstLine;
    uint64_t address = unit.start;
    auto beginPending = [&]() {
        if (pending) {
            decoded.procedures[size_t(current)].firstLine = line;
            decoded.procedures[size_t(current)].start = static_cast<uint32_t>(address);
            pending = false;
        }
    };

    size_t at = 0;
    while (at < table.size()) {
        beginPending();
        LineStep step;
        if (!DecodeLineStep(table, at, version_, step))
            return;
        at += step.length;
        std::string name;
        if (step.hasName) {
            size_t nameAt = unit.tableOffset + at;
            // ReadName checks only against the whole data, so a name running past the table also
            // stops the walk. A stopped walk leaves whole false and keeps the rows read so far.
            if (!ReadName(nameAt, name, 0) || nameAt > unit.tableOffset + table.size())
                return;
            at = nameAt - unit.tableOffset;
        }
        address += step.addressStep;
        decoded.ends.push_back(address);
        decoded.lines.push_back(line);
        decoded.procedureOf.push_back(current);
        line += step.lineStep;
        if (step.hasName) {
            Procedure started;
            started.begun = true;
            const std::string previousClass = current >= 0 ? decoded.procedures[size_t(current)].className : "";
            SplitProcedure(name, previousClass, started.className, started.name);
            decoded.procedures.push_back(std::move(started));
            current = static_cast<int32_t>(decoded.procedures.size() - 1);
            pending = true;
        }
    }
    beginPending();
    decoded.whole = true;
    decoded.endAddress = address;
    decoded.endLine = line;
    decoded.endProcedure = current;
}

bool TCompiledDebugData::LocateInUnit(const CompiledUnit& unit, size_t index, uint32_t rva,
                                      const PrologueTest& hasFrame, CompiledLocation& found)
{
    const DecodedUnit& decoded = Decoded(index);
    int64_t line = 0;
    int32_t procedureIndex = -1;
    // The first row ending after the rva begins at or before it: the rows run on from the start.
    const auto row = std::upper_bound(decoded.ends.begin(), decoded.ends.end(), uint64_t(rva));
    if (row != decoded.ends.end()) {
        const size_t k = size_t(row - decoded.ends.begin());
        line = decoded.lines[k];
        procedureIndex = decoded.procedureOf[k];
    } else if (decoded.whole && rva >= decoded.endAddress && uint64_t(rva) < uint64_t(unit.start) + unit.size) {
        line = decoded.endLine;
        procedureIndex = decoded.endProcedure;
    } else {
        return false;
    }
    // Rows before any name use this empty procedure, which gives offset 0; every procedure taken
    // from a table is begun.
    static const Procedure kNone;
    const Procedure& procedure = procedureIndex >= 0 ? decoded.procedures[size_t(procedureIndex)] : kNone;
    found.unit = UnitName(index);
    found.className = procedure.className;
    found.procedure = procedure.name;
    found.line = Clamp32(line);
    found.offset = 0;
    if (procedure.begun) {
        int64_t first = procedure.firstLine;
        if (procedure.name == "Finalization" ||
            (procedure.name != "Initialization" && !(hasFrame && hasFrame(procedure.start))))
            --first;
        found.offset = Clamp32(line - first < 0 ? 0 : line - first);
    }
    return true;
}

} // namespace scryer
