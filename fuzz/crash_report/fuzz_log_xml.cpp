// Arbitrary bytes as a report log converted to XML: the document is always well formed, with and
// without a password for enciphered names.
#include "crash_report/report/TLogFile.h"
#include "fuzz/crash_report/XmlWellFormed.h"

#include <cstdint>
#include <string_view>

using namespace scryer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks a password; the rest is the log.
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    TLogFile log;
    log.LoadFromText(bytes);
    if (log.Count() == 0)
        log.AddReport(bytes, -1);
    if (data[0] & 1)
        log.SetPassword("secret");
    fuzzxml::CheckWellFormed(log.ReportsToXML());
    return 0;
}
