// A connection for package tests: the peer's bytes are a string, what is written is recorded
// write by write, and faults (short reads and writes, a lost connection at a byte, silence once
// the input is used up) are fields to set.
#pragma once

#include "holm/server/common/orvConn.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace orvtest {

class PackTestConn : public orv::TCustomConn {
public:
    std::string input;            // what the peer sends
    std::string written;          // everything written so far
    std::vector<int32_t> writes;  // the size of every non-empty write
    int32_t readMax = 0;          // no read returns more (0: no limit)
    int32_t writeMax = 0;         // no write takes more
    int64_t lostReadAt = -1;      // reads from this input position report -2
    int64_t lostWriteAt = -1;     // writes from this output position report -2
    int reconnects = 0;
    int32_t timeoutMs = 0;
    size_t readPos = 0;
    int32_t readCalls = 0;

    int32_t Read(void* buffer, int32_t count) override
    {
        ++readCalls;
        if (lostReadAt >= 0 && static_cast<int64_t>(readPos) >= lostReadAt)
            return ConnectionLost;
        size_t n = std::min<size_t>(static_cast<size_t>(count), input.size() - readPos);
        if (readMax > 0)
            n = std::min<size_t>(n, static_cast<size_t>(readMax));
        if (lostReadAt >= 0)
            n = std::min<size_t>(n, static_cast<size_t>(lostReadAt) - readPos);
        if (n == 0) {
            // Silence: the time-out passes (in short steps, so tests stay quick).
            std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(timeoutMs, 1, 20)));
            return 0;
        }
        std::memcpy(buffer, input.data() + readPos, n);
        readPos += n;
        return static_cast<int32_t>(n);
    }

    int32_t Write(const void* buffer, int32_t count) override
    {
        if (lostWriteAt >= 0 && static_cast<int64_t>(written.size()) >= lostWriteAt)
            return ConnectionLost;
        if (count == 0)
            return 0;
        int32_t n = writeMax > 0 ? std::min(count, writeMax) : count;
        written.append(static_cast<const char*>(buffer), static_cast<size_t>(n));
        writes.push_back(n);
        return n;
    }

    void Reconnect(int32_t) override { ++reconnects; }
    void SetTimeout(int32_t milliseconds) override { timeoutMs = milliseconds; }
};

} // namespace orvtest
