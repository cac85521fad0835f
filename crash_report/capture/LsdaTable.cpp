/*
 * Reads one function's exception table (LSDA) over a bounded byte view. Open parses the header:
 * the landing-pad base, the type-table encoding and where that table ends, and the call-site
 * encoding and bounds. Find then scans the call sites for an address, and Actions/Next follow that
 * site's action chain from the action table, which starts where the call sites end. CatchType and
 * SpecType turn filters into type-table entries, which sit before typeBase_. Every read checks its
 * offset against the view, so a damaged table gives false or Malformed rather than reading out of
 * range.
 */
#include "crash_report/capture/LsdaTable.h"

namespace scryer {
namespace {

constexpr unsigned kMaxLeb128Bytes = 10;

// Reads at most ten 7-bit groups, low group first; false when a byte is missing or the tenth byte
// still has its continuation bit.
bool ReadUleb(ByteView bytes, uint64_t& offset, uint64_t& value)
{
    value = 0;
    for (unsigned i = 0; i < kMaxLeb128Bytes; ++i) {
        uint8_t byte;
        if (!bytes.U8(offset++, byte))
            return false;
        value |= uint64_t(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0)
            return true;
    }
    return false;
}

bool ReadSleb(ByteView bytes, uint64_t& offset, int64_t& value)
{
    uint64_t result = 0;
    unsigned shift = 0;
    for (unsigned i = 0; i < kMaxLeb128Bytes; ++i) {
        uint8_t byte;
        if (!bytes.U8(offset++, byte))
            return false;
        result |= uint64_t(byte & 0x7F) << shift;
        shift += 7;
        if ((byte & 0x80) == 0) {
            // Bit 6 of the last byte is the sign: e.g. the single byte 0x7E gives shift 7 and is
            // extended to -2. A 64-bit or longer value needs no extension.
            if (shift < 64 && (byte & 0x40))
                result |= ~uint64_t(0) << shift;
            value = static_cast<int64_t>(result);
            return true;
        }
    }
    return false;
}

bool ReadFixed(ByteView bytes, uint64_t& offset, unsigned size, bool isSigned, uint64_t& value)
{
    if (!bytes.Fits(offset, size))
        return false;
    value = 0;
    for (unsigned i = 0; i < size; ++i)
        value |= uint64_t(bytes.data()[offset + i]) << (8 * i);
    // Sign-extends from the field's top bit: e.g. 2 bytes 0xFFFE become -2 as a 64-bit value.
    if (isSigned && size < 8 && (value >> (8 * size - 1)) & 1)
        value |= ~uint64_t(0) << (8 * size);
    offset += size;
    return true;
}

// Size of a fixed-size encoding; 0 for the variable-length ones and unknown formats.
unsigned EncodedSize(uint8_t encoding, unsigned pointerSize)
{
    // An aligned value is always a full pointer, whatever its low format bits.
    if ((encoding & 0x70) == eh_pe::Aligned)
        return pointerSize;
    switch (encoding & 0x0F) {
    case eh_pe::Absolute: return pointerSize;
    case eh_pe::Udata2:
    case eh_pe::Sdata2: return 2;
    case eh_pe::Udata4:
    case eh_pe::Sdata4: return 4;
    case eh_pe::Udata8:
    case eh_pe::Sdata8: return 8;
    default: return 0;
    }
}

// Sums on a 4-byte target wrap at 32 bits, as the target's own addresses would.
uint64_t Truncate(uint64_t value, unsigned pointerSize) { return pointerSize == 4 ? value & 0xFFFFFFFFu : value; }

} // namespace

bool LsdaTable::ReadEncoded(uint64_t& offset, uint8_t encoding, LsdaType& value) const
{
    const unsigned ps = bases_.PointerSize;
    uint8_t format = encoding & 0x0F;
    const uint8_t application = encoding & 0x70;
    if (application == eh_pe::Aligned) {
        const uint64_t at = address_ + offset;
        // Skips padding up to the next pointer-size boundary of the memory address, not the
        // offset: at 0x1003 with ps 4 the field starts at 0x1004, so offset grows by 1.
        offset += ((at + ps - 1) & ~uint64_t(ps - 1)) - at;
        format = eh_pe::Absolute;
    }
    // Taken before the read moves offset, because a PC-relative value counts from its own field's
    // address.
    const uint64_t fieldAddress = address_ + offset;
    uint64_t raw = 0;
    switch (format) {
    case eh_pe::Absolute:
        if (!ReadFixed(bytes_, offset, ps, false, raw))
            return false;
        break;
    case eh_pe::Uleb128:
        if (!ReadUleb(bytes_, offset, raw))
            return false;
        break;
    case eh_pe::Sleb128: {
        int64_t s;
        if (!ReadSleb(bytes_, offset, s))
            return false;
        raw = static_cast<uint64_t>(s);
        break;
    }
    case eh_pe::Udata2:
    case eh_pe::Udata4:
    case eh_pe::Udata8:
    case eh_pe::Sdata2:
    case eh_pe::Sdata4:
    case eh_pe::Sdata8:
        // Sdata2 to Sdata8 (0x0A to 0x0C) lie above all unsigned formats (0x02 to 0x04), so one
        // comparison picks signedness.
        if (!ReadFixed(bytes_, offset, EncodedSize(format, ps), format >= eh_pe::Sdata2, raw))
            return false;
        break;
    default: return false;
    }
    // A zero value stays zero whatever its base: it is how the type table names the catch-all.
    value.Indirect = false;
    if (raw != 0) {
        switch (application) {
        case 0:
        case eh_pe::Aligned: break;
        case eh_pe::PcRel: raw += fieldAddress; break;
        case eh_pe::TextRel: raw += bases_.Text; break;
        case eh_pe::DataRel: raw += bases_.Data; break;
        case eh_pe::FuncRel: raw += bases_.Function; break;
        default: return false;
        }
        // The Indirect bit is only kept for nonzero values; the caller then has to load the
        // pointer at Address.
        value.Indirect = (encoding & eh_pe::Indirect) != 0;
    }
    value.Address = Truncate(raw, ps);
    return true;
}

bool LsdaTable::Open(ByteView bytes, uint64_t address, const LsdaBases& bases)
{
    // Pointer size has to be known before ReadEncoded and Truncate can work.
    if (bases.PointerSize != 4 && bases.PointerSize != 8)
        return false;
    bytes_ = bytes;
    address_ = address;
    bases_ = bases;
    uint64_t offset = 0;
    uint8_t encoding;
    if (!bytes_.U8(offset++, encoding))
        return false;
    // With the landing-pad base omitted, pads count from the function's start.
    landingPadBase_ = bases.Function;
    if (encoding != eh_pe::Omit) {
        LsdaType start;
        if (!ReadEncoded(offset, encoding, start) || start.Indirect)
            return false;
        // An indirect base would need a memory load, which this reader never does, so such a
        // header is rejected.
        landingPadBase_ = start.Address;
    }
    if (!bytes_.U8(offset++, typeEncoding_))
        return false;
    typeBase_ = 0;
    if (typeEncoding_ != eh_pe::Omit) {
        uint64_t typeOffset;
        // The type table's end has to lie within the bytes; the difference form keeps offset +
        // typeOffset from overflowing.
        if (!ReadUleb(bytes_, offset, typeOffset) || typeOffset > bytes_.size() - offset)
            return false;
        typeBase_ = offset + typeOffset;
    }
    uint64_t sitesLength;
    // A call-site table is required: an omitted site encoding, or a length running past the bytes,
    // rejects the table.
    if (!bytes_.U8(offset++, siteEncoding_) || siteEncoding_ == eh_pe::Omit || !ReadUleb(bytes_, offset, sitesLength) ||
        !bytes_.Fits(offset, sitesLength))
        return false;
    sitesBegin_ = offset;
    sitesEnd_ = offset + sitesLength;
    return true;
}

LsdaSite LsdaTable::Find(uint64_t ip, LsdaCallSite& site) const
{
    // Only the action ULEB is read over this cut view; the encoded fields read over the whole
    // table are checked afterwards through offset > sitesEnd_.
    const ByteView sites = bytes_.Sub(0, sitesEnd_);
    uint64_t offset = sitesBegin_;
    while (offset < sitesEnd_) {
        LsdaType start, length, pad;
        uint64_t action;
        if (!ReadEncoded(offset, siteEncoding_, start) || !ReadEncoded(offset, siteEncoding_, length) ||
            !ReadEncoded(offset, siteEncoding_, pad) || !ReadUleb(sites, offset, action) || offset > sitesEnd_ ||
            start.Indirect || length.Indirect || pad.Indirect)
            return LsdaSite::Malformed;
        // Site starts count from the function's start, e.g. start 0x40 in a function at 0x401000
        // gives 0x401040.
        const uint64_t from = Truncate(bases_.Function + start.Address, bases_.PointerSize);
        if (ip < from)
            return LsdaSite::NotFound; // the table is sorted
        // ip >= from holds here, so the subtraction cannot wrap: with from 0x401040 and length
        // 0x20, ip 0x40105F is inside and 0x401060 is not.
        if (ip - from < length.Address) {
            site.Start = from;
            site.Length = length.Address;
            // Pad 0 means no landing pad even when the landing-pad base is nonzero.
            site.LandingPad = pad.Address ? Truncate(landingPadBase_ + pad.Address, bases_.PointerSize) : 0;
            site.Action = action;
            return site.LandingPad ? LsdaSite::LandingPad : LsdaSite::NoHandler;
        }
    }
    return LsdaSite::NotFound;
}

LsdaTable::ActionCursor LsdaTable::Actions(const LsdaCallSite& site) const
{
    ActionCursor cursor;
    cursor.table_ = this;
    cursor.done_ = site.LandingPad == 0 || site.Action == 0;
    // Action is one more than the record's offset into the action table, e.g. Action 1 is its
    // first byte. When done_ is set, offset_ is never read.
    cursor.offset_ = sitesEnd_ + (site.Action - 1);
    return cursor;
}

bool LsdaTable::ActionCursor::Next(int64_t& filter)
{
    if (done_ || table_ == nullptr)
        return false;
    const ByteView& bytes = table_->bytes_;
    // Every record takes at least two bytes of the action table.
    const uint64_t tableSize = bytes.size() - table_->sitesEnd_;
    // Caps the chain at half the action table's size plus one records: a 10-byte table allows 6
    // Next calls before the chain is cut.
    if (offset_ < table_->sitesEnd_ || ++steps_ > tableSize / 2 + 1) {
        done_ = true;
        return false;
    }
    uint64_t at = offset_;
    int64_t displacement;
    if (!ReadSleb(bytes, at, filter)) {
        done_ = true;
        return false;
    }
    // The displacement counts from its own field's position, not from the record's start.
    const uint64_t displacementAt = at;
    if (!ReadSleb(bytes, at, displacement)) {
        done_ = true;
        return false;
    }
    // Displacement 0 ends the chain after this record.
    if (displacement == 0)
        done_ = true;
    else
        offset_ = displacementAt + static_cast<uint64_t>(displacement);
    return true;
}

bool LsdaTable::TypeEntry(uint64_t index, LsdaType& type) const
{
    const unsigned size = EncodedSize(typeEncoding_, bases_.PointerSize);
    // Entries lie just before typeBase_, with index 1 the closest. The bound keeps typeBase_ -
    // index * size from dropping below 0, e.g. typeBase_ 12 with size 4 allows indexes 1 to 3.
    if (typeEncoding_ == eh_pe::Omit || size == 0 || index == 0 || index > typeBase_ / size)
        return false;
    uint64_t offset = typeBase_ - index * size;
    return ReadEncoded(offset, typeEncoding_, type);
}

bool LsdaTable::CatchType(int64_t filter, LsdaType& type) const
{
    return filter > 0 && TypeEntry(static_cast<uint64_t>(filter), type);
}

bool LsdaTable::SpecType(int64_t filter, unsigned index, LsdaType& type) const
{
    if (filter >= 0 || typeEncoding_ == eh_pe::Omit)
        return false;
    // Filter -1 is list offset 0 and filter -5 is offset 4, both counted from typeBase_.
    const uint64_t listOffset = static_cast<uint64_t>(-(filter + 1));
    if (listOffset > bytes_.size() - typeBase_)
        return false;
    uint64_t offset = typeBase_ + listOffset;
    uint64_t typeIndex = 0;
    // Reads index + 1 ULEBs to reach the wanted one; meeting the 0 terminator first ends the list
    // with false.
    for (unsigned i = 0; i <= index; ++i)
        if (!ReadUleb(bytes_, offset, typeIndex) || typeIndex == 0)
            return false;
    return TypeEntry(typeIndex, type);
}

} // namespace scryer
