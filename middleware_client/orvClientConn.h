// Connections to the application server through the outside connection library orvconn.dll.
// The library is reached through IConnLibrary: on Windows the DLL bound at the first connection,
// or an in-process implementation installed by tests.
#pragma once

#include "holm/server/common/conn/orvConn.h"
#include "holm/server/common/runtime/orvRegister.h"

#include <cstdint>
#include <functional>
#include <string>

namespace orv {

// The seven entry points of the connection library (ConnSetPoolSize is never called).
class IConnLibrary {
public:
    virtual ~IConnLibrary() = default;
    // A handle, or 0 when no connection could be made. flag: 1 locator, 0 service.
    virtual int32_t UseConn(const char* address, uint8_t flag) = 0;
    virtual void ReleaseConn(int32_t handle) = 0;
    virtual int32_t WriteConn(int32_t handle, const void* buffer, int32_t count) = 0;
    virtual int32_t ReadConn(int32_t handle, void* buffer, int32_t count) = 0;
    virtual void SetConnTimeout(int32_t handle, int32_t milliseconds) = 0;
    virtual void ConnReconnect(int32_t handle, int32_t milliseconds) = 0;
};

// The library every TClientConn uses: the installed one, else orvconn.dll bound under a lock on
// first use. When it cannot be bound the user is told "Could not load orvconn.dll" and the
// program ends with exit code 1 (client programs only).
IConnLibrary& ConnLibrary();
// Installs a library for the whole process (tests); nullptr returns to the DLL.
void SetConnLibrary(IConnLibrary* library);
// Where the fatal message goes: a message box by default; tests capture it.
using FatalMessageSink = std::function<void(const std::string&)>;
void SetFatalMessageSink(FatalMessageSink sink);

// What the platform halves (orvClientConn_win.cpp / orvClientConn_posix.cpp) give the portable calls.
namespace platform {
// The platform's own connection library, bound on first use under the caller's lock; nullptr
// when there is none or it cannot be bound.
IConnLibrary* BoundConnLibrary();
// Tells the user that the connection library is missing (when no sink is installed).
void ShowConnLibraryMissing(const char* text);
// Ends the program at once with exit code 1.
[[noreturn]] void EndProgram();
} // namespace platform

#ifdef _WIN32
// Binds a connection library module by name; false when it or a required entry is missing.
// Exposed so tests can bind a different module with the same entry points.
class TDllConnLibrary : public IConnLibrary {
public:
    ~TDllConnLibrary() override;
    bool Bind(const char* moduleName);
    int32_t UseConn(const char* address, uint8_t flag) override;
    void ReleaseConn(int32_t handle) override;
    int32_t WriteConn(int32_t handle, const void* buffer, int32_t count) override;
    int32_t ReadConn(int32_t handle, void* buffer, int32_t count) override;
    void SetConnTimeout(int32_t handle, int32_t milliseconds) override;
    void ConnReconnect(int32_t handle, int32_t milliseconds) override;

private:
    using UseConnFn = int32_t ORV_REGISTER3 (*)(const char*, uint8_t);
    using ReleaseConnFn = void ORV_REGISTER3 (*)(int32_t);
    using WriteConnFn = int32_t ORV_REGISTER3 (*)(int32_t, const void*, int32_t);
    using ReadConnFn = int32_t ORV_REGISTER3 (*)(int32_t, void*, int32_t);
    using SetConnTimeoutFn = void ORV_REGISTER3 (*)(int32_t, int32_t);
    using ConnReconnectFn = void ORV_REGISTER3 (*)(int32_t, int32_t);

    void* module_ = nullptr;
    UseConnFn useConn_ = nullptr;
    ReleaseConnFn releaseConn_ = nullptr;
    WriteConnFn writeConn_ = nullptr;
    ReadConnFn readConn_ = nullptr;
    SetConnTimeoutFn setConnTimeout_ = nullptr;
    ConnReconnectFn connReconnect_ = nullptr;
    void* connSetPoolSize_ = nullptr; // looked up and kept, never called
};
#endif

class TClientConn : public TCustomConn {
public:
    // Raises "Não foi possível contectar a " + address when the library gives no handle.
    TClientConn(const std::string& address, uint8_t locatorFlag);
    ~TClientConn() override;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    void Reconnect(int32_t milliseconds) override;
    void SetTimeout(int32_t milliseconds) override;
    int32_t Handle() const { return handle_; }

private:
    IConnLibrary& library_;
    int32_t handle_ = 0;
};

} // namespace orv
