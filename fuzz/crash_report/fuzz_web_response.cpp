// Hostile framework responses: gzip headers with every optional field, damaged deflate data and
// bombs. Whatever comes, the result stays within the limit and a kept page is what unpacking gave.
#include "crash_report/ui/WebResponsePage.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    constexpr size_t kLimit = size_t(1) << 20;
    const std::optional<std::string> text = scryer::GunzipText(bytes, kLimit);
    if (text && text->size() > kLimit)
        std::abort();
    const scryer::WebResponsePage taken = scryer::TakeWebResponsePage("text/html", bytes, "<!-- ScryerLog ID:");
    if (taken.compressed && (!taken.kept || taken.page.size() > scryer::kWebPageLimit))
        std::abort();
    if (taken.kept && !taken.compressed && taken.page != bytes)
        std::abort();
    return 0;
}
