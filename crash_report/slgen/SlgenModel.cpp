/*
 * Builds the generator's model from tool output and derives the views its writers share.
 * ParseNmOutput cleans each text symbol's name with CleanProcedureName and sorts by address;
 * ParseDecodedLines turns line rows into address ranges and merges them into units. CodeSegments,
 * CodeSpans and ProcedureEnd search the procedures by address, so they need that order, and
 * CodeSegments takes each unit's first row as given.
 */
#include "SlgenModel.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

namespace slgen {

namespace {

const char* const kCloneSuffixes[] = {".constprop.", ".isra.", ".part.", ".cold", ".lto_priv."};

// "(anonymous namespace)::f(int)" becomes "(anonymous namespace)::f": a "(" at position 0 does not
// open the list, and one inside template brackets is passed over.
std::string WithoutParameters(std::string name)
{
    // The first "(" outside template brackets opens the parameter list.
    int depth = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '<')
            ++depth;
        else if (name[i] == '>')
            --depth;
        else if (name[i] == '(' && depth == 0 && i > 0)
            return name.substr(0, i);
    }
    return name;
}

std::string WithoutSuffixes(std::string name)
{
    for (const char* suffix : kCloneSuffixes)
        if (size_t at = name.find(suffix); at != std::string::npos)
            name.erase(at);
    // "Foo@12" loses "@12"; the "@" must not be first and must be followed by digits only.
    if (size_t at = name.rfind('@'); at != std::string::npos && at > 0 && at + 1 < name.size() &&
                                     name.find_first_not_of("0123456789", at + 1) == std::string::npos)
        name.erase(at);
    return name;
}

// Let the generic comparator of binary_search in CodeSegments take a procedure and an address in
// either order.
uint32_t Address(uint32_t address) { return address; }
uint32_t Address(const Procedure& procedure) { return procedure.address; }

} // namespace

Procedure CleanProcedureName(std::string_view demangled)
{
    std::string name = WithoutSuffixes(WithoutParameters(std::string(demangled)));
    std::replace(name.begin(), name.end(), ' ', '_');
    std::replace(name.begin(), name.end(), '.', '_'); // a point would split the name again
    Procedure procedure;
    size_t scope = std::string::npos;
    int depth = 0;
    // The last "::" outside template brackets splits class from procedure: "ns::Cls::run" gives
    // class "ns::Cls" and name "run"; without one the class stays empty.
    for (size_t i = 0; i + 1 < name.size(); ++i) {
        if (name[i] == '<')
            ++depth;
        else if (name[i] == '>')
            --depth;
        else if (depth == 0 && name[i] == ':' && name[i + 1] == ':')
            scope = i;
    }
    if (scope != std::string::npos) {
        procedure.className = name.substr(0, scope);
        procedure.name = name.substr(scope + 2);
    } else {
        procedure.name = name;
    }
    return procedure;
}

std::vector<Procedure> ParseNmOutput(std::string_view text)
{
    std::vector<Procedure> procedures;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        // Lines are "address type name": 8 hex digits, the type letter at 9 and the name from 11;
        // only T and t symbols are kept.
        if (line.size() < 12 || line[8] != ' ' || line[10] != ' ' || (line[9] != 'T' && line[9] != 't') ||
            line[11] == '.') // section symbols
            continue;
        Procedure procedure = CleanProcedureName(line.substr(11));
        procedure.address = static_cast<uint32_t>(std::strtoul(line.substr(0, 8).c_str(), nullptr, 16));
        if (!procedure.name.empty())
            procedures.push_back(procedure);
    }
    // Stable, so symbols at one address keep nm's order.
    std::stable_sort(procedures.begin(), procedures.end(),
                     [](const Procedure& a, const Procedure& b) { return a.address < b.address; });
    return procedures;
}

