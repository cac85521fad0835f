// Report texts made by hand after the report layout: a header of aligned, numbered rows, the
// call-stack table with its thread blocks, the modules and processes tables (or their title
// stubs), the assembler listing and the CPU section. Written independently of the library's
// reader, so the tests compare two readings of one layout.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace fixture {

struct HeaderRow {
    std::string path;  // "2.7"
    std::string label; // "ID"
    std::string value; // may hold line breaks
};

struct HeaderGroup {
    std::string title;
    std::vector<HeaderRow> rows;
};

struct Report {
    std::string version = "6.0.14";
    std::string id = "A1B2";
    std::string message = "Access violation at address 00000000.";
    std::string count = "1";
    std::string note;
    bool fullTables = true;                       // ReportSection::ModulesAndProcesses
    bool cpu = true;                              // ReportSection::AssemblerAndCpu
    bool readableAddress = true;                  // listing and dump present
    bool context = true;                          // registers captured
    bool withCountRow = true;                     // row 2.8 shown
    std::vector<std::vector<std::string>> frames; // extra frame rows (6 cells) for the exception thread
};

// The header groups of `report` (group 2 holds the ID, Count, Status and Note rows).
std::vector<HeaderGroup> Groups(const Report& report);
// Laid out as the report builder lays out its header.
std::string Header(const std::string& version, const std::vector<HeaderGroup>& groups);

// The parts as the report holds them (each section as the log's getters return it).
struct Parts {
    std::string header;    // banner and rows, no trailing line breaks
    std::string callStack; // first dash row .. last "-" of the closing one
    std::string modules;   // "" for a stub
    std::string processes; // "" for a stub
    std::string assembler; // listing lines, no final CR LF
    std::string cpu;       // registers .. dump, no final CR LF; "" without AssemblerAndCpu
    std::string text;      // the whole report text
};
Parts Build(const Report& report);

// A table as the report writes it: dash row, caption row, dash row, rows, dash row; `rows` are
// either 6+ cells or one cell (a thread line, "" for an empty row, "-" for a separator).
std::string Table(const std::vector<std::string>& captions, const std::vector<size_t>& minWidths,
                  const std::vector<std::vector<std::string>>& rows);

} // namespace fixture
