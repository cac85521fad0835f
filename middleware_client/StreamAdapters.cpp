/*
 * Bridges the class library's Stream and the framework's reference-counted IorvStream both ways:
 * TStreamAdapter forwards each IorvStream call to a wrapped Stream, and IStreamAdapter forwards
 * each Stream call to an IorvStream it keeps a reference on.
 */
#include "middleware_client/StreamAdapters.h"

namespace orv {

TStreamAdapter::~TStreamAdapter()
{
    if (owns_)
        delete stream_;
}

int32_t TStreamAdapter::Seek(int32_t offset, int32_t origin)
{
    // Origins outside 0 to 2 give 0 and leave the position alone.
    if (origin < 0 || origin > 2)
        return 0;
    return static_cast<int32_t>(stream_->Seek(offset, static_cast<SeekOrigin>(origin)));
}

int32_t TStreamAdapter::Read(void* buffer, int32_t count) { return stream_->Read(buffer, count); }

int32_t TStreamAdapter::Write(const void* buffer, int32_t count) { return stream_->Write(buffer, count); }

int32_t TStreamAdapter::GetSize() { return static_cast<int32_t>(stream_->Size()); }

void TStreamAdapter::SetSize(int32_t size) { stream_->SetSize(size); }

IStreamAdapter::IStreamAdapter(IorvStream* stream) : stream_(stream) { stream_->AddRef(); }

IStreamAdapter::~IStreamAdapter() { stream_->Release(); }

int64_t IStreamAdapter::Seek(int64_t offset, SeekOrigin origin)
{
    int64_t target;
    // Every origin becomes an absolute position, then one Seek from origin 0 moves there; e.g.
    // offset -4 from the end of 100 bytes seeks to 96.
    switch (static_cast<int>(origin)) {
    case 0: target = offset; break;
    case 1: target = stream_->Seek(0, 1) + offset; break;
    case 2: target = stream_->GetSize() + offset; break;
    default: return 0;
    }
    return stream_->Seek(static_cast<int32_t>(target), 0);
}

IorvStream* CreateStreamAdapter(Stream* stream, bool owns)
{
    IorvStream* adapter = new TStreamAdapter(stream, owns);
    adapter->AddRef();
    return adapter;
}

std::unique_ptr<Stream> CreateIStreamAdapter(IorvStream* stream) { return std::make_unique<IStreamAdapter>(stream); }

} // namespace orv
