// Decodes a raw code file at the offsets read from standard input (hexadecimal, one a line) and
// prints "offset length text" for each, so a script can hold the decoder against another
// disassembler. Jump and call targets print as absolute addresses "$XXXXXXXX".
//   disasm_oracle_driver <file> <load address, hex>
#include "crash_report/disasm/TDisAsm.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void AbsoluteTarget(void*, uint32_t value, std::string& text)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "$%08X", static_cast<unsigned>(value));
    text = buf;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <file> <load address, hex>\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    const std::vector<uint8_t> code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const uint32_t base = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 16));

    scryer::TDisAsm disasm;
    disasm.JumpTarget = {AbsoluteTarget, nullptr};
    disasm.CallTarget = {AbsoluteTarget, nullptr};

    std::string line, out;
    char head[32];
    while (std::getline(std::cin, line)) {
        const size_t at = std::strtoul(line.c_str(), nullptr, 16);
        if (at >= code.size())
            continue;
        const scryer::DisAsmResult r = disasm.Disassemble(code.data() + at, code.size() - at, base + uint32_t(at));
        std::snprintf(head, sizeof head, "%zx %zu ", at, r.length);
        out += head;
        out += r.text;
        out += '\n';
        if (out.size() > (1u << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
