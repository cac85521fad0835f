// Adapters between the class library's streams and the framework's stream interface IorvStream.
#pragma once

#include "holm/server/common/runtime/orvClasses.h"
#include "middleware_client/ObjectLoader.h"

#include <memory>

namespace orv {

// A Stream seen as IorvStream; with owns, the stream is freed with the adapter.
class TStreamAdapter : public TInterfacedObject<IorvStream> {
public:
    TStreamAdapter(Stream* stream, bool owns) : stream_(stream), owns_(owns) {}
    ~TStreamAdapter() override;

    int32_t ORV_REGISTER Seek(int32_t offset, int32_t origin) override;
    int32_t ORV_REGISTER Read(void* buffer, int32_t count) override;
    int32_t ORV_REGISTER Write(const void* buffer, int32_t count) override;
    int32_t ORV_REGISTER GetSize() override;
    void ORV_REGISTER SetSize(int32_t size) override;

private:
    Stream* stream_;
    bool owns_;
};

// An IorvStream seen as a Stream; holds a reference, released at destruction.
class IStreamAdapter : public Stream {
public:
    explicit IStreamAdapter(IorvStream* stream);
    ~IStreamAdapter() override;

    int32_t Read(void* buffer, int32_t count) override { return stream_->Read(buffer, count); }
    int32_t Write(const void* buffer, int32_t count) override { return stream_->Write(buffer, count); }
    // Any origin other than the three gives 0 and does not move.
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    void SetSize(int64_t newSize) override { stream_->SetSize(static_cast<int32_t>(newSize)); }

private:
    IorvStream* stream_;
};

// A new adapter handed out with one reference (the caller releases it).
IorvStream* CreateStreamAdapter(Stream* stream, bool owns);
std::unique_ptr<Stream> CreateIStreamAdapter(IorvStream* stream);

} // namespace orv
