// The XML form of the log: escaping, element writing, and every section of hand-made reports.
#include "ReportFixture.h"
#include "TestFiles.h"
#include "XmlAttributes.h"

#include "crash_report/base/SBase64.h"
#include "crash_report/base/SEncrypt.h"
#include "crash_report/report/SXMLBuilder.h"
#include "crash_report/report/TLogFile.h"

#include <gtest/gtest.h>

namespace scryer {
namespace {

// Builds one report from the fixture, adds it with a cap of -1 (no limit) to a new log, sets the
// password used to read enciphered names (empty by default) and returns the whole XML form.
std::string XmlOf(const fixture::Report& report, const std::string& password = "")
{
    TLogFile log;
    log.AddReport(fixture::Build(report).text, -1);
    log.SetPassword(password);
    return log.ReportsToXML();
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // Each search resumes one character after the last hit, so overlapping matches count too:
    // "aaa" holds "aa" twice.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Markup characters, tab, LF, CR and DEL become numeric references, control bytes below 32 become
// a space reference, and bytes from 0x80 up become references whose number need not equal the
// byte, as the rows show.
TEST(XMLEscape, Table)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"A", "A"},
        {"<", "&#060;"},
        {">", "&#062;"},
        {"\"", "&#034;"},
        {"'", "&#039;"},
        {"&", "&#038;"},
        {"\x7F", "&#127;"},
        {"\t\n\r", "&#009;&#010;&#013;"},
        {std::string("\x00\x01\x1F", 3), "&#032;&#032;&#032;"}, // no legal reference exists for these
        {"\x80", "&#8364;"},                                    // the euro sign, not U+0080
        {"\x9D\xA0\xE9\xFF", "&#157;&#160;&#233;&#255;"},
        {"\x92", "&#8217;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XMLEscape(c.in), c.out);
}

// An element with no children and no content is written self-closing; each level is indented two
// spaces, every line ends with CR LF, and attribute values and content go through XMLEscape.
TEST(TXMLItem, WritesEmptyAndNestedElements)
{
    EXPECT_EQ(TXMLItem("Registers").AsText(), "<Registers/>\r\n");
    TXMLItem cpu("CPU");
    // AddChild returns a reference to the child inside cpu, so attributes added through it land in
    // cpu's tree, and the child records cpu as its parent.
    TXMLItem& registers = cpu.AddChild("Registers");
    registers.AddAttribute("EAX", "00000001");
    TXMLItem& stack = cpu.AddChild("Stack");
    stack.AddChild("Line").AddAttribute("Address", "<1>");
    EXPECT_EQ(registers.Parent(), &cpu);
    EXPECT_EQ(cpu.AsText(), "<CPU>\r\n"
                            "  <Registers EAX=\"00000001\"/>\r\n"
                            "  <Stack>\r\n"
                            "    <Line Address=\"&#060;1&#062;\"/>\r\n"
                            "  </Stack>\r\n"
                            "</CPU>\r\n");
    // Content is written inline between the tags, escaped, instead of as indented child lines.
    TXMLItem text("Note");
    text.SetContent("a<b");
    EXPECT_EQ(text.AsText(), "<Note>a&#060;b</Note>\r\n");
}

TEST(ReportsToXML, DocumentOfTwoReports)
{
    TLogFile log;
    // An empty log still gives the Doc root, with one CR LF inside and no line break after it.
    EXPECT_EQ(log.ReportsToXML(), "<Doc>\r\n</Doc>");
    fixture::Report report;
    log.AddReport(fixture::Build(report).text, -1);
    log.AddReport(fixture::Build(report).text, -1);
    const std::string xml = log.ReportsToXML();
    // An rfind starting at 0 is a prefix check: the document must open with the root, the first
    // Log element with the report's version, then General as its first section.
    EXPECT_EQ(xml.rfind("<Doc>\r\n  <Log Version=\"6.0.14\">\r\n    <General>\r\n", 0), 0u);
    const std::string end = "    </CPU>\r\n  </Log>\r\n</Doc>";
    // The end must be the last bytes of the document; on failure the last 40 characters are
    // printed.
    EXPECT_EQ(xml.find(end), xml.size() - end.size()) << xml.substr(xml.size() - 40);
    // Each report becomes one Log element holding one of each of the six section elements, so with
    // two reports each is found twice.
    EXPECT_EQ(Occurrences(xml, "<Log "), 2u);
    for (const char* element :
         {"    <General>", "    <CallStack>", "    <Modules>", "    <Processes>", "    <Assembler>", "    <CPU>"})
        EXPECT_EQ(Occurrences(xml, element), 2u) << element;
}

TEST(ReportsToXML, GeneralRowsKeepTheirValues)
{
    fixture::Report report;
    // The message mixes CR LF, lone LF, an empty line, a line starting with a dot, markup and
    // quotes, so rows must carry multi-line values intact through the XML.
    report.message = "first: line\r\nReason:\n\n.5 <and> \"last\".";
    report.note = "note & more";
    const std::string xml = XmlOf(report);
    EXPECT_NE(xml.find("<Group ID=\"2\" Label=\"Exception\">"), std::string::npos);
    // " Reason:" is a continuation line, not a group of its own.
    EXPECT_EQ(xml.find("Label=\"Reason\""), std::string::npos);
    // A line inside the message must not add a group; the count stays at the fixture's four.
    EXPECT_EQ(Occurrences(xml, "<Group "), 4u);
    for (const auto& group : fixture::Groups(report)) {
        for (const auto& row : group.rows) {
            // Each row is found through its Line element, whose ID is the row path; Label and
            // Value are read raw and unescaped before comparing.
            const std::string anchor = "<Line ID=\"" + row.path + "\"";
            EXPECT_EQ(fixture::Unescape(fixture::RawAttribute(xml, anchor, "Label")), row.label);
            std::string expected = row.value;
            // Values come back with CR LF breaks and without the final one.
            std::string normal;
            // The expected value is rebuilt as the log gives it back: each CR LF, lone CR or lone
            // LF becomes one CR LF, so "a\rb\n\nc" becomes "a\r\nb\r\n\r\nc".
            for (size_t i = 0; i < expected.size(); ++i) {
                if (expected[i] == '\r' || expected[i] == '\n') {
                    normal += "\r\n";
                    if (expected[i] == '\r' && i + 1 < expected.size() && expected[i + 1] == '\n')
                        ++i;
                } else {
                    normal += expected[i];
                }
            }
            // All trailing CR LF pairs are then dropped, so "x\r\n\r\n" compares as "x".
            while (normal.size() >= 2 && normal.compare(normal.size() - 2, 2, "\r\n") == 0)
                normal.resize(normal.size() - 2);
            EXPECT_EQ(fixture::Unescape(fixture::RawAttribute(xml, anchor, "Value")), normal) << row.path;
        }
    }
}

TEST(ReportsToXML, CallStackThreadsAndFrames)
{
    const std::string xml = XmlOf(fixture::Report{});
    const std::string exception = "<ExceptionThread ID=\"1234\" Priority=\"0\" Class=\"\" MainThread=\"True\">";
    const std::string running = "<RunningThread ID=\"5678\" Priority=\"2\" Class=\"TWorker\" MainThread=\"False\">";
    const std::string calling = "<CallingThread ID=\"1234\" Priority=\"0\" Class=\"\" MainThread=\"True\">";
    // Threads must come in the order exception, running, calling; the ASSERTs stop before the
    // order checks use npos.
    const size_t e = xml.find(exception), r = xml.find(running), c = xml.find(calling);
    ASSERT_NE(e, std::string::npos);
    ASSERT_NE(r, std::string::npos);
    ASSERT_NE(c, std::string::npos);
    EXPECT_LT(e, r);
    EXPECT_LT(r, c);
    // The calling thread's block nests in the running thread's element.
    EXPECT_EQ(xml.substr(xml.rfind("\r\n", c) + 2, c - xml.rfind("\r\n", c) - 2), std::string(8, ' '));
    EXPECT_NE(xml.find("<Line Address=\"00401234\" Module=\"Demo.exe\" Unit=\"Main.cpp\" Class=\"TForm1\" "
                       "Procedure=\"Button1Click\" Number=\"125\" Offset=\"12\"/>"),
              std::string::npos);
    // A frame without a line number still writes Number and Offset, as empty attributes.
    EXPECT_NE(xml.find("Procedure=\"_HandleClick\" Number=\"\" Offset=\"\"/>"), std::string::npos);
}

TEST(ReportsToXML, TablesListingAndCpu)
{
    const std::string xml = XmlOf(fixture::Report{});
    // Paths keep their backslashes as written; only the characters XMLEscape changes are altered.
    EXPECT_NE(
        xml.find("<Module Handle=\"7C800000\" Name=\"kernel32.dll\" Description=\"Kernel base\" "
                 "Version=\"10.0.1\" Size=\"800\" Modified=\"2026-01-01 00:00:00\" Path=\"C:\\windows\\system32\"/>"),
        std::string::npos);
    EXPECT_NE(xml.find("<Module Handle=\"00400000\" Name=\"Demo.exe\" Description=\"Demo program\" Version=\"1.2.3.4\" "
                       "Size=\"120\" Modified=\"2026-12-01 10:00:00\" Path=\"C:\\Demo\"/>"),
              std::string::npos);
    EXPECT_NE(xml.find("<Process ID=\"42\" Name=\"init\" Description=\"\" Version=\"\" Memory=\"0\" Priority=\"Low\" "
                       "Threads=\"??\" Path=\"C:\\\"/>"),
              std::string::npos);
    // A line with no address carries the source location in its comment; comments keep their
    // leading space.
    EXPECT_NE(
        xml.find("<Line Address=\"\" Command=\"\" Comment=\" Main.TForm1.Button1Click (Line=125 - Offset=12)\"/>"),
        std::string::npos);
    EXPECT_NE(xml.find("<Line Address=\"00401233\" Command=\"push eax\" Comment=\" &#039;saved&#039;\"/>"),
              std::string::npos);
    EXPECT_NE(xml.find("<Line Address=\"00401234\" Command=\"mov edx, [eax]\" Comment=\" &#060;-- EXCEPTION\"/>"),
              std::string::npos);
    EXPECT_NE(xml.find("<Registers EAX=\"00000011\" EBX=\"00000022\" ECX=\"00000033\" EDX=\"00000044\" "
                       "EDI=\"00000077\" ESI=\"00000066\" ESP=\"0012FF00\" EIP=\"00401234\"/>"),
              std::string::npos);
    EXPECT_NE(xml.find("<Line Address=\"0012FF00\" Value=\"00001000\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<Line Address=\"004012F4\" Bytes=\"C0 C1 C2 C3 C4 C5 C6 C7 C8 C9 CA CB CC CD CE CF\" "
                       "Chars=\"................\"/>"),
              std::string::npos);
    // The printable column of a dump line is escaped like any attribute, so "<" and ">" turn into
    // references.
    EXPECT_NE(xml.find("Chars=\"0123456789:;&#060;=&#062;?\"/>"), std::string::npos);
    // Only dump lines carry a Bytes attribute, so this counts the fixture's sixteen dump lines.
    EXPECT_EQ(Occurrences(xml, "Bytes=\""), 16u);
}

TEST(ReportsToXML, StubsAndMissingContext)
{
    fixture::Report report;
    report.fullTables = false;
    report.context = false;
    const std::string xml = XmlOf(report);
    // Without full tables the Modules and Processes elements remain, empty and self-closing;
    // without context Registers stays inside CPU, empty.
    EXPECT_NE(xml.find("    <Modules/>\r\n"), std::string::npos);
    EXPECT_NE(xml.find("    <Processes/>\r\n"), std::string::npos);
    EXPECT_NE(xml.find("      <Registers/>\r\n"), std::string::npos);
    report.cpu = false;
    const std::string bare = XmlOf(report);
    EXPECT_NE(bare.find("    <Assembler/>\r\n"), std::string::npos);
    // With the CPU section off as well, CPU still holds its three children, empty and in this
    // order.
    EXPECT_NE(bare.find("      <Registers/>\r\n      <Stack/>\r\n      <MemoryDump/>\r\n"), std::string::npos);
}

TEST(ReportsToXML, VersionIsEscaped)
{
    fixture::Report report;
    report.version = "6.0.14\"><x y=\"";
    const std::string xml = XmlOf(report);
    // Quotes and angle brackets in the version come out as references, so the value cannot end the
    // attribute or open an element.
    EXPECT_NE(xml.find("<Log Version=\"6.0.14&#034;&#062;&#060;x y=&#034;\">"), std::string::npos);
}

// Enciphers the name in place with TEA under the key and returns it in Base64, the stored form the
// log reads back when given the password.
std::string Enciphered(const TeaKey& key, const std::string& name)
{
    std::string bytes = name;
    TeaEncryptBuffer(key, bytes.data(), bytes.data(), bytes.size());
    return Base64Encode(bytes);
}

TEST(ReportsToXML, EncipheredNamesNeedThePassword)
{
    const TeaKey key = DeriveKey("secret");
    fixture::Report report;
    // A leading "?" marks an enciphered name; in the unit column "?p" decodes to a ".cpp" unit and
    // "?x" to a ".h" unit, as the checks below show.
    report.frames = {
        {"00401500", "Demo.exe", "?p" + Enciphered(key, "Crypt"), "", "?" + Enciphered(key, "TVault.Open"), "7[1]"},
        {"00401600", "Demo.exe", "?x" + Enciphered(key, "Other"), "?" + Enciphered(key, "TBox"),
         "?" + Enciphered(key, "Close"), "8[2]"},
        {"00401700", "Demo.exe", "?p!!", "", "?@@@", "9[3]"},
    };
    const std::string right = XmlOf(report, "secret");
    EXPECT_NE(right.find("Unit=\"Crypt.cpp\" Class=\"TVault\" Procedure=\"Open\""), std::string::npos);
    EXPECT_NE(right.find("Unit=\"Other.h\" Class=\"TBox\" Procedure=\"Close\""), std::string::npos);
    // "!!" and "@@@" are not Base64, so these fields come back unchanged even with the right
    // password.
    EXPECT_NE(right.find("Unit=\"?p!!\" Class=\"\" Procedure=\"?@@@\""), std::string::npos);
    // With a wrong or empty password every enciphered field is written as stored.
    for (const std::string& password : {std::string("wrong"), std::string()}) {
        const std::string xml = XmlOf(report, password);
        EXPECT_NE(xml.find("Unit=\"?p" + Enciphered(key, "Crypt") + "\""), std::string::npos) << password;
        EXPECT_EQ(xml.find("Crypt.cpp"), std::string::npos) << password;
    }
}

TEST(ReportsToXML, OldestLayoutHasAReproduceNote)
{
    const std::string stack = fixture::Table({"Address", "Module", "Unit", "Class", "Procedure/Method", "Line"},
                                             {8, 0, 0, 0, 0, 0}, {{"00401234", "a.exe", "U", "C", "P", "1[2]"}});
    const std::string modules = fixture::Table({"Handle", "Name", "Description", "Version", "Size", "Path"},
                                               {8, 0, 0, 0, 0, 0}, {{"00400000", "a.exe", "A", "1.0", "12", "C:\\"}});
    // A hand-made 4.2 log: call stack and modules tables, one register line, an empty Stack
    // section and a two-line Reproduce section.
    const std::string text = "ScryerLog 4.2\r\n\r\nApplication:\r\n----\r\n  1.1 A: b\r\n\r\nCall Stack:\r\n" + stack +
                             "\r\n\r\nModules:\r\n" + modules +
                             "\r\n\r\nRegisters:\r\n--\r\nEAX: "
                             "1\r\n\r\nStack:\r\n--\r\n\r\nReproduce:\r\n----\r\nClick <twice>\r\nthen wait\r\n";
    TLogFile log;
    log.AddReport(text, -1);
    // The reproduce section comes back without its final line break.
    ASSERT_EQ(log.ReproduceSection(0), "Click <twice>\r\nthen wait");
    const std::string xml = log.ReportsToXML();
    // The text sits in one attribute, so its inner CR LF is written as references instead of a
    // real break.
    EXPECT_NE(xml.find("<HoToReproduce Text=\"Click &#060;twice&#062;&#013;&#010;then wait\"/>"), std::string::npos);
    // In this layout the exception thread element is written with no attributes.
    EXPECT_NE(xml.find("<CallStack>\r\n      <ExceptionThread>\r\n        <Line Address=\"00401234\""),
              std::string::npos);
    // With no processes section the Processes element is left out entirely, unlike the empty
    // element of a current report without full tables.
    EXPECT_EQ(xml.find("<Processes"), std::string::npos);
    // This modules table has no Modified column, and no Modified attribute appears between Size
    // and Path.
    EXPECT_NE(xml.find("Size=\"12\" Path=\"C:\\\"/>"), std::string::npos);
}

} // namespace
} // namespace scryer

namespace scryer {
namespace {

// The whole document of one report, against a file checked by hand and by xmllint; the same
// bytes natively and under Windows.
TEST(ReportsToXML, GoldenDocument)
{
    fixture::Report report;
    // Markup, quotes, an empty line, the byte 0x80 and a control byte in the message pin their
    // escaping in the golden file too.
    report.message = "Read of address 00000000: denied\r\nReason:\n\n<none> & \"quoted\" \x80\x01.";
    TLogFile log;
    log.AddReport(fixture::Build(report).text, -1);
    const std::string golden = fixture::ReadFile(REPORT_LOG_GOLDEN);
    // An empty read means the golden file could not be read; the test stops there instead of
    // comparing against nothing.
    ASSERT_FALSE(golden.empty()) << REPORT_LOG_GOLDEN;
    EXPECT_EQ(log.ReportsToXML(), golden);
}

} // namespace
} // namespace scryer
