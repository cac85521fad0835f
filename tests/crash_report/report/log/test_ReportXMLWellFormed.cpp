// Every XML form the log gives passes a strict parser (xmllint), whatever bytes the reports hold.
#include "ReportFixture.h"
#include "TestFiles.h"

#include "crash_report/report/TLogFile.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace scryer {
namespace {

// Writes the XML into the scratch folder and runs xmllint with no output on it; a zero exit status
// counts as well formed.
bool WellFormed(const std::string& xml, const fixture::ScratchFolder& folder, const std::string& name)
{
    const std::string path = folder.File(name);
    fixture::WriteFile(path, xml);
    return std::system(("xmllint --noout '" + path + "'").c_str()) == 0;
}

TEST(ReportXMLWellFormed, MessagesWithControlAndAnsiBytes)
{
    // Skips instead of failing when xmllint cannot be run.
    if (std::system("xmllint --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xmllint missing (libxml2-utils)";
    fixture::ScratchFolder folder;
    std::string every;
    // Collects every byte value from 1 to 255.
    for (int b = 1; b < 256; ++b)
        every += static_cast<char>(b);
    const std::string messages[] = {
        "plain",
        std::string("nul\0inside", 10),
        "\x01\x02\x1B[31m red \x7F",
        "cp1252: \x80 \x81 \x8D \x8F \x90 \x92 \x9D \x9F \xA0 \xE9 \xFF",
        "<markup attr=\"x\" other='y'>&amp;</markup>",
        "]]> <!-- --> <?pi?>",
        every,
    };
    int n = 0;
    TLogFile all;
    for (const std::string& message : messages) {
        fixture::Report report;
        report.message = message;
        report.note = message;
        // The message also fills each column of the single frame, so the bytes reach attributes as
        // well as row values.
        report.frames = {{"00401500", message, message, message, message, message}};
        TLogFile log;
        log.AddReport(fixture::Build(report).text, -1);
        // The combined log gathers every report, then each layout below, to check a document
        // holding many Log elements.
        all.AddReport(fixture::Build(report).text, -1);
        EXPECT_TRUE(WellFormed(log.ReportsToXML(), folder, "m" + std::to_string(++n) + ".xml")) << n;
    }
    for (bool tables : {false, true})
        for (bool cpu : {false, true})
            for (bool readable : {false, true}) {
                fixture::Report report;
                report.fullTables = tables;
                report.cpu = cpu;
                report.readableAddress = readable;
                // Context is tied to a readable address, giving eight layouts.
                report.context = readable;
                all.AddReport(fixture::Build(report).text, -1);
            }
    EXPECT_TRUE(WellFormed(all.ReportsToXML(), folder, "all.xml"));
    EXPECT_TRUE(WellFormed(TLogFile().ReportsToXML(), folder, "empty.xml"));
}

} // namespace
} // namespace scryer
