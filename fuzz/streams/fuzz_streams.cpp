// Hostile bytes through the stream readers. Byte 0 picks how the bytes are served (whole, a few
// bytes per read, behind a small buffered window); then each op byte picks the next reader:
// string readers, blocks, the bit set and the tag bag, whose forms must also round-trip.
#include "holm/server/common/streams/orvStreams.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

using namespace orv;

namespace {

// Serves at most `step` bytes a read, as a network stream may; not a memory stream, so a
// buffered stream over it keeps its window.
class Served : public MemoryStream {
public:
    Served(std::string_view bytes, int32_t step) : MemoryStream(bytes), step_(step) {}
    int32_t Read(void* buffer, int32_t count) override
    {
        return MemoryStream::Read(buffer, count < step_ ? count : step_);
    }
    StreamKind Kind() const override { return StreamKind::Other; }

private:
    int32_t step_;
};

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void RunOne(Stream& in, uint8_t op)
{
    switch (op % 8) {
    case 0: {
        TorvStream s(&in);
        s.ReadString();
        break;
    }
    case 1: {
        TorvStream s(&in);
        s.ReadDataString();
        break;
    }
    case 2: Check(!TorvStream::ReadStringWithNullTerm(in).empty()); break;
    case 3: {
        MemoryStream target;
        TorvStream::CopyBlock(in, target);
        break;
    }
    case 4: TorvStream::SkipBlock(in); break;
    case 5: {
        TBits bits;
        bits.ReadFromStream(in);
        MemoryStream out;
        bits.WriteToStream(out);
        out.SetPosition(0);
        TBits again;
        again.ReadFromStream(out);
        Check(again.Words() == bits.Words());
        break;
    }
    case 6: {
        TorvTagBag bag;
        bag.LoadFromStream(in);
        MemoryStream out;
        bag.SaveToStream(out);
        out.SetPosition(0);
        TorvTagBag again;
        again.LoadFromStream(out);
        MemoryStream out2;
        again.SaveToStream(out2);
        Check(out.Bytes() == out2.Bytes());
        break;
    }
    default: {
        TorvStream s(&in);
        s.ReadInteger();
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::unique_ptr<Stream> in;
    switch (data[0] % 3) {
    case 0: in = std::make_unique<MemoryStream>(bytes); break;
    case 1: in = std::make_unique<Served>(bytes, 3); break;
    default: in = std::make_unique<TorvBufferedStream>(new Served(bytes, 1 << 30), 16, true); break;
    }
    for (int ops = 0; ops < 64 && in->Position() < in->Size(); ++ops) {
        try {
            uint8_t op;
            in->ReadBuffer(&op, 1);
            RunOne(*in, op);
        } catch (const Exception&) {
            // Refusing hostile bytes is the expected outcome.
        }
    }
    return 0;
}
