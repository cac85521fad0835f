/*
 * Parses stored report texts back into an XML document, one Log element per report. Each report is
 * cut into sections by the ReportSections helpers. The header is fed line by line to
 * GeneralBuilder; the call-stack, modules and processes tables are split into rows and
 * bar-separated cells; the assembler and CPU sections are read at fixed columns. The report's
 * version decides which sections are read and how the call stack starts. Enciphered unit and
 * procedure names are deciphered with a key cache made once per call stack.
 */
#include "crash_report/report/ReportXML.h"

#include "crash_report/base/LineBreaks.h"
#include "crash_report/base/SBase64.h"
#include "crash_report/base/SEncrypt.h"
#include "crash_report/base/TextHelpers.h"
#include "crash_report/modules/TCompiledDebugData.h"
#include "crash_report/report/ReportRowValue.h"
#include "crash_report/report/ReportSections.h"
#include "crash_report/report/SXMLBuilder.h"

namespace scryer {

namespace {

using Lines = std::vector<std::string_view>;

// The cells of a table row: the texts between its "|", trimmed.
std::vector<std::string_view> Cells(std::string_view line)
{
    // Each cell is the text between two consecutive bars. Text before the first bar and after the
    // last is dropped, so "x | a | b |" gives "a" and "b".
    std::vector<std::string_view> cells;
    size_t from = line.find('|');
    while (from != std::string_view::npos) {
        const size_t next = line.find('|', from + 1);
        if (next == std::string_view::npos)
            break;
        cells.push_back(TrimmedView(line.substr(from + 1, next - from - 1)));
        from = next;
    }
    return cells;
}

// Table lines from the fourth to the last but one that are not dash rows (the rows under the
// caption row).
Lines TableRows(std::string_view table)
{
    Lines lines = SplitCrLfViews(table);
    Lines rows;
    // A table of four lines or fewer gives no rows at all.
    for (size_t i = 3; i + 1 < lines.size(); ++i)
        if (lines[i].substr(0, 2) != "|-")
            rows.push_back(lines[i]);
    return rows;
}

// The first colon must be the last character and the line must not start with a blank.
// "Application:" is a title; "Time: 12" and "a:b:" are not.
bool IsTitleLine(std::string_view line)
{
    const size_t colon = line.find(':');
    return !line.empty() && line[0] != ' ' && colon == line.size() - 1;
}

// Only the first two characters and the fourth are tested. The third character is not checked.
bool IsRowLine(std::string_view line) { return line.size() >= 4 && line.substr(0, 2) == "  " && line[3] != ' '; }

// --- General

class GeneralBuilder {
public:
    // Builds the General element from header lines fed in order through Take and closed by Finish.
    // A title line opens a Group, a row line adds a Line to the open group (or to General when
    // none is open), and further-indented lines extend the open row's value.
    explicit GeneralBuilder(TXMLItem& general) : general_(general) {}

    void Take(std::string_view line)
    {
        // An empty line closes both the row and the group. Rows that follow it go straight under
        // General until the next title.
        if (line.empty()) {
            EndRow();
            EndGroup();
        } else if (IsTitleLine(line)) {
            EndRow();
            EndGroup();
            // The group gets its ID only when its first row arrives, since the ID is taken from
            // that row's id.
            group_ = &general_.AddChild("Group");
            title_ = std::string(line.substr(0, line.size() - 1));
            labelled_ = false;
        } else if (line[0] == '-' && !row_) {
            // the dash line under a title
        } else if (IsRowLine(line)) {
            EndRow();
            StartRow(line);
        } else if (line[0] == ' ' && row_) {
            // The continuation line is appended with its leading blanks kept. Any line that
            // matches no branch is dropped.
            value_.append("\r\n").append(line);
        }
    }

    void Finish()
    {
        EndRow();
        EndGroup();
    }

private:
    void StartRow(std::string_view line)
    {
        // Example: "  1.2 Name: Value" trims to "1.2 Name: Value", giving id "1.2", label "Name"
        // and value "Value". "  1.3 Items:" gives label "Items" and an empty value that
        // continuation lines can fill.
        std::string_view text = TrimmedView(line);
        const size_t blank = text.find(' ');
        std::string_view id = text.substr(0, blank);
        std::string_view rest = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
        std::string_view label = rest;
        value_.clear();
        if (const size_t colon = rest.find(": "); colon != std::string_view::npos) {
            label = rest.substr(0, colon);
            value_ = rest.substr(colon + 2);
        } else if (!rest.empty() && rest.back() == ':') {
            label = rest.substr(0, rest.size() - 1);
        }
        if (group_ && !labelled_) {
            // The group ID is the row id up to its first point, so "1.2" gives "1". A group with
            // no rows gets only its Label, in EndGroup.
            group_->AddAttribute("ID", id.substr(0, id.find('.')));
            group_->AddAttribute("Label", title_);
            labelled_ = true;
        }
        row_ = &(group_ ? *group_ : general_).AddChild("Line");
        row_->AddAttribute("ID", id);
        row_->AddAttribute("Label", TrimmedView(label));
    }

