// What the echo connection library saw of its last calls.
#pragma once

#include <cstdint>

struct EchoRecord {
    const char* address;
    char addressText[64];
    uint8_t flag;
    int32_t handle;
    const void* buffer;
    int32_t count;
    int32_t milliseconds;
    int32_t calls;
};
