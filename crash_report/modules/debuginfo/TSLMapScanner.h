// Index of a text map file for segment 1 (the code): segments, procedures, line numbers and source
// names, each answered for an offset from the start of the code.
#pragma once

#include "crash_report/modules/debuginfo/TSLAbstractMapParser.h"

#include <cstdint>
#include <string>
#include <vector>

namespace scryer {

class TSLMapScanner : public TSLAbstractMapParser {
public:
    // Parses at once: this is the most-derived class, so the handlers below are the ones called.
    explicit TSLMapScanner(std::string text);

    std::string UnitAt(uint32_t offset) const;
    std::string ProcedureAt(uint32_t offset, uint32_t& byteOffset) const;
    int32_t LineAt(uint32_t offset, uint32_t& byteOffset) const;
    std::string SourceFileAt(uint32_t offset) const;

    size_t SegmentCount() const { return segments_.size(); }
    size_t LineCount() const { return lines_.size(); }
    // Line pairs rejected as out of order, outside the code or in another segment.
    size_t LineErrors() const { return lineErrors_; }
    uint32_t TopValidAddress() const { return topValidAddress_; }

protected:
    void OnSegmentClass(MapAddress, uint32_t, std::string_view, std::string_view) override {}
    void OnSegment(MapAddress address, uint32_t length, std::string_view unit, std::string_view className) override;
    void OnPublicByName(MapAddress, std::string_view) override {}
    void OnPublicByValue(MapAddress address, std::string_view name) override;
    void OnLineUnit(std::string_view unit, std::string_view file) override;
    void OnLine(int32_t line, MapAddress address) override;

private:
    struct Segment {
        uint32_t start;
        uint32_t end;
        std::string unit;
    };
    struct Named {
        uint32_t address;
        std::string name;
    };
    struct LineNumber {
        uint32_t address;
        int32_t line;
    };

    // Index of the last segment (searched from the end) with start <= offset <= end; -1 when none.
    int SegmentIndexAt(uint32_t offset) const;

    std::vector<Segment> segments_;
    std::vector<Named> procedures_;
    std::vector<LineNumber> lines_;
    std::vector<Named> sourceNames_;
    uint32_t topValidAddress_ = 0;
    size_t lineErrors_ = 0;
    bool haveAccepted_ = false;
    MapAddress lastAccepted_;
    bool pendingSource_ = false;
    std::string pendingFile_;
};

} // namespace scryer
