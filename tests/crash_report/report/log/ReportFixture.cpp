#include "ReportFixture.h"

#include <algorithm>
#include <cstdio>

namespace fixture {

namespace {

const std::string CRLF = "\r\n";

std::string Dashes(size_t n) { return std::string(n, '-'); }

// Only ever adds spaces and never cuts text; a text already `width` long or longer comes back
// unchanged.
std::string Pad(const std::string& text, size_t width)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// Treats a lone CR as a line break. A final break adds no empty line, so "a\r\nb\r\n" gives {"a",
// "b"}, while "a\n\nb" keeps its inner empty line. Empty input gives one empty line, never an
// empty vector.
std::vector<std::string> Split(const std::string& text)
{
    std::string normal;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            normal += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            normal += text[i];
        }
    }
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < normal.size()) {
        size_t at = normal.find('\n', from);
        if (at == std::string::npos)
            at = normal.size();
        lines.push_back(normal.substr(from, at - from));
        from = at + 1;
    }
    if (lines.empty())
        lines.push_back("");
    return lines;
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    // Each search resumes after the inserted text, so a replacement that contains `from` is not
    // rescanned; ": " -> ":_" turns "a: b: c" into "a:_b:_c".
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// True for the empty string as well as for text made only of spaces and tabs.
bool Blank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

// Eight uppercase hex digits with leading zeros, so 0x401234 gives "00401234"; the buffer holds
// exactly those eight digits plus the terminator.
std::string Hex8(unsigned value)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

} // namespace

std::vector<HeaderGroup> Groups(const Report& r)
{
    HeaderGroup application{"Application",
                            {{"1.1", "Start Date", "2026-12-12 21:00:00"},
                             {"1.2", "Name/Description", "Demo.exe - Demo program"},
                             {"1.3", "Version Number", "1.2.3.4"}}};
    HeaderGroup exception{"Exception",
                          {{"2.1", "Date", "2026-12-12 21:05:07"},
                           {"2.2", "Address", "00401234"},
                           {"2.5", "Type", "EAccessViolation"},
                           {"2.6", "Message", r.message},
                           {"2.7", "ID", r.id}}};
    // The Count row is optional, but Status and Note always follow it in that order, numbered 2.9
    // and 2.10 either way.
    if (r.withCountRow)
        exception.rows.push_back({"2.8", "Count", r.count});
    exception.rows.push_back({"2.9", "Status", "New"});
    exception.rows.push_back({"2.10", "Note", r.note});
    // The Privileges value ends in a line break, so Header writes it in the multi-line form.
    HeaderGroup user{
        "User",
        {{"3.1", "ID", "root"}, {"3.5", "Privileges", "SeChangeNotifyPrivilege: ON\r\nSeShutdownPrivilege: OFF\r\n"}}};
    HeaderGroup computer{"Computer", {{"5.1", "Name", "VM"}, {"5.7", "Processor", "Generic: 4 cores"}}};
    return {application, exception, user, computer};
}

std::string Header(const std::string& version, const std::vector<HeaderGroup>& groups)
{
    std::string text = "ScryerLog " + version + CRLF + CRLF;
    for (size_t g = 0; g < groups.size(); ++g) {
        const HeaderGroup& group = groups[g];
        // The widest "  path label" in the group sets the column for ": ". In the Exception group,
        // "  2.6 Message" is 2+3+1+7 = 13 characters, so every row there is padded to 13.
        size_t column = 0; // where ": " stands
        for (const HeaderRow& row : group.rows)
            column = std::max(column, 2 + row.path.size() + 1 + row.label.size());
        std::vector<std::string> lines;
        for (const HeaderRow& row : group.rows) {
            std::string head = Pad("  " + row.path + " " + row.label, column) + ": ";
            std::vector<std::string> parts = Split(row.value);
            // Multi-line as soon as it holds a line break, even a final one.
            if (row.value.find_first_of("\r\n") == std::string::npos) {
                lines.push_back(head + row.value);
                continue;
            }
            for (size_t i = 0; i < parts.size(); ++i) {
                // A part that is only spaces and tabs becomes ".", and ": " inside a part becomes
                // ":_". Privileges thus gives "SeChangeNotifyPrivilege:_ON", then
                // "SeShutdownPrivilege:_OFF" indented by the head's width; its final break adds no
                // third line.
                std::string part = Blank(parts[i]) ? "." : Replace(parts[i], ": ", ":_");
                lines.push_back(i == 0 ? head + part : std::string(head.size(), ' ') + part);
            }
        }
        // The underline is as long as the longest row line in the group, however short the title
        // is.
        size_t width = 0;
        for (const std::string& line : lines)
            width = std::max(width, line.size());
        // An empty line separates groups; none comes before the first, whose only gap is the one
        // after the banner.
        if (g)
            text += CRLF;
        text += group.title + ":" + CRLF + Dashes(width) + CRLF;
        for (const std::string& line : lines)
            text += line + CRLF;
    }
    return text;
}

