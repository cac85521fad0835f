// A locator server's answer as it comes off the wire: the package exchange reads it from a
// connection that hands the bytes out in uneven pieces, then the answer is parsed and cleaned.
#include "fuzz/FuzzBytesConn.h"
#include "holm/server/common/pack/orvpack.h"
#include "middleware_client/orvlocatorclient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool init = (orv::SetLocalNames({"HOST", "10.1.1.1", "LOCALHOST", "127.0.0.1"}), true);
    (void)init;
    orvfuzz::BytesConn conn(data, size, 7);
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
