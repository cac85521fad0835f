// A locator server's answer as it comes off the wire: the package exchange reads it from a
// connection that hands the bytes out in uneven pieces, then the answer is parsed and cleaned.
#include "holm/server/common/orvConn.h"
#include "holm/server/common/orvpack.h"
#include "middleware_client/orvlocatorclient.h"

#include <algorithm>
#include <cstring>

namespace {

// Serves the input in pieces of 1..7 bytes, then reports the connection lost.
class BytesConn : public orv::TCustomConn {
public:
    BytesConn(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int32_t Read(void* buffer, int32_t count) override
    {
        if (position_ >= size_)
            return ConnectionLost;
        size_t n = std::min<size_t>({static_cast<size_t>(count), size_ - position_, 1 + position_ % 7});
        std::memcpy(buffer, data_ + position_, n);
        position_ += n;
        return static_cast<int32_t>(n);
    }
    int32_t Write(const void*, int32_t count) override { return count; }
    void Reconnect(int32_t) override {}
    void SetTimeout(int32_t) override {}

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool init = (orv::SetLocalNames({"HOST", "10.1.1.1", "LOCALHOST", "127.0.0.1"}), true);
    (void)init;
    BytesConn conn(data, size);
    std::string answer;
    try {
        orv::TorvPackage package(conn);
        package.SetTimeout(1000);
        answer = orv::TorvPackageReader(package).ReadString(64 * 1024);
    } catch (const orv::Exception&) {
        // Not an answer on the wire: parse the raw bytes instead.
        answer.assign(reinterpret_cast<const char*>(data), size);
    }
    uint64_t expiry = 0;
    std::string address = orv::ParseLocatorAnswer(answer, expiry);
    if (address.size() > answer.size())
        __builtin_trap();
    orv::CleanLocatorAddress(address);
    orv::ServiceName(answer);
    return 0;
}