std::string Table(const std::vector<std::string>& captions, const std::vector<size_t>& minWidths,
                  const std::vector<std::vector<std::string>>& rows)
{
    // A column's width is the largest of its caption, its minimum width and every full-width row's
    // cell. One-cell rows never widen a column. w adds one '|' per column plus the closing one, so
    // six columns give w = 7 + the sum of widths.
    std::vector<size_t> widths;
    for (size_t c = 0; c < captions.size(); ++c)
        widths.push_back(std::max(captions[c].size(), minWidths[c]));
    for (const auto& row : rows)
        if (row.size() == captions.size())
            for (size_t c = 0; c < row.size(); ++c)
                widths[c] = std::max(widths[c], row[c].size());
    size_t w = captions.size() + 1;
    for (size_t width : widths)
        w += width;
    auto cells = [&](const std::vector<std::string>& row) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c)
            line += "|" + Pad(row[c], widths[c]);
        return line + "|" + CRLF;
    };
    std::string text = Dashes(w) + CRLF + cells(captions) + Dashes(w) + CRLF;
    for (const auto& row : rows) {
        if (row.size() == captions.size())
            text += cells(row);
        else if (row[0] == "-")
            text += "|" + Dashes(w - 2) + "|" + CRLF;
        else
            text += "|" + Pad(row[0], w - 2) + "|" + CRLF;
    }
    // The closing dash row has no CR LF after it; callers add the breaks that end the section.
    return text + Dashes(w);
}