    void EndRow()
    {
        // The value is decoded only here, once all its continuation lines have been appended.
        if (row_)
            row_->AddAttribute("Value", DecodeRowValue(value_));
        row_ = nullptr;
    }

    void EndGroup()
    {
        if (group_ && !labelled_)
            group_->AddAttribute("Label", title_);
        group_ = nullptr;
    }

    TXMLItem& general_;
    // These point into elements owned by general_'s tree. Each element is held by a unique_ptr, so
    // adding siblings does not move the elements they point to.
    TXMLItem* group_ = nullptr;
    TXMLItem* row_ = nullptr;
    std::string title_;
    // Whether the open group already carries its ID and Label, so that they are added only once.
    bool labelled_ = false;
    // The open row's raw value, grown by continuation lines until EndRow decodes it.
    std::string value_;
};

void AddGeneral(TXMLItem& log, std::string_view header)
{
    GeneralBuilder builder(log.AddChild("General"));
    Lines lines = SplitCrLfViews(header);
    // The first two lines of the header are skipped; the rest are fed to the builder in order.
    for (size_t i = 2; i < lines.size(); ++i)
        builder.Take(lines[i]);
    builder.Finish();
}

// --- CallStack

bool IsNameText(std::string_view text)
{
    // Accepts letters, digits, "_", "." and "@". An empty text passes, which lets an empty class
    // name through in Names.
    for (char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
              c == '@'))
            return false;
    return true;
}

// Base64-decodes the text, then deciphers the bytes in place with the key. The result keeps the
// decoded length.
std::string Decipher(const TeaKey& key, std::string_view base64)
{
    std::string bytes = Base64Decode(base64);
    TeaDecryptBuffer(key, bytes.data(), bytes.data(), bytes.size());
    return bytes;
}

struct FrameNames {
    std::string unit, className, procedure;
};

// Names enciphered in the module data ("?" + kind + Base64 in the unit cell, "?" + Base64 in the
// procedure cell) come back with the log's password; a wrong password leaves the cells.
FrameNames Names(std::string_view unit, std::string_view className, std::string_view procedure,
                 const std::string& password, TTeaKeyCache& key)
{
    // The cells as shown are the fallback. They are returned unchanged when there is no password
    // or the unit cell does not start with "?" plus a kind character.
    FrameNames cells{std::string(unit), std::string(className), std::string(procedure)};
    if (password.empty() || unit.size() < 2 || unit[0] != '?')
        return cells;
    // The key comes from the cache passed in, which AddCallStack creates once for the whole call
    // stack.
    const TeaKey& k = key.SetTeaKey(password);
    FrameNames names;
    const char kind = unit[1];
    names.unit = Decipher(k, unit.substr(2));
    // The procedure cell's leading "?" is dropped. A deciphered "Cls.Proc" splits at its first
    // point into class and procedure; otherwise the class comes from its own enciphered cell.
    std::string deciphered = Decipher(k, procedure.substr(procedure.empty() ? 0 : 1));
    if (const size_t point = deciphered.find('.'); point != std::string::npos) {
        names.className = deciphered.substr(0, point);
        names.procedure = deciphered.substr(point + 1);
    } else {
        names.procedure = deciphered;
        if (!className.empty())
            names.className = Decipher(k, className.substr(1));
    }
    // The deciphered names are used only if the unit and procedure are non-empty and all three are
    // name text. Otherwise the cells come back as shown.
    if (names.unit.empty() || names.procedure.empty() || !IsNameText(names.unit) || !IsNameText(names.className) ||
        !IsNameText(names.procedure))
        return cells;
    // A unit without a point gets kUnitSourceExtension for kind 'p' and kSecondSourceExtension for
    // any other kind.
    if (names.unit.find('.') == std::string::npos)
        names.unit += kind == 'p' ? kUnitSourceExtension : kSecondSourceExtension;
    return names;
}

void AddThread(TXMLItem*& current, TXMLItem& callStack, std::string_view cell, bool& topLevel)
{
    // The first thread line of a stack (when no element is open) becomes the ExceptionThread.
    // After an empty row it opens a top-level RunningThread; otherwise it nests a CallingThread
    // inside the current thread.
    const char* name = !current ? "ExceptionThread" : topLevel ? "RunningThread" : "CallingThread";
    TXMLItem& parent = !current || topLevel ? callStack : *current;
    current = &parent.AddChild(name);
    topLevel = false;
    const size_t colon = cell.find(": ");
    // The text after the first ": " is split at ";" into fields such as "ID=12". Each attribute
    // takes what follows "=" in its field, or stays empty when the field or its "=" is missing.
    std::string_view parts = colon == std::string_view::npos ? std::string_view() : cell.substr(colon + 2);
    std::vector<std::string_view> fields;
    // A text ending in ";" adds a last empty field. An empty text adds no fields, so every
    // attribute stays empty and MainThread is "False".
    for (size_t from = 0; from <= parts.size() && !parts.empty();) {
        size_t at = parts.find(';', from);
        if (at == std::string_view::npos)
            at = parts.size();
        fields.push_back(TrimmedView(parts.substr(from, at - from)));
        from = at + 1;
    }
    auto after = [&](size_t i) {
        if (i >= fields.size())
            return std::string_view();
        const size_t eq = fields[i].find('=');
        return eq == std::string_view::npos ? std::string_view() : fields[i].substr(eq + 1);
    };
    current->AddAttribute("ID", after(0));
    current->AddAttribute("Priority", after(1));
    current->AddAttribute("Class", after(2));
    // Any fourth field, whatever its text, marks the main thread.
    current->AddAttribute("MainThread", fields.size() > 3 ? "True" : "False");
}

void AddFrame(TXMLItem& parent, const std::vector<std::string_view>& cells, const std::string& password,
              TTeaKeyCache& key)
{
    // The caller guarantees at least six cells, taken as address, module, unit, class, procedure
    // and line.
    FrameNames names = Names(cells[2], cells[3], cells[4], password, key);
    if (!names.procedure.empty() && names.procedure[0] == '@')
        names.procedure[0] = '_';
    std::string_view line = cells[5];
    // A line cell such as "123[4]" gives Number "123" and Offset "4". Without "[" the whole cell
    // is the number and Offset stays empty.
    const size_t open = line.find('[');
    std::string_view number = line.substr(0, open);
    std::string_view offset;
    if (open != std::string_view::npos) {
        offset = line.substr(open + 1);
        offset = offset.substr(0, offset.find(']'));
    }
    TXMLItem& item = parent.AddChild("Line");
    item.AddAttribute("Address", cells[0]);
    item.AddAttribute("Module", cells[1]);
    item.AddAttribute("Unit", names.unit);
    item.AddAttribute("Class", names.className);
    item.AddAttribute("Procedure", names.procedure);
    item.AddAttribute("Number", number);
    item.AddAttribute("Offset", offset);
}

// A memory-leak block's "+" line reads like a thread line (its type, size and count land in ID,
// Priority and Class); the XML form has no element of its own for leaks.
void AddCallStack(TXMLItem& log, std::string_view table, bool oldest, const std::string& password)
{
    TXMLItem& callStack = log.AddChild("CallStack");
    // For the oldest layout an ExceptionThread is opened up front, so the first frames land in it.
    // Otherwise, frames before the first thread line go straight under CallStack.
    TXMLItem* current = oldest ? &callStack.AddChild("ExceptionThread") : nullptr;
    bool topLevel = false;
    TTeaKeyCache key;
    for (std::string_view line : TableRows(table)) {
        const std::vector<std::string_view> cells = Cells(line);
        // Rows of six or more cells are frames. A row with no cells or an empty first cell only
        // marks the next thread line as top-level. Any other row is a thread line.
        if (cells.size() >= 6)
            AddFrame(current ? *current : callStack, cells, password, key);
        else if (cells.empty() || cells[0].empty())
            topLevel = true;
        else
            AddThread(current, callStack, cells[0], topLevel);
    }
}

// --- Modules, Processes, Assembler, CPU

void AddModules(TXMLItem& log, std::string_view table)
{
    TXMLItem& modules = log.AddChild("Modules");
    for (std::string_view line : TableRows(table)) {
        const std::vector<std::string_view> cells = Cells(line);
        // With six cells the sixth is the path. With seven or more, the sixth goes to Modified and
        // the seventh is the path.
        if (cells.size() < 6)
            continue;
        TXMLItem& item = modules.AddChild("Module");
        static const char* const kNames[] = {"Handle", "Name", "Description", "Version", "Size"};
        for (size_t i = 0; i < 5; ++i)
            item.AddAttribute(kNames[i], cells[i]);
        if (cells.size() >= 7) {
            item.AddAttribute("Modified", cells[5]);
            item.AddAttribute("Path", cells[6]);
        } else {
            item.AddAttribute("Path", cells[5]);
        }
    }
}

void AddProcesses(TXMLItem& log, std::string_view table)
{
    TXMLItem& processes = log.AddChild("Processes");
    static const char* const kNames[] = {"ID",     "Name",     "Description", "Version",
                                         "Memory", "Priority", "Threads",     "Path"};
    for (std::string_view line : TableRows(table)) {
        const std::vector<std::string_view> cells = Cells(line);
        // Rows with fewer than eight cells are skipped, and cells past the eighth are ignored.
        if (cells.size() < 8)
            continue;
        TXMLItem& item = processes.AddChild("Process");
        for (size_t i = 0; i < 8; ++i)
            item.AddAttribute(kNames[i], cells[i]);
    }
}

void AddAssembler(TXMLItem& log, std::string_view listing)
{
    TXMLItem& assembler = log.AddChild("Assembler");
    for (std::string_view raw : SplitCrLfViews(listing)) {
        std::string_view line = TrimmedView(raw);
        if (line.empty())
            continue;
        TXMLItem& item = assembler.AddChild("Line");
        const size_t semicolon = line.find(';');
        // A line starting with ";" is a comment alone, with empty Address and Command.
        if (semicolon == 0) {
            item.AddAttribute("Address", "");
            item.AddAttribute("Command", "");
            item.AddAttribute("Comment", line.substr(1));
            continue;
        }
        const size_t commandEnd = semicolon == std::string_view::npos ? line.size() : semicolon;
        // Columns count from the trimmed line. The command's length is the comment position (or
        // line end) less ten, or zero when that would not be positive.
        std::string_view command = CopyView(line, 11, commandEnd > 10 ? commandEnd - 10 : 0);
        item.AddAttribute("Address", CopyView(line, 1, 8));
        item.AddAttribute("Command", TrimmedView(command));
        item.AddAttribute("Comment",
                          semicolon == std::string_view::npos ? std::string_view() : line.substr(semicolon + 1));
    }
}

void AddCPU(TXMLItem& log, std::string_view section)
{
    TXMLItem& cpu = log.AddChild("CPU");
    const Lines lines = SplitCrLfViews(section);
    TXMLItem& registers = cpu.AddChild("Registers");
    static const char* const kFirst[] = {"EAX", "EBX", "ECX", "EDX"};
    static const char* const kSecond[] = {"EDI", "ESI", "ESP", "EIP"};
    for (int column = 0; column < 2; ++column) {
        for (size_t i = 0; i < 4 && 2 + i < lines.size(); ++i) {
            std::string_view value = CopyView(lines[2 + i], column ? 22 : 6, 8);
            if (value != "????    ")
                registers.AddAttribute(column ? kSecond[i] : kFirst[i], value);
        }
    }
    TXMLItem& stack = cpu.AddChild("Stack");
    TXMLItem& dump = cpu.AddChild("MemoryDump");
    // From the tenth line on, each line holds a stack word and a memory-dump row side by side,
    // read at fixed columns into Stack and MemoryDump.
    for (size_t i = 9; i < lines.size(); ++i) {
        TXMLItem& word = stack.AddChild("Line");
        word.AddAttribute("Address", CopyView(lines[i], 1, 8));
        word.AddAttribute("Value", CopyView(lines[i], 11, 8));
        TXMLItem& bytes = dump.AddChild("Line");
        bytes.AddAttribute("Address", CopyView(lines[i], 22, 8));
        bytes.AddAttribute("Bytes", CopyView(lines[i], 32, 47));
        bytes.AddAttribute("Chars", CopyView(lines[i], 81, 16));
    }
}

void AddLog(std::string& out, std::string_view report, const std::string& password)
{
    const std::string version = ReportVersion(report);
    TXMLItem log("Log");
    log.AddAttribute("Version", version);
    AddGeneral(log, ReportHeaderSection(report));
    AddCallStack(log, ReportCallStackSection(report), IsOldestLayout(version), password);
    AddModules(log, ReportModulesSection(report));
    // Processes and Assembler are read only for layouts that are not older. The HoToReproduce
    // element is added only for the oldest layout.
    if (!IsOlderLayout(version)) {
        AddProcesses(log, ReportProcessesSection(report));
        AddAssembler(log, ReportAssemblerSection(report));
    }
    AddCPU(log, ReportCPUSection(report));
    if (IsOldestLayout(version))
        log.AddChild("HoToReproduce").AddAttribute("Text", ReportReproduceSection(report));
    // Each Log is written two blanks in, under the "<Doc>" line.
    log.Write(out, "  ");
}

} // namespace

std::string LogToXML(const std::vector<std::string>& reports, const std::string& password)
{
    // Reports become Log elements in the order given. An empty list gives "<Doc>", CR LF,
    // "</Doc>".
    std::string out = "<Doc>\r\n";
    for (const std::string& report : reports)
        AddLog(out, report, password);
    out += "</Doc>";
    return out;
}

} // namespace scryer
