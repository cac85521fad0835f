// Hostile code bytes through the decoder, at every length up to a whole instruction, and through
// the assembler listing over an address space that holds only the input. Buffers are exact heap
// copies, so the sanitizer sees any read beyond them.
#include "crash_report/disasm/TDisAsm.h"
#include "crash_report/report/AssemblerSection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kBase = 0x401000;

void OnName(void*, uint32_t value, std::string& text) { text = value & 1 ? "_Name@8#Ev^9%c" : text + "@e"; }

void CheckDecoder(const uint8_t* data, size_t size)
{
    scryer::TDisAsm plain, named;
    named.JumpTarget = named.CallTarget = named.AddressName = named.DirectOffset = named.ImmediateComment =
        scryer::DisAsmHook{OnName, nullptr};
    for (size_t avail = 0; avail <= size && avail <= 16; ++avail) {
        std::vector<uint8_t> exact(data, data + avail);
        const scryer::DisAsmResult r = plain.Disassemble(exact.data(), avail, kBase);
        if (r.text.empty() || r.length > avail || r.length > 15 || (avail > 0 && r.length == 0))
            std::abort();
        // Names never change how many bytes an instruction takes.
        if (named.Disassemble(exact.data(), avail, kBase).length != r.length)
            std::abort();
    }
}

// The input is readable at kBase and nowhere else.
class InputMemory : public scryer::IAsmMemory {
public:
    explicit InputMemory(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    size_t Read(uint32_t va, uint8_t* dst, size_t count) const override
    {
        if (va < kBase || va - kBase >= bytes_.size())
            return 0;
        const size_t n = std::min(count, bytes_.size() - (va - kBase));
        std::memcpy(dst, bytes_.data() + (va - kBase), n);
        return n;
    }

private:
    std::vector<uint8_t> bytes_;
};

class EveryOtherLocator : public scryer::IAsmLocator {
public:
    bool Locate(uint32_t va, scryer::AsmLocation& out) const override
    {
        if (va % 3 == 0)
            return false;
        out.kind = static_cast<uint8_t>(va % 5);
        out.unit = "Unit.pas";
        out.procedure = va % 7 ? "Proc" : "Other";
        out.line = static_cast<int32_t>(va % 11);
        out.offset = static_cast<int32_t>(va % 4);
        return true;
    }
    bool ObjectClassName(uint32_t va, std::string& name) const override
    {
        name = "TObject";
        return va % 2 == 0;
    }
};

void CheckListing(const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    const InputMemory memory(std::vector<uint8_t>(data + 1, data + size));
    const EveryOtherLocator locator;
    const uint32_t address = kBase + data[0];
    const scryer::AssemblerSection section = scryer::BuildAssemblerSection(address, memory, locator, "Title");
    if (section.lines.empty() != section.title.empty())
        std::abort();
    if (!section.lines.empty() && section.Listing().find("<-- EXCEPTION") == std::string::npos)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckDecoder(data, size);
    CheckListing(data, size);
    return 0;
}
