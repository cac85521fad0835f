// Reader of the text map file: finds the four section headers in order and raises one callback per
// item. Every item is read within its own line and the rest of that line is skipped; any text the
// reader does not expect ends the section, never the bounds of the buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace scryer {

struct MapAddress {
    uint32_t segment = 0;
    uint32_t offset = 0;
};

class TSLAbstractMapParser {
public:
    explicit TSLAbstractMapParser(std::string text) : text_(std::move(text)) {}
    virtual ~TSLAbstractMapParser() = default;
    TSLAbstractMapParser(const TSLAbstractMapParser&) = delete;
    TSLAbstractMapParser& operator=(const TSLAbstractMapParser&) = delete;

    // Walks the whole text once, calling the handlers below.
    void Parse();

    // Set, with the unit being read, the first time a line address is lower than the one before it.
    bool LineOrderError() const { return lineOrderError_; }
    const std::string& LineOrderUnit() const { return lineOrderUnit_; }

protected:
    // Names reach the handlers as the text from the start of their word to the end of the line.
    virtual void OnSegmentClass(MapAddress address, uint32_t length, std::string_view className,
                                std::string_view name) = 0;
    virtual void OnSegment(MapAddress address, uint32_t length, std::string_view unit, std::string_view className) = 0;
    virtual void OnPublicByName(MapAddress address, std::string_view name) = 0;
    virtual void OnPublicByValue(MapAddress address, std::string_view name) = 0;
    virtual void OnLineUnit(std::string_view unit, std::string_view file) = 0;
    virtual void OnLine(int32_t line, MapAddress address) = 0;

private:
    enum class Section { SegmentClasses, Segments, PublicsByName, PublicsByValue };
    bool FindHeader(const char* const (&words)[4]);
    void ReadItems(Section section);
    bool ReadItem(Section section, std::string_view line);
    void ReadLineNumbers();

    std::string text_;
    size_t cursor_ = 0;
    bool lineOrderError_ = false;
    std::string lineOrderUnit_;
};

// The name as map lookups give it: "(text)" gives the inner text; otherwise the text up to the first
// blank or "(".
std::string_view CutMapName(std::string_view raw);

} // namespace scryer
