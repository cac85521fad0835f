// bankgen <file> <detail lines> [bank code]: writes a bank file in the layout of HEADER.fla.
#include "import_client/BankFileGen.h"

#include "holm/server/common/runtime/orvSysUtils.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bankgen <file> <detail lines> [bank code]\n");
        return 2;
    }
    try {
        orv::BankFileOptions options;
        options.details = std::strtoll(argv[2], nullptr, 10);
        if (argc > 3)
            options.bankCode = argv[3];
        orv::FileStream out(argv[1], orv::fmCreate);
        orv::WriteBankFile(out, options);
    } catch (const orv::Exception& e) {
        std::fprintf(stderr, "bankgen: %s\n", e.Message().c_str());
        return 1;
    }
    return 0;
}
