#include "crash_report/report/AssemblerSection.h"

#include "crash_report/disasm/TDisAsm.h"
#include "crash_report/report/AsmOperandNames.h"

#include <algorithm>
#include <cstdio>

namespace scryer {

namespace {

constexpr uint32_t kWindow = 70;         // bytes listed before and after the exception address
constexpr size_t kMaxBefore = 10;        // instructions kept before it
constexpr size_t kMaxAfter = 10;         // and listed after it
constexpr size_t kInstructionSlack = 15; // bytes an instruction may reach past the window
constexpr uint64_t kAddressEnd = 0x100000000ull;

bool Readable(const IAsmMemory& memory, uint64_t va)
{
    uint8_t b;
    return va < kAddressEnd && memory.Read(static_cast<uint32_t>(va), &b, 1) == 1;
}

// Returns that end an instruction stream (ret, ret n, retf, retf n, iret).
bool EndsFlow(uint8_t opcode)
{
    return opcode == 0xC2 || opcode == 0xC3 || opcode == 0xCA || opcode == 0xCB || opcode == 0xCF;
}

std::string Address(uint32_t va)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(va));
    return buf;
}

// The readable bytes around the exception address, copied once; the decoder reads only these.
struct CodeWindow {
    uint32_t start = 0;
    uint32_t end = 0; // last address listed
    std::vector<uint8_t> bytes;

    size_t Offset(uint32_t va) const { return va - start; }
    DisAsmResult Decode(const TDisAsm& disasm, uint32_t va) const
    {
        return disasm.Disassemble(bytes.data() + Offset(va), bytes.size() - Offset(va), va);
    }
};

bool LoadWindow(uint32_t address, const IAsmMemory& memory, CodeWindow& window)
{
    uint8_t probe[4];
    if (uint64_t(address) + 4 > kAddressEnd || memory.Read(address, probe, 4) != 4)
        return false;
    // The start is the first byte of the readable run that leads up to the address, so no hole
    // lies between the start and the address.
    const uint32_t low = address >= kWindow ? address - kWindow : 0;
    uint32_t start = address;
    while (start > low && Readable(memory, start - 1))
        --start;
    const uint64_t high = std::min<uint64_t>(uint64_t(address) + kWindow, kAddressEnd - 1);
    const uint64_t want = std::min<uint64_t>(high + kInstructionSlack + 1, kAddressEnd) - start;
    window.bytes.resize(static_cast<size_t>(want));
    window.bytes.resize(memory.Read(start, window.bytes.data(), window.bytes.size()));
    window.start = start;
    window.end = static_cast<uint32_t>(std::min<uint64_t>(high, uint64_t(start) + window.bytes.size() - 1));
    return window.bytes.size() >= address - start + 4;
}

// The first start position whose instruction chain lands exactly on the address, and the
// instructions on that chain (at most kMaxBefore of the last ones).
uint32_t FindFirstInstruction(const CodeWindow& window, uint32_t address)
{
    const TDisAsm plain;
    std::vector<uint32_t> chain;
    for (uint32_t s = window.start; s <= address; ++s) {
        chain.clear();
        uint32_t p = s;
        while (p < address) {
            chain.push_back(p);
            p += static_cast<uint32_t>(std::max<size_t>(1, window.Decode(plain, p).length));
        }
        if (p == address)
            break;
    }
    if (chain.size() > kMaxBefore)
        return chain[chain.size() - kMaxBefore];
    return chain.empty() ? address : chain.front();
}

// Location headers: a full header when the procedure changes, a line header when only the
// line does.
class HeaderTracker {
public:
    // The header text for the location, or empty when it continues the previous one.
    std::string Next(const IAsmLocator& locator, uint32_t va)
    {
        AsmLocation location;
        if (!locator.Locate(va, location) || location.kind < AsmLocation::Procedure ||
            location.kind > AsmLocation::Line)
            return std::string();
        std::string where;
        for (const std::string* part : {&location.unit, &location.className, &location.procedure}) {
            if (part->empty())
                continue;
            if (!where.empty())
                where += '.';
            where += *part;
        }
        where += ' ';
        const std::string line =
            "Line=" + std::to_string(location.line) + " - Offset=" + std::to_string(location.offset);
        std::string header;
        if (where != where_)
            header = "; " + where + "(" + line + ")";
        else if (line != line_)
            header = "; " + line;
        where_ = where;
        line_ = line;
        return header;
    }

private:
    std::string where_;
    std::string line_;
};

// Every ";" after a line's first character starts two blanks after the longest instruction part.
void AlignComments(std::vector<std::string>& lines)
{
    auto partOf = [](const std::string& line) {
        std::string part = line.substr(0, line.find(';'));
        part.erase(part.find_last_not_of(' ') + 1);
        return part;
    };
    size_t widest = 0;
    for (const std::string& line : lines)
        widest = std::max(widest, partOf(line).size());
    for (std::string& line : lines) {
        const size_t semicolon = line.find(';');
        if (semicolon == std::string::npos || semicolon == 0)
            continue;
        std::string part = partOf(line);
        part.resize(widest + 2, ' ');
        line = part + line.substr(semicolon);
    }
}

} // namespace

std::string AssemblerSection::Listing() const
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            text += "\r\n";
        text += lines[i];
    }
    return text;
}

std::string AssemblerSectionTitle(const std::string& titleText, size_t widestLine)
{
    return titleText + ":\r\n" + std::string(std::max(widestLine, titleText.size() + 1), '-');
}

AssemblerSection BuildAssemblerSection(uint32_t exceptionAddress, const IAsmMemory& memory, const IAsmLocator& locator,
                                       const std::string& titleText)
{
    AssemblerSection section;
    CodeWindow window;
    if (!LoadWindow(exceptionAddress, memory, window))
        return section;

    TDisAsm disasm;
    const AsmNameSources sources{&memory, &locator};
    InstallOperandNames(disasm, sources);

    std::vector<std::string>& lines = section.lines;
    HeaderTracker headers;
    size_t keepFrom = 0; // the last header at or before the exception line
    size_t after = 0;
    uint64_t p = FindFirstInstruction(window, exceptionAddress);
    while (p <= window.end) {
        const uint32_t va = static_cast<uint32_t>(p);
        const std::string header = headers.Next(locator, va);
        if (!header.empty()) {
            if (!lines.empty())
                lines.push_back(";");
            if (va <= exceptionAddress)
                keepFrom = lines.size();
            lines.push_back(header);
            lines.push_back("; " + std::string(header.size() - 2, '-'));
        }
        const DisAsmResult r = window.Decode(disasm, va);
        std::string line = Address(va) + "  " + r.text;
        if (va == exceptionAddress)
            line += "  ; <-- EXCEPTION";
        lines.push_back(line);
        p += std::max<size_t>(1, r.length);
        if (va > exceptionAddress && (++after == kMaxAfter || EndsFlow(window.bytes[window.Offset(va)])))
            break;
    }

    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(keepFrom));
    if (!lines.empty() && lines.front() == ";")
        lines.erase(lines.begin());
    AlignComments(lines);

    size_t widest = 0;
    for (const std::string& line : lines)
        widest = std::max(widest, line.size());
    section.title = AssemblerSectionTitle(titleText, widest);
    return section;
}

} // namespace scryer
