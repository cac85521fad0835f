// The thread's current server: an application server living in this process that takes the
// thread's commands in place of the network. Remote execution asks for it before every command;
// while a thread has none, its commands go to the server the locator finds.
#pragma once

#include "holm/server/common/pack/orvpack.h"
#include "middleware_client/ObjectLoader.h"

#include <cstdint>

namespace orv {

struct IorvServer : IInterface {
    static constexpr TGUID Guid = {0x8181811D, 0x2341, 0x7777, {0xD5, 0x55, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}};
    // Runs the command of header: the header text (length bytes) and the parameters as a
    // record-set stream. Returns the reply record set as a stream, with one reference for the
    // caller; raises an orv::Exception for the command's failure.
    virtual IorvStream* ORV_REGISTER Execute(const TorvRequestHeader& header, const char* headerText, int32_t length,
                                             IorvStream* parameters) = 0;
};

// The calling thread's current server, or null.
IorvServer* GetCurrentServer();
// The calling thread's current server becomes server (null: none); the thread holds a reference
// until it is replaced, so a thread that set one sets none before it ends.
void SetCurrentServer(IorvServer* server);

} // namespace orv
