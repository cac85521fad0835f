/*
 * Writes a recordset as one stream and reads it back, either copying the rows into the recordset's
 * own streams or reading them in place. SaveToStream writes the parts in the order that ReadHead,
 * LoadDefinitionBlock and the block readers consume them: an optional int32 total length, a
 * version byte and a flags byte, the tag block, an optional definitions block, then either two
 * file names or the data and index blocks. Each block is an int32 length followed by its bytes.
 * LoadFromStream copies the blocks into data_ and index_ after clearing the rows. AttachStream
 * puts views or opened files in their place and marks the recordset read-only, with streamFlags_
 * choosing which parts follow the head.
 */
#include "holm/server/common/recordset/orvRecordsetInternal.h"

#include <algorithm>
#include <tuple>

namespace orv {

using namespace recordset_internal;

namespace {

// The memory stream a stream writes into, through wrappers.
MemoryStream* MemoryBehind(Stream* s)
{
    // Wrappers are unwrapped one at a time; a stream that is neither a memory stream nor a
    // TorvStream ends the search with null.
    while (s) {
        if (auto* memory = dynamic_cast<MemoryStream*>(s))
            return memory;
        auto* wrapper = dynamic_cast<TorvStream*>(s);
        s = wrapper ? wrapper->WrappedStream() : nullptr;
    }
    return nullptr;
}

uint16_t ReadUInt16(Stream& stream)
{
    uint8_t b[2];
    stream.ReadBuffer(b, 2);
    // Low byte first: the bytes 0x34, 0x12 give 0x1234.
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint8_t ReadByte(Stream& stream)
{
    uint8_t b;
    stream.ReadBuffer(&b, 1);
    return b;
}

} // namespace

// --- Stream format --------------------------------------------------------------------------

void TorvRecordset::SaveToStream(Stream& stream, uint8_t flags)
{
    // The two flags are refused together, before anything is written to stream.
    if ((flags & kRecordsetTotalLength) && (flags & kRecordsetFileNames))
        throw EorvRecordsetError("A recordset stream can not carry both a total length and file names");
    MemoryStream tags;
    tags_.SaveToStream(tags);
    MemoryStream defs;
    // When the flag is set but there is no defs_, an empty definitions block is still written as a
    // length of 0.
    if ((flags & kRecordsetDefinitions) && defs_)
        defs_->SaveToStream(defs, (flags & kRecordsetFullDefinitions) == 0);
    const int64_t dataSize = data_->Size();
    const int64_t indexSize = index_->Size();
    TorvStream out(&stream);
    if (flags & kRecordsetTotalLength) {
        // 14 counts the version and flags bytes plus the int32 lengths of the tag, data and index
        // blocks; definitions add their bytes and their own int32 length.
        int64_t total = tags.Size() + dataSize + indexSize + 14;
        if (flags & kRecordsetDefinitions)
            total += defs.Size() + 4;
        if (total > kMaxOffset)
            throw EorvRecordsetError("The " + interfaceName_ + " recordset is too large for one stream");
        out.WriteInteger(static_cast<int32_t>(total));
    }
    const uint8_t head[2] = {1, flags};
    out.WriteBuffer(head, 2);
    out.WriteInteger(static_cast<int32_t>(tags.Size()));
    tags.SaveToStream(out);
    if (flags & kRecordsetDefinitions) {
        out.WriteInteger(static_cast<int32_t>(defs.Size()));
        defs.SaveToStream(out);
    }
    if (flags & kRecordsetFileNames) {
        for (Stream* s : {data_.get(), index_.get()}) {
            std::string name = ResolveStreamFileName(*s);
            if (name.size() > 0xFFFF)
                throw EorvRecordsetError("File name too long: " + name);
            // The name's length goes out as two bytes, low byte first, which OpenHandedOffFile
            // reads back with ReadUInt16.
            const uint8_t n[2] = {uint8_t(name.size()), uint8_t(name.size() >> 8)};
            out.WriteBuffer(n, 2);
            out.WriteRaw(name);
        }
        // With file names no row bytes follow; the reader opens the named files instead.
        return;
    }
    if (dataSize > kMaxOffset || indexSize > kMaxOffset)
        throw EorvRecordsetError("The " + interfaceName_ + " recordset is too large for one stream");
    // A memory target at its end grows once, not block by block.
    MemoryStream* target = MemoryBehind(&stream);
    // The 8 covers the two int32 block lengths written below; the position is restored so that
    // writing starts where the stream was.
    if (target && target->Position() == target->Size()) {
        const int64_t at = target->Position();
        target->SetSize(at + 8 + dataSize + indexSize);
        target->SetPosition(at);
    }
    for (auto [s, memory, size] :
         {std::tuple{data_.get(), &dataMemory_, dataSize}, std::tuple{index_.get(), &indexMemory_, indexSize}}) {
        out.WriteInteger(static_cast<int32_t>(size));
        const uint8_t* p;
        int64_t n;
        // A memory stream holding exactly size bytes is written in one call; otherwise the stream
        // is copied, and an empty stream writes only its length.
        if (memory->Bytes(p, n) && n == size)
            stream.WriteBuffer(p, static_cast<int32_t>(n));
        else if (size > 0)
            CopyStreams(*s, stream, 0);
    }
}

// int32 n and n bytes appended to target; a forged n costs no more than the bytes present.
void TorvRecordset::ReadBlock(Stream& source, Stream& target, int32_t base, int32_t span)
{
    // A length of zero or below appends nothing.
    const int32_t n = TorvStream(&source).ReadInteger();
    if (n <= 0)
        return;
    int64_t size = 0; // unknown for a stream that cannot tell
    try {
        // A stream that raises here is read without the bound check below.
        size = source.Size();
    } catch (const EStreamError&) {
    }
    if (size > 0 && source.Position() + n > size)
        throw EStreamError("Stream copy error at orvStreams.CopyStreams");
    auto report = [&](int64_t done) {
        if (OnProgress)
            OnProgress(*this, static_cast<int32_t>(base + done * span / n));
    };
    MemoryStream* memory = MemoryBehind(&target);
    if (memory && size > 0) {
        // The bytes are known to be there: read them straight into the target's memory.
        const int64_t at = memory->Size();
        // The target's memory grows once and is then filled in 1 MiB steps, each reported as
        // progress; the target is left at its end.
        memory->SetSize(at + n);
        constexpr int32_t kStep = 1 << 20;
        for (int32_t done = 0; done < n;) {
            const int32_t step = std::min(kStep, n - done);
            source.ReadBuffer(memory->Memory() + at + done, step);
            done += step;
            report(done);
        }
        memory->Seek(0, SeekOrigin::End);
        return;
    }
    target.Seek(0, SeekOrigin::End);
    CopyProgress progress;
    if (OnProgress)
        progress = [&](TorvRecordset*, int32_t percent) { report(int64_t(n) * percent / 100); };
    CopyStreams(source, target, n, progress, this);
}

void TorvRecordset::CheckHandOff(StreamTrust trust) const
{
    // Files whose names come from the stream are opened only when the caller states a local
    // hand-off.
    if (trust != StreamTrust::TrustedLocal)
        throw EorvRecordsetError("A recordset stream that names files is accepted only from a local hand-off");
}

std::unique_ptr<Stream> TorvRecordset::OpenHandedOffFile(Stream& stream, bool buffered)
{
    const uint16_t n = ReadUInt16(stream);
    std::string name(n, '\0');
    stream.ReadBuffer(name.data(), n);
    // The file is opened for reading without denying others access; the wrapper owns it, so the
    // file is freed with the returned stream.
    auto file = std::make_unique<TTempStream>(name, true, fmOpenRead | fmShareDenyNone);
    if (buffered)
        return OwningWrapper<TorvBufferedStream>(std::move(file), 0);
    return OwningWrapper<TorvStream>(std::move(file));
}

void TorvRecordset::LoadDefinitionBlock(Stream& stream, bool replaceDefinitions)
{
    MemoryStream block;
    // The block is read even when it is then ignored, so the stream ends up at the next part.
    ReadBlock(stream, block, 20, 10);
    // Definitions replace the current ones only when the caller asks for it or when there are no
    // fields yet.
    if (block.Size() == 0 || !(replaceDefinitions || FieldCount() == 0))
        return;
    auto defs = std::make_unique<TORVSymbolDefs>();
    block.SetPosition(0);
    defs->LoadFromStream(block);
    interfaceName_ = defs->fullName;
    selector_ = defs->kind == TORVCustomSymbolDefs::InputKind ? 1 : 0;
    defs_ = std::move(defs);
    SetupFields();
    DoChange();
}

// Version, flags (kept) and the tag block.
void TorvRecordset::ReadHead(Stream& stream, bool checkVersion)
{
    // A version byte above 1 is refused only when checkVersion is set, as LoadFromStream sets it.
    if (ReadByte(stream) > 1 && checkVersion)
        throw EorvRecordsetError("Unsupported recordset version");
    streamFlags_ = ReadByte(stream);
    MemoryStream tags;
    ReadBlock(stream, tags, 0, 20);
    if (tags.Size() > 0) {
        tags.SetPosition(0);
        tags_.LoadFromStream(tags);
    }
}

void TorvRecordset::LoadFromStream(Stream& stream, bool replaceDefinitions, StreamTrust trust)
{
    // Clearing the rows first means the blocks below are appended to empty data and index streams.
    ClearRows();
    try {
        ReadHead(stream, true);
        if (streamFlags_ & kRecordsetDefinitions)
            LoadDefinitionBlock(stream, replaceDefinitions);
        if (streamFlags_ & kRecordsetFileNames) {
            CheckHandOff(trust);
            // These files are opened unbuffered, whereas AttachStream opens them buffered.
            auto data = OpenHandedOffFile(stream, false);
            auto index = OpenHandedOffFile(stream, false);
            SetStreams(std::move(data), std::move(index));
        } else {
            ReadBlock(stream, *data_, 30, 60);
            ReadBlock(stream, *index_, 90, 10);
        }
    } catch (...) {
        // On any failure the rows are cleared again so no half-read rows remain, and the load's
        // own exception is rethrown.
        try {
            ClearRows();
        } catch (...) {
            // The load's own failure is the one to report.
        }
        throw;
    }
    Refresh();
}

// int32 n, then a read-only window onto the next n bytes of stream, which must hold them.
std::unique_ptr<Stream> TorvRecordset::ReadWindow(Stream& stream)
{
    const int32_t n = TorvStream(&stream).ReadInteger();
    // An empty or negative length gives an empty memory stream rather than a window.
    if (n <= 0)
        return NewMemoryStream();
    const int64_t start = stream.Position();
    // The window must lie wholly within stream; n is checked against the bytes present before any
    // view is made.
    if (start + n > stream.Size())
        RaiseReadError();
    auto window = std::make_unique<TSubStream>(&stream, false, n, start); // moves stream to start
    // Moving past the window lets the next block be read from the same stream.
    stream.Seek(start + n, SeekOrigin::Beginning);
    return window;
}

void TorvRecordset::AttachStream(Stream& stream, StreamTrust trust)
{
    // Unlike LoadFromStream, the rows are not cleared first: only the tags are cleared, and the
    // streams are replaced below.
    tags_.Clear();
    ReadHead(stream, false); // a reader in place takes whatever version it finds
    if (streamFlags_ & kRecordsetDefinitions)
        LoadDefinitionBlock(stream, true);
    std::unique_ptr<Stream> data, index;
    if (streamFlags_ & kRecordsetFileNames) {
        CheckHandOff(trust);
        data = OpenHandedOffFile(stream, true);
        index = OpenHandedOffFile(stream, true);
    } else {
        // These are views onto stream's own bytes, not copies of them.
        data = ReadWindow(stream);
        index = ReadWindow(stream);
    }
    // The old streams and ownedSource_ are released before the new ones are set.
    data_.reset();
    index_.reset();
    ownedSource_.reset();
    SetStreams(std::move(data), std::move(index));
    readOnly_ = true;
    appending_ = false;
    modified_ = false;
    current_ = -1;
    Refresh();
}

} // namespace orv
