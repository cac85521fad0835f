// Hostile tracker pages through the three submission flows. Byte 0 picks the tracker, byte 1 the
// report's optional parts; the rest are the pages answered in turn, separated by \x01, each as
// "<document>\x02<html>".
#include "tests/crash_report/transports/trackers/TrackerPages.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace scryer;
    using namespace scryer::testing;
    if (size < 2)
        return 0;
    const TrackerKind kinds[] = {TrackerKind::Bugzilla, TrackerKind::FogBugz, TrackerKind::Mantis};
    const TrackerKind kind = kinds[data[0] % 3];
    const uint8_t parts = data[1];

    FakeTracker tracker;
    const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    for (size_t start = 0; start <= rest.size();) {
        size_t end = rest.find('\x01', start);
        if (end == std::string::npos)
            end = rest.size();
        const std::string page = rest.substr(start, end - start);
        const size_t split = page.find('\x02');
        tracker.sequence.push_back(
            split == std::string::npos ? FakePage{"", page} : FakePage{page.substr(0, split), page.substr(split + 1)});
        start = end + 1;
    }

    TrackerReport report = SampleTrackerReport();
    report.category = parts & 1 ? "Crashes" : "";
    report.assignee = parts & 2 ? "Dev One" : "";
    if (parts & 4)
        report.attachment.clear();
    report.extraFields = {parts & 8 ? "FogBugzTrialID=T7" : "FogBugzTrialID="};
    THTTPResponse response;
    const int result = SendTrackerReport(tracker.Factory(), kind, report, response);
    if (result < trDone || result > trUpdate)
        std::abort();
    return 0;
}
