/*
 * Writes the CPU section. It lists the eight registers from the context, or question marks when
 * there is none. Beside that it places 64 stack bytes as words and 256 bytes from the exception
 * address as hex and characters. MemoryDumpLines gives nothing unless both areas read in full,
 * which leaves only the headings.
 */
#include "crash_report/report/CpuSection.h"

#include "crash_report/base/TextHelpers.h"

#include <cstdio>

namespace scryer {

namespace {

constexpr size_t kStackBytes = 64;
constexpr size_t kDumpBytes = 256;

std::string Hex8(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

std::string Register(const std::optional<ReportRegisters>& context, uint32_t ReportRegisters::*field)
{
    return context ? Hex8((*context).*field) : std::string("????    ");
}

} // namespace

std::string MemoryDumpLines(uint32_t stackPointer, uint32_t exceptionAddress, const IAsmMemory& memory)
{
    uint8_t stack[kStackBytes];
    uint8_t dump[kDumpBytes];
    if (memory.Read(stackPointer, stack, kStackBytes) != kStackBytes ||
        memory.Read(exceptionAddress, dump, kDumpBytes) != kDumpBytes)
        return {};
    std::string out;
    // Each line is 98 characters: 31 for the two addresses and the word, 48 for the hex, one
    // space, 16 characters and CR LF.
    out.reserve(16 * 98);
    for (uint32_t k = 0; k < 16; ++k) {
        const uint8_t* w = stack + 4 * k;
        // The word is read little-endian, so bytes 78 56 34 12 give 12345678.
        const uint32_t word = w[0] | (w[1] << 8) | (w[2] << 16) | (uint32_t(w[3]) << 24);
        // Row k pairs the stack word at stackPointer+4k with the 16 dump bytes at
        // exceptionAddress+16k.
        out += Hex8(stackPointer + 4 * k) + ": " + Hex8(word) + "   " + Hex8(exceptionAddress + 16 * k) + ": ";
        const uint8_t* bytes = dump + 16 * k;
        char hex[4];
        for (int b = 0; b < 16; ++b) {
            std::snprintf(hex, sizeof hex, "%02X ", bytes[b]);
            out += hex;
        }
        out += ' ';
        for (int b = 0; b < 16; ++b)
            out += (bytes[b] < 32 || bytes[b] > 126) ? '.' : static_cast<char>(bytes[b]);
        out += "\r\n";
    }
    return out;
}

std::string BuildCpuSection(const std::optional<ReportRegisters>& context, uint32_t stackPointer,
                            uint32_t exceptionAddress, const IAsmMemory& memory, const ReportOptions& o)
{
    using R = ReportRegisters;
    return o.Text(TextId::Registers) + ":\r\n-----------------------------\r\n" +                    //
           "EAX: " + Register(context, &R::eax) + "   EDI: " + Register(context, &R::edi) + "\r\n" + //
           "EBX: " + Register(context, &R::ebx) + "   ESI: " + Register(context, &R::esi) + "\r\n" + //
           "ECX: " + Register(context, &R::ecx) + "   ESP: " + Register(context, &R::esp) + "\r\n" + //
           "EDX: " + Register(context, &R::edx) + "   EIP: " + Register(context, &R::eip) + "\r\n\r\n" +
           PadRight(o.Text(TextId::CpuStack) + ":", 21) + o.Text(TextId::MemoryDump) + ":\r\n" + std::string(18, '-') +
           "   " + std::string(75, '-') + "\r\n" + MemoryDumpLines(stackPointer, exceptionAddress, memory);
}

} // namespace scryer
