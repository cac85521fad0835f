// Arbitrary bytes as a report log: loading, every getter and field operation stay in bounds, and
// saving what was loaded is a fixed point (loading the saved text gives the same reports back).
#include "crash_report/report/TLogFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace scryer;

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TLogFile log;
    log.LoadFromText(bytes);
    const std::string saved = log.SaveToText();
    TLogFile again;
    again.LoadFromText(saved);
    Check(again.Count() == log.Count());
    Check(again.SaveToText() == saved);

    static const char* const kPaths[] = {"1.1", "2.6", "2.7", "2.8", "2.10", "3.5", "9.1", "x"};
    for (int i = -1; i <= log.Count(); ++i) {
        for (const char* path : kPaths)
            log.FindReport({path}, {log.GetField(path, i)});
        log.Version(i);
        log.HeaderSection(i);
        log.CallStackSection(i);
        log.ModulesSection(i);
        log.ProcessesSection(i);
        log.AssemblerSection(i);
        log.CPUSection(i);
        log.ReproduceSection(i);
    }
    log.FindReport({"2.7", "2.9"}, {"A1B2", "New"});
    if (log.Count() > 0) {
        const int last = log.Count() - 1;
        // A value set comes back through the getter and is found again.
        const struct {
            const char* path;
            const char* value;
            const char* read;
        } sets[] = {{"2.8", "7", "7"}, {"2.6", "a: b\nc\r\n\r\nd", "a: b\r\nc\r\n \r\nd"}};
        for (const auto& set : sets) {
            log.SetField(set.path, set.value, last, "Label");
            const std::string read = log.GetField(set.path, last);
            if (!read.empty()) {
                Check(read == set.read);
                Check(log.FindReport({set.path}, {set.value}) == last);
            }
        }
        log.SetField("2.7", "", 0, "ID");
        log.AddReport(bytes, 2);
        Check(log.Count() <= 2);
        log.SaveToText();
    }
    return 0;
}
