/*
 * Writes the model as a text map: a segment list with one line per code segment, the procedures
 * inside the code as publics listed by name and by value, then each unit's line numbers under the
 * segment holding its start.
 */
#include "SlgenMapWriter.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace slgen {

namespace {

constexpr uint32_t kCodeStart = 0x1000;

std::string Format(const char* format, uint32_t a, uint32_t b = 0)
{
    // The first call only measures; the second writes into a buffer one longer for the terminating
    // null. One-value formats ignore the second argument.
    std::string text(size_t(std::snprintf(nullptr, 0, format, a, b)), '\0');
    std::snprintf(text.data(), text.size() + 1, format, a, b);
    return text;
}

} // namespace

std::string TextMap(const Model& model)
{
    const uint32_t code = model.imageBase + kCodeStart;
    const uint32_t codeEnd = model.units.empty() ? code : model.units.back().end;
    std::string map = " Start         Length     Name                   Class\r\n";
    map += Format(" 0001:00000000 %08XH .text                   CODE\r\n\r\nDetailed map of segments\r\n\r\n",
                  codeEnd - code);
    const std::vector<Segment> segments = CodeSegments(model);
    for (const Segment& segment : segments)
        map += Format(" 0001:%08X %08X C=CODE     S=.text    G=(none)   M=", segment.start - code,
                      segment.end - segment.start) +
               segment.name + "   ACBP=A9\r\n";

    std::vector<std::pair<std::string, uint32_t>> publics;
    for (const Procedure& procedure : model.procedures)
        if (procedure.address >= code && procedure.address < codeEnd)
            publics.emplace_back(QualifiedName(procedure), procedure.address - code);
    auto section = [&publics](const char* header) {
        std::string text = std::string("\r\n  Address         Publics by ") + header + "\r\n\r\n";
        for (const auto& [name, offset] : publics)
            text += Format(" 0001:%08X       ", offset) + name + "\r\n";
        return text;
    };
    // Built while publics still follow the procedures' address order; sorting the pairs then
    // orders by name, ties by offset.
    const std::string byValue = section("Value");
    std::stable_sort(publics.begin(), publics.end());
    map += section("Name") + byValue;

    size_t segment = 0;
    for (const Unit& unit : model.units) {
        // Moves on to the segment that ends after the unit's start; CodeSegments builds segments
        // from the same units, so one exists.
        while (segments[segment].end <= unit.rows.front().address)
            ++segment;
        map += "\r\nLine numbers for " + segments[segment].name + "(" + unit.name + ") segment .text\r\n\r\n";
        int column = 0;
        for (const LineRow& row : unit.rows) {
            map += Format("%6u 0001:%08X", uint32_t(row.line), row.address - code);
            // Four line pairs per line; an unfinished line is closed after the unit.
            map += ++column % 4 == 0 ? "\r\n" : "";
        }
        if (column % 4 != 0)
            map += "\r\n";
    }
    return map;
}

} // namespace slgen
