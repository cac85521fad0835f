// Bank files in the layout of data/HEADER.fla, of any size: a header line with the bank, detail
// lines of consecutive postal-code ranges and a trailer with the detail count; 60 bytes a line
// and CR LF ends.
#pragma once

#include "holm/server/common/runtime/orvClasses.h"

#include <cstdint>
#include <string>

namespace orv {

struct BankFileOptions {
    std::string bankCode = "237";
    std::string bankName = "BANCO EXEMPLO S.A.";
    int64_t details = 0;
    bool header = true;
    bool trailer = true;
};

constexpr int32_t kBankLineSize = 60;

// Detail i (0-based) relates the range [i * 1000, i * 1000 + 999], postal codes of 8 digits.
void WriteBankFile(Stream& out, const BankFileOptions& options);
std::string BankFileText(const BankFileOptions& options);

} // namespace orv
