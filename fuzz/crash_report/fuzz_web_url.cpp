// Hostile Location and Refresh targets through the address splitting.
#include "crash_report/transports/WebUrl.h"

#include <cctype>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    scryer::UrlParts parts;
    if (scryer::SplitURL(text, parts)) {
        for (char c : parts.host)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'))
                std::abort();
        // Credentials put back into an address come out as they went in.
        scryer::UrlParts again;
        const std::string rebuilt =
            scryer::BuildUrlWithLogin("http://" + parts.host + "/x", parts.user, parts.password, "");
        if (!scryer::SplitURL(rebuilt, again) || again.user != parts.user || again.password != parts.password)
            std::abort();
    }
    std::string folder, document, query;
    scryer::SplitPathQuery(text, folder, document, query);
    if (folder.size() + document.size() + query.size() != text.size())
        std::abort();
    return 0;
}
