/*
 * Builds bank files line by line into a chunk string. The chunk is written to the stream once it
 * reaches 64 KiB and once more at the end, so memory stays bounded for any detail count.
 */
#include "import_client/BankFileGen.h"

#include <algorithm>
#include <cstdio>

namespace orv {

namespace {

// Fills the line to its size with blanks and ends it.
void EndLine(std::string& line)
{
    line.resize(kBankLineSize, ' ');
    line += "\r\n";
}

void AppendDigits(std::string& out, int64_t value, int width)
{
    char digits[24];
    // %0*lld pads to width with zeros; a wider value would print every digit.
    std::snprintf(digits, sizeof digits, "%0*lld", width, static_cast<long long>(value));
    out += digits;
}

} // namespace

void WriteBankFile(Stream& out, const BankFileOptions& options)
{
    std::string chunk;
    std::string line;
    const auto flush = [&](bool force) {
        if (force || chunk.size() >= (1u << 16)) {
            out.WriteBuffer(chunk.data(), static_cast<int32_t>(chunk.size()));
            chunk.clear();
        }
    };
    if (options.header) {
        // The code is cut to 3 characters and padded to column 4, and the name is cut to 40
        // characters; EndLine pads to 60.
        line = "0" + options.bankCode.substr(0, 3);
        line.resize(4, ' ');
        line += options.bankName.substr(0, 40);
        EndLine(line);
        chunk += line;
    }
    for (int64_t i = 0; i < options.details; ++i) {
        line = "1";
        // Detail 2 gives 00002000 and 00002999; from i = 100000 on, the modulo wraps the codes
        // back to 00000000.
        AppendDigits(line, (i * 1000) % 100000000, 8);
        AppendDigits(line, (i * 1000 + 999) % 100000000, 8);
        EndLine(line);
        chunk += line;
        flush(false);
    }
    if (options.trailer) {
        line = "9";
        // The count saturates at 999999 so that it fits the six-digit field.
        AppendDigits(line, std::min<int64_t>(options.details, 999999), 6);
        EndLine(line);
        chunk += line;
    }
    flush(true);
}

std::string BankFileText(const BankFileOptions& options)
{
    MemoryStream out;
    WriteBankFile(out, options);
    return out.Bytes();
}

} // namespace orv
