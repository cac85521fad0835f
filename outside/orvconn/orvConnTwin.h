// The connection library as an in-process object, so protocol tests run without the DLL.
#pragma once

#include "middleware_client/orvClientConn.h"
#include "outside/orvconn/orvConnCore.h"

namespace orv::conn {

// Forwards each IConnLibrary call to a private ConnTable, so tests get the DLL's handles, faults
// and idle pool in-process; the pool size defaults to 0, so no connection is kept idle unless
// asked.
class TInProcessConnLibrary : public IConnLibrary {
public:
    explicit TInProcessConnLibrary(size_t poolSize = 0) : table_(poolSize) {}
    int32_t UseConn(const char* address, uint8_t flag) override { return table_.Use(address, flag); }
    void ReleaseConn(int32_t handle) override { table_.Release(handle); }
    int32_t WriteConn(int32_t handle, const void* buffer, int32_t count) override
    {
        return table_.Write(handle, buffer, count);
    }
    int32_t ReadConn(int32_t handle, void* buffer, int32_t count) override
    {
        return table_.Read(handle, buffer, count);
    }
    void SetConnTimeout(int32_t handle, int32_t milliseconds) override { table_.SetTimeout(handle, milliseconds); }
    // The interface method returns nothing, so Reconnect's success is dropped here.
    void ConnReconnect(int32_t handle, int32_t milliseconds) override { table_.Reconnect(handle, milliseconds); }
    // Outside the interface, so a test can inspect and resize the table directly.
    size_t OpenCount() { return table_.OpenCount(); }
    void SetPoolSize(size_t size) { table_.SetPoolSize(size); }

private:
    ConnTable table_;
};

} // namespace orv::conn
