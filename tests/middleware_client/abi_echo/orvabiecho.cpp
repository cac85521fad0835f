// A connection library that only records what reaches it, to prove that arguments and results
// cross the register convention intact.
#include "tests/middleware_client/abi_echo/EchoRecord.h"

#include "holm/server/common/runtime/orvRegister.h"

#include <cstring>

// A single record that every exported call overwrites; calls counts calls to all six recording
// functions together.
static EchoRecord record;

#define ECHO_EXPORT extern "C" ORV_REGISTER3

ECHO_EXPORT int32_t UseConn(const char* address, uint8_t flag)
{
    record.address = address;
    // Copies at most 63 bytes; the last byte keeps the zero of static initialisation, so the text
    // is always terminated.
    std::strncpy(record.addressText, address, sizeof record.addressText - 1);
    record.flag = flag;
    ++record.calls;
    // Returning 0x1000 plus flag lets the caller check that the flag came through, e.g. flag 2
    // gives 0x1002.
    return 0x1000 + flag;
}
ECHO_EXPORT void ReleaseConn(int32_t handle)
{
    record.handle = handle;
    ++record.calls;
}
ECHO_EXPORT int32_t WriteConn(int32_t handle, const void* buffer, int32_t count)
{
    record.handle = handle;
    record.buffer = buffer;
    record.count = count;
    ++record.calls;
    return count - 1;
}
ECHO_EXPORT int32_t ReadConn(int32_t handle, void* buffer, int32_t count)
{
    record.handle = handle;
    record.buffer = buffer;
    record.count = count;
    // Copies at most four bytes of "echo": count 2 gives "ec" and returns 2.
    std::memcpy(buffer, "echo", count < 4 ? count : 4);
    ++record.calls;
    return count < 4 ? count : 4;
}
ECHO_EXPORT void SetConnTimeout(int32_t handle, int32_t milliseconds)
{
    record.handle = handle;
    record.milliseconds = milliseconds;
    ++record.calls;
}
ECHO_EXPORT int32_t ConnReconnect(int32_t handle, int32_t milliseconds)
{
    record.handle = handle;
    // Stored negated, so the record shows whether ConnReconnect or SetConnTimeout wrote
    // milliseconds last.
    record.milliseconds = -milliseconds;
    ++record.calls;
    return 1;
}
ECHO_EXPORT int32_t ConnSetPoolSize(int32_t) { return 0; }

extern "C" EchoRecord* EchoLast() { return &record; }