Parts Build(const Report& r)
{
    Parts parts;
    std::string header = Header(r.version, Groups(r));
    // The header part drops its final CR LF, but the text keeps it and adds another, which leaves
    // an empty line before the call-stack title.
    parts.header = header.substr(0, header.size() - 2);

    std::vector<std::vector<std::string>> stack = {
        {"*Exception Thread: ID=1234; Priority=0; Class=; [Main]"},
        {"-"},
        {"00401234", "Demo.exe", "Main.cpp", "TForm1", "Button1Click", "125[12]"},
        {"00401300", "Demo.exe", "Main.cpp", "", "@HandleClick", "0"},
    };
    // The second frame of the exception thread shows an empty Line cell.
    stack.back()[5] = "";
    // Extra frames go at the end of the exception thread's block, before the separator that closes
    // it.
    for (const auto& frame : r.frames)
        stack.push_back(frame);
    std::vector<std::vector<std::string>> more = {
        {"-"},
        {""},
        {"Running Thread: ID=5678; Priority=2; Class=TWorker"},
        {"-"},
        {"7C801234", "kernel32.dll", "", "", "Sleep", ""},
        {"-"},
        {"Calling Thread: ID=1234; Priority=0; Class=; [Main]"},
        {"-"},
        {"00402000", "Demo.exe", "Work.cpp", "TWorker", "Start", "40[3]"},
    };
    stack.insert(stack.end(), more.begin(), more.end());
    parts.callStack =
        Table({"Address", "Module", "Unit", "Class", "Procedure/Method", "Line"}, {8, 0, 0, 0, 0, 0}, stack);

    // Every table section ends with the CR LF after its last dash row, then one empty line.
    std::string text = header + CRLF + "Call Stack Information:" + CRLF + parts.callStack + CRLF + CRLF;
    // A stub is the title, an underline one dash longer than the title to cover the colon, then an
    // empty line; "Registers" gets 10 dashes.
    auto stub = [](const std::string& title) { return title + ":" + CRLF + Dashes(title.size() + 1) + CRLF + CRLF; };
    if (r.fullTables) {
        parts.modules =
            Table({"Handle", "Name", "Description", "Version", "Size", "Modified", "Path"}, {8, 0, 0, 0, 0, 0, 0},
                  {{"00400000", "Demo.exe", "Demo program", "1.2.3.4", "120", "2026-12-01 10:00:00", "C:\\Demo"},
                   {"7C800000", "kernel32.dll", "Kernel base", "10.0.1", "800", "2026-01-01 00:00:00",
                    "C:\\windows\\system32"}});
        parts.processes = Table({"ID", "Name", "Description", "Version", "Memory", "Priority", "Threads", "Path"},
                                {0, 0, 0, 0, 0, 0, 0, 0},
                                {{"1234", "Demo.exe", "Demo program", "1.2.3.4", "4096", "Normal", "3", "C:\\Demo"},
                                 {"42", "init", "", "", "0", "Low", "??", "C:\\"}});
        text += "Modules Information:" + CRLF + parts.modules + CRLF + CRLF;
        text += "Processes Information:" + CRLF + parts.processes + CRLF + CRLF;
    } else {
        text += stub("Modules Information") + stub("Processes Information");
    }
    const std::string asmTitle = "Assembler Information";
    std::vector<std::string> listing;
    // The listing appears only with cpu and a readable address. Otherwise the assembler section is
    // just its title, its underline and an empty line, and parts.assembler stays "".
    if (r.cpu && r.readableAddress)
        listing = {"; Main.TForm1.Button1Click (Line=125 - Offset=12)",
                   "; ----------------------------------------------", "00401230  mov eax, [ebp-4]",
                   "00401233  push eax          ; 'saved'", "00401234  mov edx, [eax]    ; <-- EXCEPTION"};
    // The underline is at least title plus colon (22 dashes) and grows to the longest listing
    // line.
    size_t dash = asmTitle.size() + 1;
    for (const std::string& line : listing)
        dash = std::max(dash, line.size());
    text += asmTitle + ":" + CRLF + Dashes(dash) + CRLF;
    for (const std::string& line : listing) {
        parts.assembler += (parts.assembler.empty() ? "" : CRLF) + line;
        text += line + CRLF;
    }
    text += CRLF;
    if (!r.cpu) {
        text += stub("Registers");
        // The comma operator stores text first and then returns parts, leaving parts.cpu as "".
        return parts.text = text, parts;
    }
    const unsigned regs[8] = {0x11, 0x77, 0x22, 0x66, 0x33, 0x0012FF00, 0x44, 0x00401234};
    auto reg = [&](int i) { return r.context ? Hex8(regs[i]) : std::string("????    "); };
    // 29 is the length of one register line: "EAX: 00000011   EDI: 00000077" is 3+2+8+3+3+2+8.
    std::string cpu = "Registers:" + CRLF + Dashes(29) + CRLF;
    static const char* const kNames[8] = {"EAX", "EDI", "EBX", "ESI", "ECX", "ESP", "EDX", "EIP"};
    for (int i = 0; i < 8; i += 2)
        cpu += std::string(kNames[i]) + ": " + reg(i) + "   " + kNames[i + 1] + ": " + reg(i + 1) + CRLF;
    // The stack column is 18 wide ("0012FF00: 00001000" is 8+2+8) plus 3 spaces, hence "Stack:"
    // padded to 21. The dump column is 75 wide: 10 for "address: ", 48 for sixteen "XX " bytes,
    // one space and 16 characters.
    cpu += CRLF + Pad("Stack:", 21) + "Memory Dump:" + CRLF + Dashes(18) + "   " + Dashes(75) + CRLF;
    if (r.readableAddress) {
        // Sixteen lines follow. Stack addresses step by 4 from the ESP value and dump addresses by
        // 16 from the EIP value. Byte values run k*16+b, masked to a byte, and values outside
        // 32..126 print as '.'.
        for (unsigned k = 0; k < 16; ++k) {
            std::string bytes, chars;
            for (unsigned b = 0; b < 16; ++b) {
                const unsigned value = (k * 16 + b) & 0xFF;
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02X ", value);
                bytes += hex;
                chars += value < 32 || value > 126 ? '.' : static_cast<char>(value);
            }
            cpu += Hex8(0x0012FF00 + 4 * k) + ": " + Hex8(0x1000 + k) + "   " + Hex8(0x00401234 + 16 * k) + ": " +
                   bytes + " " + chars + CRLF;
        }
    }
    // parts.cpu drops the final CR LF, but the whole text keeps it, so the report ends with a line
    // break.
    parts.cpu = cpu.substr(0, cpu.size() - 2);
    parts.text = text + cpu;
    return parts;
}

} // namespace fixture