std::vector<Unit> ParseDecodedLines(std::string_view text)
{
    struct Range {
        uint32_t start, end;
        std::string file;
        int32_t line;
    };
    struct Row {
        uint32_t address;
        std::string file;
        int32_t line;
    };
    std::vector<Range> ranges;
    std::vector<Row> sequence;
    std::string file; // from the last "path:" or "CU: path:" header
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A file header is one word ending in ":", perhaps after "CU: "; only the last path part
        // is kept for the rows that follow.
        std::string header = line.rfind("CU: ", 0) == 0 ? line.substr(4) : line;
        if (!header.empty() && header.back() == ':' && header.find(' ') == std::string::npos) {
            header.pop_back();
            file = header.substr(header.find_last_of("/\\") + 1);
            continue;
        }
        std::istringstream fields(line);
        std::vector<std::string> tokens;
        for (std::string token; tokens.size() < 3 && fields >> token;)
            tokens.push_back(token);
        // "name line address ..." or, after a long name on a line of its own, "line address ...".
        size_t at = tokens.size() >= 3 && tokens[2].rfind("0x", 0) == 0 ? 2 : 1;
        // Lines with no hex address in that column, or before any file header, give no row.
        if (tokens.size() <= at || tokens[at].rfind("0x", 0) != 0 || file.empty())
            continue;
        const std::string& number = tokens[at - 1];
        const uint32_t address = static_cast<uint32_t>(std::strtoul(tokens[at].c_str(), nullptr, 16));
        if (number == "-") { // end of the sequence: each row holds up to the next
            for (size_t i = 0; i < sequence.size(); ++i) {
                const uint32_t next = i + 1 < sequence.size() ? sequence[i + 1].address : address;
                if (next > sequence[i].address)
                    ranges.push_back({sequence[i].address, next, sequence[i].file, sequence[i].line});
            }
            sequence.clear();
        } else if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) {
            sequence.push_back({address, file, std::atoi(number.c_str())});
        }
    }
    std::stable_sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    std::vector<Unit> units;
    uint32_t covered = 0;
    for (Range& range : ranges) {
        range.start = std::max(range.start, covered); // code described twice keeps its first description
        if (range.start >= range.end)
            continue;
        // A new unit starts at a gap or a change of file; a range running on in the same file
        // extends the last unit.
        if (units.empty() || units.back().end != range.start || units.back().name != range.file)
            units.push_back({range.file, {}, range.start});
        Unit& unit = units.back();
        // A row is added only when the line changes, so neighbouring rows keep different lines.
        if (unit.rows.empty() || unit.rows.back().line != range.line)
            unit.rows.push_back({range.start, range.line});
        unit.end = range.end;
        covered = range.end;
    }
    return units;
}

std::string QualifiedName(const Procedure& procedure)
{
    return procedure.className.empty() ? procedure.name : procedure.className + "." + procedure.name;
}

uint32_t ProcedureEnd(const Model& model, const Procedure& procedure)
{
    // The first procedure strictly after this address, so others at the same address are passed
    // over.
    auto next = std::upper_bound(model.procedures.begin(), model.procedures.end(), procedure.address,
                                 [](uint32_t a, const Procedure& p) { return a < p.address; });
    return next == model.procedures.end() ? model.imageEnd : next->address;
}

std::vector<Segment> CodeSegments(const Model& model)
{
    std::vector<Segment> segments;
    for (const Unit& unit : model.units) {
        const uint32_t start = unit.rows.front().address;
        const bool procedureStarts =
            std::binary_search(model.procedures.begin(), model.procedures.end(), start,
                               [](const auto& a, const auto& b) { return Address(a) < Address(b); });
        // A unit running straight on from the last segment with no procedure starting there
        // extends it and leaves its name out.
        if (segments.empty() || segments.back().end != start || procedureStarts)
            segments.push_back({start, unit.end, unit.name});
        else
            segments.back().end = unit.end;
    }
    return segments;
}

std::vector<Span> CodeSpans(const Model& model)
{
    std::vector<Span> spans;
    const auto& procs = model.procedures;
    for (const Unit& unit : model.units) {
        if (unit.rows.empty())
            continue;
        // The first procedure after the unit's start; the one before it, if any, is in force
        // there.
        auto procedure = std::upper_bound(procs.begin(), procs.end(), unit.rows.front().address,
                                          [](uint32_t a, const Procedure& p) { return a < p.address; });
        size_t row = 0;
        for (uint32_t at = unit.rows.front().address; at < unit.end;) {
            const Procedure* current = procedure == procs.begin() ? nullptr : &*(procedure - 1);
            const uint32_t end = procedure == procs.end() ? unit.end : std::min(unit.end, procedure->address);
            Span span{at, end, &unit, current, {}};
            // The row in force at the start, then those inside.
            while (row + 1 < unit.rows.size() && unit.rows[row + 1].address <= at)
                ++row;
            span.rows.push_back({at, unit.rows[row].line});
            for (size_t r = row + 1; r < unit.rows.size() && unit.rows[r].address < end; ++r)
                span.rows.push_back(unit.rows[r]);
            // Procedures sharing an address make an empty span, dropped here while the loop steps
            // past each of them.
            if (end > at)
                spans.push_back(std::move(span));
            at = std::max(end, at);
            if (procedure != procs.end() && procedure->address <= at)
                ++procedure;
        }
    }
    return spans;
}

} // namespace slgen
