// Reports made by the report builder, read back through the log: every section in every layout,
// the header values, duplicates and the XML form.
#include "fuzz/crash_report/XmlWellFormed.h"
#include "tests/crash_report/report/ReportFixture.h"

#include "crash_report/base/LineBreaks.h"
#include "crash_report/report/ReportSections.h"
#include "crash_report/report/TLogFile.h"

#include <gtest/gtest.h>

namespace scryer {
namespace {

using fakes::ReportFixture;

// The section between a title and the empty line after it, as the log returns it.
std::string Titled(const std::string& text, const std::string& title)
{
    // The title must have a line break on both sides, so a title at the very start of the text, or
    // the same words inside a row, is not taken for the section.
    const size_t at = text.find("\r\n" + title + ":\r\n");
    if (at == std::string::npos)
        return {};
    // dash is the start of the line after the title: at + 2 skips the leading CRLF, the find stops
    // at the CRLF that ends the title line, and + 2 steps past it.
    const size_t dash = text.find("\r\n", at + 2) + 2;
    const size_t next = text.find("\r\n", dash) + 2;
    // The section counts only when the line after the dash line starts with "|", a table row;
    // otherwise the empty result is what the log returns for a missing section.
    if (text.compare(next, 1, "|") != 0)
        return {};
    // The text runs from the dash line up to and including the "-" that ends the last line before
    // the blank line, so no trailing CRLF is kept; the + 1 takes in that dash.
    return text.substr(dash, text.find("-\r\n\r\n", dash) + 1 - dash);
}

TEST(LogOfBuiltReports, SectionsInEveryLayout)
{
    // Each layout is built twice: once as it is and once with exceptionAddress 0, which the checks
    // below tie to an empty assembler section and to CPU text without the code bytes.
    for (ReportSectionSet sections : fakes::kSectionLayouts) {
        for (bool readable : {true, false}) {
            ReportFixture f;
            f.options.reportSections = sections;
            if (!readable)
                f.inputs.exceptionAddress = 0;
            const std::string text = f.Build();
            TLogFile log;
            log.AddReport(text, -1);
            // A round trip through SaveToText and LoadFromText must give back the same single
            // report.
            TLogFile reloaded;
            reloaded.LoadFromText(log.SaveToText());
            ASSERT_EQ(reloaded.Count(), 1);
            SCOPED_TRACE(testing::Message() << int(sections.Bits()) << (readable ? " readable" : " unreadable"));
            EXPECT_EQ(reloaded.Report(0), log.Report(0));
            EXPECT_EQ(log.Version(0), "6.0.14");

            const size_t stackTitle = text.find("Call Stack Information:\r\n");
            ASSERT_NE(stackTitle, std::string::npos);
            EXPECT_EQ(log.HeaderSection(0), TrimRightCRLF(text.substr(0, stackTitle)));
            // 25 is the length of "Call Stack Information:\r\n", so stackStart is the first
            // character of the call stack table.
            const size_t stackStart = stackTitle + 25;
            EXPECT_EQ(log.CallStackSection(0),
                      text.substr(stackStart, text.find("-\r\n\r\n", stackStart) + 1 - stackStart));
            EXPECT_EQ(log.ModulesSection(0), Titled(text, "Modules Information"));
            EXPECT_EQ(log.ProcessesSection(0), Titled(text, "Processes Information"));
            EXPECT_EQ(log.ModulesSection(0).empty(), !sections.Has(ReportSection::ModulesAndProcesses));

            const bool code = sections.Has(ReportSection::AssemblerAndCpu);
            // The assembler section is filled only when the layout has AssemblerAndCpu and the
            // exception address is readable.
            EXPECT_EQ(log.AssemblerSection(0).empty(), !(code && readable));
            if (code && readable) {
                EXPECT_NE(text.find("\r\n" + log.AssemblerSection(0) + "\r\n\r\nRegisters:\r\n"), std::string::npos);
            }
            const std::string cpu = log.CPUSection(0);
            EXPECT_EQ(cpu.empty(), !code);
            if (code) {
                // rfind with position 0 tests that cpu starts with the Registers title.
                EXPECT_EQ(cpu.rfind("Registers:\r\n", 0), 0u);
                EXPECT_NE(text.find(cpu), std::string::npos);
                // The CPU section must be the last part of the text, with only a CRLF after it.
                EXPECT_EQ(text.substr(text.find(cpu) + cpu.size()), "\r\n");
                EXPECT_EQ(cpu.find("00401003: 8B 00") != std::string::npos, readable);
            }

            const std::string xml = log.ReportsToXML();
            fuzzxml::CheckWellFormed(xml);
            // An empty <Registers/> or <Modules/> element stands for a missing section in the XML
            // form.
            EXPECT_EQ(xml.find("<Registers/>") == std::string::npos, code);
            EXPECT_EQ(xml.find("<Line Address=\"0012FF40\"") != std::string::npos, code && readable);
            EXPECT_EQ(xml.find("<Modules/>") == std::string::npos, sections.Has(ReportSection::ModulesAndProcesses));
        }
    }
}

TEST(LogOfBuiltReports, HeaderValuesAndDuplicates)
{
    ReportFixture f;
    f.inputs.environment.message = "Line one: detail\nReason:\r\n\r\n.5 and last.";
    const std::string text = f.Build();
    TLogFile log;
    log.AddReport(text, -1);
    EXPECT_EQ(log.GetField(ReportField::ExceptionMessage, 0), "Line one: detail\r\nReason:\r\n \r\n.5 and last.");
    EXPECT_EQ(log.GetField(ReportField::ExceptionId, 0), "7A3F");
    EXPECT_EQ(log.GetField(ReportField::Count, 0), "1");
    EXPECT_EQ(log.GetField(ReportField::Privileges, 0), "SeChangeNotifyPrivilege         - ON\r\n"
                                                        "SeShutdownPrivilege             - OFF\r\n"
                                                        "SeTimeZonePrivilege             - OFF");
    EXPECT_EQ(log.FindReport({ReportRowPath(ReportField::ExceptionId)}, {"7A3F"}), 0);
    // The search is given the message as it was entered, not as stored, and still finds report 0.
    EXPECT_EQ(log.FindReport({ReportRowPath(ReportField::ExceptionMessage)}, {f.inputs.environment.message}), 0);
    EXPECT_EQ(log.FindReport({ReportRowPath(ReportField::Privileges)}, {f.inputs.environment.privileges}), 0);
    log.SetField(ReportField::Count, "2", 0, "Count");
    EXPECT_EQ(log.GetField(ReportField::Count, 0), "2");
    EXPECT_EQ(log.GetField(ReportField::Status, 0), "New");
    // Replacing "1" by "2" keeps the length, so the whole difference in size comes from the stored
    // end.
    EXPECT_EQ(log.Report(0).size(), text.size() + 6 - 2); // "1" became "2", then the stored end
}

} // namespace
} // namespace scryer
