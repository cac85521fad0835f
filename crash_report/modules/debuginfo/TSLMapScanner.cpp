/*
 * Builds lookup tables from the code-segment records of a text map and answers unit, procedure,
 * line and source-file queries by offset. The parser's callbacks fill segments, publics and line
 * pairs during Parse in the constructor. Publics are sorted afterwards. Line pairs must arrive
 * rising or they are dropped, and each source name is filed at an accepted line's address. This
 * keeps all three tables ordered for binary search.
 */
#include "crash_report/modules/debuginfo/TSLMapScanner.h"

#include <algorithm>

namespace scryer {

namespace {

constexpr uint32_t kCodeSegment = 1;
// When full, capacity grows by this many items rather than doubling.
constexpr size_t kGrowth = 256;

template <class T> void Append(std::vector<T>& items, T item)
{
    if (items.size() == items.capacity())
        items.reserve(items.capacity() + kGrowth);
    items.push_back(std::move(item));
}

// Index of the exact entry, else the nearest below; -1 when every entry lies above.
template <class T> int NearestAtOrBelow(const std::vector<T>& items, uint32_t offset)
{
    const auto above = std::upper_bound(items.begin(), items.end(), offset,
                                        [](uint32_t value, const T& item) { return value < item.address; });
    // upper_bound finds the first entry above the offset, and the one before it is the match.
    // Example: with addresses 0x10 and 0x40, offset 0x40 gives index 1 and offset 0x05 gives -1.
    return int(above - items.begin()) - 1;
}

} // namespace

TSLMapScanner::TSLMapScanner(std::string text) : TSLAbstractMapParser(std::move(text))
{
    Parse();
    // A planted map may list publics out of order; the search needs them sorted.
    std::stable_sort(procedures_.begin(), procedures_.end(),
                     [](const Named& a, const Named& b) { return a.address < b.address; });
    // Parsing is over, so the spare capacity left by Append's growth steps is released.
    procedures_.shrink_to_fit();
    lines_.shrink_to_fit();
}

void TSLMapScanner::OnSegment(MapAddress address, uint32_t length, std::string_view unit, std::string_view)
{
    if (address.segment != kCodeSegment)
        return;
    const uint32_t end = address.offset + length;
    segments_.push_back({address.offset, end, std::string(CutMapName(unit))});
    // topValidAddress_ ends up as the highest segment end, which OnLine uses as the upper limit
    // for line addresses.
    topValidAddress_ = std::max(topValidAddress_, end);
}

void TSLMapScanner::OnPublicByValue(MapAddress address, std::string_view name)
{
    if (address.segment == kCodeSegment)
        Append(procedures_, Named{address.offset, std::string(CutMapName(name))});
}

void TSLMapScanner::OnLineUnit(std::string_view, std::string_view file)
{
    // The file waits for the next accepted line pair, whose address becomes where that file's code
    // begins.
    pendingSource_ = true;
    pendingFile_.assign(file);
}

void TSLMapScanner::OnLine(int32_t line, MapAddress address)
{
    // The first pair is taken as it is; later ones must rise inside the code of the same segment.
    if (haveAccepted_ && (address.offset == 0 || address.offset > topValidAddress_ ||
                          address.segment != lastAccepted_.segment || address.offset <= lastAccepted_.offset)) {
        ++lineErrors_;
        return;
    }
    haveAccepted_ = true;
    lastAccepted_ = address;
    Append(lines_, LineNumber{address.offset, line});
    if (pendingSource_) {
        sourceNames_.push_back({address.offset, pendingFile_});
        pendingSource_ = false;
    }
}

int TSLMapScanner::SegmentIndexAt(uint32_t offset) const
{
    // Searching from the end lets the later segment win where two overlap or touch, since the end
    // counts as inside.
    for (size_t i = segments_.size(); i-- > 0;)
        if (segments_[i].start <= offset && offset <= segments_[i].end)
            return int(i);
    return -1;
}

std::string TSLMapScanner::UnitAt(uint32_t offset) const
{
    const int segment = SegmentIndexAt(offset);
    return segment < 0 ? std::string() : segments_[segment].unit;
}

std::string TSLMapScanner::ProcedureAt(uint32_t offset, uint32_t& byteOffset) const
{
    byteOffset = 0;
    const int segment = SegmentIndexAt(offset);
    const uint32_t segmentStart = segment < 0 ? 0 : segments_[segment].start;
    const int index = NearestAtOrBelow(procedures_, offset);
    // A procedure below the segment's start belongs to earlier code, so none is reported. With no
    // segment the start is 0, and any lower procedure counts.
    if (index < 0 || procedures_[index].address < segmentStart)
        return {};
    byteOffset = offset - procedures_[index].address;
    return procedures_[index].name;
}

int32_t TSLMapScanner::LineAt(uint32_t offset, uint32_t& byteOffset) const
{
    byteOffset = 0;
    const int index = NearestAtOrBelow(lines_, offset);
    // 0 means no line: the offset lies before the first accepted line pair.
    if (index < 0)
        return 0;
    byteOffset = offset - lines_[index].address;
    return lines_[index].line;
}

std::string TSLMapScanner::SourceFileAt(uint32_t offset) const
{
    const int index = NearestAtOrBelow(sourceNames_, offset);
    return index < 0 ? std::string() : sourceNames_[index].name;
}

} // namespace scryer
