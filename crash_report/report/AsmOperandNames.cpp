/*
 * Gives the disassembler's callbacks their text. InstallOperandNames points the jump, call,
 * address and immediate callbacks at handlers that share one AsmNameSources through the void* user
 * pointer. Addresses are named by the locator, procedure first and then object class. An unnamed
 * jump or call target falls back to an absolute hex address, and an immediate gets a comment with
 * the text it points to when that memory is readable.
 */
#include "crash_report/report/AsmOperandNames.h"

#include <cstdio>

namespace scryer {

namespace {

constexpr size_t kTextPeek = 32;

// A dot inside a directory part is not an extension: in "dir.v2/Main" the last dot lies before the
// slash, so the name comes back whole, while "Main.pas" gives "Main".
std::string WithoutExtension(const std::string& unit)
{
    const size_t dot = unit.rfind('.');
    const size_t slash = unit.find_last_of("\\/");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return unit;
    return unit.substr(0, dot);
}

// The procedure at a code address, else the class of an object at a data address.
bool NameAddress(const AsmNameSources& sources, uint32_t va, std::string& text)
{
    if (!sources.locator)
        return false;
    AsmLocation location;
    if (sources.locator->Locate(va, location)) {
        std::string name = LocationName(location);
        if (!name.empty()) {
            text = name;
            return true;
        }
    }
    std::string className;
    if (sources.locator->ObjectClassName(va, className) && !className.empty()) {
        text = className;
        return true;
    }
    return false;
}

void OnAddress(void* user, uint32_t value, std::string& text)
{
    NameAddress(*static_cast<const AsmNameSources*>(user), value, text);
}

// An unnamed jump or call target is shown as its absolute address: the relative distance says
// nothing in a report.
void OnTarget(void* user, uint32_t value, std::string& text)
{
    if (!NameAddress(*static_cast<const AsmNameSources*>(user), value, text)) {
        char buf[16];
        // The address is padded to eight digits; for example, 0x401000 shows as $00401000.
        std::snprintf(buf, sizeof buf, "$%08X", static_cast<unsigned>(value));
        text = buf;
    }
}

void OnImmediate(void* user, uint32_t value, std::string& text)
{
    const auto& sources = *static_cast<const AsmNameSources*>(user);
    if (sources.memory)
        text += TextComment(*sources.memory, value);
}

} // namespace

std::string LocationName(const AsmLocation& location)
{
    if (location.kind < AsmLocation::Procedure)
        return std::string();
    std::string name;
    for (const std::string& part : {WithoutExtension(location.unit), location.className, location.procedure}) {
        if (part.empty())
            continue;
        if (!name.empty())
            name += '.';
        name += part;
    }
    if (location.offset > 1)
        name += " (Line=" + std::to_string(location.line) + ")";
    return name;
}

std::string TextComment(const IAsmMemory& memory, uint32_t va)
{
    uint8_t bytes[kTextPeek];
    // This counts the bytes left before the end of the 32-bit space, so the read never wraps; for
    // va 0xFFFFFFF0 only 16 bytes are asked for.
    const uint64_t room = 0x100000000ull - va;
    const size_t got = memory.Read(va, bytes, room < kTextPeek ? static_cast<size_t>(room) : kTextPeek);
    if (got == 0)
        return std::string();
    std::string text = "  ; '";
    size_t i = 0;
    for (; i < got && bytes[i] != 0; ++i)
        text += bytes[i] < 32 ? '.' : static_cast<char>(bytes[i]);
    // Every byte read was non-zero, so the text may go on past what was read.
    if (i == got)
        text += "...";
    return text + "'";
}

void InstallOperandNames(TDisAsm& disasm, const AsmNameSources& sources)
{
    // The handlers only read through this pointer and cast it back to const; const is cast away
    // only to fit the void* slot.
    void* user = const_cast<AsmNameSources*>(&sources);
    disasm.JumpTarget = {OnTarget, user};
    disasm.CallTarget = {OnTarget, user};
    disasm.AddressName = {OnAddress, user};
    disasm.ImmediateComment = {OnImmediate, user};
}

} // namespace scryer
