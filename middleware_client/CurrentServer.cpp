#include "middleware_client/CurrentServer.h"

namespace orv {

namespace {

struct ThreadServer {
    IorvServer* server = nullptr;
    ~ThreadServer()
    {
        if (server)
            server->Release();
    }
};

thread_local ThreadServer current;

} // namespace

IorvServer* GetCurrentServer() { return current.server; }

void SetCurrentServer(IorvServer* server)
{
    if (server)
        server->AddRef();
    IorvServer* previous = current.server;
    current.server = server;
    if (previous)
        previous->Release();
}

} // namespace orv
