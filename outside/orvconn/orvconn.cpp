// orvconn.dll: the connection library the client loads by name, called with the program's
// register convention (first three arguments in EAX, EDX, ECX).
#include "outside/orvconn/orvConnCore.h"
#include "holm/server/common/runtime/orvRegister.h"

#define ORVCONN_EXPORT extern "C" ORV_REGISTER3

namespace {
orv::conn::ConnTable& Table()
{
    // Four idle connections per address are plenty for one client's threads.
    static orv::conn::ConnTable table(orv::conn::PoolSizeFromEnvironment(4));
    return table;
}
} // namespace

ORVCONN_EXPORT int32_t UseConn(const char* address, uint8_t flag) { return Table().Use(address, flag); }
ORVCONN_EXPORT void ReleaseConn(int32_t handle) { Table().Release(handle); }
ORVCONN_EXPORT int32_t WriteConn(int32_t handle, const void* buffer, int32_t count)
{
    return Table().Write(handle, buffer, count);
}
ORVCONN_EXPORT int32_t ReadConn(int32_t handle, void* buffer, int32_t count)
{
    return Table().Read(handle, buffer, count);
}
ORVCONN_EXPORT void SetConnTimeout(int32_t handle, int32_t milliseconds) { Table().SetTimeout(handle, milliseconds); }
ORVCONN_EXPORT int32_t ConnReconnect(int32_t handle, int32_t milliseconds)
{
    return Table().Reconnect(handle, milliseconds) ? 1 : 0;
}
// Looked up by the client and never called; sets how many idle connections are kept per address.
ORVCONN_EXPORT int32_t ConnSetPoolSize(int32_t size)
{
    Table().SetPoolSize(size > 0 ? static_cast<size_t>(size) : 0);
    return 0;
}
