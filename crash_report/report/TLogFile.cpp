/*
 * Holds a log file's reports as separate strings, each in a stored form ending in three CR LF.
 * Text writes each with one more CR LF, so reports on disk are parted by four. Opening for writing
 * takes a file lock, and loading splits the file at those separators. Header fields are found as
 * rows "  path label: value" within the header limit and are read, matched or rewritten in place.
 * Save writes the new bytes through a ".saving" file that replaces the log, then reopens the log's
 * stream.
 */
#include "crash_report/report/TLogFile.h"

#include "crash_report/base/FileHelpers.h"
#include "crash_report/base/LineBreaks.h"
#include "crash_report/base/TextHelpers.h"
#include "crash_report/report/LogFileLock.h"
#include "crash_report/report/LogFileStream.h"
#include "crash_report/report/ReportRowValue.h"
#include "crash_report/report/ReportSections.h"
#include "crash_report/report/ReportXML.h"

#include "holm/server/common/runtime/orvSysErrors.h"

#include <algorithm>
#include <cstdio>

namespace scryer {

namespace {

// Text appends one CR LF after each stored end, which makes kSeparator between reports on disk.
constexpr std::string_view kStoredEnd = "\r\n\r\n\r\n";
constexpr std::string_view kSeparator = "\r\n\r\n\r\n\r\n";
constexpr unsigned kLockTimeoutMs = 10000;

// Returned by Report for an index out of range, so callers always get a valid reference.
const std::string kNone;

// The canonical stored form: leading and trailing line breaks dropped, three CR LF after it.
std::string StoredForm(std::string_view normalised)
{
    // Example: "\r\n\r\nabc\r\n" becomes "abc\r\n\r\n\r\n".
    while (normalised.substr(0, 2) == "\r\n")
        normalised.remove_prefix(2);
    return std::string(TrimRightCRLF(normalised)).append(kStoredEnd);
}

// A header row: where its line starts, where its value starts and where its last line ends.
struct Row {
    bool found = false;
    // Offset of the row's two leading blanks, just after the CR LF that precedes them.
    size_t line = 0;
    size_t colon = 0; // the row's first ": " (the value start when it has none)
    size_t value = 0;
    size_t end = 0;
};

size_t LineEndAt(std::string_view text, size_t at)
{
    const size_t cr = text.find("\r\n", at);
    return cr == std::string_view::npos ? text.size() : cr;
}

Row FindRow(std::string_view report, std::string_view path)
{
    Row row;
    // The needle starts with CR LF, so a row on the report's first line is never found. The path
    // must be followed by a blank, so "1.2" matches "  1.2 Name" but not "  1.20 Name". Only the
    // first match counts, and it must lie before the header limit.
    const std::string needle = "\r\n  " + std::string(path) + " ";
    const size_t at = report.find(needle);
    if (at == std::string_view::npos || at >= ReportHeaderLimit(report))
        return row;
    row.found = true;
    row.line = at + 2;
    const size_t lineEnd = LineEndAt(report, row.line);
    // A ": " that occurs only after the row's first line does not count; colon and value then both
    // sit at that line's end.
    const size_t colon = report.find(": ", row.line);
    row.colon = colon < lineEnd ? colon : lineEnd;
    row.value = colon < lineEnd ? colon + 2 : lineEnd;
    row.end = lineEnd;
    // Continuation lines start with a blank; the value ends at an empty line or the next row.
    while (row.end + 2 < report.size()) {
        const size_t next = row.end + 2;
        const size_t nextEnd = LineEndAt(report, next);
        std::string_view line = report.substr(next, nextEnd - next);
        // A line whose second character is blank and whose fourth is not, as in "  1.3 x", is the
        // next row and ends the value.
        if (line.empty() || line[0] != ' ' || (line.size() >= 4 && line[1] == ' ' && line[3] != ' '))
            break;
        row.end = nextEnd;
    }
    return row;
}

std::string_view StoredValue(std::string_view report, const Row& row)
{
    return report.substr(row.value, row.end - row.value);
}

std::string WithoutRowLine(std::string_view report, std::string_view path)
{
    std::string text(report);
    const Row row = FindRow(report, path);
    // The row is erased with the CR LF after it. A missing row leaves the text unchanged.
    if (row.found)
        text.erase(row.line, std::min(row.end + 2, text.size()) - row.line);
    return text;
}

} // namespace

std::string LogFileSaving(const std::string& path) { return path + ".saving"; }

void WriteLogFileContent(const std::string& path, std::string_view bytes)
{
    const std::string saving = LogFileSaving(path);
    // The new bytes go to the ".saving" file first. If that write fails, the file is removed and
    // the error names the log's own path.
    if (!WriteWholeFile(saving, bytes, true)) {
        const std::string failure = LastFileFailure("Cannot write file", path);
        RemoveFile(saving);
        throw orv::EWriteError(failure);
    }
    if (ReplaceWithFile(saving, path))
        return;
    // The room is there (the new file held it): the log is written over in place.
    RemoveFile(saving);
    if (!WriteWholeFile(path, bytes, false))
        throw orv::EWriteError(LastFileFailure("Cannot write file", path));
}

TLogFile::TLogFile() = default;

TLogFile::TLogFile(const std::string& fileName, bool readOnly) : fileName_(fileName), readOnly_(readOnly)
{
    MakeWritablePath(fileName_, false, readOnly);
    // Only a writable log takes the lock, waiting up to kLockTimeoutMs, and it does so before the
    // file is read. A missing file leaves no stream and no reports.
    if (!readOnly)
        lock_ = std::make_unique<TLogFileLock>(fileName_, kLockTimeoutMs);
    if (LogFileExists(fileName_)) {
        stream_ = OpenLogFileStream(fileName_, readOnly);
        LoadFromText(stream_->ReadAll());
    }
}

TLogFile::~TLogFile()
{
    // The stream is closed before the lock is let go.
    stream_.reset();
    lock_.reset();
}

void TLogFile::LoadFromText(std::string_view bytes)
{
    reports_.clear();
    // Fewer than six bytes are taken as holding no report.
    if (bytes.size() < 6)
        return;
    // The text is made to end in a full separator, so its last report is not lost to a cut end. A
    // leading lone LF (a damaged or foreign file) is a line break like any other: kept, it would
    // stand before the first report's banner and hide the report's version.
    std::string text = NormalizeLineBreaks(bytes, true);
    text.resize(TrimRightCRLF(text).size());
    text.append(kSeparator);
    size_t start = 0;
    for (;;) {
        // Line breaks between reports are skipped, so each piece starts at its first text line.
        while (text.compare(start, 2, "\r\n") == 0)
            start += 2;
        // Example: "A\r\n\r\n\r\n\r\nB" gets a separator appended and yields "A" and "B", each
        // followed by three CR LF.
        const size_t run = text.find(kSeparator, start);
        if (run == std::string::npos)
            break;
        std::string_view piece(text.data() + start, run + kStoredEnd.size() - start);
        // Only pieces that contain a line ending in "-" followed by a line starting with "|"
        // become reports; others are dropped.
        if (piece.find("-\r\n|") != std::string_view::npos)
            reports_.emplace_back(piece);
        start = run + kSeparator.size();
    }
}

std::string TLogFile::SaveToText() const
{
    std::string text = Text();
    if (text.size() >= 10 && text.compare(text.size() - 10, 2, "\r\n") == 0)
        text.resize(text.size() - 2);
    return text;
}

void TLogFile::Save()
{
    if (readOnly_)
        throw orv::EWriteError("The log \"" + fileName_ + "\" is open for reading only.");
    if (fileName_.empty())
        throw orv::EWriteError("The log has no file.");
    const std::string bytes = SaveToText();
    // The log's own handle is let go while the new content takes the file's place, and held again
    // on the file that is there afterwards (the new one, or the old one when writing failed).
    stream_.reset();
    struct Reopen {
        TLogFile& log;
        ~Reopen()
        {
            // Reopening errors are swallowed, so Save reports only the write's own outcome. The
            // destructor runs whether the write succeeded or threw.
            if (LogFileExists(log.fileName_))
                try {
                    log.stream_ = OpenLogFileStream(log.fileName_, false);
                } catch (...) {
                }
        }
    } reopen{*this};
    WriteLogFileContent(fileName_, bytes);
}

const std::string& TLogFile::Report(int index) const
{
    return index >= 0 && index < Count() ? reports_[static_cast<size_t>(index)] : kNone;
}

std::string TLogFile::Text() const
{
    size_t size = 0;
    for (const std::string& report : reports_)
        size += report.size() + 2;
    std::string text;
    text.reserve(size);
    for (const std::string& report : reports_)
        text.append(report).append("\r\n");
    return text;
}

void TLogFile::AddReport(std::string_view text, int cap)
{
    // A cap of zero counts as one, and a negative cap means no limit. At the cap, the oldest
    // reports are erased so the new one brings Count to the cap. For example, cap 3 with 5 reports
    // erases 3, keeps 2 and adds the new one.
    if (cap == 0)
        cap = 1;
    if (cap > 0 && Count() >= cap)
        reports_.erase(reports_.begin(), reports_.begin() + (Count() - (cap - 1)));
    reports_.push_back(StoredForm(NormalizeLineBreaks(text)));
}

int TLogFile::IndexOfReport(std::string_view text, std::string_view ignoredRow) const
{
    // Both sides are compared in stored form with the ignored row removed, newest report first.
    // The result is -1 when none match.
    const std::string wanted = WithoutRowLine(StoredForm(NormalizeLineBreaks(text)), ignoredRow);
    for (int i = Count() - 1; i >= 0; --i)
        if (WithoutRowLine(reports_[static_cast<size_t>(i)], ignoredRow) == wanted)
            return i;
    return -1;
}

void TLogFile::ReplaceReport(int index, std::string_view text)
{
    if (index >= 0 && index < Count())
        reports_[static_cast<size_t>(index)] = StoredForm(NormalizeLineBreaks(text));
}

int TLogFile::FindReport(const std::vector<std::string>& paths, const std::vector<std::string>& values) const
{
    const size_t pairs = std::min(paths.size(), values.size());
    for (int i = Count() - 1; i >= 0; --i) {
        std::string_view report = reports_[static_cast<size_t>(i)];
        bool match = true;
        for (size_t p = 0; p < pairs && match; ++p) {
            const Row row = FindRow(report, paths[p]);
            // A row matches only if its value ends a line and equals the wanted value laid out at
            // the row's value column, so multi-line values compare as stored. Pairs past the
            // shorter list are ignored. With no pairs, the newest report matches.
            match = row.found && row.end + 2 <= report.size() && report.compare(row.end, 2, "\r\n") == 0 &&
                    StoredValue(report, row) == LayOutRowValue(values[p], row.value - row.line);
        }
        if (match)
            return i;
    }
    return -1;
}

std::string TLogFile::GetField(std::string_view path, int index) const
{
    std::string_view report = Report(index);
    const Row row = FindRow(report, path);
    // A missing report or row gives an empty string.
    return row.found ? DecodeRowValue(StoredValue(report, row), true) : std::string();
}

void TLogFile::SetField(std::string_view path, std::string_view value, int index, std::string_view label)
{
    if (index < 0 || index >= Count())
        return;
    std::string& report = reports_[static_cast<size_t>(index)];
    const Row row = FindRow(report, path);
    if (row.found) {
        // A row line without ": " (damaged) gets one, or the value would run into its label.
        const std::string colon = row.value == row.colon ? ": " : "";
        // The value is laid out from the row's value column, so continuation lines line up under
        // it.
        report.replace(row.value, row.end - row.value,
                       colon + LayOutRowValue(value, row.value + colon.size() - row.line));
        if (report.size() < kStoredEnd.size() || report.compare(report.size() - 6, 6, kStoredEnd) != 0)
            report += "\r\n";
        return;
    }
    // A missing row is added only for a dotted path, and then only after an existing row of the
    // same group.
    const size_t point = path.find('.');
    if (point == std::string_view::npos)
        return;
    // The group's last row gives the label width and the place of the new row.
    Row last;
    // Rows 1 to 19 of the group are probed and the last one found is used. For example, "3.7" with
    // rows 3.1 to 3.5 goes after 3.5.
    for (int n = 1; n <= 19; ++n) {
        const Row candidate = FindRow(report, std::string(path.substr(0, point + 1)) + std::to_string(n));
        if (candidate.found)
            last = candidate;
    }
    // The insert happens only when the last row is followed by an empty line, that is, when it
    // ends its group.
    if (!last.found || report.compare(last.end, 4, "\r\n\r\n") != 0)
        return;
    // The width runs from after the two blanks up to the colon, so the new label is padded to the
    // same colon column as its neighbours.
    const size_t width = last.colon - (last.line + 2);
    std::string head = "  " + PadRight(std::string(path) + " " + std::string(label), width) + ": ";
    std::string line = head + LayOutRowValue(value, head.size()) + "\r\n";
    report.insert(last.end + 2, line);
}

std::string TLogFile::Version(int index) const { return ReportVersion(Report(index)); }
std::string TLogFile::HeaderSection(int index) const { return std::string(ReportHeaderSection(Report(index))); }
std::string TLogFile::CallStackSection(int index) const { return std::string(ReportCallStackSection(Report(index))); }
std::string TLogFile::ModulesSection(int index) const { return std::string(ReportModulesSection(Report(index))); }
std::string TLogFile::ProcessesSection(int index) const { return std::string(ReportProcessesSection(Report(index))); }
std::string TLogFile::AssemblerSection(int index) const { return std::string(ReportAssemblerSection(Report(index))); }
std::string TLogFile::CPUSection(int index) const { return std::string(ReportCPUSection(Report(index))); }
std::string TLogFile::ReproduceSection(int index) const { return std::string(ReportReproduceSection(Report(index))); }

// password_ deciphers enciphered unit and procedure names in the call stacks.
std::string TLogFile::ReportsToXML() const { return LogToXML(reports_, password_); }

void TLogFile::SaveAsXML(const std::string& fileName) const
{
    const std::string xml = ReportsToXML();
    std::FILE* file = std::fopen(fileName.c_str(), "wb");
    const bool ok = file && std::fwrite(xml.data(), 1, xml.size(), file) == xml.size();
    // The file is closed even after a failed write. A close failure is reported before a write
    // failure.
    if (file && std::fclose(file) != 0)
        throw orv::EWriteError("Cannot write file \"" + fileName + "\".");
    if (!ok)
        throw orv::EWriteError("Cannot write file \"" + fileName + "\".");
}

} // namespace scryer
