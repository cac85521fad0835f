#include "middleware_client/CurrentServer.h"

namespace orv {

namespace {

// A plain pointer: a thread-local object with a destructor is not safe to end with on every
// platform, so the reference is given back by SetCurrentServer(nullptr), never at thread end.
thread_local IorvServer* current = nullptr;

} // namespace

IorvServer* GetCurrentServer() { return current; }

void SetCurrentServer(IorvServer* server)
{
    if (server)
        server->AddRef();
    IorvServer* previous = current;
    current = server;
    if (previous)
        previous->Release();
}

} // namespace orv
