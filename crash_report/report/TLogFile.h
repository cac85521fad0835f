// The report log (.slf): a module's reports in one plain text file, oldest first, each stored as
// its text and three CR LF and followed in the file by one more CR LF. Held in memory as a list of
// report texts; the file is read when the log is created and written only by Save. A writable log
// holds the log's lock (TLogFileLock) for its whole life, so its load-modify-rewrite cannot lose
// another writer's reports.
#pragma once

#include "crash_report/options/ReportFields.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace scryer {

class TLogFileLock;
class TLogFileStream;

class TLogFile {
public:
    // An empty log in memory, with no file.
    TLogFile();
    // The log of `fileName` (moved to the per-user folder when it cannot be written there): the
    // file, when it exists, is opened sharing read and write and loaded. Raises when the lock or an
    // existing file cannot be had.
    TLogFile(const std::string& fileName, bool readOnly);
    ~TLogFile();
    TLogFile(const TLogFile&) = delete;
    TLogFile& operator=(const TLogFile&) = delete;

    const std::string& FileName() const { return fileName_; }
    bool ReadOnly() const { return readOnly_; }

    // Replaces the reports with those of the bytes: under 6 bytes none; the text is repaired to end
    // in line breaks, normalised to CR LF and cut at each run of four CR LF; only pieces holding a
    // table ("-\r\n|") are kept.
    void LoadFromText(std::string_view bytes);
    // The bytes Save writes.
    std::string SaveToText() const;
    // Writes the log to its file (created when missing), cut after what was written. Raises
    // EWriteError for a read-only log or a failed write.
    void Save();

    int Count() const { return static_cast<int>(reports_.size()); }
    // Stored report `index` (its text and three CR LF); "" out of range.
    const std::string& Report(int index) const;
    // All stored reports, each followed by CR LF.
    std::string Text() const;

    // Appends a report, first dropping the oldest until cap - 1 remain. -1 (or below) keeps all;
    // 0 keeps only the new one, as 1 does.
    void AddReport(std::string_view text, int cap);
    // The newest stored report that is `text` as AddReport stores it, with the line of row
    // `ignoredRow` left out of both (a Count that another program raised or added since); -1 when
    // none.
    int IndexOfReport(std::string_view text, std::string_view ignoredRow) const;
    // Stored report `index` becomes `text`, in its place; nothing out of range.
    void ReplaceReport(int index, std::string_view text);
    // The newest report whose rows `paths` hold the `values`; -1 when none.
    int FindReport(const std::vector<std::string>& paths, const std::vector<std::string>& values) const;
    // The value of row `path` ("2.7") of report `index`; "" when there is none.
    std::string GetField(std::string_view path, int index) const;
    // Replaces the row's value, laid out as the report builder lays it out; a missing row is added
    // at the end of its group, labelled `label` in the group's alignment.
    void SetField(std::string_view path, std::string_view value, int index, std::string_view label);
    // The same for a header row by name.
    std::string GetField(ReportField field, int index) const { return GetField(ReportRowPath(field), index); }
    void SetField(ReportField field, std::string_view value, int index, std::string_view label)
    {
        SetField(ReportRowPath(field), value, index, label);
    }

    std::string Version(int index) const;
    std::string HeaderSection(int index) const;
    std::string CallStackSection(int index) const;
    std::string ModulesSection(int index) const;
    std::string ProcessesSection(int index) const;
    std::string AssemblerSection(int index) const;
    std::string CPUSection(int index) const;
    std::string ReproduceSection(int index) const;

    // Deciphers enciphered names in the XML form.
    const std::string& Password() const { return password_; }
    void SetPassword(const std::string& password) { password_ = password; }

    std::string ReportsToXML() const;
    // Raises EWriteError when the file cannot be written.
    void SaveAsXML(const std::string& fileName) const;

private:
    std::string fileName_;
    bool readOnly_ = false;
    std::unique_ptr<TLogFileLock> lock_;
    std::unique_ptr<TLogFileStream> stream_;
    std::vector<std::string> reports_;
    std::string password_;
};

} // namespace scryer
